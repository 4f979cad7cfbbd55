// The fault table: each row puts a program under one bad condition and shows that it keeps
// running or ends with a clear message, and that every stored file is the old or the new one.

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "data/overlay_files.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "programs.h"
#include "support/overlay_listing.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using faults::Outcome;
using faults::SmallDisk;

// The recorded long drive: its overlay listing, settings, GPX route and the output expected from
// driving it.
const fs::path kDrives = fs::path(KERBSENTRY_TEST_DATA) / "drives" / "long";

// Mounting needs root and a mount namespace of the test's own.
class FaultTest : public ::testing::Test {
  protected:
    // The user check comes first, so PrivateMounts is not tried without root. A skip in SetUp also
    // keeps the test body from running, so no test of this fixture mounts anything without its own
    // namespace.
    void SetUp() override {
        if (::geteuid() != 0 || !faults::PrivateMounts()) {
            GTEST_SKIP() << "needs root to mount small disks";
        }
    }
};

// Runs the registry tool on root and hands back its standard output, which for "export" is the
// whole registry as text. A non-zero exit is only a non-fatal failure here, so steps that are
// meant to fail call faults::Run directly.
std::string Registry(const std::string& root, const char* verb,
                     const std::vector<std::string>& more = {}) {
    std::vector<std::string> args{"--device-root", root, verb};
    args.insert(args.end(), more.begin(), more.end());
    Outcome o = faults::Run(REG_PATH, args);
    EXPECT_EQ(o.exitCode, 0) << verb << ": " << o.err;
    return o.out;
}

// A registry text with count values under one key: a save of some size.
std::string ManyValues(const char* key, int count) {
    std::string text = "Windows Registry Editor Version 5.00\n\n[HKEY_CURRENT_USER\\";
    text += key;
    text += "]\n";
    for (int i = 0; i < count; ++i) {
        // Each value is 40 equal letters that cycle through the alphabet, so Value0 holds a's,
        // Value25 z's and Value26 a's again. 5000 values make more than 200 kB of text.
        text += "\"Value" + std::to_string(i) + "\"=\"" +
                std::string(40, static_cast<char>('a' + i % 26)) + "\"\n";
    }
    return text;
}

// Builds count records of 5 + 8 + 2 = 15 bytes, each one step further along both axes, so no two
// share a position and a delete by position can match only one exactly.
std::string OverlayRecords(int count) {
    std::string bytes;
    for (int i = 0; i < count; ++i) {
        std::int32_t fields[2] = {850000 + i, 4740000 + i};
        // The explicit length is needed: the bytes contain zeros, and a string built from the bare
        // literal would stop at the first one.
        bytes += std::string("\x02\x0f\x00\x00\x00", 5);
        bytes.append(reinterpret_cast<const char*>(fields), sizeof fields);
        bytes += std::string(" \0", 2);
    }
    return bytes;
}

TEST_F(FaultTest, DiskFullDuringARegistrySaveKeepsTheOldRegistry) {
    // The seed is imported and exported while there is still room; that export is what every later
    // state of the registry is compared with.
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(4096));
    const std::string seed = (fs::path(disk.Path()) / "seed.reg").string();
    faults::WriteHostFile(seed, ManyValues("Software\\Old", 20));
    const std::string root = disk.Path() + "/device";
    fs::create_directories(root);
    Registry(root, "import", {seed});
    const std::string before = Registry(root, "export");

    // The large import text lies outside the small disk, so filling the disk cannot cut it short
    // and only the save itself runs out of room. The process id keeps parallel runs apart.
    const std::string big = "/tmp/ks-faults-big-" + std::to_string(::getpid()) + ".reg";
    faults::WriteHostFile(big, ManyValues("Software\\New", 5000));
    disk.Fill();
    Outcome full = faults::Run(REG_PATH, {"--device-root", root, "import", big});
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("kerbsentry-reg: "), std::string::npos) << full.err;
    EXPECT_EQ(Registry(root, "export"), before) << "a full disk still reads the settings";
    disk.Free();
    // Checked again with room: the failed import must not have left anything behind that takes
    // effect once space returns.
    EXPECT_EQ(Registry(root, "export"), before);

    Registry(root, "import", {big});
    // Value4999 is the last of the 5000 values, so finding it shows that the import got to its
    // end.
    EXPECT_NE(Registry(root, "export").find("\"Value4999\""), std::string::npos)
        << "with room again the save goes through";
    fs::remove(big);
}

