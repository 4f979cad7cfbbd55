#include "platform/ui/bold_font.h"

#include <memory>

namespace ks {
namespace {

constexpr int kBoldFontPixels = 14;

std::unique_ptr<QFont>& Slot() {
    static std::unique_ptr<QFont> font;
    return font;
}

std::unique_ptr<QFont> MakeBoldFont() {
    auto font = std::make_unique<QFont>(QStringLiteral("System"));
    font->setPixelSize(kBoldFontPixels);
    font->setWeight(QFont::Bold);  // 700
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
