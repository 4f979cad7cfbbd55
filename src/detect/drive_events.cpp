/*
 * Writes detection events as JSON, one object to a line, through a sink that takes the finished
 * text. Head opens the object with the elapsed time and the event name, and each event method adds
 * its own fields and the closing brace. The current trace is a plain pointer that callers fetch
 * and test; while it is null, nothing is traced.
 */
#include "detect/drive_events.h"

#include <charconv>
#include <cinttypes>
#include <cstdlib>
#include <nlohmann/json.hpp>

#include "platform/text.h"

namespace ks {

namespace {
DetectionTrace* g_trace = nullptr;
}  // namespace

DetectionTrace* CurrentDetectionTrace() {
    return g_trace;
}
void SetDetectionTrace(DetectionTrace* trace) {
    g_trace = trace;
}

// The result carries its own quotes, and a line break in the text is escaped, so a value cannot
// split a trace line.
std::string JsonString(std::string_view utf8) {
    // A name from a file may hold bytes that are no UTF-8: they become U+FFFD, never bad JSON.
    return nlohmann::json(utf8).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

std::string JsonString(std::u16string_view text) {
    return JsonString(std::string_view(Utf16ToUtf8(text)));
}

std::string OverlayUnitsAsDegrees(std::int32_t value) {
    // The sign is written apart from the digits: -1234567 gives -12.34567, and -5 gives -0.00005,
    // where -5 / 100000 alone would be 0 and lose the minus. 64 bits also hold the magnitude of
    // the lowest 32-bit value.
    std::int64_t v = value;
    std::int64_t magnitude = v < 0 ? -v : v;
    char text[32];
    std::snprintf(text, sizeof text, "%s%" PRId64 ".%05" PRId64, v < 0 ? "-" : "",
                  magnitude / 100000, magnitude % 100000);
    return text;
}

JsonLinesTrace::JsonLinesTrace(Sink sink, std::uint32_t startTick)
    : sink_(std::move(sink)), startTick_(startTick) {}

// The stream is not closed here and has to stay open as long as the trace is used.
JsonLinesTrace::JsonLinesTrace(std::FILE* out, std::uint32_t startTick)
    : JsonLinesTrace(
          [out](const std::string& line) {
              std::fputs(line.c_str(), out);
              std::fputc('\n', out);
              std::fflush(out);
          },
          startTick) {}

std::string JsonLinesTrace::Head(std::uint32_t tick, std::string_view event) const {
    // Unsigned subtraction stays right when the tick counter wraps: start 4294967290 and tick 10
    // give 16.
    std::uint32_t elapsed = tick - startTick_;
    return "{\"t\":" + std::to_string(elapsed) + ",\"event\":" + JsonString(event);
}

void JsonLinesTrace::Sound(std::uint32_t tick, std::u16string_view file) {
    sink_(Head(tick, "sound") + ",\"file\":" + JsonString(file) + "}");
}

void JsonLinesTrace::Show(std::uint32_t tick, WarningWindow window) {
    sink_(Head(tick, "show") + ",\"window\":" + JsonString(WarningWindowName(window)) + "}");
}

void JsonLinesTrace::Hide(std::uint32_t tick, WarningWindow window) {
    sink_(Head(tick, "hide") + ",\"window\":" + JsonString(WarningWindowName(window)) + "}");
}

void JsonLinesTrace::Section(std::uint32_t tick, int state) {
    sink_(Head(tick, "section") + ",\"state\":" + std::to_string(state) + "}");
}

void JsonLinesTrace::Nearest(std::uint32_t tick, const Poi& poi, double distance,
                             std::optional<int> percent) {
    // to_chars ignores the locale: the program's user interface may set one with a decimal comma.
    char metres[64];
    // One decimal place: 123.46 is written as 123.5. The last byte of the buffer is kept for the
    // closing zero.
    auto written =
        std::to_chars(metres, metres + sizeof metres - 1, distance, std::chars_format::fixed, 1);
    *(written.ec == std::errc() ? written.ptr : metres) = '\0';
    std::string line = Head(tick, "nearest") + ",\"lon\":" + OverlayUnitsAsDegrees(poi.longitude) +
                       ",\"lat\":" + OverlayUnitsAsDegrees(poi.latitude) +
                       ",\"distance\":" + metres;
    if (percent) {
        line += ",\"percent\":" + std::to_string(*percent);
    }
    sink_(line + "}");
}

}  // namespace ks
