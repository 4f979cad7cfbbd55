/*
 * Formats events as single JSON lines and passes them to the sink of the trace in use. A global
 * pointer holds that trace without owning it. Setting it also connects or removes the sinks for
 * failed stores and call writes, so their reports come through TraceEvent as well.
 */
#include "ui/app_trace.h"

#include "data/store_failures.h"
#include "detect/drive_events.h"
#include "navlink/call_channel.h"
#include "platform/clock.h"

namespace ks {
namespace {
AppTrace* g_trace = nullptr;

void TraceStoreFailure(std::string_view what, long result) {
    TraceEvent("not stored",
               ",\"what\":" + JsonString(what) + ",\"result\":" + std::to_string(result));
}

void TraceCallWrites(bool failing) {
    TraceEvent("navigator calls", failing ? ",\"written\":false" : ",\"written\":true");
}
}  // namespace

void AppTrace::Event(std::string_view event, const std::string& fields) {
    if (!sink_) {
        return;
    }
    // Unsigned subtraction survives a wrap of the tick count: start 0xFFFFFFF0 and now 0x10 give
    // 32.
    const std::uint32_t t = GetTickCount() - start_;
    sink_("{\"t\":" + std::to_string(t) + ",\"event\":" + JsonString(event) + fields + "}");
}

AppTrace* CurrentAppTrace() {
    return g_trace;
}
// Set nullptr before the trace is destroyed, since the pointer is kept as it is.
void SetAppTrace(AppTrace* trace) {
    g_trace = trace;
    SetStoreFailureSink(trace != nullptr ? TraceStoreFailure : nullptr);
    SetCallWriteSink(trace != nullptr ? TraceCallWrites : nullptr);
}

void TraceEvent(std::string_view event, const std::string& fields) {
    if (g_trace != nullptr) {
        g_trace->Event(event, fields);
    }
}

void TraceStep(std::string_view step) {
    TraceEvent("startup", ",\"step\":" + JsonString(step));
}

}  // namespace ks
