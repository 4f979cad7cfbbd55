// The whole program riding along while things go wrong around it: the navigator answering
// never, late, garbled, with a field too many or without a usable position, and the map folder
// turning unreadable. The program keeps running and warns of nothing it cannot see, ends as
// usual when the navigator goes, and stores nothing new.

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "screens_harness.h"

namespace ks::e2e::screens {
namespace {

const char* const kMapFolder = "TomTom/Maps/Demo";

std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

std::map<std::string, std::string> FolderFiles(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ignored;
    for (const auto& entry : fs::directory_iterator(folder, ignored)) {
        files[entry.path().filename().string()] = ReadText(entry.path().string());
    }
    return files;
}

int Occurrences(const std::string& text, const std::string& what) {
    int n = 0;
    for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++n;
    }
    return n;
}

class ProgramFaults : public DemoRootOnDisplay {
  protected:
    void SetUp() override {
        kerbsentry_ = BuiltProgram({"tools/kerbsentry/kerbsentry"});
        navsim_ = BuiltProgram({"tools/navsim/navsim"});
        reg_ = BuiltProgram({"tools/reg/kerbsentry-reg"});
        if (kerbsentry_.empty() || navsim_.empty() || reg_.empty()) {
            GTEST_SKIP() << "kerbsentry, navsim or kerbsentry-reg is not built";
        }
        StartDisplayAndRoot(kFastTicks);
        if (IsSkipped() || HasFatalFailure()) {
            return;
        }
        log_ = root_ + "/processes.log";
        trace_ = root_ + "/trace.jsonl";
        mapBefore_ = FolderFiles(fs::path(root_) / kMapFolder);
        ASSERT_FALSE(mapBefore_.empty());
        registryBefore_ = Registry();
        ASSERT_NE(registryBefore_.find("DetectionInterval"), std::string::npos);
    }

    void TearDown() override {
        // A navigator left stopped would hold its end, and the program's, for good.
        if (navsimProcess_.Pid() > 0) {
            ::kill(navsimProcess_.Pid(), SIGCONT);
        }
        DemoRootOnDisplay::TearDown();
    }

    bool StartNavigator(const std::vector<std::string>& fault) {
        std::vector<std::string> argv{navsim_,
                                      "--device-root",
                                      root_,
                                      "--map",
                                      "Demo",
                                      "--map-folder",
                                      "\\TomTom\\Maps\\Demo\\",
                                      "--gpx",
                                      DataDir() + "/demo/route.gpx",
                                      "--speedup",
                                      std::to_string(kSpeedup),
                                      "--geometry",
                                      "480x640+0+0"};
        argv.insert(argv.end(), fault.begin(), fault.end());
        navsimProcess_ = Child(argv, log_, Env());
        return WaitFor([&] { return look_->WindowOfClass("MunichWinClass") != 0; }, 10s);
    }

    // Started, through to its timers; the registry then holds all the program stores itself.
    bool StartProgram() {
        std::vector<std::string> argv = asUser_;
        argv.insert(argv.end(), {kerbsentry_, "--device-root", root_, "--accept-disclaimer",
                                 "--navigate", "--trace", trace_});
        kerbsentryProcess_ = Child(argv, log_, Env());
        // A navigator that never answers holds start-up for the whole reply limit (30 s).
        const bool running = WaitFor(
            [&] {
                CloseErrorBoxes();
                return Traced("\"step\":\"running\"");
            },
            60s);
        registryRunning_ = Registry();
        return running;
    }

    std::string Trace() const { return ReadText(trace_); }
    bool Traced(const std::string& text) const { return Trace().find(text) != std::string::npos; }
    // Read as the program's user: a reader may leave files of its own beside the database.
    std::string Registry() const {
        std::string command;
        for (const std::string& word : asUser_) {
            command += Quote(word) + " ";
        }
        return Capture(command + reg_ + " --device-root " + Quote(root_) + " export");
    }

    // The program and the device root as an unprivileged user, for whom file modes count.
    bool AsUnprivilegedUser() {
        const std::string setpriv = "setpriv --reuid=nobody --regid=nogroup --clear-groups ";
        if (::geteuid() != 0 || std::system((setpriv + "true >/dev/null 2>&1").c_str()) != 0) {
            return false;
        }
        if (std::system(("chown -R nobody:nogroup " + Quote(root_)).c_str()) != 0) {
            return false;
        }
        asUser_ = {"setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"};
        const std::string reach =
            setpriv + "test -x " + Quote(kerbsentry_) + " -a -r " + Quote(DataDir());
        return std::system(reach.c_str()) == 0;
    }

