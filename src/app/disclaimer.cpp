/*
 * Shows a modal page of text that closes itself only when the OK command arrives with the box
 * ticked. The constructor places picture, title, paragraphs and check box, and shrinks the text
 * until it fits the screen. OnCommand records the acceptance in the shared settings and saves it
 * before it ends the dialog. The texts come through OwnText, so the language module should be
 * loaded before the dialog is built.
 */
#include "app/disclaimer.h"

#include <QCheckBox>
#include <QLabel>
#include <algorithm>

#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "platform/message_box.h"
#include "platform/ui/bold_font.h"
#include "platform/ui/dialog_font.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"
#include "platform/ui/title_strip.h"
#include "platform/ui/touch_style.h"
#include "ui/app_resources.h"
#include "ui/app_state.h"

namespace ks {
namespace {

constexpr int kTitleItem = dialog_item::kDisclaimerTitle;
constexpr int kParagraphItems[3] = {dialog_item::kDisclaimerParagraph1,
                                    dialog_item::kDisclaimerParagraph2,
                                    dialog_item::kDisclaimerParagraph3};
constexpr int kReminderItem = dialog_item::kDisclaimerReminder;

constexpr int kWidthDlu = 180;
constexpr int kMarginPixels = 4;
constexpr int kCheckBoxPixels = kFingerPixelsBase;
constexpr int kSmallestFontPixels = 8;

// The text of the check box: a tap on it ticks the box, as a tap on the box's own text would.
class TapLabel final : public QLabel {
  public:
    TapLabel(const QString& text, QWidget* parent, QCheckBox* box)
        : QLabel(text, parent), box_(box) {}

  protected:
    void mouseReleaseEvent(QMouseEvent* event) override {
        QLabel::mouseReleaseEvent(event);
        box_->toggle();
    }

