/*
 * Enlarges the parts of controls a finger must hit, as a proxy over Qt's Fusion style. Sizes that
 * Qt asks for as metrics are raised to a minimum, while spin boxes get a layout of their own;
 * everything else passes through to the base style. Minimums go through Px, so they follow the
 * screen scale at each query.
 */
#include "platform/ui/touch_style.h"

#include <QApplication>
#include <QComboBox>
#include <QStyleFactory>
#include <QStyleOptionComplex>
#include <algorithm>

#include "platform/ui/screen_scale.h"

namespace ks {

TouchStyle::TouchStyle() : QProxyStyle(QStyleFactory::create(QStringLiteral("Fusion"))) {}

int TouchStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                            const QWidget* widget) const {
    const int finger = Px(kFingerPixelsBase);
    // A combo box borrows the scroll bar's width for its arrow; the whole field is its target.
    if (metric == PM_ScrollBarExtent && qobject_cast<const QComboBox*>(widget) != nullptr) {
        return QProxyStyle::pixelMetric(metric, option, widget);
    }
    switch (metric) {
        case PM_IndicatorWidth:
        case PM_IndicatorHeight:
        case PM_ExclusiveIndicatorWidth:
        case PM_ExclusiveIndicatorHeight:
        case PM_ScrollBarExtent:
        case PM_ScrollBarSliderMin:
        case PM_TabBarScrollButtonWidth:
            // The minimum only ever enlarges: a metric already above it keeps its value.
            return std::max(finger, QProxyStyle::pixelMetric(metric, option, widget));
        default:
            return QProxyStyle::pixelMetric(metric, option, widget);
    }
}

QRect TouchStyle::subControlRect(ComplexControl control, const QStyleOptionComplex* option,
                                 SubControl sub, const QWidget* widget) const {
    // Spin arrows side by side, each a finger wide and the field's height, instead of two
    // half-height arrows stacked at the right.
    if (control == CC_SpinBox && option != nullptr) {
        const QRect frame = option->rect;
        // A third of the field at most, so a narrow one keeps room for its number. At scale 1 a
        // field 100 wide has arrows of 20, down at 60 to 79 and up at 80 to 99; one 48 wide has
        // arrows of 16.
        const int width = std::min(Px(kFingerPixelsBase), frame.width() / 3);
        switch (sub) {
            case SC_SpinBoxUp:
                return QRect(frame.right() - width + 1, frame.top(), width, frame.height());
            case SC_SpinBoxDown:
                return QRect(frame.right() - 2 * width + 1, frame.top(), width, frame.height());
            case SC_SpinBoxEditField:
                return QRect(frame.left() + 2, frame.top() + 2, frame.width() - 2 * width - 4,
                             frame.height() - 4);
            default:
                break;
        }
    }
    return QProxyStyle::subControlRect(control, option, sub, widget);
}

void InstallTouchStyle() {
    if (dynamic_cast<TouchStyle*>(QApplication::style()) != nullptr) {
        return;
    }
    // The application takes ownership of the style.
    QApplication::setStyle(new TouchStyle);
}

}  // namespace ks
