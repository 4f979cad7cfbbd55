#pragma once
// The question before a false POI is removed, or the notice that there is none: a picture, the
// text and large "Yes"/"No" or "Ok" buttons. "No", the dialog's own OK and ten seconds of
// silence all keep the POI.

#include <QImage>

#include "data/text_ids.h"
#include "record/recording_dialogs.h"
#include "record/ui/recording_dialog.h"

class QLabel;

namespace ks {

inline constexpr int kConfirmTemplate = 189;
inline constexpr int kConfirmPicture = 1071;
inline constexpr int kConfirmText = 1019;
inline constexpr int kConfirmYesButton = 1069;
inline constexpr int kConfirmNoButton = 1041;
inline constexpr int kWarningBitmap = 195;
inline constexpr int kIconYes = 186;
inline constexpr int kIconNo = 196;

// The picture and text places for a client area and a picture of the given size (base pixels
// are scaled here).
struct ConfirmLayout {
    QRect picture;
    QRect text;
};
ConfirmLayout LayOutConfirm(const QSize& client, const QSize& picture);

class ConfirmDialog final : public RecordingDialog {
    Q_OBJECT
  public:
    explicit ConfirmDialog(const ConfirmParams& params);
    ~ConfirmDialog() override;

    const QImage& Picture() const { return image_; }

  protected:
    void Initialise() override;
    void OnCommand(int id, int code) override;
    int TimeoutResult() const override { return kConfirmNo; }

  private:
    int flags_;
    QString caption_;
    QImage image_;
    QLabel* picture_;
    QLabel* text_;
};

}  // namespace ks
