/*
 * Adds a frame widget as a child of the dialog and keeps it as large as the dialog and above its
 * other children. It does so by filtering the dialog's events.
 */
#include "ui/popup_frame.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>

#include "platform/ui/screen_scale.h"

namespace ks {
namespace {

class PopupFrame final : public QFrame {
  public:
    explicit PopupFrame(QDialog& dialog) : QFrame(&dialog) {
        setObjectName(QStringLiteral("popup frame"));
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setFrameStyle(QFrame::Box | QFrame::Plain);
        setLineWidth(Px(2));
        QPalette colours = palette();
        colours.setColor(QPalette::WindowText, QColor(28, 58, 110));
        setPalette(colours);
        setGeometry(dialog.rect());
        dialog.installEventFilter(this);
        raise();
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        // A child added later is stacked above the frame, so the frame has to raise itself again.
        if (watched == parent() &&
            (event->type() == QEvent::Resize || event->type() == QEvent::Show ||
             event->type() == QEvent::ChildAdded)) {
            setGeometry(parentWidget()->rect());
            raise();
        }
        // The dialog must still receive the event itself.
        return false;
    }
};

}  // namespace

void AddPopupFrame(QDialog& dialog) {
    // The dialog, as parent, deletes the frame.
    new PopupFrame(dialog);
}

}  // namespace ks
