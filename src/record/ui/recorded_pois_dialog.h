#pragma once
// "Recorded POI's": the log of the map in use as a list. Remove takes an entry back (out of its
// overlay and the POI set, whatever its action); Properties moves an added POI or changes its
// overlay. Done writes the log; there is no other way out.

#include <QDialog>
#include <QPushButton>
#include <QTreeWidget>
#include <memory>

#include "data/recorded_poi_log.h"
#include "data/text_ids.h"
#include "platform/ui/device_dialog.h"

namespace ks {

struct Settings;

inline constexpr int kRecordedPoisTemplate = 119;
inline constexpr int kRecordedPoiList = 1023;
inline constexpr int kRecordedPoiRemoveButton = 1019;
inline constexpr int kRecordedPoiPropertiesButton = 1020;

class RecordedPoisDialog : public DeviceDialog {
    Q_OBJECT
  public:
    // reopenedMenu: the main menu was opened by a second start; the dialog then has no menu bar.
    RecordedPoisDialog(QWidget* parent, Settings& settings, bool reopenedMenu);
    ~RecordedPoisDialog() override;

    const ItemList<RecordedPoi>* Log() const { return log_; }
    QTreeWidget* List() const { return list_; }

  protected:
    void OnCommand(int id, int code) override;

  private:
    void Fill();
    void ShowEntry(QTreeWidgetItem* row, const RecordedPoi& entry);
    void UpdateButtons();
    RecordedPoi* EntryOf(QTreeWidgetItem* row);
    void Remove();
    void Properties();

    Settings& settings_;
    ItemList<RecordedPoi>* log_ = nullptr;
    ItemList<RecordedPoi>* asRead_ = nullptr;  // the log as read, to tell others' changes at Done
    QTreeWidget* list_;
    QPushButton* remove_;
    QPushButton* properties_;
};

// The dialog as the main menu opens it, over the program's settings.
std::unique_ptr<QDialog> MakeRecordedPoisDialog(QWidget* parent);
// Runs it with the texts of the language module; its end code.
int ShowRecordedPois(QWidget* owner);
// Makes "Recorded POI's" of the main menu open it.
void RegisterRecordedPoisDialog();

}  // namespace ks
