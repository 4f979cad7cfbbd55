// The web service's replies as the requests parse them, and Base64 text as the coder decodes it.
//   build-fuzz/fuzz/fuzz_service_reply -max_total_time=60 -max_len=4096 fuzz/corpus/service

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "data/settings.h"
#include "platform/device_fs.h"
#include "sync/base64_coder.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"
#include "sync/service_requests.h"

namespace {

struct Scratch {
    Scratch() {
        std::string pattern = (std::filesystem::temp_directory_path() / "fuzz-service-XXXXXX").string();
        if (::mkdtemp(pattern.data()) != nullptr) folder = pattern;
        ks::ConfigureDeviceRoot(folder);
        ks::Fs().CreateDirectory(u"\\Maps");
        ks::SetServiceAddressOverride(u"http://127.0.0.1:9");
        settings.InternetConnection = ks::kConnectionDirect;
        settings.Countries = ks::ItemListCreate<ks::Country>(25, 5);
        settings.TypeCategories = ks::ItemListCreate<ks::TypeCategory>(50, 10);
        settings.Types = ks::ItemListCreate<ks::OverlayType>(500, 100);
    }
    ~Scratch() {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    ks::Settings settings{};
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Scratch scratch;
    static ks::FakeInternet net;
    const std::string reply(reinterpret_cast<const char*>(data), size);
    net.SetHandler([&](const ks::FakeRequestSeen&) { return ks::FakeReply{200, reply, false}; });
    net.requests.clear();
    ks::OpenInternetSession(scratch.settings);
    ks::GetCountries(scratch.settings.Countries);
    ks::GetTypeCategories(scratch.settings.TypeCategories);
    ks::GetTypes(scratch.settings.Types);
    ks::DownloadOverlay(1, 2, u"\\Maps\\x.ov2");
    ks::CloseInternetSession();

    ks::Base64Coder coder;
    coder.Decode(reinterpret_cast<const char*>(data), static_cast<std::uint32_t>(size));
    return 0;
}
