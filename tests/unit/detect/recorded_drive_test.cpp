// The drive tool along the recorded drives of tests/data/drives, one folder each, checked against
// the events stored with them. When a drive's events change on purpose, regenerate them with
//   KERBSENTRY_REGENERATE_GOLDEN=1 ./unit_detect --gtest_filter='Drives/RecordedDrive.*'
// and say in the commit why they changed.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "detect_test_support.h"
#include "support/overlay_listing.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

// The test list is built from this folder before any test runs, so a missing folder stops the
// whole test program and not just one drive.
const fs::path kDrives = fs::path(KERBSENTRY_TEST_DATA) / "drives";

// Reads in binary, so the comparison with the tool's output sees the stored bytes unchanged. A
// file that cannot be opened gives an empty string, so callers check for existence first.
std::string ReadText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Writes the overlays listed in the text fixture ("name<TAB>lon<TAB>lat") into folder.
void WriteOverlays(const fs::path& listing, const fs::path& folder) {
    for (const auto& [name, points] : test::ReadOverlayListing(listing)) {
        std::vector<Poi> pois;
        for (const test::ListedPoint& point : points) {
            pois.push_back(Poi{point.longitude, point.latitude, 0, 0});
        }
        std::ofstream out(folder / (name + ".ov2"), std::ios::binary);
        out << test::OverlayBytes(pois);
    }
}

// A drive's map folder: the overlays its listing names and the overlay files it holds.
void PutOverlays(const fs::path& drive, const fs::path& folder) {
    fs::create_directories(folder);
    if (fs::exists(drive / "overlays.txt")) {
        WriteOverlays(drive / "overlays.txt", folder);
    }
    for (const auto& entry : fs::directory_iterator(drive)) {
        if (entry.path().extension() == ".ov2") {
            // copy_file throws when the target exists, so a drive must not hold an .ov2 file whose
            // name its listing also produces.
            fs::copy_file(entry.path(), folder / entry.path().filename());
        }
    }
}

struct ToolRun {
    // Stays -1 when the tool could not be started. Otherwise it is pclose's wait status, not the
    // bare exit code: on Linux an exit code of 1 shows up as 256, so compare it only with 0.
    int status = -1;
    std::string out;
};

// The arguments pass through the shell, so callers quote backslashes themselves and add "2>&1"
// when they want error output in the result too.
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
    // Reads until the tool closes its end before pclose is called. Closing earlier could cut the
    // tool off in the middle of its output and change its status.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    run.status = pclose(pipe);
    return run;
}

// A device root whose map, named after the drive's folder, holds the drive's overlays.
class DriveRoot {
  public:
    explicit DriveRoot(const std::string& drive) : drive_(drive) {
        // The process id keeps test programs running side by side apart. Within one process, two
        // live roots for the same drive would share a folder, and the second would wipe the first.
        root_ =
            fs::temp_directory_path() / ("ks-drive-" + std::to_string(::getpid()) + "-" + drive);
        // Clears what an aborted run with the same process id may have left, since copying
        // overlays onto existing files would throw.
        fs::remove_all(root_);
        PutOverlays(kDrives / drive, root_ / "Maps" / drive);
    }
    ~DriveRoot() { fs::remove_all(root_); }
    // A copy would delete the folder in its destructor while the other object still uses it.
    DriveRoot(const DriveRoot&) = delete;
    DriveRoot& operator=(const DriveRoot&) = delete;

    // The drive tool's command line for route, with the drive's settings.
    std::string Arguments(const std::string& route) const {
        // The single quotes keep the shell from eating the backslashes of the device path. Error
        // output is merged in, so a message from the tool also counts as a difference from the
        // stored events.
        return "--device-root " + Root() + " --map " + drive_ + " --folder '\\Maps\\" + drive_ +
               "\\' " + route + " --registry " + (kDrives / drive_ / "settings.reg").string() +
               " 2>&1";
    }
    std::string Root() const { return root_.string(); }

