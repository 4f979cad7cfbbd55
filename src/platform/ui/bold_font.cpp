#include "platform/ui/bold_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <memory>

#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

constexpr int kBoldFontPixels = 14;

std::unique_ptr<QFont>& Slot() {
    static std::unique_ptr<QFont> font;
    return font;
}

// The scale the font in the slot was made for.
int& SlotScale() {
    static int scale = 0;
    return scale;
}

std::unique_ptr<QFont> MakeBoldFont() {
    // The device's "System" face is narrow; without it a condensed face keeps the menu texts
    // inside their buttons.
    QFont::insertSubstitutions(
        QStringLiteral("System"),
        QStringList{QStringLiteral("Tahoma"), QStringLiteral("Nimbus Sans Narrow"),
                    QStringLiteral("DejaVu Sans Condensed"),
                    QStringLiteral("Liberation Sans Narrow")});
    auto font = std::make_unique<QFont>(QStringLiteral("System"));
    font->setWeight(QFont::Bold);  // 700
    // The height is the whole character cell, as the device measures fonts.
    const int cell = Px(kBoldFontPixels);
    int pixels = cell;
    font->setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(*font).height() > cell) {
        font->setPixelSize(--pixels);
    }
    return font;
}

}  // namespace

void CreateBoldFont() {
    if (!Slot() || SlotScale() != ScreenScale()) {
        Slot() = MakeBoldFont();
        SlotScale() = ScreenScale();
    }
}

void DeleteBoldFont() {
    Slot().reset();
}

const QFont& BoldFont() {
    CreateBoldFont();
    return *Slot();
}

}  // namespace ks
