/*
 * Edits the detection interval, the recording button and the display of warning details. The
 * constructor fills the lists from fixed tables and selects the stored values. On OK the detection
 * is disarmed, the settings are changed and saved, and the detection is armed again, in that
 * order.
 */
#include "app/general_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>

#include "app/settings_dialogs.h"
#include "app/startup.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 100;

// An entry shows either a fixed text or a string from the language module, and value is what the
// setting stores.
struct Choice {
    const char16_t* text;  // nullptr: string textId
    int textId;
    std::int32_t value;
};

// The texts are seconds and the values milliseconds, so one half stands for 500.
constexpr Choice kIntervals[] = {
    {u"\u00bd", 0, 500}, {u"1", 0, 1000}, {u"2", 0, 2000},
    {u"3", 0, 3000},     {u"4", 0, 4000}, {u"5", 0, 5000},
};

// The device's four application buttons, by their virtual key codes.
constexpr Choice kRecordingButtons[] = {
    {nullptr, kTextNone, 0},
    {nullptr, kTextStartMenuButton, 193},
    {nullptr, kTextContactsButton, 194},
    {nullptr, kTextCalendarButton, 195},
    {nullptr, kTextNotesButton, 196},
};

// The array's length is deduced, so a new table row needs no count changed. Module texts are read
// while filling, in the language loaded at that time.
template <std::size_t N>
void Fill(QComboBox* combo, const Choice (&choices)[N]) {
    for (const Choice& c : choices) {
        const char16_t* text = c.text != nullptr ? c.text : LoadText(c.textId);
        ComboAddItem(combo, QString::fromUtf16(text), c.value);
    }
}

}  // namespace

GeneralSettingsDialog::GeneralSettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kGeneralSettingsTemplate,
                   TemplateCaption(kGeneralSettingsTemplate, u"General settings"), kWidthDlu,
                   kHeightDlu) {
    ShInitDialog(SettingsPageShellFlags());
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kIntervalLabel, 4, 8, 172, 12);
    interval_ = MakeCombo(client, kDetectionIntervalCombo, 4, 22, 34);
    MakeLabel(client, dialog_item::kSecondsLabel, 42, 22, 60, 12);
    MakeLabel(client, dialog_item::kHotkeyLabel, 4, 42, 172, 12);
    button_ = MakeCombo(client, kRecordingButtonCombo, 4, 56, 110);
    showInfo_ = MakeCheckBox(client, kShowWarningInfoCheckBox, 4, 76, 172, 12);

    const Settings& settings = AppSettings();
    Fill(interval_, kIntervals);
    Fill(button_, kRecordingButtons);
    // Must follow the filling, as an empty list has nothing to select. A stored interval of 1500
    // is in no row, and OnCommand then leaves it alone.
    ComboSelectValue(interval_, settings.DetectionInterval);
    ComboSelectValue(button_, settings.RecordingHotkey);
    showInfo_->setChecked(settings.ShowWarningInfo != 0);
}

void GeneralSettingsDialog::OnCommand(int id, int /*code*/) {
    if (id != kIdOkCommand) {
        return;
    }
    // The old hot key must be released under its old code before the new one is read in.
    DisarmDetection();
    Settings& settings = AppSettings();
    // An interval of 0 would run the detection tick back to back: keep one that is not listed.
    if (interval_->currentIndex() >= 0) {
        settings.DetectionInterval = ComboSelectedValue(interval_);
    }
    settings.RecordingHotkey = ComboSelectedValue(button_);
    settings.ShowWarningInfo = showInfo_->isChecked() ? 1 : 0;
    // Copies just this page's three fields, so saving here carries over no other setting.
    SaveShownSettings([](const Settings& from, Settings& to) {
        to.DetectionInterval = from.DetectionInterval;
        to.RecordingHotkey = from.RecordingHotkey;
        to.ShowWarningInfo = from.ShowWarningInfo;
    });
    // Comes after the changes, so that detection starts with the new values. Nothing between the
    // two calls returns early, which would leave it switched off.
    ArmDetection();
    EndDialog(kIdOkCommand);
}

}  // namespace ks
