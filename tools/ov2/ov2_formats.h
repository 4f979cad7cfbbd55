#pragma once
// The forms kerbsentry-ov2 dump writes its records in.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "ov2_records.h"

namespace ks::ov2 {

// bare: "LON LAT" of each POI in 1/100000 degree (the tool's first form, kept for scripts), and
// the direction as a third column where a record carries one; text, csv, json: every record
// with its kind, offset, both units, name and direction; gpx: the POIs as waypoints, a direction
// in an extension element.
enum class Format { kBare, kText, kCsv, kJson, kGpx };

// Every form once, by the name --format takes; the first is the default.
struct FormatName {
    std::string_view name;
    Format format;
};
inline constexpr FormatName kFormatNames[] = {{"bare", Format::kBare},
                                              {"text", Format::kText},
                                              {"csv", Format::kCsv},
                                              {"json", Format::kJson},
                                              {"gpx", Format::kGpx}};

std::optional<Format> FormatNamed(std::string_view name);

// The namespace of the GPX extension element that holds a waypoint's direction.
inline constexpr std::string_view kDirectionNamespace = "urn:kerbsentry:poi";

// One large buffer in front of a stream: a dump of millions of records makes few writes.
class OutBuffer {
  public:
    // The most one record can add: a 2047-byte name, each byte six bytes once escaped, and the
    // fields around it.
    static constexpr std::size_t kRecordRoom = 6 * 2048 + 512;

    explicit OutBuffer(std::FILE* out);
    // Without a stream: the buffer grows to hold all that is written, until Clear.
    OutBuffer();
    ~OutBuffer();
    OutBuffer(const OutBuffer&) = delete;
    OutBuffer& operator=(const OutBuffer&) = delete;

    // A place for at least kRecordRoom bytes; Commit says how far it was filled.
    char* Room() {
        if (static_cast<std::size_t>(end_ - at_) < kRecordRoom) {
            Drain();
        }
        return at_;
    }
    void Commit(char* to) { at_ = to; }
    // Writes out what is buffered; false when the stream refused some of it.
    bool Flush();
    // What a buffer without a stream holds.
    std::string_view Held() const { return {begin_, static_cast<std::size_t>(at_ - begin_)}; }
    void Clear() { at_ = begin_; }
    // Writes out what is buffered, then text.
    void Write(std::string_view text);

  private:
    void Drain();
    void Grow();
    std::FILE* out_;
    char* begin_;
    char* at_;
    char* end_;
    bool failed_ = false;
};

// How a large dump shares its work: the records in runs of about chunkBytes of the file, each
// written on one of threads threads into a buffer of its own, the buffers written out in file
// order. The forms but GPX (whose start waits for its first waypoint) share; a file smaller than
// minBytes, or one thread, is written in one run.
struct Sharing {
    int threads = 1;
    std::size_t chunkBytes = std::size_t{512} << 10;
    std::size_t minBytes = std::size_t{4} << 20;
};
// The threads this machine can give a dump: up to four.
Sharing DefaultSharing();

// Writes the records of bytes in the form, until the end or damage, which it returns. passed
// hears now and then how far the input has been read (a mapped file can let go of that part).
std::optional<Damage> Dump(Format format, std::span<const std::uint8_t> bytes, OutBuffer& out,
                           const std::function<void(std::size_t)>& passed,
                           const Sharing& sharing = {});

// Hand-rolled formatting, each writing at p and returning the end.
char* PutUnsigned(char* p, std::uint64_t v);
char* PutSigned(char* p, std::int64_t v);
// 1/100000 degree as decimal degrees with exactly five decimals ("-0.00001").
char* PutDegrees(char* p, std::int32_t overlayUnits);
// The double overlayUnits / 100000.0 as the JSON library writes it (shortest round trip).
char* PutJsonDegrees(char* p, std::int32_t overlayUnits);

std::string Degrees(std::int32_t overlayUnits);

}  // namespace ks::ov2
