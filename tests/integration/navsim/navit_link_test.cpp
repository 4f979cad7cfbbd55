// navsim --navit against a stand-in of Navit's D-Bus service (fake_navit.py) on a private
// session bus: what the program is told of Navit's vehicle, the map, the POIs Navit is given,
// and navsim's end with Navit's.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <sstream>
#include <thread>

#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "peers.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::WaitFor;

// One limit in milliseconds for every wait here. Waits can nest: the driving step below calls
// StatusBecomes, with its own limit, inside a WaitFor.
constexpr int kWaitMs = 15000;
constexpr char kFakeNavit[] = KERBSENTRY_SOURCE_DIR "/tests/integration/navsim/fake_navit.py";

// A file that can't be opened reads as empty text, so callers can poll for a file that has yet to
// be written.
std::string ReadText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// stat accepts whatever kind of file is there, which matters because the bus address is a socket
// and can't be opened like a plain file.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

// Each test gets its own bus daemon, fake Navit and navsim, started in that order because each
// needs the one before. The test steers the fake through the vehicle file and sees results through
// the navigator requests and the files written.
class NavitLink : public ::testing::Test {
  protected:
    void SetUp() override {
        for (const char* tool : {"/usr/bin/dbus-daemon", "/usr/bin/python3"}) {
            if (::access(tool, X_OK) != 0) {
                GTEST_SKIP() << tool << " missing (dbus-daemon, python3-dbus, python3-gi)";
            }
        }
        // The access checks above only find the interpreter; whether its modules load shows only
        // when it imports them.
        if (std::system("/usr/bin/python3 -c 'import dbus, gi' 2>/dev/null") != 0) {
            GTEST_SKIP() << "python3-dbus or python3-gi missing";
        }
        bus_ = root.HostRoot() + "/bus";
        // With --nofork the daemon stays the very process that was started, so Stop in TearDown
        // reaches it.
        ASSERT_TRUE(daemon.Start("/usr/bin/dbus-daemon",
                                 {"--session", "--nofork", "--address=unix:path=" + bus_}));
        // A started daemon isn't yet a listening one; the socket's path appearing is the sign that
        // clients can connect.
        ASSERT_TRUE(WaitFor([&] { return Exists(bus_); }, kWaitMs)) << "no private bus";
        env_ = {"DBUS_SESSION_BUS_ADDRESS=unix:path=" + bus_};
        // Written before the fake starts, so that its vehicle file exists from the beginning, with
        // no fix.
        SetVehicle(R"({"fix_type": "0"})");
        ASSERT_TRUE(navit.Start("/usr/bin/python3", {kFakeNavit, vehicle_, draws_, ready_}, env_));
        // Navit is up before navsim follows it; a slow start would otherwise lose the first
        // redraws.
        ASSERT_TRUE(WaitFor([&] { return Exists(ready_); }, kWaitMs))
            << "the fake Navit never came up";
    }
    // GoogleTest calls this after a skip or a failed SetUp too, so the stops also meet children
    // that were never started. The bus daemon goes last, after the programs connected to it.
    void TearDown() override {
        DisconnectNavigator();
        ResetNavigatorState();
        navsim.Stop();
        navit.Stop();
        daemon.Stop();
        ::unlink(bus_.c_str());
    }

    // Replaces the file by rename, so a reader sees the old JSON or the new, never half of it. The
    // temporary stream is closed at the end of its statement, before the rename.
    void SetVehicle(const std::string& json) {
        const std::string temporary = vehicle_ + ".new";
        std::ofstream(temporary) << json;
        ASSERT_EQ(std::rename(temporary.c_str(), vehicle_.c_str()), 0);
    }

    void StartNavsim() {
        ASSERT_TRUE(navsim.Start(test::NavsimPath(),
                                 {"--device-root", root.HostRoot(), "--navit", "--navit-map",
                                  "/maps/liechtenstein.bin", "--navit-pois", pois_},
                                 env_, {"DISPLAY"}));
        // Connecting waits for this file in the device root, as navsim has only just been
        // launched.
        ASSERT_TRUE(WaitFor([&] { return root.Exists(u"\\TomTom\\SdkFileCalls"); }, kWaitMs));
        ASSERT_EQ(ConnectNavigator(), 1);
    }

    // The position status answered, waited for until it is the one expected.
    bool StatusBecomes(std::int32_t expected, NavPosition* position = nullptr) {
        return WaitFor(
            [&] {
                // Starts at a value no test expects, so an answer that leaves the status untouched
                // can't pass for a match.
                std::int32_t status = -100;
                NavPosition p{};
                const bool got = NavGetCurrentPosition(status, p) == 0 && status == expected;
                // The caller's position is written only on a match; after a timeout it keeps its
                // earlier contents.
                if (got && position != nullptr) {
                    *position = p;
                }
                return got;
            },
            kWaitMs);
    }

    // Declared first because the paths below are initialised from it; it is also destroyed last,
    // after the child processes.
    test::TempDeviceRoot root;
    // Navit's window, where the requests that need the navigator look: not under test here.
    FakeWindowSystem desktop;
    WindowHandle navigatorWindow = desktop.AddWindow(u"MunichWinClass", u"TomTom Navigator");
    test::ChildProcess daemon;
    test::ChildProcess navit;
    test::ChildProcess navsim;
    std::string bus_;
    std::vector<std::string> env_;
    std::string vehicle_ = root.HostRoot() + "/vehicle.json";
    std::string draws_ = root.HostRoot() + "/draws";
    std::string pois_ = root.HostRoot() + "/pois.txt";
    std::string ready_ = root.HostRoot() + "/navit-ready";
};

