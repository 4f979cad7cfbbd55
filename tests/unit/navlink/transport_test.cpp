// The file exchange with the navigator: exact bytes and names of calls, answer parsing, the
// field list's buffers, and the waits on the platform clock.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "navlink/arguments.h"
#include "navlink/call_channel.h"
#include "navlink/exchange_folder.h"
#include "navlink/fixed_text.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/process.h"
#include "support/fault_injecting_fs.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using namespace std::string_literals;

// The tests exchange files through a channel in a temporary device root, with the test itself
// playing the navigator. A call is begun, given its fields and sent, which writes a text and a
// marker file and hands out a ticket; the ticket is then spent on receiving the reply, whose
// fields stay readable in the channel. Waiting runs on a fake clock installed for the whole
// process, so time passes only as the code sleeps. The later tests use the argument buffer, the
// number parser and the fixed text without a channel, and then the search for the folder the files
// go to.
constexpr char16_t kCalls[] = u"\\TomTom\\SdkFileCalls\\";

// Each test gets a new channel whose first call has number 1, which several tests rely on when
// they write file names out. The channel is declared last, so it is destroyed before the root and
// the clock it works with.
class TransportTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The clock is installed before the channel is created and taken out again in TearDown,
        // because the clock object dies with the fixture.
        SetCurrentClock(&clock);
        // The three arguments become the first parts of every file name: a call is own name, peer
        // name, 4242 and sequence number, and an answer has the two names swapped.
        channel = FileCallChannel::Create("TTNKS", "TomTomNavigationServer", 4242);
        ASSERT_NE(channel, nullptr);
    }
    void TearDown() override { SetCurrentClock(nullptr); }

    static std::u16string Path(const std::string& name) {
        // The bytes are widened one by one, which is right only for ASCII names such as those used
        // here.
        return std::u16string(kCalls) + std::u16string(name.begin(), name.end());
    }
    // The navigator's answer to call seq, marker included.
    void PutAnswer(std::uint32_t seq, const std::string& bytes) {
        // The text goes in before the marker, because the marker is what declares the answer
        // complete.
        root.Put(Path(channel->AnswerTextName(seq)), bytes);
        root.Put(Path(channel->AnswerMarkerName(seq)), std::string(kCompletionMarker));
    }
    // Gives the ticket, or null when the call could not be written. The check inside is an EXPECT
    // because an ASSERT can only be used in a function that returns nothing.
    std::unique_ptr<CallTicket> SendCall(std::initializer_list<const char*> fields) {
        channel->BeginCall();
        for (const char* f : fields) {
            EXPECT_TRUE(channel->AddField(f));
        }
        return channel->Send();
    }
    std::vector<std::string> Fields() {
        // The fields are copied into strings so that comparisons look at their text and not at
        // pointers into the channel's buffer.
        std::vector<std::string> out;
        for (int i = 0; i < channel->Fields().NrReceiveFields(); ++i) {
            out.emplace_back(channel->Fields().Field(i));
        }
        return out;
    }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    // The start at 1000 ms matters to tests that name absolute ticks, such as 1350 in the polling
    // test.
    FakeClock clock{1000};
    std::unique_ptr<FileCallChannel> channel;
};

TEST_F(TransportTest, CallTextAndMarkerAreWrittenByteExact) {
    // Every field is followed by a separator, the last one too, and one NUL ends the text: 9 + 1 +
    // 1 + 1 + 1 + 1 + 2 + 1 + 1 makes 18 bytes. The s suffix on the expected literals keeps that
    // NUL in the comparison.
    auto ticket = SendCall({"AddPoiV01", "x", "5", "-3"});
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->Sequence(), 1u);
    EXPECT_EQ(root.Get(u"\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.4242.1.message"),
              "AddPoiV01|x|5|-3|\0"s);
    EXPECT_EQ(root.Get(u"\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.4242.1.finished"),
              "finish\n\0"s);

    // The second call takes number 2 and starts from an empty text, so nothing of the first call's
    // fields may show up in it.
    ticket = SendCall({"GetCurrentPositionV01"});
    std::string text =
        root.Get(u"\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.4242.2.message");
    EXPECT_EQ(text, "GetCurrentPositionV01|\0"s);
    // 21 letters and digits, the separator and the NUL. The write budgets of the full-device test
    // are built on this length.
    EXPECT_EQ(text.size(), 23u);
}

