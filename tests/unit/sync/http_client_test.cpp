/*
 * Runs the HTTP client against a fake network that records session openings, requests and reads
 * and supplies the replies. A test fills in the settings, opens the session and then fetches a
 * path. Opening turns the settings into access type, proxy argument and extra headers; fetching
 * leaves the body in the shared ReplyBuffer and returns 0 or an error code. When a proxy answers
 * 407, the client asks a prompt callback for credentials and sends the request again, which the
 * later tests follow step by step.
 */
#include "sync/http_client.h"

#include <gtest/gtest.h>

#include <string>

#include "data/registry_values.h"
#include "platform/text.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

class HttpClientTest : public test::SyncTest {
  protected:
    // Selects a proxy connection with a fixed address, so that tests vary only the credentials. It
    // must be called before Open, since the headers are built at opening.
    void Proxy(std::u16string_view user, std::u16string_view password, std::u16string_view domain) {
        settings.InternetConnection = kConnectionProxy;
        CopyCut(settings.ProxyServer, u"127.0.0.1");
        CopyCut(settings.ProxyPort, u"3128");
        CopyCut(settings.ProxyUsername, user);
        CopyCut(settings.ProxyPassword, password);
        CopyCut(settings.ProxyDomain, domain);
    }
    // Returns a copy, so a test can keep the headers of one session and compare them with those of
    // the next.
    std::u16string Headers() { return std::u16string(ExtraHeaders()); }
};

struct HeaderCase {
    const char* legend;
    int connection;
    const char16_t* user;
    const char16_t* password;
    const char16_t* domain;
    const char16_t* headers;
};

// The fixture already derives from a test class, so the parameter comes in through the separate
// interface instead of TestWithParam.
class ProxyHeaders : public HttpClientTest, public ::testing::WithParamInterface<HeaderCase> {};

TEST_P(ProxyHeaders, AreBuiltFromTheConnectionSettings) {
    const HeaderCase& c = GetParam();
    Proxy(c.user, c.password, c.domain);
    // Must follow Proxy, which sets the connection to proxy. The other way round, the direct and
    // preconfigured cases would run as proxy cases.
    settings.InternetConnection = c.connection;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Headers(), std::u16string(c.headers));
}

// The credentials are Base64 of user:password, with the domain and a backslash in front if there
// is one. The header appears as soon as either user or password is filled, but only for a proxy
// connection. The headers end with an empty line in each case.
INSTANTIATE_TEST_SUITE_P(
    Cases, ProxyHeaders,
    ::testing::Values(
        HeaderCase{"proxy_without_credentials", kConnectionProxy, u"", u"", u"",
                   u"Pragma: no-cache\r\n\r\n"},
        // "dom\user:pw"
        HeaderCase{"with_domain", kConnectionProxy, u"user", u"pw", u"dom",
                   u"Proxy-Authorization: Basic ZG9tXHVzZXI6cHc=\r\nPragma: no-cache\r\n\r\n"},
        // "user:pw"
        HeaderCase{"without_domain", kConnectionProxy, u"user", u"pw", u"",
                   u"Proxy-Authorization: Basic dXNlcjpwdw==\r\nPragma: no-cache\r\n\r\n"},
        // ":pw"
        HeaderCase{"password_without_user", kConnectionProxy, u"", u"pw", u"",
                   u"Proxy-Authorization: Basic OnB3\r\nPragma: no-cache\r\n\r\n"},
        HeaderCase{"direct_ignores_proxy_credentials", kConnectionDirect, u"user", u"pw", u"",
                   u"Pragma: no-cache\r\n\r\n"},
        HeaderCase{"preconfigured_ignores_proxy_credentials", kConnectionPreconfigured, u"user",
                   u"pw", u"", u"Pragma: no-cache\r\n\r\n"}),
    [](const auto& row) { return std::string(row.param.legend); });

// Headers must be replaced and not appended to at a new opening: the second session has the same
// text as the first, and once the credentials are cleared nothing of them remains.
TEST_F(HttpClientTest, EveryOpeningBuildsTheHeadersAnew) {
    Proxy(u"user", u"pw", u"");
    ASSERT_TRUE(Open());
    std::u16string first = Headers();
    CloseInternetSession();
    ASSERT_TRUE(Open());
    EXPECT_EQ(Headers(), first);
    CloseInternetSession();
    settings.ProxyUsername[0] = 0;
    settings.ProxyPassword[0] = 0;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Headers(), u"Pragma: no-cache\r\n\r\n");
}

