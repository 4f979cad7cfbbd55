#pragma once
// The device's up-down control: two arrow buttons that step a position within a range. It has
// no text of its own; its owner shows what the position means.

#include <QWidget>

class QToolButton;

namespace ks {

class UpDownControl : public QWidget {
    Q_OBJECT
  public:
    explicit UpDownControl(QWidget* parent = nullptr);

    void SetRange(int low, int high);
    void SetPosition(int position);  // clamped to the range; no signal
    int Position() const { return position_; }
    int Low() const { return low_; }
    int High() const { return high_; }
    // What a tap on an arrow does: n steps up (down when negative), clamped.
    void StepBy(int n);

  signals:
    void positionChanged(int position);

  protected:
    void resizeEvent(QResizeEvent* event) override;

  private:
    QToolButton* up_;
    QToolButton* down_;
    int low_ = 0;
    int high_ = 100;
    int position_ = 0;
};

}  // namespace ks
