// The recorded-POI log while a synchronisation uploads it: kerbsentry-sync against a
// spotbank-sim that holds the upload's reply, and kerbsentry-log recording meanwhile.

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "programs.h"
#include "spotbank_peer.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using faults::Outcome;
using test::SpotbankPeer;

class LogSyncFault : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
        root = service.Folder() + "/device";
        ASSERT_EQ(faults::UseGermanMap(REG_PATH, root, service.Folder()), 0);
        Outcome validated = Sync({"validate", "driver@example.org", "4711-0815"});
        ASSERT_EQ(validated.exitCode, 0) << validated.out << validated.err;
        Outcome refreshed = Sync({"refresh"});
        ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    }
    std::vector<std::string> SyncArgs(std::vector<std::string> args) {
        args.insert(args.begin(), {"--device-root", root, "--service", service.Url()});
        return args;
    }
    Outcome Sync(std::vector<std::string> args) { return faults::Run(SYNC_PATH, SyncArgs(args)); }
    Outcome Log(std::vector<std::string> args) {
        args.insert(args.begin(), {"--device-root", root});
        return faults::Run(LOG_PATH, args);
    }
    Outcome Add(int longitude) {
        return Log({"add", "--action", "1", "--type", "101", std::to_string(longitude), "5000000"});
    }

    SpotbankPeer service;
    std::string root;
};

// The service takes the upload and holds its reply; a POI recorded in that window is not
// carried by the upload, so it must still be in the log when the synchronisation is done.
TEST_F(LogSyncFault, APoiRecordedDuringAHeldUploadStaysInTheLog) {
    ASSERT_EQ(Add(900001).exitCode, 0);
    ASSERT_EQ(Add(900002).exitCode, 0);
    ASSERT_TRUE(service.SetFault({.kind = "slow", .path = "/upload", .ms = 3000}));

    faults::Started sync;
    ASSERT_TRUE(sync.Start(SYNC_PATH, SyncArgs({"synchronize", "--country", "1"})));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (service.Uploads().size() < 2 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_EQ(service.Uploads().size(), 2u) << "the upload reached the service";
    Outcome during = Add(900003);
    EXPECT_EQ(during.exitCode, 0) << during.err;
    EXPECT_EQ(sync.Wait(), 0);

    Outcome listed = Log({"list"});
    ASSERT_EQ(listed.exitCode, 0) << listed.err;
    EXPECT_NE(listed.out.find("\"longitude\":900003"), std::string::npos) << listed.out;
    EXPECT_EQ(listed.out.find("\"longitude\":90000"), listed.out.rfind("\"longitude\":90000"))
        << "only the new entry is left: " << listed.out;
    EXPECT_EQ(service.Uploads().size(), 2u);
}

}  // namespace
}  // namespace ks
