#pragma once
// The picture button: a large finger-sized button with an icon or bitmap and a short text,
// used by the button menus and the recording dialogs. It reports a click to its parent only
// when the stylus is lifted inside a button it went down on.

#include <QImage>
#include <QPixmap>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/system_colours.h"

namespace ks {

enum PicImageKind : int { kPicBitmap = 0, kPicIcon = 1 };

enum PicLayout : int {
    kPicLayoutLeft = 0,    // image above text, block at the left
    kPicLayoutCentre = 1,  // image above text, block centred
    kPicLayoutRight = 2,   // image above text, block at the right
    kPicLayoutBeside = 8,  // image left of the text
};

inline constexpr ColourRef kPressedFace = Rgb(132, 130, 255);
inline constexpr ColourRef kBottomBarColour = Rgb(206, 207, 255);
inline constexpr int kTextSpacing = 4;  // between image and text

struct PicButtonData {
    ColourRef colour = 0;
    int corner = 0;
    int layout = 0;
    // The picture: a bitmap (kind 0) or an icon (kind 1); null for none.
    QImage bitmap;
    QPixmap icon;
    int imageKind = -1;
    int imageWidth = 0;
    int imageHeight = 0;
    int topLine = 0;
    int pressed = 0;
    int inside = 0;
};

class PicButton final : public QWidget {
    Q_OBJECT
  public:
    // Makes a button as a dialog template does: visible, with an empty text. Gives nullptr
    // while the class is not registered, as a template naming an unknown class fails.
    static PicButton* Create(QWidget* parent, int controlId, const QRect& geometry);

    int ControlId() const { return controlId_; }
    // The button's window text.
    const std::u16string& Text() const { return text_; }
    void SetText(std::u16string_view text);

    PicButtonData* Data() { return data_.get(); }
    const PicButtonData* Data() const { return data_.get(); }
    void AttachData(std::unique_ptr<PicButtonData> record) { data_ = std::move(record); }

  signals:
    // The click, as the command (control id, notification 0) sent to the parent.
    void Clicked(int controlId);

  protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

  private:
    PicButton(QWidget* parent, int controlId);
    bool ContainsPoint(const QPoint& p) const;

    int controlId_;
    std::u16string text_;
    std::unique_ptr<PicButtonData> data_;
};

// Where a picture comes from: a resource number, or a device path with from-file 1.
struct PicImage {
    int resource = 0;
    std::u16string file;
    static PicImage Resource(int id) { return PicImage{id, {}}; }
    static PicImage File(std::u16string_view path) { return PicImage{0, std::u16string(path)}; }
};

// Sets up button controlId of dialog; 1 when set up, 0 when no data record could be made.
// A null text sets the empty text.
int SetPicButton(QWidget* dialog, int controlId, const PicImage& image, int imageKind, int fromFile,
                 const char16_t* text, int layout, int corner, ColourRef colour, int topLine);

// Registration of the button class: templates can make picture buttons only in between.
int RegisterPicButtonClass();
int UnregisterPicButtonClass();
bool IsPicButtonClassRegistered();

}  // namespace ks
