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
    // tapped: what a tap on the screen does (the menu, as a tap on the tray icon opens it:
    // without a tray it is the only way to the menu and its Exit while the program waits).
    explicit NavigatorWait(std::function<bool()> present, std::function<void()> tapped = {});
    // Shows the screen at once, drawn, unless the navigator already runs.
    void Begin();
    bool Waiting() const { return isVisible(); }
    // Asks present once and hides the screen when the navigator runs (the timer's work).
    void Check();

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    std::function<bool()> present_;
    std::function<void()> tapped_;
    QTimer timer_;
};

// The text of the waiting screen in the language of the program's texts.
QString NavigatorWaitText();

}  // namespace ks