    // The navigator's garbled answers are reported in a box, which the user closes.
    void CloseErrorBoxes() {
        std::istringstream ids(Capture("DISPLAY=" + display_->Name() +
                                       " xdotool search --name '^SDK ERROR!$' 2>/dev/null"));
        int shown = 0;
        std::string id;
        while (ids >> id) {
            ++shown;
            look_->TapMessageBoxButton(id);
        }
        mostBoxesAtOnce_ = std::max(mostBoxesAtOnce_, shown);
        boxesClosed_ += shown;
    }

    // Keeps watching until navsim has driven for the given time; false when the program ended.
    bool AliveUntilNavigatorTime(std::chrono::seconds wall) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            wall - (Clock::now() - navStart_));
        return !WaitFor(
            [&] {
                CloseErrorBoxes();
                return !kerbsentryProcess_.Running();
            },
            left);
    }

    // The navigator goes: the program ends as it always does then, with nothing lost.
    void ExpectEndWithEverythingKept() {
        navsimProcess_.Stop();
        // A request waiting for its answer holds the end for at most the reply limit.
        EXPECT_TRUE(WaitFor([&] { return !kerbsentryProcess_.Running(); }, 45s)) << "still running";
        const std::string trace = Trace();
        EXPECT_NE(trace.find("\"step\":\"shutdown\""), std::string::npos) << trace;
        EXPECT_NE(trace.find("\"step\":\"done\""), std::string::npos) << trace;
        const std::string after = Registry();
        EXPECT_EQ(after, registryRunning_) << "a setting changed";
        // Accepting the disclaimer stores the general settings; nothing stored before is lost.
        std::istringstream lines(registryBefore_);
        std::string line;
        while (std::getline(lines, line)) {
            EXPECT_NE(after.find(line + "\n"), std::string::npos) << "lost: " << line;
        }
        EXPECT_EQ(FolderFiles(fs::path(root_) / kMapFolder), mapBefore_) << "an overlay changed";
        EXPECT_TRUE(FolderFiles(fs::path(root_) / "TomTom" / "SdkFileCalls").empty())
            << "calls or late answers outlived the program";
    }

    using Clock = std::chrono::steady_clock;
    std::string kerbsentry_, navsim_, reg_;
    std::string log_, trace_;
    std::map<std::string, std::string> mapBefore_;
    std::string registryBefore_, registryRunning_;
    Clock::time_point navStart_;
    std::vector<std::string> asUser_;  // a command prefix; empty for the test's own user
    int mostBoxesAtOnce_ = 0;
    int boxesClosed_ = 0;
};

struct AnswerFault {
    const char* name;
    std::vector<std::string> navsimArgs;
    bool warns;     // the first camera's warning still comes
    bool errorBox;  // each answer without a field is reported
};

void PrintTo(const AnswerFault& row, std::ostream* out) {
    *out << row.name;
}

class NavigatorAnswerFault : public ProgramFaults,
                             public ::testing::WithParamInterface<AnswerFault> {};

TEST_P(NavigatorAnswerFault, TheProgramRidesOnAndStoresNothingNew) {
    const AnswerFault& row = GetParam();
    navStart_ = Clock::now();
    ASSERT_TRUE(StartNavigator(row.navsimArgs)) << "no navigator window";
    ASSERT_TRUE(StartProgram()) << ReadText(log_);
    // Past the red light: a good navigator would have had both cameras warned by then.
    ASSERT_TRUE(AliveUntilNavigatorTime(70s)) << "the program ended: " << ReadText(log_);
    const std::string trace = Trace();
    if (row.warns) {
        EXPECT_NE(trace.find("first_warning.wav"), std::string::npos) << trace;
    } else {
        EXPECT_EQ(trace.find("\"event\":\"sound\""), std::string::npos) << trace;
        EXPECT_EQ(trace.find("\"event\":\"show\""), std::string::npos) << trace;
        const unsigned long info = look_->WindowOfClass("KerbsentryInfoScreen");
        EXPECT_TRUE(info == 0 || !look_->Viewable(info)) << "a warning screen without a position";
    }
    if (row.errorBox) {
        // One per timer at most: a timer does not fire again inside its own box.
        EXPECT_LE(mostBoxesAtOnce_, 3) << "boxes piled up";
        EXPECT_GE(boxesClosed_, 2) << "reported once only";
    } else {
        EXPECT_EQ(boxesClosed_, 0) << "an error box for answers that have their fields";
    }
    ExpectEndWithEverythingKept();
}

