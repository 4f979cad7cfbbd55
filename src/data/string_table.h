#pragma once
// The program's own English string table and the English texts of its dialog templates.
// The language modules (resources/lang/*.lng) translate exactly these numbers and items.

#include <span>

namespace ks {

// The English text of string id, or nullptr when the program has no such string.
const char16_t* EnglishText(int id);
// The built-in English text of one item of dialog template templateId: controlId is the item's
// control id, or dialog_item::kCaption for the dialog's caption. nullptr when the template has
// no such text item (pictures, lists, fields and texts filled at run time have none).
const char16_t* EnglishDialogText(int templateId, int controlId);

struct StringTableEntry {
    int id;
    const char16_t* text;
};

struct DialogTextEntry {
    int templateId;
    int controlId;
    const char16_t* text;
};

// The whole tables, sorted by id (strings) and by template, then control (dialogs).
std::span<const StringTableEntry> EnglishStringTable();
std::span<const DialogTextEntry> EnglishDialogTable();

// Strings that are read with LoadShortText (message-box and dialog captions, page titles):
// every language must keep them within 31 characters. Sorted.
std::span<const int> ShortTextIds();
[[nodiscard]] bool IsShortText(int id);

// Item ids of the template texts that the program never addresses by a control id of its own
// (labels and fixed lines). They are chosen above every real control id so that they can
// never clash with one; the same id means the same role in every template.
namespace dialog_item {

inline constexpr int kCaption = 0;
inline constexpr int kIntro = 3001;            // explanatory line at the top of a dialog
inline constexpr int kIntervalLabel = 3002;    // "Check for POI's every"
inline constexpr int kSecondsLabel = 3003;     // "sec." after a number of seconds
inline constexpr int kHotkeyLabel = 3004;      // "Button for recording a POI"
inline constexpr int kLanguageLabel = 3005;    // "Kerbsentry language"
inline constexpr int kSpeedUnitLabel = 3006;   // "Speed unit"
inline constexpr int kPerHourLabel = 3007;     // "per hour"
inline constexpr int kConnectionLabel = 3008;  // "Connect to the internet"
inline constexpr int kEMailLabel = 3009;       // label of the e-mail address field
inline constexpr int kSecurityCodeLabel = 3010;
inline constexpr int kDetectionAngleLabel = 3011;
inline constexpr int kDegreesLabel = 3012;
inline constexpr int kLeadTimeLabel = 3013;   // "Give the first warning" and its kin
inline constexpr int kBeforePoiLabel = 3014;  // "sec. before the POI"
inline constexpr int kSoundLabel = 3015;      // label of a sound file field
inline constexpr int kRepeatLabel = 3016;     // "Repeat the warning for speeding every"
inline constexpr int kTimeoutLabel = 3017;    // "Stop monitoring the section after"
inline constexpr int kMinutesLabel = 3018;    // "min."
inline constexpr int kLongitudeLabel = 3019;
inline constexpr int kLatitudeLabel = 3020;
inline constexpr int kOverlayLabel = 3021;
inline constexpr int kMapLabel = 3022;       // "TomTom Navigator currently uses the map of"
inline constexpr int kOverlaysLabel = 3023;  // "Available POI overlay files"
inline constexpr int kAboutLine = 3024;      // the fixed line of the About box
inline constexpr int kDisclaimerTitle = 3025;
inline constexpr int kDisclaimerParagraph1 = 3026;
inline constexpr int kDisclaimerParagraph2 = 3027;
inline constexpr int kDisclaimerParagraph3 = 3028;
inline constexpr int kDisclaimerReminder = 3029;  // message when Done is pressed unchecked
inline constexpr int kNoOverlayHint = 3030;       // overlay field of an entry whose overlay is gone
inline constexpr int kHoldLabel = 3031;           // "Keep a warning through gaps of"

}  // namespace dialog_item

}  // namespace ks
