// The fault table's rows for the calls to the navigator: navsim takes a call and never answers,
// never takes it, or the device is too full to write a call at all. Each row checks what
// reaches the overlay files and what is left in the exchange folder.

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "data/catalogue.h"
#include "data/recorded_poi_log.h"
#include "detect/poi_set.h"
#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "programs.h"
#include "record/overlay_changes.h"
#include "record/recorded_poi_edits.h"

namespace ks {
namespace {

namespace fs = std::filesystem;

constexpr std::u16string_view kMap = u"\\Maps\\Demo\\";
constexpr char kCallsFolder[] = "/TomTom/SdkFileCalls";
// Short enough for a test, far above navsim's answer time.
constexpr std::uint32_t kReplyLimitMs = 1500;

std::string Record(std::int32_t lon, std::int32_t lat) {
    std::string bytes("\x02\x0f\x00\x00\x00", 5);
    for (std::int32_t v : {lon, lat}) {
        for (int i = 0; i < 4; ++i) {
            bytes += static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF);
        }
    }
    return bytes + std::string(" \0", 2);
}

OverlayType LocalType() {
    OverlayType t{};
    t.ID = -3;
    t.CategoryID = kLocalCategoryID;
    t.InUse = 1;
    CopyCut(t.Name, u"Mycams");
    return t;
}

std::vector<std::string> FilesIn(const std::string& folder) {
    std::vector<std::string> names;
    if (fs::exists(folder)) {
        for (const auto& entry : fs::directory_iterator(folder)) {
            names.push_back(entry.path().filename().string());
        }
    }
    return names;
}

// A device root with the navigator's window on a fake desktop and the program's channel to it;
// navsim, when started, serves the exchange and keeps the map's overlays.
class NavigatorCalls {
  public:
    explicit NavigatorCalls(std::string root) : root_(std::move(root)), device_(root_) {
        SetFileSystem(&device_);
        SetRegistryDatabase(":memory:");
        desktop_.AddWindow(u"MunichWinClass", u"TomTom Navigator", {0, 0, 480, 640});
        fs::create_directories(root_ + "/Maps/Demo");
    }
    ~NavigatorCalls() {
        navsim_.Kill();
        navsim_.Wait();
        DisconnectNavigator();
        ResetNavigatorState();
        SetRegistryDatabase("");
        SetFileSystem(nullptr);
    }
    bool StartNavsim(std::vector<std::string> faults = {}) {
        std::vector<std::string> args{"--device-root", root_,   "--headless", "--straight",
                                      "11,48,0,50",    "--map", "Demo"};
        args.insert(args.end(), faults.begin(), faults.end());
        if (!navsim_.Start(NAVSIM_PATH, args)) {
            return false;
        }
        // Serving once it answers a position.
        for (int i = 0; i < 500; ++i) {
            std::int32_t status = 0;
            NavPosition position{};
            if (Connect() && NavGetCurrentPosition(status, position) == 0) {
                return true;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }
    bool Connect() {
        if (NavChannel() == nullptr && ConnectNavigator() != 1) {
            return false;
        }
        static_cast<ComposingCallChannel*>(NavChannel())->SetReplyLimitMs(kReplyLimitMs);
        return true;
    }
    std::string Overlay() const { return faults::ReadHostFile(root_ + "/Maps/Demo/Mycams.ov2"); }
    std::vector<std::string> CallFiles() const { return FilesIn(root_ + kCallsFolder); }

  private:
    std::string root_;
    HostFileSystem device_;
    FakeWindowSystem desktop_;
    faults::Started navsim_;
};

std::string FreshRoot(const char* name) {
    const std::string root =
        "/tmp/ks-faults-" + std::string(name) + "-" + std::to_string(::getpid());
    fs::remove_all(root);
    fs::create_directories(root);
    return root;
}

// navsim's "no answer": it takes the call, stores the POI in the overlay and never answers.
TEST(NavigatorCallFault, AnAddTakenAndNeverAnsweredIsStoredOnce) {
    const std::string root = FreshRoot("taken");
    {
        NavigatorCalls device(root);
        ASSERT_TRUE(device.StartNavsim({"--fault", "no-answer", "--fault-request", "AddPoiV01"}));
        AddPoiToOverlay(LocalType(), 850000, 4700000, kMap);
        EXPECT_EQ(device.Overlay(), Record(850000, 4700000)) << "navsim's copy alone";
        EXPECT_TRUE(device.CallFiles().empty());
    }
    fs::remove_all(root);
}

// No navigator serves the exchange, though its window is there: the program writes the POI
// itself and withdraws the call, so a navigator that comes later adds no second copy.
TEST(NavigatorCallFault, AnAddNeverTakenIsWrittenOnceAndWithdrawn) {
    const std::string root = FreshRoot("untaken");
    {
        NavigatorCalls device(root);
        ASSERT_TRUE(device.Connect());
        AddPoiToOverlay(LocalType(), 850000, 4700000, kMap);
        EXPECT_EQ(device.Overlay(), Record(850000, 4700000)) << "the program's copy";
        EXPECT_TRUE(device.CallFiles().empty()) << "nothing left for a late navigator";
        ASSERT_TRUE(device.StartNavsim());
        EXPECT_EQ(device.Overlay(), Record(850000, 4700000));
    }
    fs::remove_all(root);
}

// Remove in the recorded POI list on a "removed" entry: its POI is gone, and navsim would
// delete the POI closest to the position, a camera 7.6 km away.
TEST(NavigatorCallFault, TakingBackARemovedEntryDeletesNoOtherCamera) {
    const std::string root = FreshRoot("takeback");
    {
        NavigatorCalls device(root);
        const std::string camera = Record(860000, 4700000);
        faults::WriteHostFile(root + "/Maps/Demo/Mycams.ov2", camera);
        ASSERT_TRUE(device.StartNavsim());
        ItemList<OverlayType>* types = ItemListCreate<OverlayType>(kOverlayTypesShape);
        ItemListAppend(types, LocalType());
        RecordedPoi removed{};
        removed.action = kRecordedPoiRemoved;
        removed.typeID = -3;
        removed.typeIndex = 0;
        removed.longitude = 850000;
        removed.latitude = 4700000;
        UndoRecordedPoi(removed, types, kMap);
        EXPECT_EQ(device.Overlay(), camera);

        RecordedPoi added = removed;
        added.action = kRecordedPoiAdded;
        added.longitude = 860000;
        UndoRecordedPoi(added, types, kMap);
        EXPECT_EQ(device.Overlay(), "") << "the entry's own POI goes";
        ItemListDestroy(types);
        FreePoiSet();
    }
    fs::remove_all(root);
}

std::vector<bool> g_callWrites;

// A full device root: every call of the detection tick fails to be written. Each gives no
// ticket at once instead of leaving an empty call behind, the failure is told once, and the
// calls go through again when there is room.
TEST(NavigatorCallFault, CallsOnAFullDeviceLeaveNothingAndAreToldOnce) {
    if (::geteuid() != 0 || !faults::PrivateMounts()) {
        GTEST_SKIP() << "needs root to mount small disks";
    }
    faults::SmallDisk disk;
    ASSERT_TRUE(disk.Mount(1024));
    g_callWrites.clear();
    SetCallWriteSink([](bool failing) { g_callWrites.push_back(failing); });
    {
        NavigatorCalls device(disk.Path());
        ASSERT_TRUE(device.StartNavsim());
        disk.Fill();
        for (int tick = 0; tick < 35; ++tick) {
            std::int32_t status = 0;
            NavPosition position{};
            EXPECT_EQ(NavGetCurrentPosition(status, position), NavErrNoLink);
        }
        EXPECT_EQ(device.CallFiles(), std::vector<std::string>{}) << "no empty calls left";
        EXPECT_EQ(g_callWrites, std::vector<bool>{true}) << "told once, not every second";

        disk.Free();
        std::int32_t status = -1;
        NavPosition position{};
        EXPECT_EQ(NavGetCurrentPosition(status, position), 0);
        EXPECT_EQ(status, 0);
        EXPECT_EQ(g_callWrites, (std::vector<bool>{true, false}));
    }
    SetCallWriteSink(nullptr);
}

}  // namespace
}  // namespace ks
