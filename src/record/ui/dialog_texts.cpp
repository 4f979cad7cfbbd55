/*
 * Looks up dialog texts with English as the fallback, and builds and runs dialogs that use them.
 */
#include "record/ui/dialog_texts.h"

#include <QPushButton>

#include "data/language_module.h"
#include "data/string_table.h"
#include "platform/ui/device_dialog.h"
#include "platform/ui/dialog_runner.h"
#include "ui/language_dialog.h"

namespace ks {

std::u16string OwnDialogText(int templateId, int item) {
    const char16_t* text = EnglishDialogText(templateId, item);
    return text != nullptr ? std::u16string(text) : std::u16string();
}

// A dialog unknown to the language module and a known dialog lacking this item both fall through
// to the English text.
std::u16string ModuleDialogText(int templateId, int item) {
    DialogTexts texts;
    if (FindLanguageDialog(templateId, texts)) {
        if (const char16_t* text = DialogText(texts, item)) {
            return text;
        }
    }
    return OwnDialogText(templateId, item);
}

QPushButton* MakeCommandButton(DeviceDialog* dialog, int id, const QRect& place) {
    auto* button = new QPushButton(
        QString::fromStdU16String(OwnDialogText(dialog->TemplateId(), id)), dialog->Client());
    button->setObjectName(QString::number(id));
    button->setGeometry(place);
    // The dialog is also the connection's context object, so Qt drops the connection when the
    // dialog is destroyed and the captured pointer is not used afterwards.
    QObject::connect(button, &QPushButton::clicked, dialog,
                     [dialog, id] { dialog->SendCommand(id); });
    return button;
}

int RunWithModuleTexts(DeviceDialog& dialog, int templateId) {
    ApplyModuleTexts(dialog, templateId);
    return RunModalDialog(dialog);
}

}  // namespace ks