TEST_F(TransportTest, AnswerIsAwaitedAndReadUnderThePeersName) {
    EXPECT_EQ(channel->CallTextName(1), "TTNKS.TomTomNavigationServer.4242.1.message");
    EXPECT_EQ(channel->CallMarkerName(1), "TTNKS.TomTomNavigationServer.4242.1.finished");
    EXPECT_EQ(channel->AnswerTextName(1), "TomTomNavigationServer.TTNKS.4242.1.message");
    EXPECT_EQ(channel->AnswerMarkerName(1), "TomTomNavigationServer.TTNKS.4242.1.finished");

    auto ticket = SendCall({"GetApplicationVersionV01"});
    // IsReplyReady only looks and does not wait, so it can be asked between the two halves of the
    // answer.
    EXPECT_EQ(channel->IsReplyReady(*ticket), 0);
    root.Put(u"\\TomTom\\SdkFileCalls\\TomTomNavigationServer.TTNKS.4242.1.message", "0|5.1|77|");
    EXPECT_EQ(channel->IsReplyReady(*ticket), 0) << "the text alone is no answer";
    // An empty marker is enough: its presence counts, not its content.
    root.Put(u"\\TomTom\\SdkFileCalls\\TomTomNavigationServer.TTNKS.4242.1.finished", "");
    EXPECT_EQ(channel->IsReplyReady(*ticket), 1);

    // The ticket is moved away here, so everything that needs it has to come before this line.
    // Reading the answer also removes both of its files, as the checks below show.
    EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead);
    EXPECT_EQ(Fields(), (std::vector<std::string>{"0", "5.1", "77"}));
    EXPECT_FALSE(
        root.Exists(u"\\TomTom\\SdkFileCalls\\TomTomNavigationServer.TTNKS.4242.1.message"));
    EXPECT_FALSE(
        root.Exists(u"\\TomTom\\SdkFileCalls\\TomTomNavigationServer.TTNKS.4242.1.finished"));
    EXPECT_TRUE(root.Exists(u"\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.4242.1.message"))
        << "the program never removes its own call";
}

TEST_F(TransportTest, FailedSendStillConsumesItsNumber) {
    ASSERT_EQ(SendCall({"A"})->Sequence(), 1u);
    {
        // The block limits the faults to call B; the send after it has to work again.
        test::FaultInjectingFs faulty(root.Fs());
        faulty.FailOpensForWriting(true);
        EXPECT_EQ(SendCall({"B"}), nullptr);
    }
    // B took number 2 although nothing was sent, so C gets 3 and no number stands for two
    // different calls.
    EXPECT_EQ(channel->SequenceCounter(), 2u);
    auto ticket = SendCall({"C"});
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(ticket->Sequence(), 3u);
    EXPECT_TRUE(root.Exists(Path(channel->CallTextName(3))));
}

// A full device: the call text or its marker cannot be written whole. Nothing is left behind,
// no ticket is given, and the failure is told once when it starts and once when it ends, not
// at every call.
std::vector<bool> g_writeReports;

