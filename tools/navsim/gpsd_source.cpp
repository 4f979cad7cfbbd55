/*
 * Keeps a live position from gpsd and a trail of past positions. Service drives it: it reads the
 * waiting reports while connected and otherwise connects again once the retry is due. Each read
 * that sets the mode is turned into a report for fixes_, and a fix completed there becomes the
 * current one that At hands out. A lost connection only makes the position invalid until a later
 * attempt brings new reports.
 */
#include "gpsd_source.h"

#include <gps.h>

#include <cmath>
#include <cstdio>

namespace ks::navsim {
namespace {

constexpr auto kRetryInterval = std::chrono::seconds(3);
constexpr std::size_t kTrailPoints = 2000;
constexpr double kKmhPerMetrePerSecond = 3.6;
// A receiver reports every second or so; a fix not renewed for this long is lost.
constexpr auto kFixLifetime = std::chrono::seconds(5);

// What one read that set the mode says about the car.
track::LiveReport ReportFrom(const gps_data_t& gps) {
    const gps_fix_t& f = gps.fix;
    track::LiveReport report;
    // A simulated or time-only fix is not where the car is.
    const bool statusVoid =
        (gps.set & STATUS_SET) != 0 && (f.status == STATUS_SIM || f.status == STATUS_TIME);
    // libgps marks values it does not have as NaN, so both coordinates must be finite as well.
    report.fix =
        f.mode >= MODE_2D && !statusVoid && std::isfinite(f.latitude) && std::isfinite(f.longitude);
    if ((gps.set & TIME_SET) != 0) {
        report.time =
            static_cast<double>(f.time.tv_sec) + static_cast<double>(f.time.tv_nsec) / 1e9;
    }
    report.where = {f.longitude, f.latitude};
    if (std::isfinite(f.speed)) {
        report.speedKmh = f.speed * kKmhPerMetrePerSecond;
    }
    if (std::isfinite(f.track)) {
        report.heading = f.track;
    }
    return report;
}

}  // namespace

// Defined here so that the header does not need gps.h.
struct GpsdSource::Data {
    gps_data_t gps{};
};

GpsdSource::GpsdSource(std::string host, std::string port)
    : data_(std::make_unique<Data>()), host_(std::move(host)), port_(std::move(port)) {
    Connect();
}

GpsdSource::~GpsdSource() {
    Disconnect();
}

int GpsdSource::Fd() const {
    return connected_ ? static_cast<int>(data_->gps.gps_fd) : -1;
}

void GpsdSource::Connect() {
    // Set before the attempt, so both failure returns below leave a time for the next one.
    nextTry_ = std::chrono::steady_clock::now() + kRetryInterval;
    if (gps_open(host_.c_str(), port_.c_str(), &data_->gps) != 0) {
        std::fprintf(stderr, "navsim: gpsd at %s:%s not reachable: %s\n", host_.c_str(),
                     port_.c_str(), gps_errstr(errno));
        return;
    }
    if (gps_stream(&data_->gps, WATCH_ENABLE | WATCH_JSON, nullptr) != 0) {
        // Closed here because Disconnect acts only once connected_ is set.
        gps_close(&data_->gps);
        return;
    }
    connected_ = true;
}

void GpsdSource::Disconnect() {
    if (connected_) {
        gps_stream(&data_->gps, WATCH_DISABLE, nullptr);
        gps_close(&data_->gps);
        connected_ = false;
    }
}

int GpsdSource::MsUntilRetry() const {
    if (connected_) {
        return -1;
    }
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        nextTry_ - std::chrono::steady_clock::now());
    return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

void GpsdSource::Service() {
    if (connected_) {
        ReadWaiting();
    } else if (MsUntilRetry() == 0) {
        Connect();
    }
}

void GpsdSource::ReadWaiting() {
    while (gps_waiting(&data_->gps, 0)) {
        // What this read brought, and nothing older, decides.
        data_->gps.set = 0;
        const int got = gps_read(&data_->gps, nullptr, 0);
        if (got == 0) {
            break;
        }
        if (got < 0) {
            LoseConnection();
            return;
        }
        if ((data_->gps.set & MODE_SET) != 0) {
            Take(ReportFrom(data_->gps));
        }
    }
}

void GpsdSource::LoseConnection() {
    std::fprintf(stderr, "navsim: gpsd connection lost\n");
    Disconnect();
    fix_.valid = false;
    fixes_ = track::LiveFixes{};
    // The time set by the last attempt may be long past; without a new one the next Service would
    // try at once.
    nextTry_ = std::chrono::steady_clock::now() + kRetryInterval;
}

void GpsdSource::Take(const track::LiveReport& report) {
    if (!fixes_.Take(report)) {
        return;
    }
    fix_ = fixes_.Current();
    // A lost fix replaces the current one but adds nothing to the trail.
    if (!fix_.valid) {
        return;
    }
    fixTime_ = std::chrono::steady_clock::now();
    trail_.push_back(fix_.where);
    if (trail_.size() > kTrailPoints) {
        trail_.pop_front();
    }
}

track::Fix GpsdSource::At(double) {
    track::Fix fix = fix_;
    // Only the returned copy is voided: six seconds after the last fix it is invalid, while fix_
    // stays as it was.
    if (fix.valid && std::chrono::steady_clock::now() - fixTime_ > kFixLifetime) {
        fix.valid = false;
    }
    return fix;
}

std::vector<track::LonLat> GpsdSource::Route() const {
    return {trail_.begin(), trail_.end()};
}

}  // namespace ks::navsim
