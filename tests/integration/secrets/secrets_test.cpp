// The security code and the proxy password through a whole validation, refresh, upload and
// download with kerbsentry-sync, and again with the program itself tracing all it does, through
// a proxy that wants a password: they appear in no output or trace, in no stored file but the
// registry (and there only scrambled), in no request to the service but the log-on's own field,
// and the tool cannot dump them.

#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "programs.h"
#ifdef KERBSENTRY_PROGRAM
#include "screens_harness.h"
#endif
#include "spotbank_peer.h"
#include "sync/base64_coder.h"
#include "sync/dump_guard.h"
#include "tinyproxy_peer.h"

namespace ks {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using faults::Outcome;
using test::SpotbankPeer;
using test::SpotbankRequest;

constexpr char kEmail[] = "keeper@example.org";
constexpr char kCode[] = "Qx7-Sekur1ty-99";  // as long as a stored code can be
constexpr char kProxyUser[] = "carol";
constexpr char kProxyPassword[] = "Pr0xy-Pa55word-91";

std::string Utf16Bytes(const std::string& text) {
    std::string bytes;
    for (char c : text) {
        bytes += c;
        bytes += '\0';
    }
    return bytes;
}

std::string Base64(const std::string& text) {
    Base64Coder coder;
    coder.Encode(text.c_str());
    return std::string(coder.TextBuffer(), static_cast<std::size_t>(coder.TextLength()));
}

// Every form a secret could leak in: as typed, as UTF-16, and the proxy's Basic credentials.
std::vector<std::string> SecretForms() {
    return {kCode,
            Utf16Bytes(kCode),
            kProxyPassword,
            Utf16Bytes(kProxyPassword),
            Base64(std::string(kProxyUser) + ":" + kProxyPassword),
            Base64(kProxyPassword)};
}

// The secret form found in text, or "".
std::string Leak(const std::string& text) {
    for (const std::string& form : SecretForms()) {
        if (text.find(form) != std::string::npos) {
            return form;
        }
    }
    return {};
}

bool IsRegistryFile(const std::string& name) {
    return name.rfind("registry.db", 0) == 0;
}

class SecretsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(service.Start(
            reason, {.seedFiles = {SpotbankPeer::ExampleSeed()},
                     .seedText = std::string("account ") + kEmail + " " + kCode + "\n"}))
            << reason;
        ASSERT_TRUE(proxy.Start(reason, kProxyUser, kProxyPassword)) << reason;
        root = service.Folder() + "/device";
        fs::create_directories(root + "/Maps/Germany");
        StoreProxySettings();
        const std::string map = service.Folder() + "/map.reg";
        std::ofstream(map)
            << "Windows Registry Editor Version 5.00\r\n\r\n"
            << "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry\\LastUsedMap]\r\n"
            << "\"Name\"=\"Germany\"\r\n\"Path\"=\"\\\\Maps\\\\Germany\\\\\"\r\n";
        ASSERT_EQ(faults::Run(REG_PATH, {"--device-root", root, "import", map}).exitCode, 0);
    }
    // The proxy with its password, stored as the Settings dialog stores it.
    void StoreProxySettings() {
        ConfigureDeviceRoot(root);
        Settings settings{};
        LoadSettings(settings);
        settings.InternetConnection = kConnectionProxy;
        CopyCut(settings.ProxyServer, u"127.0.0.1");
        CopyCut(settings.ProxyPort, Utf8ToUtf16(std::to_string(proxy.Port())));
        CopyCut(settings.ProxyUsername, Utf8ToUtf16(kProxyUser));
        CopyCut(settings.ProxyPassword, Utf8ToUtf16(kProxyPassword));
        SaveSettings(settings);
        CloseRegistry();
        SetFileSystem(nullptr);
    }
    Outcome Run(const std::string& program, std::vector<std::string> args) {
        args.insert(args.begin(), {"--device-root", root});
        Outcome o = faults::Run(program, args);
        output += o.out + o.err;
        return o;
    }
    Outcome Sync(std::vector<std::string> args) {
        args.insert(args.begin(), {"--service", service.Url()});
        return Run(SYNC_PATH, args);
    }
    // Every file of the device: none holds a secret in any form, and the registry's are the
    // owner's alone.
    void ExpectNoSecretInAnyFile() {
        int registryFiles = 0;
        for (const auto& entry : fs::recursive_directory_iterator(root)) {
            if (!entry.is_regular_file()) {
                continue;
            }
            const std::string name = entry.path().filename().string();
            const std::string bytes = faults::ReadHostFile(entry.path().string());
            EXPECT_EQ(Leak(bytes), "")
                << name << " holds a secret" << (IsRegistryFile(name) ? " unscrambled" : "");
            if (IsRegistryFile(name)) {
                ++registryFiles;
                EXPECT_EQ(
                    entry.status().permissions() & (fs::perms::group_all | fs::perms::others_all),
                    fs::perms::none)
                    << name << " is readable by others";
            }
        }
        EXPECT_GT(registryFiles, 0);
    }
    // Every request went round the proxy, and the code went only as the log-on's own field.
    void ExpectSecretsOnlyInTheLogOns(int logOnsExpected) {
        int logOns = 0;
        for (const SpotbankRequest& r : service.Requests()) {
            SCOPED_TRACE(r.target);
            EXPECT_TRUE(r.HasHeader("Via")) << "the request went round the proxy";
            for (const auto& [name, value] : r.headers) {
                EXPECT_EQ(Leak(name + ": " + value), "") << "in a header to the service";
            }
            std::string query;
            for (const auto& [name, value] : r.params) {
                if (!(r.path == "/logon" && name == "SecurityCode")) {
                    query += name + "=" + value + "&";
                }
            }
            EXPECT_EQ(Leak(query + r.path), "") << "outside the log-on's own field";
            if (r.path == "/logon") {
                ++logOns;
                EXPECT_EQ(r.Param("SecurityCode"), kCode);
            } else {
                EXPECT_EQ(Leak(r.target), "");
            }
        }
        EXPECT_EQ(logOns, logOnsExpected) << "one log-on per piece of work, none repeated";
    }

    SpotbankPeer service;
    test::TinyproxyPeer proxy;
    std::string root;
    std::string output;  // of every run, standard output and error
};

