#pragma once
// Header-only, as the e2e binary is built from its *_test.cpp files. What the warning-screen
// drives need around kerbsentry: a private Xvfb, a demo device root,
// navsim and kerbsentry as child processes, and a look at the X windows through the X11
// command-line tools (xdotool, xwininfo, xprop), as another program on the display would see
// them.

#include <sys/types.h>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "e2e_support.h"

extern char** environ;

namespace ks::e2e::screens {
namespace fs = std::filesystem;
using namespace std::chrono_literals;

struct XRect {
    int x = 0;
    int y = 0;
    int width = 0;
    int height = 0;
    bool operator==(const XRect&) const = default;
};
std::string ToString(const XRect& r);

// Runs a shell command and gives its standard output.
std::string Capture(const std::string& command);
std::string Quote(const std::string& text);

// A child process, ended (SIGTERM, then SIGKILL) when the object goes.
class Child {
  public:
    Child() = default;
    // argv[0] is the program; stdout and stderr go to logFile (appended).
    Child(const std::vector<std::string>& argv, const std::string& logFile,
          const std::vector<std::string>& env = {});
    ~Child();
    Child(Child&& other) noexcept;
    Child& operator=(Child&& other) noexcept;
    bool Running();
    void Stop();
    pid_t Pid() const { return pid_; }

  private:
    pid_t pid_ = -1;
};

// A display of its own for the test, 480 x 640 like the device.
class PrivateDisplay {
  public:
    PrivateDisplay();
    bool Ready() const { return ready_; }
    const std::string& Name() const { return name_; }

  private:
    std::string name_;
    Child server_;
    bool ready_ = false;
};

// X11 through the command-line tools, on one display.
class XLook {
  public:
    explicit XLook(std::string display) : display_(std::move(display)) {}
    // The first window whose WM_CLASS class is className, 0 for none.
    unsigned long WindowOfClass(const std::string& className) const;
    std::optional<XRect> Geometry(unsigned long window) const;  // absolute, on the screen
    bool Viewable(unsigned long window) const;
    std::string Property(unsigned long window, const std::string& name) const;
    unsigned long Focus() const;
    // The top-level windows from bottom to top.
    std::vector<unsigned long> StackingOrder() const;
    void Move(unsigned long window, int x, int y) const;
    void Resize(unsigned long window, int width, int height) const;
    // A tap with the first button at a place on the screen.
    void Click(int x, int y) const;
    // Taps a message box's only button, at its lower right. (A key sent to the box may be taken
    // as held and repeat into the windows below.)
    void TapMessageBoxButton(const std::string& box) const;
    void Screenshot(const std::string& pngFile) const;

  private:
    std::string Run(const std::string& tool) const;
    std::string display_;
};

// The demo route twice as fast as real time, with a detection tick every 500 ms: the car moves
// at most 25 m between two ticks, less than any warning zone is deep. Faster would outrun the
// candidate list, which is refreshed every 30 s of real time within 2500 m. The first camera
// then warns from about 20 s to 31 s after navsim starts, the red light from 52 s to 63 s.
// Three times real time with a tick every 333 ms: the car is looked at once a second of its own
// time, as at real time, and the small demo town keeps each camera in the list of those near the
// car by the time it matters, though that list is refreshed every 30 s of real time (at four
// times, a refresh can come too late for the last camera).
inline constexpr int kSpeedup = 3;
inline constexpr const char* kFastTicks =
    "Windows Registry Editor Version 5.00\r\n\r\n"
    "[HKEY_CURRENT_USER\\Software\\Kerbsentry Software\\Kerbsentry]\r\n"
    "\"DetectionInterval\"=dword:0000014d\r\n";
// The headless demo as the tests run it: as fast, and over as much of the route as holds the
// warnings they look for (the end of the average speed check is 310 s into it).
inline constexpr const char* kQuickDemo = "--speedup 3 --route-seconds 312";

// Paths of the built programs and the data folder.
std::string BuiltProgram(const std::vector<std::string>& candidates);
std::string DataDir();

// A fresh device root with the demo map "Demo": overlays and images in \TomTom\Maps\Demo\ and
// the images in \My Documents\Kerbsentry Files\, the demo settings imported; extraRegistry
// (registry editor text, may be empty) merged after them.
std::string MakeDemoDeviceRoot(const std::string& extraRegistry);

// The file names (without folders) in a sound log, in order.
std::vector<std::string> SoundsPlayed(const std::string& soundLog);

// A drive of navsim and kerbsentry on a private display over a demo device root. A failing
// test keeps the root, its logs and a screenshot for a look afterwards.
class DemoRootOnDisplay : public ::testing::Test {
  protected:
    // From SetUp: skips without the X tools, else starts the display and makes the root with
    // extraRegistry (as for MakeDemoDeviceRoot).
    void StartDisplayAndRoot(const std::string& extraRegistry);
    void TearDown() override;
    // The environment of a child on the display and the root.
    std::vector<std::string> Env() const;

