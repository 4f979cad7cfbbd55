#include "sync/ui/sync_progress_dialog.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProgressBar>
#include <QWindow>

#include "data/language_module.h"
#include "data/string_table.h"

namespace ks {
namespace {

constexpr int kWidthDlu = 113;
constexpr int kHeightDlu = 42;
// How long the work waits for the window to reach the screen; a display that never shows it
// must not hold the work up for good.
constexpr int kExposeWaitMs = 2000;
constexpr int kExposeStepMs = 10;

// Lets the display put what changed on the screen. Taps and keys wait until the work is over:
// nothing behind the window, and nothing of its own, may start while the work runs.
void ShowOnScreen() {
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

}  // namespace

SyncProgressDialog::SyncProgressDialog(QWidget* parent, int captionText, Work work)
    : DeviceDialog(parent, kProgressTemplate, LoadShortText(captionText), kWidthDlu, kHeightDlu),
      work_(std::move(work)) {
    const char16_t* templateText = EnglishDialogText(kProgressTemplate, kProgressStatusControl);
    status_ =
        new QLabel(QString::fromUtf16(templateText != nullptr ? templateText : u""), Client());
    status_->setObjectName(QString::number(kProgressStatusControl));
    status_->setAlignment(Qt::AlignCenter);
    status_->setWordWrap(true);
    status_->setGeometry(DialogUnitsToPixels(4, 3, kWidthDlu - 8, 20));
    bar_ = new QProgressBar(Client());
    bar_->setObjectName(QString::number(kProgressBarControl));
    bar_->setTextVisible(false);
    bar_->setGeometry(DialogUnitsToPixels(4, 26, kWidthDlu - 8, 10));
    PostPrivateMessage(this, kStartWorkMessage);
}

void SyncProgressDialog::SetRange(int low, int high) {
    bar_->setRange(low, high);
    position_ = low;
    bar_->setValue(low);
    bar_->repaint();
    ShowOnScreen();
}

void SyncProgressDialog::SetPosition(int position) {
    position_ = position;  // the bar ignores a value outside its range; the count goes on
    bar_->setValue(position);
    bar_->repaint();
    ShowOnScreen();
}

int SyncProgressDialog::Position() const {
    return position_;
}

void SyncProgressDialog::SetStatusText(std::u16string_view text) {
    status_->setText(QString::fromUtf16(text.data(), static_cast<qsizetype>(text.size())));
    status_->repaint();
    ShowOnScreen();
}

// The work blocks the event loop between its progress calls, so it starts only once the window
// is on the screen and painted whole: a paint asked for before then draws nothing.
void SyncProgressDialog::WaitUntilOnScreen() {
    QElapsedTimer waited;
    waited.start();
    while (isVisible() && (windowHandle() == nullptr || !windowHandle()->isExposed()) &&
           waited.elapsed() < kExposeWaitMs) {
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, kExposeStepMs);
    }
    repaint();
    ShowOnScreen();
}

void SyncProgressDialog::OnMessage(const PrivateMessageEvent& message) {
    if (message.message != kStartWorkMessage || !work_)
        return;
    Work work = std::move(work_);
    WaitUntilOnScreen();
    EndDialog(work(*this));
}

}  // namespace ks
