// spotbank-sim over loopback: the replies a client sees, the session cookie, the fault
// switches, the uploads it keeps, and HTTPS with a certificate made for the run.

#include <gtest/gtest.h>
#include <httplib.h>

#include <string>

#include "spotbank_peer.h"

namespace ks::test {
namespace {

// Replies with the carriage returns shown as '|'.
std::string Shown(std::string s) {
    // Works on the by-value copy, so the caller's reply keeps its bytes: "SUCCESS\r" is shown as
    // "SUCCESS|".
    for (char& c : s) {
        c = c == '\r' ? '|' : c;
    }
    return s;
}

// A client of the service that keeps the session cookie as a browser would.
class Client {
  public:
    explicit Client(const SpotbankPeer& peer) : http_(peer.Url()) {
        http_.set_connection_timeout(2);
        http_.set_read_timeout(5);
        // The authority made for an HTTPS run is unknown to the system, so the client has to be
        // told of it or the handshake fails.
        if (!peer.CaCertificate().empty()) {
            http_.set_ca_cert_path(peer.CaCertificate().c_str());
        }
    }
    // Sends the cookie held so far and takes over a new one from the reply, so requests made
    // through here after a log-on belong to its session.
    httplib::Result Fetch(const std::string& target) {
        httplib::Headers headers;
        if (!cookie_.empty()) {
            headers.emplace("Cookie", cookie_);
        }
        auto res = http_.Get(target.c_str(), headers);
        // A request that failed in transport has no response to look into, so the result is tested
        // first.
        if (res && res->has_header("Set-Cookie")) {
            const std::string c = res->get_header_value("Set-Cookie");
            // Keeps the part before the attributes: "a=b; Path=/" becomes "a=b". Without a
            // semicolon find gives npos and the whole value is kept.
            cookie_ = c.substr(0, c.find(';'));
        }
        return res;
    }
    // A transport error comes back as "<...>" text, so a failed comparison prints its cause. The
    // HTTP status is not looked at; use Fetch where it matters.
    std::string Body(const std::string& target) {
        auto res = Fetch(target);
        return res ? Shown(res->body) : "<" + httplib::to_string(res.error()) + ">";
    }
    // Both values go into the query as given, so the caller must percent-encode them, as in
    // "driver%40example.org".
    bool LogOn(const std::string& email = "driver%40example.org",
               const std::string& code = "4711-0815") {
        return Body("/logon?EMailAddress=" + email + "&SecurityCode=" + code +
                    "&Version=2.0&Language=0") == "SUCCESS|";
    }
    // Requests made directly on this client bypass Fetch: they neither send nor update the cookie,
    // so CookieHeader has to be passed along where a session is needed.
    httplib::Client& Http() { return http_; }
    httplib::Headers CookieHeader() const { return {{"Cookie", cookie_}}; }

  private:
    httplib::Client http_;
    std::string cookie_;
};

// GoogleTest builds a new fixture for each test, so sessions, faults, uploads and the request log
// start afresh with a new peer.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(peer_.Start(reason, {.seedFiles = {SpotbankPeer::ExampleSeed()}})) << reason;
    }
    SpotbankPeer peer_;
};

TEST_F(ServiceTest, ListsNeedTheCookieOfALogOn) {
    Client c(peer_);
    EXPECT_EQ(c.Body("/countries"), "ERROR|NoLogin|");
    ASSERT_TRUE(c.LogOn());
    EXPECT_EQ(c.Body("/countries"), "SUCCESS|3|1|Germany|2|Austria|3|Switzerland|");
    // The long lists are compared by their beginning; the length given to substr must equal that
    // of the expected text, here 43 characters.
    EXPECT_EQ(c.Body("/categories").substr(0, 43), "SUCCESS|5|10|Speed cameras|0|11|Fixed speed");
    EXPECT_EQ(c.Body("/types").substr(0, 48), "SUCCESS|7|Fixed Camera|101|11|0|1|0|0|1|Fixed Ca");
    EXPECT_EQ(c.Body("//logoff"), "SUCCESS|");
    // Client does not forget its cookie at a log-off, so it is the service that must have ended
    // the session.
    EXPECT_EQ(c.Body("/types"), "ERROR|NoLogin|");
}

TEST_F(ServiceTest, OverlayReplyNamesTheFileAndImagesAreServed) {
    Client c(peer_);
    ASSERT_TRUE(c.LogOn());
    EXPECT_EQ(c.Body("/overlay?CountryID=1&TypeID=101"), "SUCCESS|Files/1/101.ov2|");
    auto file = c.Fetch("/Files/1/101.ov2");
    ASSERT_TRUE(file);
    EXPECT_EQ(file->status, 200);
    EXPECT_EQ(file->body.size(), 100u * 15u);
    auto image = c.Fetch("/Overlays/fixed_camera.bmp");
    ASSERT_TRUE(image);
    EXPECT_EQ(image->body.substr(0, 2), "BM");
    // Differs from the image above in its capitals alone: paths are case-sensitive. A 404 is still
    // a reply, so the result itself is true.
    auto missing = c.Fetch("/Overlays/Fixed_Camera.bmp");
    ASSERT_TRUE(missing);
    EXPECT_EQ(missing->status, 404);
    EXPECT_NE(missing->body.find("Not Found"), std::string::npos);
}