    std::unique_ptr<PrivateDisplay> display_;
    std::unique_ptr<XLook> look_;
    std::string root_;
    Child navsimProcess_;
    Child kerbsentryProcess_;
};

// scripts/demo.sh run headless on the built programs, with options after the usual ones.
struct HeadlessDemo {
    int status = -1;
    std::string out;      // the fresh folder of its screenshots, logs and demo.out; empty: none
    std::string printed;  // what it printed
};
// Why the headless demo cannot run here; empty when it can.
std::string HeadlessDemoMissing();
HeadlessDemo RunHeadlessDemo(const std::string& folderPrefix, const std::string& options);

// ---- definitions
inline std::string ToString(const XRect& r) {
    std::ostringstream s;
    s << r.width << "x" << r.height << "+" << r.x << "+" << r.y;
    return s.str();
}

inline std::string Capture(const std::string& command) {
    std::string out;
    if (FILE* p = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        std::size_t n;
        while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) {
            out.append(buffer, n);
        }
        ::pclose(p);
    }
    return out;
}

inline std::string Quote(const std::string& text) {
    std::string q = "'";
    for (char c : text) {
        if (c == '\'') {
            q += "'\\''";
        } else {
            q += c;
        }
    }
    return q + "'";
}

inline Child::Child(const std::vector<std::string>& argv, const std::string& logFile,
                    const std::vector<std::string>& env) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND,
                                     0644);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    std::vector<std::string> envStrings;
    for (char** e = environ; *e != nullptr; ++e) {
        envStrings.emplace_back(*e);
    }
    for (const std::string& add : env) {
        const std::string key = add.substr(0, add.find('=') + 1);
        std::erase_if(envStrings, [&](const std::string& s) { return s.rfind(key, 0) == 0; });
        envStrings.push_back(add);
    }
    std::vector<char*> args;
    for (const std::string& a : argv) {
        args.push_back(const_cast<char*>(a.c_str()));
    }
    args.push_back(nullptr);
    std::vector<char*> envp;
    for (std::string& e : envStrings) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);
    if (posix_spawnp(&pid_, argv[0].c_str(), &actions, nullptr, args.data(), envp.data()) != 0) {
        pid_ = -1;
    }
    posix_spawn_file_actions_destroy(&actions);
}

inline Child::~Child() {
    Stop();
}

inline Child::Child(Child&& other) noexcept : pid_(other.pid_) {
    other.pid_ = -1;
}

inline Child& Child::operator=(Child&& other) noexcept {
    if (this != &other) {
        Stop();
        pid_ = other.pid_;
        other.pid_ = -1;
    }
    return *this;
}

inline bool Child::Running() {
    if (pid_ <= 0) {
        return false;
    }
    int status = 0;
    if (::waitpid(pid_, &status, WNOHANG) == pid_) {
        pid_ = -1;
        return false;
    }
    return true;
}

inline void Child::Stop() {
    if (pid_ <= 0) {
        return;
    }
    ::kill(pid_, SIGTERM);
    for (int i = 0; i < 50; ++i) {
        int status = 0;
        if (::waitpid(pid_, &status, WNOHANG) == pid_) {
            pid_ = -1;
            return;
        }
        std::this_thread::sleep_for(20ms);
    }
    ::kill(pid_, SIGKILL);
    int status = 0;
    ::waitpid(pid_, &status, 0);
    pid_ = -1;
}

inline PrivateDisplay::PrivateDisplay() {
    for (int n = 100 + static_cast<int>(::getpid() % 400); n < 1000 && !ready_; ++n) {
        if (fs::exists("/tmp/.X11-unix/X" + std::to_string(n)) ||
            fs::exists("/tmp/.X" + std::to_string(n) + "-lock")) {
            continue;
        }
        name_ = ":" + std::to_string(n);
        // No reset when the last client leaves: a program connecting just then would be dropped.
        server_ =
            Child({"Xvfb", name_, "-screen", "0", "480x640x24", "-nolisten", "tcp", "-noreset"},
                  "/dev/null");
        const auto answers = [&] {
            return std::system(("xdpyinfo -display " + name_ + " >/dev/null 2>&1").c_str()) == 0;
        };
        WaitFor([&] { return !server_.Running() || (answers() && OwnsDisplay(n, server_.Pid())); },
                10s);
        ready_ = server_.Running() && answers() && OwnsDisplay(n, server_.Pid());
    }
}