TEST_F(SecretsTest, SecretsStayInTheRegistryScrambledAndInTheLogOnOnly) {
    // A log-on answered by a page that repeats the query: the page is kept for the user to
    // read, without the code.
    ASSERT_TRUE(
        service.SetFault({.kind = "raw",
                          .path = "/logon",
                          .text = std::string("<html>You sent SecurityCode=") + kCode + "</html>",
                          .times = 1}));
    EXPECT_EQ(Sync({"validate", kEmail, kCode}).exitCode, 1);
    const std::string errorInfo = root + "/My Documents/Kerbsentry Files/Error info.htm";
    ASSERT_TRUE(fs::exists(errorInfo));
    EXPECT_EQ(fs::status(errorInfo).permissions() & (fs::perms::group_all | fs::perms::others_all),
              fs::perms::none)
        << "the page is the user's alone";

    Outcome validated = Sync({"validate", kEmail, kCode});
    ASSERT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    Outcome refreshed = Sync({"refresh"});
    ASSERT_EQ(refreshed.exitCode, 0) << refreshed.out << refreshed.err;
    ASSERT_EQ(
        Run(LOG_PATH, {"add", "--action", "1", "--type", "101", "1158000", "4814000"}).exitCode, 0);
    Outcome synced = Sync({"synchronize", "--country", "1", "--check", "101"});
    ASSERT_EQ(synced.exitCode, 0) << synced.out << synced.err;
    ASSERT_EQ(service.Uploads().size(), 1u);
    ASSERT_TRUE(fs::exists(root + "/Maps/Germany/Fixed_Camera.ov2"));

    EXPECT_EQ(Leak(output), "") << "a secret in the output";
    ExpectNoSecretInAnyFile();
    ExpectSecretsOnlyInTheLogOns(4);
}

