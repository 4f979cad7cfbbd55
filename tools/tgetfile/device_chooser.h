#pragma once
// The chooser's dialog: the device's own folders and files, never the host's. It opens in a
// device folder, walks down into folders and Up to the root and no further, shows the files of
// the filter chosen, and gives back a device path. Rows and buttons are big enough for a finger
// on the 480 x 640 screen; the dialog fills the screen.

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <vector>

class QComboBox;
class QLabel;
class QListWidget;
class QListWidgetItem;
class QPushButton;
class QVBoxLayout;

namespace tgetfile {

struct DeviceEntry {
    QString name;
    bool folder = false;
};

// What the chooser sees of the device: the entries of a device folder (false when it is not a
// folder there).
using ListFolder = std::function<bool(const QString& folder, std::vector<DeviceEntry>& out)>;

// One filter of the call: its name and its patterns.
struct ChooserFilter {
    QString name;
    QString patterns;
};

class DeviceChooser final : public QDialog {
    Q_OBJECT
  public:
    // folder: where it opens (the root when it is not a folder); current: a file name or path
    // to select when it is in that folder.
    DeviceChooser(QWidget* owner, ListFolder list, const QString& title,
                  std::vector<ChooserFilter> filters, int filterIndex, const QString& folder,
                  const QString& current);

    QString Folder() const { return folder_; }
    // The chosen file's device path once accepted.
    QString Chosen() const { return chosen_; }
    // Walks into a folder of the current one (what a tap on its row does).
    void Open(const QString& name);
    void Up();

  private:
    void SetUpLook(int scale);
    QLabel* MakeTitleStrip(const QString& title, int scale);
    void AddFileList(QVBoxLayout* layout, int scale);
    void AddFilterChoice(QVBoxLayout* layout, int filterIndex, int scale);
    void AddButtons(QVBoxLayout* layout, int scale);
    void OpenAt(const QString& folder, const QString& current);
    void Fill();
    void OnActivated(QListWidgetItem* item);
    void OnOk();
    void UpdateButtons();

    ListFolder list_;
    std::vector<ChooserFilter> filters_;
    int filter_ = 0;
    QString folder_;
    QString chosen_;
    QLabel* path_ = nullptr;
    QComboBox* filterBox_ = nullptr;
    QListWidget* rows_ = nullptr;
    QPushButton* up_ = nullptr;
    QPushButton* ok_ = nullptr;
};

}  // namespace tgetfile
