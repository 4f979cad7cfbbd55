// The recording's button dialogs, by control id: what each button answers, what ten seconds
// of silence answer, and where the bottom row's buttons go.
#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QMouseEvent>
#include <filesystem>

#include "../record/record_poi_catalogue.h"
#include "data/language_module.h"
#include "data/overlay_files.h"
#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/dialog_count.h"
#include "platform/ui/screen_scale.h"
#include "record/pending_poi.h"
#include "record/poi_type_choice.h"
#include "record/ui/confirm_dialog.h"
#include "record/ui/overlay_browser_dialog.h"
#include "record/ui/poi_type_dialog.h"
#include "record/ui/speed_limit_dialog.h"
#include "support/pic_button_tap.h"
#include "support/temp_device_root.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// Shows the dialogs of recording a POI, taps their buttons by control id and checks the result,
// the texts and the geometry. The fixture sets the screen scale, mounts a program folder,
// registers the button class, loads the texts and clears the pending POI before a test builds a
// dialog. A test then passes the dialog to Open, which shows it and checks its timer, and ends it
// with a tap, a command or a direct time-out. The overlay browser also hands over its choice
// through the global PendingPoi, so that is checked beside its result.
PicButton* Button(QWidget* dialog, int id) {
    return dialog->findChild<PicButton*>(QString::number(id));
}

using test::Tap;

class RecordingDialogsTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Pins the scale so that the pixel values in the tests, such as the 59 of the bottom row,
        // hold on any screen.
        SetScreenScale(1);
        programDir_ = root_.HostRoot() + "/program";
        // The folder must exist on the host before it is mounted as the program folder; the notice
        // test puts its warning picture there.
        std::filesystem::create_directories(programDir_ + "/bitmaps");
        root_.Fs().AddMount(kProgramFolder, programDir_, true);
        RegisterPicButtonClass();
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        // The pending POI is global and keeps the choice of an earlier test. A type index of -1 is
        // no valid index, so a test can tell whether a dialog has set one.
        PendingPoi() = Poi{0, 0, -1, 0};
    }
    void TearDown() override {
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
        SetScreenScale(0);
    }
    // The tests use different sizes, so the size shown tells which picture was loaded. A failed
    // save ends only this helper, not the test that called it.
    void PutBitmap(const std::string& hostPath, int w, int h, QColor colour) {
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(QString::fromStdString(hostPath), "BMP"));
    }
    // Shows the dialog (which sets it up) and checks that its ten seconds run, and are not
    // cut short.
    static void Open(RecordingDialog& dialog) {
        dialog.show();
        EXPECT_TRUE(dialog.TimeoutTimer().isActive());
        EXPECT_EQ(dialog.TimeoutTimer().interval(), 10000);
        EXPECT_EQ(dialog.TimeoutTimer().timerType(), Qt::PreciseTimer)
            << "a coarse timer may fire 5 % early";
    }

    // Answers the dialog as a row of cases says: 0 lets its ten seconds run out, kIdOkCommand
    // is the dialog's own OK, anything else a tap on that button.
    static void Answer(RecordingDialog& dialog, int tap) {
        // Calls the time-out directly, so no test has to wait ten seconds. Zero is therefore not
        // available as a button id in the tables.
        if (tap == 0) {
            dialog.TimeOut();
        } else if (tap == kIdOkCommand) {
            dialog.SendCommand(kIdOkCommand);
        } else {
            Tap(&dialog, tap);
        }
    }

    test::TempDeviceRoot root_;
    std::string programDir_;
};

// The answers are bits that can be combined: the button for both cameras gives the speed camera
// and the red light together. Leaving in any other way than by a choice gives kChoiceNone.
TEST_F(RecordingDialogsTest, PoiTypeButtonsAnswerWhatIsThere) {
    test::RecordingCatalogue c;
    c.AddCategory(1, u"Cameras");
    struct Row {
        const char* legend;
        int tap;  // 0: the time-out
        int expected;
    };
    const Row rows[] = {
        {"speed camera", kSpeedCameraButton, kChoiceSpeedCamera},
        {"both", kBothCamerasButton, kChoiceSpeedCamera | kChoiceRedLight},
        {"red light", kRedLightButton, kChoiceRedLight},
        {"remove", kRemovePoiButton, kChoiceRemove},
        {"more", kMoreButton, kChoiceOtherOverlay},
        {"exit", kExitButton, kChoiceNone},
        {"the dialog's own OK", kIdOkCommand, kChoiceNone},
        {"ten seconds untouched", 0, kChoiceNone},
    };
    // A dialog is used up by its answer, so each row builds a new one. The count of 1 inside the
    // loop also shows that the previous one is gone.
    for (const Row& row : rows) {
        PoiTypeDialog dialog(c.Get().TypeCategories);
        Open(dialog);
        EXPECT_EQ(OpenDialogCount(), 1);
        Answer(dialog, row.tap);
        EXPECT_EQ(dialog.result(), row.expected) << row.legend;
        // The timer must stop with the answer; if it ran on, it could fire later for a dialog that
        // is already finished.
        EXPECT_FALSE(dialog.TimeoutTimer().isActive()) << row.legend;
    }
    EXPECT_EQ(OpenDialogCount(), 0);
}

