#pragma once
// What a dialog in some language should show, read from the language's module file apart from
// the program's own text lookup, and the check that a dialog shows it and every text fits.

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QString>
#include <QWidget>
#include <string_view>

#include "data/language_module.h"
#include "data/string_table.h"
#include "platform/ui/dialog_runner.h"
#include "ui/pic_button.h"
#include "unit/data_ui/text_fit.h"

namespace ks::test {

// The module's texts, else the program's own English ones.
class ExpectedTexts {
  public:
    ExpectedTexts() = default;  // the built-in English
    explicit ExpectedTexts(std::string_view moduleBytes)
        : module_(ParseTextModule(moduleBytes)), english_(false) {}

    QString Text(int id) const {
        if (!english_) {
            if (auto it = module_.strings.find(id); it != module_.strings.end()) {
                return QString::fromStdU16String(it->second);
            }
        }
        return QString::fromUtf16(EnglishText(id));
    }
    QString DialogItem(int templateId, int item) const {
        if (!english_) {
            if (auto d = module_.dialogs.find(templateId); d != module_.dialogs.end()) {
                if (auto it = d->second.find(item); it != d->second.end()) {
                    return QString::fromStdU16String(it->second);
                }
            }
        }
        const char16_t* text = EnglishDialogText(templateId, item);
        return text != nullptr ? QString::fromUtf16(text) : QString();
    }

  private:
    TextModule module_;
    bool english_ = true;
};

inline QString ShownText(QWidget* w) {
    if (auto* label = qobject_cast<QLabel*>(w)) {
        return label->text();
    }
    if (auto* button = qobject_cast<QAbstractButton*>(w)) {
        return button->text();
    }
    if (auto* group = qobject_cast<QGroupBox*>(w)) {
        return group->title();
    }
    if (auto* pic = qobject_cast<PicButton*>(w)) {
        return QString::fromStdU16String(pic->Text());
    }
    return QString();
}

// The controls of root named in the template show the expected texts, and none is cut.
inline void CheckDialogTexts(QWidget* root, int templateId, const ExpectedTexts& expected) {
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool numeric = false;
        const int id = w->objectName().toInt(&numeric);
        const QString wanted = numeric ? expected.DialogItem(templateId, id) : QString();
        if (!wanted.isEmpty() && id != kDialogCaption && id != kIdOkCommand) {
            EXPECT_EQ(ShownText(w), wanted) << templateId << "/" << id;
        }
    }
    const QStringList faults = TextsThatDoNotFit(root);
    EXPECT_TRUE(faults.isEmpty()) << templateId << ": " << faults.join("; ").toStdString();
}

}  // namespace ks::test
