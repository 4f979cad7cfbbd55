// The synchronisation's rows of the fault table: kerbsentry-sync against a spotbank-sim that
// misbehaves, and on a device root that runs out of room. The tool ends with a message and a
// result line, and the catalogue, the overlays and the images stay the old or the new ones.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "programs.h"
#include "spotbank_peer.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using faults::Outcome;
using faults::SmallDisk;
using test::SpotbankFault;
using test::SpotbankPeer;

constexpr char kEmail[] = "driver@example.org";
constexpr char kCode[] = "4711-0815";

// Every file below folder by its relative name, as its size and a hash of its bytes (short
// enough to print when a comparison fails).
std::map<std::string, std::string> FilesBelow(const std::string& folder) {
    std::map<std::string, std::string> files;
    // The iterator would throw on a missing folder; here it counts as one without files.
    if (!fs::exists(folder)) {
        return files;
    }
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        // Folders are not listed, so a new empty one goes unnoticed by the comparisons.
        if (entry.is_regular_file()) {
            const std::string bytes = faults::ReadHostFile(entry.path().string());
            files[fs::relative(entry.path(), folder).string()] =
                std::to_string(bytes.size()) + ":" +
                std::to_string(std::hash<std::string>{}(bytes));
        }
    }
    return files;
}

// Trailing newlines are dropped first: "a\nresult=0\n" gives "result=0". Without a newline
// find_last_of gives npos, and npos + 1 is 0, so the whole text is the line; an empty text stays
// empty.
std::string LastLine(const std::string& text) {
    const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

// Each test gets its own service and works on the device root that Prepare names. Sync, Registry
// and StoredFiles all use root, so Prepare comes before them; a second call moves them on to
// another root.
class SyncFault : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
    }
    // A device root whose map in use is \Maps\Germany\, with the account validated.
    void Prepare(const std::string& deviceRoot) {
        // Set first, because Sync below passes it on to the tool.
        root = deviceRoot;
        ASSERT_EQ(faults::UseGermanMap(REG_PATH, root, service.Folder()), 0);
        Outcome validated = Sync({"validate", kEmail, kCode});
        ASSERT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    }
    // The common options go in front of the command: {"refresh"} becomes --device-root, the root,
    // --service, the address, refresh. A run over the limit is killed and comes back with timedOut
    // set.
    Outcome Sync(std::vector<std::string> args, int timeoutMs = 90000) {
        args.insert(args.begin(), {"--device-root", root, "--service", service.Url()});
        return faults::Run(SYNC_PATH, args, timeoutMs);
    }
    std::string Registry() {
        Outcome o = faults::Run(REG_PATH, {"--device-root", root, "export"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        return o.out;
    }
    std::map<std::string, std::string> StoredFiles() {
        auto files = FilesBelow(root);
        // The settings are compared as exported text through Registry() instead of by the bytes of
        // the database.
        files.erase("registry.db");
        // Written on purpose when a reply is no service reply.
        files.erase("My Documents/Kerbsentry Files/Error info.htm");
        return files;
    }
    // The tool ended by itself, with a message and the result line, and failed.
    static void ExpectClearFailure(const Outcome& run, const std::string& result) {
        // Run gives -1 for a killed program, so exit code 1 shows that the tool itself chose to
        // fail. The message may be on either output, but the result has to be the last line of
        // standard output.
        EXPECT_FALSE(run.timedOut) << "the tool hung";
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(LastLine(run.out), result) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(": "), std::string::npos) << "no message: " << run.out;
    }

    SpotbankPeer service;
    std::string root;
};

