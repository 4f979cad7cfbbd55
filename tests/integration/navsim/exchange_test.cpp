// navsim as the navigator: a separate process on a temporary device root, asked through the
// navigator link's own channel and requests.

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "peers.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::WaitFor;

// Each test starts navsim as a child process on a temporary device root and then plays the
// program's side in this process, calling the navigator link's request functions against the same
// root. Calls and answers travel as files in \TomTom\SdkFileCalls, so the tests can judge both the
// returned values and what is left in the folder or in the overlay. Start() has to come before any
// request made through the fixture, because it waits for that folder and connects the channel. The
// fault table reuses the fixture with one navsim fault per row, and the last test checks exit
// codes alone.
constexpr int kWaitMs = 10000;
// The overlay navsim has to write for the category "Speedcams" when it runs with --map Europe; the
// tests compare its bytes directly.
const std::u16string kOverlay = u"\\Maps\\Europe\\Speedcams.ov2";

// Builds the bytes expected for one added POI: type 2, the record's whole length, x, y and the
// name. The length is 0x0f = 15, from 1 + 4 + 4 + 4 and a two-byte name of a space and a NUL. Both
// literals contain NULs, so their lengths are passed explicitly; without them the strings would
// end at the first zero byte.
std::string Record(std::int32_t x, std::int32_t y) {
    std::string r("\x02\x0f\x00\x00\x00", 5);
    for (std::int32_t v : {x, y}) {
        for (int i = 0; i < 4; ++i) {
            // Low byte first, whatever the host's byte order: 1150100 is 0x00118C94 and becomes 94
            // 8C 11 00. The unsigned cast keeps the shift well defined for negative coordinates.
            r.push_back(static_cast<char>((static_cast<std::uint32_t>(v) >> (8 * i)) & 0xFF));
        }
    }
    return r + std::string(" \0", 2);
}

class NavsimExchange : public ::testing::Test {
  protected:
    // The link's state is global to the process, so it is cleared after each test. TearDown runs
    // before the members are destroyed, while the device root and the fake desktop still exist.
    void TearDown() override {
        DisconnectNavigator();
        ResetNavigatorState();
    }

    // Starts navsim headless with the given options and connects the program's channel. The
    // navigator's window is on the fake desktop: the window system is not under test here.
    void Start(const std::vector<std::string>& options) {
        std::vector<std::string> args{"--device-root", root.HostRoot(), "--headless"};
        args.insert(args.end(), options.begin(), options.end());
        ASSERT_TRUE(navsim.Start(test::NavsimPath(), args, {}, {"DISPLAY"}));
        // The process starts asynchronously; the call folder appearing is the sign that navsim is
        // up, and only then does the channel connect.
        ASSERT_TRUE(WaitFor([&] { return root.Exists(u"\\TomTom\\SdkFileCalls"); }, kWaitMs));
        ASSERT_EQ(ConnectNavigator(), 1);
    }

    // Members are destroyed in reverse order, so the child process object goes before the device
    // root it works in. The window's initialiser uses desktop, which therefore has to be declared
    // first.
    test::TempDeviceRoot root;
    FakeWindowSystem desktop;
    WindowHandle navigatorWindow =
        desktop.AddWindow(u"MunichWinClass", u"TomTom Navigator", {0, 0, 480, 640});
    test::ChildProcess navsim;
};