inline std::string XLook::Run(const std::string& tool) const {
    return Capture("DISPLAY=" + display_ + " " + tool + " 2>/dev/null");
}

inline unsigned long XLook::WindowOfClass(const std::string& className) const {
    const std::string out = Run("xdotool search --class " + Quote("^" + className + "$"));
    // xdotool matches the instance too: keep the window whose class part is the one asked.
    std::istringstream lines(out);
    std::string line;
    while (std::getline(lines, line)) {
        const unsigned long id = std::strtoul(line.c_str(), nullptr, 10);
        if (id != 0 &&
            Property(id, "WM_CLASS").find("\"" + className + "\"") != std::string::npos) {
            return id;
        }
    }
    return 0;
}

inline std::optional<XRect> XLook::Geometry(unsigned long window) const {
    const std::string out = Run("xwininfo -id " + std::to_string(window));
    XRect r;
    int found = 0;
    std::istringstream lines(out);
    std::string line;
    auto value = [](const std::string& l) { return std::atoi(l.substr(l.find(':') + 1).c_str()); };
    while (std::getline(lines, line)) {
        if (line.find("Absolute upper-left X:") != std::string::npos) {
            r.x = value(line), ++found;
        } else if (line.find("Absolute upper-left Y:") != std::string::npos) {
            r.y = value(line), ++found;
        } else if (line.find("  Width:") != std::string::npos) {
            r.width = value(line), ++found;
        } else if (line.find("  Height:") != std::string::npos) {
            r.height = value(line), ++found;
        }
    }
    if (found != 4) {
        return std::nullopt;
    }
    return r;
}

inline bool XLook::Viewable(unsigned long window) const {
    return Run("xwininfo -id " + std::to_string(window)).find("IsViewable") != std::string::npos;
}

inline std::string XLook::Property(unsigned long window, const std::string& name) const {
    return Run("xprop -id " + std::to_string(window) + " " + name);
}

inline unsigned long XLook::Focus() const {
    return std::strtoul(Run("xdotool getwindowfocus").c_str(), nullptr, 10);
}

inline std::vector<unsigned long> XLook::StackingOrder() const {
    // xwininfo lists the root's children from top to bottom.
    std::vector<unsigned long> order;
    std::istringstream lines(Run("xwininfo -root -children"));
    std::string line;
    while (std::getline(lines, line)) {
        const auto at = line.find("0x");
        if (line.rfind("     0x", 0) == 0 && at != std::string::npos) {
            order.insert(order.begin(), std::strtoul(line.c_str() + at, nullptr, 16));
        }
    }
    return order;
}

inline void XLook::Move(unsigned long window, int x, int y) const {
    Run("xdotool windowmove " + std::to_string(window) + " " + std::to_string(x) + " " +
        std::to_string(y));
}

inline void XLook::Resize(unsigned long window, int width, int height) const {
    Run("xdotool windowsize " + std::to_string(window) + " " + std::to_string(width) + " " +
        std::to_string(height));
}

inline void XLook::Click(int x, int y) const {
    Run("xdotool mousemove " + std::to_string(x) + " " + std::to_string(y) + " click 1");
}

inline void XLook::TapMessageBoxButton(const std::string& box) const {
    std::istringstream shape(Run("xdotool getwindowgeometry --shell " + box));
    std::map<std::string, int> values;
    std::string line;
    while (std::getline(shape, line)) {
        const auto equals = line.find('=');
        if (equals != std::string::npos) {
            values[line.substr(0, equals)] = std::atoi(line.c_str() + equals + 1);
        }
    }
    Click(values["X"] + values["WIDTH"] - 66, values["Y"] + values["HEIGHT"] - 38);
}

inline void XLook::Screenshot(const std::string& pngFile) const {
    Run("import -window root " + Quote(pngFile));
}

inline std::string BuiltProgram(const std::vector<std::string>& candidates) {
    for (const std::string& c : candidates) {
        const std::string path = std::string(KERBSENTRY_BINARY_DIR) + "/" + c;
        if (::access(path.c_str(), X_OK) == 0) {
            return path;
        }
    }
    return {};
}

inline std::string DataDir() {
    return std::string(KERBSENTRY_BINARY_DIR) + "/share/kerbsentry";
}