TEST_F(ServiceTest, UploadsAreKeptAndQueriesArriveDecoded) {
    Client c(peer_);
    ASSERT_TRUE(c.LogOn("a%26b%2Bc%3Dd%40example.org", "s3cr%26t%2Bc%3Dde"));
    EXPECT_EQ(c.Body("/upload?Number=2&CountryID=1&STA0=1&TID0=101&LON0=1158000&LAT0=4814000"
                     "&STA1=2&TID1=201&LON1=-5&LAT1=4800000"),
              "SUCCESS|");
    const auto uploads = peer_.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // The upload names no account, so the address must come from the session's log-on.
    EXPECT_EQ(uploads[0].email, "a&b+c=d@example.org");
    EXPECT_EQ(uploads[1].lon, -5);
    EXPECT_EQ(uploads[1].action, 2);
    const auto requests = peer_.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests[0].Param("SecurityCode"), "s3cr&t+c=de");
    // Sent as "Cookie" and looked up as "cookie": the case of header names does not count.
    EXPECT_TRUE(requests[1].HasHeader("cookie"));
}

TEST_F(ServiceTest, FaultSwitchesBendTheReplies) {
    struct Row {
        const char* legend;
        SpotbankFault fault;
        int status;
        std::string body;  // '|' for carriage returns; "" for an empty body
    };
    // Expected bodies are written as Shown gives them. The "lower case" row expects just the
    // status word changed, with "Germany" keeping its capital.
    const Row rows[] = {
        {"error name",
         {.kind = "error", .path = "/countries", .text = "OffLine"},
         200,
         "ERROR|OffLine|"},
        {"info text", {.kind = "success-info", .text = "Hello"}, 200, "SUCCESS_WITH_INFO|Hello|"},
        {"lower case",
         {.kind = "lower-case", .path = "/countries"},
         200,
         "success|3|1|Germany|2|Austria|3|Switzerland|"},
        {"empty", {.kind = "empty"}, 200, ""},
        {"raw", {.kind = "raw", .text = "SUCCESS\r-4"}, 200, "SUCCESS|-4"},
        {"status", {.kind = "status", .text = "busy", .status = 503}, 503, "busy"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Client c(peer_);
        // The log-on comes before the fault, because rows without a path do not confine theirs to
        // /countries and it could answer the log-on instead.
        ASSERT_TRUE(c.LogOn());
        ASSERT_TRUE(peer_.SetFault(row.fault));
        auto res = c.Fetch("/countries");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->status, row.status);
        EXPECT_EQ(Shown(res->body), row.body);
        // These faults have no count after which they end, so they are cleared before the next row
        // logs on.
        ASSERT_TRUE(peer_.ClearFaults());
    }
}

TEST_F(ServiceTest, HtmlPageAndProxyDemandAreNoServiceReplies) {
    Client c(peer_);
    // Two faults wait on one path and are used up in the order they were set: the first request
    // gets the page, the second the 407, the third the usual reply.
    ASSERT_TRUE(peer_.SetFault({.kind = "html", .path = "/logon", .times = 1}));
    ASSERT_TRUE(peer_.SetFault({.kind = "proxy-auth", .path = "/logon", .times = 1}));
    EXPECT_EQ(c.Body("/logon").substr(0, 6), "<html>");
    auto res = c.Fetch("/logon");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 407);
    EXPECT_EQ(res->get_header_value("Proxy-Authenticate"), "Basic realm=\"Spotbank\"");
    EXPECT_TRUE(c.LogOn()) << "both faults were for one request each";
}

TEST_F(ServiceTest, SkipLetsTheFirstRequestsThrough) {
    Client c(peer_);
    ASSERT_TRUE(c.LogOn());
    // With skip 1 and times 1, the first upload passes, the second is refused and the third passes
    // again.
    ASSERT_TRUE(peer_.SetFault(
        {.kind = "error", .path = "/upload", .text = "WrongLogin", .skip = 1, .times = 1}));
    const std::string batch = "/upload?Number=1&CountryID=1&STA0=1&TID0=101&LON0=1&LAT0=2";
    EXPECT_EQ(c.Body(batch), "SUCCESS|");
    EXPECT_EQ(c.Body(batch), "ERROR|WrongLogin|");
    EXPECT_EQ(c.Body(batch), "SUCCESS|");
    // Three batches of one entry were sent and two are kept: a refused batch leaves nothing
    // behind.
    EXPECT_EQ(peer_.Uploads().size(), 2u);
}