TEST_F(NavsimExchange, AnswersEveryRequestOfTheProgram) {
    // --straight takes longitude, latitude, heading and speed in km/h, as the position checks
    // below show; --app-version takes the text and the build number.
    Start({"--straight", "11.5,48.1,90,72", "--map", "Europe", "--app-version", "5.21,4811"});

    NavVersion version{};
    ASSERT_EQ(NavGetApplicationVersion(version), 0);
    EXPECT_STREQ(version.text, "5.21");
    EXPECT_EQ(version.build, 4811);

    NavDataSet dataSet{};
    ASSERT_EQ(NavGetDataSetInfo(dataSet), 0);
    EXPECT_EQ(FieldView(dataSet.name), u"Europe");
    EXPECT_EQ(FieldView(dataSet.path), u"\\Maps\\Europe\\");

    // -100 is a value the request does not produce here, so reading 0 afterwards proves that the
    // status was written.
    std::int32_t status = -100;
    NavPosition position{};
    ASSERT_EQ(NavGetCurrentPosition(status, position), 0);
    EXPECT_EQ(status, 0);
    // Micro-degrees; moving east at 20 m/s since navsim started, about 270 a second.
    EXPECT_GE(position.x, 11500000);
    // At latitude 48.1 a degree of longitude is about 74.3 km, so 20 m/s gives about 269
    // micro-degrees a second. The bound leaves ten seconds between navsim's start and its answer.
    EXPECT_LT(position.x, 11500000 + 270 * 10);
    EXPECT_EQ(position.y, 48100000);
    EXPECT_EQ(position.heading, 90);
    EXPECT_EQ(position.speed, 72);

    // POI coordinates are in hundred-thousandths of a degree, not the micro-degrees of a position:
    // 1150100 is 11.501 degrees.
    ASSERT_EQ(NavAddPoi(u"Speedcams", 1150100, 4810000), 0);
    EXPECT_EQ(root.Get(kOverlay), Record(1150100, 4810000));
    ASSERT_EQ(NavAddPoi(u"Speedcams", 1160000, 4810000), 0);
    EXPECT_EQ(root.Get(kOverlay), Record(1150100, 4810000) + Record(1160000, 4810000));

    // The first record is 100 units from the given point and the second 10000, so the first goes.
    // The same call then removes the other one, although it is a tenth of a degree away.
    ASSERT_EQ(NavDeleteClosestPoi(u"Speedcams", 1150000, 4810000), 0);
    EXPECT_EQ(root.Get(kOverlay), Record(1160000, 4810000));
    ASSERT_EQ(NavDeleteClosestPoi(u"Speedcams", 1150000, 4810000), 0);
    EXPECT_EQ(root.Get(kOverlay), "");
    // Nothing left to delete: the navigator's own code, after the one retry.
    EXPECT_EQ(NavDeleteClosestPoi(u"Speedcams", 1150000, 4810000), 4);
    EXPECT_EQ(NavAddPoi(u"..\\..\\TomTom\\Speedcams", 1, 2), 2);
    EXPECT_FALSE(root.Exists(u"\\TomTom\\Speedcams.ov2"));

    EXPECT_EQ(NavBringToForeground(), 0);

    // A request the program never sends gets a non-zero result.
    CallChannel* channel = NavChannel();
    ASSERT_NE(channel, nullptr);
    // A call is built by hand in the order the channel needs: begin, the request's name, its
    // arguments, send. The ticket from Send() is moved into ReceiveReply(), so it serves for one
    // reply.
    channel->BeginCall();
    ASSERT_TRUE(channel->AddField("FlashMessageV01"));
    ASSERT_TRUE(channel->AddField("hello"));
    auto ticket = channel->Send();
    ASSERT_NE(ticket, nullptr);
    // The unknown request is answered with a regular one-field reply instead of being left to time
    // out.
    ASSERT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead);
    ASSERT_EQ(channel->Fields().NrReceiveFields(), 1);
    EXPECT_STRNE(channel->Fields().Field(0), "0");

    // navsim, as the reader, removed every call; the program removed every answer.
    EXPECT_TRUE(root.Fs().Find(u"\\TomTom\\SdkFileCalls\\*.*").empty());
}

