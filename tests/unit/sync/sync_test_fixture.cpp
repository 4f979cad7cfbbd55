/*
 * Surrounds a synchronisation test with a scripted service: the constructor creates the three
 * lists in settings, points the service address at the test base and answers requests out of
 * replies_. That table is read when a request comes, so a test may fill or change it after
 * construction. The destructor undoes the overrides and destroys the lists. The free functions
 * build reply bodies whose bytes a test can compare with the stored file.
 */
#include "sync_test_fixture.h"

#include "platform/text.h"

namespace ks::test {

SyncTest::SyncTest() {
    settings.Language = kLanguageEnglish;
    settings.InternetConnection = kConnectionDirect;
    settings.Countries = ItemListCreate<Country>(25, 5);
    settings.TypeCategories = ItemListCreate<TypeCategory>(50, 10);
    settings.Types = ItemListCreate<OverlayType>(500, 100);
    SetServiceAddressOverride(Utf8ToUtf16(kTestBase));
    net.SetHandler([this](const FakeRequestSeen& seen) {
        std::string path = seen.url.substr(std::string(kTestBase).size() + 1);
        const FakeReply* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [key, reply] : replies_) {
            // The image path "Overlays/red.bmp" starts with both "Overlays/" and
            // "Overlays/red.bmp"; the second key wins with 16 characters against 9, whichever the
            // map yields first.
            if (path.rfind(key, 0) == 0 && (best == nullptr || key.size() > bestLength)) {
                best = &reply;
                bestLength = key.size();
            }
        }
        return best != nullptr ? *best : FakeReply{404, "<html>404 Not Found</html>", false};
    });
}

SyncTest::~SyncTest() {
    CloseInternetSession();
    ReleaseReply();
    SetServiceAddressOverride(u"");
    SetProxyAuthPrompt(nullptr);
    ItemListDestroy(settings.Countries);
    ItemListDestroy(settings.TypeCategories);
    ItemListDestroy(settings.Types);
    CloseRegistry();
}

void SyncTest::Serve(std::map<std::string, FakeReply> replies) {
    replies_ = std::move(replies);
}

std::string SyncTest::PathOf(std::size_t i) const {
    return net.requests.at(i).url.substr(std::string(kTestBase).size() + 1);
}

bool SyncTest::Open() {
    return OpenInternetSession(settings) == 1;
}

FakeReply Ok(std::string body) {
    return FakeReply{200, std::move(body), false};
}

namespace {
void PutLe(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i)
        out += static_cast<char>((value >> (8 * i)) & 0xFF);
}
}  // namespace

std::string OverlayBytes(std::int32_t longitude, int records) {
    std::string out;
    for (int i = 0; i < records; ++i) {
        out += '\x02';
        PutLe(out, 15, 4);
        PutLe(out, static_cast<std::uint32_t>(longitude + i), 4);
        PutLe(out, 5200000, 4);
        // The length is passed because a plain literal would end at its zero byte; with it the
        // record has the 1 + 4 + 4 + 4 + 2 = 15 bytes stated in its size field.
        out += std::string(" \0", 2);
    }
    return out;
}

std::string BitmapBytes(int side, std::uint8_t shade) {
    // Rows are padded to a multiple of 4 bytes: side 2 needs 6 bytes and gets 8, so pixels is 16
    // and the file size 70.
    const auto row = static_cast<std::uint32_t>((side * 3 + 3) / 4 * 4);
    const std::uint32_t pixels = row * static_cast<std::uint32_t>(side);
    std::string out = "BM";
    PutLe(out, 54 + pixels, 4);
    PutLe(out, 0, 4);
    PutLe(out, 54, 4);
    PutLe(out, 40, 4);
    PutLe(out, static_cast<std::uint32_t>(side), 4);
    PutLe(out, static_cast<std::uint32_t>(side), 4);
    PutLe(out, 1, 2);
    PutLe(out, 24, 2);
    PutLe(out, 0, 4);
    PutLe(out, pixels, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 2835, 4);
    PutLe(out, 0, 4);
    PutLe(out, 0, 4);
    out += std::string(pixels, static_cast<char>(shade));
    return out;
}

}  // namespace ks::test
