#pragma once
// The seed file: the service's data as lines of text (the format is in README.md and --help).

#include <string>
#include <string_view>

#include "store.h"

namespace spotbank {

// The seed format in words, for --help.
extern const char* const kSeedFormatHelp;

// Adds the seed's records to store, replacing records with the same keys. Files named in the
// seed are read relative to baseDir. A seed with any bad line changes nothing: false, and error
// says "line N: reason".
bool LoadSeed(std::string_view text, const std::string& baseDir, Store& store, std::string& error);
bool LoadSeedFile(const std::string& path, Store& store, std::string& error);

// A simple-POI overlay of count POIs spread around lon/lat (degrees), the same for the same
// arguments.
std::string GenerateOverlay(long count, double longitude, double latitude);
// A 16 x 16 24-bit bitmap of one colour (0xRRGGBB).
std::string GenerateBitmap(unsigned long rgb);

}  // namespace spotbank
