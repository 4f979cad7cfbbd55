/*
 * Keeps the one pending recording in file-level variables; callers change it through the returned
 * references, and BeginPendingPoi overwrites both values together.
 */
#include "record/pending_poi.h"

#include "detect/geodesy.h"

namespace ks {
namespace {

Poi g_pending{0, 0, -1, 0};
std::int32_t g_speedLimit = 0;

}  // namespace

Poi& PendingPoi() {
    return g_pending;
}

std::int32_t& PendingSpeedLimit() {
    return g_speedLimit;
}

void BeginPendingPoi(std::int32_t x, std::int32_t y) {
    g_pending = Poi{MicroDegreesToOverlayUnits(x), MicroDegreesToOverlayUnits(y), -1, 0};
    g_speedLimit = 0;
}

}  // namespace ks
