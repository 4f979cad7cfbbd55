// navsim on live positions: a small stand-in for gpsd on loopback speaks the JSON protocol
// that libgps reads (a VERSION greeting, then TPV reports once the client has asked to watch).

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "peers.h"
#include "platform/fake_window_system.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

using test::WaitFor;

// The server side runs on its own thread and takes a single client. The test thread changes what
// is sent through SetReport under mutex_, and learns from the atomic watched_ that the client has
// asked for reports.
class FakeGpsd {
  public:
    FakeGpsd() {
        listen_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        // The zeroed sin_port asks the kernel for a free port, and getsockname reads back which
        // one it gave. If a step fails, port_ stays 0 and no thread starts, which is why the
        // destructor tests joinable().
        if (::bind(listen_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
            ::listen(listen_, 1) != 0 ||
            ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
            return;
        }
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] { Serve(); });
    }
    ~FakeGpsd() {
        // The flag must be set before the join, since Serve ends only when it sees it or loses its
        // client. The listening socket is closed last because the thread still polls it.
        stop_ = true;
        if (thread_.joinable()) {
            thread_.join();
        }
        ::close(listen_);
    }
    int Port() const { return port_; }
    // The report sent every 100 ms to a watching client.
    void SetReport(std::string json) {
        std::lock_guard<std::mutex> lock(mutex_);
        report_ = std::move(json);
    }
    bool Watched() const { return watched_; }
    // An empty report: the receiver goes quiet.
    bool Silent() {
        std::lock_guard<std::mutex> lock(mutex_);
        return report_.empty();
    }

  private:
    void Serve() {
        pollfd p{listen_, POLLIN, 0};
        // Polling in 50 ms steps keeps the thread out of a blocking accept, so the destructor can
        // end it even when no client ever connects.
        while (!stop_ && ::poll(&p, 1, 50) <= 0) {
        }
        if (stop_) {
            return;
        }
        const int client = ::accept(listen_, nullptr, nullptr);
        const std::string greeting =
            R"({"class":"VERSION","release":"3.22","rev":"3.22","proto_major":3,"proto_minor":14})"
            "\r\n";
        ::send(client, greeting.data(), greeting.size(), MSG_NOSIGNAL);
        std::string asked;
        while (!stop_) {
            pollfd c{client, POLLIN, 0};
            // The timeout also paces the reports: with nothing to read, each pass lasts 100 ms and
            // then sends one.
            if (::poll(&c, 1, 100) > 0) {
                char buffer[512];
                const ssize_t got = ::recv(client, buffer, sizeof buffer, 0);
                if (got <= 0) {
                    break;
                }
                // TCP may split the request over several reads, so the text is gathered and
                // searched as a whole.
                asked.append(buffer, static_cast<std::size_t>(got));
                watched_ = watched_ || asked.find("?WATCH={\"enable\":true") != std::string::npos;
            }
            if (watched_ && !Silent()) {
                std::string report;
                {
                    // The report is copied under the lock and sent outside it, so a slow send does
                    // not hold up SetReport.
                    std::lock_guard<std::mutex> lock(mutex_);
                    report = report_ + "\r\n";
                }
                ::send(client, report.data(), report.size(), MSG_NOSIGNAL);
            }
        }
        ::close(client);
    }

    int listen_ = -1;
    int port_ = 0;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> watched_{false};
    std::mutex mutex_;
    std::string report_;
};

TEST(NavsimGpsd, AnswersTheLivePositionAndNoneWithoutAFix) {
    FakeGpsd gpsd;
    ASSERT_NE(gpsd.Port(), 0);
    gpsd.SetReport(R"({"class":"TPV","device":"/dev/ttyS0","mode":1})");
    test::TempDeviceRoot root;
    FakeWindowSystem desktop;
    desktop.AddWindow(u"MunichWinClass", u"TomTom Navigator");
    // Declared after gpsd and root, navsim is destroyed first and so stops while its position
    // source and device folder still exist.
    test::ChildProcess navsim;
    ASSERT_TRUE(navsim.Start(test::NavsimPath(),
                             {"--device-root", root.HostRoot(), "--headless", "--gpsd",
                              "127.0.0.1:" + std::to_string(gpsd.Port())},
                             {}, {"DISPLAY"}));
    ASSERT_TRUE(WaitFor([&] { return gpsd.Watched(); }, 10000));
    ASSERT_EQ(ConnectNavigator(), 1);

    std::int32_t status = 0;
    NavPosition p{};
    // Two results are told apart here: the return value 0 says the request was answered, and
    // status says whether the answer holds a position.
    ASSERT_TRUE(WaitFor([&] { return NavGetCurrentPosition(status, p) == 0; }, 10000));
    EXPECT_LT(status, 0) << "a receiver without a fix";

    gpsd.SetReport(
        R"({"class":"TPV","device":"/dev/ttyS0","mode":3,"time":"2026-12-22T10:00:00.000Z",)"
        R"("lat":48.1,"lon":11.5,"alt":500.0,"track":45.0,"speed":20.0})");
    EXPECT_TRUE(
        WaitFor([&] { return NavGetCurrentPosition(status, p) == 0 && status == 0; }, 10000));
    // Coordinates come back in millionths of a degree, so 11.5 becomes 11500000, with the
    // longitude in x.
    EXPECT_EQ(p.x, 11500000);
    EXPECT_EQ(p.y, 48100000);
    EXPECT_EQ(p.heading, 45);
    // Speed is in km/h: 20 * 3.6 = 72.
    EXPECT_EQ(p.speed, 72);  // 20 m/s

    // A receiver that stops reporting loses its fix after a few seconds.
    gpsd.SetReport("");
    EXPECT_TRUE(
        WaitFor([&] { return NavGetCurrentPosition(status, p) == 0 && status < 0; }, 15000));
    DisconnectNavigator();
    ResetNavigatorState();
}

}  // namespace
}  // namespace ks
