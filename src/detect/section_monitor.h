#pragma once
// Section (average-speed) cameras: notices that the driver passed a start camera, integrates
// the distance driven from the navigator's speed, shows the average on the section screen and
// repeats the speeding sound while it is at or above the limit, until an end camera is passed,
// the time-out runs out or the driver taps the screen.

#include <cstdint>

#include "data/poi.h"
#include "detect/geodesy.h"
#include "detect/poi_set.h"
#include "platform/item_list.h"

namespace ks {

// Values of SectionStateRecord::state.
inline constexpr int kSectionIdle = 0;
inline constexpr int kSectionApproaching = 1;  // a start camera is ahead
inline constexpr int kSectionAtStart = 2;      // within kSectionPassRadius of it
inline constexpr int kSectionActive = 4;       // in a section (3 is not used here)
// Values of SectionEndRecord::state.
inline constexpr int kSectionEndIdle = 0;
inline constexpr int kSectionEndTracking = 1;
inline constexpr int kSectionEndNear = 3;

inline constexpr double kSectionPassRadius = 100.0;  // metres within which a camera is passed
inline constexpr double kKmhToMph = 0.621371192237334;
inline constexpr std::int32_t kMsPerMinute = 60000;
inline constexpr std::int32_t kMsPerSecond = 1000;
inline constexpr int kSectionSoundChars = 256;

struct SectionStateRecord {
    int state;
    std::int32_t startIndex;  // in the POI set
    Poi startPoi;
    double distance;  // states 1, 2: to the start camera at the previous step; 4: driven
    std::uint32_t startTick;
    std::uint32_t lastTick;
    double averageSpeed;  // km/h
};

struct SectionEndRecord {
    int state;
    std::int32_t endIndex;
    Poi endPoi;
    double distance;  // to the end camera at the previous step
};

SectionStateRecord& SectionState();
SectionEndRecord& SectionEnd();
// Tick of the last section speeding sound, 0 for none.
std::uint32_t& LastSectionSpeedingTick();
// The end-of-section sound of the section being shown, copied so that it survives a reload.
char16_t (&SectionEndSound())[kSectionSoundChars];

// Right after the search ahead: follows the nearest section camera among the results.
void SectionTrack(const ItemList<SearchResult>* results, const GeoPoint& position,
                  std::uint32_t now, int speed);
// At the end of the tick: shows, updates or hides the section screen and plays its sounds.
// Without screenAllowed the section goes on, its sounds too, with its screen kept hidden.
void SectionShow(std::uint32_t now, bool screenAllowed = true);
// Detection stands down: a section on the screen, or one running with its screen kept hidden, is
// given up without its end sound.
void StandDownSection();
bool InSection();
// Both states back to idle; nothing else changes.
void ResetSection();
// Everything back to the start of the program (tests, tools).
void ClearSectionMonitor();

}  // namespace ks
