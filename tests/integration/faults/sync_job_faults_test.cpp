// The fault table's rows for a whole piece of synchronisation work: kerbsentry-sync on a device
// root that is full when the work stores its result, and against a service too slow to finish
// within the job's time. Each fails with its message and result line, and the stored catalogue
// and account stay the old ones.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "programs.h"
#include "spotbank_peer.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using faults::Outcome;
using faults::SmallDisk;
using test::SpotbankPeer;

constexpr char kEmail[] = "driver@example.org";
constexpr char kCode[] = "4711-0815";
constexpr char kSettingsKey[] = "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry";

std::string LastLine(const std::string& text) {
    const std::string trimmed = text.substr(0, text.find_last_not_of('\n') + 1);
    return trimmed.substr(trimmed.find_last_of('\n') + 1);
}

class SyncJobFault : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
        root = service.Folder() + "/device";
        fs::create_directories(root);
    }
    // The map in use is \Maps\Germany\, plus the registry lines given, and the account
    // validated with its code on standard input.
    void Prepare(const std::string& moreRegistry = "") {
        ASSERT_EQ(faults::UseGermanMap(REG_PATH, root, service.Folder(), moreRegistry), 0);
        Outcome validated = Validate(kEmail, kCode);
        ASSERT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    }
    Outcome Sync(std::vector<std::string> args, int timeoutMs = 90000) {
        args.insert(args.begin(), {"--device-root", root, "--service", service.Url()});
        return faults::Run(SYNC_PATH, args, timeoutMs);
    }
    Outcome Validate(const std::string& email, const std::string& code) {
        const std::string file = service.Folder() + "/code.txt";
        faults::WriteHostFile(file, code + "\n");
        return Sync({"validate", email, "--code-file", file});
    }
    std::string Registry() {
        Outcome o = faults::Run(REG_PATH, {"--device-root", root, "export"});
        EXPECT_EQ(o.exitCode, 0) << o.err;
        return o.out;
    }
    static void ExpectFailure(const Outcome& run, const std::string& result,
                              const std::string& message) {
        EXPECT_FALSE(run.timedOut) << "the tool hung";
        EXPECT_EQ(run.exitCode, 1) << run.out << run.err;
        EXPECT_EQ(LastLine(run.out), result) << run.out << run.err;
        EXPECT_NE((run.out + run.err).find(message), std::string::npos) << run.out << run.err;
    }

    SpotbankPeer service;
    std::string root;
};

class SyncJobDiskFault : public SyncJobFault {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || !faults::PrivateMounts()) {
            GTEST_SKIP() << "needs root to mount small disks";
        }
        SyncJobFault::SetUp();
    }
};

// The whole device root is a small disk; it fills up before the work stores what it got.
TEST_F(SyncJobDiskFault, AFullDeviceFailsTheRefreshTheValidationAndTheChoices) {
    SmallDisk disk;
    ASSERT_TRUE(disk.MountAt(root, 4096));
    Prepare();
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    std::string more = "account other@example.org 5555\n";
    for (int i = 0; i < 200; ++i) {
        more +=
            "type " + std::to_string(1000 + i) + " 11 0 1 0 0 0 Extra " + std::to_string(i) + "\n";
    }
    ASSERT_TRUE(service.LoadSeed(more));
    const std::string stored = Registry();
    disk.Fill();

    ExpectFailure(Sync({"refresh"}), "result=-2", "could not store the new data");
    ExpectFailure(Validate("other@example.org", "5555"), "result=-2",
                  "could not store the new data");
    ExpectFailure(Sync({"synchronize", "--country", "1", "--check", "101"}), "result=-2",
                  "could not store the new data");
    disk.Free();
    EXPECT_EQ(Registry(), stored) << "the old catalogue and account stay";

    Outcome refreshed = Sync({"refresh"});
    EXPECT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    EXPECT_NE(Registry().find("Extra 199"), std::string::npos) << "with room the refresh stores";
}

// Every image comes after 3 s; the job may take 6 s in all. The refresh stops with the
// reason well before the seven images would have taken, and changes nothing.
TEST_F(SyncJobFault, ASlowServiceIsStoppedAtTheJobsTimeLimit) {
    Prepare(std::string(kSettingsKey) + "]\r\n\"SyncTimeLimit\"=dword:00000006\r\n");
    ASSERT_EQ(Sync({"refresh"}).exitCode, 0);
    const std::string stored = Registry();
    fs::remove_all(root + "/My Documents/Kerbsentry Files");  // the images are fetched again
    ASSERT_TRUE(service.SetFault({.kind = "slow", .path = "/Overlays/", .ms = 3000}));
    const auto start = std::chrono::steady_clock::now();
    Outcome slow = Sync({"refresh"});
    const auto took = std::chrono::steady_clock::now() - start;
    ExpectFailure(slow, "result=-3", "answered too slowly: the work was stopped after 6 seconds");
    EXPECT_LT(took, std::chrono::seconds(12)) << "seven images at 3 s each were waited for";
    EXPECT_EQ(Registry(), stored);

    ASSERT_TRUE(service.ClearFaults());
    EXPECT_EQ(Sync({"refresh"}).exitCode, 0) << "the next job has its own time";
}

}  // namespace
}  // namespace ks