TEST_F(NavitLink, ServesNavitsFixOnlyWhileItIsFreshAndMoves) {
    StartNavsim();
    std::int32_t status = -100;
    NavPosition position{};
    ASSERT_EQ(NavGetCurrentPosition(status, position), 0);
    EXPECT_EQ(status, -1) << "Navit has no fix";

    SetVehicle(R"({"fix_type": "2", "lon": 9.55905, "lat": 47.20976, "speed": 0,
                   "direction": 90})");
    ASSERT_TRUE(StatusBecomes(0, &position)) << "a standing vehicle";
    // Positions come in millionths of a degree: 9.55905 becomes 9559050.
    EXPECT_EQ(position.x, 9559050);
    EXPECT_EQ(position.y, 47209760);
    EXPECT_EQ(position.heading, 90);
    EXPECT_EQ(position.speed, 0);

    SetVehicle(R"({"fix_type": "2", "lon": 9.5, "lat": 47.2, "speed": 54, "moving": true})");
    // Where it has got to: the fake moves it by whole seconds, so the first fix may still be at
    // its starting point.
    ASSERT_TRUE(
        WaitFor([&] { return StatusBecomes(0, &position) && position.y > 47200000; }, kWaitMs))
        << "a driving vehicle, once its motion is seen";
    EXPECT_EQ(position.speed, 54);

    SetVehicle(R"({"fix_type": "2", "lon": 9.5, "lat": 47.2, "speed": 60})");
    ASSERT_TRUE(StatusBecomes(-1)) << "parked, yet reporting 60 km/h";
    // Three more looks over about 2.1 s, so that a single passing -1 isn't enough.
    for (int i = 0; i < 3; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(700));
        ASSERT_EQ(NavGetCurrentPosition(status, position), 0);
        EXPECT_EQ(status, -1) << "still parked with its speed";
    }

    // The fix time never advances after this write, so the status must first turn to 0 and then,
    // with the file unchanged, back to -1.
    SetVehicle(R"({"fix_type": "2", "lon": 9.5, "lat": 47.2, "speed": 0,
                   "time": "2026-06-01T09:00:56Z"})");
    ASSERT_TRUE(StatusBecomes(0)) << "a new fix time";
    ASSERT_TRUE(StatusBecomes(-1)) << "the fix time stands for over 3 s";

    SetVehicle(R"({"fix_type": "0"})");
    ASSERT_TRUE(StatusBecomes(-1));
}

TEST_F(NavitLink, NamesNavitsMapAndGivesItEveryOverlayPoi) {
    StartNavsim();
    NavDataSet dataSet{};
    ASSERT_EQ(NavGetDataSetInfo(dataSet), 0);
    // Both come from the --navit-map argument: /maps/liechtenstein.bin gives the name without its
    // extension, and the folder is built from that name.
    EXPECT_EQ(FieldView(dataSet.name), u"liechtenstein");
    EXPECT_EQ(FieldView(dataSet.path), u"\\Maps\\liechtenstein\\");

    // POIs are given in hundred-thousandths of a degree, unlike the positions: 955905 is written
    // to the file as 9.55905.
    ASSERT_EQ(NavAddPoi(u"Speedcams", 955905, 4720976), 0);
    ASSERT_EQ(NavAddPoi(u"Mobile", 955000, 4721000), 0);
    const std::string both = "9.55905 47.20976 type=tec_common label=\"Speedcams\"\n";
    ASSERT_TRUE(WaitFor(
        [&] {
            // Read once per poll, so both searches look at the same contents.
            const std::string text = ReadText(pois_);
            return text.find(both) != std::string::npos &&
                   text.find("\"Mobile\"") != std::string::npos;
        },
        kWaitMs))
        << ReadText(pois_);
    ASSERT_TRUE(WaitFor([&] { return !ReadText(draws_).empty(); }, kWaitMs)) << "no redraw";

    // The same type and coordinates as the first POI added; the other one has to survive the
    // deletion.
    ASSERT_EQ(NavDeleteClosestPoi(u"Speedcams", 955905, 4720976), 0);
    ASSERT_TRUE(WaitFor([&] { return ReadText(pois_).find(both) == std::string::npos; }, kWaitMs));
    EXPECT_NE(ReadText(pois_).find("\"Mobile\""), std::string::npos);
}

TEST_F(NavitLink, EndsWhenNavitEnds) {
    SetVehicle(R"({"fix_type": "2", "lon": 9.5, "lat": 47.2, "speed": 0})");
    StartNavsim();
    ASSERT_TRUE(StatusBecomes(0));
    // Only the fake ends; the bus daemon runs on, so navsim has to notice Navit's going rather
    // than a lost bus.
    navit.Stop();
    std::int32_t status = -100;
    NavPosition position{};
    // Asked before navsim notices: Navit's absence is no position.
    if (NavGetCurrentPosition(status, position) == 0) {
        EXPECT_EQ(status, -1);
    }
    EXPECT_EQ(navsim.WaitExit(kWaitMs), 0) << "navsim ends with Navit";
}

}  // namespace
}  // namespace ks
