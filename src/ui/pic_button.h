#pragma once
// The picture button: a large finger-sized button with an icon or bitmap and a short text,
// used by the button menus and the recording dialogs. It reports a click to its parent only
// when the stylus is lifted inside a button it went down on.

#include <QFont>
#include <QImage>
#include <QPixmap>
#include <QRect>
#include <QWidget>
#include <memory>
#include <string>
#include <string_view>

#include "platform/ui/system_colours.h"

namespace ks {

enum PicImageKind : int { kPicNoImage = -1, kPicBitmap = 0, kPicIcon = 1 };

enum PicLayout : int {
    kPicLayoutLeft = 0,    // image above text, block at the left
    kPicLayoutCentre = 1,  // image above text, block centred
    kPicLayoutRight = 2,   // image above text, block at the right
    kPicLayoutBeside = 8,  // image left of the text
};

// SetPicButton's fromFile and topLine, and its corner for a face without rounding.
enum PicImageSource : int { kPicFromResource = 0, kPicFromFile = 1 };
enum PicTopLine : int { kNoTopLine = 0, kWithTopLine = 1 };
inline constexpr int kSquareCorners = 0;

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
    int imageKind = kPicNoImage;
    int imageWidth = 0;
    int imageHeight = 0;
    int topLine = 0;
    int pressed = 0;
    int inside = 0;
};

// What a paint needs to know to place things, in the button's own pixels.
struct PicButtonLayoutInput {
    QSize button;
    int layout = kPicLayoutBeside;
    bool topLine = false;
    bool hasImage = false;
    QSize image;  // the picture's size; kept even when it did not load
    QSize text;   // the wrapped text's size, 0 x 0 for none
    int scale = 1;
};

// Where a paint puts things.
struct PicButtonGeometry {
    QRect line;  // the separator along the top edge, empty for none
    QRect face;
    int corner = 0;  // of the face's rounding, 0 for square corners
    QRect inner;     // the face less its one-pixel rim
    QPoint imageAt;  // the picture's top-left
    QRect text;      // the text's rectangle: the text's width, down to the inner bottom
};

// The space the text wraps in and must fit into: the inner rectangle, less the picture and its
// gap beside (layout 8) or above (the other layouts) it.
[[nodiscard]] QRect PicTextSpace(const PicButtonLayoutInput& in);
// The block of picture and text arranged in the inner rectangle; in.text is the text as wrapped
// to PicTextSpace's width. corner is the set-up's corner on the 240 x 320 screen.
[[nodiscard]] PicButtonGeometry PicButtonLayout(const PicButtonLayoutInput& in, int corner);

// The colour of a label on a face of the given colour: text colour on the window colour and on
// light faces, window colour on dark ones (white on the pale bottom bar could not be read).
[[nodiscard]] ColourRef PicButtonTextColour(ColourRef face, bool enabled);
// A label as it is drawn: its font and its text with any breaks the fitting added.
struct FittedLabel {
    QFont font;
    QString text;
};
// The button font, stepped down until text wrapped to the space's width fits it both ways. A
// word too long for a line even in the smallest readable size (a German compound) is broken
// with a hyphen instead, in the largest size that then fits. A text that fits keeps the font.
[[nodiscard]] FittedLabel FitButtonLabel(const QString& text, const QRect& space,
                                         const QFont& font);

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

    // The window text as far as the button shows it, the label as fitted into the space, and
    // the space it must fit in.
    QString DisplayText() const;
    FittedLabel Label() const;
    QFont TextFont() const { return Label().font; }
    QRect TextSpace() const;
    // The text's size, wrapped to the space's width, in the font it is drawn with.
    QSize TextSize() const;
    // Where the next paint puts face, picture and text.
    PicButtonGeometry Geometry() const;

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
    PicButtonLayoutInput LayoutInput(const QSize& text) const;
    QSize LabelSize(const FittedLabel& label) const;
    // The places for a label already fitted: fitting measures the text in several sizes.
    PicButtonGeometry GeometryFor(const FittedLabel& label) const;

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
