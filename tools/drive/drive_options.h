#pragma once
// The command line of kerbsentry-drive (after --device-root has been taken out):
//   --map NAME --folder DEVICE_FOLDER (--gpx FILE | --straight LON,LAT,HEADING,SPEED_KMH,SECONDS)
//   [--interval MS] [--registry FILE]

#include <cstdint>
#include <string>
#include <vector>

namespace ks {

struct DriveOptions {
    std::string mapName;
    std::string mapFolder;
    std::string gpxFile;
    bool straight = false;
    double longitude = 0, latitude = 0, heading = 0, speedKmh = 0, seconds = 0;
    std::uint32_t intervalMs = 0;  // 0: the settings' DetectionInterval
    std::string registryFile;
};

// False with a reason for a command line that does not fit.
bool ParseDriveOptions(const std::vector<std::string>& args, DriveOptions& options,
                       std::string& error);

}  // namespace ks
