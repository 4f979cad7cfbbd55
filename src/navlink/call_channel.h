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
    kTimedOut,    // no marker within the channel's reply time limit; the call is abandoned
};

class CallChannel {
  public:
    virtual ~CallChannel() = default;
    virtual void BeginCall() = 0;
    // Prepares an answer to an incoming call: the next Send reuses its sequence number.
    virtual void BeginReply(const CallTicket& incoming) = 0;
    // 8-bit text in the device's code page.
    virtual bool AddField(const char* text) = 0;
    virtual std::unique_ptr<CallTicket> Send() = 0;
    // 1 when the answer's completion marker is there, else 0.
    virtual int IsReplyReady(const CallTicket& ticket) = 0;
    // Waits for the answer marker (polling every 100 ms, within the reply time limit), reads
    // the first line of the answer into Fields() and removes both answer files.
    virtual ReplyStatus ReceiveReply(std::unique_ptr<CallTicket> ticket) = 0;
    // The fields of the call being composed, or of the last answer.
    virtual Arguments& Fields() = 0;
};

// The channel over the exchange folder (FileCallsFolder).
class FileCallChannel final : public CallChannel {
  public:
    static constexpr std::size_t kPartyNameBytes = 256;
    static constexpr std::uint32_t kReplyPollMs = 100;
    // ReceiveReply never waits longer than this for the navigator's marker. The navigator
    // answers within milliseconds when it runs; the limit only keeps a navigator that died
    // mid-call from freezing the program for good.
    static constexpr std::uint32_t kDefaultReplyLimitMs = 30000;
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

    void BeginCall() override;
    void BeginReply(const CallTicket& incoming) override;
    bool AddField(const char* text) override;
    std::unique_ptr<CallTicket> Send() override;
    int IsReplyReady(const CallTicket& ticket) override;
    ReplyStatus ReceiveReply(std::unique_ptr<CallTicket> ticket) override;
    Arguments& Fields() override { return *iArguments; }

    void SetReplyLimitMs(std::uint32_t ms) { replyLimitMs_ = ms; }
    std::uint32_t ReplyLimitMs() const { return replyLimitMs_; }
    std::uint32_t SequenceCounter() const { return sequence_; }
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

    std::unique_ptr<Arguments> iArguments;
    char ownName_[kPartyNameBytes];
    char peerName_[kPartyNameBytes];
    std::uint32_t sequence_ = 0;
    std::uint32_t processId_;
    std::int32_t replying_ = 0;
    std::uint32_t replyLimitMs_ = kDefaultReplyLimitMs;
};

// The 8 bytes of every completion marker: "finish", a line feed and a NUL.
inline constexpr std::string_view kCompletionMarker{"finish\n\0", 8};

}  // namespace ks
