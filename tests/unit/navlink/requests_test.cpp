// The six navigator requests, answered by the scripted navigator both in process and through
// the real file exchange, on virtual time.

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#include "support/fault_injecting_fs.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using namespace std::string_literals;

// Selects how a request reaches the scripted navigator. With kInProcess the navigator itself
// supplies the channel; with kFiles the calls go out through FileCallChannel and a separate
// answerer replies. The expectations are the same for both unless a test asks for the mode.
enum class Mode { kInProcess, kFiles };

// Outputs start from a recognisable value so that an untouched output shows.
constexpr NavPosition kOldPosition{-1, -2, -3, -4};
// Differs from the statuses 0 and -3 that the scripted answers carry, so a written status can't be
// mistaken for an untouched one.
constexpr std::int32_t kOldStatus = -77;

// Installs a clock, a window system and a channel that outlive no single test. The requests reach
// them through globals rather than parameters, so a test body can call NavGetCurrentPosition and
// the others directly.
class RequestsTest : public ::testing::TestWithParam<Mode> {
  protected:
    void SetUp() override {
        SetCurrentClock(&clock);
        // Puts up the navigator's window, which the requests with an ensure step look for. Without
        // it they would end with NavErrNotRunning, as the test that removes the window shows.
        nav.ShowWindows(windows);
        if (GetParam() == Mode::kInProcess) {
            ReplaceNavChannel(nav.MakeChannel());
        } else {
            ReplaceNavChannel(FileCallChannel::Create(kOwnPartyName, kNavigatorPartyName));
            answerer.emplace(nav);
            // Ties the answerer to the fake clock, so answers turn up while a request waits on
            // virtual time and no thread is needed.
            answerer->AttachTo(clock);
        }
    }
    // Undoes SetUp before the members are destroyed. The clock pointer goes last and must be
    // cleared, because it refers to a fixture member. Leaving the channel null also matters to
    // RequestsWithoutChannelTest, which asserts that there is none when it starts.
    void TearDown() override {
        ReplaceNavChannel(nullptr);
        answerer.reset();
        ResetNavigatorState();
        SetCurrentClock(nullptr);
    }
    // Makes the next Send give no ticket.
    void FailNextSend(const std::function<void()>& request) {
        if (GetParam() == Mode::kInProcess) {
            // The cast holds only in this mode, where the channel came from nav.MakeChannel().
            static_cast<ScriptedCallChannel*>(NavChannel())->FailNextSends(1);
            request();
        } else {
            // The failing file system isn't passed to anything; it takes effect by existing. The
            // request therefore has to run inside this block, before the wrapper goes out of
            // scope.
            test::FaultInjectingFs faulty(root.Fs());
            faulty.FailOpensForWriting(true);
            request();
        }
    }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    FakeClock clock{5000};
    FakeWindowSystem windows;
    ScriptedNavigator nav;
    // Engaged only in kFiles mode; resetting it in TearDown does nothing in the other one.
    std::optional<FileExchangeAnswerer> answerer;
};

INSTANTIATE_TEST_SUITE_P(Both, RequestsTest, ::testing::Values(Mode::kInProcess, Mode::kFiles),
                         [](const auto& param) {
                             // The suffix becomes part of the test name, so it must be unique and
                             // alphanumeric, giving names such as
                             // Both/RequestsTest.VersionTable/Files.
                             return param.param == Mode::kInProcess ? "InProcess" : "Files";
                         });

// The model's coordinates are multiplied by ten on the way out: longitude 1234567 arrives as x
// 12345670, and the sign of the latitude is kept.
TEST_P(RequestsTest, PositionComesInMicroDegreesWithHeadingAndSpeed) {
    nav.Model() = {};
    nav.Model().longitude = 1234567;
    nav.Model().latitude = -4567890;
    nav.Model().speed = 72;
    nav.Model().heading = 270;
    std::int32_t status = kOldStatus;
    NavPosition pos = kOldPosition;
    EXPECT_EQ(NavGetCurrentPosition(status, pos), 0);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(pos.x, 12345670);
    EXPECT_EQ(pos.y, -45678900);
    EXPECT_EQ(pos.speed, 72);
    EXPECT_EQ(pos.heading, 270);
    EXPECT_EQ(nav.Calls().back(), std::vector<std::string>{"GetCurrentPositionV01"});
    EXPECT_EQ(nav.ForegroundRequests(), 0) << "no ensure step for positions";
}

