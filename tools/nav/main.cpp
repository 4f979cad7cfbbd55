// kerbsentry-nav: sends one request to the navigator through the file exchange of a device
// root, the way the program does, and prints the outcome as name=value lines.

#include <algorithm>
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

constexpr char kIntroduction[] =
    "Sends one request to the navigator through the SDK exchange folder of the device root\n"
    "and prints result=CODE, then, on result 0, the request's outputs as name=value lines.\n"
    "\n"
    "requests:\n";

constexpr char kCodes[] =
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

// Accepts a decimal number that fills the text to its end and fits 32 bits; out is left alone on
// failure. "12x" fails because reading stops at the x, an empty text because nothing is read, and
// 3000000000 because it exceeds INT32_MAX.
bool ParseInt(const char* text, std::int32_t& out) {
    char* end = nullptr;
    // strtoll sets errno on overflow but does not clear it on success, so an old value would look
    // like a failure.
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
    // A string_view need not end in a zero byte, so the length is passed as the precision, which
    // printf takes as an int.
    std::printf("%s=%.*s\n", name, static_cast<int>(value.size()), value.data());
}

// The run functions call this before they print outputs, so the result line comes first. The
// result cannot serve as the exit status itself: the system keeps only its low eight bits, and
// -256 would look like success.
int Finish(int result) {
    Print("result", result);
    return result == 0 ? 0 : 1;
}

using Arguments = std::vector<std::string>;

int RunVersion(const Arguments&, std::string&) {
    ks::NavVersion v{};
    int result = ks::NavGetApplicationVersion(v);
    int code = Finish(result);
    if (result == 0) {
        Print("version", v.text);
        Print("build", v.build);
    }
    return code;
}

int RunDataset(const Arguments&, std::string&) {
    ks::NavDataSet ds{};
    int result = ks::NavGetDataSetInfo(ds);
    int code = Finish(result);
    if (result == 0) {
        // The UTF-8 text is a temporary that lives until the end of the full statement, long
        // enough for the view Print receives.
        Print("name", ks::Utf16ToUtf8(ks::FieldView(ds.name)));
        Print("path", ks::Utf16ToUtf8(ks::FieldView(ds.path)));
    }
    return code;
}

int RunPosition(const Arguments&, std::string&) {
    std::int32_t status = 0;
    ks::NavPosition pos{};
    int result = ks::NavGetCurrentPosition(status, pos);
    int code = Finish(result);
    if (result == 0) {
        // x and y are in 1/1000000 degree, ten times finer than add-poi and delete-poi take: 8.5
        // degrees is 8500000 here and 850000 there.
        Print("x", pos.x);
        Print("y", pos.y);
        Print("heading", pos.heading);
        Print("speed", pos.speed);
        Print("status", status);
    }
    return code;
}

// NAME X Y of add-poi and delete-poi; false with problem set.
bool ParsePoiArguments(const Arguments& args, std::u16string& name, std::int32_t& x,
                       std::int32_t& y, std::string& problem) {
    // args holds three entries here, because FindRequest matched the argument count before the
    // request was run.
    if (!ParseInt(args[1].c_str(), x) || !ParseInt(args[2].c_str(), y)) {
        problem = "X and Y must be whole numbers";
        return false;
    }
    name = ks::Utf8ToUtf16(args[0]);
    return true;
}

int RunAddPoi(const Arguments& args, std::string& problem) {
    std::u16string name;
    std::int32_t x = 0, y = 0;
    // A parse failure returns 2 with problem set and no request sent; main then reports the
    // problem as a usage error.
    return ParsePoiArguments(args, name, x, y, problem) ? Finish(ks::NavAddPoi(name, x, y)) : 2;
}

int RunDeletePoi(const Arguments& args, std::string& problem) {
    std::u16string name;
    std::int32_t x = 0, y = 0;
    return ParsePoiArguments(args, name, x, y, problem)
               ? Finish(ks::NavDeleteClosestPoi(name, x, y))
               : 2;
}

int RunForeground(const Arguments&, std::string&) {
    return Finish(ks::NavBringToForeground());
}

int RunRegister(const Arguments&, std::string&) {
    ks::RegisterWithNavigator();
    // The outcome is judged by whether the registration file exists afterwards; its absence is
    // reported as no link.
    return Finish(ks::FileExists(ks::kRegistrationFile) ? 0 : ks::NavErrNoLink);
}

int RunClear(const Arguments&, std::string&) {
    ks::ClearFileCalls();
    return Finish(0);
}