TEST_F(HttpClientTest, SessionGetsAgentAccessTypeAndProxyArgument) {
    Proxy(u"", u"", u"");
    CopyCut(settings.ProxyPort, u"");
    ASSERT_TRUE(Open());
    ASSERT_EQ(net.openings.size(), 1u);
    EXPECT_EQ(net.openings[0].agent, "Kerbsentry");
    EXPECT_EQ(net.openings[0].accessType, kAccessProxy);
    EXPECT_EQ(net.openings[0].proxy, "127.0.0.1:");  // also when the port is empty
    CloseInternetSession();
    // The proxy server is still filled in, yet a direct connection must not pass it on.
    settings.InternetConnection = kConnectionDirect;
    ASSERT_TRUE(Open());
    EXPECT_EQ(net.openings[1].accessType, kAccessDirect);
    EXPECT_EQ(net.openings[1].proxy, "");
}

TEST_F(HttpClientTest, FailedOpeningGivesNoSession) {
    net.failOpen = true;
    EXPECT_EQ(OpenInternetSession(settings), 0);
    EXPECT_FALSE(InternetSessionIsOpen());
    // Without a session the fetch fails before anything is sent, so the fake network sees no
    // request.
    EXPECT_EQ(FetchServicePath(0, u"logon"), kFetchNoConnection);
    EXPECT_TRUE(net.requests.empty());
}

// The blank in the query is sent as %20, while the question mark and the equals sign stay as they
// are.
TEST_F(HttpClientTest, RequestAddressIsTheBaseASlashAndThePath) {
    Serve({{"countries", Ok("SUCCESS")}});
    ASSERT_TRUE(Open());
    ASSERT_EQ(FetchServicePath(0, u"countries?x=1 2"), 0);
    EXPECT_EQ(net.requests.back().url, std::string(test::kTestBase) + "/countries?x=1%202");
    EXPECT_EQ(net.requests.back().headers, "Pragma: no-cache\r\n\r\n");
}

TEST_F(HttpClientTest, ServiceAddressSettingReplacesTheBuiltInAddress) {
    // An empty override counts as none, so the built-in address comes into play.
    SetServiceAddressOverride(u"");
    ASSERT_TRUE(Open());
    EXPECT_EQ(ServiceBaseAddressText().rfind(u"https://", 0), 0u);  // built in: certificate checked
    CloseInternetSession();

    RegKey key = kRegNoKey;
    ASSERT_EQ(RegCreateKey(kHkeyCurrentUser, kSettingsKeyPath, &key), kRegOk);
    // The value ends in a slash, but the request below has just one slash before "logoff".
    WriteStringValue(key, kServiceAddressValue, u"http://127.0.0.1:8123/");
    RegCloseKey(key);
    ASSERT_TRUE(Open());
    // The result of the fetch does not matter here, only the address that was requested.
    static_cast<void>(FetchServicePath(0, u"logoff"));
    EXPECT_EQ(net.requests.back().url, "http://127.0.0.1:8123/logoff");

    // The override wins over the registry value and takes effect in the open session, without a
    // new opening.
    SetServiceAddressOverride(u"http://127.0.0.1:9999");
    static_cast<void>(FetchServicePath(0, u"logoff"));
    EXPECT_EQ(net.requests.back().url, "http://127.0.0.1:9999/logoff");
}

TEST_F(HttpClientTest, ErrorInfoPathLiesInTheOwnFilesFolder) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(std::u16string(ErrorInfoPath()), u"\\My Documents\\Kerbsentry Files\\Error info.htm");
    // The folder must really exist, not just be named in the path, so that the file can be written
    // there.
    EXPECT_TRUE(root.Exists(u"\\My Documents\\Kerbsentry Files"));
}

TEST_F(HttpClientTest, ReplyIsHeldWholeAndFollowedByZeros) {
    std::string body(2500, 'a');
    // The marks stand on the last byte of the first 1024-byte read and on the last byte of the
    // body, where a lost or shifted byte would show.
    body[1023] = 'b';
    body[2499] = 'c';
    Serve({{"big", Ok(body)}, {"empty", Ok("")}, {"missing", FakeReply{500, "oops", false}}});
    ASSERT_TRUE(Open());
    ASSERT_EQ(FetchServicePath(0, u"big"), 0);
    // The body arrives in pieces of at most 1024 bytes: 1024 + 1024 + 452 = 2500. The read that
    // returns 0 marks the end.
    EXPECT_EQ(net.reads, (std::vector<int>{1024, 1024, 452, 0}));
    ASSERT_NE(ReplyBuffer.data, nullptr);
    EXPECT_EQ(ReplyBuffer.length, 2500);
    EXPECT_EQ(ReplyBuffer.cursor, ReplyBuffer.data);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(ReplyBuffer.data), 2500), body);
    EXPECT_EQ(ReplyBuffer.data[2500], 0);

    ASSERT_EQ(FetchServicePath(0, u"empty"), 0);  // an earlier reply is freed first
    // An empty body leaves no buffer at all, so code that uses the reply must allow for a null
    // pointer even after a successful fetch.
    EXPECT_EQ(ReplyBuffer.data, nullptr);
    EXPECT_EQ(ReplyBuffer.length, 0);

    ASSERT_EQ(FetchServicePath(0, u"missing"), 0);  // any status is a reply here
    EXPECT_EQ(ReplyBuffer.length, 4);
    ReleaseReply();
    EXPECT_EQ(ReplyBuffer.data, nullptr);
}