// The first field of an answer is the navigator's code and is judged before the field count:
// "4|0|1|2|3|4|" gives 4 although it has all six fields. With code 0 exactly six fields are
// needed, and anything else is NavErrBadAnswer. Status and position are written together or not at
// all.
TEST_P(RequestsTest, PositionOutcomesTable) {
    struct Case {
        const char* legend;
        std::optional<std::string> answer;  // nullopt: no answer at all
        int result;
        bool written;
        std::int32_t status = 0;
        // The last two fields of the answer are swapped relative to the struct's member order:
        // "0|0|100|200|30|45|" becomes {1000, 2000, 45, 30}.
        NavPosition position = {};
        bool sdkError = false;
    };
    const Case cases[] = {
        {"six fields", "0|0|100|200|30|45|\n", 0, true, 0, {1000, 2000, 45, 30}},
        {"negative status is handed on", "0|-3|1|2|3|4|", 0, true, -3, {10, 20, 4, 3}},
        {"five fields", "0|0|100|200|30|", NavErrBadAnswer, false},
        {"seven fields", "0|0|1|2|3|4|5|", NavErrBadAnswer, false},
        {"navigator's own code", "3|", 3, false},
        {"own code with six fields", "4|0|1|2|3|4|", 4, false},
        {"bare success promises what it lacks", "0|", NavErrBadAnswer, false},
        {"no separator", "garbage\n", NavErrBadAnswer, false, 0, {}, true},
        {"no answer", std::nullopt, NavErrTimeout, false},
    };
    for (const Case& c : cases) {
        if (c.answer) {
            // The trailing 1 limits the script to a single call, so a row leaves nothing behind
            // for the next one.
            nav.SetRawAnswer("GetCurrentPositionV01", *c.answer, 1);
        } else {
            nav.SetFault("GetCurrentPositionV01", ScriptedFault::kNoAnswer, 1);
        }
        if (c.sdkError) {
            // Only the answer without a separator is expected to raise a message box, and this has
            // to be announced before the request runs.
            boxes.Expect();
        }
        std::int32_t status = kOldStatus;
        NavPosition pos = kOldPosition;
        EXPECT_EQ(NavGetCurrentPosition(status, pos), c.result) << c.legend;
        NavPosition expected = c.written ? c.position : kOldPosition;
        EXPECT_EQ(status, c.written ? c.status : kOldStatus) << c.legend;
        // Compares the whole struct at once, so a rejected answer that had changed even one member
        // would show.
        EXPECT_EQ(std::memcmp(&pos, &expected, sizeof pos), 0) << c.legend;
    }
}

TEST_P(RequestsTest, PositionTimeOutCostsFifteenHundredVirtualMilliseconds) {
    nav.SetFault("GetCurrentPositionV01", ScriptedFault::kNoAnswer, 1);
    std::int32_t status = 0;
    NavPosition pos{};
    const std::uint64_t before = clock.TotalSlept();
    EXPECT_EQ(NavGetCurrentPosition(status, pos), NavErrTimeout);
    // The wait is exact here: with no answer at all the request sleeps 1500 ms in total and then
    // gives up.
    EXPECT_EQ(clock.TotalSlept() - before, 1500u);

    nav.SetAnswerDelayMs(700);
    EXPECT_EQ(NavGetCurrentPosition(status, pos), 0);
    // "before" still dates from ahead of the first call, so both waits add up: 1500 + 700 = 2200
    // ms, with at most 5 ms on top for noticing the answer.
    EXPECT_GE(clock.TotalSlept() - before, 1500u + 700u);
    EXPECT_LE(clock.TotalSlept() - before, 1500u + 700u + 5u);
}

