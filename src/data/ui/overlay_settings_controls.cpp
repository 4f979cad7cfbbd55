/*
 * Helpers that build dialog controls, fill combo boxes and fetch template texts. Each control made
 * here carries its control id, written as a decimal number, as its object name, and other code
 * finds it again by that name. Combo items keep their number as item data, so callers work with
 * values and not with positions or texts.
 */
#include "data/ui/overlay_settings_controls.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include "data/language_module.h"
#include "platform/ui/device_dialog.h"

namespace ks {
namespace {

constexpr int kFieldHeightDlu = 12;

// Returns the pointer it was given, with its own type, so that a control can be created, named and
// placed in one expression.
template <typename Control>
Control* Place(Control* control, int id, int x, int y, int width, int height) {
    control->setObjectName(QString::number(id));
    control->setGeometry(DialogUnitsToPixels(x, y, width, height));
    return control;
}

}  // namespace

int ComboAddItem(QComboBox* combo, const QString& text, std::int32_t value) {
    if (combo == nullptr) {
        return 0;
    }
    const int before = combo->count();
    // This is -1 for an empty combo, and setting it again below clears Qt's own selection. The
    // index may thus change twice during one call, so connect to currentIndexChanged after
    // filling.
    const int selected = combo->currentIndex();
    combo->addItem(text, QVariant(static_cast<int>(value)));
    // Qt selects the first item added to an empty combo; the device's combos stay unselected.
    combo->setCurrentIndex(selected);
    return combo->count() > before ? 1 : 0;
}

void ComboSelectValue(QComboBox* combo, std::int32_t value) {
    if (combo == nullptr) {
        return;
    }
    // Items are stored as int, so the value is looked up as int too.
    const int index = combo->findData(QVariant(static_cast<int>(value)));
    if (index >= 0) {
        combo->setCurrentIndex(index);
    }
}

std::int32_t ComboSelectedValue(const QComboBox* combo) {
    if (combo == nullptr || combo->currentIndex() < 0) {
        // 0 can also be the value of a real item, such as "none" in the speed limit combo; the
        // caller cannot tell the two apart.
        return 0;
    }
    return combo->currentData().toInt();
}

void EnablePageControls(QWidget* page, const QWidget* except1, const QWidget* except2,
                        bool enable) {
    if (page == nullptr) {
        return;
    }
    // Direct children are enough, as Qt passes the disabled state on to the widgets inside them.
    // An excepted control keeps the state it has, and a null exception matches nothing.
    for (QWidget* child : page->findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
        if (child != except1 && child != except2) {
            child->setEnabled(enable);
        }
    }
}

QString TemplateText(int templateId, int controlId) {
    DialogTexts texts;
    if (!FindLanguageDialog(templateId, texts)) {
        return QString();
    }
    const char16_t* text = DialogText(texts, controlId);
    // The text is copied into the QString before texts goes out of scope.
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

std::u16string TemplateCaption(int templateId, std::u16string_view fallback) {
    const QString caption = TemplateText(templateId, kDialogCaption);
    return caption.isEmpty() ? std::u16string(fallback) : caption.toStdU16String();
}

QLabel* MakeLabel(QWidget* parent, int id, int x, int y, int width, int height) {
    auto* label = Place(new QLabel(parent), id, x, y, width, height);
    // Only labels taller than one field wrap: one of 20 units does, one of 12 does not.
    label->setWordWrap(height > kFieldHeightDlu);
    label->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    return label;
}

QComboBox* MakeCombo(QWidget* parent, int id, int x, int y, int width) {
    return Place(new QComboBox(parent), id, x, y, width, kFieldHeightDlu);
}

QCheckBox* MakeCheckBox(QWidget* parent, int id, int x, int y, int width, int height) {
    return Place(new QCheckBox(parent), id, x, y, width, height);
}

QRadioButton* MakeRadio(QWidget* parent, int id, int x, int y, int width, int height) {
    return Place(new QRadioButton(parent), id, x, y, width, height);
}

// maxChars counts characters without a closing zero, so a caller that copies the text into a fixed
// array passes the array size less one.
QLineEdit* MakeEdit(QWidget* parent, int id, int x, int y, int width, int maxChars) {
    auto* edit = Place(new QLineEdit(parent), id, x, y, width, kFieldHeightDlu);
    edit->setMaxLength(maxChars);
    return edit;
}

QPushButton* MakeButton(QWidget* parent, int id, int x, int y, int width, int height) {
    auto* button = Place(new QPushButton(parent), id, x, y, width, height);
    button->setAutoDefault(false);
    return button;
}

// step must be positive for the loop to end. last is included only if a step lands on it: 5 to 60
// by 5 gives 12 items, 5 to 12 by 5 gives just 5 and 10.
void ComboAddNumbers(QComboBox* combo, int first, int last, int step) {
    for (int n = first; n <= last; n += step) {
        ComboAddItem(combo, QString::number(n), n);
    }
}

void ComboAddNumbers(QComboBox* combo, std::initializer_list<int> numbers) {
    for (int n : numbers) {
        ComboAddItem(combo, QString::number(n), n);
    }
}

}  // namespace ks
