/*
 * Builds and runs the modal sheet whose pages edit the one shared EditedType record. The record
 * must be filled before the dialog is built, because the constructor reads it to choose the pages
 * and the warning pages load their controls from it. OK lets the pages shown so far write their
 * controls back, and any other way out restores the copy taken at the start. A page's index is at
 * once its tab, its place in pages_ and the id of its button in the group, so the three must stay
 * in step.
 */
#include "data/ui/overlay_property_sheet.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <algorithm>

#include "data/language_module.h"
#include "data/text_ids.h"
#include "data/ui/detection_page.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/section_page.h"
#include "data/ui/warning_page.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"
#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

constexpr int kSheetWidthDlu = 180;
constexpr int kSheetHeightDlu = 180;
constexpr int kPageColumns = 2;
constexpr int kPageButtonHeight = 20;  // base pixels: a finger on the 480 x 640 screen
constexpr int kGap = 4;                // base pixels
constexpr unsigned kSheetFlags = kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;

std::u16string Caption(std::u16string_view name) {
    return FormatText(LoadText(kTextPropertiesOf), {name});
}

}  // namespace

OverlayPropertyDialog::OverlayPropertyDialog(QWidget* parent, std::u16string_view name)
    : DeviceDialog(parent, 0, Caption(name), kSheetWidthDlu, kSheetHeightDlu) {
    setObjectName(kPropertySheetName);
    ShInitDialog(kSheetFlags);
    tabs_ = new QTabWidget(Client());
    tabs_->setObjectName(QStringLiteral("pages"));
    tabs_->tabBar()->hide();
    pageButtons_ = new QButtonGroup(this);
    pageButtons_->setExclusive(true);
    AddPage(new DetectionPage(tabs_), kTextDetection);
    AddPage(new WarningPage(tabs_, kFirstWarningPageTemplate, kFirstWarningSlot),
            kTextFirstWarning);
    AddPage(new WarningPage(tabs_, kSpeedWarningPageTemplate, kSpeedingWarningSlot),
            kTextSpeedWarning);
    AddPage(new WarningPage(tabs_, kLastWarningPageTemplate, kLastWarningSlot), kTextLastWarning);
    // For a category the caller has set SectionCamera when at least one of its overlays has a
    // section camera, so the test serves both kinds of edit.
    if (EditedType().SectionCamera != 0) {
        AddPage(new SectionPage(tabs_), kTextSectionWarnings);
    }
    auto* cancel = new QPushButton(QString::fromUtf16(LoadText(kTextCancel)), Client());
    // LayOut finds Cancel by this name, so the button must be named before the first LayOut.
    cancel->setObjectName(QString::number(kCancelCommand));
    cancel->setAutoDefault(false);
    LayOut();
    Client()->installEventFilter(this);
    connect(cancel, &QPushButton::clicked, this, [this] { SendCommand(kCancelCommand); });
    // A tap runs from the button group to the tab widget, and from its currentChanged to the
    // lambda below, which checks the button and activates the page. Checking a button from code
    // emits no idClicked, so this does not loop.
    connect(pageButtons_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (QAbstractButton* button = pageButtons_->button(index)) {
            button->setChecked(true);
        }
        if (index >= 0 && index < PageCount()) {
            pages_[static_cast<std::size_t>(index)]->Activate();
        }
    });
    // The first tab added is already current, so this call emits no currentChanged. The first
    // button and page are therefore set up by hand below; without that the first page would not
    // count as shown and OK would skip it.
    tabs_->setCurrentIndex(0);
    pageButtons_->button(0)->setChecked(true);
    pages_.front()->Activate();
}

bool OverlayPropertyDialog::eventFilter(QObject* watched, QEvent* event) {
    // The full screen is known only once the dialog is on it.
    if (watched == Client() && event->type() == QEvent::Resize) {
        // The client already has its new size when the event arrives, so LayOut can read it from
        // rect().
        LayOut();
    }
    return DeviceDialog::eventFilter(watched, event);
}