INSTANTIATE_TEST_SUITE_P(
    Rows, NavigatorAnswerFault,
    ::testing::Values(
        AnswerFault{"NeverAnswers", {"--fault", "no-answer"}, false, false},
        AnswerFault{
            "AnswersAfterTheWait", {"--fault", "slow-answer", "--slow-ms", "2500"}, false, false},
        AnswerFault{"AnswersSlowlyWithinTheWait",
                    {"--fault", "slow-answer", "--slow-ms", "600"},
                    true,
                    false},
        AnswerFault{"AnswersAFieldTooMany", {"--fault", "malformed"}, false, false},
        AnswerFault{"AnswersGarbage", {"--fault", "garbled"}, false, true},
        AnswerFault{"AnswersWithoutAPosition", {"--fault", "negative-status"}, false, false}),
    [](const ::testing::TestParamInfo<AnswerFault>& row) { return row.param.name; });

// The navigator hangs while a warning is shown, then comes back: the warning screen goes, and
// the warnings come again with the navigator's answers, the late ones left unread.
TEST_F(ProgramFaults, NavigatorHangingWhileWarningThenRecovering) {
    navStart_ = Clock::now();
    ASSERT_TRUE(StartNavigator({})) << "no navigator window";
    ASSERT_TRUE(StartProgram()) << ReadText(log_);
    ASSERT_TRUE(WaitFor([&] { return Traced("first_warning.wav"); }, 45s)) << Trace();
    ASSERT_TRUE(Traced("\"event\":\"show\",\"window\":\"info\"")) << Trace();
    const int soundsBefore = Occurrences(Trace(), "\"event\":\"sound\"");

    ASSERT_EQ(::kill(navsimProcess_.Pid(), SIGSTOP), 0);
    EXPECT_TRUE(WaitFor([&] { return Traced("\"event\":\"hide\",\"window\":\"info\""); }, 5s))
        << "the warning screen stayed without positions: " << Trace();
    EXPECT_FALSE(WaitFor([&] { return !kerbsentryProcess_.Running(); }, 10s))
        << "the program ended";
    EXPECT_EQ(Occurrences(Trace(), "\"event\":\"sound\""), soundsBefore) << Trace();
    EXPECT_FALSE(FolderFiles(fs::path(root_) / "TomTom" / "SdkFileCalls").empty())
        << "the unanswered calls wait in the exchange folder";

    ASSERT_EQ(::kill(navsimProcess_.Pid(), SIGCONT), 0);
    EXPECT_TRUE(WaitFor([&] { return Traced("redlight_first.wav"); }, 50s))
        << "no warning after the navigator came back: " << Trace();
    ExpectEndWithEverythingKept();
}

// The map folder turns unreadable in the middle of a drive: the program goes on warning from the
// overlays it has read, the info screen goes on showing, and nothing stored changes.
TEST_F(ProgramFaults, MapFolderUnreadableWhileDriving) {
    if (!AsUnprivilegedUser()) {
        GTEST_SKIP() << "needs root and setpriv to run the program as nobody";
    }
    navStart_ = Clock::now();
    ASSERT_TRUE(StartNavigator({})) << "no navigator window";
    ASSERT_TRUE(StartProgram()) << ReadText(log_);
    ASSERT_NE(ReadText("/proc/" + std::to_string(kerbsentryProcess_.Pid()) + "/status")
                  .find("Uid:\t65534"),
              std::string::npos);
    ASSERT_TRUE(WaitFor([&] { return Traced("first_warning.wav"); }, 45s)) << Trace();
    const fs::path folder = fs::path(root_) / kMapFolder;
    fs::permissions(folder, fs::perms::none);
    ASSERT_NE(std::system(("setpriv --reuid=nobody --regid=nogroup --clear-groups test -r " +
                           Quote(folder.string()) + " -o -x " + Quote(folder.string()))
                              .c_str()),
              0)
        << "the program's user can still read the folder";
    const std::string infoShown = "\"event\":\"show\",\"window\":\"info\"";
    const int shown = Occurrences(Trace(), infoShown);

    EXPECT_TRUE(
        WaitFor([&] { return Traced("redlight_last.wav") || !kerbsentryProcess_.Running(); }, 50s))
        << Trace();
    EXPECT_TRUE(kerbsentryProcess_.Running()) << ReadText(log_);
    EXPECT_TRUE(Traced("redlight_first.wav")) << Trace();
    EXPECT_GT(Occurrences(Trace(), infoShown), shown) << "no info screen for the red light";
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec |
                                fs::perms::others_read | fs::perms::others_exec);
    ExpectEndWithEverythingKept();
}

}  // namespace
}  // namespace ks::e2e::screens
