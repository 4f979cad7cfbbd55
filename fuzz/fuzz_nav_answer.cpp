// The navigator's answers from anywhere: the file channel reads them and the requests take them
// apart without crashing, and what comes out agrees with a plain reading of the bytes.
//
// The first input byte chooses what is asked (low three bits) and whether the navigator writes
// its completion marker (not when both top bits are set); the rest is the answer file, written
// before the call under the number the call will use (and the next one, for the repeated delete).

#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "navlink/call_channel.h"
#include "navlink/exchange_folder.h"
#include "navlink/exchange_protocol.h"
#include "navlink/fixed_text.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/message_box.h"
#include "platform/text.h"

namespace {

// Answers a box at once with the button FirstButton picks for its flags, so a request that shows
// one goes on without a user.
class SilentBoxes final : public ks::MessageBoxes {
  public:
    int Show(ks::WindowHandle, std::u16string_view, std::u16string_view, unsigned flags) override {
        return ks::FirstButton(flags);
    }
};

// Declared ahead because the exit handler set up in World's constructor has to reach the folder
// through TheWorld(): std::atexit takes a plain function, so the lambda can't capture this.
struct World;
World& TheWorld();

// The setting that every input shares, built once. The file system, clock and boxes are registered
// by pointer and the sleep hook captures this, so the object must stay where it is for as long as
// requests can run.
struct World {
    World() {
        // Memory-backed when there is one: every input writes and removes a few files.
        char shm[] = "/dev/shm/ks-fuzz-nav-XXXXXX";
        // mkdtemp overwrites the X's of its argument in place, so the fallback has its own
        // writable array rather than reusing the one the first try was given.
        char tmp[] = "/tmp/ks-fuzz-nav-XXXXXX";
        const char* dir = ::mkdtemp(shm);
        if (dir == nullptr) {
            dir = ::mkdtemp(tmp);
        }
        if (dir == nullptr) {
            std::abort();
        }
        folder = dir;
        // Runs at normal exit, long after the constructor has returned, so TheWorld() hands back
        // the finished object there instead of building another.
        std::atexit([] { std::filesystem::remove_all(TheWorld().folder); });
        fs = new ks::HostFileSystem(dir);
        ks::SetFileSystem(fs);
        ks::SetCurrentClock(&clock);
        // Waits for a missing answer poll a few times, not hundreds: time runs faster.
        clock.SetSleepHook([this](std::uint32_t) { clock.Advance(95); });
        ks::SetCurrentMessageBoxes(&boxes);
        // The requests look for the navigator by its window, so one with its class and title is
        // put up before the first call.
        windows.AddWindow(std::u16string(ks::kNavigatorWindowClass),
                          std::u16string(ks::kNavigatorWindowTitle));
        auto created = ks::FileCallChannel::Create(ks::kOwnPartyName, ks::kNavigatorPartyName, 77);
        // The plain pointer is taken before ownership moves to ReplaceNavChannel below, where
        // created becomes empty. It stays good only while that channel isn't replaced again.
        channel = created.get();
        // A missing answer costs a few polls rather than the full limit.
        channel->SetReplyLimitMs(200);
        ks::ReplaceNavChannel(std::move(created));
    }
    std::string folder;
    ks::HostFileSystem* fs;
    ks::FakeClock clock{1000};
    SilentBoxes boxes;
    ks::FakeWindowSystem windows;
    ks::FileCallChannel* channel;
};

// The object is created on first use and never deleted, so the exit handler and the registered
// pointers still find it while the process shuts down.
World& TheWorld() {
    static World* world = new World;
    return *world;
}

// Aborts instead of using assert, so a failed check also stops a build with NDEBUG set.
void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

std::u16string CallsPath(const std::string& name) {
    return ks::PrepareExchangePath(name);
}

// The file closes when this returns, so the bytes are in place before the call that reads them
// starts.
void Put(const std::string& name, std::string_view bytes) {
    auto file = ks::Fs().Open(CallsPath(name), ks::OpenMode::kCreateTruncate);
    Check(file != nullptr);
    Check(file->Write(bytes.data(), bytes.size()) == static_cast<std::int64_t>(bytes.size()));
}

// Skips blanks, takes one optional sign, then reads digits up to the first other character: "
// -12x" gives -12 and a text without digits gives 0. The sum is unsigned so that too many digits
// wrap instead of overflowing a signed value: "4294967295" gives -1.
std::int32_t PlainDecimal(const std::string& text) {
    std::size_t i = 0;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) {
        ++i;
    }
    bool negative = false;
    if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
        negative = text[i] == '-';
        ++i;
    }
    std::uint32_t value = 0;
    for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i) {
        value = value * 10u + static_cast<std::uint32_t>(text[i] - '0');
    }
    return static_cast<std::int32_t>(negative ? 0u - value : value);
}

