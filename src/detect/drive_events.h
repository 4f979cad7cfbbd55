#pragma once
// A trace of what the detection cycle does, for the drive tool and the program's --trace: one
// JSON object per line, t being milliseconds since the trace began:
//   {"t":MS,"event":"sound","file":"..."}
//   {"t":MS,"event":"show","window":"progress|info|section"}   (and "hide")
//   {"t":MS,"event":"section","state":N}                       every change of the section state
//   {"t":MS,"event":"nearest","lon":L,"lat":B,"distance":D}    a new nearest POI ahead, with
//                                                               "percent":P while the info
//                                                               screen is on
// lon and lat are degrees with five decimals (the overlay unit), distance metres with one.
// The format is read by tests and scripts: keep it stable.

#include <cstdint>
#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "data/poi.h"
#include "detect/warning_windows.h"

namespace ks {

class DetectionTrace {
  public:
    virtual ~DetectionTrace() = default;
    virtual void Sound(std::uint32_t tick, std::u16string_view file) = 0;
    virtual void Show(std::uint32_t tick, WarningWindow window) = 0;
    virtual void Hide(std::uint32_t tick, WarningWindow window) = 0;
    virtual void Section(std::uint32_t tick, int state) = 0;
    virtual void Nearest(std::uint32_t tick, const Poi& poi, double distance,
                         std::optional<int> percent) = 0;
};

// The trace the cycle reports to; none unless installed (not owned).
DetectionTrace* CurrentDetectionTrace();
void SetDetectionTrace(DetectionTrace* trace);

// The JSON-lines form. Each line (without its newline) goes to the sink.
class JsonLinesTrace final : public DetectionTrace {
  public:
    using Sink = std::function<void(const std::string& line)>;
    JsonLinesTrace(Sink sink, std::uint32_t startTick);
    // Writes to out, one line at a time, flushed so that a watcher sees each event at once.
    JsonLinesTrace(std::FILE* out, std::uint32_t startTick);

    void Sound(std::uint32_t tick, std::u16string_view file) override;
    void Show(std::uint32_t tick, WarningWindow window) override;
    void Hide(std::uint32_t tick, WarningWindow window) override;
    void Section(std::uint32_t tick, int state) override;
    void Nearest(std::uint32_t tick, const Poi& poi, double distance,
                 std::optional<int> percent) override;

  private:
    std::string Head(std::uint32_t tick, std::string_view event) const;
    Sink sink_;
    std::uint32_t startTick_;
};

// A JSON string literal of text (UTF-8, with the escapes JSON requires).
[[nodiscard]] std::string JsonString(std::u16string_view text);
[[nodiscard]] std::string JsonString(std::string_view utf8);
// An overlay-unit coordinate as degrees with exactly five decimals ("-0.00001").
[[nodiscard]] std::string OverlayUnitsAsDegrees(std::int32_t value);

}  // namespace ks