TEST_F(TransportTest, CallThatCannotBeWrittenWholeLeavesNothingAndIsToldOnce) {
    // The vector is at namespace scope because the sink captures nothing, and it outlives the
    // test, so it is emptied first.
    g_writeReports.clear();
    SetCallWriteSink([](bool failing) { g_writeReports.push_back(failing); });
    struct Case {
        const char* legend;
        std::int64_t writeBudget;  // bytes that fit on the device
    };
    test::FaultInjectingFs faulty(root.Fs());
    // The text takes 23 bytes and the marker 8, together 31. A budget of 0 or 10 fails within the
    // text, 23 leaves nothing for the marker, and 30 is one byte short of the whole.
    for (const Case& c :
         {Case{"no room at all", 0}, Case{"half the text", 10},
          Case{"the text but not its marker", 23}, Case{"the text and most of the marker", 30}}) {
        SCOPED_TRACE(c.legend);
        for (int tick = 0; tick < 3; ++tick) {
            // The budget is set anew before every call so that each of the three attempts meets
            // the same shortage.
            faulty.FailWritesAfter(c.writeBudget);
            EXPECT_EQ(SendCall({"GetCurrentPositionV01"}), nullptr);
        }
        // In the last two cases the text was already complete when the marker failed, so it has to
        // be removed again; a text without a marker must not stay behind.
        EXPECT_TRUE(Fs().Find(std::u16string(kCalls) + u"*").empty());
    }
    EXPECT_EQ(g_writeReports, std::vector<bool>{true}) << "told once, not at every call";

    // A negative budget lifts the limit.
    faulty.FailWritesAfter(-1);
    auto ticket = SendCall({"GetCurrentPositionV01"});
    ASSERT_NE(ticket, nullptr);
    EXPECT_EQ(root.Get(Path(channel->CallTextName(ticket->Sequence()))),
              "GetCurrentPositionV01|\0"s);
    // A second success in a row must add no report: the sink hears only of changes between failing
    // and working.
    SendCall({"GetCurrentPositionV01"});
    EXPECT_EQ(g_writeReports, (std::vector<bool>{true, false})) << "and once when it works again";
    // The sink is not part of the fixture, so it would stay installed for the tests that follow.
    SetCallWriteSink(nullptr);
}

TEST_F(TransportTest, AnswerFieldsTable) {
    struct Case {
        const char* legend;
        std::string answer;
        std::vector<std::string> fields;
    };
    // A field exists only once its separator has been read, and reading stops at the first line
    // feed or NUL. In the carriage return case the piece after the last separator is just the
    // return, so it is dropped like any unfinished piece. The literal with the NUL is written in
    // two parts because "\05" would be read as one octal escape.
    const Case cases[] = {
        {"one field", "0|", {"0"}},
        {"two fields", "0|12|", {"0", "12"}},
        {"text after the last separator is no field", "0|12", {"0"}},
        {"only the first line", "0|1|\n2|3|", {"0", "1"}},
        {"carriage return before the line feed", "0|7|\r\n", {"0", "7"}},
        {"reading ends at a NUL",
         "0|1|\0"
         "5|6|"s,
         {"0", "1"}},
        {"empty fields count", "3|||", {"3", "", ""}},
    };
    std::uint32_t seq = 0;
    for (const Case& c : cases) {
        auto ticket = SendCall({"GetDataSetInfoV01"});
        ASSERT_NE(ticket, nullptr);
        seq = ticket->Sequence();
        // The answer is complete before the reply is asked for, so the table runs without any
        // waiting.
        PutAnswer(seq, c.answer);
        EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead) << c.legend;
        EXPECT_EQ(Fields(), c.fields) << c.legend;
    }
}

TEST_F(TransportTest, AnswerWithoutSeparatorShowsTheSdkErrorAndHasNoFields) {
    // Neither answer holds a separator, so neither has a field. The status is still kRead because
    // the file itself was read; only the message box and the field count of 0 tell that the answer
    // was useless.
    for (const std::string& answer : {"garbage\n"s, ""s}) {
        auto ticket = SendCall({"GetCurrentPositionV01"});
        PutAnswer(ticket->Sequence(), answer);
        // This comes before ReceiveReply because the box is shown during that call.
        boxes.Expect();
        EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead);
        EXPECT_EQ(channel->Fields().NrReceiveFields(), 0);
        auto shown = boxes.Take();
        ASSERT_EQ(shown.size(), 1u);
        EXPECT_EQ(shown[0].text, u"iArguments->NrReceiveFields ()>0");
        EXPECT_EQ(shown[0].caption, u"SDK ERROR!");
        EXPECT_EQ(shown[0].flags, unsigned{kMbIconError | kMbOk});
    }
}