// Works upwards from the bottom edge: the button rows take the height they need and the pages get
// the rest. It can run any number of times, since it starts from the tab texts and the current
// client size.
void OverlayPropertyDialog::LayOut() {
    const QRect inside = Client()->rect();
    const int gap = Px(kGap);
    // Two columns need three gaps: left, middle and right.
    const int width = (inside.width() - gap * (kPageColumns + 1)) / kPageColumns;
    // A title too long for its button goes on two lines, broken at a blank, and every button
    // grows to the height the tallest then needs.
    int height = Px(kPageButtonHeight);
    for (QAbstractButton* button : pageButtons_->buttons()) {
        QString text = tabs_->tabText(pageButtons_->id(button));
        // Put back the unbroken title first. A line break left by an earlier pass would falsify
        // the width measured next.
        button->setText(text);
        if (button->sizeHint().width() > width) {
            // Break at the blank nearest the middle, the earlier one on a tie. With 20 characters
            // and blanks at 5 and 13 the middle is 10, the distances are 5 and 3, and the break
            // goes to 13. A title without a blank stays on one line.
            const int middle = static_cast<int>(text.size()) / 2;
            const int before = static_cast<int>(text.lastIndexOf(QLatin1Char(' '), middle));
            const int after = static_cast<int>(text.indexOf(QLatin1Char(' '), middle));
            const int at = before < 0  ? after
                           : after < 0 ? before
                                       : (middle - before <= after - middle ? before : after);
            if (at >= 0) {
                text[at] = QLatin1Char('\n');
                button->setText(text);
            }
        }
        height = std::max(height, button->sizeHint().height());
    }
    // Cancel takes the cell after the last page: beside it, or alone on a row of its own.
    const int cells = PageCount() + 1;
    // Rounds up: four pages and Cancel make 5 cells in 3 rows, five pages and Cancel make 6 cells,
    // also in 3 rows.
    const int rows = (cells + kPageColumns - 1) / kPageColumns;
    const int top = inside.height() - rows * (height + gap);
    auto place = [&](QWidget* button, int cell) {
        // Cancel lands in the right column either way: with 6 cells it is cell 5, which is there
        // already, and with 5 cells it is cell 4, which is moved over from the left.
        const int column =
            cells % kPageColumns != 0 && cell == cells - 1 ? kPageColumns - 1 : cell % kPageColumns;
        button->setGeometry(gap + column * (width + gap),
                            top + (cell / kPageColumns) * (height + gap), width, height);
    };
    for (int i = 0; i < PageCount(); ++i) {
        place(pageButtons_->button(i), i);
    }
    place(Client()->findChild<QPushButton*>(QString::number(kCancelCommand)), cells - 1);
    tabs_->setGeometry(0, 0, inside.width(), top - gap);
}

void OverlayPropertyDialog::AddPage(PropertyPage* page, int title) {
    const int index = PageCount();
    const QString text = QString::fromUtf16(LoadShortText(title));
    // pages_ only refers to the page; addTab makes it a child in the tab widget, which deletes it.
    pages_.push_back(page);
    tabs_->addTab(page, text);
    auto* button = new QPushButton(text, Client());
    button->setObjectName(QString::number(kPageButtonFirst + index));
    button->setCheckable(true);
    button->setAutoDefault(false);
    // A finger must hit it on the handheld's screen.
    button->setProperty("fingerTarget", true);
    pageButtons_->addButton(button, index);
}

void OverlayPropertyDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kIdOkCommand) {
        for (PropertyPage* page : pages_) {
            // A page never opened leaves its fields of the record as they were.
            if (page->Shown()) {
                page->Confirm();
            }
        }
        EndDialog(1);
    } else if (id == kCancelCommand) {
        EndDialog(0);
    }
}

int OverlayPropertySheet(QWidget* parent, std::u16string_view name) {
    // Copied before the sheet exists, because the record can change while it is open: the warning
    // pages look at Detect each time they are activated, so that box cannot wait for OK.
    const OverlayType before = EditedType();
    OverlayPropertyDialog sheet(parent, name);
    const int result = RunModalDialog(sheet) == 1 ? 1 : 0;
    if (result == 0) {
        // The Detect box writes through at once; a cancelled sheet leaves nothing behind.
        EditedType() = before;
    }
    return result;
}

}  // namespace ks
