#pragma once
// Removal of a false POI near where the recording button was pressed: the nearest POI within
// 100 metres, after the driver confirms, from its overlay, the POI set and the log.

#include <cstdint>

#include "data/settings.h"
#include "data/text_ids.h"
#include "record/record_poi.h"
#include "record/recording_dialogs.h"

namespace ks {

// longitude and latitude in 1/100000 degree.
RecordingResult RemoveFalsePoi(RecordingDialogs& dialogs, Settings& settings,
                               std::int32_t longitude, std::int32_t latitude);

}  // namespace ks