TEST_F(TransportTest, AnswerWithThirtyOneSeparatorsUsesTheHeapTable) {
    std::string answer;
    std::vector<std::string> expected;
    // The loop gives f0 to f30, which is 31 fields and so 31 separators, the first count that no
    // longer fits the inline table.
    for (int i = 0; i < 31; ++i) {
        expected.push_back("f" + std::to_string(i));
        answer += expected.back() + "|";
    }
    auto ticket = SendCall({"X"});
    PutAnswer(ticket->Sequence(), answer + "\n");
    channel->ReceiveReply(std::move(ticket));
    // The channel hands out its arguments by their base type, and the cast reaches the members
    // that tell about the buffers. The reference stays good for the second reply below, as the
    // channel keeps using the same object.
    auto& args = dynamic_cast<DelimitedArguments&>(channel->Fields());
    EXPECT_TRUE(args.UsesHeapFieldTable());
    EXPECT_EQ(Fields(), expected);

    // 30 separators stay in the inline table.
    ticket = SendCall({"X"});
    // The last f begins the field f30, so cutting there leaves f0 to f29, each with its separator.
    PutAnswer(ticket->Sequence(), answer.substr(0, answer.rfind('f')));
    channel->ReceiveReply(std::move(ticket));
    // The heap table of the previous answer must be gone, not merely unused.
    EXPECT_FALSE(args.UsesHeapFieldTable());
    EXPECT_EQ(channel->Fields().NrReceiveFields(), 30);
}

TEST_F(TransportTest, LargeAnswerGoesToAHeapBufferOneByteLargerThanTheFile) {
    // 2 bytes for the leading field, 4997 letters and the closing separator make 5000; the buffer
    // takes one byte more for the terminator.
    std::string answer = "0|" + std::string(4997, 'a') + "|";
    ASSERT_EQ(answer.size(), 5000u);
    auto ticket = SendCall({"X"});
    PutAnswer(ticket->Sequence(), answer);
    channel->ReceiveReply(std::move(ticket));
    auto& args = dynamic_cast<DelimitedArguments&>(channel->Fields());
    EXPECT_EQ(args.HeapCapacity(), 5001u);
    ASSERT_EQ(args.NrReceiveFields(), 2);
    EXPECT_EQ(std::string(args.Field(1)), std::string(4997, 'a'));
}

TEST_F(TransportTest, AnswersAroundTheInlineSizeAreReadWhole) {
    // Up to 1022 bytes the inline buffer holds the answer; from 1023 bytes on a heap buffer of
    // the file's size + 1 does, so the terminator always fits.
    for (std::size_t size : {1022u, 1023u, 1024u}) {
        // The leading 0, its separator and the closing separator are the 3 bytes taken off, so
        // 1022 gives a second field of 1019 letters. A terminator placed one byte too early would
        // shorten or lose that field.
        std::string answer = "0|" + std::string(size - 3, 'b') + "|";
        auto ticket = SendCall({"X"});
        PutAnswer(ticket->Sequence(), answer);
        channel->ReceiveReply(std::move(ticket));
        ASSERT_EQ(channel->Fields().NrReceiveFields(), 2) << size;
        EXPECT_EQ(std::string(channel->Fields().Field(1)).size(), size - 3) << size;
    }
}

