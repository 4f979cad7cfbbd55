#pragma once
// The program's --trace: what start-up, the main window and the dialogs do, as JSON lines in
// the detection trace's form ({"t":MS,"event":"...",...}), so that one stream tells the whole
// story. Nothing secret is ever written (no credentials, no passwords).

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace ks {

class AppTrace {
  public:
    using Sink = std::function<void(const std::string& line)>;
    AppTrace(Sink sink, std::uint32_t startTick) : sink_(std::move(sink)), start_(startTick) {}
    // One event; fields is the rest of the object, already in JSON (",\"step\":\"...\"").
    void Event(std::string_view event, const std::string& fields = {});

  private:
    Sink sink_;
    std::uint32_t start_;
};

// The trace in use, or none. It also hears of registry writes that failed (store_failures.h).
AppTrace* CurrentAppTrace();
void SetAppTrace(AppTrace* trace);

// Shorthands that do nothing without a trace.
void TraceEvent(std::string_view event, const std::string& fields = {});
void TraceStep(std::string_view step);

}  // namespace ks