TEST_F(RecordingDialogsTest, PoiTypeOffersMoreOnlyWithCategories) {
    test::RecordingCatalogue c;
    {
        // Without a category there is nothing to browse, so "More" is hidden and "Exit" takes the
        // full width of the bottom row.
        PoiTypeDialog dialog(c.Get().TypeCategories);
        Open(dialog);
        const QSize client = dialog.Client()->size();
        EXPECT_FALSE(Button(&dialog, kMoreButton)->isVisible());
        EXPECT_EQ(Button(&dialog, kExitButton)->geometry(),
                  QRect(0, client.height() - 59, client.width(), 59));
        EXPECT_EQ(Button(&dialog, kSpeedCameraButton)->Text(), u"Speed\ncamera");
        EXPECT_EQ(Button(&dialog, kExitButton)->Data()->colour, kPaleBlue);
        EXPECT_EQ(Button(&dialog, kExitButton)->Data()->topLine, 1);
    }
    // The catalogue changes only after the first dialog is gone, and a new one is built to see it.
    c.AddCategory(1, u"Cameras");
    PoiTypeDialog dialog(c.Get().TypeCategories);
    Open(dialog);
    const QSize client = dialog.Client()->size();
    // The two buttons overlap by one column: with a client width of 240, "Exit" covers 0 to 120
    // and "More" starts at 120. Giving "More" the width minus the half, and not the half again,
    // leaves no gap at the right edge when the width is odd.
    const int half = client.width() / 2;
    EXPECT_TRUE(Button(&dialog, kMoreButton)->isVisible());
    EXPECT_EQ(Button(&dialog, kExitButton)->geometry(),
              QRect(0, client.height() - 59, half + 1, 59));
    EXPECT_EQ(Button(&dialog, kMoreButton)->geometry(),
              QRect(half, client.height() - 59, client.width() - half, 59));
    EXPECT_EQ(Button(&dialog, kMoreButton)->Data()->layout, kPicLayoutRight);
}

TEST_F(RecordingDialogsTest, SpeedLimitSignsAnswerTheirLimit) {
    for (const SpeedLimitSign& sign : kSpeedLimitSigns) {
        SpeedLimitDialog dialog;
        Open(dialog);
        // The sign buttons carry no text of their own, so the id is what ties a button to its
        // limit.
        EXPECT_TRUE(Button(&dialog, sign.id)->Text().empty());
        Tap(&dialog, sign.id);
        EXPECT_EQ(dialog.result(), sign.limit) << sign.id;
    }
    SpeedLimitDialog exit;
    Open(exit);
    Tap(&exit, kSpeedLimitExitButton);
    // Leaving with the exit button and letting the time run out both give 0, so a caller cannot
    // tell them apart and must take 0 as no limit chosen.
    EXPECT_EQ(exit.result(), 0);
    SpeedLimitDialog silent;
    Open(silent);
    silent.TimeOut();
    EXPECT_EQ(silent.result(), 0);
}