TEST_P(RequestsTest, LateAnswerIsNeverTakenForTheNextCall) {
    int answered = 0;
    // Numbers the answers through the longitude: the first one carries 1, the second 2. After the
    // factor of ten, x is 20 for the right answer and would be 10 if the late one were picked up.
    nav.SetPositionHook(
        [&](ScriptedNavigatorModel& m, std::uint32_t) { m.longitude = ++answered; });
    // Longer than the 1500 ms a request waits, so the first answer falls due only after its call
    // was abandoned.
    nav.SetAnswerDelayMs(2000);
    std::int32_t status = 0;
    NavPosition pos = kOldPosition;
    EXPECT_EQ(NavGetCurrentPosition(status, pos), NavErrTimeout);
    nav.SetAnswerDelayMs(0);
    EXPECT_EQ(NavGetCurrentPosition(status, pos), 0);
    EXPECT_EQ(pos.x, 20) << "the answer to the abandoned first call was not used";
}

// Three outcomes are told apart. A good answer fills the data set; an answer that came but can't
// be used empties it; no answer leaves it as it was.
TEST_P(RequestsTest, DataSetOutcomesTable) {
    struct Case {
        const char* legend;
        std::optional<std::string> answer;
        int result;
        enum { kFilled, kEmptied, kUntouched } outputs;
    };
    const Case cases[] = {
        {"five fields", "0|Benelux|\\Maps\\Benelux\\|7|8|\n", 0, Case::kFilled},
        {"navigator's own code", "2|", 2, Case::kEmptied},
        {"wrong count", "0|Benelux|x|", NavErrBadAnswer, Case::kEmptied},
        {"bare success", "0|", NavErrBadAnswer, Case::kEmptied},
        {"no answer", std::nullopt, NavErrTimeout, Case::kUntouched},
    };
    for (const Case& c : cases) {
        if (c.answer) {
            nav.SetRawAnswer("GetDataSetInfoV01", *c.answer, 1);
        } else {
            nav.SetFault("GetDataSetInfoV01", ScriptedFault::kNoAnswer, 1);
        }
        NavDataSet ds{};
        CopyCut(ds.name, u"Old");
        CopyCut(ds.path, u"\\Old\\");
        ds.firstValue = 11;
        ds.secondValue = 12;
        EXPECT_EQ(NavGetDataSetInfo(ds), c.result) << c.legend;
        switch (c.outputs) {
            case Case::kFilled:
                EXPECT_EQ(FieldView(ds.name), u"Benelux") << c.legend;
                EXPECT_EQ(FieldView(ds.path), u"\\Maps\\Benelux\\") << c.legend;
                EXPECT_EQ(ds.firstValue, 7) << c.legend;
                EXPECT_EQ(ds.secondValue, 8) << c.legend;
                break;
            // Emptying isn't uniform: both texts and the second value are cleared, while the first
            // value keeps its 11. A caller can't take firstValue as a sign that the request
            // failed.
            case Case::kEmptied:
                EXPECT_EQ(FieldView(ds.name), u"") << c.legend;
                EXPECT_EQ(FieldView(ds.path), u"") << c.legend;
                EXPECT_EQ(ds.firstValue, 11) << c.legend << ": the first value stays";
                EXPECT_EQ(ds.secondValue, 0) << c.legend;
                break;
            case Case::kUntouched:
                EXPECT_EQ(FieldView(ds.name), u"Old") << c.legend;
                EXPECT_EQ(FieldView(ds.path), u"\\Old\\") << c.legend;
                EXPECT_EQ(ds.secondValue, 12) << c.legend;
                break;
        }
    }
}

// The byte 0xe9 of the navigator's text becomes U+00E9. "Café " takes 5 characters, so 122 of the
// 200 n's fit before the cut at 127.
TEST_P(RequestsTest, DataSetTextsAreConvertedAndCut) {
    nav.Model().dataSetName = "Caf\xe9 " + std::string(200, 'n');
    NavDataSet ds{};
    ASSERT_EQ(NavGetDataSetInfo(ds), 0);
    std::u16string expected = u"Caf\u00e9 " + std::u16string(122, u'n');
    EXPECT_EQ(FieldView(ds.name), expected);
    EXPECT_EQ(FieldView(ds.name).size(), 127u);
}