  private:
    std::string drive_;
    fs::path root_;
};

std::vector<std::string> DriveNames() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(kDrives)) {
        if (entry.is_directory()) {
            names.push_back(entry.path().filename().string());
        }
    }
    // Directory order is unspecified; sorting keeps the order of the tests the same on every
    // machine.
    std::sort(names.begin(), names.end());
    return names;
}

// Where two event listings first part: the line number and both lines.
std::string FirstDifference(const std::string& expected, const std::string& actual) {
    std::istringstream e(expected), a(actual);
    std::string el, al;
    for (int line = 1;; ++line) {
        const bool moreExpected = static_cast<bool>(std::getline(e, el));
        const bool moreActual = static_cast<bool>(std::getline(a, al));
        // Reached when the texts differ only in the final newline: "a\n" and "a" both read as the
        // one line "a". A carriage return stays in the line and is reported below as a difference.
        if (!moreExpected && !moreActual) {
            return "the same lines, other bytes (line ends?)";
        }
        // The end flags are tested before the strings, because a getline that fails at the end can
        // leave the previous line in its string.
        if (!moreExpected || !moreActual || el != al) {
            return "line " + std::to_string(line) +
                   "\n  expected: " + (moreExpected ? el : "(end)") +
                   "\n  actual:   " + (moreActual ? al : "(end)");
        }
    }
}

class RecordedDrive : public ::testing::TestWithParam<std::string> {};

TEST_P(RecordedDrive, GivesItsExpectedEvents) {
    const fs::path drive = kDrives / GetParam();
    DriveRoot root(GetParam());
    ToolRun run = RunTool(root.Arguments("--gpx " + (drive / "route.gpx").string()));
    // Comes before the regeneration, so a failed run cannot overwrite the stored events.
    ASSERT_EQ(run.status, 0) << run.out;
    const fs::path golden = drive / "expected.jsonl";
    // Being set is enough, whatever the value. The temporary stream closes at the end of its
    // statement, so the file is complete before the test is reported as skipped.
    if (std::getenv("KERBSENTRY_REGENERATE_GOLDEN") != nullptr) {
        std::ofstream(golden, std::ios::binary) << run.out;
        GTEST_SKIP() << "regenerated " << golden;
    }
    ASSERT_TRUE(fs::exists(golden))
        << golden << " is missing: run the test once with KERBSENTRY_REGENERATE_GOLDEN=1";
    const std::string expected = ReadText(golden);
    // Compares whole texts but reports just the first differing line, which keeps a long drive's
    // failure readable.
    if (run.out != expected) {
        ADD_FAILURE() << golden << " differs at " << FirstDifference(expected, run.out);
    }
}

// GoogleTest accepts only letters, digits and underscores in these names and needs them unique, so
// folder names cannot be used as they are.
std::string FolderName(const ::testing::TestParamInfo<std::string>& drive) {
    return test::LegendAsTestName(drive.param);
}

INSTANTIATE_TEST_SUITE_P(Drives, RecordedDrive, ::testing::ValuesIn(DriveNames()), FolderName);

TEST(DriveTool, StraightDriveAndBadCommandLines) {
    // North along the long drive's first leg past the fixed camera at 1500 m: 80 km/h, limit 50.
    DriveRoot root("long");
    // At 80 km/h the 1500 m to the camera take 67.5 s, so the route has to last longer than that.
    ToolRun run = RunTool(root.Arguments("--straight 8.5,47.4,0,80,80 --interval 500"));
    ASSERT_EQ(run.status, 0) << run.out;
    // The raw string holds doubled backslashes because JSON escapes each one in the device path.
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
        ToolRun failed = RunTool("--device-root " + root.Root() + " " + arguments + " 2>&1");
        EXPECT_NE(failed.status, 0);
        // Event lines start with {"t", so a refused command line must not have printed a single
        // event.
        EXPECT_EQ(failed.out.find("{\"t\""), std::string::npos);
    }
}

}  // namespace
}  // namespace ks