TEST_F(NavsimExchange, PositionMovesWithTheScriptedDrive) {
    // North at 360 km/h, ten times faster: a kilometre per second of wall time.
    Start({"--straight", "11.0,48.0,0,360", "--speedup", "10"});
    std::int32_t status = -1;
    NavPosition first{};
    NavPosition second{};
    // Taken before the first request, so the measured time covers at least the span between the
    // two positions and the upper bound stays valid on a slow machine.
    const auto t0 = std::chrono::steady_clock::now();
    ASSERT_EQ(NavGetCurrentPosition(status, first), 0);
    SleepMs(400);
    ASSERT_EQ(NavGetCurrentPosition(status, second), 0);
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    EXPECT_EQ(status, 0);
    EXPECT_EQ(second.x, first.x);
    EXPECT_EQ(second.heading, 0);
    // The speed reported is the scripted one; --speedup shortens the time, but does not turn 360
    // into 3600.
    EXPECT_EQ(second.speed, 360);
    // 1000 m/s on a meridian: 1e6 / 111195 micro-degrees per metre.
    const double expected = 1000.0 * seconds * 1e6 / 111194.93;
    // The lower bound counts only the 400 ms slept, and half of that distance: 200 m, or about
    // 1799 micro-degrees. An exact run of 0.4 s would give about 3597.
    EXPECT_GT(second.y - first.y, 0.5 * 1000.0 * 0.4 * 1e6 / 111194.93);
    EXPECT_LT(second.y - first.y, 1.2 * expected);
}

// One row of the fault table: navsim's extra options, the request to make and what the caller must
// get back.
struct FaultCase {
    const char* legend;
    std::vector<std::string> options;
    // A common signature for all requests; those without a position status ignore the argument, so
    // their rows expect -100 on failure.
    int (*request)(std::int32_t& status);
    int result;
    std::int32_t status;            // the position status afterwards (-100: untouched)
    const char16_t* box = nullptr;  // the caption of the one message box it shows
};

int Position(std::int32_t& status) {
    NavPosition p{};
    return NavGetCurrentPosition(status, p);
}
int Version(std::int32_t&) {
    NavVersion v{};
    return NavGetApplicationVersion(v);
}
int DataSet(std::int32_t&) {
    NavDataSet d{};
    return NavGetDataSetInfo(d);
}
int AddPoi(std::int32_t&) {
    return NavAddPoi(u"Speedcams", 1, 2);
}

class NavsimFaults : public NavsimExchange, public ::testing::WithParamInterface<FaultCase> {};

TEST_P(NavsimFaults, GiveTheResultCodesOfTheRequests) {
    const FaultCase& c = GetParam();
    // The common drive and map come first, and the row's fault options are appended to them.
    std::vector<std::string> options{"--straight", "11,48,0,50", "--map", "Europe"};
    options.insert(options.end(), c.options.begin(), c.options.end());
    Start(options);
    // The recorder has to be in place, with its expected box announced, before the request that
    // shows the box.
    test::RecordingMessageBoxes boxes;
    if (c.box != nullptr) {
        boxes.Expect(1);
    }
    std::int32_t status = -100;
    EXPECT_EQ(c.request(status), c.result);
    EXPECT_EQ(status, c.status);
    if (c.box != nullptr) {
        ASSERT_EQ(boxes.Boxes().size(), 1u);
        EXPECT_EQ(boxes.Boxes()[0].caption, c.box);
    }
}

// A failed request leaves the status at -100, whereas a negative status is a successful call
// (result 0) that passes -1 on. Malformed and garbled answers share a result code, but only the
// garbled row expects a message box.
INSTANTIATE_TEST_SUITE_P(
    Modes, NavsimFaults,
    ::testing::Values(
        FaultCase{"no answer: the position wait runs out",
                  {"--fault", "no-answer"},
                  Position,
                  NavErrTimeout,
                  -100},
        FaultCase{"slow answer: too late for the position",
                  {"--fault", "slow-answer", "--slow-ms", "2000"},
                  Position,
                  NavErrTimeout,
                  -100},
        FaultCase{"slow answer for another request only",
                  {"--fault", "slow-answer", "--fault-request", "GetDataSetInfoV01"},
                  Position,
                  0,
                  0},
        FaultCase{"slow answer: the map request is bounded too",
                  {"--fault", "slow-answer"},
                  DataSet,
                  NavErrTimeout,
                  -100},
        FaultCase{"malformed position", {"--fault", "malformed"}, Position, NavErrBadAnswer, -100},
        FaultCase{"malformed version", {"--fault", "malformed"}, Version, NavErrBadAnswer, -100},
        FaultCase{"malformed POI answer", {"--fault", "malformed"}, AddPoi, NavErrBadAnswer, -100},
        FaultCase{"negative status", {"--fault", "negative-status"}, Position, 0, -1},
        FaultCase{"garbled position",
                  {"--fault", "garbled"},
                  Position,
                  NavErrBadAnswer,
                  -100,
                  u"SDK ERROR!"}),
    [](const ::testing::TestParamInfo<FaultCase>& row) {
        // gtest allows only letters, digits and underscores in these names, so the legends cannot
        // serve. The index follows the table's order, Case0 to Case8, and a row inserted in the
        // middle renumbers those after it.
        return "Case" + std::to_string(row.index);
    });

