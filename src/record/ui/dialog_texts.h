#pragma once
// Small helpers the dialogs of the recorded-POI list share: their built-in texts, their command
// buttons, and running an inner dialog with the texts of the language module.

#include <QRect>
#include <string>

class QPushButton;

namespace ks {

class DeviceDialog;

// The English text of a dialog item, empty when there is none.
std::u16string OwnDialogText(int templateId, int item);
// The item's text in the language in use, else the English.
std::u16string ModuleDialogText(int templateId, int item);
// A push button on the dialog's client area named by its command id, with the English text,
// that sends its command when tapped.
QPushButton* MakeCommandButton(DeviceDialog* dialog, int id, const QRect& place);
// Puts the module's texts on the dialog and runs it modally; its end code.
int RunWithModuleTexts(DeviceDialog& dialog, int templateId);

}  // namespace ks
