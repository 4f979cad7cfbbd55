#pragma once
// What the detection code reads from the rest of the program: the one Settings record (general
// values, the map in use and the catalogue) and the way the program ends when the navigator has
// gone. Installed by start-up, by tools and by tests; nothing is owned here.

#include <functional>
#include <string>

namespace ks {

struct Settings;
struct OverlayType;

Settings* DetectionSettings();
void SetDetectionSettings(Settings* settings);
// The catalogue type at a POI's type index, or nullptr when there is none.
const OverlayType* DetectionType(int typeIndex);
// Device path of the type's image in the program's own files folder (it may not exist).
// Remembered per type index until the POI set is next rebuilt.
[[nodiscard]] std::u16string TypeImagePath(int typeIndex);
void ForgetTypeImagePaths();
// SpeedUnit of the settings: 0 km/h, 1 mph.
int DetectionSpeedUnit();

// Destroys the program's main window, which ends the program. Called by the navigator check
// when a navigator that was present has gone.
void SetEndProgramHandler(std::function<void()> handler);
void EndProgram();

}  // namespace ks
