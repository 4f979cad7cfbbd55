#pragma once
// Reading an NMEA 0183 log into track points. RMC and GGA sentences give time and position,
// RMC and VTG speed and course; sentences of one time of day make one point. Sentences of any
// talker ($GP, $GN, ...) count; a sentence whose checksum is present and wrong, or whose fields
// do not parse, is dropped. A time whose fix the receiver flags void (RMC status V or mode N,
// S or M; GGA quality 0, 7 manual or 8 simulated) gives a point without a fix, whatever the
// other sentences of that second say. NMEA times carry no date in GGA, so a time of day that
// runs backwards by more than half a day is taken as the next day; one that runs back by less
// is dropped with its sentences.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "track.h"

namespace ks::navsim {

struct NmeaStats {
    std::size_t sentences = 0;    // lines that looked like sentences
    std::size_t badChecksum = 0;  // dropped for their checksum
    std::size_t unusable = 0;     // dropped for their fields or for a time that goes back
    std::size_t voidFixes = 0;    // times without a fix (void, simulated), kept as such
    std::size_t ignored = 0;      // of other kinds (GSA, GSV, ...)
};

// The checksummed body of one line ("$GPRMC,...*hh"): the text between '$' and '*', when the
// checksum is absent or right.
std::optional<std::string_view> NmeaSentenceBody(std::string_view line, bool& badChecksum);

// "ddmm.mmmm" with hemisphere "N"/"S" (or "dddmm.mmmm" with "E"/"W") to signed degrees.
std::optional<double> ParseNmeaAngle(std::string_view value, std::string_view hemisphere,
                                     int degreeDigits);

// False with a message when the log holds no valid fix.
bool ParseNmea(std::string_view log, std::vector<track::TrackPoint>& points, NmeaStats& stats,
               std::string& error);

}  // namespace ks::navsim
