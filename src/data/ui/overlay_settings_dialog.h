#pragma once
// "Overlay settings": the overlays of the map in use as a tree of categories, and the property
// sheet of one overlay or of every overlay of a category. The catalogue is saved and the POI set
// rebuilt once, at Done, and only when a sheet was confirmed.

#include <cstdint>

#include "platform/ui/device_dialog.h"

namespace ks {

class OverlayTreeView;
struct Settings;

inline constexpr int kOverlaySettingsTemplate = 121;
inline constexpr int kOverlaySettingsTree = 1062;
inline constexpr int kPropertiesButton = 4;
inline constexpr std::uint32_t kFillTreeMessage = 2026;

class OverlaySettingsDialog final : public DeviceDialog {
    Q_OBJECT
  public:
    explicit OverlaySettingsDialog(QWidget* parent);
    OverlayTreeView* Tree() const { return tree_; }

  protected:
    void OnCommand(int id, int code) override;
    void OnMessage(const PrivateMessageEvent& message) override;

  private:
    void FillTree();
    void Properties();
    void EditOverlay(std::uint32_t index);
    void EditCategory(int item, std::uint32_t index, const std::u16string& text);
    void CopyToOverlaysBelow(int item);

    OverlayTreeView* tree_;
};

}  // namespace ks
