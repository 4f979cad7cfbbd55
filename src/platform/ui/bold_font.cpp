#include "platform/ui/bold_font.h"

#include <QFontMetrics>
#include <QStringList>
#include <memory>

namespace ks {
namespace {

constexpr int kBoldFontPixels = 14;

std::unique_ptr<QFont>& Slot() {
    static std::unique_ptr<QFont> font;
    return font;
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
    int pixels = kBoldFontPixels;
    font->setPixelSize(pixels);
    while (pixels > 6 && QFontMetrics(*font).height() > kBoldFontPixels) {
        font->setPixelSize(--pixels);
    }
    return font;
}

}  // namespace

void CreateBoldFont() {
    if (!Slot()) {
        Slot() = MakeBoldFont();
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
