#include "data/ui/property_page.h"

#include <QLineEdit>
#include <string>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "platform/sound.h"
#include "platform/text.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

// The chooser's filter pairs: "WAV Files", then its pattern, each ending in a zero, and a zero
// after the last pair.
std::u16string SoundFilter() {
    std::u16string filter(LoadText(kTextWavFiles));
    filter.append(u"\0*.wav\0", 7);
    return filter;  // c_str() puts the closing zero
}

}  // namespace

PropertyPage::PropertyPage(QWidget* parent, int templateId)
    : QWidget(parent), templateId_(templateId) {
    setObjectName(QString::number(templateId));
}

void PropertyPage::TakeTexts() {
    ApplyModuleControlTexts(*this, templateId_);
}

void PropertyPage::ChooseSound(QLineEdit* field) {
    const auto& choose = OverlaySettingsEnv().chooseFile;
    if (!choose || field == nullptr) {
        return;
    }
    char16_t file[kSoundPathChars] = {};
    CopyCut(file, field->text().toStdU16String());
    const std::u16string filter = SoundFilter();
    if (choose(window(), filter.c_str(), file) == 0) {
        return;
    }
    const std::u16string chosen(FieldView(file));
    field->setText(QString::fromStdU16String(chosen));
    PlaySoundFile(chosen);
}

}  // namespace ks
