#pragma once
// The property sheet of one overlay or of all overlays of a category: up to five pages that
// edit EditedType, confirmed with OK (there is no Apply) or left with Cancel.

#include <string_view>
#include <vector>

#include "detect/dialog_count.h"
#include "platform/ui/device_dialog.h"

class QTabWidget;

namespace ks {

class PropertyPage;

inline constexpr char kPropertySheetName[] = "properties";
inline constexpr int kCancelCommand = 2;

class OverlayPropertyDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    OverlayPropertyDialog(QWidget* parent, std::u16string_view name);
    QTabWidget* Tabs() const { return tabs_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

  protected:
    void OnCommand(int id, int code) override;

  private:
    void AddPage(PropertyPage* page, int title);

    OpenDialogScope counted_;
    QTabWidget* tabs_;
    std::vector<PropertyPage*> pages_;
};

// 1 when the user confirmed with OK, else 0. The caller fills EditedType before and reads it
// after.
int OverlayPropertySheet(QWidget* parent, std::u16string_view name);

}  // namespace ks