// Replies that are no answer of the service, during the refresh and during a download: each
// ends the work with its message, and nothing stored changes.
TEST_F(SyncFault, BadRepliesLeaveTheCatalogueAndTheOverlaysAsTheyWere) {
    Prepare(service.Folder() + "/device");
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    ASSERT_EQ(Sync({"synchronize", "--country", "1", "--check", "101"}).exitCode, 0);
    // The state every row is compared with, taken after a good refresh and download so that there
    // is something to lose. The rows share one device root, so a change made by one would also
    // show in those after it.
    const std::string catalogue = Registry();
    const auto files = StoredFiles();
    // Without a stored overlay the comparisons below would prove nothing about overlays.
    ASSERT_TRUE(files.count("Maps/Germany/Fixed_Camera.ov2"));

    struct Row {
        const char* what;
        SpotbankFault fault;
        const char* result;
    };
    // The path picks the request that goes wrong: /types is met by a refresh, /overlay and /Files/
    // by a synchronisation, and the 407 row names none. The raw /overlay rows answer with a path
    // that leads upwards, once with slashes and once with backslashes. The gzip row states its
    // length of 6 because the text holds zero bytes, at which a plain literal would end.
    const std::vector<Row> rows = {
        {"a web page for the types", {.kind = "html", .path = "/types"}, "result=-2"},
        {"a web page for the overlay's file", {.kind = "html", .path = "/Files/"}, "result=-2"},
        {"an endless reply for the types", {.kind = "endless", .path = "/types"}, "result=-3"},
        {"a huge overlay file", {.kind = "endless", .path = "/Files/"}, "result=-3"},
        {"an empty reply for the types", {.kind = "empty", .path = "/types"}, "result=-4"},
        {"an overlay path that climbs out",
         {.kind = "raw", .path = "/overlay", .text = "SUCCESS\r../../registry.db\r"},
         "result=-2"},
        {"an overlay path with a separator and ..",
         {.kind = "raw", .path = "/overlay", .text = "SUCCESS\rFiles/1/..\\..\\x.ov2\r"},
         "result=-2"},
        {"407 for ever", {.kind = "proxy-auth"}, "result=-22"},
        {"503 with a plain text body for the overlay's file",
         {.kind = "status", .path = "/Files/", .text = "Service Unavailable", .status = 503},
         "result=-2"},
        {"404 page not found for the overlay's file",
         {.kind = "status", .path = "/Files/", .text = "page not found", .status = 404},
         "result=-2"},
        {"500 with JSON for the overlay's file",
         {.kind = "status", .path = "/Files/", .text = R"({"error":"internal"})", .status = 500},
         "result=-2"},
        {"302 with a text body for the overlay's file",
         {.kind = "status", .path = "/Files/", .text = "Moved elsewhere", .status = 302},
         "result=-2"},
        {"gzip bytes as the overlay's file",
         {.kind = "raw", .path = "/Files/", .text = std::string("\x1f\x8b\x08\x00\x00\x00", 6)},
         "result=-2"},
        {"two bytes as the overlay's file",
         {.kind = "raw", .path = "/Files/", .text = "OK"},
         "result=-2"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        // Faults add up until cleared, so the last row's has to go first. The request list is
        // emptied as well, so that the count below covers this run alone.
        ASSERT_TRUE(service.ClearFaults());
        ASSERT_TRUE(service.SetFault(row.fault));
        ASSERT_TRUE(service.ClearRequests());
        // Every other row, also the 407 one with its empty path, runs synchronize.
        const bool refresh = row.fault.path == "/types";
        const auto start = std::chrono::steady_clock::now();
        Outcome run = refresh ? Sync({"refresh"}) : Sync({"synchronize"});
        ExpectClearFailure(run, row.result);
        // Tighter than the 90 s after which Sync kills the tool: an endless reply has to be cut
        // off by the tool itself well before that.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60));
        EXPECT_EQ(Registry(), catalogue);
        EXPECT_EQ(StoredFiles(), files);
        if (row.fault.kind == "proxy-auth") {
            EXPECT_LE(service.Requests().size(), 4u) << "407 is asked again a few times only";
        }
    }
}

// A service that stalls in the middle of a reply for a few seconds is waited for.
TEST_F(SyncFault, AStallInTheMiddleOfAReplyIsWaitedFor) {
    Prepare(service.Folder() + "/device");
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    ASSERT_EQ(Sync({"synchronize", "--country", "1", "--check", "101"}).exitCode, 0);
    const std::string overlay = root + "/Maps/Germany/Fixed_Camera.ov2";
    const std::string whole = faults::ReadHostFile(overlay);
    // With the local copy gone, whatever is read back below must come from the stalled download.
    fs::remove(overlay);
    ASSERT_TRUE(service.SetFault({.kind = "stall", .path = "/Files/", .ms = 3000}));
    Outcome run = Sync({"synchronize"});
    EXPECT_EQ(run.exitCode, 0) << run.out << run.err;
    EXPECT_EQ(LastLine(run.out), "result=0");
    EXPECT_EQ(faults::ReadHostFile(overlay), whole)
        << "the whole file, not the half before the stall";
}

// Types that would name the own overlay, a local one or a file outside the map folder are
// refused: the recorded POIs and the user's overlays stay the user's, nothing is written
// elsewhere, and a NoFile answer deletes nothing.
TEST_F(SyncFault, TypesNamingOwnOrLocalFilesAreRefused) {
    // Types -5, -6 and -3 carry paths that climb out of the map folder. Type 0 has the name of the
    // Kerbsentry overlay, -7 that of the local Mycams, and 402 the same in capitals, to catch a
    // comparison that minds case. Of these six only -3 has no overlay line.
    ASSERT_TRUE(
        service.LoadSeed("type -5 11 0 1 0 0 0 ..\\..\\registry\n"
                         "type -6 11 0 1 0 0 0 ..\\..\\Maps\\Other\\Stolen\n"
                         "type 0 11 0 1 0 0 0 Kerbsentry\n"
                         "type -7 11 0 1 0 0 0 Mycams\n"
                         "type 402 11 0 1 0 0 0 MYCAMS\n"
                         "type -3 11 0 1 0 0 0 ..\\Other\\Mycams\n"
                         "overlay 1 -5 generate 3 11.58 48.14\n"
                         "overlay 1 -6 generate 3 11.58 48.14\n"
                         "overlay 1 0 generate 3 11.58 48.14\n"
                         "overlay 1 -7 generate 3 11.58 48.14\n"
                         "overlay 1 402 generate 3 11.58 48.14\n"));
    Prepare(service.Folder() + "/device");
    // Planted after Prepare, which sets root, and before the refresh, so that the names are
    // already taken when the types arrive. The two files in Maps/Other are the targets of the
    // climbing names.
    faults::WriteHostFile(root + "/Maps/Germany/Kerbsentry.ov2", std::string(15, '\x00'));
    faults::WriteHostFile(root + "/Maps/Germany/Mycams.ov2", std::string(30, '\x00'));
    fs::create_directories(root + "/Maps/Other");
    faults::WriteHostFile(root + "/Maps/Other/Stolen.ov2", "theirs");
    faults::WriteHostFile(root + "/Maps/Other/Mycams.ov2", "theirs");
    const auto before = StoredFiles();
    Outcome refreshed = Sync({"refresh"});
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    const std::string catalogue = Registry();
    // The export is searched as a whole, so a name would be found under whichever key or value it
    // was stored.
    for (const char* name : {"registry", "Stolen", "Other"}) {
        EXPECT_EQ(catalogue.find(name), std::string::npos) << name << " came into the catalogue";
    }
    for (const char* id : {"-5", "-6", "-3", "402"}) {
        Outcome synced = Sync({"synchronize", "--country", "1", "--check", id});
        // Refusing with an error or doing nothing are both accepted; only a crash or a hang, which
        // Run reports as -1, fails here.
        EXPECT_NE(synced.exitCode, -1) << "ended by itself";
    }
    auto after = StoredFiles();
    // Only files that were there before are compared, since the refresh may add images. A deleted
    // file makes after[name] an empty string, which differs from any size and hash.
    for (const auto& [name, digest] : before) {
        EXPECT_EQ(after[name], digest) << name;
    }
    // From Maps/Germany, ..\..\registry leads to the device root itself; the folder above it is
    // looked at too.
    EXPECT_FALSE(fs::exists(service.Folder() + "/registry.ov2"));
    EXPECT_FALSE(fs::exists(root + "/registry.ov2"));
}

// Names from the service with separators and ".." only ever name files inside their folder.
TEST_F(SyncFault, NamesWithSeparatorsStayInsideTheirFolders) {
    // Both kinds of separator are mixed, so that handling only one of them would still let the
    // name climb.
    ASSERT_TRUE(
        service.LoadSeed("type 401 11 0 1 0 0 0 ../../..\\Escape/x\n"
                         "overlay 1 401 generate 3 11.58 48.14\n"));
    Prepare(service.Folder() + "/device");
    Outcome refreshed = Sync({"refresh"});
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    Outcome synced = Sync({"synchronize", "--country", "1", "--check", "401"});
    EXPECT_EQ(synced.exitCode, 0) << synced.out << synced.err;
    // The device root lies inside the service's folder, so this looks at its surroundings. Leaving
    // out the first letter finds Escape and escape alike.
    for (const auto& [name, bytes] : FilesBelow(service.Folder())) {
        if (!name.starts_with("device/")) {
            EXPECT_EQ(name.find("scape"), std::string::npos) << name << " outside the device root";
        }
    }
    bool found = false;
    for (const auto& [name, bytes] : StoredFiles()) {
        if (name.find("Escape") != std::string::npos) {
            EXPECT_EQ(name, "Maps/Germany/_________Escape_x.ov2");
            found = true;
        }
    }
    // The loop passes when nothing matches, so the overlay must also have been seen.
    EXPECT_TRUE(found) << "the overlay is stored under a safe name";
}

// An image that is a web page, garbage or an error is not kept: the next refresh fetches it
// again.
TEST_F(SyncFault, ImagesThatAreAPageOrGarbage) {
    Prepare(service.Folder() + "/device");
    const std::string own = root + "/My Documents/Kerbsentry Files/";
    ASSERT_TRUE(service.SetFault({.kind = "raw",
                                  .path = "/Overlays/fixed_camera.bmp",
                                  .text = "<html>Log on first</html>"}));
    // This one starts with the BM of a real bitmap, so looking at the first two bytes alone would
    // let it through.
    ASSERT_TRUE(service.SetFault(
        {.kind = "raw", .path = "/Overlays/mobile_camera.bmp", .text = "BM\x01garbage"}));
    ASSERT_TRUE(service.SetFault({.kind = "status",
                                  .path = "/Overlays/red_light_camera.bmp",
                                  .text = "Service Unavailable",
                                  .status = 503}));
    Outcome refreshed = Sync({"refresh"});
    // A bad image does not fail the refresh; it is just not stored.
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    EXPECT_FALSE(fs::exists(own + "Fixed_Camera.bmp"));
    EXPECT_FALSE(fs::exists(own + "Mobile_Camera.bmp"));
    EXPECT_FALSE(fs::exists(own + "Red_Light_Camera.bmp"));
    EXPECT_TRUE(fs::exists(own + "Section_Control.bmp")) << "the other images still come";

    ASSERT_TRUE(service.ClearFaults());
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    // None of the three existed after the first refresh, so a file that starts with BM now was
    // fetched by the second.
    for (const char* image : {"Fixed_Camera.bmp", "Mobile_Camera.bmp", "Red_Light_Camera.bmp"}) {
        EXPECT_EQ(faults::ReadHostFile(own + image).substr(0, 2), "BM") << image;
    }
}

class SyncDiskFault : public SyncFault {
  protected:
    void SetUp() override {
        // Mounting needs root and a mount namespace of the process's own. The skip returns before
        // the base SetUp, so no service is started for nothing.
        if (::geteuid() != 0 || !faults::PrivateMounts()) {
            GTEST_SKIP() << "needs root to mount small disks";
        }
        SyncFault::SetUp();
    }
};

// The folders that fill up are disks of their own: with the device root full, the registry
// itself cannot be opened.
TEST_F(SyncDiskFault, DiskFullDuringAnOverlayDownloadKeepsTheOldOverlay) {
    Prepare(service.Folder() + "/device");
    // Mounted after Prepare, which creates the map folder, and before the refresh and download, so
    // that their files land on the small disk. Being local, it is unmounted before the fixture's
    // service goes.
    SmallDisk disk;
    ASSERT_TRUE(disk.MountAt(root + "/Maps/Germany", 512));
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    ASSERT_EQ(Sync({"synchronize", "--country", "1", "--check", "101"}).exitCode, 0);
    const std::string overlay = root + "/Maps/Germany/Fixed_Camera.ov2";
    const std::string fresh = faults::ReadHostFile(overlay);
    // Differs from what the service sends, so the next run has a reason to download and the test
    // can tell the two apart. It has to be written before the disk is full.
    faults::WriteHostFile(overlay, "old");
    const std::string catalogue = Registry();
    disk.Fill();

    Outcome full = Sync({"synchronize"});
    ExpectClearFailure(full, "result=-2");
    EXPECT_EQ(faults::ReadHostFile(overlay), "old");
    // The filler goes before the folder is listed, or it would count as a third file.
    disk.Free();
    std::vector<std::string> left;
    for (const auto& entry : fs::directory_iterator(root + "/Maps/Germany")) {
        left.push_back(entry.path().filename().string());
    }
    EXPECT_EQ(left.size(), 2u) << "no temporary file is left behind (the image is the other)";
    EXPECT_EQ(Registry(), catalogue);

    // The same command with room again replaces the old overlay, so the failed run left nothing
    // that blocks a retry.
    EXPECT_EQ(Sync({"synchronize"}).exitCode, 0);
    EXPECT_EQ(faults::ReadHostFile(overlay), fresh);
}

TEST_F(SyncDiskFault, DiskFullDuringImageDownloadsLeavesNoPartImage) {
    // The images as a refresh with room stores them.
    Prepare(service.Folder() + "/reference");
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    const auto images = StoredFiles();
    // Guards the reference: with too few images stored, the comparisons below would show little.
    ASSERT_GE(images.size(), 7u);

    // From here on Sync and StoredFiles work on a second root, while images keeps the first one's
    // files. Names are relative to the root, so the two can be compared directly.
    Prepare(service.Folder() + "/device");
    const std::string own = root + "/My Documents/Kerbsentry Files";
    // A mount needs an existing folder, and no refresh has run on this root yet.
    fs::create_directories(own);
    SmallDisk disk;
    ASSERT_TRUE(disk.MountAt(own, 64));
    faults::WriteHostFile(own + "/Fixed_Camera.bmp", "old image");
    disk.Fill();
    Outcome full = Sync({"refresh"});
    EXPECT_FALSE(full.timedOut);
    // The exit code is left open, as a refresh without room for its images may or may not count as
    // failed; it just must not crash or hang.
    EXPECT_NE(full.exitCode, -1) << "ended by itself";
    disk.Free();
    auto stored = StoredFiles();
    EXPECT_EQ(faults::ReadHostFile(own + "/Fixed_Camera.bmp"), "old image");
    // The old image differs from the reference on purpose and has been checked already. Of the
    // rest, an image may be missing, but one that is there must match in size and hash.
    stored.erase("My Documents/Kerbsentry Files/Fixed_Camera.bmp");
    for (const auto& [name, digest] : stored) {
        ASSERT_TRUE(images.count(name)) << name << " is no image the service sent";
        EXPECT_EQ(digest, images.at(name)) << name << " is not whole";
    }

    // Removed so that this image too has to come from the service, which the comparison with the
    // full reference set needs.
    fs::remove(own + "/Fixed_Camera.bmp");
    Outcome again = Sync({"refresh"});
    EXPECT_EQ(again.exitCode, 0) << again.out << again.err;
    EXPECT_EQ(StoredFiles(), images) << "with room again every missing image comes";
}

}  // namespace
}  // namespace ks