// A call that can't be sent empties the data set, unlike a timeout, which leaves it alone. A
// missing channel also gives NavErrNoLink but touches nothing, so the result code alone doesn't
// tell what happened to the outputs.
TEST_P(RequestsTest, DataSetEmptiedWhenTheCallCannotBeSent) {
    NavDataSet ds{};
    CopyCut(ds.name, u"Old");
    ds.secondValue = 5;
    FailNextSend([&] { EXPECT_EQ(NavGetDataSetInfo(ds), NavErrNoLink); });
    EXPECT_EQ(FieldView(ds.name), u"");
    EXPECT_EQ(ds.secondValue, 0);
}

// The counterpart for positions: the same failed send leaves status and position as they were.
TEST_P(RequestsTest, PositionUntouchedWhenTheCallCannotBeSent) {
    std::int32_t status = kOldStatus;
    NavPosition pos = kOldPosition;
    FailNextSend([&] { EXPECT_EQ(NavGetCurrentPosition(status, pos), NavErrNoLink); });
    EXPECT_EQ(status, kOldStatus);
    EXPECT_EQ(pos.x, kOldPosition.x);
}

// Unlike the data set, the version is left untouched by a failing answer, whether the navigator
// gave its own code or the field count was wrong.
TEST_P(RequestsTest, VersionTable) {
    struct Case {
        const char* legend;
        std::string answer;
        int result;
        const char* text;  // nullptr: untouched
        std::int32_t build;
    };
    const Case cases[] = {
        {"three fields", "0|5.21|1234|\n", 0, "5.21", 1234},
        {"text cut to 15 bytes", "0|123456789012345678|9|", 0, "123456789012345", 9},
        {"own code", "6|", 6, nullptr, 0},
        {"bare success", "0|", NavErrBadAnswer, nullptr, 0},
        {"two fields", "0|5|", NavErrBadAnswer, nullptr, 0},
    };
    for (const Case& c : cases) {
        nav.SetRawAnswer("GetApplicationVersionV01", c.answer, 1);
        NavVersion v{};
        std::strcpy(v.text, "old");
        v.build = -8;
        EXPECT_EQ(NavGetApplicationVersion(v), c.result) << c.legend;
        EXPECT_STREQ(v.text, c.text != nullptr ? c.text : "old") << c.legend;
        // A null text marks the whole row as untouched, so the build column of such a row is not
        // looked at and -8 must survive.
        EXPECT_EQ(v.build, c.text != nullptr ? c.build : -8) << c.legend;
    }
}

TEST_P(RequestsTest, AddPoiIsStoredByTheNavigator) {
    EXPECT_EQ(NavAddPoi(u"Speedcams", 512345, -4000), 0);
    ASSERT_EQ(nav.AddedPois().size(), 1u);
    EXPECT_EQ(nav.AddedPois()[0].overlayName, "Speedcams");
    EXPECT_EQ(nav.AddedPois()[0].x, 512345);
    EXPECT_EQ(nav.AddedPois()[0].y, -4000);
    // The caller supplies only the name and the two coordinates; the text "(added manually)" and
    // the final "0" are added by the request itself.
    EXPECT_EQ(nav.Calls().back(), (std::vector<std::string>{"AddPoiV01", "Speedcams", "512345",
                                                            "-4000", "(added manually)", "0"}));
    nav.SetResult("AddPoiV01", 5, 1);
    EXPECT_EQ(NavAddPoi(u"Speedcams", 1, 2), 5);
    // Code 0 doesn't save an answer with a surplus field: "0|1|" is rejected, where a lone "0|"
    // would be success.
    nav.SetRawAnswer("AddPoiV01", "0|1|", 1);
    EXPECT_EQ(NavAddPoi(u"Speedcams", 1, 2), NavErrBadAnswer) << "exactly one field";
}

TEST_P(RequestsTest, DeleteClosestPoiIsRepeatedOnceAfterAFailure) {
    struct Case {
        const char* legend;
        std::int32_t firstResult;
        int failures;  // answers with firstResult before the navigator succeeds
        int result;
        int calls;
    };
    const Case cases[] = {
        {"success at once", 0, 0, 0, 1},
        {"second try succeeds", 1, 1, 0, 2},
        {"both fail: the second result", 3, 5, 3, 2},
    };
    // The last row scripts five failures although only two should be used, so a request that tried
    // more often would show up in the call count.
    for (const Case& c : cases) {
        nav.SetResult("DeleteClosestPoiV01", c.firstResult, c.failures);
        const int before = nav.CallCount("DeleteClosestPoiV01");
        EXPECT_EQ(NavDeleteClosestPoi(u"Mobile", 10, 20), c.result) << c.legend;
        EXPECT_EQ(nav.CallCount("DeleteClosestPoiV01") - before, c.calls) << c.legend;
    }
    EXPECT_EQ(nav.Calls().back(),
              (std::vector<std::string>{"DeleteClosestPoiV01", "Mobile", "10", "20"}));
}

