/*
 * Supplies the time that GetTickCount and SleepMs use, from the host's clocks or from a FakeClock
 * that moves without waiting. CurrentClock picks the installed clock, which must stay alive until
 * it is replaced.
 */
#include "platform/clock.h"

#include <chrono>
#include <ctime>
#include <thread>

namespace ks {
namespace {
Clock* g_current = nullptr;
}

std::uint32_t RealClock::TickCount() {
    auto now = std::chrono::steady_clock::now().time_since_epoch();
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now).count();
    // Cutting to 32 bits makes the count wrap about every 49.7 days, so compare ticks by unsigned
    // difference.
    return static_cast<std::uint32_t>(ms);
}

void RealClock::Sleep(std::uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}

SystemTime RealClock::LocalTime() {
    auto now = std::chrono::system_clock::now();
    std::time_t t = std::chrono::system_clock::to_time_t(now);
    std::tm tm{};
    localtime_r(&t, &tm);
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()) % 1000;
    return SystemTime{static_cast<std::uint16_t>(tm.tm_year + 1900),
                      static_cast<std::uint16_t>(tm.tm_mon + 1),
                      static_cast<std::uint16_t>(tm.tm_wday),
                      static_cast<std::uint16_t>(tm.tm_mday),
                      static_cast<std::uint16_t>(tm.tm_hour),
                      static_cast<std::uint16_t>(tm.tm_min),
                      static_cast<std::uint16_t>(tm.tm_sec),
                      static_cast<std::uint16_t>(ms.count())};
}

void FakeClock::Sleep(std::uint32_t ms) {
    tick_ += ms;
    totalSlept_ += ms;
    // The tick has already moved, so a hook reading this clock sees the end of the sleep. A hook
    // that sleeps on it is called again from within.
    if (hook_) {
        hook_(tick_);
    }
}

Clock& CurrentClock() {
    static RealClock real;
    return g_current != nullptr ? *g_current : real;
}

void SetCurrentClock(Clock* clock) { g_current = clock; }

}  // namespace ks