// Eight overlays in one category: six and "More", then two and "Back"; a tap on one makes it
// the pending POI's type.
TEST_F(RecordingDialogsTest, OverlayBrowserPagesThroughACategory) {
    test::RecordingCatalogue c;
    c.AddCategory(10, u"Speed cameras");
    const char16_t* names[] = {u"Cam 1", u"Cam 2", u"Cam 3", u"Cam 4",
                               u"Cam 5", u"Cam 6", u"Cam 7", u"Cam 8"};
    // The types get the indices 0 to 7 and the IDs 100 to 107, so an index cannot be mistaken for
    // an ID in the last check.
    for (int i = 0; i < 8; ++i) {
        c.AddType({.name = names[i], .id = 100 + i, .categoryID = 10});
    }
    const std::u16string imageName = OverlayImageName(u"Cam 1", 100);
    // Only the first type gets an image file, and it is in place before the dialog is built; the
    // second button then shows the case without one.
    PutBitmap(root_.Host(JoinPath(OwnFilesFolder(), imageName)), 24, 24, Qt::blue);

    OverlayBrowserDialog dialog(c.Get().TypeCategories, c.Get().Types);
    Open(dialog);
    // The browser opens on the categories. The first place is button 1066 and the second is 1041,
    // which stays empty with a single category.
    EXPECT_EQ(Button(&dialog, 1066)->Text(), u"Speed cameras");
    EXPECT_EQ(Button(&dialog, 1041)->Text(), u"");
    EXPECT_EQ(Button(&dialog, kBrowserExitButton)->Text(), u"Exit");
    EXPECT_FALSE(Button(&dialog, kBrowserMoreButton)->isVisible());

    Tap(&dialog, 1066);
    // The places run 1066, 1041, 1042 up to 1045, so 1045 is the sixth and last on a page.
    EXPECT_EQ(Button(&dialog, 1045)->Text(), u"Cam 6");
    EXPECT_EQ(Button(&dialog, 1066)->Data()->imageWidth, 24) << "the type's image file";
    EXPECT_EQ(Button(&dialog, 1041)->Data()->imageWidth, 0) << "no image file: none shown";
    EXPECT_EQ(Button(&dialog, kBrowserExitButton)->Text(), u"Back");
    EXPECT_TRUE(Button(&dialog, kBrowserMoreButton)->isVisible());

    Tap(&dialog, kBrowserMoreButton);
    EXPECT_EQ(Button(&dialog, 1066)->Text(), u"Cam 7");
    EXPECT_EQ(Button(&dialog, 1041)->Text(), u"Cam 8");
    // The third place held "Cam 3" on the first page; turning the page has to empty it, or a tap
    // would choose a type that is not shown.
    EXPECT_EQ(Button(&dialog, 1042)->Text(), u"");
    EXPECT_FALSE(Button(&dialog, kBrowserMoreButton)->isVisible());
    // With "More" hidden on the last page, the remaining button spreads over the whole row.
    EXPECT_EQ(Button(&dialog, kBrowserExitButton)->geometry().width(), dialog.Client()->width());

    // A tap on an empty place must neither close the dialog nor choose anything.
    Tap(&dialog, 1042);  // empty
    EXPECT_TRUE(dialog.isVisible());
    Tap(&dialog, 1041);
    EXPECT_EQ(dialog.result(), kChoiceOtherOverlay);
    // The index counts from zero over the whole catalogue: six types on the first page plus place
    // 1 on the second give 7, which is "Cam 8".
    EXPECT_EQ(PendingPoi().typeIndex, 7);
}

TEST_F(RecordingDialogsTest, OverlayBrowserEndsWithoutAChoice) {
    test::RecordingCatalogue c;
    c.AddCategory(10, u"Speed cameras");
    c.AddType({.name = u"Camera", .id = 100, .categoryID = 10});
    {
        OverlayBrowserDialog dialog(c.Get().TypeCategories, c.Get().Types);
        Open(dialog);
        // Goes into the category first, because the same button means "Back" inside it and "Exit"
        // on the list of categories.
        Tap(&dialog, 1066);
        Tap(&dialog, kBrowserExitButton);  // Back
        EXPECT_TRUE(dialog.isVisible());
        Tap(&dialog, kBrowserExitButton);  // Exit
        EXPECT_EQ(dialog.result(), kChoiceNone);
    }
    OverlayBrowserDialog dialog(c.Get().TypeCategories, c.Get().Types);
    Open(dialog);
    Tap(&dialog, 1066);
    // The time runs out inside a category, yet the dialog ends at once and does not step back to
    // the categories.
    dialog.TimeOut();
    EXPECT_EQ(dialog.result(), kChoiceNone);
    // Neither way of leaving may touch the pending type, or the recording would go on with a type
    // nobody chose.
    EXPECT_EQ(PendingPoi().typeIndex, -1);
}

