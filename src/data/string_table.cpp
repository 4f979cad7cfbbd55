#include "data/string_table.h"

#include <algorithm>

#include "data/text_ids.h"

namespace ks {
namespace {

namespace di = dialog_item;

// Control ids of the two standard buttons in kEnglishDialogs. Being 1 and 2, they sort directly
// after the caption, which is 0, so template 118 runs 0, 1, 2, 1068 and then the labels from 3019
// on.
constexpr int kIdOk = 1;
constexpr int kIdCancel = 2;

// Sorted by id: looked up by binary search.
constexpr StringTableEntry kEnglish[] = {
    {1, u"Kerbsentry"},
    {106, u"Monitoring %ld points-of-interest"},
    {107, u"(none)"},
    {108, u"Detection"},
    {109, u"First warning"},
    {110, u"Speed warning"},
    {111, u"Last warning"},
    {112, u"Properties '%s'"},
    {113, u"Overlay file"},
    {114, u"Select an overlay first."},
    {115, u"Error"},
    {116, u"Longitude"},
    {117, u"Latitude"},
    {121, u"Kilometers"},
    {122, u"Miles"},
    {123, u"km/h"},
    {124, u"mph"},
    {125, u"1 - Startmenu"},
    {126, u"2 - Contacts"},
    {127, u"3 - Calendar"},
    {128, u"4 - Notes"},
    {129, u"Cancel"},
    {136, u"Back"},
    {137, u"POI Type"},
    {138, u"POI Speedlimit"},
    {139, u"Speed\ncamera"},
    {140, u"Red light\ncamera"},
    {141, u"Red light and\nspeed camera"},
    {143, u"Remove\nfalse POI"},
    {144, u"More"},
    {145, u"No POI within 100 meters of the current position"},
    {146, u"POI Delete"},
    {148, u"Date/Time"},
    {149, u"Action"},
    {150, u"added"},
    {151, u"removed"},
    {152, u"Are you sure you want to change the properties of all overlays in this category?"},
    {153, u"Change properties"},
    {154, u"Exit"},
    {155, u"Are you sure you want to delete the POI from overlay '%s'?"},
    {156, u"Yes"},
    {157, u"No"},
    {158, u"Uploading recorded POI's"},
    {159, u"Downloading overlay\n'%s'"},
    {160, u"Receiving list of countries"},
    {161, u"Receiving list of overlay categories"},
    {162, u"Receiving list of overlays"},
    {163, u"Synchronizing new data with old data"},
    {164, u"Receiving overlay images"},
    {165, u"Connecting to the internet"},
    {166, u"Logging on to the Spotbank website"},
    {167, u"Not synchronized"},
    {170, u"Your e-mail address and security code were validated!"},
    {171, u"The maximum number of logins per day was exceeded"},
    {172, u"Kerbsentry could not connect to the Spotbank website"},
    {173, u"No response was received from the Spotbank website"},
    {174, u"You forgot to enter your e-mail address"},
    {175, u"The e-mail address and/or security code were invalid"},
    {176, u"Please confirm your Spotbank account first"},
    {177, u"Your Spotbank account is disabled"},
    {178, u"The Spotbank website did not receive sufficient parameters"},
    {179, u"The Spotbank website received incorrect parameters"},
    {180, u"For the selected country and overlay no POIs are available"},
    {181, u"An unknown error occured"},
    {182, u"Overlay '%s' contains data Kerbsentry can not handle"},
    {183, u"Synchronization"},
    {184, u"First enter your e-mail address and Spotbank security code"},
    {185, u"First select the country of the map that TomTom Navigator currently uses"},
    {186, u"You forgot to enter your Spotbank security code"},
    {187, u"Synchronizing"},
    {188, u"Refreshing"},
    {189, u"The username/password is not accepted by the proxy server"},
    {190, u"At this moment Spotbank is not available; please try again later"},
    {191, u"Section warnings"},
    {192,
     u"The Kerbsentry version you're using is no longer compatible with Spotbank.\nPlease "
     u"download the latest version from\n  https://www.kerbsentry.example\n  /download/"},
    {193,
     u"There was a problem in the communication with Spotbank.\nPlease make sure that the "
     u"reception of Cookies is allowed on your Pocket PC. To do so, check the options of the "
     u"Internet Explorer."},
    {194, u"Navigate"},
    {195, u"Recorded POI's"},
    {196, u"Synchronize"},
    {197, u"Settings"},
    {198, u"About Kerbsentry"},
    {199, u"General settings"},
    {200, u"International settings"},
    {201, u"Overlay settings"},
    {202, u"Internet settings"},
    {203, u"Synchronization settings"},
    {204,
     u"Before you can synchronize, the map used by TomTom Navigator has to be known to "
     u"Kerbsentry.\n\nPlease press the Navigate button first to make that happen."},
    {240,
     u"Kerbsentry could not store the new data on the device; it may be full. Nothing was "
     u"changed."},
    {241, u"The Spotbank website answered too slowly: the work was stopped after %d seconds."},
    {250, u"Driver aids"},
    {251, u"Off"},
    {252,
     u"Waiting for %s\n\nKerbsentry connects and starts warning as soon as %s runs.\n\nTap here "
     u"for the menu."},
    {253, u"OK"},
    {254, u"Up"},
    {255, u"Select file"},
    {256, u"WAV Files"},
};

// Sorted by template, then control.
constexpr DialogTextEntry kEnglishDialogs[] = {
    // About
    {103, di::kCaption, u"About Kerbsentry"},
    {103, kIdOk, u"OK"},
    {103, di::kAboutLine, u"Warnings of points of interest for TomTom Navigator"},
    // Overlay property pages
    {106, di::kCaption, u"Detection"},
    {106, 1024, u"Detect POI's from this overlay"},
    {106, di::kDetectionAngleLabel, u"Detection angle"},
    {106, di::kDegreesLabel, u"degrees"},
    {107, di::kCaption, u"First warning"},
    {107, 1012, u"..."},
    {107, 1033, u"Give a first warning"},
    {107, di::kLeadTimeLabel, u"Give the first warning"},
    {107, di::kBeforePoiLabel, u"sec. before the POI"},
    {107, di::kSoundLabel, u"Sound to play"},
    {108, di::kCaption, u"Last warning"},
    {108, 1012, u"..."},
    {108, 1033, u"Give a last warning"},
    {108, di::kLeadTimeLabel, u"Give the last warning"},
    {108, di::kBeforePoiLabel, u"sec. before the POI"},
    {108, di::kSoundLabel, u"Sound to play"},
    {109, di::kCaption, u"Speed warning"},
    {109, 1012, u"..."},
    {109, 1035, u"Speedlimit for POI's in this overlay"},
    {109, 1038, u"km/h"},
    {109, di::kLeadTimeLabel, u"Give the warning for speeding"},
    {109, di::kBeforePoiLabel, u"sec. before the POI"},
    {109, di::kSoundLabel, u"Sound to play"},
    // POI properties
    {118, di::kCaption, u"POI properties"},
    {118, kIdOk, u"Ok"},
    {118, kIdCancel, u"Cancel"},
    {118, 1068, u"..."},
    {118, di::kLongitudeLabel, u"Longitude"},
    {118, di::kLatitudeLabel, u"Latitude"},
    {118, di::kOverlayLabel, u"Overlay"},
    {118, di::kNoOverlayHint, u"(choose an overlay)"},
    // Recorded POI's
    {119, di::kCaption, u"Recorded POI's"},
    {119, 1019, u"Remove"},
    {119, 1020, u"Properties"},
    // Settings menu
    {120, di::kCaption, u"Kerbsentry"},
    // Overlay settings
    {121, di::kCaption, u"Overlay settings"},
    {121, 4, u"Properties"},
    {121, di::kIntro, u"POI overlays for the map that TomTom Navigator currently uses"},
    // General settings
    {122, di::kCaption, u"General settings"},
    {122, 1098, u"Show warning information"},
    {122, di::kIntervalLabel, u"Check for POI's every"},
    {122, di::kSecondsLabel, u"sec."},
    {122, di::kHotkeyLabel, u"Button for recording a POI"},
    // Disclaimer
    {136, di::kCaption, u"Disclaimer"},
    {136, 1029, u"I have read this and accept it"},
    {136, di::kDisclaimerTitle, u"DISCLAIMER"},
    {136, di::kDisclaimerParagraph1,
     u"Kerbsentry is meant to notify drivers who use TomTom Navigator of approaching points of "
     u"interest."},
    {136, di::kDisclaimerParagraph2,
     u"It can be used to be warned of speed cameras, at the driver's own risk. Some countries "
     u"prohibit any active warning of speed cameras; the driver then risks a fine or other "
     u"punishment."},
    {136, di::kDisclaimerParagraph3,
     u"The author is neither responsible nor liable for any consequences of the use of "
     u"Kerbsentry."},
    {136, di::kDisclaimerReminder,
     u"Please confirm that you have read this disclaimer and that you accept it."},
    // International settings
    {145, di::kCaption, u"International settings"},
    {145, di::kLanguageLabel, u"Kerbsentry language"},
    {145, di::kSpeedUnitLabel, u"Speed unit"},
    {145, di::kPerHourLabel, u"per hour"},
    // Recording dialogs
    {158, di::kCaption, u"POI Type"},
    {170, di::kCaption, u"POI Speedlimit"},
    // Synchronization settings
    {176, di::kCaption, u"Synchronization settings"},
    {176, 1064, u"Validate"},
    {176, di::kEMailLabel, u"E-mail address"},
    {176, di::kSecurityCodeLabel, u"Spotbank security code"},
    // Synchronize
    {179, di::kCaption, u"Synchronize"},
    {179, 1065, u"Synchronize"},
    {179, 1066, u"Refresh"},
    {179, di::kMapLabel, u"TomTom Navigator currently uses the map of"},
    {179, di::kOverlaysLabel, u"Available POI overlay files"},
    // Overlay browser of the recording
    {185, di::kCaption, u"POI Type"},
    // Confirmation of a removal; 1069 reads "Ok" when the dialog only informs
    {189, di::kCaption, u"POI Delete"},
    {189, 1069, u"Ok"},
    // Progress of refresh and synchronisation
    {190, di::kCaption, u"Synchronizing"},
    {190, 1019, u"Synchronizing '...'"},
    // Overlay choice
    {191, di::kCaption, u"POI overlay"},
    {191, kIdOk, u"Ok"},
    {191, kIdCancel, u"Cancel"},
    {191, di::kIntro, u"Select the overlay for the POI"},
    // Internet settings
    {197, di::kCaption, u"Internet settings"},
    {197, 1072, u"Like Internet Explorer"},
    {197, 1073, u"Directly"},
    {197, 1074, u"Through a proxy server"},
    {197, 1080, u"Proxy server"},
    {197, 1081, u"Port"},
    {197, 1082, u"User name"},
    {197, 1083, u"Password"},
    {197, 1084, u"Domain"},
    {197, di::kConnectionLabel, u"Connect to the internet"},
    // Section page
    {201, di::kCaption, u"Section warnings"},
    {201, 1012, u"..."},
    {201, di::kSecondsLabel, u"sec."},
    {201, di::kSoundLabel, u"Sound to play when passing by the end of the section"},
    {201, di::kRepeatLabel, u"Repeat the warning for speeding every"},
    {201, di::kTimeoutLabel, u"Stop monitoring the section after"},
    {201, di::kMinutesLabel, u"min."},
    // Main menu
    {202, di::kCaption, u"Kerbsentry"},
    // Driver aids
    {230, di::kCaption, u"Driver aids"},
    {230, 1100, u"Ignore impossible GPS positions"},
    {230, 1101, u"Warn only in the camera's direction"},
    {230, 1102, u"Keep warning while recording"},
    {230, di::kIntro, u"These go beyond the device's warning rules."},
    {230, di::kSecondsLabel, u"sec."},
    {230, di::kHoldLabel, u"Keep a warning through gaps of"},
};

// Captions of message boxes and dialogs, and the titles of the property pages.
constexpr int kShortTexts[] = {
    kTextProgramName,     kTextDetection,     kTextFirstWarning, kTextSpeedWarning,
    kTextLastWarning,     kTextError,         kTextKmh,          kTextMph,
    kTextPoiType,         kTextPoiSpeedLimit, kTextPoiDelete,    kTextChangeProperties,
    kTextSynchronization, kTextSynchronizing, kTextRefreshing,   kTextSectionWarnings,
};

// Compares each id with its predecessor, so the loop starts at 1. Equality fails as well: 117
// followed by 121 passes, while a second 117 would return false. Gaps in the numbering are fine.
constexpr bool StringsSorted() {
    for (std::size_t i = 1; i < std::size(kEnglish); ++i) {
        if (kEnglish[i - 1].id >= kEnglish[i].id) {
            return false;
        }
    }
    return true;
}

// Orders by template first and looks at the control only within one template: {103, 3024} comes
// before {106, 0} although 3024 is larger, and {107, 1012} before {107, 1033}. The texts play no
// part. DialogsSorted and EnglishDialogText share this function, so the order that is checked is
// also the order that is searched; change it only for both.
constexpr bool DialogLess(const DialogTextEntry& a, const DialogTextEntry& b) {
    return a.templateId < b.templateId ||
           (a.templateId == b.templateId && a.controlId < b.controlId);
}

constexpr bool DialogsSorted() {
    for (std::size_t i = 1; i < std::size(kEnglishDialogs); ++i) {
        // Negating a strict less-than also catches duplicates: of two entries {118, 1} the first
        // is not less than the second, so the check fails.
        if (!DialogLess(kEnglishDialogs[i - 1], kEnglishDialogs[i])) {
            return false;
        }
    }
    return true;
}

constexpr bool ShortTextsSorted() {
    for (std::size_t i = 1; i < std::size(kShortTexts); ++i) {
        if (kShortTexts[i - 1] >= kShortTexts[i]) {
            return false;
        }
    }
    return true;
}

static_assert(StringsSorted(), "the string table must stay sorted by id");
static_assert(ShortTextsSorted(), "the short texts must stay sorted: they are binary-searched");
static_assert(DialogsSorted(), "the dialog texts must stay sorted by template and control");

}  // namespace

// The result points at a string literal that lives as long as the program, so callers may keep it
// and must not free it.
const char16_t* EnglishText(int id) {
    const auto* end = std::end(kEnglish);
    // The comparison takes the entry first and the wanted id second, the argument order
    // lower_bound uses, which allows a search by a bare int without building an entry.
    const auto* it = std::lower_bound(
        std::begin(kEnglish), end, id,
        [](const StringTableEntry& entry, int wanted) { return entry.id < wanted; });
    // lower_bound yields a position, not a match. For 118 it stops at 121 and the id comparison
    // rejects it; for 205 it runs past the last entry, 204, and the test against end has to come
    // first because end must not be dereferenced.
    return it != end && it->id == id ? it->text : nullptr;
}

const char16_t* EnglishDialogText(int templateId, int controlId) {
    // DialogLess compares two entries, so the key is wrapped in one; its null text is never read.
    const DialogTextEntry wanted{templateId, controlId, nullptr};
    const auto* end = std::end(kEnglishDialogs);
    const auto* it = std::lower_bound(std::begin(kEnglishDialogs), end, wanted, DialogLess);
    // Both halves of the key need checking. Template 104 with the caption id 0 lands on {106, 0},
    // where only the template differs; template 109 with control 1033 lands on {109, 1035}, where
    // only the control differs. A key beyond the last entry, such as {202, 1}, gives end.
    return it != end && it->templateId == templateId && it->controlId == controlId ? it->text
                                                                                   : nullptr;
}

// The span refers to the table itself, without a copy, and stays valid for the whole run.
std::span<const StringTableEntry> EnglishStringTable() {
    return kEnglish;
}
std::span<const DialogTextEntry> EnglishDialogTable() {
    return kEnglishDialogs;
}
// Gives ids only; each of them has an entry in kEnglish, so EnglishText supplies the text to
// measure.
std::span<const int> ShortTextIds() {
    return kShortTexts;
}

// Needs kShortTexts in ascending order, which the two static_asserts do not cover, so a new id has
// to be put in its place by hand. 111 is found, while 112 falls between 111 and 115 and gives
// false. An id without any string, such as 118, gives false too, so the answer says nothing about
// whether a string exists.
bool IsShortText(int id) {
    return std::binary_search(std::begin(kShortTexts), std::end(kShortTexts), id);
}

}  // namespace ks