#ifdef KERBSENTRY_PROGRAM
// The program on a display of its own, tapped and typed at as a user would, on the 480 x 640
// screen: places are those of its menus and dialogs there.
class ProgramOnADisplay {
  public:
    explicit ProgramOnADisplay(const std::string& display) : display_(display) {}
    std::string Tool(const std::string& args) const {
        return e2e::screens::Capture("DISPLAY=" + display_ + " xdotool " + args + " 2>/dev/null");
    }
    // The program's windows on the screen now.
    std::vector<std::string> Shown() const {
        std::istringstream ids(Tool("search --onlyvisible --class '^Kerbsentry$'"));
        std::vector<std::string> shown{std::istream_iterator<std::string>(ids), {}};
        std::sort(shown.begin(), shown.end());
        return shown;
    }
    // Taps at a place and waits for a window to come (or go); the window, or "".
    std::string TapForWindow(int x, int y, bool comes = true) {
        const std::vector<std::string> before = Shown();
        Tap(x, y);
        std::string changed;
        e2e::WaitFor(
            [&] {
                const std::vector<std::string> now = Shown();
                const auto& more = comes ? now : before;
                const auto& fewer = comes ? before : now;
                for (const std::string& id : more) {
                    if (std::find(fewer.begin(), fewer.end(), id) == fewer.end()) {
                        changed = id;
                    }
                }
                return !changed.empty();
            },
            std::chrono::seconds(20));
        return changed;
    }
    void Tap(int x, int y) const {
        Tool("mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
    }
    void Type(int x, int y, const std::string& text) const {
        Tap(x, y);
        Tool("type --delay 20 " + e2e::screens::Quote(text));
    }
    // Taps a message box's only button.
    void Confirm(const std::string& box) const {
        e2e::screens::XLook(display_).TapMessageBoxButton(box);
    }

  private:
    std::string display_;
};

// The same secrets through the program itself with its trace on: the account typed into the
// Synchronization settings and validated, the catalogue refreshed and the map synchronised in
// the Synchronize dialog, all through the proxy. The trace and the program's output hold no
// secret; the files and the requests are as after the tool.
TEST_F(SecretsTest, TheProgramWithItsTraceOnValidatesAndSynchronizes) {
    if (std::system("command -v Xvfb xdotool xdpyinfo >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Xvfb, xdotool and x11-utils";
    }
    const std::string address = service.Folder() + "/address.reg";
    std::ofstream(address) << "Windows Registry Editor Version 5.00\r\n\r\n"
                           << "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
                           << "\"ServiceAddress\"=\"" << service.Url() << "\"\r\n";
    ASSERT_EQ(Run(REG_PATH, {"import", address}).exitCode, 0);
    ASSERT_EQ(
        Run(LOG_PATH, {"add", "--action", "1", "--type", "101", "1158000", "4814000"}).exitCode, 0);
    e2e::screens::PrivateDisplay display;
    ASSERT_TRUE(display.Ready()) << "Xvfb did not start";
    const std::string trace = root + "/trace.jsonl";
    const std::string log = root + "/program.log";
    e2e::screens::Child program(
        {KERBSENTRY_PROGRAM, "--device-root", root, "--accept-disclaimer", "--trace", trace}, log,
        {"DISPLAY=" + display.Name(), "QT_QPA_PLATFORM=xcb",
         "KERBSENTRY_DATA_DIR=" + e2e::screens::DataDir()});
    auto traced = [&](const std::string& text) {
        return faults::ReadHostFile(trace).find(text) != std::string::npos;
    };
    auto logOffs = [&] {
        int n = 0;
        for (const SpotbankRequest& r : service.Requests()) {
            n += r.path == "/logoff" ? 1 : 0;
        }
        return n;
    };
    ASSERT_TRUE(e2e::WaitFor([&] { return traced("\"main menu\""); }, 20s))
        << faults::ReadHostFile(log);
    ProgramOnADisplay user(display.Name());
    struct ShotOnFailure {
        const std::string& displayName;
        ~ShotOnFailure() {
            if (::testing::Test::HasFailure()) {
                const std::string shot = "/tmp/ks-secrets-failure.png";
                std::system(("DISPLAY=" + displayName + " import -window root " + shot).c_str());
                std::cerr << "the screen at the failure: " << shot << "\n";
            }
        }
    } shotOnFailure{display.Name()};
    ASSERT_TRUE(e2e::WaitFor([&] { return user.Shown().size() == 1; }, 10s));
    const std::string mainMenu = user.Shown()[0];
    auto gone = [&](const std::string& window) {
        return e2e::WaitFor(
            [&] {
                const std::vector<std::string> shown = user.Shown();
                return std::find(shown.begin(), shown.end(), window) == shown.end();
            },
            10s);
    };

    ASSERT_NE(user.TapForWindow(330, 170), "") << "no settings menu";
    const std::string page = user.TapForWindow(360, 268);
    ASSERT_NE(page, "") << "no Synchronization settings";
    user.Type(240, 142, kEmail);
    user.Type(140, 253, kCode);
    const std::string validated = user.TapForWindow(100, 330);
    ASSERT_NE(validated, "") << "no answer to Validate";
    EXPECT_EQ(logOffs(), 1);
    user.Confirm(validated);
    ASSERT_TRUE(gone(validated)) << "the box stayed";
    ASSERT_TRUE(gone(page)) << "the page stayed after its validation";
    ASSERT_NE(user.TapForWindow(330, 364, /*comes=*/false), "") << "the settings menu stayed";

    const std::string dialog = user.TapForWindow(125, 364);
    ASSERT_NE(dialog, "") << "no Synchronize dialog";
    user.Tap(120, 594);  // Refresh
    ASSERT_TRUE(e2e::WaitFor([&] { return logOffs() == 2; }, 30s)) << "no refresh";
    user.Tap(238, 150);  // the map's country: Germany, first in the list
    std::this_thread::sleep_for(1s);
    user.Tap(68, 148);
    user.Tap(81, 337);   // Fixed Camera
    user.Tap(356, 594);  // Synchronize
    ASSERT_TRUE(e2e::WaitFor(
        [&] { return logOffs() >= 3 && fs::exists(root + "/Maps/Germany/Fixed_Camera.ov2"); }, 60s))
        << "no synchronisation: " << [&] {
               std::string paths;
               for (const SpotbankRequest& r : service.Requests()) {
                   paths += r.path + " ";
               }
               return paths;
           }();
    EXPECT_EQ(service.Uploads().size(), 1u);
    // Whatever the work reports is read and closed; then the dialog and the program.
    ASSERT_TRUE(e2e::WaitFor(
        [&] {
            bool more = false;
            for (const std::string& window : user.Shown()) {
                if (window != mainMenu && window != dialog) {
                    user.Confirm(window);
                    more = true;
                }
            }
            return !more;
        },
        10s));
    ASSERT_NE(user.TapForWindow(436, 26, /*comes=*/false), "") << "the dialog stayed";
    user.Tap(330, 364);  // Exit
    ASSERT_TRUE(e2e::WaitFor([&] { return !program.Running(); }, 20s));

    const std::string traceText = faults::ReadHostFile(trace);
    EXPECT_NE(traceText.find("\"step\":\"exit\""), std::string::npos) << traceText;
    EXPECT_EQ(Leak(traceText), "") << "a secret in the trace";
    EXPECT_EQ(Leak(faults::ReadHostFile(log)), "") << "a secret in the program's output";
    EXPECT_EQ(Leak(output), "") << "a secret in the tools' output";
    ExpectNoSecretInAnyFile();
    ExpectSecretsOnlyInTheLogOns(3);
}
#endif

// A code longer than the registry keeps would be validated and then stored cut, failing at
// every later log-on: it is refused before anything is sent, and not repeated.
TEST_F(SecretsTest, ACodeTooLongToStoreIsRefusedBeforeItIsSent) {
    const std::string longCode = std::string(kCode) + "X";
    Outcome refused = Sync({"validate", kEmail, longCode});
    EXPECT_EQ(refused.exitCode, 2);
    EXPECT_NE(refused.err.find("at most 15"), std::string::npos) << refused.err;
    EXPECT_EQ(output.find(longCode), std::string::npos);
    EXPECT_TRUE(service.Requests().empty());
}

// The tool's own limits while it works, read from outside during a slow reply.
TEST_F(SecretsTest, TheToolCannotDumpCore) {
    Outcome validated = Sync({"validate", kEmail, kCode});
    ASSERT_EQ(validated.exitCode, 0) << validated.out << validated.err;
    ASSERT_TRUE(service.SetFault({.kind = "slow", .path = "/countries", .ms = 3000}));
    // Handed down a limit that allows cores, so that only the tool itself can take it away.
    rlimit before{};
    ::getrlimit(RLIMIT_CORE, &before);
    const rlimit allowing{1 << 20, 1 << 20};
    ASSERT_EQ(::setrlimit(RLIMIT_CORE, &allowing), 0);
    faults::Started refresh;
    ASSERT_TRUE(
        refresh.Start(SYNC_PATH, {"--device-root", root, "--service", service.Url(), "refresh"}));
    // The limit is read until the tool has taken it away (or 2 s have passed): right after the
    // start the process may not have reached its first line yet.
    std::string core, soft, hard;
    for (int i = 0; i < 200 && !(soft == "0" && hard == "0"); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::istringstream lines(
            faults::ReadHostFile("/proc/" + std::to_string(refresh.Pid()) + "/limits"));
        std::string line;
        while (std::getline(lines, line)) {
            if (line.rfind("Max core file size", 0) == 0) {
                core = line;
            }
        }
        std::istringstream fields(
            core.substr(std::min(core.size(), std::string("Max core file size").size())));
        fields >> soft >> hard;
    }
    EXPECT_EQ(soft, "0") << core;
    EXPECT_EQ(hard, "0") << core;
    EXPECT_EQ(refresh.Wait(), 0);
    ::setrlimit(RLIMIT_CORE, &before);
}

// What the tools call first, in a child of its own: no core, not dumpable.
TEST(DumpGuard, CoreDumpsAreOffAndTheProcessIsNotDumpable) {
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        const bool guarded = KeepSecretsOutOfDumps();
        rlimit core{};
        ::getrlimit(RLIMIT_CORE, &core);
        const bool ok = guarded && core.rlim_cur == 0 && core.rlim_max == 0 &&
                        ::prctl(PR_GET_DUMPABLE, 0, 0, 0, 0) == 0;
        ::_exit(ok ? 0 : 1);
    }
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
}

}  // namespace
}  // namespace ks
