#pragma once
// The POI being recorded while one press of the recording button is handled: its position in
// overlay units, the chosen type and the speed limit chosen beside it.

#include <cstdint>

#include "data/poi.h"

namespace ks {

Poi& PendingPoi();
// 0 when no speed limit was chosen.
std::int32_t& PendingSpeedLimit();

// Starts a new recording at the navigator's position (micro-degrees): no type, no limit.
void BeginPendingPoi(std::int32_t x, std::int32_t y);

}  // namespace ks
