#pragma once
// One style for the whole program: every control a finger must hit (check boxes, radio
// buttons, scroll bars and their arrows, the arrows that scroll a row of tabs, spin arrows) is
// at least 20 x 20 pixels of the base screen, 40 x 40 on the 480 x 640 screen. The look stays
// that of the style underneath.

#include <QProxyStyle>

namespace ks {

// The smallest side of a control a finger must hit, on the base screen.
inline constexpr int kFingerPixelsBase = 20;

class TouchStyle final : public QProxyStyle {
  public:
    TouchStyle();
    int pixelMetric(PixelMetric metric, const QStyleOption* option = nullptr,
                    const QWidget* widget = nullptr) const override;
    QRect subControlRect(ComplexControl control, const QStyleOptionComplex* option, SubControl sub,
                         const QWidget* widget = nullptr) const override;
};

// Puts TouchStyle in place as the application's style (once; later calls do nothing).
void InstallTouchStyle();

}  // namespace ks