TEST_F(NavsimExchange, SlowAnswerArrivesAfterTheCallerGaveUp) {
    // The 1800 ms must outlast the link's wait for a position, yet stay well below kWaitMs, within
    // which the late answer has to appear.
    Start({"--straight", "11,48,0,50", "--fault", "slow-answer", "--slow-ms", "1800"});
    std::int32_t status = -100;
    NavPosition p{};
    ASSERT_EQ(NavGetCurrentPosition(status, p), NavErrTimeout);
    // The late answer stays in the folder, where nobody reads it.
    EXPECT_TRUE(WaitFor(
        [&] { return !root.Fs().Find(u"\\TomTom\\SdkFileCalls\\*.finished").empty(); }, kWaitMs));
    // The next call has its own number and is answered (late again).
    ASSERT_EQ(NavGetCurrentPosition(status, p), NavErrTimeout);
}

TEST_F(NavsimExchange, QuitsAfterTheGivenNumberOfCalls) {
    Start({"--straight", "11,48,0,50", "--quit-after", "2"});
    std::int32_t status = -100;
    NavPosition p{};
    EXPECT_EQ(NavGetCurrentPosition(status, p), 0);
    EXPECT_EQ(NavGetCurrentPosition(status, p), 0);
    EXPECT_EQ(navsim.WaitExit(kWaitMs), 0);
    // With navsim gone the caller sees a plain timeout, the same result as from a navigator that
    // does not answer.
    EXPECT_EQ(NavGetCurrentPosition(status, p), NavErrTimeout);
}