TEST_F(FaultTest, DiskFullDuringAnOverlayRewriteKeepsTheOldOverlay) {
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(256));
    HostFileSystem device(disk.Path());
    // The file system is set for the whole process and points at a local object, so it must be
    // reset before device goes out of scope. Only EXPECT checks follow, which never leave the test
    // early, so the reset at the end is reached.
    SetFileSystem(&device);
    const std::string overlay = OverlayRecords(4000);  // 60 000 bytes
    faults::WriteHostFile(disk.Path() + "/Maps/Demo/Cams.ov2", overlay);
    faults::WriteHostFile(disk.Path() + "/Maps/Demo/Whole.txt", "old");
    disk.Fill();

    // The position is that of record 0, so the delete has a match and the 0 comes from the rewrite
    // that cannot be stored. With room again, the same call returns 1.
    EXPECT_EQ(DeletePoiRecords(u"\\Maps\\Demo\\", u"Cams.ov2", 850000, 4740000), 0);
    EXPECT_EQ(faults::ReadHostFile(disk.Path() + "/Maps/Demo/Cams.ov2"), overlay);
    EXPECT_FALSE(WriteWholeFileAtomically(u"\\Maps\\Demo\\Whole.txt", std::string(100000, 'n')));
    EXPECT_EQ(faults::ReadHostFile(disk.Path() + "/Maps/Demo/Whole.txt"), "old");
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(disk.Path() + "/Maps/Demo")) {
        left.push_back(entry.path().filename().string());
    }
    // The two are Cams.ov2 and Whole.txt; a third name would be a leftover of one of the failed
    // writes.
    EXPECT_EQ(left.size(), 2u) << "no temporary file is left behind";

    disk.Free();
    EXPECT_EQ(DeletePoiRecords(u"\\Maps\\Demo\\", u"Cams.ov2", 850000, 4740000), 1);
    // Record 0 is the first 15 bytes, so the new overlay is the old one from byte 15 on: 60 000 -
    // 15 = 59 985 bytes, with the order of the rest unchanged.
    EXPECT_EQ(faults::ReadHostFile(disk.Path() + "/Maps/Demo/Cams.ov2"), overlay.substr(15));
    SetFileSystem(nullptr);
}

// Killed at any moment of an import, the registry holds the whole old text or the whole new.
TEST_F(FaultTest, KilledDuringARegistrySaveLeavesTheOldOrTheNewRegistry) {
    const std::string base = "/tmp/ks-faults-kill-" + std::to_string(::getpid());
    const std::string big = base + ".reg";
    faults::WriteHostFile(big, ManyValues("Software\\New", 20000));
    const std::string seed = base + "-seed.reg";
    faults::WriteHostFile(seed, ManyValues("Software\\Old", 50));

    // An undisturbed run gives the two permitted texts. It imports the seed and then the large
    // file, just as each round below does, so a finished import there must export exactly newText,
    // including whatever it keeps of the seed.
    const std::string reference = base + "-reference";
    fs::create_directories(reference);
    Registry(reference, "import", {seed});
    const std::string oldText = Registry(reference, "export");
    Registry(reference, "import", {big});
    const std::string newText = Registry(reference, "export");

    int sawOld = 0;
    int sawNew = 0;
    // The delays in milliseconds are dense at the start, where the save is expected to run, and
    // end with 3000 so that a kill also lands after the commit. Every round seeds a fresh root, so
    // no round inherits the result of another.
    for (int delayMs : {0, 5, 10, 20, 30, 45, 60, 80, 110, 150, 200, 400, 3000}) {
        SCOPED_TRACE(delayMs);
        const std::string root = base + "-" + std::to_string(delayMs);
        fs::create_directories(root);
        Registry(root, "import", {seed});
        {
            faults::Started import;
            ASSERT_TRUE(import.Start(REG_PATH, {"--device-root", root, "import", big}));
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            import.Kill();
            import.Wait();
        }
        const std::string after = Registry(root, "export");
        EXPECT_TRUE(after == oldText || after == newText) << after.substr(0, 300);
        sawOld += after == oldText ? 1 : 0;
        sawNew += after == newText ? 1 : 0;
        // The mask keeps just the permission bits: the database must stay readable and writable by
        // its owner alone, also after a kill.
        struct stat st {};
        ASSERT_EQ(::stat((root + "/registry.db").c_str(), &st), 0);
        EXPECT_EQ(st.st_mode & 0777, 0600u);
        fs::remove_all(root);
    }
    // Without both counts the loop could pass with every kill on the same side of the commit, and
    // would then show nothing about the moments around it.
    EXPECT_GT(sawOld, 0) << "some kills came before the commit";
    EXPECT_GT(sawNew, 0) << "and the late ones after it";
    fs::remove_all(reference);
    fs::remove(big);
    fs::remove(seed);
}

