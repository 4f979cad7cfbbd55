// The overlay property sheet and its pages, driven by their control ids.
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <fstream>
#include <sstream>
#include <string>

#include "data/language_module.h"
#include "data/settings.h"
#include "data/ui/detection_page.h"
#include "data/ui/overlay_property_sheet.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/section_page.h"
#include "data/ui/warning_page.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "support/app_fixture.h"

namespace ks {
namespace {

// The starting point of the tests: detection on, first and last warning on, a limit of 50. With
// these values the controls on the warning pages begin enabled, and a test switches off just what
// it is about.
OverlayType Overlay() {
    OverlayType t{};
    CopyCut(t.Name, u"Speedcams");
    ResetOverlayType(t, 1);
    // These come after the reset, which could otherwise overwrite them.
    t.Detect = 1;
    t.GiveWarning[kFirstWarningSlot] = 1;
    t.GiveWarning[kLastWarningSlot] = 1;
    t.SpeedLimit = 50;
    CopyCut(t.SoundWarning[kSpeedingWarningSlot], u"\\Sounds\\speed.wav");
    return t;
}

// The chooser's filter as it was handed over: the pairs up to the zero after the last one.
std::u16string FilterPairs(const char16_t* filter) {
    std::u16string pairs;
    // Steps from one zero-terminated piece to the next and stops at an empty one. For the English
    // filter that is "WAV Files" and then "*.wav", giving 9 + 1 + 5 + 1 = 16 characters with the
    // zeros.
    for (const char16_t* at = filter; *at != 0; at += std::char_traits<char16_t>::length(at) + 1) {
        pairs.append(at).push_back(0);
    }
    return pairs;
}

// Only looks the page up and does not show it. The order is detection, first warning, speed
// warning, last warning and, for a section camera, section warnings.
QWidget* Page(OverlayPropertyDialog& sheet, int index) {
    return sheet.Tabs()->widget(index);
}

// Showing matters beyond the lookup: a page sets its enabled controls when it is shown, and only
// shown pages write at OK.
QWidget* ShowPage(OverlayPropertyDialog& sheet, int index) {
    sheet.Tabs()->setCurrentIndex(index);
    return Page(sheet, index);
}

// Searches below the given page rather than the whole sheet, because ids such as kSoundField occur
// on several pages. A missing control is reported with its id.
template <typename T>
T* Control(QWidget* page, int id) {
    T* control = page->findChild<T*>(QString::number(id));
    EXPECT_NE(control, nullptr) << id;
    return control;
}

// A control that is missing fails the test and counts as disabled. One inside a disabled parent is
// disabled as well, since Qt passes that state down.
bool Enabled(QWidget* page, int id) {
    QWidget* w = page->findChild<QWidget*>(QString::number(id));
    EXPECT_NE(w, nullptr) << id;
    return w != nullptr && w->isEnabled();
}

// Every control of the page, and how many of them are enabled.
int EnabledCount(QWidget* page) {
    int n = 0;
    // Direct children only, so the inner parts of a combo box are not counted as controls of the
    // page.
    for (QWidget* w : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        n += w->isEnabled() ? 1 : 0;
    }
    return n;
}

// The sheet works on the global EditedType() and EditedKind(). Both are set afresh for each test,
// because the sheets change them and they outlive the fixture.
class PropertySheetTest : public ::testing::Test {
  protected:
    void SetUp() override {
        LoadLanguageModule(9, OwnTextModule());
        settings_ = Settings{};
        OverlaySettingsEnv().settings = &settings_;
        EditedType() = Overlay();
        EditedKind() = kEditedOverlay;
        // Sounds are recorded instead of played, so a test can check which file was asked for.
        SetCurrentSoundPlayer(&sounds_);
    }
    void TearDown() override {
        // Detached here because sounds_ is destroyed with the fixture, while the current player is
        // a global pointer.
        SetCurrentSoundPlayer(nullptr);
        OverlaySettingsEnv() = OverlaySettingsEnvironment{};
        LoadLanguageModule(9, OwnTextModule());  // as before the first load
    }
    Settings settings_;
    RecordingSoundPlayer sounds_;
};

// Whether the fifth page exists is settled when the sheet is built, so the section flag is set
// before each construction.
TEST_F(PropertySheetTest, CaptionTitlesAndPagesFollowTheOverlay) {
    struct Case {
        const char* legend;
        int section;
        QStringList titles;
    };
    const QStringList four{"Detection", "First warning", "Speed warning", "Last warning"};
    const Case cases[] = {
        {"no section camera: four pages", 0, four},
        {"a section camera: five", 1, four + QStringList{"Section warnings"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        EditedType().SectionCamera = c.section;
        OverlayPropertyDialog sheet(nullptr, u"Speedcams");
        EXPECT_EQ(sheet.windowTitle(), "Properties 'Speedcams'");
        QStringList titles;
        for (int i = 0; i < sheet.Tabs()->count(); ++i) {
            titles << sheet.Tabs()->tabText(i);
        }
        EXPECT_EQ(titles, c.titles);
        EXPECT_EQ(sheet.Tabs()->currentIndex(), 0) << "starts on the first page";
        // A sheet counts as open for as long as the object lives. Each round destroys its own,
        // which is why the count after the loop is 0.
        EXPECT_EQ(OpenDialogCount(), 1);
        EXPECT_EQ(sheet.findChildren<QPushButton*>("3").size(), 0u) << "no Apply";
    }
    EXPECT_EQ(OpenDialogCount(), 0);
}

// One tap on a page's button shows that page; a page shown otherwise marks its button.
TEST_F(PropertySheetTest, PageButtonsChooseThePages) {
    EditedType().SectionCamera = 1;
    OverlayPropertyDialog sheet(nullptr, u"Speedcams");
    // Shown so that the layout is done; the positions checked below mean nothing before that.
    sheet.show();
    // The button ids run on from kPageButtonFirst in page order, so page 3 has the id
    // kPageButtonFirst + 3.
    auto button = [&](int page) { return Control<QPushButton>(&sheet, kPageButtonFirst + page); };
    EXPECT_TRUE(button(0)->isChecked());
    button(3)->click();
    EXPECT_EQ(sheet.Tabs()->currentIndex(), 3);
    EXPECT_TRUE(button(3)->isChecked());
    EXPECT_FALSE(button(0)->isChecked());
    // The other direction: the page changes without its button, and the button has to follow.
    sheet.Tabs()->setCurrentIndex(4);
    EXPECT_TRUE(button(4)->isChecked());
    for (int page = 0; page < sheet.PageCount(); ++page) {
        EXPECT_EQ(button(page)->text(), sheet.Tabs()->tabText(page));
        // Moves the button's rectangle from its parent's coordinates to those of the sheet. With a
        // button at (10, 0) in a parent at (0, 200), mapTo gives (10, 200), and minus (10, 0) the
        // shift is (0, 200).
        EXPECT_TRUE(sheet.rect().contains(button(page)->geometry().translated(
            button(page)->mapTo(&sheet, QPoint(0, 0)) - button(page)->pos())));
        // Compares the top of the button with the lower edge of the tab widget, both in sheet
        // coordinates.
        EXPECT_GE(button(page)->mapTo(&sheet, QPoint(0, 0)).y(),
                  sheet.Tabs()->mapTo(&sheet, QPoint(0, sheet.Tabs()->height())).y())
            << "below the pages";
    }
}

// Detect governs the other pages through EditedType(): the check box writes there at once, and
// each page reads it when it is shown.
TEST_F(PropertySheetTest, DetectOffDisablesTheWarningPagesUntilChecked) {
    EditedType().Detect = 0;
    OverlayPropertyDialog sheet(nullptr, u"Speedcams");
    QWidget* detection = Page(sheet, 0);
    EXPECT_FALSE(Enabled(detection, kDetectionAngleCombo));
    // The box itself has to stay usable, or detection could not be switched on again.
    EXPECT_TRUE(Enabled(detection, kDetectCheckBox));
    for (int i = 1; i <= 3; ++i) {
        SCOPED_TRACE(i);
        // Zero includes the give-warning box, so with detection off nothing on these pages can be
        // changed.
        EXPECT_EQ(EnabledCount(ShowPage(sheet, i)), 0);
    }
    ShowPage(sheet, 0);
    Control<QCheckBox>(detection, kDetectCheckBox)->click();
    EXPECT_TRUE(Enabled(detection, kDetectionAngleCombo));
    EXPECT_EQ(EditedType().Detect, 1) << "at once, for the later pages";
    QWidget* first = ShowPage(sheet, 1);
    EXPECT_TRUE(Enabled(first, kLeadTimeCombo));
    EXPECT_TRUE(Enabled(first, kSoundField));
    QWidget* speed = ShowPage(sheet, 2);
    EXPECT_TRUE(Enabled(speed, kSpeedLimitCombo));
    EXPECT_TRUE(Enabled(speed, kSoundButton));
    // Off again: the pages go dark when they are shown next.
    ShowPage(sheet, 0);
    Control<QCheckBox>(detection, kDetectCheckBox)->click();
    EXPECT_EQ(EnabledCount(ShowPage(sheet, 3)), 0);
}

// This box acts within its own page and at once, without the page being shown again. It stays
// enabled itself so that it can be turned back on.
TEST_F(PropertySheetTest, GiveWarningBoxSwitchesItsPage) {
    EditedType().GiveWarning[kLastWarningSlot] = 0;
    OverlayPropertyDialog sheet(nullptr, u"Speedcams");
    QWidget* last = ShowPage(sheet, 3);
    EXPECT_TRUE(Enabled(last, kGiveWarningCheckBox));
    EXPECT_FALSE(Enabled(last, kLeadTimeCombo));
    EXPECT_FALSE(Enabled(last, kSoundButton));
    Control<QCheckBox>(last, kGiveWarningCheckBox)->click();
    EXPECT_TRUE(Enabled(last, kLeadTimeCombo));
    EXPECT_TRUE(Enabled(last, kSoundField));
}

// Without a limit there is nothing to warn about, so the rest of the page goes dark, while the
// limit and its label stay enabled to let the user choose one again.
TEST_F(PropertySheetTest, SpeedLimitNoneDisablesTheSpeedPage) {
    OverlayPropertyDialog sheet(nullptr, u"Speedcams");
    QWidget* speed = ShowPage(sheet, 2);
    QComboBox* limit = Control<QComboBox>(speed, kSpeedLimitCombo);
    EXPECT_EQ(limit->count(), 15);
    EXPECT_EQ(limit->currentText(), "50");
    limit->setCurrentIndex(limit->findText("(none)"));
    for (int id : {kLeadTimeCombo, kSoundField, kSoundButton}) {
        EXPECT_FALSE(Enabled(speed, id)) << id;
    }
    EXPECT_TRUE(Enabled(speed, kSpeedLimitCombo));
    EXPECT_TRUE(Enabled(speed, kSpeedLimitLabel));
    limit->setCurrentIndex(limit->findText("50"));
    for (int id : {kLeadTimeCombo, kSoundField, kSoundButton}) {
        EXPECT_TRUE(Enabled(speed, id)) << id;
    }
}

// The limit and the speeding sound belong to each overlay, so a category sheet must not offer them
// for editing.
TEST_F(PropertySheetTest, SpeedPageOfACategoryLeavesLimitAndSoundAlone) {
    EditedKind() = kEditedCategory;
    OverlayPropertyDialog sheet(nullptr, u"Fixed cameras");
    QWidget* speed = ShowPage(sheet, 2);
    EXPECT_FALSE(Enabled(speed, kSpeedLimitCombo));
    EXPECT_FALSE(Enabled(speed, kSoundField));
    EXPECT_FALSE(Enabled(speed, kSoundButton));
    EXPECT_TRUE(Enabled(speed, kLeadTimeCombo)) << "the lead time is for all of them";
}

TEST_F(PropertySheetTest, SpeedUnitLabelFollowsTheSettings) {
    // A new sheet is built in each round, after the unit has been set.
    for (const auto& [unit, text] : {std::pair{kSpeedUnitKmh, "km/h"}, {kSpeedUnitMph, "mph"}}) {
        settings_.SpeedUnit = unit;
        OverlayPropertyDialog sheet(nullptr, u"Speedcams");
        EXPECT_EQ(Control<QLabel>(Page(sheet, 2), kSpeedUnitText)->text(), text);
    }
}

// Edits four of the five pages and leaves the last warning page unopened, to show both what OK
// stores and what it leaves alone.
TEST_F(PropertySheetTest, OkWritesEveryShownPageIntoTheEditedType) {
    EditedType().SectionCamera = 1;
    EditedType().DetectionAngle = 27;  // not offered
    ScriptedDialogRunner runner;
    QString angleShown = "?";
    // Runs while OverlayPropertySheet() below is waiting for the sheet, so the checks on the
    // stored result come after that call.
    runner.Then([&](QDialog& d) {
        auto& sheet = static_cast<OverlayPropertyDialog&>(d);
        // The combo box has no entry 27, so nothing is selected and its text is empty; at OK this
        // turns the 27 into 0.
        angleShown = Control<QComboBox>(Page(sheet, 0), kDetectionAngleCombo)->currentText();
        QWidget* first = ShowPage(sheet, 1);
        Control<QComboBox>(first, kLeadTimeCombo)->setCurrentText("45");
        // Overlay() starts with this warning on, so one click switches it off.
        Control<QCheckBox>(first, kGiveWarningCheckBox)->click();  // off
        QWidget* speed = ShowPage(sheet, 2);
        Control<QComboBox>(speed, kSpeedLimitCombo)->setCurrentText("130");
        Control<QLineEdit>(speed, kSoundField)->setText("\\Sounds\\fast.wav");
        QWidget* section = ShowPage(sheet, 4);
        // The repeat time has no field of its own: it is stored as TimeWarning of the section
        // slot.
        Control<QComboBox>(section, kRepeatCombo)->setCurrentText("25");
        Control<QComboBox>(section, kSectionTimeoutCombo)->setCurrentText("15");
        Control<QLineEdit>(section, kSoundField)->setText("\\Sounds\\end.wav");
        sheet.SendCommand(kIdOkCommand, 0);
    });
    // The result is 1 after OK and 0 after Cancel.
    EXPECT_EQ(OverlayPropertySheet(nullptr, u"Speedcams"), 1);
    const OverlayType& t = EditedType();
    EXPECT_EQ(angleShown, "");
    EXPECT_EQ(t.DetectionAngle, 0) << "no selection stores 0";
    EXPECT_EQ(t.TimeWarning[kFirstWarningSlot], 45);
    EXPECT_EQ(t.GiveWarning[kFirstWarningSlot], 0);
    EXPECT_EQ(t.SpeedLimit, 130);
    EXPECT_EQ(std::u16string(FieldView(t.SoundWarning[kSpeedingWarningSlot])),
              u"\\Sounds\\fast.wav");
    EXPECT_EQ(t.TimeWarning[kSectionWarningSlot], 25);
    EXPECT_EQ(t.SectionTimeout, 15);
    EXPECT_EQ(std::u16string(FieldView(t.SoundWarning[kSectionWarningSlot])), u"\\Sounds\\end.wav");
    EXPECT_EQ(t.GiveWarning[kLastWarningSlot], 1) << "a page never shown writes nothing";
}

// The Detect box writes into EditedType() while the sheet is still open, so Cancel has to put the
// old value back and not merely skip the saving.
TEST_F(PropertySheetTest, CancelLeavesTheEditedTypeAsItWas) {
    const OverlayType before = EditedType();
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& d) {
        auto& sheet = static_cast<OverlayPropertyDialog&>(d);
        Control<QCheckBox>(Page(sheet, 0), kDetectCheckBox)->click();
        Control<QComboBox>(ShowPage(sheet, 2), kSpeedLimitCombo)->setCurrentText("90");
        sheet.findChild<QPushButton*>(QString::number(kCancelCommand))->click();
    });
    EXPECT_EQ(OverlayPropertySheet(nullptr, u"Speedcams"), 0);
    EXPECT_EQ(EditedType().Detect, before.Detect);
    EXPECT_EQ(EditedType().SpeedLimit, before.SpeedLimit);
}

TEST_F(PropertySheetTest, SoundButtonChoosesAFileAndPlaysIt) {
    std::u16string startSeen;
    std::u16string filterSeen;
    int answer = 1;
    // The buffer works both ways: it arrives with the path from the field, where the chooser
    // starts, and takes the chosen path back. A result of 0 means cancelled.
    OverlaySettingsEnv().chooseFile = [&](QWidget*, const char16_t* filter, char16_t* file) {
        startSeen = file;
        filterSeen = FilterPairs(filter);
        if (answer != 0) {
            CopyCut(file, kSoundPathChars, u"\\My Documents\\beep.wav");
        }
        return answer;
    };
    EditedType().SectionCamera = 1;
    OverlayPropertyDialog sheet(nullptr, u"Speedcams");
    // The speed page and the section page, each going through a cancelled choice and then a
    // confirmed one.
    for (int index : {2, 4}) {
        SCOPED_TRACE(index);
        // Drops what the previous page played, so the count of one below is for this page alone.
        sounds_.Clear();
        QWidget* page = ShowPage(sheet, index);
        QLineEdit* field = Control<QLineEdit>(page, kSoundField);
        const QString before = field->text();
        answer = 0;
        Control<QPushButton>(page, kSoundButton)->click();
        EXPECT_EQ(field->text(), before) << "cancelled";
        EXPECT_TRUE(sounds_.Entries().empty());
        EXPECT_EQ(QString::fromStdU16String(startSeen), before);
        answer = 1;
        Control<QPushButton>(page, kSoundButton)->click();
        EXPECT_EQ(field->text(), "\\My Documents\\beep.wav");
        ASSERT_EQ(sounds_.Entries().size(), 1u);
        EXPECT_EQ(sounds_.Entries()[0].name, u"\\My Documents\\beep.wav");
        // The length is given because the text contains zeros; without it the string would end
        // after "WAV Files".
        EXPECT_EQ(filterSeen, std::u16string(u"WAV Files\0*.wav\0", 16));
    }
}

// The filter's name is the language module's; its pattern is the same in every language.
TEST_F(PropertySheetTest, SoundFilterSpeaksTheLanguageInUse) {
    struct Case {
        const char* legend;
        std::int32_t language;
        const char* moduleFile;  // nullptr: the built-in English
        std::u16string filter;
    };
    // The lengths count both zeros: 9 + 1 + 5 + 1 = 16 in English and 11 + 1 + 5 + 1 = 18 in
    // German.
    const Case cases[] = {
        {"English", kLanguageEnglish, nullptr, std::u16string(u"WAV Files\0*.wav\0", 16)},
        {"German", kLanguageGerman, "Kerbsentry_D.lng",
         std::u16string(u"WAV-Dateien\0*.wav\0", 18)},
    };
    test::AppFixture app;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.legend);
        if (c.moduleFile != nullptr) {
            std::ifstream in(std::string(KERBSENTRY_SOURCE_DIR) + "/resources/lang/" + c.moduleFile,
                             std::ios::binary);
            std::stringstream bytes;
            bytes << in.rdbuf();
            // A module file that could not be read gives an empty string, and the test stops here
            // instead of failing later over the wrong language.
            ASSERT_FALSE(bytes.str().empty());
            // The module goes into the program folder before the load below, which needs it there.
            app.PutProgramFile(c.moduleFile, bytes.str());
        }
        ASSERT_EQ(LoadLanguageModule(c.language, OwnTextModule()), 1);
        std::u16string filterSeen;
        // Set again in each round, because the callback refers to filterSeen, which lives only for
        // that round.
        OverlaySettingsEnv().chooseFile = [&](QWidget*, const char16_t* filter, char16_t*) {
            filterSeen = FilterPairs(filter);
            // Answers as cancelled, since only the filter matters here.
            return 0;
        };
        OverlayPropertyDialog sheet(nullptr, u"Speedcams");
        Control<QPushButton>(ShowPage(sheet, 2), kSoundButton)->click();
        EXPECT_EQ(filterSeen, c.filter);
    }
}

}  // namespace
}  // namespace ks
