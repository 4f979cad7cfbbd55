#pragma once
// Small helpers shared by the overlay property pages and the settings pages: combo boxes that
// carry a stored value per item, switching a page's controls on and off, and placing the
// controls of a template by dialog units with the texts of the language module.

#include <QString>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>

class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QWidget;

namespace ks {

// Adds text at the end (never sorted) with its value: 1, or 0 when the text cannot be added.
int ComboAddItem(QComboBox* combo, const QString& text, std::int32_t value);
// Selects the first item carrying value; leaves the selection alone when none does.
void ComboSelectValue(QComboBox* combo, std::int32_t value);
// The value of the selected item, 0 when nothing is selected.
std::int32_t ComboSelectedValue(const QComboBox* combo);
// Enables or disables every control of page except the (up to) two given ones.
void EnablePageControls(QWidget* page, const QWidget* except1, const QWidget* except2, bool enable);

// The text of one item of a template in the language module, empty when it has none.
QString TemplateText(int templateId, int controlId);
// The caption of a template in the language module, or fallback when it has none. Taken when
// the dialog is built, so that its title strip shows it too.
std::u16string TemplateCaption(int templateId, std::u16string_view fallback);

// Controls of a template, named by their control id and placed in dialog units.
QLabel* MakeLabel(QWidget* parent, int id, int x, int y, int width, int height);
QComboBox* MakeCombo(QWidget* parent, int id, int x, int y, int width);
QCheckBox* MakeCheckBox(QWidget* parent, int id, int x, int y, int width, int height);
QRadioButton* MakeRadio(QWidget* parent, int id, int x, int y, int width, int height);
QLineEdit* MakeEdit(QWidget* parent, int id, int x, int y, int width, int maxChars);
QPushButton* MakeButton(QWidget* parent, int id, int x, int y, int width, int height);

// Fills combo with "first", "first + step", ... up to last, each storing the number shown.
void ComboAddNumbers(QComboBox* combo, int first, int last, int step);
void ComboAddNumbers(QComboBox* combo, std::initializer_list<int> numbers);

}  // namespace ks
