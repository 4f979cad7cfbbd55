#pragma once
// The platform clock: a 32-bit millisecond tick count that wraps, sleeping, and local time.
// Everything that waits goes through the current clock, so tests run on virtual time.

#include <cstdint>
#include <functional>

namespace ks {

// The eight fields of the platform's system-time record.
struct SystemTime {
    std::uint16_t year;
    std::uint16_t month;
    std::uint16_t dayOfWeek;
    std::uint16_t day;
    std::uint16_t hour;
    std::uint16_t minute;
    std::uint16_t second;
    std::uint16_t milliseconds;
};

class Clock {
  public:
    virtual ~Clock() = default;
    [[nodiscard]] virtual std::uint32_t TickCount() = 0;
    virtual void Sleep(std::uint32_t ms) = 0;
    virtual SystemTime LocalTime() = 0;
};

class RealClock final : public Clock {
  public:
    [[nodiscard]] std::uint32_t TickCount() override;
    void Sleep(std::uint32_t ms) override;
    SystemTime LocalTime() override;
};

// Virtual time: Sleep advances it, nothing else does unless a test says so.
class FakeClock final : public Clock {
  public:
    explicit FakeClock(std::uint32_t startTick = 0) : tick_(startTick) {}
    [[nodiscard]] std::uint32_t TickCount() override { return tick_; }
    void Sleep(std::uint32_t ms) override;
    SystemTime LocalTime() override { return localTime_; }

    void Advance(std::uint32_t ms) { tick_ += ms; }
    void SetLocalTime(const SystemTime& t) { localTime_ = t; }
    // Called with the new tick after every Sleep: lets a test act "while" the code waits.
    using SleepHook = std::function<void(std::uint32_t tick)>;
    void SetSleepHook(SleepHook hook) { hook_ = std::move(hook); }
    std::uint64_t TotalSlept() const { return totalSlept_; }

  private:
    std::uint32_t tick_;
    std::uint64_t totalSlept_ = 0;
    SystemTime localTime_{2026, 12, 2, 22, 12, 0, 0, 0};
    SleepHook hook_;
};

// The clock that the system uses; a real clock unless a test or tool installs another.
Clock& CurrentClock();
// Installs clock (not owned); nullptr restores the real clock.
void SetCurrentClock(Clock* clock);

[[nodiscard]] inline std::uint32_t GetTickCount() {
    return CurrentClock().TickCount();
}
inline void SleepMs(std::uint32_t ms) {
    CurrentClock().Sleep(ms);
}

}  // namespace ks
