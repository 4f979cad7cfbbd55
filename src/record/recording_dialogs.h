#pragma once
// The dialogs a recording asks the driver through. The program shows its full-screen button
// dialogs; tests answer for the driver.

#include <cstdint>
#include <string>

namespace ks {

inline constexpr int kConfirmTextChars = 256;

// Flags of the confirmation.
inline constexpr int kConfirmQuestion = 4;  // "Yes" and "No"
inline constexpr int kConfirmNotice = 48;   // a warning picture and "Ok"
inline constexpr int kConfirmIconBits = 16 | 32;
// Its results.
inline constexpr int kConfirmYes = 6;  // also "Ok"
inline constexpr int kConfirmNo = 7;   // also the dialog's own OK and the time-out
// ChooseSpeedLimit's answer when the driver gives none.
inline constexpr int kNoSpeedLimit = 0;

struct ConfirmParams {
    int flags = 0;
    std::u16string caption;
    char16_t text[kConfirmTextChars + 1] = {};
    // A device path of the picture beside the text, loaded and released by the dialog; empty
    // for none.
    std::u16string image;
};

class RecordingDialogs {
  public:
    virtual ~RecordingDialogs() = default;
    // The system's exclamation beep.
    virtual void Beep() = 0;
    // What is there: a PoiTypeChoice bit set, 0 for no choice.
    virtual int ChoosePoiType() = 0;
    // The speed limit, kNoSpeedLimit for none.
    virtual int ChooseSpeedLimit() = 0;
    // The overlay browser: 8 when a type was chosen (PendingPoi's type index is then set),
    // else 0.
    virtual int BrowseOverlays() = 0;
    virtual int Confirm(const ConfirmParams& params) = 0;
};

}  // namespace ks
