#include "data/ui/overlay_property_sheet.h"

#include <QButtonGroup>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>

#include "data/language_module.h"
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
constexpr int kCaptionText = 112;
constexpr int kTitleDetection = 108;
constexpr int kTitleFirst = 109;
constexpr int kTitleSpeed = 110;
constexpr int kTitleLast = 111;
constexpr int kTitleSection = 191;
constexpr int kCancelText = 129;
constexpr int kPageColumns = 2;
constexpr int kPageButtonHeight = 20;  // base pixels: a finger on the 480 x 640 screen
constexpr int kGap = 4;                // base pixels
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
    tabs_->tabBar()->hide();
    pageButtons_ = new QButtonGroup(this);
    pageButtons_->setExclusive(true);
    AddPage(new DetectionPage(tabs_), kTitleDetection);
    AddPage(new WarningPage(tabs_, kFirstWarningPageTemplate, kFirstWarningSlot), kTitleFirst);
    AddPage(new WarningPage(tabs_, kSpeedWarningPageTemplate, kSpeedingWarningSlot), kTitleSpeed);
    AddPage(new WarningPage(tabs_, kLastWarningPageTemplate, kLastWarningSlot), kTitleLast);
    if (EditedType().SectionCamera != 0) {
        AddPage(new SectionPage(tabs_), kTitleSection);
    }
    auto* cancel = new QPushButton(QString::fromUtf16(LoadText(kCancelText)), Client());
    cancel->setObjectName(QString::number(kCancelCommand));
    cancel->setAutoDefault(false);
    LayOut();
    connect(cancel, &QPushButton::clicked, this, [this] { SendCommand(kCancelCommand); });
    connect(pageButtons_, &QButtonGroup::idClicked, tabs_, &QTabWidget::setCurrentIndex);
    connect(tabs_, &QTabWidget::currentChanged, this, [this](int index) {
        if (QAbstractButton* button = pageButtons_->button(index)) {
            button->setChecked(true);
        }
        if (index >= 0 && index < PageCount()) {
            pages_[static_cast<std::size_t>(index)]->Activate();
        }
    });
    tabs_->setCurrentIndex(0);
    pageButtons_->button(0)->setChecked(true);
    pages_.front()->Activate();
}

void OverlayPropertyDialog::LayOut() {
    const QRect inside = Client()->rect();
    const int gap = Px(kGap);
    const QRect cancelSize = DialogUnitsToPixels(0, 0, 60, 14);
    auto* cancel = Client()->findChild<QPushButton*>(QString::number(kCancelCommand));
    cancel->setGeometry(inside.width() - cancelSize.width() - gap,
                        inside.height() - cancelSize.height() - gap, cancelSize.width(),
                        cancelSize.height());
    const int rows = (PageCount() + kPageColumns - 1) / kPageColumns;
    const int height = Px(kPageButtonHeight);
    const int width = (inside.width() - gap * (kPageColumns + 1)) / kPageColumns;
    const int top = cancel->y() - gap - rows * (height + gap);
    for (int i = 0; i < PageCount(); ++i) {
        pageButtons_->button(i)->setGeometry(gap + (i % kPageColumns) * (width + gap),
                                             top + gap + (i / kPageColumns) * (height + gap), width,
                                             height);
    }
    tabs_->setGeometry(0, 0, inside.width(), top);
}

void OverlayPropertyDialog::AddPage(PropertyPage* page, int title) {
    const int index = PageCount();
    const QString text = QString::fromUtf16(LoadShortText(title));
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
