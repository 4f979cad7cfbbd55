#pragma once
// One press of the recording button, handled to the end: the position at the press, the
// driver's choice of what is there, and the POI put into the navigator or its overlay file,
// into the POI set and into the map's log. A removal of a false POI goes the same way.

#include <cstdint>

#include "data/settings.h"
#include "record/recording_dialogs.h"

namespace ks {

enum class RecordingOutcome {
    kIgnored,      // a dialog open, no navigator, or no usable position: nothing happened
    kRecorded,     // the POI is in its overlay, the POI set and the log
    kRemoved,      // a false POI was removed
    kNothingNear,  // no POI within the removal radius
    kKept,         // the driver did not confirm the removal
};

struct RecordingResult {
    RecordingOutcome outcome = RecordingOutcome::kIgnored;
    int choice = 0;              // the POI Type dialog's answer
    int typeIndex = -1;          // the overlay type recorded into or removed from
    std::int32_t longitude = 0;  // 1/100000 degree
    std::int32_t latitude = 0;
};

RecordingResult RecordPoi(RecordingDialogs& dialogs, Settings& settings);

}  // namespace ks
