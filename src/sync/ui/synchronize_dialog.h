#pragma once
// The Synchronize dialog: the country of the navigator's map, the overlay tree with a check box
// for every overlay to synchronise, and the two kinds of work in a progress dialog.

#include <string>

#include "data/ui/overlay_settings_state.h"
#include "platform/ui/device_dialog.h"

class QComboBox;

namespace ks {

struct Settings;
class OverlayTreeView;

inline constexpr int kSynchronizeTemplate = 179;
inline constexpr int kSyncCountryList = 1063;
inline constexpr int kSyncTree = 1062;
inline constexpr int kSyncSynchronizeButton = 1065;
inline constexpr int kSyncRefreshButton = 1066;
inline constexpr std::uint32_t kSyncFillMessage = 2026;
inline constexpr std::uint32_t kSyncToggleMessage = 2027;

// CatalogueChanged() (shared with the overlay settings) is set when the country was chosen, a
// box changed or a refresh succeeded; the catalogue is saved when the dialog closes with it set.

class SynchronizeDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    SynchronizeDialog(QWidget* parent, Settings& settings, bool reopenedMenu,
                      std::u16string versionText);

    QComboBox* Countries() const { return countries_; }
    OverlayTreeView* Tree() const { return tree_; }

  protected:
    void OnCommand(int id, int code) override;
    void OnMessage(const PrivateMessageEvent& message) override;

  private:
    void Fill();
    void Synchronize();
    void Refresh();

    Settings& settings_;
    std::u16string versionText_;
    QComboBox* countries_;
    OverlayTreeView* tree_;
};

// Runs the dialog modally with the texts of the language module; ends with IDOK.
int RunSynchronizeDialog(QWidget* parent, Settings& settings, bool reopenedMenu,
                         const char16_t* versionText);

}  // namespace ks