// The result a request must give for an answer whose marker appeared.
int ExpectedResult(const std::vector<std::string>& fields, std::initializer_list<int> accepted) {
    const int count = static_cast<int>(fields.size());
    bool ok = false;
    for (int a : accepted) {
        ok = ok || a == count;
    }
    if (!ok) {
        return ks::NavErrBadAnswer;
    }
    // There is a first field here, because each accepted count is at least 1 and the count has
    // just matched one of them.
    const std::int32_t result = PlainDecimal(fields[0]);
    // Success must bring its data. Where 1 or 3 fields are accepted, a lone "0" is a bad answer
    // while a lone "5" is the result 5; where only 1 is accepted, a lone "0" is success.
    if (result == 0 && count == 1 && accepted.size() > 1) {
        return ks::NavErrBadAnswer;
    }
    return result;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) {
        return 0;
    }
    World& w = TheWorld();
    // A first byte of 0x45 asks for mode 5 with the marker, and 0xC5 asks for the same without it.
    const unsigned mode = data[0] & 7u;
    const bool marker = (data[0] & 0xC0u) != 0xC0u;
    const std::string_view answer(reinterpret_cast<const char*>(data + 1), size - 1);
    // The plain reading of the answer's fields, not the channel's own.
    const std::vector<std::string> fields = ks::SplitExchangeFields(answer);

    // Removes what the previous input left, so that a call can't pick up an old answer or marker.
    // The channel and its counter live on from input to input.
    ks::ClearFileCalls();
    // The counter holds the last number used, so with 100 there the files go under 101 and 102.
    const std::uint32_t next = w.channel->SequenceCounter() + 1;
    for (std::uint32_t seq : {next, next + 1}) {
        // Mode 7 leaves out the answer text but may still write the marker, which makes an answer
        // that is announced and can't be read.
        if (mode != 7) {
            Put(w.channel->AnswerTextName(seq), answer);
        }
        if (marker) {
            Put(w.channel->AnswerMarkerName(seq), ks::kCompletionMarker);
        }
    }

    switch (mode) {
        case 0:
        case 7: {
            w.channel->BeginCall();
            Check(w.channel->AddField(ks::kNavGetCurrentPosition));
            const ks::ReplyStatus status = w.channel->ReceiveReply(w.channel->Send());
            const ks::Arguments& got = w.channel->Fields();
            // Without the marker the answer doesn't count, even when its text is already there:
            // the call must time out and yield no fields.
            if (!marker) {
                Check(status == ks::ReplyStatus::kTimedOut && got.NrReceiveFields() == 0);
            } else if (mode == 7) {
                Check(status == ks::ReplyStatus::kUnreadable && got.NrReceiveFields() == 0);
            } else {
                Check(status == ks::ReplyStatus::kRead);
                Check(got.NrReceiveFields() == static_cast<int>(fields.size()));
                for (int i = 0; i < got.NrReceiveFields(); ++i) {
                    // Compares both the split into fields and the number read from each, so text
                    // that isn't a number is checked too.
                    Check(fields[static_cast<std::size_t>(i)] == got.Field(i));
                    Check(ks::ParseDecimal(got.Field(i)) ==
                          PlainDecimal(fields[static_cast<std::size_t>(i)]));
                }
            }
            break;
        }
        case 1: {
            ks::NavVersion v{};
            // Marks the caller's struct with known values, so the failure branch can tell that
            // nothing was written to it. The 4 bytes include the terminator.
            std::memcpy(v.text, "old", 4);
            v.build = -8;
            const int result = ks::NavGetApplicationVersion(v);
            Check(result == (marker ? ExpectedResult(fields, {1, 3}) : ks::NavErrTimeout));
            Check(v.text[sizeof v.text - 1] == '\0');
            if (result == 0) {
                // Compares only what fits in front of the terminator, since a longer version text
                // is cut to the size of the field.
                Check(std::strncmp(v.text, fields[1].c_str(), sizeof v.text - 1) == 0);
                Check(v.build == PlainDecimal(fields[2]));
            } else {
                Check(std::strcmp(v.text, "old") == 0 && v.build == -8);
            }
            break;
        }
        case 2: {
            ks::NavDataSet ds{};
            ks::CopyCut(ds.name, u"Old");
            ds.firstValue = 11;
            ds.secondValue = 12;
            const int result = ks::NavGetDataSetInfo(ds);
            Check(result == (marker ? ExpectedResult(fields, {1, 5}) : ks::NavErrTimeout));
            Check(ds.name[127] == u'\0' && ds.path[127] == u'\0');
            if (result == 0) {
                Check(ds.firstValue == PlainDecimal(fields[3]) &&
                      ds.secondValue == PlainDecimal(fields[4]));
            } else if (result == ks::NavErrTimeout) {
                // A timeout leaves the caller's data set as it was.
                Check(ks::FieldView(ds.name) == u"Old" && ds.secondValue == 12);
            } else {
                // Any other failure has already cleared the name, the path and the second value,
                // while the first value keeps the caller's 11. A caller can't count on its old
                // contents after such a result.
                Check(ds.name[0] == u'\0' && ds.path[0] == u'\0' && ds.firstValue == 11 &&
                      ds.secondValue == 0);
            }
            break;
        }
        case 3: {
            std::int32_t status = -77;
            // Four different values, in the order x, y, heading, speed, so a swapped or partly
            // written position shows up below.
            ks::NavPosition pos{-1, -2, -3, -4};
            const int result = ks::NavGetCurrentPosition(status, pos);
            Check(result == (marker ? ExpectedResult(fields, {1, 6}) : ks::NavErrTimeout));
            if (result == 0) {
                // The answer gives speed before heading, the reverse of their order in the struct,
                // so the indexes 4 and 5 are not interchangeable.
                Check(status == PlainDecimal(fields[1]) && pos.speed == PlainDecimal(fields[4]) &&
                      pos.heading == PlainDecimal(fields[5]));
            } else {
                Check(status == -77 && pos.x == -1 && pos.y == -2 && pos.heading == -3 &&
                      pos.speed == -4);
            }
            break;
        }
        case 4:
            Check(ks::NavAddPoi(u"Speedcams", 1, 2) ==
                  (marker ? ExpectedResult(fields, {1}) : ks::NavErrTimeout));
            break;
        case 5:
            // Both tries find the same answer.
            Check(ks::NavDeleteClosestPoi(u"Speedcams", 1, 2) ==
                  (marker ? ExpectedResult(fields, {1}) : ks::NavErrTimeout));
            break;
        // Only mode 6 gets here, as three bits give 0 to 7 and the other values have their own
        // cases.
        default:
            Check(ks::NavBringToForeground() ==
                  (marker ? ExpectedResult(fields, {1}) : ks::NavErrTimeout));
            break;
    }
    return 0;
}
