#pragma once
// The speed limit of a recorded speed camera: nine signs; the end code is the limit, 0 for none.

#include "data/text_ids.h"
#include "record/ui/recording_dialog.h"

namespace ks {

inline constexpr int kSpeedLimitTemplate = 170;
inline constexpr int kSpeedLimitExitButton = 1046;

struct SpeedLimitSign {
    int id;
    int icon;
    int limit;
};
// In the order they are laid out, three to a row.
inline constexpr SpeedLimitSign kSpeedLimitSigns[] = {
    {1047, 162, 30}, {1049, 168, 40}, {1048, 163, 50},  {1050, 164, 60},  {1051, 165, 70},
    {1052, 161, 80}, {1053, 166, 90}, {1054, 167, 100}, {1056, 169, 120},
};

class SpeedLimitDialog final : public RecordingDialog {
    Q_OBJECT
  public:
    SpeedLimitDialog();

  protected:
    void Initialise() override;
    void OnCommand(int id, int code) override;
};

}  // namespace ks
