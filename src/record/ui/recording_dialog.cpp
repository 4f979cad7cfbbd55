#include "record/ui/recording_dialog.h"

#include "data/language_module.h"
#include "platform/ui/bold_font.h"
#include "platform/ui/screen_scale.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

constexpr int kMarginPixels = 2;
constexpr unsigned kFullScreenFlags =
    kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;
// The template's size before the shell makes it full screen.
constexpr int kTemplateWidthDlu = 180;
constexpr int kTemplateHeightDlu = 180;

}  // namespace

QRect BottomRow(const QSize& client) {
    const int height = Px(kBottomRowPixels);
    return QRect(0, client.height() - height, client.width(), height);
}

QRect LeftHalf(const QRect& row) {
    // The extra pixel overlaps the right half: at scale 1 a row of 240 gives a left half of 0 to
    // 120 and a right half from 120 on.
    return QRect(row.x(), row.y(), row.width() / 2 + Px(1), row.height());
}

QRect RightHalf(const QRect& row) {
    const int half = row.width() / 2;
    return QRect(row.x() + half, row.y(), row.width() - half, row.height());
}

QRect GridCell(const QRect& area, int columns, int rows, int index) {
    const int column = index % columns;
    const int row = index / columns;
    // Both edges are worked out from the whole area, so rounding leaves no gaps: a width of 101 in
    // two columns has edges 0, 50 and 101, hence cells of 50 and 51.
    const int left = area.x() + area.width() * column / columns;
    const int right = area.x() + area.width() * (column + 1) / columns;
    const int top = area.y() + area.height() * row / rows;
    const int bottom = area.y() + area.height() * (row + 1) / rows;
    return QRect(left, top, right - left, bottom - top);
}

QRect ButtonArea(const QSize& client) {
    const int margin = Px(kMarginPixels);
    // Twice the margin comes off the height, once for the top and once for the gap above the
    // bottom row: at scale 1 a client height of 268 gives a row top of 209 and an area from 2 to
    // 207.
    return QRect(margin, margin, client.width() - 2 * margin, BottomRow(client).top() - 2 * margin);
}

RecordingDialog::RecordingDialog(int templateId, int captionText)
    : DeviceDialog(nullptr, templateId, LoadShortText(captionText), kTemplateWidthDlu,
                   kTemplateHeightDlu) {
    CountAsRecordingDialog();
    ShInitDialog(kFullScreenFlags);
    // The dialog's own bold font, as every recording dialog makes one for its controls.
    setFont(BoldFont());
    timer_.setObjectName(QStringLiteral("timer"));
    timer_.setSingleShot(true);
    // A coarse timer may end the ten seconds up to half a second early.
    timer_.setTimerType(Qt::PreciseTimer);
    connect(&timer_, &QTimer::timeout, this, &RecordingDialog::TimeOut);
}

void RecordingDialog::TimeOut() {
    Finish(TimeoutResult());
}

PicButton* RecordingDialog::MakeButton(int id) {
    // The rectangle is empty because the place is set later, in Initialise(), when the client size
    // is known.
    PicButton* button = PicButton::Create(Client(), id, QRect());
    if (button != nullptr) {
        connect(button, &PicButton::Clicked, this, [this](int clicked) { SendCommand(clicked); });
    }
    return button;
}

PicButton* RecordingDialog::Button(int id) const {
    // Works by object name, so a button is found only if its name is its id in digits; otherwise
    // the result is null and callers have to check it.
    return findChild<PicButton*>(QString::number(id));
}

void RecordingDialog::SetIconButton(int id, int icon, int text, int layout, int corner,
                                    ColourRef colour, int topLine) {
    const std::u16string label =
        text != kNoButtonText ? std::u16string(LoadText(text)) : std::u16string();
    SetPicButton(this, id, PicImage::Resource(icon), kPicIcon, kPicFromResource, label.c_str(),
                 layout, corner, colour, topLine);
}

void RecordingDialog::LayOutBottomRow(int leftId, int rightId, bool both) {
    const QRect row = BottomRow(Client()->size());
    PicButton* left = Button(leftId);
    // An id without a button, such as kNoButton, gives null and is skipped.
    PicButton* right = Button(rightId);
    if (left != nullptr) {
        left->setGeometry(both ? LeftHalf(row) : row);
    }
    if (right != nullptr) {
        right->setGeometry(RightHalf(row));
        right->setVisible(both);
    }
}

void RecordingDialog::Finish(int code) {
    // Without this the timeout could still fire and end the dialog a second time with another
    // code.
    timer_.stop();
    EndDialog(code);
}

void RecordingDialog::showEvent(QShowEvent* event) {
    DeviceDialog::showEvent(event);
    // Initialise() is pure virtual here and cannot be called from the base constructor, so the
    // first show does it. The flag is set beforehand, so a further show event neither repeats the
    // set-up nor restarts the timer.
    if (!initialised_) {
        initialised_ = true;
        Initialise();
        RestartTimer();
    }
}

}  // namespace ks
