// A day of driving in virtual time through kerbsentry-drive: a million POIs in the map folder, a
// route east along a parallel past a thousand cameras, a tick every 100 ms. The program's memory
// after the first hour and at the last warning may differ by less than a leak of two bytes per
// timer tick would add, and the day in one run warns exactly as the same day driven in four runs
// of six hours.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "data/poi.h"
#include "detect/detection_cycle.h"
#include "detect/geodesy.h"

extern char** environ;

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr int kPoiCount = 1000000;
constexpr int kCameraCount = 1000;
constexpr std::uint32_t kDaySeconds = 24 * 3600;
constexpr std::uint32_t kPieceCount = 4;
// A track point every 5 s: the longest step a drive still interpolates rather than a gap
// without a fix.
constexpr std::uint32_t kLegSeconds = 5;
constexpr std::uint32_t kIntervalMs = 100;
constexpr double kLatitude = 48.0;
constexpr double kStartLongitude = 1.0;
constexpr double kSpeedKmh = 100.0;
// Filler POIs stay this far north or south of the road: inside the candidate box, so that every
// tick searches them, but never inside a warning cone.
constexpr double kFillerClearance = 0.015;  // degrees of latitude, about 1.7 km
constexpr double kFillerSpread = 2.0;       // degrees of latitude either side of the road
// Memory is measured to the page, and a leak first fills the pages that loading the overlays freed
// (about a megabyte): two bytes a tick add 1.7 MB over the day, one small allocation a tick (32
// bytes with the allocator's overhead) 28 MB.
constexpr long kAllowedGrowthKib = 256;

// The cameras in the order the road meets them, repeating; a section is a pair of cameras.
constexpr const char* kCameraTypes[] = {
    "Fixed cameras", "Red lights",    "Fixed cameras", "Anywhere", "Sections",
    "Sections",      "Fixed cameras", "Red lights",    "Anywhere", "Fixed cameras"};
constexpr const char* kFillerTypes[] = {"Fixed cameras", "Red lights", "Sections", "Anywhere",
                                        "Quiet"};

double LongitudeAt(double seconds) {
    double metres = seconds * kSpeedKmh / 3.6;
    return kStartLongitude +
           metres * 360.0 / (kTwoPi * EarthRadius * std::cos(kLatitude * kPi / 180.0));
}

std::int32_t OverlayUnits(double degrees) {
    return static_cast<std::int32_t>(std::lround(degrees * 100000.0));
}

double CameraSeconds(int camera) {
    return (camera + 0.5) * kDaySeconds / kCameraCount;
}

void AppendRecord(std::string& bytes, std::int32_t longitude, std::int32_t latitude) {
    auto put32 = [&](std::int32_t v) {
        auto u = static_cast<std::uint32_t>(v);
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((u >> (8 * i)) & 0xFF);
        }
    };
    const char name[] = "poi";
    bytes += static_cast<char>(2);
    put32(static_cast<std::int32_t>(13 + sizeof name));
    put32(longitude);
    put32(latitude);
    bytes.append(name, sizeof name);
}

void WriteOverlays(const fs::path& folder) {
    std::map<std::string, std::string> overlays;
    for (int camera = 0; camera < kCameraCount; ++camera) {
        AppendRecord(overlays[kCameraTypes[camera % std::size(kCameraTypes)]],
                     OverlayUnits(LongitudeAt(CameraSeconds(camera))), OverlayUnits(kLatitude));
    }
    std::mt19937 random(13);
    std::uniform_real_distribution<double> lon(kStartLongitude - 0.5,
                                               LongitudeAt(kDaySeconds) + 0.5);
    std::uniform_real_distribution<double> lat(-kFillerSpread, kFillerSpread);
    for (int i = kCameraCount; i < kPoiCount; ++i) {
        double offset;
        do {
            offset = lat(random);
        } while (std::fabs(offset) < kFillerClearance);
        AppendRecord(overlays[kFillerTypes[i % std::size(kFillerTypes)]], OverlayUnits(lon(random)),
                     OverlayUnits(kLatitude + offset));
    }
    fs::create_directories(folder);
    for (const auto& [name, bytes] : overlays) {
        std::ofstream(folder / (name + ".ov2"), std::ios::binary) << bytes;
    }
}

// The track from one second of the day to another, times as a receiver writes them.
void WriteTrack(const fs::path& file, std::uint32_t from, std::uint32_t to) {
    std::ofstream out(file);
    out << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
           "<gpx version=\"1.1\" creator=\"kerbsentry load test\" "
           "xmlns=\"http://www.topografix.com/GPX/1/1\"><trk><trkseg>\n";
    char line[160];
    for (std::uint32_t s = from; s <= to; s += kLegSeconds) {
        std::time_t t = 1797897600 + s;  // 2026-12-22 00:00 UTC
        std::tm utc{};
        gmtime_r(&t, &utc);
        char stamp[32];
        std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
        std::snprintf(line, sizeof line,
                      "<trkpt lat=\"%.7f\" lon=\"%.7f\"><time>%s</time></trkpt>\n", kLatitude,
                      LongitudeAt(s), stamp);
        out << line;
    }
    out << "</trkseg></trk></gpx>\n";
}

struct Memory {
    long rssKib = -1;
    long peakKib = -1;
};

Memory ReadMemory(pid_t pid) {
    Memory m;
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.rfind("VmRSS:", 0) == 0) {
            m.rssKib = std::atol(line.c_str() + 6);
        } else if (line.rfind("VmHWM:", 0) == 0) {
            m.peakKib = std::atol(line.c_str() + 6);
        }
    }
    return m;
}

