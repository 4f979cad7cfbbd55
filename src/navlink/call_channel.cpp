/*
 * Exchanges calls and answers with the navigator as pairs of files: a text, and a marker whose
 * presence says the text is complete. Send writes the composed fields under the next sequence
 * number and gives a ticket; ReceiveReply polls for the answer's marker, reads the text into the
 * same field list and removes both files. Call and answer share that one list, so the call's
 * fields are gone once the answer is read. MakeAnswerRoom has to run before the read and
 * TakeAnswer after it.
 */
#include "navlink/call_channel.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "navlink/exchange_folder.h"
#include "navlink/fixed_text.h"
#include "platform/clock.h"
#include "platform/device_fs.h"
#include "platform/message_box.h"
#include "platform/process.h"
#include "platform/text.h"

namespace ks {
namespace {

void CopyName(char (&field)[FileCallChannel::kPartyNameBytes], std::string_view name) {
    std::size_t n = std::min(name.size(), FileCallChannel::kPartyNameBytes - 1);
    std::memcpy(field, name.data(), n);
    field[n] = '\0';
    // A name is NUL-terminated text: anything after an embedded NUL is not part of it.
}

// Own name "a", peer "b", process 7 and call 3 give "a.b.7.3.message". When formatting fails the
// result is empty, which the file helpers below take as no file.
std::string FormatName(const char* writer, const char* reader, std::uint32_t pid,
                       std::uint32_t sequence, const char* kind) {
    FixedText text;
    if (!text.Format("%s.%s.%u.%u.%s", writer, reader, pid, sequence, kind)) {
        return {};
    }
    return std::string(text.Buffer(), text.Length());
}

std::unique_ptr<File> CreateExchangeFile(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    return Fs().Open(PrepareExchangePath(name), OpenMode::kCreateTruncate);
}

std::unique_ptr<File> OpenExchangeFile(const std::string& name) {
    if (name.empty()) {
        return nullptr;
    }
    return Fs().Open(PrepareExchangePath(name), OpenMode::kRead);
}

void DeleteExchangeFile(const std::string& name) {
    if (!name.empty()) {
        Fs().Delete(ExchangePath(name));
    }
}

CallWriteSink g_callWriteSink = nullptr;

}  // namespace

void SetCallWriteSink(CallWriteSink sink) {
    g_callWriteSink = sink;
}

ComposingCallChannel::ComposingCallChannel(std::unique_ptr<Arguments> fields)
    : fields_(std::move(fields)) {}

void ComposingCallChannel::BeginCall() {
    replying_ = false;
    fields_->Clear();
}

void ComposingCallChannel::BeginReply(const CallTicket& incoming) {
    replying_ = true;
    fields_->Clear();
    // NextSequence counts up before it returns: for incoming call 8 the counter becomes 7 and the
    // next Send uses 8. Own calls made later go on from there.
    sequence_ = incoming.Sequence() - 1;
}

bool ComposingCallChannel::AddField(const char* text) {
    return fields_->Append(text);
}

bool ComposingCallChannel::AwaitReply(const CallTicket& ticket) {
    const std::uint32_t start = GetTickCount();
    while (IsReplyReady(ticket) == 0) {
        // The marker is looked for before the time is checked, so even a limit of 0 gets one look.
        // The unsigned difference stays right across a wrap of the tick counter.
        if (GetTickCount() - start >= replyLimitMs_) {
            fields_->Clear();
            return false;
        }
        SleepMs(kReplyPollMs);
    }
    return true;
}

std::size_t MakeAnswerRoom(Arguments& arguments, std::int64_t answerBytes) {
    // One byte more than the answer, for the terminator; a negative size counts as an empty
    // answer. 5000 bytes reserve 5001 and give room for 5000, while 100 bytes stay inline with
    // room for 1023. If Reserve fails, a long answer is cut to what the present buffer holds.
    const std::size_t size =
        static_cast<std::size_t>(std::min<std::int64_t>(std::max<std::int64_t>(answerBytes, 0),
                                                        FileCallChannel::kMaxAnswerBytes)) +
        1;
    std::size_t limit = DelimitedArguments::kInlineText;
    if (size >= DelimitedArguments::kInlineText && arguments.Reserve(size) == 1) {
        limit = size;
    }
    // Whatever happened above, never hand out more than the buffer we hold.
    return std::min(limit, arguments.DataCapacity()) - 1;
}

void TakeAnswer(Arguments& arguments, std::size_t got) {
    char* buffer = arguments.Data();
    got = std::min(got, arguments.DataCapacity() - 1);
    const void* lineFeed = std::memchr(buffer, '\n', got);
    // The line feed itself is kept: "ab\ncd" is cut to the three bytes "ab\n". The search is
    // bounded by got because the buffer has no terminator yet.
    const std::size_t length =
        lineFeed != nullptr
            ? static_cast<std::size_t>(static_cast<const char*>(lineFeed) - buffer) + 1
            : got;
    buffer[length] = '\0';
    arguments.Split();
    if (arguments.NrReceiveFields() < 1) {
        ShowMessageBox(0, u"iArguments->NrReceiveFields ()>0", u"SDK ERROR!", kMbIconError | kMbOk);
    }
}

FileCallChannel::FileCallChannel(std::unique_ptr<Arguments> arguments, std::string_view ownName,
                                 std::string_view peerName, std::uint32_t processId)
    : ComposingCallChannel(std::move(arguments)), processId_(processId) {
    CopyName(ownName_, ownName);
    CopyName(peerName_, peerName);
}

FileCallChannel::~FileCallChannel() = default;

std::unique_ptr<FileCallChannel> FileCallChannel::Create(std::string_view ownName,
                                                         std::string_view peerName,
                                                         std::uint32_t processId) {
    std::unique_ptr<Arguments> arguments(new (std::nothrow) DelimitedArguments('|'));
    if (!arguments) {
        return nullptr;
    }
    return std::unique_ptr<FileCallChannel>(
        new (std::nothrow) FileCallChannel(std::move(arguments), ownName, peerName, processId));
}

std::unique_ptr<FileCallChannel> FileCallChannel::Create(std::string_view ownName,
                                                         std::string_view peerName) {
    return Create(ownName, peerName, CurrentProcessId());
}

std::string FileCallChannel::CallTextName(std::uint32_t sequence) const {
    return FormatName(ownName_, peerName_, processId_, sequence, "message");
}
std::string FileCallChannel::CallMarkerName(std::uint32_t sequence) const {
    return FormatName(ownName_, peerName_, processId_, sequence, "finished");
}
// Only the names change places. The process number stays the caller's, so the answer to a call is
// found by the caller's own process and sequence numbers.
std::string FileCallChannel::AnswerTextName(std::uint32_t sequence) const {
    return FormatName(peerName_, ownName_, processId_, sequence, "message");
}
std::string FileCallChannel::AnswerMarkerName(std::uint32_t sequence) const {
    return FormatName(peerName_, ownName_, processId_, sequence, "finished");
}

std::unique_ptr<CallTicket> FileCallChannel::Send() {
    const std::uint32_t sequence = NextSequence();

    const std::string textName = CallTextName(sequence);
    const std::string markerName = CallMarkerName(sequence);
    if (textName.empty() || markerName.empty()) {
        return nullptr;  // party names too long for a file name: nothing can be written
    }
    // The terminating NUL is written to the file as well, hence the + 1.
    const char* data = Fields().Data();
    // The marker may only follow a text written whole, since a reader takes it as the sign that
    // the text is ready; && skips it when the text fails.
    const bool written =
        WriteExchangeFile(textName, data, std::strlen(data) + 1) &&
        WriteExchangeFile(markerName, kCompletionMarker.data(), kCompletionMarker.size());
    NoteWrite(written);
    if (!written) {
        // Half a call is no call: nothing is left for the navigator to trip over.
        DeleteExchangeFile(textName);
        return nullptr;
    }

    // A reply gets no answer of its own, so there is no ticket even though it was written.
    if (Replying()) {
        return nullptr;
    }
    return std::unique_ptr<CallTicket>(new (std::nothrow) CallTicket(sequence));
}

bool FileCallChannel::WriteExchangeFile(const std::string& name, const char* bytes,
                                        std::size_t size) {
    std::unique_ptr<File> file = CreateExchangeFile(name);
    if (!file) {
        return false;
    }
    const bool whole = file->Write(bytes, size) == static_cast<std::int64_t>(size);
    // Closes the file before it may be deleted by name.
    file.reset();
    if (!whole) {
        DeleteExchangeFile(name);
    }
    return whole;
}

void FileCallChannel::NoteWrite(bool written) {
    // The two flags are opposites as long as nothing changes; being equal means a switch. A first
    // failed write (false, false) is reported, the second (false, true) is not.
    if (written != writesFailing_) {
        return;
    }
    writesFailing_ = !written;
    const std::string folder = Utf16ToUtf8(FileCallsFolder());
    if (writesFailing_) {
        std::fprintf(stderr,
                     "Kerbsentry: calls to the navigator cannot be written to %s (is the device "
                     "full or read-only?); no warnings until they can\n",
                     folder.c_str());
    } else {
        std::fprintf(stderr, "Kerbsentry: calls to the navigator are written to %s again\n",
                     folder.c_str());
    }
    if (g_callWriteSink != nullptr) {
        g_callWriteSink(writesFailing_);
    }
}

int FileCallChannel::IsReplyReady(const CallTicket& ticket) {
    // Opening the marker serves as the test for its existence; the file is closed again at once.
    return OpenExchangeFile(AnswerMarkerName(ticket.Sequence())) ? 1 : 0;
}

ReplyStatus FileCallChannel::ReceiveReply(std::unique_ptr<CallTicket> ticket) {
    if (!ticket) {
        Fields().Clear();
        return ReplyStatus::kNoTicket;
    }
    const std::uint32_t sequence = ticket->Sequence();
    // Abandoned when the wait runs out: a late answer stays until the exchange folder is
    // cleared, and the next call has its own number. The navigator removes a call text as it
    // reads it, so one we can still delete was never taken, and now never will be.
    if (!AwaitReply(*ticket)) {
        // The text goes first, because whether it could still be deleted decides between the two
        // results. AwaitReply has already cleared the fields.
        const bool withdrawn = Fs().Delete(ExchangePath(CallTextName(sequence)));
        DeleteExchangeFile(CallMarkerName(sequence));
        return withdrawn ? ReplyStatus::kTimedOut : ReplyStatus::kUnanswered;
    }
    std::unique_ptr<File> file = OpenExchangeFile(AnswerTextName(sequence));
    // The fields still hold the call on this way out, so check the status before reading them as
    // an answer.
    if (!file) {
        return ReplyStatus::kUnreadable;
    }
    const std::size_t room = MakeAnswerRoom(Fields(), file->Size());
    // Fetched only after MakeAnswerRoom, which may have moved the text to a heap buffer.
    char* buffer = Fields().Data();
    std::size_t got = 0;
    // A read may deliver less than asked for, so it goes on until the room is full, the file ends
    // or a read fails; what arrived until then is used.
    while (got < room) {
        std::int64_t n = file->Read(buffer + got, room - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    file.reset();
    TakeAnswer(Fields(), got);
    // The marker goes before the text, so that it never announces a text that is already gone.
    DeleteExchangeFile(AnswerMarkerName(sequence));
    DeleteExchangeFile(AnswerTextName(sequence));
    return ReplyStatus::kRead;
}

}  // namespace ks
