#pragma once
// The overlay browser of a recording: six categories or overlays at a time, "More" for the
// next six, "Back" up a level. A chosen overlay becomes the pending POI's type (end code 8).

#include <memory>

#include "data/catalogue.h"
#include "record/overlay_browser.h"
#include "record/ui/recording_dialog.h"

namespace ks {

inline constexpr int kOverlayBrowserTemplate = 185;
inline constexpr int kBrowserSlotIds[kBrowserSlots] = {1066, 1041, 1042, 1043, 1044, 1045};
inline constexpr int kBrowserExitButton = 1046;  // "Back" below the root
inline constexpr int kBrowserMoreButton = 1047;
inline constexpr int kCategoryBitmap = 181;

class OverlayBrowserDialog final : public RecordingDialog {
    Q_OBJECT
  public:
    OverlayBrowserDialog(const ItemList<TypeCategory>* categories,
                         const ItemList<OverlayType>* types);

    const OverlayBrowser& Browser() const { return browser_; }

  protected:
    void Initialise() override;
    void OnCommand(int id, int code) override;

  private:
    void ShowLevel();
    void ShowSlot(int i);

    const ItemList<TypeCategory>* categories_;
    const ItemList<OverlayType>* types_;
    OverlayBrowser browser_;
};

}  // namespace ks