struct DriveRun {
    int status = -1;
    long maxRssKib = 0;  // from getrusage of the ended process
    std::vector<std::string> events;
    Memory firstEvent, afterAnHour, lastEvent;
};

std::uint32_t EventTime(const std::string& line) {
    return static_cast<std::uint32_t>(std::strtoul(line.c_str() + 5, nullptr, 10));  // {"t":N
}

// Runs the drive tool, reading the program's memory from /proc as each event arrives.
DriveRun Drive(const fs::path& root, const fs::path& track) {
    std::vector<std::string> args = {KERBSENTRY_DRIVE_PATH,
                                     "--device-root",
                                     root.string(),
                                     "--map",
                                     "Day",
                                     "--folder",
                                     "\\Maps\\Day\\",
                                     "--gpx",
                                     track.string(),
                                     "--interval",
                                     std::to_string(kIntervalMs),
                                     "--registry",
                                     (fs::path(KERBSENTRY_TEST_DATA) / "drives/long/settings.reg")};
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    DriveRun run;
    int out[2];
    if (pipe(out) != 0) {
        return run;
    }
    // The smallest pipe keeps the drive no more than a few events ahead of the reader, so that
    // each reading of its memory belongs to about the moment of the event just read.
    fcntl(out[0], F_SETPIPE_SZ, 4096);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    pid_t pid;
    int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(out[1]);
    if (spawned != 0) {
        close(out[0]);
        return run;
    }
    FILE* in = fdopen(out[0], "r");
    char* line = nullptr;
    std::size_t capacity = 0;
    ssize_t n;
    while ((n = getline(&line, &capacity, in)) > 0) {
        Memory now = ReadMemory(pid);
        run.events.emplace_back(line, static_cast<std::size_t>(n));
        if (run.events.size() == 1) {
            run.firstEvent = now;
        }
        if (run.afterAnHour.rssKib < 0 && EventTime(run.events.back()) >= 3600 * 1000) {
            run.afterAnHour = now;
        }
        if (now.rssKib >= 0) {
            run.lastEvent = now;
        }
    }
    std::free(line);
    std::fclose(in);
    rusage usage{};
    wait4(pid, &run.status, 0, &usage);
    run.maxRssKib = usage.ru_maxrss;
    return run;
}

class DayDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        root_ = fs::temp_directory_path() / ("ks-day-drive-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        WriteOverlays(root_ / "Maps" / "Day");
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(DayDrive, MemoryStaysFlatAndPiecesWarnAsTheWholeDay) {
    fs::path day = root_ / "day.gpx";
    WriteTrack(day, 0, kDaySeconds);
    DriveRun whole = Drive(root_, day);
    ASSERT_EQ(whole.status, 0);

    // Every camera on the road was the nearest one ahead at some tick.
    std::set<std::string> met;
    for (const std::string& e : whole.events) {
        std::size_t at = e.find("\"event\":\"nearest\",\"lon\":");
        if (at != std::string::npos) {
            met.insert(e.substr(at + 25, e.find(",\"distance\"") - at - 25));
        }
    }
    EXPECT_EQ(met.size(), static_cast<std::size_t>(kCameraCount));

    std::uint32_t ticks = kDaySeconds * 1000 / kIntervalMs +
                          kDaySeconds * 1000 / kMapCheckPeriodMs +
                          kDaySeconds * 1000 / kCandidateRefreshPeriodMs;
    std::printf(
        "memory of kerbsentry-drive over %u ticks, %zu events: VmRSS %ld KiB at the first event, "
        "%ld KiB after an hour, %ld KiB at the last; VmHWM %ld KiB at the last, ru_maxrss %ld "
        "KiB\n",
        ticks, whole.events.size(), whole.firstEvent.rssKib, whole.afterAnHour.rssKib,
        whole.lastEvent.rssKib, whole.lastEvent.peakKib, whole.maxRssKib);
    RecordProperty("rss_first_kib", std::to_string(whole.firstEvent.rssKib));
    RecordProperty("rss_hour_kib", std::to_string(whole.afterAnHour.rssKib));
    RecordProperty("rss_last_kib", std::to_string(whole.lastEvent.rssKib));
    RecordProperty("max_rss_kib", std::to_string(whole.maxRssKib));
    ASSERT_GT(whole.afterAnHour.rssKib, 0);
    EXPECT_LE(whole.lastEvent.rssKib - whole.afterAnHour.rssKib, kAllowedGrowthKib);

    // The cuts fall halfway between two cameras, where nothing is shown.
    std::vector<std::string> pieces;
    constexpr std::uint32_t kPieceSeconds = kDaySeconds / kPieceCount;
    for (std::uint32_t p = 0; p < kPieceCount; ++p) {
        fs::path track = root_ / ("piece" + std::to_string(p) + ".gpx");
        WriteTrack(track, p * kPieceSeconds, (p + 1) * kPieceSeconds);
        DriveRun piece = Drive(root_, track);
        ASSERT_EQ(piece.status, 0) << "piece " << p;
        for (const std::string& e : piece.events) {
            std::size_t comma = e.find(',');
            pieces.push_back("{\"t\":" + std::to_string(EventTime(e) + p * kPieceSeconds * 1000) +
                             e.substr(comma));
        }
    }
    ASSERT_EQ(pieces.size(), whole.events.size());
    for (std::size_t i = 0; i < pieces.size(); ++i) {
        ASSERT_EQ(pieces[i], whole.events[i]) << "event " << i;
    }
}

}  // namespace
}  // namespace ks
