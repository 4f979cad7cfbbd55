/*
 * Runs the file chooser, which lives in a loadable library, against a temporary device root and
 * plays the user in its dialog. SelectFile blocks until the dialog closes, so a test first hands
 * its actions to WhenChooserShows, whose timer fires inside the dialog's own loop. The actions
 * copy what they see into local variables, and the checks follow once SelectFile has returned. The
 * library must be loaded from the program folder first; tests that need it are skipped where it
 * was not built.
 */
#include "app/file_chooser.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/app_language.h"
#include "data/language_module.h"
#include "data/settings.h"
#include "platform/ui/screen_scale.h"
#include "support/app_fixture.h"
#include "support/temp_device_root.h"
#include "ui/app_state.h"

namespace ks {
namespace {

// The folder is what stands before the last backslash, without that backslash. The root is the
// exception: for "\beep.wav" nothing would be left, so it stays "\", which also serves for a bare
// name and an empty path.
TEST(FileChooserFolder, FolderOfAChoice) {
    struct Case {
        const char* legend;
        std::u16string path;
        std::u16string folder;
    };
    const Case cases[] = {
        {"a folder on the storage card, without trailing backslash",
         u"\\Storage Card\\Sounds\\beep.wav", u"\\Storage Card\\Sounds"},
        {"one level down", u"\\Sounds\\beep.wav", u"\\Sounds"},
        {"a file in the root", u"\\beep.wav", u"\\"},
        {"no backslash at all", u"beep.wav", u"\\"},
        {"empty", u"", u"\\"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EXPECT_EQ(FolderOfChoice(c.path), c.folder);
    }
}

TEST(FileChooserLibrary, MissingLibraryIsNotLoaded) {
    test::TempDeviceRoot root;
    std::filesystem::create_directories(root.HostRoot() + "/empty");
    // Puts an empty host folder in the place of the program folder, so there is no library to
    // find.
    root.Fs().AddMount(kProgramFolder, root.HostRoot() + "/empty", true);
    EXPECT_EQ(LoadFileChooser(), 0);
    EXPECT_FALSE(FileChooserLoaded());
    // Filled beforehand to show that a failed SelectFile leaves the caller's path as it was.
    char16_t file[kChooserFileChars] = u"\\keep.wav";
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(std::u16string(file), u"\\keep.wav");
}

// Plays the user in the chooser's dialog once it is shown.
void WhenChooserShows(std::function<void(QDialog&)> act) {
    auto* timer = new QTimer;
    // The count is shared because the lambda's own copies are constant. At one try every 10 ms,
    // 3000 tries give the dialog at least 30 seconds.
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QDialog*>(w);
            if (dialog != nullptr && dialog->isVisible() && dialog->objectName() == "tGetFile") {
                // Stopped before acting, since events handled during the act could otherwise find
                // the dialog again and act twice. The timer is still sending its signal here, so
                // it is deleted later and not on the spot.
                timer->stop();
                timer->deleteLater();
                act(*dialog);
                return;
            }
        }
        // A loaded machine may take a while to show the first dialog; past the limit, close
        // whatever modal dialog there is so that the test fails instead of hanging.
        if (++*tries > 3000) {
            timer->stop();
            timer->deleteLater();
            ADD_FAILURE() << "the chooser never showed";
            // Rejecting the dialog ends its modal loop, which lets the blocked call return to the
            // test.
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                modal->reject();
            }
        }
    });
    timer->start(10);
}

// What the chooser shows: its folder line and its rows.
struct Shown {
    QString title;
    QString folder;
    QStringList rows;
};

// Copies the texts, so the result stays usable after the dialog is gone. A missing label or list
// leaves its field empty, which shows up in the caller's comparison and not as a crash.
Shown Look(QDialog& d) {
    Shown shown;
    shown.title = d.windowTitle();
    if (auto* folder = d.findChild<QLabel*>("folder")) {
        shown.folder = folder->text();
    }
    if (auto* rows = d.findChild<QListWidget*>("files")) {
        for (int i = 0; i < rows->count(); ++i) {
            shown.rows << rows->item(i)->text();
        }
    }
    return shown;
}

void Press(QDialog& d, const char* button) {
    auto* b = d.findChild<QPushButton*>(button);
    ASSERT_NE(b, nullptr) << button;
    b->click();
}

// A tap on a row: a folder opens, a file is selected.
void TapRow(QDialog& d, const QString& text) {
    auto* rows = d.findChild<QListWidget*>("files");
    ASSERT_NE(rows, nullptr);
    const auto found = rows->findItems(text, Qt::MatchExactly);
    ASSERT_EQ(found.size(), 1) << text.toStdString();
    // Selecting a row in code does not send itemClicked, so the signal is sent by hand. Opening a
    // folder may replace the rows, so the found item is not used after it.
    rows->setCurrentItem(found.front());
    emit rows->itemClicked(found.front());
}

class FileChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string data = KERBSENTRY_BUILD_DATA_DIR;
        // A skip here leaves out the test's body, but TearDown still runs, so it has to work
        // without a loaded chooser.
        if (!std::filesystem::exists(data + "/tgetfile.so")) {
            GTEST_SKIP() << "the chooser library is not built in " << data;
        }
        // The mount must come before LoadFileChooser, which looks for the library in the program
        // folder.
        root_.Fs().AddMount(kProgramFolder, data, true);
        root_.Put(u"\\Storage Card\\Sounds\\beep.wav", "RIFF");
        // Lies beside beep.wav to show that the filter hides it.
        root_.Put(u"\\Storage Card\\Sounds\\notes.txt", "x");
        root_.Put(u"\\root.wav", "RIFF");
        ASSERT_EQ(LoadFileChooser(), 1);
        ApplyLanguage(kLanguageEnglish);
    }
    void TearDown() override {
        ReleaseFileChooser();
        ReleaseLanguageModule();
    }
    test::TempDeviceRoot root_;
};

TEST_F(FileChooserTest, NextChooserOpensWhereThePreviousChoiceWasMade) {
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\");
    // Goes in as the current file and comes out as the chosen one. Empty at first, it carries each
    // choice over to the next SelectFile in this test.
    char16_t file[kChooserFileChars] = u"";
    Shown atRoot, afterUp, inFolder;
    WhenChooserShows([&](QDialog& d) {
        atRoot = Look(d);
        Press(d, "up");  // nothing above the device root
        afterUp = Look(d);
        TapRow(d, "Storage Card");
        TapRow(d, "Sounds");
        inFolder = Look(d);
        TapRow(d, "beep.wav");
        Press(d, "ok");
    });
    // By the time this returns the act has run and pressed OK, so the captured views are filled
    // and can be compared.
    EXPECT_NE(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(atRoot.title, "Select file");
    EXPECT_EQ(atRoot.folder, "\\") << "opens in ChooserFolder, the device's root";
    EXPECT_EQ(atRoot.rows, QStringList({"Storage Card", "root.wav"}))
        << "the device's root, folders first, not the host's";
    EXPECT_EQ(afterUp.folder, atRoot.folder);
    EXPECT_EQ(afterUp.rows, atRoot.rows);
    EXPECT_EQ(inFolder.folder, "\\Storage Card\\Sounds");
    EXPECT_EQ(inFolder.rows, QStringList{"beep.wav"}) << "only the filter's files";
    EXPECT_EQ(std::u16string(file), u"\\Storage Card\\Sounds\\beep.wav");
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\Storage Card\\Sounds");

    // Cancelling keeps the folder, and the chooser opened there with the current file chosen.
    Shown reopened;
    bool okWithFile = false;
    WhenChooserShows([&](QDialog& d) {
        reopened = Look(d);
        okWithFile = d.findChild<QPushButton*>("ok")->isEnabled();
        // Moves up to "\Storage Card" before cancelling, so the check on ChooserFolder below shows
        // that browsing alone does not change the remembered folder.
        Press(d, "up");
        Press(d, "cancel");
    });
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(reopened.folder, "\\Storage Card\\Sounds");
    EXPECT_TRUE(okWithFile) << "the current file is selected";
    EXPECT_EQ(std::u16string(file), u"\\Storage Card\\Sounds\\beep.wav");
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\Storage Card\\Sounds");

    // A file in the root brings the chooser back to "\".
    WhenChooserShows([&](QDialog& d) {
        // The chooser opens in "\Storage Card\Sounds", so two steps up lead to the root.
        Press(d, "up");
        Press(d, "up");
        TapRow(d, "root.wav");
        Press(d, "ok");
    });
    EXPECT_NE(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(std::u16string(file), u"\\root.wav");
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\");

    // Loading again (start-up) starts from the root; no library, no choice.
    EXPECT_EQ(LoadFileChooser(), 1);
    ReleaseFileChooser();
    // No act is waiting for this call, because without the library there is no dialog to answer.
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
}

TEST_F(FileChooserTest, FillsTheScreenWithRowsAndButtonsForAFinger) {
    char16_t file[kChooserFileChars] = u"";
    QRect dialog, screen, ok;
    int row = 0;
    WhenChooserShows([&](QDialog& d) {
        dialog = d.geometry();
        screen = d.screen()->availableGeometry();
        // A button's geometry is relative to its parent, so it is compared below with the dialog's
        // size placed at 0, 0 and not with the dialog's place on the screen.
        ok = d.findChild<QPushButton*>("ok")->geometry();
        auto* rows = d.findChild<QListWidget*>("files");
        row = rows->visualItemRect(rows->item(0)).height();
        Press(d, "cancel");
    });
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(dialog, screen);
    EXPECT_TRUE(QRect(QPoint(0, 0), dialog.size()).contains(ok)) << "OK on the screen";
    EXPECT_GE(row, 24) << "a row a finger can hit";
}

// The chooser in every language at both scales: its title, folder line and buttons whole, the
// buttons a finger's size and in the language of the program's texts.
TEST_F(FileChooserTest, SpeaksTheProgramsLanguageAndItsTextsFit) {
    struct Words {
        std::int32_t language;
        const char* title;
        const char* cancel;
        const char* up;
    };
    const Words languages[] = {{kLanguageEnglish, "Select file", "Cancel", "Up"},
                               {kLanguageGerman, "Datei auswählen", "Abbrechen", "Nach oben"},
                               {kLanguageFrench, "Choisir un fichier", "Annuler", "Dossier parent"},
                               {kLanguageItalian, "Seleziona file", "Annulla", "Su"},
                               {kLanguageDutch, "Bestand kiezen", "Annuleren", "Omhoog"}};
    for (const Words& words : languages) {
        AppSettings().Language = words.language;
        // The result 1 makes sure that the language was really loaded; a failure ends the test
        // before the wrong texts are compared.
        ASSERT_EQ(ApplyLanguage(words.language), 1);
        for (int scale : {1, 2}) {
            // Holds the factor for one pass of the loop, so the chooser is opened anew at each
            // scale.
            ScreenScaleScope fixed(scale);
            SCOPED_TRACE(std::string(words.title) + " x" + std::to_string(scale));
            char16_t file[kChooserFileChars] = u"";
            QString title, cancel, up;
            // Gathered while the dialog is open and reported after it has closed, so one run names
            // all the misfits of a language and scale.
            std::vector<std::string> misfits;
            WhenChooserShows([&](QDialog& d) {
                title = d.windowTitle();
                for (auto* label : d.findChildren<QLabel*>()) {
                    // Text wider than its label would be cut off.
                    if (label->fontMetrics().horizontalAdvance(label->text()) > label->width()) {
                        misfits.push_back("label " + label->text().toStdString());
                    }
                }
                for (auto* b : d.findChildren<QPushButton*>()) {
                    // The size hint is the room the button wants for its text and frame. The least
                    // side grows with the scale: 20 pixels at 1 and 40 at 2.
                    if (b->sizeHint().width() > b->width() || b->height() < 20 * scale ||
                        b->width() < 20 * scale) {
                        misfits.push_back("button " + b->text().toStdString());
                    }
                }
                cancel = d.findChild<QPushButton*>("cancel")->text();
                up = d.findChild<QPushButton*>("up")->text();
                Press(d, "cancel");
            });
            EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
            EXPECT_EQ(title, QString::fromUtf8(words.title));
            EXPECT_EQ(cancel, QString::fromUtf8(words.cancel));
            EXPECT_EQ(up, QString::fromUtf8(words.up));
            for (const std::string& m : misfits) {
                ADD_FAILURE() << m << " cut or too small";
            }
        }
    }
    // TearDown does not touch AppSettings, so the last language of the loop is cleared here.
    AppSettings() = Settings{};
    ApplyLanguage(kLanguageEnglish);
}

// The chooser's words are those of the program's language module, whatever the library itself
// would say.
TEST(FileChooserWords, AreThoseOfTheLanguageModule) {
    test::AppFixture files;
    if (!files.InstallChooser()) {
        GTEST_SKIP() << "the chooser library is not built";
    }
    // Words chosen to differ from the usual Dutch ones checked above, "Terug" in place of
    // "Annuleren" and "Hoger" in place of "Omhoog", so they can come only from this file. Text 129
    // lands on Cancel, 253 on OK, 254 on Up and 255 in the title.
    files.PutProgramFile("Kerbsentry_NL.lng",
                         "[strings]\n129=Terug\n253=Prima\n254=Hoger\n255=Kies een geluid\n");
    ASSERT_EQ(LoadFileChooser(), 1);
    AppSettings().Language = kLanguageDutch;
    ASSERT_EQ(ApplyLanguage(kLanguageDutch), 1);
    char16_t file[kChooserFileChars] = u"";
    QString title, up, ok, cancel;
    WhenChooserShows([&](QDialog& d) {
        title = d.windowTitle();
        up = d.findChild<QPushButton*>("up")->text();
        ok = d.findChild<QPushButton*>("ok")->text();
        cancel = d.findChild<QPushButton*>("cancel")->text();
        Press(d, "cancel");
    });
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(title, "Kies een geluid");
    EXPECT_EQ(up, "Hoger");
    EXPECT_EQ(ok, "Prima");
    EXPECT_EQ(cancel, "Terug");
    // A plain TEST has no TearDown, so the library, the settings and the language are put back
    // here.
    ReleaseFileChooser();
    AppSettings() = Settings{};
    ApplyLanguage(kLanguageEnglish);
}

}  // namespace
}  // namespace ks
