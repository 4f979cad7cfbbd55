// The drive tool along a recorded track past overlays of every kind, checked against its stored
// timeline. When the timeline changes on purpose, regenerate it with
//   KERBSENTRY_REGENERATE_GOLDEN=1 ./unit_detect --gtest_filter='LongDrive.*'
// and say in the commit why it changed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>

#include "detect_test_support.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

const fs::path kDrives = fs::path(KERBSENTRY_TEST_DATA) / "drives";

// A file that cannot be opened reads as an empty string, so a lost golden file fails the
// comparison instead of throwing.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the overlays listed in the text fixture ("name<TAB>lon<TAB>lat") into folder.
void WriteOverlays(const fs::path& listing, const fs::path& folder) {
    // Grouping by name first lets the lines of one overlay stand anywhere in the listing, and each
    // output file is then written once.
    std::map<std::string, std::vector<Poi>> overlays;
    std::ifstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        std::string name, lon, lat;
        std::getline(fields, name, '\t');
        std::getline(fields, lon, '\t');
        std::getline(fields, lat, '\t');
        // Overlay units are hundred-thousandths of a degree: 8.5 becomes 850000. Rounding keeps a
        // decimal that has no exact double from landing one unit low. The last two fields stay
        // zero, as the type index and detect flag are set when the set is built.
        overlays[name].push_back(
            Poi{static_cast<std::int32_t>(std::lround(std::stod(lon) * 100000.0)),
                static_cast<std::int32_t>(std::lround(std::stod(lat) * 100000.0)), 0, 0});
    }
    fs::create_directories(folder);
    for (const auto& [name, pois] : overlays) {
        std::ofstream out(folder / (name + ".ov2"), std::ios::binary);
        out << test::OverlayBytes(pois);
    }
}

// The status is the raw value from pclose, so compare it only with zero; it stays -1 when the tool
// could not be started.
struct ToolRun {
    int status = -1;
    std::string out;
};

// popen hands the command to a shell, so quotes and redirections in arguments work, and only
// standard output is captured unless the caller adds 2>&1.
ToolRun RunTool(const std::string& arguments) {
    std::string command =
        std::string(KERBSENTRY_BINARY_DIR) + "/tools/drive/kerbsentry-drive " + arguments;
    ToolRun run;
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    run.status = pclose(pipe);
    return run;
}

class LongDrive : public ::testing::Test {
  protected:
    void SetUp() override {
        // The process id keeps test processes that run at the same time apart; removing the folder
        // first clears what an aborted run with the same id left.
        root_ = fs::temp_directory_path() / ("ks-long-drive-" + std::to_string(::getpid()));
        fs::remove_all(root_);
        WriteOverlays(kDrives / "long_drive_overlays.txt", root_ / "Maps" / "Long");
    }
    void TearDown() override { fs::remove_all(root_); }
    std::string Arguments(const std::string& route) const {
        // The single quotes keep the shell from eating the backslashes of the device path.
        return "--device-root " + root_.string() + " --map Long --folder '\\Maps\\Long\\' " +
               route + " --registry " + (kDrives / "long_drive.reg").string() + " 2>&1";
    }
    fs::path root_;
};

TEST_F(LongDrive, MatchesTheStoredTimeline) {
    ToolRun run = RunTool(Arguments("--gpx " + (kDrives / "long_drive.gpx").string()));
    ASSERT_EQ(run.status, 0) << run.out;
    fs::path golden = kDrives / "long_drive.expected.jsonl";
    // The exit status is checked above, so a failed run cannot overwrite the golden file. Skipping
    // keeps a regeneration from being counted as a passed comparison.
    if (std::getenv("KERBSENTRY_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << run.out;
        GTEST_SKIP() << "regenerated " << golden;
    }
    EXPECT_EQ(run.out, ReadText(golden));
}

TEST_F(LongDrive, StraightDriveAndBadCommandLines) {
    // North along the first leg past the fixed camera at 1500 m: 80 km/h, limit 50.
    ToolRun run = RunTool(Arguments("--straight 8.5,47.4,0,80,80 --interval 500"));
    ASSERT_EQ(run.status, 0) << run.out;
    EXPECT_NE(run.out.find(R"("event":"sound","file":"\\Sounds\\camera-speeding.wav")"),
              std::string::npos)
        << run.out;

    const char* bad[] = {
        "--map Long --folder x --straight 8.5,47.4,0,80",  // four numbers
        "--map Long --folder x",                           // no route
        "--map Long --folder x --straight 1,2,3,4,5 --gpx y.gpx",
        "--folder x --straight 1,2,3,4,5",  // no map
        "--map Long --folder x --straight 1,2,3,4,5 --interval 0",
        "--map Long --folder x --straight 1,2,3,4,5 --bogus",
        "--map Long --folder x --gpx /nonexistent/route.gpx",
        "--map Long --folder x --straight 1,2,3,4,5 --registry /nonexistent/settings.reg",
    };
    for (const char* arguments : bad) {
        SCOPED_TRACE(arguments);
        ToolRun failed = RunTool("--device-root " + root_.string() + " " + arguments + " 2>&1");
        EXPECT_NE(failed.status, 0);
        // An event line begins with this text, so its absence shows that the tool refused the
        // arguments before any event was written.
        EXPECT_EQ(failed.out.find("{\"t\""), std::string::npos);
    }
}

}  // namespace
}  // namespace ks
