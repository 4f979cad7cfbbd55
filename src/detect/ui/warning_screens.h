#pragma once
// The three warning windows as widgets: the progress bar, the info screen and the section
// screen. Each has a one-pixel border and paints its client area (the widget less the border)
// from the data the detection cycle hands over. None keeps the input focus.

#include <QFont>
#include <QImage>
#include <QString>
#include <QWidget>
#include <functional>

#include "detect/detection_cycle.h"  // kProgressScale
#include "detect/ui/type_image_cache.h"
#include "detect/warning_windows.h"
#include "platform/message_box.h"  // WindowHandle

namespace ks {

// Sizes the screens are laid out with (percentages on kProgressScale); pixel figures are those
// of the 240 x 320 screen and are drawn times the screen scale.
inline constexpr int kTextBand = 30;  // the lower band of the info and section screens
inline constexpr int kBorder = 1;

// The bold font of the screens: 14 pixels times the screen scale, weight 700, face "System".
QFont WarningFont();
// "%d\r\nm." with the distance truncated to whole metres.
std::u16string InfoDistanceText(double metres);
// "%d\r\n%s": the average speed, truncated, in km/h or (speedUnit 1) in mph with its unit.
std::u16string SectionSpeedText(double averageKmh, int speedUnit);
// The device's line break for Qt.
QString ToDisplayText(std::u16string_view text);

// The painting of the three client areas, each of width x height pixels at the origin.
void PaintProgress(QPainter& painter, int width, int height, int percent, const QImage& bitmap);
void PaintInfo(QPainter& painter, int width, int height, const InfoScreenData& data,
               const QImage& image, const QFont& font);
void PaintSection(QPainter& painter, int width, int height, const SectionScreenData& data,
                  const QImage& image, const QFont& font);

class WarningScreen : public QWidget {
    Q_OBJECT
  public:
    explicit WarningScreen(QFont font);
    // The window that gets the focus back, with its owned windows (the navigator's), 0 for none.
    void SetFocusOwner(WindowHandle owner) { focusOwner_ = owner; }
    QSize ClientSize() const;

  protected:
    void paintEvent(QPaintEvent* event) final;
    void focusInEvent(QFocusEvent* event) override;
    bool event(QEvent* event) override;
    virtual void PaintClient(QPainter& painter, int width, int height) = 0;
    const QFont& Font() const { return font_; }

  private:
    void HandFocusBack();

    QFont font_;
    WindowHandle focusOwner_ = 0;
};

class ProgressWindow final : public WarningScreen {
    Q_OBJECT
  public:
    ProgressWindow(QFont font, const QImage* bitmap);
    // Stores the percentage and marks the window for repainting.
    void SetPercent(int percent);
    int Percent() const { return percent_; }

  protected:
    void PaintClient(QPainter& painter, int width, int height) override;

  private:
    const QImage* bitmap_;
    int percent_ = 0;
};

class InfoScreen final : public WarningScreen {
    Q_OBJECT
  public:
    explicit InfoScreen(QFont font);
    void SetData(const InfoScreenData& screenData) { data_ = screenData; }
    const TypeImageCache& Cache() const { return cache_; }
    void ClearCache() { cache_.Clear(); }

  protected:
    void PaintClient(QPainter& painter, int width, int height) override;

  private:
    InfoScreenData data_;
    TypeImageCache cache_;
};

class SectionScreen final : public WarningScreen {
    Q_OBJECT
  public:
    // onTap: what a tap does (ending the section).
    SectionScreen(QFont font, std::function<void()> onTap);
    void SetData(const SectionScreenData& screenData) { data_ = screenData; }
    const TypeImageCache& Cache() const { return cache_; }

  protected:
    void PaintClient(QPainter& painter, int width, int height) override;
    // A tap ends the section; the next detection tick hides the screen with the end sound.
    void mousePressEvent(QMouseEvent* event) override;

  private:
    SectionScreenData data_;
    TypeImageCache cache_;
    std::function<void()> onTap_;
};

}  // namespace ks
