#pragma once
// Finds the texts of a dialog that do not fit their controls, measured with each control's
// own font: single-line texts by their width, wrapped labels by the height they need, combo
// boxes by their longest item.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QTabBar>
#include <QWidget>

namespace ks::test {

inline QString Overflow(const QWidget* control, int needed, int room) {
    return QStringLiteral("%1 '%2' needs %3 of %4")
        .arg(control->objectName(), control->property("fitText").toString())
        .arg(needed)
        .arg(room);
}

// Every control of root (named by a number) whose text is cut off, described.
inline QStringList TextsThatDoNotFit(QWidget* root) {
    QStringList faults;
    for (QWidget* w : root->findChildren<QWidget*>()) {
        bool numeric = false;
        w->objectName().toInt(&numeric);
        if (!numeric) {
            continue;
        }
        if (auto* label = qobject_cast<QLabel*>(w)) {
            if (label->text().isEmpty() || !label->pixmap().isNull()) {
                continue;
            }
            label->setProperty("fitText", label->text());
            const QRect room = label->contentsRect();
            if (label->wordWrap()) {
                const int needed = label->heightForWidth(label->width());
                const QFontMetrics m(label->font());
                // A wrapped label must also not break inside a word.
                int widest = 0;
                for (const QString& word : label->text().split(QRegularExpression("\\s+"))) {
                    widest = std::max(widest, m.horizontalAdvance(word));
                }
                if (needed > label->height() || widest > room.width()) {
                    faults << Overflow(label, std::max(needed, widest), label->height());
                }
            } else {
                int widest = 0;
                for (const QString& line : label->text().split('\n')) {
                    widest = std::max(widest, QFontMetrics(label->font()).horizontalAdvance(line));
                }
                if (widest > room.width()) {
                    faults << Overflow(label, widest, room.width());
                }
            }
        } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
            if (button->text().isEmpty()) {
                continue;
            }
            button->setProperty("fitText", button->text());
            // Check boxes and radio buttons by their whole size hint; push buttons by their text
            // and a little margin, as the style's minimum width is no text of theirs.
            const bool push = qobject_cast<QPushButton*>(button) != nullptr;
            const int needed =
                push ? QFontMetrics(button->font()).horizontalAdvance(button->text()) + 8
                     : button->sizeHint().width();
            if (needed > button->width()) {
                faults << Overflow(button, needed, button->width());
            }
        } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
            const auto policy = combo->sizeAdjustPolicy();
            combo->setSizeAdjustPolicy(QComboBox::AdjustToContents);
            const int needed = combo->sizeHint().width();
            combo->setSizeAdjustPolicy(policy);
            combo->setProperty("fitText", combo->count() > 0 ? combo->itemText(0) : QString());
            if (needed > combo->width()) {
                faults << Overflow(combo, needed, combo->width());
            }
        }
    }
    // Tabs that do not fit scroll, as the device's do; none may be shortened.
    for (QTabBar* tabs : root->findChildren<QTabBar*>()) {
        if (tabs->elideMode() != Qt::ElideNone || !tabs->usesScrollButtons()) {
            faults << QStringLiteral("tabs may be shortened");
        }
    }
    return faults;
}

}  // namespace ks::test