// A call the navigator never took is asked again; one it took and left unanswered may have
// deleted the closest POI already, and asking again would delete the next one.
TEST_P(RequestsTest, PoiRequestsWithoutAnAnswerTellTakenFromNeverSeen) {
    struct Case {
        const char* legend;
        const char* request;
        ScriptedFault fault;
        int result;
        std::uint32_t sent;  // calls written
        int seen;            // calls the navigator took
    };
    const Case cases[] = {
        {"delete never seen: asked again", "DeleteClosestPoiV01", ScriptedFault::kIgnored, 0, 2, 1},
        {"delete taken, no answer: not asked again", "DeleteClosestPoiV01",
         ScriptedFault::kNoAnswer, NavErrTakenNoAnswer, 1, 1},
        {"add never seen", "AddPoiV01", ScriptedFault::kIgnored, NavErrTimeout, 1, 0},
        {"add taken, no answer", "AddPoiV01", ScriptedFault::kNoAnswer, NavErrTakenNoAnswer, 1, 1},
    };
    // Both modes' channels are used through this common type, which offers the reply limit and the
    // sequence counter.
    auto* channel = static_cast<ComposingCallChannel*>(NavChannel());
    channel->SetReplyLimitMs(400);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        nav.SetFault(c.request, c.fault, 1);
        const int seenBefore = nav.CallCount(c.request);
        // The counter moves on for a call that is written, even if the navigator ignores it.
        // Comparing it with CallCount separates sent from taken: an ignored delete is sent twice
        // but seen once.
        const std::uint32_t sentBefore = channel->SequenceCounter();
        // Turned into a std::string because comparing two const char* would compare addresses, not
        // text.
        const int result = std::string(c.request) == "AddPoiV01"
                               ? NavAddPoi(u"Mobile", 1, 2)
                               : NavDeleteClosestPoi(u"Mobile", 1, 2);
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(channel->SequenceCounter() - sentBefore, c.sent);
        EXPECT_EQ(nav.CallCount(c.request) - seenBefore, c.seen);
    }
    if (GetParam() == Mode::kFiles) {
        EXPECT_TRUE(Fs().Find(u"\\TomTom\\SdkFileCalls\\TTNKS.*").empty())
            << "an unanswered call is withdrawn or was taken: none is left to act on later";
    }
}

TEST_P(RequestsTest, BringToForegroundGivesTheNavigatorsResult) {
    EXPECT_EQ(NavBringToForeground(), 0);
    nav.SetResult("BringNavigatorToForegroundV01", 9, 1);
    EXPECT_EQ(NavBringToForeground(), 9);
    // The request answered with 9 counts too, so the two calls make two foreground requests.
    EXPECT_EQ(nav.ForegroundRequests(), 2);
}

TEST_P(RequestsTest, EnsureStepEndsRequestsWhenTheNavigatorCannotBeStarted) {
    // With the window gone the ensure step fails, and the requests that have one must stop before
    // anything is sent.
    windows.RemoveWindow(windows.FindTopLevelWindow(kNavigatorWindowClass, std::nullopt));
    const std::size_t before = nav.Calls().size();
    NavVersion v{};
    EXPECT_EQ(NavGetApplicationVersion(v), NavErrNotRunning);
    EXPECT_EQ(NavAddPoi(u"A", 1, 2), NavErrNotRunning);
    EXPECT_EQ(NavDeleteClosestPoi(u"A", 1, 2), NavErrNotRunning);
    EXPECT_EQ(NavBringToForeground(), NavErrNotRunning);
    EXPECT_EQ(nav.Calls().size(), before) << "nothing was sent";
    // Position and map requests have no ensure step: they go out and are answered.
    std::int32_t status = 0;
    NavPosition pos{};
    EXPECT_EQ(NavGetCurrentPosition(status, pos), 0);
}

