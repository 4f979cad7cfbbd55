/*
 * Takes the application's own font and replaces only its pixel size, scaled for the current
 * screen.
 */
#include "platform/ui/dialog_font.h"

#include <QGuiApplication>

#include "platform/ui/screen_scale.h"

namespace ks {

QFont DialogFont() {
    QFont font = QGuiApplication::font();
    font.setPixelSize(Px(kDialogFontPixels));
    return font;
}

}  // namespace ks
