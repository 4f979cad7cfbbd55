#pragma once
// The command line of kerbsentry-drive:
//   [--device-root DIR] --map NAME --folder DEVICE_FOLDER
//   (--gpx FILE | --straight LON,LAT,HEADING,SPEED_KMH,SECONDS)
//   [--interval MS] [--registry FILE] [--write-registry]

#include <cstdint>
#include <string>

namespace ks {

struct DriveOptions {
    std::string deviceRoot;  // empty: the default device root
    std::string mapName;
    std::string mapFolder;
    std::string gpxFile;
    bool straight = false;
    double longitude = 0, latitude = 0, heading = 0, speedKmh = 0, seconds = 0;
    std::uint32_t intervalMs = 0;  // 0: the settings' DetectionInterval
    std::string registryFile;
    // Keep what the drive stores (the merged --registry, the last map, the catalogue) in the
    // device's own registry; without it the drive works on a scratch copy.
    bool writeRegistry = false;
};

// Reads argv into options. Returns -1 when the drive is to run; else the exit code to end with
// after the help or version (0) or the reason and the usage on standard error (2).
int ParseDriveOptions(int argc, char** argv, DriveOptions& options);

}  // namespace ks
