#include "record/ui/up_down_control.h"

#include <QToolButton>
#include <algorithm>

namespace ks {

UpDownControl::UpDownControl(QWidget* parent)
    : QWidget(parent), up_(new QToolButton(this)), down_(new QToolButton(this)) {
    // Triangles as text: the style's own arrows stay a few pixels at any button size.
    up_->setText(QStringLiteral("\u25B2"));
    down_->setText(QStringLiteral("\u25BC"));
    up_->setObjectName(QStringLiteral("up"));
    down_->setObjectName(QStringLiteral("down"));
    up_->setAutoRepeat(true);
    down_->setAutoRepeat(true);
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setProperty("fingerTarget", true);
    }
    connect(up_, &QToolButton::clicked, this, [this] { StepBy(1); });
    connect(down_, &QToolButton::clicked, this, [this] { StepBy(-1); });
}

void UpDownControl::SetRange(int low, int high) {
    low_ = std::min(low, high);
    high_ = std::max(low, high);
    position_ = std::clamp(position_, low_, high_);
}

void UpDownControl::SetPosition(int position) {
    position_ = std::clamp(position, low_, high_);
}

void UpDownControl::StepBy(int n) {
    // Adding in 64 bits keeps a large n from overflowing int before the clamp: from 95 in 0 to
    // 100, a step of 10 gives 100.
    const long long wanted = static_cast<long long>(position_) + n;
    const int next = static_cast<int>(std::clamp<long long>(wanted, low_, high_));
    if (next == position_) {
        return;
    }
    position_ = next;
    emit positionChanged(position_);
}

void UpDownControl::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Two fifths of the smaller side of an arrow's button: large, with the style's margins kept.
    QFont font = up_->font();
    font.setPixelSize(std::max(1, std::min(width() / 2, height()) * 2 / 5));
    for (QToolButton* arrow : {up_, down_}) {
        arrow->setFont(font);
    }
    // Side by side when there is room: stacked, each arrow is half a field high, too small for
    // a finger.
    if (width() >= height()) {
        const int half = width() / 2;
        up_->setGeometry(0, 0, half, height());
        down_->setGeometry(half, 0, width() - half, height());
        return;
    }
    const int half = height() / 2;
    up_->setGeometry(0, 0, width(), half);
    down_->setGeometry(0, half, width(), height() - half);
}

}  // namespace ks