TEST_F(RecordingDialogsTest, ConfirmationAsksWithYesOnTheRight) {
    const std::u16string image = u"\\My Documents\\Kerbsentry Files\\Speed.bmp";
    PutBitmap(root_.Host(OwnFilesFolder()) + "/Speed.bmp", 30, 20, Qt::red);
    ConfirmParams params;
    params.flags = kConfirmQuestion;
    params.caption = u"POI Delete";
    CopyCut(params.text, u"Are you sure?");
    params.image = image;
    struct Row {
        const char* legend;
        int tap;  // 0: the time-out
        int expected;
    };
    // Only a tap on "Yes" confirms. The dialog's own OK and silence both count as "No", so nothing
    // is deleted without a clear answer.
    const Row rows[] = {
        {"yes", kConfirmYesButton, kConfirmYes},
        {"no", kConfirmNoButton, kConfirmNo},
        {"own OK", kIdOkCommand, kConfirmNo},
        {"time-out", 0, kConfirmNo},
    };
    for (const Row& row : rows) {
        ConfirmDialog dialog(params);
        Open(dialog);
        const QSize client = dialog.Client()->size();
        const int half = client.width() / 2;
        EXPECT_EQ(Button(&dialog, kConfirmYesButton)->Text(), u"Yes");
        // "No" takes the left half and one column more, "Yes" starts on that shared column and
        // fills the rest.
        EXPECT_EQ(Button(&dialog, kConfirmNoButton)->geometry(),
                  QRect(0, client.height() - 59, half + 1, 59));
        EXPECT_EQ(Button(&dialog, kConfirmYesButton)->geometry(),
                  QRect(half, client.height() - 59, client.width() - half, 59));
        auto* picture = dialog.findChild<QLabel*>("1071");
        auto* text = dialog.findChild<QLabel*>("1019");
        EXPECT_EQ(picture->geometry(), QRect(4, 4, 30, 20));
        // The text starts 8 pixels right of the picture, 4 + 30 + 8 = 42, and keeps a margin of 4
        // at the right. Its height ends it 6 pixels above the button row: it reaches to the client
        // height minus 65, and the row begins at minus 59.
        EXPECT_EQ(text->geometry(), QRect(42, 4, client.width() - 4 - 42, client.height() - 69));
        EXPECT_EQ(text->text(), "Are you sure?");
        Answer(dialog, row.tap);
        EXPECT_EQ(dialog.result(), row.expected) << row.legend;
    }
}

TEST_F(RecordingDialogsTest, NoticeShowsTheWarningPictureAndOneOk) {
    // A notice is given no image path here; its picture comes from the program's bitmaps folder,
    // so the file must be there before the dialog is built.
    PutBitmap(programDir_ + "/bitmaps/195.bmp", 32, 32, Qt::yellow);
    ConfirmParams params;
    params.flags = kConfirmNotice;
    params.caption = u"POI Delete";
    CopyCut(params.text, u"No POI within 100 meters of the current position");
    ConfirmDialog dialog(params);
    // As the language module names the only button.
    Button(&dialog, kConfirmYesButton)->SetText(u"Ok");
    Open(dialog);
    EXPECT_EQ(dialog.Picture().size(), QSize(32, 32));
    EXPECT_FALSE(Button(&dialog, kConfirmNoButton)->isVisible());
    EXPECT_EQ(Button(&dialog, kConfirmYesButton)->Text(), u"Ok");
    // "No" is hidden for a notice, so the one button takes the full width. It is still the "Yes"
    // button and answers kConfirmYes.
    EXPECT_EQ(Button(&dialog, kConfirmYesButton)->geometry().width(), dialog.Client()->width());
    Tap(&dialog, kConfirmYesButton);
    EXPECT_EQ(dialog.result(), kConfirmYes);
}

TEST_F(RecordingDialogsTest, ConfirmationWithoutPictureKeepsItsPlace) {
    ConfirmParams params;
    params.flags = kConfirmQuestion;
    // The path is set but no such file exists, which must not keep the dialog from opening.
    params.image = u"\\My Documents\\Kerbsentry Files\\missing.bmp";
    ConfirmDialog dialog(params);
    Open(dialog);
    EXPECT_TRUE(dialog.Picture().isNull());
    // Without a picture a place of 22 by 22 pixels is kept free, and the text follows with the
    // same gap of 8: 4 + 22 + 8 = 34.
    EXPECT_EQ(dialog.findChild<QLabel*>("1071")->geometry(), QRect(4, 4, 22, 22));
    EXPECT_EQ(dialog.findChild<QLabel*>("1019")->geometry().left(), 34);
}

}  // namespace
}  // namespace ks
