#include "app/file_chooser.h"

#include <gtest/gtest.h>

#include <QAbstractItemView>
#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTimer>
#include <filesystem>
#include <functional>

#include "support/temp_device_root.h"

namespace ks {
namespace {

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
    root.Fs().AddMount(kProgramFolder, root.HostRoot() + "/empty", true);
    EXPECT_EQ(LoadFileChooser(), 0);
    EXPECT_FALSE(FileChooserLoaded());
    char16_t file[kChooserFileChars] = u"\\keep.wav";
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(std::u16string(file), u"\\keep.wav");
}

// Plays the user in the chooser's dialog once it is shown.
void WhenChooserShows(std::function<void(QFileDialog&)> act) {
    auto* timer = new QTimer;
    auto tries = std::make_shared<int>(0);
    QObject::connect(timer, &QTimer::timeout, [timer, tries, act] {
        for (QWidget* w : QApplication::topLevelWidgets()) {
            auto* dialog = qobject_cast<QFileDialog*>(w);
            if (dialog != nullptr && dialog->isVisible()) {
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
            if (auto* modal = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                modal->reject();
            }
        }
    });
    timer->start(10);
}

// Chooses path as a user who types it: the absolute path in the name field, no row selected.
// Selecting a file of another folder instead races with the dialog's loading of that folder,
// and Open on the stale name stops at a "file not found" box.
void ChooseFile(QFileDialog& d, const QString& path) {
    for (auto* view : d.findChildren<QAbstractItemView*>()) {
        view->clearSelection();
    }
    auto* name = d.findChild<QLineEdit*>("fileNameEdit");
    ASSERT_NE(name, nullptr);
    name->setText(path);
    static_cast<QDialog&>(d).accept();  // the dialog's own Open button
    // A box that Open put up would hold the test for ever: close it and fail instead.
    if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
        ADD_FAILURE() << "Open said: " << box->text().toStdString();
        box->reject();
    }
}

class FileChooserTest : public ::testing::Test {
  protected:
    void SetUp() override {
        const std::string data = KERBSENTRY_BUILD_DATA_DIR;
        if (!std::filesystem::exists(data + "/tgetfile.so")) {
            GTEST_SKIP() << "the chooser library is not built in " << data;
        }
        root_.Fs().AddMount(kProgramFolder, data, true);
        root_.Put(u"\\Storage Card\\Sounds\\beep.wav", "RIFF");
        root_.Put(u"\\Storage Card\\Sounds\\notes.txt", "x");
        root_.Put(u"\\root.wav", "RIFF");
        ASSERT_EQ(LoadFileChooser(), 1);
    }
    void TearDown() override { ReleaseFileChooser(); }
    QString Host(std::u16string_view device) {
        return QDir(QString::fromStdString(root_.Host(device))).absolutePath();
    }
    test::TempDeviceRoot root_;
};

TEST_F(FileChooserTest, NextChooserOpensWhereThePreviousChoiceWasMade) {
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\");
    char16_t file[kChooserFileChars] = u"";
    QString title, folder, filter;
    WhenChooserShows([&](QFileDialog& d) {
        title = d.windowTitle();
        folder = d.directory().absolutePath();
        filter = d.selectedNameFilter();
        ChooseFile(d, Host(u"\\Storage Card\\Sounds\\beep.wav"));
    });
    EXPECT_NE(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(title, "Select file");
    EXPECT_EQ(folder, Host(u"\\"));
    EXPECT_EQ(filter, "WAV Files (*.wav)");
    EXPECT_EQ(std::u16string(file), u"\\Storage Card\\Sounds\\beep.wav");
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\Storage Card\\Sounds");

    // Cancelling keeps the folder, and the chooser opened there.
    WhenChooserShows([&](QFileDialog& d) {
        folder = d.directory().absolutePath();
        d.reject();
    });
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(folder, Host(u"\\Storage Card\\Sounds"));
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\Storage Card\\Sounds");

    // A file in the root brings the chooser back to "\".
    WhenChooserShows([&](QFileDialog& d) { ChooseFile(d, Host(u"\\root.wav")); });
    EXPECT_NE(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
    EXPECT_EQ(std::u16string(file), u"\\root.wav");
    EXPECT_EQ(std::u16string(ChooserFolder()), u"\\");

    // Loading again (start-up) starts from the root; no library, no choice.
    EXPECT_EQ(LoadFileChooser(), 1);
    ReleaseFileChooser();
    EXPECT_EQ(SelectFile(OwnProgramInstance(), nullptr, kWavFilter, file), 0);
}

}  // namespace
}  // namespace ks
