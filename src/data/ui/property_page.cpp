/*
 * Shared behaviour for the pages of the sheet: applying the template's texts and letting the user
 * pick a sound through the chooser that OverlaySettingsEnv supplies.
 */
#include "data/ui/property_page.h"

#include <QLineEdit>

#include "data/catalogue.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "platform/sound.h"
#include "platform/text.h"

namespace ks {
namespace {

// "WAV Files" for "*.wav", as the chooser's filter pairs are written.
constexpr char16_t kSoundFilter[] = u"WAV Files\0*.wav\0";

}  // namespace

PropertyPage::PropertyPage(QWidget* parent, int templateId)
    : QWidget(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
}

void PropertyPage::TakeTexts() {
    ApplyTemplateTexts(this, templateId_);
}

void PropertyPage::ChooseSound(QLineEdit* field) {
    const auto& choose = OverlaySettingsEnv().chooseFile;
    if (!choose || field == nullptr) {
        return;
    }
    // The buffer goes in with the field's text and comes back with the choice.
    char16_t file[kSoundPathChars] = {};
    CopyCut(file, field->text().toStdU16String());
    // A result of 0 leaves the field as it was and plays nothing.
    if (choose(window(), kSoundFilter, file) == 0) {
        return;
    }
    const std::u16string chosen(FieldView(file));
    field->setText(QString::fromStdU16String(chosen));
    PlaySoundFile(chosen);
}

}  // namespace ks
