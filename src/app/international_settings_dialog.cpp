/*
 * Fills two combo boxes, each item carrying the value to store, and selects the entries that match
 * the current settings. OK writes both values to the shared settings, saves them, switches the
 * language and closes the dialog; until then the settings stay untouched.
 */
#include "app/international_settings_dialog.h"

#include <QComboBox>

#include "app/app_language.h"
#include "app/settings_dialogs.h"
#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 180;
constexpr int kHeightDlu = 100;

struct LanguageChoice {
    const char16_t* name;  // each in its own language, whatever the module in use
    std::int32_t language;
};

constexpr LanguageChoice kLanguages[] = {
    {u"Deutsch", kLanguageGerman},       {u"English", kLanguageEnglish},
    {u"Fran\u00e7ais", kLanguageFrench}, {u"Italiano", kLanguageItalian},
    {u"Nederlands", kLanguageDutch},
};

}  // namespace

InternationalSettingsDialog::InternationalSettingsDialog(QWidget* parent)
    : DeviceDialog(parent, kInternationalSettingsTemplate,
                   TemplateCaption(kInternationalSettingsTemplate, u"International settings"),
                   kWidthDlu, kHeightDlu) {
    ShInitDialog(SettingsPageShellFlags());
    QWidget* client = Client();
    MakeLabel(client, dialog_item::kLanguageLabel, 4, 8, 172, 12);
    language_ = MakeCombo(client, kLanguageCombo, 4, 22, 100);
    MakeLabel(client, dialog_item::kSpeedUnitLabel, 4, 42, 172, 12);
    unit_ = MakeCombo(client, kSpeedUnitCombo, 4, 56, 80);
    MakeLabel(client, dialog_item::kPerHourLabel, 88, 56, 88, 12);

    // The stored value is attached to the item, so the order of the list can change without
    // altering the meaning of saved settings.
    for (const LanguageChoice& choice : kLanguages) {
        ComboAddItem(language_, QString::fromUtf16(choice.name), choice.language);
    }
    ComboAddItem(unit_, QString::fromUtf16(LoadText(kTextKilometers)), kSpeedUnitKmh);
    ComboAddItem(unit_, QString::fromUtf16(LoadText(kTextMiles)), kSpeedUnitMph);
    ComboSelectValue(language_, AppSettings().Language);
    ComboSelectValue(unit_, AppSettings().SpeedUnit);
}

void InternationalSettingsDialog::OnCommand(int id, int /*code*/) {
    if (id != kIdOkCommand) {
        return;
    }
    // The order here is: release the module, store and save the choice, then apply the new
    // language, so ApplyLanguage runs with the settings already updated.
    ReleaseLanguageModule();
    Settings& settings = AppSettings();
    settings.Language = ComboSelectedValue(language_);
    settings.SpeedUnit = ComboSelectedValue(unit_);
    // The callback copies just the two fields this page shows; it leaves the target's other fields
    // alone.
    SaveShownSettings([](const Settings& from, Settings& to) {
        to.Language = from.Language;
        to.SpeedUnit = from.SpeedUnit;
    });
    ApplyLanguage(settings.Language);
    EndDialog(kIdOkCommand);
}

}  // namespace ks