// The long drive of the detection tests, on a device root of the test's choosing.
class DriveFault : public FaultTest {
  protected:
    // Writes one .ov2 file per name in the listing, with the same 15-byte records as
    // OverlayRecords, and creates the folder if it is gone, so a test can also use it to bring a
    // deleted folder back.
    static void WriteOverlays(const fs::path& folder) {
        fs::create_directories(folder);
        for (const auto& [name, points] : test::ReadOverlayListing(kDrives / "overlays.txt")) {
            std::string bytes;
            for (const test::ListedPoint& point : points) {
                const std::int32_t position[2] = {point.longitude, point.latitude};
                bytes += std::string("\x02\x0f\x00\x00\x00", 5);
                bytes.append(reinterpret_cast<const char*>(position), sizeof position);
                bytes += std::string(" \0", 2);
            }
            faults::WriteHostFile((folder / (name + ".ov2")).string(), bytes);
        }
    }
    // writeRegistry: the drive stores its last map and catalogue, as the program does.
    static Outcome Drive(const std::string& root, bool writeRegistry = false) {
        // The route is read from the test data and not from the device root, so faults on the root
        // touch only the overlays and the registry.
        const std::string route = (kDrives / "route.gpx").string();
        std::vector<std::string> args{"--device-root",  root,    "--map", "Long", "--folder",
                                      "\\Maps\\Long\\", "--gpx", route};
        if (writeRegistry) {
            args.emplace_back("--write-registry");
        }
        return faults::Run(DRIVE_PATH, args);
    }
    static std::string Expected() {
        return faults::ReadHostFile((kDrives / "expected.jsonl").string());
    }
};

TEST_F(DriveFault, PipesDevicesAndFoldersWhereOverlaysBelongAreSkipped) {
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(4096));
    const fs::path folder = fs::path(disk.Path()) / "Maps" / "Long";
    WriteOverlays(folder);
    // Opening a pipe for reading blocks until a writer comes, and none ever does here, so a loader
    // that opened it would hang. The link to /dev/zero is the opposite case: reading it never
    // reaches an end.
    ASSERT_EQ(::mkfifo((folder / "Evil.ov2").c_str(), 0644), 0);
    fs::create_symlink("/dev/zero", folder / "Zero.ov2");
    fs::create_directory(folder / "Folder.ov2");
    Registry(disk.Path(), "import", {(kDrives / "settings.reg").string()});

    Outcome drive = Drive(disk.Path());
    ASSERT_FALSE(drive.timedOut) << "a pipe hung the load";
    ASSERT_EQ(drive.exitCode, 0) << drive.err;
    EXPECT_EQ(drive.out, Expected()) << "the real overlays warn as before";
    EXPECT_EQ(fs::status(folder / "Evil.ov2").type(), fs::file_type::fifo) << "left alone";
}

TEST_F(DriveFault, AReadOnlyDeviceRootStillDrivesWithTheStoredSettings) {
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(4096));
    WriteOverlays(fs::path(disk.Path()) / "Maps" / "Long");
    Registry(disk.Path(), "import", {(kDrives / "settings.reg").string()});
    // The catalogue as the first drive leaves it; a read-only root must not lose any of it.
    ASSERT_EQ(Drive(disk.Path(), /*writeRegistry=*/true).exitCode, 0);
    const std::string before = Registry(disk.Path(), "export");
    // The remount comes after the overlays, the settings and the first drive's catalogue are
    // written, since nothing can be stored on the root from here on.
    ASSERT_TRUE(disk.RemountReadOnly());

    Outcome drive = Drive(disk.Path());
    ASSERT_EQ(drive.exitCode, 0) << drive.err;
    EXPECT_EQ(drive.out, Expected());
    // Run directly, because the import must fail here and Registry would count the exit code 1 as
    // an error.
    Outcome import = faults::Run(
        REG_PATH, {"--device-root", disk.Path(), "import", (kDrives / "settings.reg").string()});
    EXPECT_EQ(import.exitCode, 1);
    EXPECT_NE(import.err.find("kerbsentry-reg: "), std::string::npos) << import.err;
    EXPECT_EQ(Registry(disk.Path(), "export"), before);
}

