#pragma once
// Dialogs whose templates come from the language module: the dialog is built by its factory
// and then takes the module's texts for its caption and its controls (by control id), and
// runs modally. Dialogs of later parts of the program register their factories here; a menu
// button whose dialog is not registered opens nothing.

#include <QDialog>
#include <functional>
#include <memory>

#include "data/language_module.h"

namespace ks {

using DialogFactory = std::function<std::unique_ptr<QDialog>(QWidget* parent)>;

void RegisterDialogFactory(int templateId, DialogFactory factory);
void UnregisterDialogFactory(int templateId);
const DialogFactory* FindDialogFactory(int templateId);

// Puts the texts of dialog (caption and every control named by a control id) on it.
void ApplyDialogTexts(QDialog& dialog, const DialogTexts& texts);
// The same with the texts of template templateId from LanguageModule(); a template the module
// lacks leaves the dialog as it was.
void ApplyModuleTexts(QDialog& dialog, int templateId);
// The controls' texts alone, for a part of a dialog (a property page) whose caption the
// dialog around it shows.
void ApplyModuleControlTexts(QWidget& part, int templateId);

// Runs dialog templateId from LanguageModule() with parent: its end code, or -1 when the
// module lacks the template or no factory makes it.
int LanguageDialog(int templateId, QWidget* parent, const DialogFactory& factory);
// The same with the registered factory.
int LanguageDialog(int templateId, QWidget* parent);

}  // namespace ks
