#include "app/driver_aids_settings_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>

#include "app/settings_dialogs.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 116;

// Off and the hold times offered, in seconds, as the warning pages fill theirs.
void FillHold(QComboBox* combo, std::int32_t stored) {
    ComboAddItem(combo, QString::fromUtf16(LoadText(kTextOff)), 0);
    ComboAddNumbers(combo, {5, 10, 20, 30});
    ComboSelectValue(combo, stored);
    // A hold set from the command line that the list lacks is shown as it is, not as Off.
    if (stored > 0 && combo->currentIndex() < 0) {
        ComboAddNumbers(combo, {stored});
        ComboSelectValue(combo, stored);
    }
}

}  // namespace

DriverAidsSettingsDialog::DriverAidsSettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kDriverAidsTemplate,
                   TemplateCaption(kDriverAidsTemplate, u"Driver aids"), kWidthDlu, kHeightDlu) {
    ShInitDialog(SettingsPageShellFlags());
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kIntro, 4, 4, 172, 20);
    MakeLabel(client, dialog_item::kHoldLabel, 4, 28, 172, 12);
    hold_ = MakeCombo(client, kWarningHoldCombo, 4, 42, 44);
    QLabel* seconds = MakeLabel(client, dialog_item::kSecondsLabel, 52, 42, 60, 12);
    fixFilter_ = MakeCheckBox(client, kFixFilterCheckBox, 4, 62, 172, 12);
    directional_ = MakeCheckBox(client, kDirectionalWarningsCheckBox, 4, 80, 172, 12);
    duringDialogs_ = MakeCheckBox(client, kWarnDuringDialogsCheckBox, 4, 98, 172, 12);

    const Settings& settings = AppSettings();
    FillHold(hold_, settings.WarningHold);
    // "Off sec." would read as a duration: the unit shows only beside a number.
    auto showUnit = [this, seconds] { seconds->setHidden(ComboSelectedValue(hold_) == 0); };
    showUnit();
    connect(hold_, &QComboBox::currentIndexChanged, this, showUnit);
    fixFilter_->setChecked(settings.FixFilter != 0);
    directional_->setChecked(settings.DirectionalWarnings != 0);
    duringDialogs_->setChecked(settings.WarnDuringDialogs != 0);
}

void DriverAidsSettingsDialog::OnCommand(int id, int /*code*/) {
    if (id != kIdOkCommand) {
        return;
    }
    Settings& settings = AppSettings();
    // Nothing selected: a value no item can show stays as it was stored.
    if (hold_->currentIndex() >= 0) {
        settings.WarningHold = ComboSelectedValue(hold_);
    }
    settings.FixFilter = fixFilter_->isChecked() ? 1 : 0;
    settings.DirectionalWarnings = directional_->isChecked() ? 1 : 0;
    settings.WarnDuringDialogs = duringDialogs_->isChecked() ? 1 : 0;
    SaveShownSettings([](const Settings& from, Settings& to) {
        to.WarningHold = from.WarningHold;
        to.FixFilter = from.FixFilter;
        to.DirectionalWarnings = from.DirectionalWarnings;
        to.WarnDuringDialogs = from.WarnDuringDialogs;
    });
    EndDialog(kIdOkCommand);
}

}  // namespace ks
