// The recorded-POI log under a full disk and under kills: kerbsentry-log add leaves the log
// with the old entries or with the new one added, never anything between.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

#include "data/recorded_poi_log.h"
#include "platform/device_fs.h"
#include "programs.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using faults::Outcome;
using faults::SmallDisk;

constexpr char kFolder[] = "\\Maps\\Demo\\";

class LogFault : public ::testing::Test {
  protected:
    void SetUp() override {
        if (::geteuid() != 0 || !faults::PrivateMounts()) {
            GTEST_SKIP() << "needs root to mount small disks";
        }
    }
    // A log of count entries under root, written as the program writes it.
    static void SeedLog(const std::string& root, int count) {
        fs::create_directories(root + "/Maps/Demo");
        HostFileSystem device(root);
        SetFileSystem(&device);
        auto* list = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        for (int i = 0; i < count; ++i) {
            ItemListAppend(list, MakeRecordedPoi(kRecordedPoiAdded, 7, 850000 + i, 4740000 + i));
        }
        ASSERT_EQ(WriteRecordedPois(u"\\Maps\\Demo\\", kRecordedPoiLogName, list), 1);
        ItemListDestroy(list);
        SetFileSystem(nullptr);
    }
    static Outcome Log(const std::string& root, std::vector<std::string> args) {
        args.insert(args.begin(), {"--device-root", root, "--folder", kFolder});
        return faults::Run(LOG_PATH, args);
    }
    static std::vector<std::string> Add(int lon) {
        return {"add", "--action", "1", "--type", "7", std::to_string(lon), "4750000"};
    }
    static std::vector<std::string> FolderEntries(const std::string& root) {
        std::vector<std::string> names;
        for (const auto& entry : fs::directory_iterator(root + "/Maps/Demo")) {
            names.push_back(entry.path().filename().string());
        }
        std::sort(names.begin(), names.end());
        return names;
    }
};

TEST_F(LogFault, DiskFullDuringALogWriteKeepsTheOldLog) {
    SmallDisk disk;
    ASSERT_TRUE(disk.Mount(1024));
    SeedLog(disk.Path(), 2000);  // 72 kB
    const std::string log = disk.Path() + "/Maps/Demo/Kerbsentry.OVS";
    const std::string before = faults::ReadHostFile(log);
    disk.Fill();

    Outcome full = Log(disk.Path(), Add(900000));
    EXPECT_EQ(full.exitCode, 1);
    EXPECT_NE(full.err.find("kerbsentry-log: "), std::string::npos) << full.err;
    EXPECT_NE(full.err.find("cannot be written"), std::string::npos) << full.err;
    EXPECT_EQ(faults::ReadHostFile(log), before);
    EXPECT_EQ(FolderEntries(disk.Path()),
              (std::vector<std::string>{"Kerbsentry.OVS", "Kerbsentry.OVS.lock"}))
        << "no temporary or damaged copy is left behind, only the writers' lock file";

    disk.Free();
    Outcome added = Log(disk.Path(), Add(900000));
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(Log(disk.Path(), {"check"}).out, "2001 entries\n");
}

// Killed at any moment of an add, the log is whole: the old entries, or those and the new one.
TEST_F(LogFault, KilledDuringALogWriteLeavesTheOldOrTheNewLog) {
    const std::string root = "/tmp/ks-faults-log-" + std::to_string(::getpid());
    constexpr int kEntries = 50000;  // 1.8 MB: a write long enough to be caught in the middle
    SeedLog(root, kEntries);
    // One add undisturbed sets the scale of the moments to kill at.
    const auto start = std::chrono::steady_clock::now();
    ASSERT_EQ(Log(root, Add(1)).exitCode, 0);
    const auto addUs = std::chrono::duration_cast<std::chrono::microseconds>(
                           std::chrono::steady_clock::now() - start)
                           .count();
    int count = kEntries + 1;
    int killedBefore = 0;
    int killedAfter = 0;
    const auto killAddAfter = [&](long delayUs, int lon) {
        {
            faults::Started add;
            std::vector<std::string> args{"--device-root", root, "--folder", kFolder};
            for (const std::string& a : Add(lon)) {
                args.push_back(a);
            }
            ASSERT_TRUE(add.Start(LOG_PATH, args));
            std::this_thread::sleep_for(std::chrono::microseconds(delayUs));
            add.Kill();
            add.Wait();
        }
        Outcome check = Log(root, {"check"});
        ASSERT_EQ(check.exitCode, 0) << check.err;
        if (check.out == std::to_string(count + 1) + " entries\n") {
            ++count;
            ++killedAfter;
        } else {
            EXPECT_EQ(check.out, std::to_string(count) + " entries\n");
            ++killedBefore;
        }
        for (const std::string& name : FolderEntries(root)) {
            EXPECT_EQ(name.find(".damaged"), std::string::npos) << "a sound log was set aside";
        }
    };
    for (int percent : {0,  1,  2,  5,  10,  20,  30,  40,  50,  60,  70, 80,
                        85, 90, 95, 98, 100, 105, 110, 120, 150, 200, 300}) {
        SCOPED_TRACE(std::to_string(percent) + "% of an add");
        killAddAfter(addUs * percent / 100, 900000 + percent);
    }
    // On a loaded machine an add may take far longer than the undisturbed one did: wait longer
    // until a kill comes late, so that the late side is always seen.
    for (long delayUs = std::max<long>(addUs * 6, 1000); killedAfter == 0 && delayUs < 30'000'000;
         delayUs *= 2) {
        SCOPED_TRACE(std::to_string(delayUs) + " us, a late kill");
        killAddAfter(delayUs, 800000);
    }
    EXPECT_GT(killedBefore, 0) << "some kills came before the rename";
    EXPECT_GT(killedAfter, 0) << "and the late ones after it";

    // A temporary file left by a kill is no obstacle to the next add, which clears it away.
    Outcome added = Log(root, Add(1));
    EXPECT_EQ(added.exitCode, 0) << added.err;
    EXPECT_EQ(Log(root, {"check"}).out, std::to_string(count + 1) + " entries\n");
    EXPECT_EQ(FolderEntries(root),
              (std::vector<std::string>{"Kerbsentry.OVS", "Kerbsentry.OVS.lock"}));
    fs::remove_all(root);
}

}  // namespace
}  // namespace ks
