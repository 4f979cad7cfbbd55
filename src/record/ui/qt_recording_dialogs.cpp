/*
 * Connects the recording logic to the Qt dialogs and handles a press of the recording button. Each
 * question traces its template number, runs its dialog through Run() and returns the end code, or
 * a neutral answer when the dialog could not be shown. RecordPoiFromHotKey() hands these dialogs
 * to RecordPoi() and traces the outcome.
 */
#include "record/ui/qt_recording_dialogs.h"

#include <QApplication>
#include <memory>
#include <string>

#include "detect/drive_events.h"
#include "platform/text.h"
#include "record/poi_type_choice.h"
#include "record/record_poi.h"
#include "record/ui/confirm_dialog.h"
#include "record/ui/overlay_browser_dialog.h"
#include "record/ui/poi_type_dialog.h"
#include "record/ui/speed_limit_dialog.h"
#include "ui/app_state.h"
#include "ui/app_trace.h"
#include "ui/language_dialog.h"

namespace ks {
namespace {

// A dialog that could not be shown answers as if nothing was touched.
int Answer(int code, int nothing) {
    // Negative codes mean failure, so -1 becomes the neutral answer while 0 and above pass
    // unchanged.
    return code < 0 ? nothing : code;
}

// The arguments are taken and captured by value, so the factory holds its own ConfirmParams; the
// catalogue lists are passed as pointers and still refer to the lists of the settings.
template <typename Dialog, typename... Args>
int Run(int templateId, int nothing, Args... args) {
    const int code = LanguageDialog(templateId, nullptr, [=](QWidget*) -> std::unique_ptr<QDialog> {
        return std::make_unique<Dialog>(args...);
    });
    return Answer(code, nothing);
}

const char* OutcomeName(RecordingOutcome outcome) {
    switch (outcome) {
        case RecordingOutcome::kRecorded:
            return "recorded";
        case RecordingOutcome::kRemoved:
            return "removed";
        case RecordingOutcome::kNothingNear:
            return "nothing near";
        case RecordingOutcome::kKept:
            return "kept";
        case RecordingOutcome::kIgnored:
        default:
            return "ignored";
    }
}

}  // namespace

void QtRecordingDialogs::Beep() {
    QApplication::beep();
}

int QtRecordingDialogs::ChoosePoiType() {
    // Traced before the dialog runs, so the trace shows the question even if no answer follows.
    TraceEvent("dialog", ",\"template\":158");
    return Run<PoiTypeDialog>(kPoiTypeTemplate, kChoiceNone, settings_.TypeCategories);
}

int QtRecordingDialogs::ChooseSpeedLimit() {
    TraceEvent("dialog", ",\"template\":170");
    return Run<SpeedLimitDialog>(kSpeedLimitTemplate, kNoSpeedLimit);
}

int QtRecordingDialogs::BrowseOverlays() {
    TraceEvent("dialog", ",\"template\":185");
    return Run<OverlayBrowserDialog>(kOverlayBrowserTemplate, kChoiceNone, settings_.TypeCategories,
                                     settings_.Types);
}

int QtRecordingDialogs::Confirm(const ConfirmParams& params) {
    TraceEvent("dialog", ",\"template\":189");
    // A confirmation that cannot be shown counts as No, so nothing is agreed to unasked.
    return Run<ConfirmDialog>(kConfirmTemplate, kConfirmNo, params);
}

void RecordPoiFromHotKey() {
    Settings& settings = AppSettings();
    // The dialogs keep a reference to the same settings that RecordPoi() works on, so they read
    // the current catalogue lists at each question.
    QtRecordingDialogs dialogs(settings);
    const RecordingResult result = RecordPoi(dialogs, settings);
    std::string fields = ",\"outcome\":\"" + std::string(OutcomeName(result.outcome)) + "\"";
    // For an ignored press the outcome alone is traced, without choice or position.
    if (result.outcome != RecordingOutcome::kIgnored) {
        fields += ",\"choice\":" + std::to_string(result.choice) +
                  ",\"longitude\":" + std::to_string(result.longitude) +
                  ",\"latitude\":" + std::to_string(result.latitude);
        // The index is checked before the list item is dereferenced: with 5 types, 0 to 4 add a
        // name, while -1 or 5 leave the overlay out.
        if (result.typeIndex >= 0 && result.typeIndex < ItemListCount(settings.Types)) {
            const OverlayType& t = *ItemListAt(settings.Types, result.typeIndex);
            fields += ",\"overlay\":" + JsonString(FieldView(t.Name));
        }
    }
    TraceEvent("recording", fields);
}

}  // namespace ks