TEST_F(TransportTest, ReplyWaitPollsEveryHundredMillisecondsUntilTheMarker) {
    auto ticket = SendCall({"GetApplicationVersionV01"});
    // The number is copied because the ticket has been moved away by the time the hook runs.
    const std::uint32_t seq = ticket->Sequence();
    clock.SetSleepHook([&](std::uint32_t tick) {
        if (tick >= 1350) {
            PutAnswer(seq, "0|");
        }
    });
    EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead);
    // The hook refers to locals of this test, so it must be taken out before they go.
    clock.SetSleepHook(nullptr);
    // The clock starts at 1000 and the hook sees 1100, 1200, 1300 and 1400. Only the last is at or
    // past 1350, so the answer is found after four sleeps of 100 ms.
    EXPECT_EQ(clock.TotalSlept(), 400u);
    EXPECT_EQ(Fields(), std::vector<std::string>{"0"});
}

TEST_F(TransportTest, ReplyWaitEndsAtItsLimitAndTheChannelCarriesOn) {
    auto ticket = SendCall({"AddPoiV01"});
    EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kTimedOut);
    // The wait may run over its limit by a poll or so but must not stop short of it.
    EXPECT_GE(clock.TotalSlept(), FileCallChannel::kDefaultReplyLimitMs);
    EXPECT_LT(clock.TotalSlept(), FileCallChannel::kDefaultReplyLimitMs + 200);
    EXPECT_EQ(channel->Fields().NrReceiveFields(), 0);

    // A late answer to the abandoned call is never taken for the next one.
    PutAnswer(1, "7|");
    ticket = SendCall({"AddPoiV01"});
    ASSERT_EQ(ticket->Sequence(), 2u);
    PutAnswer(2, "0|");
    EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kRead);
    EXPECT_EQ(Fields(), std::vector<std::string>{"0"});
    // The late answer is neither read nor removed, because the channel looks only for the files
    // carrying the current ticket's number.
    EXPECT_TRUE(root.Exists(Path(channel->AnswerTextName(1))));
}

// The navigator removes a call as it reads it: a call still there when the wait runs out was
// never taken, and is withdrawn so that a late navigator cannot act on it after the program
// has given up; a call that is gone was taken, and may have been acted on.
TEST_F(TransportTest, ReplyWaitThatRunsOutTellsATakenCallFromOneNeverSeen) {
    struct Case {
        const char* legend;
        int takenAtMs;  // -1: never taken
        ReplyStatus status;
    };
    for (const Case& c : {Case{"never taken", -1, ReplyStatus::kTimedOut},
                          Case{"taken at once", 0, ReplyStatus::kUnanswered},
                          Case{"taken just before the limit", 29800, ReplyStatus::kUnanswered}}) {
        SCOPED_TRACE(c.legend);
        auto ticket = SendCall({"AddPoiV01", "Cams", "1", "2"});
        const std::uint32_t seq = ticket->Sequence();
        // The fake clock runs on from case to case, so the moment of taking is measured from the
        // start of each wait and not as an absolute tick.
        const std::uint32_t start = GetTickCount();
        clock.SetSleepHook([&](std::uint32_t tick) {
            // The sign is tested first, since -1 cast to unsigned would turn into a huge delay.
            // With 0 the call is taken at the first sleep, as the hook does not run earlier.
            if (c.takenAtMs >= 0 && tick - start >= static_cast<std::uint32_t>(c.takenAtMs)) {
                Fs().Delete(Path(channel->CallTextName(seq)));
                Fs().Delete(Path(channel->CallMarkerName(seq)));
            }
        });
        EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), c.status);
        clock.SetSleepHook(nullptr);
        // The files are gone in every case, but by different hands: the channel withdraws a call
        // never taken, while the hook has deleted the others. Only the status tells the two apart.
        EXPECT_FALSE(root.Exists(Path(channel->CallTextName(seq))));
        EXPECT_FALSE(root.Exists(Path(channel->CallMarkerName(seq))));
        EXPECT_EQ(channel->Fields().NrReceiveFields(), 0);
    }
}

