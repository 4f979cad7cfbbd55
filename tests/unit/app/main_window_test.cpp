/*
 * Checks the main window's timers and its end, and the screen shown while the program waits for
 * the navigator. The window is given its work as callbacks, so the tests pass in lambdas that
 * record what ran, and a recording set of warning windows that logs the calls made to it. Timers
 * are fired through the event loop or their work is called directly, without waiting for real
 * intervals. The wait screen asks a callback whether the navigator is present and takes its text
 * from the language module and the settings. Settings, language module and current warning windows
 * are shared by the whole process, so the tests put them back.
 */
#include "app/main_window.h"
#include "app/navigator_wait.h"

#include <gtest/gtest.h>

#include <QLabel>
#include <QMouseEvent>
#include <QTimer>

#include <QCoreApplication>
#include <QEvent>
#include <string>
#include <vector>

#include "data/language_module.h"
#include "detect/recording_warning_windows.h"
#include "platform/text.h"
#include "support/app_fixture.h"
#include "ui/app_state.h"

namespace ks {
namespace {

using Call = RecordingWarningWindows::Call;

// Each row sets up which warning windows exist and are visible, then asks for one repaint. Hidden
// windows must get no call, and a program that has no windows yet must get through without one.
TEST(MainWindowTest, RepaintTimerKeepsTheVisibleWarningWindowsDrawn) {
    struct Case {
        const char* legend;
        bool exist;
        bool progressVisible;
        bool sectionVisible;
        // The order counts: the section window comes last, although it is created between the
        // other two.
        std::vector<WarningWindow> repainted;
    };
    const Case cases[] = {
        {"no windows yet", false, false, false, {}},
        {"all hidden", true, false, false, {}},
        {"a warning on the screen",
         true,
         true,
         false,
         {WarningWindow::kProgress, WarningWindow::kInfo}},
        {"a warning during a section",
         true,
         true,
         true,
         {WarningWindow::kProgress, WarningWindow::kInfo, WarningWindow::kSection}},
        {"only the section screen", true, false, true, {WarningWindow::kSection}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        RecordingWarningWindows windows;
        // Set before the main window is built, and cleared at the end of the row because it points
        // at a local object.
        SetCurrentWarningWindows(&windows);
        if (c.exist) {
            for (WarningWindow w :
                 {WarningWindow::kProgress, WarningWindow::kSection, WarningWindow::kInfo}) {
                windows.Create(w, 7, {});
            }
            if (c.progressVisible) {
                windows.Show(WarningWindow::kProgress);
                windows.Show(WarningWindow::kInfo);
            }
            if (c.sectionVisible) {
                windows.Show(WarningWindow::kSection);
            }
        }
        // Forgets the Create and Show calls of the set-up, so that what is logged from here on
        // comes from the main window.
        windows.ClearEvents();
        MainWindow main(QStringLiteral("Kerbsentry"), {});
        EXPECT_TRUE(main.Timer(kRepaintTimerId).isActive()) << "started with the window";
        // Called directly, so the row need not wait for the timer; that the timer is running was
        // checked just before.
        main.RepaintWarningWindows();
        std::vector<WarningWindow> repainted;
        for (const auto& e : windows.Events()) {
            EXPECT_EQ(e.call, Call::kRepaint);
            repainted.push_back(e.window);
        }
        EXPECT_EQ(repainted, c.repainted);
        SetCurrentWarningWindows(nullptr);
    }
}

TEST(MainWindowTest, EachTimerRunsItsOwnWorkAndAnUnknownIdGivesTheRepaintTimer) {
    std::vector<std::string> ran;
    MainWindowWork work;
    // The lambdas write into the vector by reference, so it has to outlive the window that holds
    // them.
    work.refreshCandidates = [&] { ran.push_back("candidates"); };
    work.mapCheck = [&] { ran.push_back("map check"); };
    work.detectionTick = [&] { ran.push_back("detection"); };
    MainWindow main(QStringLiteral("Kerbsentry"), work);
    // Stopped so that its timeout cannot come in while the loop below processes events for another
    // timer.
    main.Timer(kRepaintTimerId).stop();
    struct Case {
        int id;
        const char* work;
    };
    const Case cases[] = {
        {kCandidateTimerId, "candidates"},
        {kMapCheckTimerId, "map check"},
        {kDetectionTimerId, "detection"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.work);
        ran.clear();
        QTimer& timer = main.Timer(c.id);
        EXPECT_EQ(timer.objectName(), QStringLiteral("timer %1").arg(c.id));
        // Single shot with an interval of 0 makes the timer due at the next pass of the event loop
        // and fires it once. A repeating timer could add a second entry and fail the exact
        // comparison below.
        timer.setSingleShot(true);
        timer.start(0);
        QCoreApplication::processEvents();
        EXPECT_EQ(ran, std::vector<std::string>{c.work});
    }
    // No timer has the id 7. Comparing addresses shows that the very same timer object comes back,
    // not a new one.
    EXPECT_EQ(&main.Timer(7), &main.Timer(kRepaintTimerId));
}

TEST(MainWindowTest, DestroyingRunsShutDownOnceAndEndsTheLoop) {
    int shutDowns = 0;
    MainWindowWork work;
    work.shutDown = [&] { ++shutDowns; };
    // Made with new, not as a local, because the window's end is left to Destroy and the event
    // loop.
    auto* main = new MainWindow(QStringLiteral("Kerbsentry"), work);
    EXPECT_EQ(TheMainWindow(), main);
    main->Destroy();
    // The second call must find nothing left to do, or the shut-down work would run twice.
    main->Destroy();
    EXPECT_EQ(shutDowns, 1);
    EXPECT_EQ(TheMainWindow(), nullptr);
    // The object is still alive here: Destroy takes it out of TheMainWindow() and stops the timer,
    // but does not free it at once.
    EXPECT_FALSE(main->Timer(kRepaintTimerId).isActive());
    QCoreApplication::processEvents();
    // processEvents leaves deferred deletions alone when no event loop is running, so they are
    // delivered by hand. The window must not be used after this line.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // The quit stays pending for every later modal loop until the application's own loop has
    // run: let it run and end, so that later tests' dialogs wait for their answers.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}

// The program's texts are loaded before anything shows, as at start.
class NavigatorWaitTest : public ::testing::Test {
  protected:
    void SetUp() override { LoadLanguageModule(kLanguageEnglish, OwnTextModule()); }
    // The tests write the navigator's title into the shared settings; without the reset the next
    // test would wait for "Navit".
    void TearDown() override {
        ReleaseLanguageModule();
        AppSettings() = Settings{};
    }
    // A member, so it is there before SetUp and is removed after TearDown.
    test::AppFixture files_;
};

TEST_F(NavigatorWaitTest, ShowsWhatItWaitsForUntilTheNavigatorRuns) {
    bool present = false;
    int taps = 0;
    // Both callbacks hold references, so the test can let the navigator appear by changing one
    // variable.
    NavigatorWait wait([&present] { return present; }, [&taps] { ++taps; });
    wait.Begin();
    EXPECT_TRUE(wait.Waiting()) << "a screen, not nothing";
    auto* text = wait.findChild<QLabel*>("text");
    ASSERT_NE(text, nullptr);
    EXPECT_TRUE(text->text().startsWith("Waiting for TomTom Navigator"));
    EXPECT_GE(text->height(), text->heightForWidth(text->width())) << "the text whole";
    wait.Check();
    EXPECT_TRUE(wait.Waiting());
    // A release alone counts as the tap; no press is sent before it.
    QMouseEvent release(QEvent::MouseButtonRelease, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(&wait, &release);
    EXPECT_EQ(taps, 1) << "a tap asks for the menu";
    present = true;
    wait.Check();
    EXPECT_FALSE(wait.Waiting()) << "gone once the navigator runs";

    // Built without the second callback, which may be left out. Begin asks for the navigator first
    // and shows nothing if it runs.
    NavigatorWait notNeeded([] { return true; });
    notNeeded.Begin();
    EXPECT_FALSE(notNeeded.Waiting()) << "not shown over a navigator that runs";
}

TEST_F(NavigatorWaitTest, NamesTheNavigatorItWasToldToLookFor) {
    // The name comes from the settings when the text is made. With the settings untouched it is
    // "TomTom Navigator", as the test above sees.
    CopyCut(AppSettings().NavigatorWindowTitle, u"Navit");
    const QString text = NavigatorWaitText();
    EXPECT_TRUE(text.startsWith("Waiting for Navit\n")) << text.toStdString();
    EXPECT_FALSE(text.contains("TomTom")) << text.toStdString();
}

// The text is the language module's, with the navigator's name in both its places; a module
// that lacks it leaves the English one.
TEST_F(NavigatorWaitTest, SpeaksTheLanguageOfTheModule) {
    struct Row {
        const char* legend;
        std::int32_t language;
        const char* module;  // Kerbsentry_D.lng
        const char* text;
    };
    // Each %s takes the name: with "Navit" set, "Warte auf %s, dann %s." becomes "Warte auf Navit,
    // dann Navit."
    const Row rows[] = {
        {.legend = "the module's own words",
         .language = kLanguageGerman,
         .module = "[strings]\n252=Warte auf %s, dann %s.\n",
         .text = "Warte auf Navit, dann Navit."},
        {.legend = "a module without the text",
         .language = kLanguageGerman,
         .module = "[strings]\n115=Fehler\n",
         .text = "Waiting for Navit\n\nKerbsentry connects and starts warning as soon as Navit "
                 "runs.\n\nTap here for the menu."},
    };
    CopyCut(AppSettings().NavigatorWindowTitle, u"Navit");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        // Each row overwrites the same file before loading it, so the second row's module holds
        // string 115 and no longer 252.
        files_.PutProgramFile("Kerbsentry_D.lng", row.module);
        ASSERT_EQ(LoadLanguageModule(row.language, OwnTextModule()), 1);
        EXPECT_EQ(NavigatorWaitText().toStdString(), row.text);
        NavigatorWait wait([] { return false; });
        // Begin is not called: the label has its text from construction on.
        EXPECT_EQ(wait.findChild<QLabel*>("text")->text().toStdString(), row.text);
    }
}

}  // namespace
}  // namespace ks
