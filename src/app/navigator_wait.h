#pragma once
// The screen shown while the program waits for the navigator: without it a driver who chose
// Navigate with no navigator running would look at an empty screen and not know that the
// program waits, nor for what.

#include <QTimer>
#include <QWidget>
#include <functional>

namespace ks {

class NavigatorWait final : public QWidget {
  public:
    // present: whether the navigator runs; asked every check period while the screen shows.
    explicit NavigatorWait(std::function<bool()> present);
    // Shows the screen at once, drawn, unless the navigator already runs.
    void Begin();
    bool Waiting() const { return isVisible(); }
    // Asks present once and hides the screen when the navigator runs (the timer's work).
    void Check();

  private:
    std::function<bool()> present_;
    QTimer timer_;
};

// The text of the waiting screen in the language of the program's texts.
QString NavigatorWaitText();

}  // namespace ks