TEST_F(TransportTest, MarkerWithoutAnswerTextLeavesNoFieldsAndNoMessage) {
    auto ticket = SendCall({"X"});
    // The marker ends the wait, and only then does the text turn out to be missing. That gives
    // kUnreadable and not a timeout, and the marker stays where it is.
    root.Put(Path(channel->AnswerMarkerName(1)), std::string(kCompletionMarker));
    EXPECT_EQ(channel->ReceiveReply(std::move(ticket)), ReplyStatus::kUnreadable);
    EXPECT_EQ(channel->Fields().NrReceiveFields(), 0);
    EXPECT_TRUE(root.Exists(Path(channel->AnswerMarkerName(1))));
    // A null ticket, which is what a failed Send gives, gets a status of its own and needs no
    // check by the caller.
    EXPECT_EQ(channel->ReceiveReply(nullptr), ReplyStatus::kNoTicket);
}

TEST_F(TransportTest, ReplyingChannelReusesTheIncomingNumberAndGivesNoTicket) {
    SendCall({"A"});
    SendCall({"B"});
    // Two calls have brought the counter to 2. The reply takes over the number 7 of the call it
    // answers, and the counter follows it.
    channel->BeginReply(CallTicket(7));
    ASSERT_TRUE(channel->AddField("0"));
    // Null is no failure here, as a reply has no answer to wait for. Success shows only in the
    // file checked next.
    EXPECT_EQ(channel->Send(), nullptr);
    EXPECT_TRUE(root.Exists(Path(channel->CallTextName(7))));
    EXPECT_EQ(channel->SequenceCounter(), 7u);
}

TEST_F(TransportTest, NamesTooLongForAFileNameSendNothing) {
    // The own name is cut to 255 characters, yet with the peer's 255 and the dot between them the
    // file name already needs 511. Send has to give up without writing a file under a shortened
    // name.
    auto longChannel = FileCallChannel::Create(std::string(300, 'o'), std::string(255, 'p'), 1);
    EXPECT_EQ(std::string(longChannel->OwnName()).size(), 255u);
    longChannel->BeginCall();
    ASSERT_TRUE(longChannel->AddField("X"));
    EXPECT_EQ(longChannel->Send(), nullptr);
    EXPECT_TRUE(root.Fs().Find(u"\\TomTom\\SdkFileCalls\\*.*").empty());
}

TEST(DelimitedArgumentsTest, TextGrowsFromInlineToHeapInSteps) {
    DelimitedArguments args;
    // With its separator this takes 1001 bytes. The 21 letters added next bring it to 1023, which
    // with the NUL fills the inline 1024 exactly.
    const std::string big(1000, 'a');
    ASSERT_TRUE(args.Append(big.c_str()));
    EXPECT_EQ(args.HeapCapacity(), 0u) << "1001 bytes and the NUL fit inline";
    ASSERT_TRUE(args.Append(std::string(21, 'b').c_str()));
    EXPECT_EQ(args.HeapCapacity(), 0u) << "1023 bytes and the NUL still fit";
    // Even an empty field costs its separator: 1024 bytes and the NUL need 1025, so the text moves
    // to a heap buffer of 2048.
    ASSERT_TRUE(args.Append(""));
    EXPECT_EQ(args.HeapCapacity(), 2048u);
    // 1024 more bytes make 2048, and the NUL again forces one step of 1024, to 3072.
    ASSERT_TRUE(args.Append(std::string(1023, 'c').c_str()));
    EXPECT_EQ(args.HeapCapacity(), 3072u);
    const std::string huge(5000, 'd');
    // One append may need several steps at once: the text grows to 7049 bytes here. The exact
    // capacity is left open below, only that it exceeds the text and is a multiple of 1024.
    ASSERT_TRUE(args.Append(huge.c_str()));
    const std::string expected =
        big + "|" + std::string(21, 'b') + "||" + std::string(1023, 'c') + "|" + huge + "|";
    EXPECT_EQ(std::string(args.Data()), expected);
    EXPECT_GT(args.HeapCapacity(), expected.size());
    EXPECT_EQ(args.HeapCapacity() % 1024, 0u);
    args.Split();
    ASSERT_EQ(args.NrReceiveFields(), 5);
    EXPECT_EQ(std::string(args.Field(4)), huge);
    // An index outside the fields, on either side, gives an empty text and not null, so callers
    // can use the result directly.
    EXPECT_STREQ(args.Field(5), "") << "outside the fields";
    EXPECT_STREQ(args.Field(-1), "");
    args.Clear();
    EXPECT_EQ(args.HeapCapacity(), 0u);
    EXPECT_STREQ(args.Data(), "");
}