TEST_F(ServiceTest, EndlessReplyGoesOnUntilTheClientStops) {
    Client c(peer_);
    ASSERT_TRUE(peer_.SetFault({.kind = "endless", .path = "/types"}));
    std::size_t received = 0;
    constexpr std::size_t kEnough = 4 * 1024 * 1024;
    // Returning false from the receiver cancels the transfer. That happens once 4 MiB have come
    // in, and the last chunk may take the count beyond it, hence the GE below.
    auto res = c.Http().Get("/types", [&](const char*, std::size_t n) {
        received += n;
        return received < kEnough;
    });
    EXPECT_GE(received, kEnough);
    EXPECT_FALSE(res) << "the client cancelled";
    EXPECT_TRUE(c.LogOn()) << "the service still answers";
}

TEST_F(ServiceTest, SlowAndStalledRepliesOutlastAShortReadTimeOut) {
    struct Row {
        const char* legend;
        const char* kind;
        std::size_t bytesBeforeSilence;
    };
    // Holds real carriage returns, as the received bytes are compared without Shown. It is 44
    // bytes long, so the stall row expects the first 22, up to and including "2\r".
    const std::string usual = "SUCCESS\r3\r1\rGermany\r2\rAustria\r3\rSwitzerland\r";
    const Row rows[] = {
        {"slow: nothing before the reply", "slow", 0},
        {"stall: half the reply, then silence", "stall", usual.size() / 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        Client c(peer_);
        ASSERT_TRUE(c.LogOn());
        ASSERT_TRUE(peer_.SetFault({.kind = row.kind, .path = "/countries", .ms = 3000}));
        // 300,000 microseconds are 0.3 s, a tenth of the 3 s delay. Set after the log-on, which
        // thus keeps the usual 5 s.
        c.Http().set_read_timeout(0, 300'000);
        std::string received;
        // The receiver collects what arrives before the time-out; the failed result carries no
        // body to check.
        auto res = c.Http().Get("/countries", c.CookieHeader(), [&](const char* d, std::size_t n) {
            received.append(d, n);
            return true;
        });
        EXPECT_FALSE(res);
        EXPECT_EQ(received, usual.substr(0, row.bytesBeforeSilence));
        ASSERT_TRUE(peer_.ClearFaults());
    }
}

TEST_F(ServiceTest, SeedsAndResetAtRunTime) {
    Client c(peer_);
    std::string error;
    // The error names the second line, as the first is valid. Loading country 4 again below must
    // work and list it once.
    EXPECT_FALSE(peer_.LoadSeed("country 4 Italy\ncountry five France\n", &error));
    EXPECT_EQ(error, "seed: line 2: 'five' is no whole number\n");
    // A seed loaded at run time adds to the one from the start: Italy joins the three countries,
    // and the overlay of type 101 in country 1 is taken away.
    ASSERT_TRUE(peer_.LoadSeed("country 4 Italy\noverlay 1 101 none\n", &error)) << error;
    ASSERT_TRUE(c.LogOn());
    EXPECT_EQ(c.Body("/countries"), "SUCCESS|4|1|Germany|2|Austria|3|Switzerland|4|Italy|");
    EXPECT_EQ(c.Body("/overlay?CountryID=1&TypeID=101"), "ERROR|NoFile|");
    EXPECT_FALSE(peer_.LoadSeedFile(peer_.Folder() + "/missing.seed", &error));
    ASSERT_TRUE(peer_.Reset());
    // An empty list and not "NoLogin": Reset drops the data and the accounts, while the cookie
    // stays valid.
    EXPECT_EQ(c.Body("/countries"), "SUCCESS|0|") << "the session outlives the data";
    EXPECT_EQ(c.Body("/logon?EMailAddress=driver%40example.org&SecurityCode=4711-0815"),
              "ERROR|WrongCredentials|");
    // The two are the /countries and /logon requests just made; those before the reset are gone.
    EXPECT_TRUE(peer_.Requests().size() == 2u) << "the log starts again at the reset";
}

// Needs a peer of its own because ServiceTest starts its peer over plain HTTP. The other seed
// brings another account and two countries.
TEST(ServiceHttpsTest, AnswersOverHttpsWithTheCertificateOfTheRun) {
    SpotbankPeer peer;
    std::string reason;
    ASSERT_TRUE(peer.Start(reason, {.https = true, .seedFiles = {SpotbankPeer::DemoSeed()}}))
        << reason;
    EXPECT_EQ(peer.Url().rfind("https://127.0.0.1:", 0), 0u);
    Client c(peer);
    EXPECT_TRUE(c.LogOn("demo%40example.org", "1234-5678"));
    EXPECT_EQ(c.Body("/countries"), "SUCCESS|2|1|Germany|2|Austria|");

    // A bare httplib client is used since Client would load the authority by itself. The failure
    // then comes from the certificate check, as the same address has just answered.
    httplib::Client untrusting(peer.Url());
    untrusting.set_connection_timeout(2);
    auto res = untrusting.Get("/countries");
    EXPECT_FALSE(res) << "a client without the authority refuses the certificate";
}

}  // namespace
}  // namespace ks::test
