// kerbsentry-nav: sends one request to the navigator through the file exchange of a device
// root, the way the program does, and prints the outcome as name=value lines.

#include <cerrno>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "data_folder.h"
#include "tool_cli.h"

#include "navlink/call_channel.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "platform/device_fs.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#if KERBSENTRY_HAVE_X11
#include "platform/x11/x11_window_system.h"
#endif

namespace {

constexpr char kProgram[] = "kerbsentry-nav";

constexpr char kDescription[] =
    "Sends one request to the navigator through the SDK exchange folder of the device root\n"
    "and prints result=CODE, then, on result 0, the request's outputs as name=value lines.\n"
    "\n"
    "requests:\n"
    "  version                    version=TEXT build=N\n"
    "  dataset                    name=MAP path=FOLDER\n"
    "  position                   x=MICRODEG y=MICRODEG heading=DEG speed=KMH status=N\n"
    "                             (x, y in 1/1000000 degree, heading in degrees from north)\n"
    "  add-poi NAME X Y           add a POI to overlay NAME (X, Y in 1/100000 degree)\n"
    "  delete-poi NAME X Y        delete the POI of overlay NAME closest to X, Y\n"
    "  foreground                 bring the navigator to the front\n"
    "  register                   write the program's registration for the navigator\n"
    "  clear                      delete every file of the exchange folder\n"
    "\n"
    "Codes: 0 success, -1 no link, -2 malformed answer, -5 navigator not running,\n"
    "-9999 no answer in time, -9998 taken by the navigator but no answer in time (it may\n"
    "have done it), other values the navigator's own.\n"
    "Without --x11 the navigator is taken to be running: its window is not looked up and it\n"
    "is never started from here. With --x11 its window is looked up on $DISPLAY, and the\n"
    "requests that need it start the navigator when it is missing, as the program does.\n"
    "Exit status: 0 on result 0, 1 otherwise, 2 on misuse.";

int Usage(CLI::App& app, const std::string& problem) {
    return ks::UsageError(app, problem);
}

bool ParseInt(const char* text, std::int32_t& out) {
    char* end = nullptr;
    errno = 0;
    long long v = std::strtoll(text, &end, 10);
    if (end == text || *end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) {
        return false;
    }
    out = static_cast<std::int32_t>(v);
    return true;
}

void Print(const char* name, long long value) {
    std::printf("%s=%lld\n", name, value);
}
void Print(const char* name, std::string_view value) {
    std::printf("%s=%.*s\n", name, static_cast<int>(value.size()), value.data());
}

int Finish(int result) {
    Print("result", result);
    return result == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(kDescription, kProgram);
    ks::AddCommonOptions(app);
    app.footer("");
    std::string rootOption;
    ks::AddDeviceRootOption(app, rootOption);
    bool useX11 = false;
    app.add_flag("--x11", useX11, "look the navigator's window up on $DISPLAY");
    std::string request;
    std::vector<std::string> requestArgs;
    app.add_option("request", request, "the request (see above)")->required();
    app.add_option("args", requestArgs, "its arguments");
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }
    const std::string root = ks::DeviceRootOrDefault(rootOption);
    const std::size_t nargs = requestArgs.size();

    ks::ConfigureDeviceRoot(root, ks::FindDataFolder());
    // A desktop on which the navigator runs: requests go straight to the exchange.
    ks::FakeWindowSystem desktop;
    desktop.AddWindow(std::u16string(ks::kNavigatorWindowClass),
                      std::u16string(ks::kNavigatorWindowTitle));
#if KERBSENTRY_HAVE_X11
    std::unique_ptr<ks::X11WindowSystem> display;
    if (useX11) {
        display = ks::X11WindowSystem::Open();
        if (!display) {
            return ks::Fail(kProgram, "", "cannot open the display", ks::kExitFailed);
        }
        ks::SetCurrentWindowSystem(display.get());
    }
#else
    if (useX11) {
        return Usage(app, "built without the X11 window system");
    }
#endif
    ks::ReplaceNavChannel(ks::FileCallChannel::Create(ks::kOwnPartyName, ks::kNavigatorPartyName));
    if (ks::NavChannel() == nullptr) {
        return Finish(ks::NavErrNoLink);
    }

    auto expect = [&](std::size_t n) { return nargs == n; };
    int code = 0;
    if (request == "version" && expect(0)) {
        ks::NavVersion v{};
        int result = ks::NavGetApplicationVersion(v);
        code = Finish(result);
        if (result == 0) {
            Print("version", v.text);
            Print("build", v.build);
        }
    } else if (request == "dataset" && expect(0)) {
        ks::NavDataSet ds{};
        int result = ks::NavGetDataSetInfo(ds);
        code = Finish(result);
        if (result == 0) {
            Print("name", ks::Utf16ToUtf8(ks::FieldView(ds.name)));
            Print("path", ks::Utf16ToUtf8(ks::FieldView(ds.path)));
        }
    } else if (request == "position" && expect(0)) {
        std::int32_t status = 0;
        ks::NavPosition pos{};
        int result = ks::NavGetCurrentPosition(status, pos);
        code = Finish(result);
        if (result == 0) {
            Print("x", pos.x);
            Print("y", pos.y);
            Print("heading", pos.heading);
            Print("speed", pos.speed);
            Print("status", status);
        }
    } else if ((request == "add-poi" || request == "delete-poi") && expect(3)) {
        std::int32_t x = 0;
        std::int32_t y = 0;
        if (!ParseInt(requestArgs[1].c_str(), x) || !ParseInt(requestArgs[2].c_str(), y)) {
            return Usage(app, "X and Y must be whole numbers");
        }
        std::u16string name = ks::Utf8ToUtf16(requestArgs[0]);
        code = Finish(request == "add-poi" ? ks::NavAddPoi(name, x, y)
                                           : ks::NavDeleteClosestPoi(name, x, y));
    } else if (request == "foreground" && expect(0)) {
        code = Finish(ks::NavBringToForeground());
    } else if (request == "register" && expect(0)) {
        ks::RegisterWithNavigator();
        code = Finish(ks::FileExists(ks::kRegistrationFile) ? 0 : ks::NavErrNoLink);
    } else if (request == "clear" && expect(0)) {
        ks::ClearFileCalls();
        code = Finish(0);
    } else {
        return Usage(app, "unknown request or wrong arguments: " + request);
    }
    std::fflush(stdout);
    ks::ReplaceNavChannel(nullptr);
    ks::SetCurrentWindowSystem(nullptr);
    return code;
}