TEST(DelimitedArgumentsTest, FieldsCannotCarryTheSeparatorOrLineBreaks) {
    DelimitedArguments args;
    // Each of the three characters turns into an underscore. Otherwise one field would arrive as
    // several, or the rest of the call would be lost behind a line break.
    ASSERT_TRUE(args.Append("a|b\nc\rd"));
    EXPECT_STREQ(args.Data(), "a_b_c_d|");
}

TEST(DelimitedArgumentsTest, ReserveGivesAnEmptyHeapBuffer) {
    DelimitedArguments args;
    ASSERT_TRUE(args.Append("old"));
    // Reserve drops the old text and its fields, so it has to come before the buffer is filled,
    // not after.
    EXPECT_EQ(args.Reserve(4096), 1);
    EXPECT_EQ(args.HeapCapacity(), 4096u);
    EXPECT_EQ(args.DataCapacity(), 4096u);
    EXPECT_STREQ(args.Data(), "");
    EXPECT_EQ(args.NrReceiveFields(), 0);
}

TEST(ParseDecimalTest, Table) {
    struct Case {
        const char* legend;
        const char* text;
        std::int32_t value;
    };
    // Blanks are skipped only in front of the sign, and digits must follow the sign at once.
    // 4294967297 is 2 to the power of 32 plus 1, so the wrapped result is 1.
    const Case cases[] = {
        {"plain", "42", 42},
        {"digits up to the first other byte", "12abc", 12},
        {"letters only", "abc", 0},
        {"empty", "", 0},
        {"space then minus", " -7", -7},
        {"tab then plus, separator after", "\t+42|", 42},
        {"spaces and tabs mixed", " \t 5", 5},
        {"sign alone", "-", 0},
        {"space after the sign ends it", "- 5", 0},
        {"largest", "2147483647", 2147483647},
        {"smallest", "-2147483648", INT32_MIN},
        {"overlong wraps instead of trapping", "4294967297", 1},
        {"leading zeros", "007", 7},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseDecimal(c.text), c.value) << c.legend;
    }
    // Only two characters are referred to, so the 3 behind them must not be read.
    EXPECT_EQ(ParseDecimal(FixedTextRef("123", 2)), 12) << "the referring text's own length";
    EXPECT_EQ(ParseDecimal(static_cast<const char*>(nullptr)), 0);
}

TEST(FixedTextTest, FormatsAndRefusesWhatDoesNotFit) {
    FixedText text;
    EXPECT_TRUE(text.Format("%s.%s.%u.%u.message", "A", "B", 1u, 22u));
    EXPECT_STREQ(text.Buffer(), "A.B.1.22.message");
    EXPECT_EQ(text.Length(), 16u);
    // Format reports the misfit but keeps the first 255 characters, so a caller that ignores the
    // result would go on with a cut text.
    EXPECT_FALSE(text.Format("%s", std::string(300, 'x').c_str()));
    EXPECT_EQ(text.Length(), 255u);
}

