#pragma once
// The first question of a recording: what is there. Its end code is a PoiTypeChoice bit set.

#include "data/catalogue.h"
#include "data/text_ids.h"
#include "record/ui/recording_dialog.h"

namespace ks {

inline constexpr int kPoiTypeTemplate = 158;
inline constexpr int kSpeedCameraButton = 1040;
inline constexpr int kBothCamerasButton = 1041;
inline constexpr int kRedLightButton = 1042;
inline constexpr int kRemovePoiButton = 1043;
inline constexpr int kExitButton = 1046;
inline constexpr int kMoreButton = 1047;

class PoiTypeDialog final : public RecordingDialog {
    Q_OBJECT
  public:
    // "More" is offered only when the catalogue has type categories.
    explicit PoiTypeDialog(const ItemList<TypeCategory>* categories);

  protected:
    void Initialise() override;
    void OnCommand(int id, int code) override;

  private:
    bool more_;
};

}  // namespace ks
