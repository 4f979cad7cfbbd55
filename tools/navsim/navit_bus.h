#pragma once
// navsim's tie to a running Navit over the D-Bus session bus (sd-bus): the vehicle's position
// read with evaluate(), the map redrawn with draw(). Every call is bounded, so a Navit that
// hangs costs a request its answer, never navsim its loop.

#include <chrono>
#include <optional>
#include <string>

#include "navit_fix.h"
#include "track.h"

struct sd_bus;

namespace ks::navsim {

inline constexpr char kNavitService[] = "org.navit_project.navit";
inline constexpr int kNavitCallTimeoutMs = 500;

class NavitBus {
  public:
    NavitBus() = default;
    ~NavitBus();
    NavitBus(const NavitBus&) = delete;
    NavitBus& operator=(const NavitBus&) = delete;

    // Connects to the session bus; false (with the reason) when there is none.
    bool Open(std::string& error);
    // The vehicle's attributes; none when Navit did not answer.
    std::optional<NavitReading> Read();
    // Asks Navit to draw its map again (it reads its textfile maps anew).
    bool Draw();
    // True once Navit answered and its name has since left the bus.
    bool Gone();
    bool Seen() const { return seen_; }

  private:
    std::optional<std::string> Evaluate(const char* expression);
    bool NameHasOwner();

    sd_bus* bus_ = nullptr;
    bool seen_ = false;
    bool gone_ = false;
};

// The position source of navsim --navit: Navit's vehicle, judged (see NavitFixJudge).
class NavitSource final : public track::PositionSource {
  public:
    explicit NavitSource(NavitBus& bus) : bus_(bus) {}
    track::Fix At(double elapsed) override;
    std::vector<track::LonLat> Route() const override { return {}; }

  private:
    NavitBus& bus_;
    NavitFixJudge judge_;
    std::chrono::steady_clock::time_point started_ = std::chrono::steady_clock::now();
};

}  // namespace ks::navsim
