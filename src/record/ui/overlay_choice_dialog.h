#pragma once
// "POI overlay": the overlay tree with the local overlays under "Not synchronized"; Ok takes the
// chosen overlay into EditedEntry().

#include <QPushButton>

#include "platform/ui/device_dialog.h"

namespace ks {

struct Settings;
class OverlayTreeView;

inline constexpr int kOverlayChoiceTemplate = 191;
inline constexpr int kOverlayTreeControl = 1062;
inline constexpr int kIdCancelCommand = 2;

class OverlayChoiceDialog : public DeviceDialog {
    Q_OBJECT
  public:
    OverlayChoiceDialog(QWidget* parent, Settings& settings);

    OverlayTreeView* Tree() const { return tree_; }
    QPushButton* OkButton() const { return ok_; }

  protected:
    void OnCommand(int id, int code) override;

  private:
    void OnSelectionChanged();

    Settings& settings_;
    OverlayTreeView* tree_;
    QPushButton* ok_;
};

// Runs the dialog with the texts of the language module; 1 when an overlay was chosen.
int RunOverlayChoiceDialog(QWidget* parent, Settings& settings);

}  // namespace ks