// Every request once: its name, its arguments, what it prints, and what runs it.
struct Request {
    std::string_view name;  // the request's word, then a word for each of its arguments
    std::string_view help;  // the line of the help text after the name
    // Returns the exit status; a text in problem marks misuse and makes main return the usage
    // error's status instead.
    int (*run)(const Arguments&, std::string& problem);
};
// The lookup and the help text both work from this table, so a new request needs one row. Words in
// name are parted by single spaces, because each space counts as one argument; a newline in help
// starts another line in the help column.
constexpr Request kRequests[] = {
    {"version", "version=TEXT build=N", RunVersion},
    {"dataset", "name=MAP path=FOLDER", RunDataset},
    {"position",
     "x=MICRODEG y=MICRODEG heading=DEG speed=KMH status=N\n"
     "(x, y in 1/1000000 degree, heading in degrees from north)",
     RunPosition},
    {"add-poi NAME X Y", "add a POI to overlay NAME (X, Y in 1/100000 degree)", RunAddPoi},
    {"delete-poi NAME X Y", "delete the POI of overlay NAME closest to X, Y", RunDeletePoi},
    {"foreground", "bring the navigator to the front", RunForeground},
    {"register", "write the program's registration for the navigator", RunRegister},
    {"clear", "delete every file of the exchange folder", RunClear},
};

// The request named with that many arguments, or nullptr.
const Request* FindRequest(std::string_view name, std::size_t argumentCount) {
    for (const Request& request : kRequests) {
        // "add-poi NAME X Y" gives the word add-poi and three spaces, so it matches with three
        // arguments. A name without a space, such as version, is taken whole because find returns
        // npos.
        std::string_view word = request.name.substr(0, request.name.find(' '));
        if (word == name &&
            static_cast<std::size_t>(std::ranges::count(request.name, ' ')) == argumentCount) {
            return &request;
        }
    }
    return nullptr;
}

// The help text, its list of requests made from the table.
std::string Description() {
    constexpr std::size_t kHelpColumn = 29;
    std::string text = kIntroduction;
    for (const Request& request : kRequests) {
        std::string_view help = request.help;
        std::string line = "  " + std::string(request.name);
        for (bool first = true; !help.empty(); first = false) {
            std::size_t end = help.find('\n');
            // The first line is padded to 29 characters, or by one space if the name is too long
            // for that. The indented "version" has 9 characters and gets 20 spaces; a continuation
            // line starts empty and gets 29.
            line.resize(first ? std::max(line.size() + 1, kHelpColumn) : kHelpColumn, ' ');
            text += line + std::string(help.substr(0, end)) + "\n";
            // The last piece has no newline and leaves help empty, which ends the loop.
            help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
            line.clear();
        }
    }
    return text + kCodes;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app(Description(), kProgram);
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

    ks::ConfigureDeviceRoot(root, ks::FindDataFolder());
    // A desktop on which the navigator runs: requests go straight to the exchange.
    ks::FakeWindowSystem desktop;
    desktop.AddWindow(std::u16string(ks::kNavigatorWindowClass),
                      std::u16string(ks::kNavigatorWindowTitle));
#if KERBSENTRY_HAVE_X11
    // Declared outside the branch so that the display outlives the request; SetCurrentWindowSystem
    // is given only a bare pointer.
    std::unique_ptr<ks::X11WindowSystem> display;
    if (useX11) {
        display = ks::X11WindowSystem::Open();
        if (!display) {
            return ks::Fail(kProgram, "", "cannot open the display", ks::kExitFailed);
        }
        ks::SetCurrentWindowSystem(display.get());
    }
#else
    // The option is refused rather than ignored, since the navigator's window would otherwise go
    // unchecked without a word.
    if (useX11) {
        return Usage(app, "built without the X11 window system");
    }
#endif
    ks::ReplaceNavChannel(ks::FileCallChannel::Create(ks::kOwnPartyName, ks::kNavigatorPartyName));
    if (ks::NavChannel() == nullptr) {
        // Without a channel the outcome is still printed in the usual form, as a result line for
        // no link, with exit status 1.
        return Finish(ks::NavErrNoLink);
    }

    const Request* chosen = FindRequest(request, requestArgs.size());
    if (chosen == nullptr) {
        return Usage(app, "unknown request or wrong arguments: " + request);
    }
    std::string problem;
    const int code = chosen->run(requestArgs, problem);
    if (!problem.empty()) {
        return Usage(app, problem);
    }
    std::fflush(stdout);
    // The channel and the window system pointer are cleared here, before the objects on main's
    // stack are destroyed.
    ks::ReplaceNavChannel(nullptr);
    ks::SetCurrentWindowSystem(nullptr);
    return code;
}
