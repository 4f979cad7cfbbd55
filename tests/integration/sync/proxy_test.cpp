// The transport through a real proxy (tinyproxy with Basic authentication) to spotbank-sim,
// over plain HTTP and over HTTPS tunnels.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"
#include "sync_peer_fixture.h"
#include "tinyproxy_peer.h"

namespace ks::test {
namespace {

// Given to the proxy at its start. The tests repeat both values as UTF-16 literals, so a change
// here must be made there as well.
constexpr char kUser[] = "alice";
constexpr char kPassword[] = "wonder";

// The parameter says whether the service speaks HTTPS, so each test runs once with plain requests
// and once through a tunnel.
class ProxyTest : public SyncPeerTest, public ::testing::WithParamInterface<bool> {
  protected:
    // The order counts: the certificate path and the proxy's port are known only after each peer
    // has started, and the settings must be complete before a test calls Open.
    void SetUp() override {
        StartService(GetParam());
        if (GetParam())
            ::setenv("KERBSENTRY_CA_FILE", service.CaCertificate().c_str(), 1);
        std::string reason;
        ASSERT_TRUE(proxy.Start(reason, kUser, kPassword)) << reason;
        settings.InternetConnection = kConnectionProxy;
        CopyCut(settings.ProxyServer, u"127.0.0.1");
        CopyCut(settings.ProxyPort, Utf8ToUtf16(std::to_string(proxy.Port())));
    }
    void Credentials(std::u16string_view user, std::u16string_view password) {
        CopyCut(settings.ProxyUsername, user);
        CopyCut(settings.ProxyPassword, password);
    }
    // The dialog's stand-in: answers with these credentials, counting how often it was asked.
    void Answer(std::u16string user, std::u16string password, bool confirm = true) {
        // The strings are captured by copy because the prompt is called long after Answer has
        // returned; this is captured to reach the counter.
        SetProxyAuthPrompt([=, this](WindowHandle, std::u16string& u, std::u16string& p) {
            ++prompts;
            u = user;
            p = password;
            return confirm;
        });
    }
    // Makes two requests when all goes well and stops after a failed log on. The request count in
    // the environment test depends on this.
    int LogOnAndList() {
        int result = LogOn(0, u"driver@example.org", u"4711-0815", u"1.0.0.0", 9);
        return result != 0 ? result : GetCountries(settings.Countries);
    }
    // Passes for an empty request log too, so a test that needs proof of traffic must check for
    // that itself.
    void ExpectNoProxyHeaderAtTheService() {
        for (const SpotbankRequest& r : service.Requests()) {
            EXPECT_FALSE(r.HasHeader("Proxy-Authorization")) << r.target;
            EXPECT_FALSE(r.HasHeader("Authorization")) << r.target;
        }
    }

    TinyproxyPeer proxy;
    int prompts = 0;
};

TEST_P(ProxyTest, RightCredentialsReachTheServiceAndOnlyTheProxySeesThem) {
    Credentials(u"alice", u"wonder");
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAndList(), 0);
    EXPECT_EQ(ItemListCount(settings.Countries), 3);
    EXPECT_EQ(prompts, 0);
    ASSERT_FALSE(service.Requests().empty());
    ExpectNoProxyHeaderAtTheService();
}

TEST_P(ProxyTest, NoCredentialsAndARefusedDialogFail) {
    Answer(u"", u"", false);
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAndList(), kServiceProxyAuthFailed);
    // A refused dialog ends the attempt: no second question, and nothing gets through to the
    // service.
    EXPECT_EQ(prompts, 1);
    EXPECT_TRUE(service.Requests().empty());
}

TEST_P(ProxyTest, WrongCredentialsMendedInTheDialogServeTheWholeSession) {
    Credentials(u"alice", u"guess");
    Answer(u"alice", u"wonder");
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAndList(), 0);
    // One question for two requests: the mended credentials must be kept after the log on and used
    // for the countries.
    EXPECT_EQ(prompts, 1);
    ExpectNoProxyHeaderAtTheService();
}

TEST_P(ProxyTest, DemandAfterEveryConfirmationGivesThreeResendsThenFails) {
    Answer(u"alice", u"still wrong");
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOn(0, u"driver@example.org", u"4711-0815", u"1.0.0.0", 9),
              kServiceProxyAuthFailed);
    // The first try and three resends make four refusals; the dialog is asked after the first
    // three, and the fourth gives the error.
    EXPECT_EQ(prompts, 3);
    EXPECT_TRUE(service.Requests().empty());
}

// Three rounds: a wrong password in the environment, the right one, then a wrong one with the
// proxy bypassed by no_proxy.
TEST_P(ProxyTest, LikeTheSystemTakesTheProxyFromTheEnvironment) {
    settings.InternetConnection = kConnectionPreconfigured;
    // Sets both variables because the scheme of the service's address decides which one counts.
    auto useProxy = [&](const std::string& password) {
        const std::string url = std::string("http://") + kUser + ":" + password +
                                "@127.0.0.1:" + std::to_string(proxy.Port());
        ::setenv("http_proxy", url.c_str(), 1);
        ::setenv("https_proxy", url.c_str(), 1);
    };
    ::unsetenv("no_proxy");
    useProxy("wrong");
    ASSERT_TRUE(Open());
    EXPECT_NE(LogOnAndList(), 0);  // the proxy is in the way and refuses
    EXPECT_TRUE(service.Requests().empty());
    // The session is closed between rounds so that the next Open starts with the changed
    // environment.
    CloseInternetSession();
    useProxy(kPassword);
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAndList(), 0);
    CloseInternetSession();
    // With a password the proxy refuses, success in this round can only come from going around it.
    useProxy("wrong");
    ::setenv("no_proxy", "127.0.0.1", 1);  // the service is reached directly
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAndList(), 0);
    ::unsetenv("http_proxy");
    ::unsetenv("https_proxy");
    ::unsetenv("no_proxy");
    auto requests = service.Requests();
    // The refused round leaves no request; the other two leave a log on and a country list each, 2
    // + 2 = 4.
    ASSERT_EQ(requests.size(), 4u);
    // Over HTTPS the proxy only tunnels, so only plain requests show that they passed it.
    EXPECT_EQ(requests[0].HasHeader("Via"), !GetParam());
    // Index 2 is the log on of the direct round, so there is no Via under either scheme.
    EXPECT_FALSE(requests[2].HasHeader("Via"));
    ExpectNoProxyHeaderAtTheService();
}

// The generator ends the test names in http or https instead of 0 and 1.
INSTANTIATE_TEST_SUITE_P(Schemes, ProxyTest, ::testing::Values(false, true),
                         [](const auto& row) { return std::string(row.param ? "https" : "http"); });

}  // namespace
}  // namespace ks::test
