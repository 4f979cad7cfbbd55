#pragma once
// The device's dialogs on Qt: a template's controls in dialog units, the full-screen set-up of
// the handheld's shell with its Done button in a title strip, commands from controls and the
// program's private messages to a dialog.

#include <QDialog>
#include <QEvent>
#include <QRect>
#include <QString>
#include <cstdint>
#include <optional>
#include <string_view>

#include "platform/dialog_count.h"

class QPainter;
class QPushButton;

namespace ks {

// Full-screen set-up flags, combined as on the device.
enum ShellDialogFlags : unsigned {
    kShidifDoneButton = 0x1,
    kShidifSizeDialog = 0x2,
    kShidifSizeDialogFullScreen = 0x4,
    kShidifSipDown = 0x8,
    kShidifFullScreenNoMenuBar = 0x10,
};

inline constexpr int kIdOkCommand = 1;

// Dialog units of the device's dialog font in pixels: 4/3 across, 13/8 down, times the screen
// scale.
QRect DialogUnitsToPixels(int x, int y, int width, int height);

// A private window message (2025, 2026, ...) delivered as a Qt event.
class PrivateMessageEvent final : public QEvent {
  public:
    PrivateMessageEvent(std::uint32_t message, std::uintptr_t wParam, std::intptr_t lParam);
    static QEvent::Type EventType();
    std::uint32_t message;
    std::uintptr_t wParam;
    std::intptr_t lParam;
};

// Sends a private message at once (the device's SendMessage) or queues it (PostMessage).
void SendPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam = 0,
                        std::intptr_t lParam = 0);
void PostPrivateMessage(QObject* target, std::uint32_t message, std::uintptr_t wParam = 0,
                        std::intptr_t lParam = 0);

class DeviceDialog : public QDialog {
    Q_OBJECT
  public:
    // templateId names the dialog (its object name); the client area has the template's size.
    DeviceDialog(QWidget* parent, int templateId, std::u16string_view caption, int widthDlu,
                 int heightDlu);
    ~DeviceDialog() override;

    int TemplateId() const { return templateId_; }
    // Where the template's controls live (below the title strip when there is one).
    QWidget* Client() const { return client_; }
    // The handheld shell's set-up: full screen and/or a Done button.
    void ShInitDialog(unsigned flags);
    unsigned ShellFlags() const { return shellFlags_; }
    // A dialog whose Done would mean nothing keeps the strip without it.
    void HideDoneButton();
    // The command a control sends (id, notification code).
    void SendCommand(int id, int code = 0) { OnCommand(id, code); }
    void EndDialog(int code) { done(code); }

    // The device offers no Escape and no close box: only the dialog's own commands end it.
    void reject() override {}

  protected:
    // Counts the dialog among those of recording a POI as well, until it is destroyed.
    void CountAsRecordingDialog();

    virtual void OnCommand(int /*id*/, int /*code*/) {}
    virtual void OnMessage(const PrivateMessageEvent& /*message*/) {}
    // Paints the client area after its background.
    virtual void PaintClient(QPainter& /*painter*/) {}

    bool event(QEvent* event) override;
    void closeEvent(QCloseEvent* event) override;

  private:
    class ClientArea;
    void LayOut();
    void MakeStrip();
    bool IsFullScreen() const;
    // A dialog smaller than the screen: centred below the strip of the screen behind it.
    void PlaceOnScreen();
    void FitFingerControls();

    OpenDialogScope counted_;  // every dialog, for its lifetime
    std::optional<CountScope<OpenRecordingDialogCount>> recording_;
    int templateId_;
    QSize clientSize_;
    QWidget* strip_ = nullptr;
    QPushButton* done_ = nullptr;
    QWidget* client_ = nullptr;
    unsigned shellFlags_ = 0;
};

}  // namespace ks
