/*
 * Sets up and clears away what the sync tests share: settings with empty lists, a service address
 * pointing at a local base, and a fake network answering from the map given to Serve. The handler
 * consults that map at request time, so a test can change its script while a session is open.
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
        // The extra 1 skips the slash after the base, leaving for example "logoff".
        std::string path = seen.url.substr(std::string(kTestBase).size() + 1);
        const FakeReply* best = nullptr;
        std::size_t bestLength = 0;
        for (const auto& [key, reply] : replies_) {
            if (path.rfind(key, 0) == 0 && (best == nullptr || key.size() > bestLength)) {
                best = &reply;
                bestLength = key.size();
            }
        }
        return best != nullptr ? *best : FakeReply{404, "<html>404 Not Found</html>", false};
    });
}

// Runs before the members are destroyed, so session and registry close while net and root still
// exist. The address override and the prompt are reset because they would outlast the fixture.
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

// Replaces the whole script; earlier keys are not kept.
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

}  // namespace ks::test
