/*
 * Talks to Navit over the user's session bus with blocking sd-bus calls. Open() must come first,
 * as the other calls share its connection; without one, reads give nothing and draws fail.
 * Evaluate() and Gone() both note in seen_ that Navit was there, which lets Gone() tell a Navit
 * that left from one that has not started yet. NavitSource passes each reading, or its absence, to
 * the judge with the seconds since it was built.
 */
#include "navit_bus.h"

#include <systemd/sd-bus.h>

#include <cerrno>
#include <cstring>

namespace ks::navsim {
namespace {

constexpr char kNavitObject[] = "/org/navit_project/navit/default_navit";
constexpr char kNavitInterface[] = "org.navit_project.navit.navit";

// Frees what sd-bus handed out, on every path.
struct CallResult {
    sd_bus_error error{};  // SD_BUS_ERROR_NULL, without its C compound literal
    sd_bus_message* reply = nullptr;
    // Both calls accept the untouched state, so a call that failed before any reply ends here too.
    ~CallResult() {
        sd_bus_error_free(&error);
        sd_bus_message_unref(reply);
    }
};

}  // namespace

NavitBus::~NavitBus() {
    sd_bus_flush_close_unref(bus_);
}

bool NavitBus::Open(std::string& error) {
    const int r = sd_bus_open_user(&bus_);
    if (r < 0) {
        error = std::string("no D-Bus session bus: ") + std::strerror(-r);
        bus_ = nullptr;
        return false;
    }
    // sd-bus counts in microseconds: 500 ms becomes 500000.
    sd_bus_set_method_call_timeout(bus_, kNavitCallTimeoutMs * 1000ull);
    return true;
}

std::optional<std::string> NavitBus::Evaluate(const char* expression) {
    CallResult call;
    if (bus_ == nullptr ||
        sd_bus_call_method(bus_, kNavitService, kNavitObject, kNavitInterface, "evaluate",
                           &call.error, &call.reply, "s", expression) < 0) {
        return std::nullopt;
    }
    const char* text = nullptr;
    if (sd_bus_message_read(call.reply, "s", &text) < 0 || text == nullptr) {
        return std::nullopt;
    }
    seen_ = true;
    // text points into the reply, which call frees on return, so the caller gets a copy.
    return std::string(text);
}

std::optional<NavitReading> NavitBus::Read() {
    if (gone_) {
        return std::nullopt;
    }
    NavitReading reading;
    const std::pair<const char*, std::string*> attributes[] = {
        {"vehicle.position_fix_type", &reading.fixType},
        {"vehicle.position_coord_geo", &reading.coordGeo},
        {"vehicle.position_speed", &reading.speed},
        {"vehicle.position_direction", &reading.direction},
        {"vehicle.position_time_iso8601", &reading.fixTime},
    };
    for (const auto& [expression, value] : attributes) {
        std::optional<std::string> text = Evaluate(expression);
        // The first failure ends the read: a Navit that hangs costs one timeout, not five.
        if (!text) {
            return std::nullopt;
        }
        *value = std::move(*text);
    }
    return reading;
}

bool NavitBus::Draw() {
    CallResult call;
    return bus_ != nullptr && sd_bus_call_method(bus_, kNavitService, kNavitObject, kNavitInterface,
                                                 "draw", &call.error, &call.reply, "") >= 0;
}

bool NavitBus::NameHasOwner() {
    CallResult call;
    if (sd_bus_call_method(bus_, "org.freedesktop.DBus", "/org/freedesktop/DBus",
                           "org.freedesktop.DBus", "NameHasOwner", &call.error, &call.reply, "s",
                           kNavitService) < 0) {
        // The bus itself went away: so did every name on it.
        return false;
    }
    // sd-bus writes a D-Bus boolean as an int; a bool would be too small.
    int owned = 0;
    return sd_bus_message_read(call.reply, "b", &owned) >= 0 && owned != 0;
}

bool NavitBus::Gone() {
    if (!gone_ && bus_ != nullptr) {
        const bool owned = NameHasOwner();
        // Until Navit first shows up seen_ is false, and a missing owner is not taken as an end.
        // Once set, gone_ stays set, even if the name comes back.
        seen_ = seen_ || owned;
        gone_ = seen_ && !owned;
    }
    return gone_ || (bus_ == nullptr && seen_);
}

track::Fix NavitSource::At(double) {
    const double now =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - started_).count();
    return judge_.Take(bus_.Read(), now);
}

}  // namespace ks::navsim
