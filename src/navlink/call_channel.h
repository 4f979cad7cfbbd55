#pragma once
// The call channel of the navigator's file exchange. A caller composes a call as fields
// (request name first), sends it as a call text plus completion marker, and later reads the
// first line of the navigator's answer back as fields.
//
//   channel.BeginCall();
//   channel.AddField("GetCurrentPositionV01");
//   std::unique_ptr<CallTicket> ticket = channel.Send();      // nullptr: not sent
//   ... poll channel.IsReplyReady(*ticket) for a bounded time, or not at all ...
//   channel.ReceiveReply(std::move(ticket));                  // waits, reads, removes
//   channel.Fields().NrReceiveFields(), channel.Fields().Field(i)

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "navlink/arguments.h"
#include "navlink/exchange_protocol.h"

namespace ks {

// One call in flight: its sequence number. Dropping a ticket abandons the call.
class CallTicket {
  public:
    explicit CallTicket(std::uint32_t sequence) : sequence_(sequence) {}
    virtual ~CallTicket() = default;
    std::uint32_t Sequence() const { return sequence_; }

  private:
    std::uint32_t sequence_;
};

// How ReceiveReply ended.
enum class ReplyStatus {
    kRead,        // the answer was read (it may still hold no fields)
    kNoTicket,    // there was no call to wait for
    kUnreadable,  // the marker appeared but the answer text could not be opened
    kTimedOut,    // no marker within the reply time limit, and the navigator never took the
                  // call: it is withdrawn, so that a late navigator cannot act on it
    kUnanswered,  // no marker within the limit, but the navigator took the call (its files are
                  // gone): it may have acted on it
};

class CallChannel {
  public:
    virtual ~CallChannel() = default;
    virtual void BeginCall() = 0;
    // Prepares an answer to an incoming call: the next Send reuses its sequence number.
    virtual void BeginReply(const CallTicket& incoming) = 0;
    // 8-bit text in the device's code page.
    [[nodiscard]] virtual bool AddField(const char* text) = 0;
    virtual std::unique_ptr<CallTicket> Send() = 0;
    // 1 when the answer's completion marker is there, else 0.
    virtual int IsReplyReady(const CallTicket& ticket) = 0;
    // Waits for the answer marker (polling every 100 ms, within the reply time limit), reads
    // the first line of the answer into Fields() and removes both answer files. When the
    // limit runs out, a call the navigator has not taken yet is withdrawn (kTimedOut); one it
    // took is kUnanswered.
    virtual ReplyStatus ReceiveReply(std::unique_ptr<CallTicket> ticket) = 0;
    // The fields of the call being composed, or of the last answer.
    virtual Arguments& Fields() = 0;
};

// What the channels share: composing a call or reply in their field list, the call numbers
// and the limit on waiting for an answer.
class ComposingCallChannel : public CallChannel {
  public:
    // ReceiveReply never waits longer than this for the navigator's marker. The navigator
    // answers within milliseconds when it runs; the limit only keeps a navigator that died
    // mid-call from freezing the program for good.
    static constexpr std::uint32_t kDefaultReplyLimitMs = 30000;
    static constexpr std::uint32_t kReplyPollMs = 100;

    void BeginCall() override;
    void BeginReply(const CallTicket& incoming) override;
    [[nodiscard]] bool AddField(const char* text) override;
    Arguments& Fields() override { return *fields_; }

    void SetReplyLimitMs(std::uint32_t ms) { replyLimitMs_ = ms; }
    std::uint32_t ReplyLimitMs() const { return replyLimitMs_; }
    std::uint32_t SequenceCounter() const { return sequence_; }

  protected:
    explicit ComposingCallChannel(std::unique_ptr<Arguments> fields);
    // The number of the call being sent: every Send uses one, whether or not it goes out.
    std::uint32_t NextSequence() { return ++sequence_; }
    bool Replying() const { return replying_; }
    // Polls IsReplyReady every kReplyPollMs within the reply limit; false, the fields
    // cleared, when the limit ran out first.
    [[nodiscard]] bool AwaitReply(const CallTicket& ticket);

  private:
    std::unique_ptr<Arguments> fields_;
    std::uint32_t sequence_ = 0;
    bool replying_ = false;
    std::uint32_t replyLimitMs_ = kDefaultReplyLimitMs;
};

// A call that cannot be written whole (a full or read-only device) is deleted again and gives
// no ticket. The detection tick sends a call every second, so the file channel tells of it
// only when writing starts to fail and when it works again: one line on standard error each
// time, and the sink when one is installed (the program's trace). nullptr removes it.
using CallWriteSink = void (*)(bool failing);
void SetCallWriteSink(CallWriteSink sink);

// The channel over the exchange folder (FileCallsFolder).
class FileCallChannel final : public ComposingCallChannel {
  public:
    static constexpr std::size_t kPartyNameBytes = 256;
    // Answers larger than this are read only up to it: only their first line matters.
    static constexpr std::size_t kMaxAnswerBytes = 1 << 20;

    // nullptr when memory for the channel or its field list cannot be had. Names longer than
    // 255 bytes are cut.
    static std::unique_ptr<FileCallChannel> Create(std::string_view ownName,
                                                   std::string_view peerName,
                                                   std::uint32_t processId);
    // With the current process's identifier.
    static std::unique_ptr<FileCallChannel> Create(std::string_view ownName,
                                                   std::string_view peerName);
    ~FileCallChannel() override;

    std::unique_ptr<CallTicket> Send() override;
    int IsReplyReady(const CallTicket& ticket) override;
    ReplyStatus ReceiveReply(std::unique_ptr<CallTicket> ticket) override;

    std::uint32_t ProcessId() const { return processId_; }
    const char* OwnName() const { return ownName_; }
    const char* PeerName() const { return peerName_; }

    // The bare file names of a call (written by own) and of its answer (written by peer).
    std::string CallTextName(std::uint32_t sequence) const;
    std::string CallMarkerName(std::uint32_t sequence) const;
    std::string AnswerTextName(std::uint32_t sequence) const;
    std::string AnswerMarkerName(std::uint32_t sequence) const;

  private:
    FileCallChannel(std::unique_ptr<Arguments> arguments, std::string_view ownName,
                    std::string_view peerName, std::uint32_t processId);
    // Writes one exchange file whole, or deletes what it wrote of it.
    bool WriteExchangeFile(const std::string& name, const char* bytes, std::size_t size);
    // Tells of a change between calls that are written and calls that are not.
    void NoteWrite(bool written);

    char ownName_[kPartyNameBytes];
    char peerName_[kPartyNameBytes];
    std::uint32_t processId_;
    bool writesFailing_ = false;
};

// How every channel reads an answer into its field list. First the room: the buffer grown for
// an answer of answerBytes (up to FileCallChannel::kMaxAnswerBytes) when it must and can be;
// returns how many bytes may be put at arguments.Data(), the terminator's place kept free.
[[nodiscard]] std::size_t MakeAnswerRoom(Arguments& arguments, std::int64_t answerBytes);
// Then, with the first `got` bytes of arguments.Data() holding the answer: keeps its first
// line, splits it into fields and, when it has none, shows the "SDK ERROR!" message box.
void TakeAnswer(Arguments& arguments, std::size_t got);

}  // namespace ks