inline std::string MakeDemoDeviceRoot(const std::string& extraRegistry) {
    char pattern[] = "/tmp/ks-screens-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    if (made == nullptr) {
        return {};
    }
    const fs::path root = made;
    const fs::path demo = fs::path(DataDir()) / "demo";
    const fs::path map = root / "TomTom" / "Maps" / "Demo";
    const fs::path images = root / "My Documents" / "Kerbsentry Files";
    fs::create_directories(map);
    fs::create_directories(images);
    fs::create_directories(root / "TomTom" / "SdkFileCalls");
    for (const auto& entry : fs::directory_iterator(demo / "map")) {
        fs::copy_file(entry.path(), map / entry.path().filename());
    }
    std::ifstream list(demo / "images.txt");
    std::string picture, stem;
    while (list >> picture >> stem) {
        fs::copy_file(demo / "images" / picture, images / stem,
                      fs::copy_options::overwrite_existing);
        fs::copy_file(demo / "images" / picture, map / stem, fs::copy_options::overwrite_existing);
    }
    const std::string reg = BuiltProgram({"tools/reg/kerbsentry-reg"});
    const std::string import = reg + " --device-root " + Quote(root) + " import ";
    if (std::system((import + Quote((demo / "registry.reg").string())).c_str()) != 0) {
        return {};
    }
    if (!extraRegistry.empty()) {
        const fs::path extra = root / "extra.reg";
        std::ofstream(extra) << extraRegistry;
        if (std::system((import + Quote(extra.string())).c_str()) != 0) {
            return {};
        }
    }
    return root.string();
}

inline std::vector<std::string> SoundsPlayed(const std::string& soundLog) {
    std::vector<std::string> names;
    std::ifstream in(soundLog);
    std::string line;
    while (std::getline(in, line)) {
        const auto tab = line.find('\t');
        std::string name = tab == std::string::npos ? line : line.substr(tab + 1);
        const auto slash = name.find_last_of("\\/");
        if (slash != std::string::npos) {
            name = name.substr(slash + 1);
        }
        if (!name.empty()) {
            names.push_back(name);
        }
    }
    return names;
}

inline void DemoRootOnDisplay::StartDisplayAndRoot(const std::string& extraRegistry) {
    if (std::system("command -v Xvfb xdotool xwininfo xprop >/dev/null 2>&1") != 0) {
        GTEST_SKIP() << "needs Xvfb, xdotool and x11-utils";
    }
    display_ = std::make_unique<PrivateDisplay>();
    ASSERT_TRUE(display_->Ready()) << "Xvfb did not start";
    look_ = std::make_unique<XLook>(display_->Name());
    root_ = MakeDemoDeviceRoot(extraRegistry);
    ASSERT_FALSE(root_.empty());
}

inline void DemoRootOnDisplay::TearDown() {
    if (HasFailure() && look_ != nullptr) {
        look_->Screenshot(root_ + "/failure.png");
        std::cerr << "device root and logs kept in " << root_ << "\n";
    } else if (!root_.empty()) {
        kerbsentryProcess_.Stop();
        navsimProcess_.Stop();
        fs::remove_all(root_);
    }
}

inline std::vector<std::string> DemoRootOnDisplay::Env() const {
    return {"DISPLAY=" + display_->Name(), "QT_QPA_PLATFORM=xcb",
            "KERBSENTRY_DATA_DIR=" + DataDir(), "KERBSENTRY_DEVICE_ROOT=" + root_};
}

inline std::string HeadlessDemoMissing() {
    if (BuiltProgram({"tools/kerbsentry/kerbsentry"}).empty()) {
        return "kerbsentry is not built";
    }
    if (std::system("command -v Xvfb xdotool xdpyinfo import >/dev/null 2>&1") != 0) {
        return "needs Xvfb, xdotool, x11-utils and imagemagick";
    }
    return {};
}

inline HeadlessDemo RunHeadlessDemo(const std::string& folderPrefix, const std::string& options) {
    HeadlessDemo demo;
    std::string pattern = "/tmp/" + folderPrefix + "-XXXXXX";
    if (::mkdtemp(pattern.data()) == nullptr) {
        return demo;
    }
    demo.out = pattern;
    // Not __FILE__: a compiler cache or a prefix map makes it relative to wherever it likes.
    const fs::path source = KERBSENTRY_SOURCE_DIR;
    const std::string script = (source / "scripts" / "demo.sh").string();
    const std::string command =
        "env -u DISPLAY timeout 800 bash " + Quote(script) + " --headless --no-build --build-dir " +
        Quote(KERBSENTRY_BINARY_DIR) + (options.empty() ? "" : " " + options) + " --out " +
        Quote(demo.out) + " >" + Quote(demo.out + "/demo.out") + " 2>&1";
    demo.status = std::system(command.c_str());
    demo.printed = ReadAll(demo.out + "/demo.out");
    return demo;
}

}  // namespace ks::e2e::screens
