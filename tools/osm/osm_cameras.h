#pragma once
// The cameras of OpenStreetMap files: speed-camera nodes, enforcement relations with their
// devices and section ends, and, for a camera without a limit of its own, the limit of the road
// it stands on or of the nearest road beside it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "osm_tags.h"

namespace ks::osm {

enum class Kind { kSpeed, kRedLight, kSection };
enum class LimitSource { kNone, kCamera, kRelation, kRoad, kNearbyRoad };
enum class SectionRole { kNone, kStart, kEnd };

// How far beside a road a camera may stand and still take the road's limit.
inline constexpr double kNearbyRoadMetres = 30.0;

struct Camera {
    Kind kind = Kind::kSpeed;
    char object = 'n';          // 'n' a node, 'w' a way (a section end mapped as a road stretch)
    std::int64_t id = 0;        // of the node or way
    std::int64_t relation = 0;  // the enforcement relation it belongs to, 0 for none
    SectionRole role = SectionRole::kNone;
    double longitude = 0, latitude = 0;
    std::optional<Speed> limit;
    LimitSource source = LimitSource::kNone;
    std::int64_t road = 0;  // the way whose limit was taken
    double roadMetres = 0;  // how far the camera stands from it
    std::string direction;  // as tagged; empty for none
    std::optional<double> directionDegrees;
};

// Where a read is; shown on a terminal for big files.
class ReadProgress {
  public:
    virtual ~ReadProgress() = default;
    // pass 1 or 2 of file; done and total in bytes of the file.
    virtual void Update(const std::string& file, int pass, std::uint64_t done,
                        std::uint64_t total) = 0;
    virtual void Done() = 0;
};

// Reads every file (.osm, .osm.pbf, .osm.bz2, .osm.gz, by its name) in two passes: the
// enforcement relations first, then the nodes with their locations and the roads near the
// cameras. Cameras found in more than one file are kept once. Returns 0, or 1 with the reason
// (naming the file) in error; cameras then holds those of the files before it.
[[nodiscard]] int ReadCameras(const std::vector<std::string>& files, ReadProgress* progress,
                              std::vector<Camera>& cameras, std::string& error);

const char* KindName(Kind kind);             // "speed", "redlight", "section"
const char* SourceName(LimitSource source);  // "none", "camera", "relation", "road", "nearby road"

}  // namespace ks::osm
