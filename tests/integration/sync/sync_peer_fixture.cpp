/*
 * Gives each synchronisation test a filled settings record and a map file, and on destruction
 * resets the process-wide state the test may have changed. StartService has to come before Open
 * when a test wants the local peer, because it sets the service address.
 */
#include "sync_peer_fixture.h"

#include <cstdlib>

#include "platform/item_list.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sync/http_client.h"

namespace ks::test {

SyncPeerTest::SyncPeerTest() {
    settings.Language = kLanguageEnglish;
    settings.InternetConnection = kConnectionDirect;
    CopyCut(settings.EMailAddress, u"driver@example.org");
    CopyCut(settings.SecurityCode, u"4711-0815");
    CopyCut(settings.MapFolder, kMapFolder);
    settings.Countries = ItemListCreate<Country>(25, 5);
    settings.TypeCategories = ItemListCreate<TypeCategory>(50, 10);
    settings.Types = ItemListCreate<OverlayType>(500, 100);
    root.Put(u"\\Maps\\Germany\\Germany.map", "map");
}

// This body runs before the members go, so the session and the registry close while the device
// root is still installed.
SyncPeerTest::~SyncPeerTest() {
    CloseInternetSession();
    ReleaseReply();
    SetServiceAddressOverride(u"");
    SetProxyAuthPrompt(nullptr);
    SetInternetLimits(InternetLimits{});
    ::unsetenv("KERBSENTRY_CA_FILE");
    ItemListDestroy(settings.Countries);
    ItemListDestroy(settings.TypeCategories);
    ItemListDestroy(settings.Types);
    CloseRegistry();
}

void SyncPeerTest::StartService(bool https) {
    std::string reason;
    // A failed start returns here and leaves the address override unset.
    ASSERT_TRUE(service.Start(reason, {.https = https, .seedFiles = {SpotbankPeer::ExampleSeed()}}))
        << reason;
    SetServiceAddressOverride(Utf8ToUtf16(service.Url()));
}

bool SyncPeerTest::Open() {
    return OpenInternetSession(settings) == 1;
}

}  // namespace ks::test
