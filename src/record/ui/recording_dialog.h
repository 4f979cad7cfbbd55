#pragma once
// What the recording's full-screen button dialogs share: they count as open dialogs, draw
// their buttons in the bold font, end by themselves after ten seconds, and set themselves up
// when first shown, after the language module has put its texts on them.

#include <QRect>
#include <QTimer>

#include "data/text_ids.h"
#include "platform/ui/device_dialog.h"
#include "platform/ui/system_colours.h"

namespace ks {

class PicButton;

inline constexpr int kRecordingTimeoutMs = 10000;
inline constexpr int kBottomRowPixels = 59;  // base pixels
inline constexpr ColourRef kPaleBlue = Rgb(206, 207, 255);
inline constexpr int kButtonCorner = 10;
inline constexpr int kNoButtonText = 0;  // SetIconButton's text for a picture alone
inline constexpr int kNoButton = 0;      // LayOutBottomRow's right button when there is none

// Icons and texts of the bottom row.
inline constexpr int kIconExit = 196;
inline constexpr int kIconBack = 172;
inline constexpr int kIconMore = 183;

// The lowest row of the client area, and its halves: the left one a pixel wider so that the
// two share their border.
QRect BottomRow(const QSize& client);
QRect LeftHalf(const QRect& row);
QRect RightHalf(const QRect& row);
// Cell index of a grid of columns x rows filling area, row by row.
QRect GridCell(const QRect& area, int columns, int rows, int index);
// The client area above the bottom row, inside a small margin.
QRect ButtonArea(const QSize& client);

class RecordingDialog : public DeviceDialog {
    Q_OBJECT
  public:
    RecordingDialog(int templateId, int captionText);

    QTimer& TimeoutTimer() { return timer_; }
    // What the ten seconds run out to: the timer's own end, callable by tests.
    void TimeOut();

  protected:
    PicButton* MakeButton(int id);
    PicButton* Button(int id) const;
    // Sets up button id with an icon resource and a string of the table (or kNoButtonText).
    void SetIconButton(int id, int icon, int text, int layout, int corner, ColourRef colour,
                       int topLine);
    // Exit alone across the bottom row, or Exit and a second button halving it.
    void LayOutBottomRow(int leftId, int rightId, bool both);
    void RestartTimer() { timer_.start(kRecordingTimeoutMs); }
    // Ends with code, stopping the timer first.
    void Finish(int code);

    // The dialog's set-up, once, when it is first shown.
    virtual void Initialise() = 0;
    virtual int TimeoutResult() const { return 0; }

    void showEvent(QShowEvent* event) override;

  private:
    QTimer timer_;
    bool initialised_ = false;
};

}  // namespace ks
