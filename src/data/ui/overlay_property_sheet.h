#pragma once
// The property sheet of one overlay or of all overlays of a category: up to five pages that
// edit EditedType, confirmed with OK (there is no Apply) or left with Cancel. The pages are
// chosen with buttons in two columns rather than tabs: five whole titles do not fit side by
// side on the screen in any language, and a finger needs a target larger than a tab.

#include <string_view>
#include <vector>

#include "platform/ui/device_dialog.h"

class QButtonGroup;
class QTabWidget;

namespace ks {

class PropertyPage;

inline constexpr char kPropertySheetName[] = "properties";
inline constexpr int kCancelCommand = 2;
// The buttons that choose the pages, in page order from this id on.
inline constexpr int kPageButtonFirst = 1200;

class OverlayPropertyDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    OverlayPropertyDialog(QWidget* parent, std::u16string_view name);
    QTabWidget* Tabs() const { return tabs_; }
    int PageCount() const { return static_cast<int>(pages_.size()); }

  protected:
    void OnCommand(int id, int code) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void AddPage(PropertyPage* page, int title);
    // The page buttons in two columns above the row of Cancel; the pages take the room above.
    void LayOut();

    QTabWidget* tabs_;
    QButtonGroup* pageButtons_;
    std::vector<PropertyPage*> pages_;
};

// 1 when the user confirmed with OK, else 0. The caller fills EditedType before and reads it
// after.
int OverlayPropertySheet(QWidget* parent, std::u16string_view name);

}  // namespace ks