TEST_F(DriveFault, AMapFolderThatIsGoneGivesNoWarningsAndKeepsTheCatalogue) {
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(4096));
    const fs::path folder = fs::path(disk.Path()) / "Maps" / "Long";
    WriteOverlays(folder);
    Registry(disk.Path(), "import", {(kDrives / "settings.reg").string()});
    ASSERT_EQ(Drive(disk.Path(), /*writeRegistry=*/true).exitCode, 0);
    const std::string before = Registry(disk.Path(), "export");

    fs::remove_all(folder);
    Outcome drive = Drive(disk.Path());
    ASSERT_EQ(drive.exitCode, 0) << drive.err;
    EXPECT_EQ(drive.out.find("\"sound\""), std::string::npos) << drive.out;
    const std::string after = Registry(disk.Path(), "export");
    // The comparison below covers these names too; looking for each one first tells which type was
    // lost when it fails.
    for (const char* type : {"\"Fixed cameras\"", "\"Quiet\"", "\"Sections\"", "\"Red lights\""}) {
        EXPECT_NE(after.find(type), std::string::npos) << type << " lost";
    }
    EXPECT_EQ(after, before) << "a missing folder changes nothing stored";

    WriteOverlays(folder);
    EXPECT_EQ(Drive(disk.Path()).out, Expected()) << "back, the folder warns as before";
}

// The navigator dies while the program waits for its answer: the wait ends at its limit, and
// the calls after it end there too instead of hanging.
TEST(NavigatorFault, KilledInTheMiddleOfACall) {
    const std::string root = "/tmp/ks-faults-nav-" + std::to_string(::getpid());
    fs::create_directories(root);
    HostFileSystem device(root);
    SetFileSystem(&device);
    // An in-memory registry keeps this test's settings out of any stored database; the teardown
    // resets it along with the file system.
    SetRegistryDatabase(":memory:");
    FakeWindowSystem desktop;
    desktop.AddWindow(u"MunichWinClass", u"TomTom Navigator", {0, 0, 480, 640});
    faults::Started navsim;
    // navsim holds each answer back for 1000 ms and is killed after 300 ms, so the kill falls
    // inside the first call's wait.
    ASSERT_TRUE(
        navsim.Start(NAVSIM_PATH, {"--device-root", root, "--headless", "--straight", "11,48,0,50",
                                   "--fault", "slow-answer", "--slow-ms", "1000"}));
    // Waits up to 500 * 10 ms = 5 s for navsim to create the exchange folder, so that the
    // connection is not tried before navsim is up.
    for (int i = 0; i < 500 && !fs::exists(root + "/TomTom/SdkFileCalls"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    ASSERT_EQ(ConnectNavigator(), 1);
    std::thread killer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        navsim.Kill();
    });
    std::int32_t status = -100;
    NavPosition position{};
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(NavGetCurrentPosition(status, position), NavErrTimeout);
    // The thread uses navsim by reference, so it is joined before Wait touches the same object;
    // after that the process is certainly gone and the second call has nobody to answer it.
    killer.join();
    navsim.Wait();
    EXPECT_EQ(NavGetCurrentPosition(status, position), NavErrTimeout);
    // Measured from before the first call, so the 10 s bound covers both timeouts together.
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_LT(took, std::chrono::seconds(10));
    // The connection is closed while its file system is still set; device is detached next, and
    // the folder is deleted last.
    DisconnectNavigator();
    ResetNavigatorState();
    SetRegistryDatabase("");
    SetFileSystem(nullptr);
    fs::remove_all(root);
}

}  // namespace
}  // namespace ks
