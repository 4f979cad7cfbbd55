/*
 * Builds the coloured caption bar and later changes its text, finding the label by its object
 * name, so the name set in one function and looked up in the other must stay the same.
 */
#include "platform/ui/title_strip.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QWidget>

#include "platform/ui/bold_font.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

const QColor kStripColour(0x1c, 0x3d, 0x6e);
constexpr int kLeftMargin = 4;
constexpr int kRightMargin = 2;

}  // namespace

QWidget* MakeTitleStrip(QWidget* parent, const QString& caption) {
    auto* strip = new QWidget(parent);
    strip->setObjectName(QStringLiteral("title strip"));
    // A plain child widget paints its palette's window colour only with this on.
    strip->setAutoFillBackground(true);
    QPalette palette = strip->palette();
    palette.setColor(QPalette::Window, kStripColour);
    palette.setColor(QPalette::WindowText, Qt::white);
    strip->setPalette(palette);
    auto* layout = new QHBoxLayout(strip);
    layout->setContentsMargins(Px(kLeftMargin), 0, Px(kRightMargin), 0);
    auto* title = new QLabel(caption, strip);
    title->setObjectName(QStringLiteral("caption"));
    title->setTextFormat(Qt::PlainText);
    title->setFont(BoldFont());
    // The stretch gives the caption all spare width, so controls added later end up at the right.
    layout->addWidget(title, 1);
    strip->setFixedHeight(Px(kTitleStripHeightBase));
    return strip;
}

void SetTitleStripCaption(QWidget* strip, const QString& caption) {
    if (strip == nullptr) {
        return;
    }
    if (auto* title = strip->findChild<QLabel*>(QStringLiteral("caption"))) {
        title->setText(caption);
    }
}

}  // namespace ks