// Here the session is open and the request itself fails, yet the code is the same as for a missing
// session.
TEST_F(HttpClientTest, UnreachableAddressGivesNoConnection) {
    Serve({{"logon", FakeReply{0, "", true}}});
    ASSERT_TRUE(Open());
    EXPECT_EQ(FetchServicePath(0, u"logon"), kFetchNoConnection);
}

// The first request and three resends make four. Each resend must carry the credentials from the
// prompt, "u:p" in Base64, and the owner window given to the fetch must reach the prompt.
TEST_F(HttpClientTest, ProxyDemandConfirmedEveryTimeGivesThreeResendsThenFails) {
    Proxy(u"", u"", u"");
    Serve({{"logon", FakeReply{407, "auth please", false}}});
    int prompts = 0;
    SetProxyAuthPrompt([&](WindowHandle owner, std::u16string& user, std::u16string& password) {
        EXPECT_EQ(owner, 77u);
        ++prompts;
        user = u"u";
        password = u"p";
        return true;
    });
    ASSERT_TRUE(Open());
    EXPECT_EQ(FetchServicePath(77, u"logon"), kFetchProxyAuthFailed);
    EXPECT_EQ(prompts, 3);
    ASSERT_EQ(net.requests.size(), 4u);
    for (std::size_t i = 1; i < 4; ++i) {
        EXPECT_TRUE(net.requests[i].resend);
        EXPECT_EQ(net.requests[i].headers,
                  "Proxy-Authorization: Basic dTpw\r\nPragma: no-cache\r\n\r\n");
    }
    EXPECT_EQ(ReplyBuffer.length, 11);  // the last reply is kept
}

TEST_F(HttpClientTest, DemandMetByTheThirdResendIsASuccess) {
    Proxy(u"", u"", u"");
    int prompts = 0;
    // The reply depends on the prompts so far: the first request and two resends get 407, and the
    // resend after the third prompt succeeds. The reply to the last permitted resend must
    // therefore still be checked before the fetch gives up.
    net.SetHandler([&](const FakeRequestSeen&) {
        return prompts < 3 ? FakeReply{407, "", false} : Ok("SUCCESS");
    });
    SetProxyAuthPrompt([&](WindowHandle, std::u16string&, std::u16string&) {
        ++prompts;
        return true;
    });
    ASSERT_TRUE(Open());
    EXPECT_EQ(FetchServicePath(0, u"logon"), 0);
    EXPECT_EQ(prompts, 3);
    EXPECT_EQ(ReplyBuffer.length, 7);
}

// A refusal ends the fetch after the first request, with the same code as credentials that are
// turned down three times.
TEST_F(HttpClientTest, ProxyDemandRefusedByTheUserFailsAtOnce) {
    Proxy(u"", u"", u"");
    Serve({{"logon", FakeReply{407, "auth please", false}}});
    SetProxyAuthPrompt([](WindowHandle, std::u16string&, std::u16string&) { return false; });
    ASSERT_TRUE(Open());
    EXPECT_EQ(FetchServicePath(0, u"logon"), kFetchProxyAuthFailed);
    EXPECT_EQ(net.requests.size(), 1u);
    SetProxyAuthPrompt(nullptr);  // no dialog at all refuses too
    EXPECT_EQ(FetchServicePath(0, u"logon"), kFetchProxyAuthFailed);
}

// The stored credentials are refused and the prompt supplies the right ones. The three requests
// are logon, its resend, and countries, which goes through at once because the session keeps the
// new credentials.
TEST_F(HttpClientTest, CredentialsGivenOnceServeTheRestOfTheSession) {
    Proxy(u"old", u"wrong", u"");
    net.SetHandler([](const FakeRequestSeen& seen) {
        bool right = seen.headers.find("Basic dTpw") != std::string::npos;  // "u:p"
        return right ? Ok("SUCCESS") : FakeReply{407, "", false};
    });
    int prompts = 0;
    SetProxyAuthPrompt([&](WindowHandle, std::u16string& user, std::u16string& password) {
        EXPECT_EQ(user, u"old");  // the dialog starts with what is sent now
        EXPECT_EQ(password, u"wrong");
        ++prompts;
        user = u"u";
        password = u"p";
        return true;
    });
    ASSERT_TRUE(Open());
    EXPECT_EQ(FetchServicePath(0, u"logon"), 0);
    EXPECT_EQ(FetchServicePath(0, u"countries"), 0);
    EXPECT_EQ(prompts, 1);
    EXPECT_EQ(net.requests.size(), 3u);
}

}  // namespace
}  // namespace ks