// The channel is checked before anything else, so no time is slept, no window is looked up and no
// output changes, not even the data set that a failed send would empty.
TEST(RequestsWithoutChannelTest, EveryRequestGivesNoLinkAndTouchesNothing) {
    ASSERT_EQ(NavChannel(), nullptr);
    FakeClock clock;
    SetCurrentClock(&clock);
    FakeWindowSystem windows;
    std::int32_t status = kOldStatus;
    NavPosition pos = kOldPosition;
    NavDataSet ds{};
    CopyCut(ds.name, u"Old");
    ds.secondValue = 3;
    NavVersion v{};
    std::strcpy(v.text, "old");
    EXPECT_EQ(NavGetCurrentPosition(status, pos), NavErrNoLink);
    EXPECT_EQ(NavGetDataSetInfo(ds), NavErrNoLink);
    EXPECT_EQ(NavGetApplicationVersion(v), NavErrNoLink);
    EXPECT_EQ(NavAddPoi(u"A", 1, 2), NavErrNoLink);
    EXPECT_EQ(NavDeleteClosestPoi(u"A", 1, 2), NavErrNoLink);
    EXPECT_EQ(NavBringToForeground(), NavErrNoLink);
    EXPECT_EQ(status, kOldStatus);
    EXPECT_EQ(pos.x, kOldPosition.x);
    EXPECT_EQ(FieldView(ds.name), u"Old");
    EXPECT_EQ(ds.secondValue, 3);
    EXPECT_STREQ(v.text, "old");
    EXPECT_EQ(clock.TotalSlept(), 0u);
    EXPECT_EQ(windows.LookupCount(), 0) << "no ensure step without a channel";
    SetCurrentClock(nullptr);
}

TEST(AddPoiCallTextTest, IsWrittenExactlyWithTheNameInTheCodePage) {
    test::TempDeviceRoot root;
    FakeClock clock;
    SetCurrentClock(&clock);
    FakeWindowSystem windows;
    // Lets the ensure step find a running navigator; otherwise the requests would end with
    // NavErrNotRunning and write no call.
    windows.AddWindow(u"MunichWinClass", u"TomTom Navigator");
    // The 31 appears in the message file names, ahead of the sequence number, which makes them
    // predictable: the first call ends in ".31.1.message".
    ReplaceNavChannel(FileCallChannel::Create(kOwnPartyName, kNavigatorPartyName, 31));

    // Nobody answers: the call times out on virtual time. The texts are read while the
    // program waits, before it withdraws them.
    std::map<std::uint32_t, std::string> texts;
    clock.SetSleepHook([&](std::uint32_t) {
        // Three numbers are enough: the add uses 1 and is not repeated, the delete uses 2 and then
        // 3 for its second try.
        for (std::uint32_t seq = 1; seq <= 3; ++seq) {
            const std::u16string name =
                u"\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.31." +
                Utf8ToUtf16(std::to_string(seq)) + u".message";
            if (root.Exists(name)) {
                texts[seq] = root.Get(name);
            }
        }
    });
    EXPECT_EQ(NavAddPoi(u"Blitzer \u00c4", 640000, -12), NavErrTimeout);
    // The s suffix keeps the zero byte at the end of the literal, which is part of the expected
    // file content. The character U+00C4 is written as the single byte 0xc4.
    EXPECT_EQ(texts[1], "AddPoiV01|Blitzer \xc4|640000|-12|(added manually)|0|\0"s);

    EXPECT_EQ(NavDeleteClosestPoi(std::u16string(600, u'x'), 1, 2), NavErrTimeout);
    // The name of 600 characters is cut to 511, and the coordinates still follow it intact.
    EXPECT_EQ(texts[2], "DeleteClosestPoiV01|" + std::string(511, 'x') + "|1|2|\0"s);
    EXPECT_EQ(texts[3], texts[2]) << "the repeat has its own number";
    // The hook refers to locals of this test, so it is removed before the clean-up below; the
    // channel then goes while clock and device root still exist.
    clock.SetSleepHook(nullptr);

    ReplaceNavChannel(nullptr);
    ResetNavigatorState();
    SetCurrentClock(nullptr);
}

}  // namespace
}  // namespace ks