  private:
    // Not owned: the box and this label are both children of the client widget.
    QCheckBox* box_;
};
constexpr int kHeightDlu = 190;
constexpr unsigned kDisclaimerShellFlags =
    kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;  // 13

// The template is the program's own; its texts are those of the language module, which start-up
// loads before it shows the disclaimer, and English where the module has none.
QString OwnText(int item) {
    // The fallback works text by text: a module that has the dialog but lacks one item gets
    // English for that item alone. The result is empty when English has no such item either.
    DialogTexts dialog;
    if (FindLanguageDialog(kDisclaimerTemplate, dialog)) {
        if (const char16_t* text = DialogText(dialog, item)) {
            return QString::fromUtf16(text);
        }
    }
    const char16_t* text = EnglishDialogText(kDisclaimerTemplate, item);
    return text != nullptr ? QString::fromUtf16(text) : QString();
}

QLabel* MakeLabel(QWidget* parent, int item, const QRect& place) {
    auto* label = new QLabel(OwnText(item), parent);
    label->setObjectName(QString::number(item));
    label->setGeometry(place);
    label->setWordWrap(true);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

}  // namespace

// Without a caption from OwnText the fixed word is used, so the title is not left empty.
Disclaimer::Disclaimer()
    : DeviceDialog(nullptr, kDisclaimerTemplate,
                   OwnText(kDialogCaption).isEmpty() ? std::u16string(u"Disclaimer")
                                                     : OwnText(kDialogCaption).toStdU16String(),
                   kWidthDlu, kHeightDlu) {
    ShInitDialog(kDisclaimerShellFlags);
    QWidget* client = Client();

    auto* picture = new QLabel(client);
    picture->setObjectName(QString::number(kDisclaimerBitmap));
    const QImage bitmap = LoadBitmapResource(kDisclaimerBitmap);
    const int margin = Px(kMarginPixels);
    if (!bitmap.isNull()) {
        picture->setPixmap(QPixmap::fromImage(bitmap));
        picture->setGeometry(QRect(QPoint(margin, margin), bitmap.size()));
    }
    // With a picture there is a margin above and below it: a margin of 4 and a height of 60 give
    // 68. Without one the title starts at the margin.
    const int below = bitmap.isNull() ? margin : 2 * margin + bitmap.height();

    const QRect column = DialogUnitsToPixels(2, 0, kWidthDlu - 4, 0);
    QLabel* title = MakeLabel(client, kTitleItem, QRect(margin, below, column.width(), Px(20)));
    title->setFont(BoldFont());

    // The box and its text beside it, wrapped: a translation may be longer than one line.
    accept_ = new QCheckBox(client);
    accept_->setObjectName(QString::number(kAcceptCheckBox));
    const int box = Px(kCheckBoxPixels);  // a box a finger can hit
    accept_->setStyleSheet(
        QStringLiteral("QCheckBox::indicator { width: %1px; height: %1px; }").arg(box));
    accept_->setChecked(false);
    // QCheckBox does not wrap its own text, so the box stays without one and this label carries
    // it.
    auto* acceptText = new TapLabel(OwnText(kAcceptCheckBox), client, accept_);
    acceptText->setObjectName(QStringLiteral("accept text"));
    acceptText->setWordWrap(true);
    acceptText->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    // The paragraphs take the dialog font, or a smaller one where a language's are longer than
    // the screen is high.
    QLabel* paragraphs[3] = {};
    // Position and height are provisional here; the loop over the font sizes sets the real ones.
    for (int i = 0; i < 3; ++i) {
        paragraphs[i] =
            MakeLabel(client, kParagraphItems[i], QRect(column.x(), 0, column.width(), 10));
    }
    // The smaller of the two heights counts, so a client area higher than the base screen does not
    // let the text grow past that screen.
    const int room = std::min(client->height(), Px(kBaseScreenHeight) - Px(kTitleStripHeightBase));
    const int boxWidth = std::max(box + Px(2), accept_->sizeHint().width());
    const int textWidth = column.width() - boxWidth - Px(kMarginPixels);
    QFont font = DialogFont();
    // Each pass lays out everything again one pixel smaller, with one size for the paragraphs and
    // the box's text. It stops at the first size that fits, or at the smallest allowed one, where
    // the layout stays even if it is too high. From 12 pixels down to a floor of 8 that is at most
    // five passes. DialogFont must be sized in pixels, as pixelSize() is -1 for a font sized in
    // points.
    for (int pixels = font.pixelSize();; --pixels) {
        font.setPixelSize(pixels);
        int y = below + Px(24);
        for (QLabel* paragraph : paragraphs) {
            paragraph->setFont(font);
            paragraph->setGeometry(column.x(), y, column.width(),
                                   paragraph->heightForWidth(column.width()));
            y += paragraph->height() + Px(6);
        }
        acceptText->setFont(font);
        const int textHeight = acceptText->heightForWidth(textWidth);
        // The row is as high as its tallest part, so a wrapped text is not cut: a box of 30 and a
        // text of 42 pixels give 42 at scale 1.
        const int rowHeight = std::max({box, textHeight, Px(24)});
        accept_->setGeometry(column.x(), y + Px(2), boxWidth, rowHeight);
        acceptText->setGeometry(column.x() + boxWidth + Px(kMarginPixels), y + Px(2), textWidth,
                                rowHeight);
        if (y + Px(2) + rowHeight <= room || pixels <= Px(kSmallestFontPixels)) {
            break;
        }
    }
}

void Disclaimer::OnCommand(int id, int /*code*/) {
    if (id != kIdOkCommand) {
        return;  // no other way out than accepting
    }
    if (accept_->isChecked()) {
        // The shared settings are changed first, because the saving step copies from them. It
        // copies this one field, so accepting carries no other setting along.
        AppSettings().DisclaimerRead = 1;
        SaveShownSettings(
            [](const Settings& from, Settings& to) { to.DisclaimerRead = from.DisclaimerRead; });
        EndDialog(kIdOk);
        return;
    }
    const QString reminder = OwnText(kReminderItem);
    // The dialog is not ended here: after the reminder the driver is back at the same page and can
    // still tick the box.
    ShowMessageBox(static_cast<WindowHandle>(winId()), reminder.toStdU16String(),
                   LoadShortText(kTextProgramName), kMbOk | kMbIconWarning);
}

int RunDisclaimer() {
    Disclaimer disclaimer;
    return RunModalDialog(disclaimer);
}

}  // namespace ks