class ExchangeFolderTest : public ::testing::Test {
  protected:
    // The platform is set for the whole process, so it is reset even after a test that stopped at
    // a failed ASSERT.
    void TearDown() override { ResetCurrentPlatform(); }
    void Smartphone() { SetCurrentPlatform({kPlatformWinCe, true, "Smartphone"}); }
    test::TempDeviceRoot root;
};

TEST_F(ExchangeFolderTest, IsSmartphoneTable) {
    struct Case {
        const char* legend;
        PlatformInfo platform;
        int expected;
    };
    // Three things must hold together: platform number 3, a query that succeeded, and a text
    // containing Smartphone or SmartPhone with exactly these capitals.
    const Case cases[] = {
        {"handheld", {3, true, "PocketPC"}, 0},
        {"smartphone", {3, true, "Smartphone"}, 1},
        {"other spelling", {3, true, "SmartPhone"}, 1},
        {"inside a longer text", {3, true, "MS SmartPhone 2003"}, 1},
        {"lower case is not recognised", {3, true, "smartphone"}, 0},
        {"query failed", {3, false, "Smartphone"}, 0},
        {"other platform", {2, true, "Smartphone"}, 0},
    };
    for (const Case& c : cases) {
        SetCurrentPlatform(c.platform);
        EXPECT_EQ(IsSmartphone(), c.expected) << c.legend;
    }
    ResetCurrentPlatform();
    EXPECT_EQ(IsSmartphone(), 0) << "this platform";
}

TEST_F(ExchangeFolderTest, NavigatorRootOnAHandheldIsAlwaysTheFixedOne) {
    // The folder on the card would be found by the smartphone's search; a handheld does not
    // search.
    root.Put(u"\\Storage Card\\TomTom\\x", "");
    EXPECT_EQ(NavigatorRoot(), u"\\TomTom\\");
    EXPECT_EQ(FileCallsFolder(), u"\\TomTom\\SdkFileCalls\\");
}

TEST_F(ExchangeFolderTest, SmartphoneLooksForTheFirstRootFolderWithTomTom) {
    Smartphone();
    EXPECT_EQ(NavigatorRoot(), u"\\TomTom\\") << "nothing found";
    // The folders before the card each fail for one reason: the first is hidden by its leading
    // dot, the second holds no TomTom, and the TomTom in the root is a file. The Zed folder would
    // fit but comes after the card.
    root.Put(u"\\.hidden\\TomTom\\x", "");
    root.Put(u"\\Apps\\other\\x", "");
    root.Put(u"\\TomTom", "a file, not a folder");
    root.Put(u"\\Storage Card\\TomTom\\x", "");
    root.Put(u"\\Zed\\TomTom\\x", "");
    EXPECT_EQ(NavigatorRoot(), u"\\Storage Card\\TomTom\\");
    EXPECT_EQ(FileCallsFolder(), u"\\Storage Card\\TomTom\\SdkFileCalls\\");

    // This fixture installs no clock, so the test brings its own and takes it out again at the
    // end.
    FakeClock clock;
    SetCurrentClock(&clock);
    auto channel = FileCallChannel::Create("TTNKS", "TomTomNavigationServer", 9);
    channel->BeginCall();
    ASSERT_TRUE(channel->AddField("X"));
    EXPECT_NE(channel->Send(), nullptr);
    EXPECT_TRUE(root.Exists(
        u"\\Storage Card\\TomTom\\SdkFileCalls\\TTNKS.TomTomNavigationServer.9.1.finished"));
    SetCurrentClock(nullptr);
}

TEST_F(ExchangeFolderTest, ExistingTomTomFolderWinsOnASmartphone) {
    Smartphone();
    // With the fixed folder present the search is not needed, so the card's folder is ignored.
    root.Put(u"\\TomTom\\x", "");
    root.Put(u"\\Storage Card\\TomTom\\x", "");
    EXPECT_EQ(NavigatorRoot(), u"\\TomTom\\");
}

}  // namespace
}  // namespace ks
