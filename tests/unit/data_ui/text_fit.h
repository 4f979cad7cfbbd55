#pragma once
// Finds the texts of a dialog that do not fit their controls, measured with each control's
// own font: single-line texts by their width, wrapped labels by the height they need, combo
// boxes by their longest item, tabs by the room of their bar, and lists with columns by each
// column's width (every line, and every word where the list wraps) and the list's own width.
// Buttons marked as finger targets must be a finger wide and high on the 480 x 640 screen.

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QStringList>
#include <QStyle>
#include <QTabBar>
#include <QTreeWidget>
#include <QWidget>

#include "platform/ui/screen_scale.h"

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
            int widestLine = 0;
            for (const QString& line : button->text().split('\n')) {
                widestLine =
                    std::max(widestLine, QFontMetrics(button->font()).horizontalAdvance(line));
            }
            const int needed = push ? widestLine + 8 : button->sizeHint().width();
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
    for (QTabBar* tabs : root->findChildren<QTabBar*>()) {
        if (tabs->isHidden()) {
            continue;
        }
        if (tabs->elideMode() != Qt::ElideNone) {
            faults << QStringLiteral("tabs may be shortened");
        }
        for (int i = 0; i < tabs->count(); ++i) {
            if (!tabs->rect().contains(tabs->tabRect(i))) {
                faults << QStringLiteral("tab '%1' out of sight").arg(tabs->tabText(i));
            }
        }
    }
    constexpr int kFinger = 20;  // base pixels: 40 on the 480 x 640 screen
    for (QAbstractButton* button : root->findChildren<QAbstractButton*>()) {
        if (!button->property("fingerTarget").toBool()) {
            continue;
        }
        if (button->width() < Px(kFinger) || button->height() < Px(kFinger)) {
            faults << QStringLiteral("%1 '%2' is %3 x %4, smaller than a finger")
                          .arg(button->objectName(), button->text())
                          .arg(button->width())
                          .arg(button->height());
        }
        // With the style's own margins, as the button draws its text.
        const QSize needed = button->sizeHint();
        if (needed.width() > button->width() || needed.height() > button->height()) {
            faults << QStringLiteral("%1 '%2' needs %3 x %4 of %5 x %6")
                          .arg(button->objectName(), button->text())
                          .arg(needed.width())
                          .arg(needed.height())
                          .arg(button->width())
                          .arg(button->height());
        }
    }
    for (QTreeWidget* list : root->findChildren<QTreeWidget*>()) {
        if (list->isHeaderHidden()) {
            continue;
        }
        const QFontMetrics m(list->font());
        const QString separators = list->wordWrap() ? QStringLiteral("\\s+") : QStringLiteral("\n");
        auto fits = [&](const QString& text, int column, const QString& what, const QString& breaks,
                        const QFontMetrics& metrics) {
            const int room = list->columnWidth(column) - Px(4);
            for (const QString& piece : text.split(QRegularExpression(breaks))) {
                if (metrics.horizontalAdvance(piece) > room) {
                    faults << QStringLiteral("%1 %2 '%3' needs %4 of %5")
                                  .arg(list->objectName(), what, piece)
                                  .arg(metrics.horizontalAdvance(piece))
                                  .arg(room);
                }
            }
        };
        for (int c = 0; c < list->columnCount(); ++c) {
            // A heading never wraps: each of its lines must fit whole.
            fits(list->headerItem()->text(c), c, QStringLiteral("heading"), QStringLiteral("\n"),
                 QFontMetrics(list->header()->font()));
            for (int r = 0; r < list->topLevelItemCount(); ++r) {
                QTreeWidgetItem* item = list->topLevelItem(r);
                fits(item->text(c), c, QStringLiteral("cell"), separators, m);
                // Every line, wrapped ones included, inside the row's height.
                const int lines = m.boundingRect(QRect(0, 0, list->columnWidth(c) - Px(4), 1 << 20),
                                                 Qt::TextWordWrap, item->text(c))
                                      .height();
                const int rowHeight = list->visualItemRect(item).height();
                if (lines > rowHeight) {
                    faults << QStringLiteral("%1 cell '%2' needs a row of %3, has %4")
                                  .arg(list->objectName(), item->text(c))
                                  .arg(lines)
                                  .arg(rowHeight);
                }
            }
        }
        const int scrollBar = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list);
        const int room = list->width() - 2 * list->frameWidth() - scrollBar;
        if (list->header()->length() > room) {
            faults << QStringLiteral("%1 columns need %2 of %3, scrolled sideways")
                          .arg(list->objectName())
                          .arg(list->header()->length())
                          .arg(room);
        }
    }
    return faults;
}

}  // namespace ks::test
