/*
 * Lays out its contents from top to bottom in the constructor: a picture, the program's name and
 * version, the POI count, a further line of text and an OK button. A running position, below,
 * carries the bottom edge of each item to the next, because the picture's height is known only
 * once it is loaded. The button sends kIdOkCommand, and OnCommand ends the dialog on that id and
 * ignores others.
 */
#include "app/about_dialog.h"

#include <QLabel>
#include <QPushButton>

#include "data/language_module.h"
#include "data/string_table.h"
#include "data/text_ids.h"
#include "data/ui/overlay_settings_controls.h"
#include "detect/poi_set.h"
#include "platform/text.h"
#include "ui/app_resources.h"
#include "ui/app_state.h"
#include "ui/popup_frame.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 170;
constexpr int kHeightDlu = 120;

}  // namespace

AboutDialog::AboutDialog(QWidget* parent)
    : DeviceDialog(parent, kAboutTemplate, TemplateCaption(kAboutTemplate, u"About Kerbsentry"),
                   kWidthDlu, kHeightDlu) {
    QWidget* client = Client();
    auto* picture = new QLabel(client);
    picture->setObjectName(QString::number(kAboutBitmap));
    const QImage bitmap = LoadBitmapResource(kAboutBitmap);
    int below = DialogUnitsToPixels(0, 4, 0, 0).y();
    if (!bitmap.isNull()) {
        picture->setPixmap(QPixmap::fromImage(bitmap));
        // A picture wider than the client area gets a negative x and loses the same amount on both
        // sides.
        picture->setGeometry(
            QRect(QPoint((client->width() - bitmap.width()) / 2, below), bitmap.size()));
        below += bitmap.height();
    }
    const QRect column = DialogUnitsToPixels(4, 0, kWidthDlu - 8, 12);
    // Puts a label half a row under the previous item and moves below to its last pixel row. With
    // rows of 24 pixels and below at 100, a label of two rows gets y 112 and height 48, and below
    // becomes 159. The sizes given to MakeLabel are therefore only placeholders.
    auto place = [&](QLabel* label, int rows) {
        label->setGeometry(column.x(), below + column.height() / 2, column.width(),
                           column.height() * rows);
        below = label->geometry().bottom();
    };
    QLabel* version = MakeLabel(client, kAboutVersionText, 0, 0, 1, 1);
    version->setText(QString::fromUtf16(LoadText(kTextProgramName)) + QLatin1Char(' ') +
                     QStringLiteral(KERBSENTRY_VERSION_TEXT));
    place(version, 1);
    QLabel* count = MakeLabel(client, kAboutPoiCountText, 0, 0, 1, 1);
    count->setWordWrap(true);
    count->setText(QString::fromStdU16String(
        FormatText(LoadText(kTextMonitoringCount), {static_cast<long>(PoiCount())})));
    place(count, 2);
    QLabel* line = MakeLabel(client, dialog_item::kAboutLine, 0, 0, 1, 1);
    line->setWordWrap(true);
    place(line, 2);

    QPushButton* ok = MakeButton(client, kIdOkCommand, 0, 0, 40, 14);
    ok->move((client->width() - ok->width()) / 2, below + column.height() / 2);
    ok->setText(QStringLiteral("OK"));
    ok->setDefault(true);  // the action key confirms
    connect(ok, &QPushButton::clicked, this, [this] { SendCommand(kIdOkCommand); });
    // A taller picture than the template's makes room for itself.
    const int needed = ok->geometry().bottom() + column.height() / 2;
    // Only the shortfall is added to the outer height: 300 pixels needed in a client area of 280
    // make the dialog 20 higher.
    if (needed > client->height()) {
        resize(width(), height() + needed - client->height());
    }
    AddPopupFrame(*this);
}

void AboutDialog::OnCommand(int id, int /*code*/) {
    if (id == kIdOkCommand) {
        EndDialog(kIdOkCommand);
    }
}

}  // namespace ks
