/*
 * Shows the property pages of one overlay as tabs and reports whether the user accepted them. The
 * pages work on the shared record behind EditedType(), which the caller must have filled
 * beforehand. OverlayPropertySheet keeps a copy of that record, runs the dialog and puts the copy
 * back unless the sheet ended with 1. Accepting makes the pages write their fields into the
 * record; storing it any further is left to the caller.
 */
#include "data/ui/overlay_property_sheet.h"

#include <QPushButton>
#include <QTabWidget>

#include "data/language_module.h"
#include "data/ui/detection_page.h"
#include "data/ui/overlay_settings_controls.h"
#include "data/ui/overlay_settings_state.h"
#include "data/ui/section_page.h"
#include "data/ui/warning_page.h"
#include "platform/text.h"
#include "platform/ui/dialog_runner.h"

namespace ks {
namespace {

constexpr int kSheetWidthDlu = 180;
constexpr int kSheetHeightDlu = 180;
constexpr int kCaptionText = 112;
constexpr int kTitleDetection = 108;
constexpr int kTitleFirst = 109;
constexpr int kTitleSpeed = 110;
constexpr int kTitleLast = 111;
constexpr int kTitleSection = 191;
constexpr int kCancelText = 129;
constexpr unsigned kSheetFlags = kShidifDoneButton | kShidifSizeDialogFullScreen | kShidifSipDown;

std::u16string Caption(std::u16string_view name) {
    return FormatText(LoadText(kCaptionText), {name});
}

}  // namespace

OverlayPropertyDialog::OverlayPropertyDialog(QWidget* parent, std::u16string_view name)
    : DeviceDialog(parent, 0, Caption(name), kSheetWidthDlu, kSheetHeightDlu) {
    setObjectName(kPropertySheetName);
    ShInitDialog(kSheetFlags);
    tabs_ = new QTabWidget(Client());
    tabs_->setObjectName(QStringLiteral("pages"));
    tabs_->setTabPosition(QTabWidget::South);  // the handheld's tabs sit at the bottom
    // Tabs that do not fit side by side scroll; their titles are never shortened.
    tabs_->setElideMode(Qt::ElideNone);
    tabs_->setUsesScrollButtons(true);
    AddPage(new DetectionPage(tabs_), kTitleDetection);
    AddPage(new WarningPage(tabs_, kFirstWarningPageTemplate, kFirstWarningSlot), kTitleFirst);
    AddPage(new WarningPage(tabs_, kSpeedWarningPageTemplate, kSpeedingWarningSlot), kTitleSpeed);
    AddPage(new WarningPage(tabs_, kLastWarningPageTemplate, kLastWarningSlot), kTitleLast);
    // Decided once, while the sheet is built. As the section page comes last, leaving it out does
    // not shift the indexes of the others.
    if (EditedType().SectionCamera != 0) {
        AddPage(new SectionPage(tabs_), kTitleSection);
    }
    auto* cancel = new QPushButton(QString::fromUtf16(LoadText(kCancelText)), Client());
    cancel->setObjectName(QString::number(kCancelCommand));
    cancel->setAutoDefault(false);
    const QRect inside = Client()->rect();
    const QRect button = DialogUnitsToPixels(0, 0, 60, 14);
    cancel->setGeometry(inside.right() - button.width() - 4, inside.bottom() - button.height() - 4,
                        button.width(), button.height());
    tabs_->setGeometry(0, 0, inside.width(), inside.height() - button.height() - 8);
    connect(cancel, &QPushButton::clicked, this, [this] { SendCommand(kCancelCommand); });
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        // QTabWidget reports -1 when no tab is current, and that must not be used as an index.
        if (index >= 0 && index < PageCount()) {
            pages_[static_cast<std::size_t>(index)]->Activate();
        }
    });
    tabs_->setCurrentIndex(0);
    // The first tab became current when it was added, before the signal was connected, and
    // selecting it again emits nothing, so its page is activated by hand.
    pages_.front()->Activate();
}

void OverlayPropertyDialog::AddPage(PropertyPage* page, int title) {
    // pages_ and the tabs are filled in step, so a tab index is also the index into pages_.
    pages_.push_back(page);
    tabs_->addTab(page, QString::fromUtf16(LoadShortText(title)));
}

void OverlayPropertyDialog::OnCommand(int id, int code) {
    if (code != 0) {
        return;
    }
    if (id == kIdOkCommand) {
        for (PropertyPage* page : pages_) {
            // A page that does not count as shown is left out, and its part of the record keeps
            // the values it had.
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
    // Copied before the sheet is built, because the constructor of DetectionPage already writes
    // Detect.
    const OverlayType before = EditedType();
    OverlayPropertyDialog sheet(parent, name);
    // Any result other than 1 counts as cancelled.
    const int result = RunModalDialog(sheet) == 1 ? 1 : 0;
    if (result == 0) {
        // The Detect box writes through at once; a cancelled sheet leaves nothing behind.
        EditedType() = before;
    }
    return result;
}

}  // namespace ks
