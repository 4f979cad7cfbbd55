/*
 * Shows either a question with two answers or a notice with one button, and ends with the
 * kConfirmYes or kConfirmNo its caller compares against. The constructor creates the labels and
 * both buttons and picks the picture; Initialise then places them for the client area's size and
 * gives the buttons their form from the flags. OnCommand turns a tap into the result.
 */
#include "record/ui/confirm_dialog.h"

#include <QLabel>
#include <QPixmap>

#include "data/language_module.h"
#include "platform/ui/screen_scale.h"
#include "ui/app_resources.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

constexpr int kEdgePixels = 4;
constexpr int kTextGapPixels = 8;
constexpr int kTextBottomPixels = 65;
constexpr int kNoPicturePixels = 22;

}  // namespace

// QRect::right() is the last column inside the picture, hence the + 1. With Px at scale 1, a 22 by
// 22 picture at 4 ends in column 25, so the text starts at 25 + 1 + 8 = 34; in a client 240 wide
// it runs to 236, a width of 202. A picture too wide for the client gives width 0, not a negative
// one.
ConfirmLayout LayOutConfirm(const QSize& client, const QSize& picture) {
    ConfirmLayout layout;
    layout.picture = QRect(QPoint(Px(kEdgePixels), Px(kEdgePixels)), picture);
    const int left = layout.picture.right() + 1 + Px(kTextGapPixels);
    const int right = client.width() - Px(kEdgePixels);
    const int top = Px(kEdgePixels);
    const int bottom = client.height() - Px(kTextBottomPixels);
    layout.text = QRect(left, top, std::max(0, right - left), std::max(0, bottom - top));
    return layout;
}

ConfirmDialog::ConfirmDialog(const ConfirmParams& params)
    : RecordingDialog(kConfirmTemplate, kTextPoiDelete),
      flags_(params.flags),
      caption_(QString::fromStdU16String(params.caption)) {
    setWindowTitle(caption_);
    picture_ = new QLabel(Client());
    picture_->setObjectName(QString::number(kConfirmPicture));
    text_ = new QLabel(Client());
    text_->setObjectName(QString::number(kConfirmText));
    text_->setWordWrap(true);
    text_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    text_->setText(QString::fromUtf16(params.text));
    MakeButton(kConfirmYesButton);
    MakeButton(kConfirmNoButton);
    // An icon flag takes precedence over a picture path: 48 & 48 selects the warning bitmap, while
    // 4 & 48 is 0 and leaves the choice to params.image.
    if ((flags_ & kConfirmIconBits) != 0) {
        image_ = LoadBitmapResource(kWarningBitmap);
    } else if (!params.image.empty()) {
        image_ = LoadBitmapFile(params.image);
    }
}

ConfirmDialog::~ConfirmDialog() = default;

void ConfirmDialog::Initialise() {
    setWindowTitle(caption_);
    const int scale = ScreenScale();
    // Without a picture a blank square is still reserved, so the text keeps its indent.
    const QSize shown =
        image_.isNull() ? QSize(Px(kNoPicturePixels), Px(kNoPicturePixels)) : image_.size() * scale;
    const ConfirmLayout layout = LayOutConfirm(Client()->size(), shown);
    picture_->setGeometry(layout.picture);
    if (!image_.isNull()) {
        picture_->setPixmap(QPixmap::fromImage(image_.scaled(shown)));
    }
    text_->setGeometry(layout.text);

    const std::u16string ok =
        Button(kConfirmYesButton) != nullptr ? Button(kConfirmYesButton)->Text() : std::u16string();
    // An exact comparison, unlike the mask test for the icon: flags of 4 | 32 would show the
    // warning picture and a single button.
    if (flags_ == kConfirmQuestion) {
        SetIconButton(kConfirmYesButton, kIconYes, kTextYes, kPicLayoutCentre, kSquareCorners,
                      kPaleBlue, kWithTopLine);
        SetIconButton(kConfirmNoButton, kIconNo, kTextNo, kPicLayoutCentre, kSquareCorners,
                      kPaleBlue, kWithTopLine);
        // "No" on the left, the wider half; "Yes" on the right.
        LayOutBottomRow(kConfirmNoButton, kConfirmYesButton, true);
    } else {
        // The template's own text of the button reads "Ok".
        SetPicButton(this, kConfirmYesButton, PicImage::Resource(kIconYes), kPicIcon,
                     kPicFromResource, ok.c_str(), kPicLayoutLeft, kSquareCorners, kPaleBlue,
                     kWithTopLine);
        // The constructor makes both buttons whatever the flags, so a notice hides the second and
        // gives its place to the first.
        if (PicButton* no = Button(kConfirmNoButton)) {
            no->hide();
        }
        if (PicButton* yes = Button(kConfirmYesButton)) {
            yes->setGeometry(BottomRow(Client()->size()));
        }
    }
}

void ConfirmDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kConfirmYesButton) {
        Finish(kConfirmYes);
    } else if (id == kConfirmNoButton || id == kIdOkCommand) {
        Finish(kConfirmNo);
    }
}

}  // namespace ks