TEST_F(NavsimExchange, ReplaysRecordedDrives) {
    const std::string data = std::string(KERBSENTRY_TEST_DATA) + "/navsim/";
    struct Case {
        const char* legend;
        std::vector<std::string> options;
        std::int32_t x, y;  // micro-degrees at the start
    } cases[] = {
        {"GPX", {"--gpx", data + "drive.gpx", "--speedup", "0.001"}, 11000000, 48000000},
        {"NMEA", {"--nmea", data + "drive.nmea", "--speedup", "0.001"}, 11516667, 48116667},
    };
    for (const Case& c : cases) {
        test::ChildProcess replay;
        std::vector<std::string> args{"--device-root", root.HostRoot(), "--headless"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        ASSERT_TRUE(replay.Start(test::NavsimPath(), args, {}, {"DISPLAY"}));
        ASSERT_EQ(ConnectNavigator(), 1);
        std::int32_t status = -100;
        NavPosition p{};
        // Played a thousand times slower, the car is still at the recording's start.
        ASSERT_EQ(NavGetCurrentPosition(status, p), 0) << c.legend;
        EXPECT_EQ(status, 0) << c.legend;
        // Ten micro-degrees are about a metre, enough for rounding and for the little the slowed
        // car has moved.
        EXPECT_NEAR(p.x, c.x, 10) << c.legend;
        EXPECT_NEAR(p.y, c.y, 10) << c.legend;
        // Stopped before the next case starts, since both would otherwise answer calls in the same
        // folder.
        replay.Stop();
    }
}

// A real overlay with nested skipper records: gpsbabel, which no one here wrote, reads navsim's
// rewrite and finds every POI but the deleted one.
TEST_F(NavsimExchange, DeletionKeepsARealOverlayReadableByGpsbabel) {
    const std::string shared = std::string(KERBSENTRY_SHARED_DATA) + "/ov2/tomtom.ov2";
    if (::access(shared.c_str(), R_OK) != 0 || ::access("/usr/bin/gpsbabel", X_OK) != 0) {
        GTEST_SKIP() << "needs " << shared << " and gpsbabel";
    }
    std::ifstream in(shared, std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    // The overlay is put in place before navsim starts, so the deletion works on existing content
    // and not on a file navsim made itself.
    root.Put(kOverlay, bytes.str());
    Start({"--map", "Europe"});
    // Near "Mühle Severy" (46.56820 N, 6.44952 E), a few hundred metres off.
    ASSERT_EQ(NavDeleteClosestPoi(u"Speedcams", 645000, 4657000), 0);

    // Returns gpsbabel's CSV output, one line per POI after a header. If the command cannot be run
    // the text stays empty, and the line counts below fail.
    auto decode = [](const std::string& file) {
        const std::string command = "/usr/bin/gpsbabel -i tomtom -f '" + file + "' -o unicsv -F -";
        std::string out;
        if (std::FILE* p = ::popen(command.c_str(), "r")) {
            char buffer[4096];
            std::size_t got = 0;
            while ((got = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
                out.append(buffer, got);
            }
            ::pclose(p);
        }
        return out;
    };
    const std::string before = decode(shared);
    const std::string after = decode(root.Host(kOverlay));
    auto lines = [](const std::string& text) {
        return static_cast<int>(std::count(text.begin(), text.end(), '\n'));
    };
    EXPECT_EQ(lines(before), 55);  // a header and 54 POIs
    EXPECT_EQ(lines(after), 54);
    EXPECT_NE(before.find("Severy"), std::string::npos);
    EXPECT_EQ(after.find("Severy"), std::string::npos);
    EXPECT_NE(after.find("Centre Silo Croy"), std::string::npos);
    // Just that record went: header, position and its 13-byte name. The first skipper record
    // heads the whole file, and still does.
    const std::string rewritten = root.Get(kOverlay);
    // 26 is 1 byte of type, 4 of length, 8 of position and the 13-byte name.
    ASSERT_EQ(rewritten.size(), bytes.str().size() - 26);
    // Bytes 1 and 2 are the low half of the first record's little-endian length, which is enough
    // for a file below 64 KiB. That length spans the whole file, so the rewrite must also shorten
    // it by the 26 bytes removed. The unsigned casts keep bytes above 0x7F from turning negative.
    EXPECT_EQ(static_cast<unsigned char>(rewritten[1]) | static_cast<unsigned char>(rewritten[2])
                                                             << 8,
              static_cast<int>(rewritten.size()));
}

// Needs neither a device root nor a channel, so it stands outside the fixture.
TEST(NavsimCommandLine, RefusesBadOptionsAndDocumentsTheGoodOnes) {
    test::ChildProcess help;
    ASSERT_TRUE(help.Start(test::NavsimPath(), {"--help"}));
    EXPECT_EQ(help.WaitExit(kWaitMs), 0);
    // In turn: a drive without its speed, an unknown fault, an unreadable geometry, an unknown
    // option and a recording that does not exist. Each must end navsim by itself with code 2,
    // distinct from the 0 of --help.
    for (std::vector<std::string> bad :
         std::vector<std::vector<std::string>>{{"--straight", "11,48,0"},
                                               {"--fault", "sometimes"},
                                               {"--geometry", "x"},
                                               {"--frobnicate"},
                                               {"--gpx", "/nonexistent.gpx", "--headless"}}) {
        test::ChildProcess navsim;
        ASSERT_TRUE(navsim.Start(test::NavsimPath(), bad));
        EXPECT_EQ(navsim.WaitExit(kWaitMs), 2) << bad[0];
    }
}

}  // namespace
}  // namespace ks
