/*
 * Keeps a registry of dialog factories by template id and puts the language module's texts on the
 * dialogs they make. LanguageDialog looks up the texts, has the factory build the dialog, applies
 * the texts and then runs it modally. Widgets and texts meet through the object name, which must
 * be the control id in decimal.
 */
#include "ui/language_dialog.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <map>

#include "platform/ui/dialog_runner.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// Built on first use, so a registration made during static initialisation elsewhere still finds a
// live map.
std::map<int, DialogFactory>& Factories() {
    static std::map<int, DialogFactory> factories;
    return factories;
}

void SetWidgetText(QWidget* widget, const char16_t* text) {
    const QString value = QString::fromUtf16(text);
    if (auto* label = qobject_cast<QLabel*>(widget)) {
        label->setText(value);
    } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
        button->setText(value);
    } else if (auto* group = qobject_cast<QGroupBox*>(widget)) {
        // A PicButton derives from QWidget, not QAbstractButton, and so needs a case of its own
        // below. Other kinds of widget are left alone.
        group->setTitle(value);
    } else if (auto* pic = qobject_cast<PicButton*>(widget)) {
        pic->SetText(text);
    }
}

// Every control named by a control id, the caption's id aside.
void ApplyControlTexts(QWidget& widget, const DialogTexts& texts) {
    // The search is recursive, so controls nested inside group boxes are reached too.
    for (QWidget* child : widget.findChildren<QWidget*>()) {
        bool numeric = false;
        // "1004" gives id 1004; a name such as "popup frame" is no number and is skipped.
        const int id = child->objectName().toInt(&numeric);
        if (!numeric || id == kDialogCaption) {
            continue;
        }
        if (const char16_t* text = DialogText(texts, id)) {
            SetWidgetText(child, text);
        }
    }
}

}  // namespace

void RegisterDialogFactory(int templateId, DialogFactory factory) {
    Factories()[templateId] = std::move(factory);
}

void UnregisterDialogFactory(int templateId) {
    Factories().erase(templateId);
}

// The pointer leads into the map: it must not be used after its id is unregistered.
const DialogFactory* FindDialogFactory(int templateId) {
    auto it = Factories().find(templateId);
    return it == Factories().end() ? nullptr : &it->second;
}

void ApplyDialogTexts(QDialog& dialog, const DialogTexts& texts) {
    if (const char16_t* caption = DialogText(texts, kDialogCaption)) {
        dialog.setWindowTitle(QString::fromUtf16(caption));
    }
    ApplyControlTexts(dialog, texts);
}

void ApplyModuleTexts(QDialog& dialog, int templateId) {
    DialogTexts texts;
    if (FindLanguageDialog(templateId, texts)) {
        ApplyDialogTexts(dialog, texts);
    }
}

void ApplyModuleControlTexts(QWidget& part, int templateId) {
    DialogTexts texts;
    if (FindLanguageDialog(templateId, texts)) {
        ApplyControlTexts(part, texts);
    }
}

int LanguageDialog(int templateId, QWidget* parent, const DialogFactory& factory) {
    DialogTexts texts;
    if (!factory || !FindLanguageDialog(templateId, texts)) {
        return -1;
    }
    // Owned here despite having a parent, so the dialog is destroyed on return.
    std::unique_ptr<QDialog> dialog = factory(parent);
    if (!dialog) {
        return -1;
    }
    ApplyDialogTexts(*dialog, texts);
    return RunModalDialog(*dialog);
}

int LanguageDialog(int templateId, QWidget* parent) {
    const DialogFactory* factory = FindDialogFactory(templateId);
    return factory != nullptr ? LanguageDialog(templateId, parent, *factory) : -1;
}

}  // namespace ks
