// The web service's replies as every request parses them, and Base64 text as the coder decodes
// it (fuzz_base64 checks the coder's results).
//   build-fuzz/fuzz/fuzz_service_reply -max_total_time=60 -max_len=65536 -timeout=180 \
//       fuzz/corpus/service
//
// Replies of megabytes (a huge count, then endless records) are what a hostile service sends,
// and mutating such inputs byte by byte is hopeless, so a short input can stand for one: an
// input that starts with 0xFF is [0xFF][repeat: 2 bytes, little-endian][head length: 1 byte]
// [head][piece], and the reply is the head followed by the piece 64 x repeat times, at most
// kMaxReplyBytes in all.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>

#include "data/settings.h"
#include "platform/device_fs.h"
#include "sync/base64_coder.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"
#include "sync/service_requests.h"

namespace {

// Holds what stays the same between inputs: a temporary folder as the device root, and lists that
// are made once and then reused by every input's requests.
struct Scratch {
    Scratch() {
        std::string pattern =
            (std::filesystem::temp_directory_path() / "fuzz-service-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr)
            folder = pattern;
        ks::ConfigureDeviceRoot(folder);
        // The overlay and image downloads below write into this folder.
        ks::Fs().CreateDirectory(u"\\Maps");
        ks::SetServiceAddressOverride(u"http://127.0.0.1:9");
        settings.InternetConnection = ks::kConnectionDirect;
        settings.Countries = ks::ItemListCreate<ks::Country>(25, 5);
        settings.TypeCategories = ks::ItemListCreate<ks::TypeCategory>(50, 10);
        settings.Types = ks::ItemListCreate<ks::OverlayType>(500, 100);
        uploadTypes.Types = ks::ItemListCreate<ks::OverlayType>(5, 5);
        ks::OverlayType type{};
        // The POIs to upload carry the same type number, 7, so they can be matched to this entry.
        type.ID = 7;
        type.CategoryID = 2;
        ks::ItemListAppend(uploadTypes.Types, type);
    }
    ~Scratch() {
        // With an error code remove_all reports a failure instead of throwing, which would end the
        // process from inside a destructor.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    ks::Settings settings{};
    ks::Settings uploadTypes{};  // a service type that the POIs below belong to
};

constexpr std::uint8_t kRepeatMark = 0xFF;
constexpr std::size_t kPiecesPerRepeat = 64;
constexpr std::size_t kMaxReplyBytes = std::size_t{4} << 20;

std::string ReplyOf(const std::uint8_t* data, std::size_t size) {
    const auto* bytes = reinterpret_cast<const char*>(data);
    if (size < 4 || data[0] != kRepeatMark)
        return std::string(bytes, size);
    const std::size_t repeat = data[1] | (std::size_t{data[2]} << 8);
    const std::size_t headBytes = std::min<std::size_t>(data[3], size - 4);
    std::string reply(bytes + 4, headBytes);
    const std::string_view piece(bytes + 4 + headBytes, size - 4 - headBytes);
    if (piece.empty())
        return reply;
    const std::size_t times =
        std::min(repeat * kPiecesPerRepeat, (kMaxReplyBytes - reply.size()) / piece.size());
    reply.reserve(reply.size() + times * piece.size());
    for (std::size_t i = 0; i < times; ++i)
        reply += piece;
    return reply;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    static ks::FakeInternet net;
    const std::string reply = ReplyOf(data, size);
    net.SetHandler([&](const ks::FakeRequestSeen&) { return ks::FakeReply{200, reply, false}; });
    net.requests.clear();
    net.reads.clear();
    static_cast<void>(ks::OpenInternetSession(scratch.settings));
    static_cast<void>(ks::LogOn(0, u"a@b.example", u"code", u"1.0", 0));
    static_cast<void>(ks::GetCountries(scratch.settings.Countries));
    static_cast<void>(ks::GetTypeCategories(scratch.settings.TypeCategories));
    static_cast<void>(ks::GetTypes(scratch.settings.Types));
    static_cast<void>(ks::DownloadOverlay(1, 2, u"\\Maps\\x.ov2"));
    static_cast<void>(ks::DownloadOverlayImage(u"Red light", u"\\Maps\\x.bmp"));
    auto* pois = ks::ItemListCreate<ks::RecordedPoi>(10, 10);
    for (int i = 0; i < 7; ++i) {
        ks::RecordedPoi poi{};
        poi.action = 1;
        poi.typeID = 7;
        ks::ItemListAppend(pois, poi);
    }
    static_cast<void>(ks::UploadRecordedPois(pois, 31, scratch.uploadTypes, nullptr));
    ks::ItemListDestroy(pois);
    ks::LogOff();
    ks::CloseInternetSession();

    ks::Base64Coder coder;
    coder.Decode(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size));
    return 0;
}
