/*
 * Each turn of the loop takes the waiting calls, has the navigator answer them, sends the delayed
 * answers that have fallen due, brings the picture and Navit's POI file up to date and then
 * sleeps. An answer goes out at once, joins a queue or is dropped, as the fault options decide.
 * The sleep lasts no longer than the nearest of the deadlines PollTimeout looks at, and what wakes
 * it is mostly acted on in the next turn. Edits to the map are noticed through two values, the
 * navigator's change counter and the map's signature, and the window and Navit each remember the
 * last pair they handled.
 */
#include "service_loop.h"

#include <poll.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>

#include "fault_injection.h"
#include "navit_fix.h"

namespace ks::navsim {
namespace {

using Clock = ServiceLoop::Clock;

// Without inotify the folder is looked at this often; with it, now and then all the same, in
// case an event was lost.
constexpr int kPollFallbackMs = 5;
constexpr int kRescanMs = 1000;
constexpr int kRedrawMs = 200;
constexpr int kMapCheckMs = 1000;

// A moment already past gives 0, because a negative timeout would make poll() wait without end.
// The upper bound keeps the count within an int.
int MsUntil(Clock::time_point when) {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(when - Clock::now()).count();
    return ms < 0 ? 0 : static_cast<int>(std::min<long long>(ms, 1 << 30));
}

// The descriptors of one poll() and where each stands; -1 for one not waited on.
struct PollSet {
    // One slot each for the folder watch, the window and gpsd; Add does not check the bound, so a
    // fourth descriptor needs a larger array.
    pollfd fds[3];
    nfds_t count = 0;

    int Add(int fd) {
        fds[count] = {fd, POLLIN, 0};
        return static_cast<int>(count++);
    }
    short Events(int index) const { return index >= 0 ? fds[index].revents : 0; }
};

bool WriteHostFile(const std::string& path, const std::string& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) {
        return false;
    }
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes the
    // buffer, so a full disk may show only here.
    return std::fclose(f) == 0 && written;
}

}  // namespace

// o_ refers to the caller's Options, which must outlive the loop. The route is copied from parts_,
// since the parameter has been moved from by then.
ServiceLoop::ServiceLoop(ServiceParts parts, const std::string& folder)
    : parts_(std::move(parts)), o_(parts_.options) {
    watch_.Watch(folder);
    view_.route = parts_.route;
}

// With a speedup of 2, ten seconds of real time are twenty seconds of the drive.
double ServiceLoop::DriveSeconds() const {
    return std::chrono::duration<double>(Clock::now() - started_).count() * o_.speedup;
}

// A negative quitAfter sets no limit; 0 ends the run before any call is handled.
bool ServiceLoop::QuotaReached() const {
    return o_.quitAfter >= 0 && handled_ >= o_.quitAfter;
}

void ServiceLoop::Run(const volatile sig_atomic_t& stop) {
    while (stop == 0) {
        Serve();
        AnswerDue();
        // Answers still waiting in the queue are sent before the loop ends, though no further
        // calls are handled meanwhile.
        if (QuotaReached() && delayed_.empty()) {
            return;
        }
        Redraw();
        if (!FollowNavit()) {
            std::fprintf(stderr, "navsim: Navit has ended\n");
            return;
        }
        if (!PollOnce()) {
            return;
        }
    }
}

void ServiceLoop::Serve() {
    for (IncomingCall& call : parts_.exchange.TakeCalls()) {
        // Tested before each call because one batch can pass the limit: with quitAfter at 3 and
        // five calls waiting, three are handled.
        if (QuotaReached()) {
            break;
        }
        Handle(std::move(call));
    }
}

void ServiceLoop::Handle(IncomingCall call) {
    FaultedAnswer answer = AnswerWithFaults(parts_.navigator, o_, call.fields, DriveSeconds());
    if (o_.verbose) {
        LogCall(call, answer.text);
    }
    // Counted before the delivery is chosen, so a call that is deliberately left unanswered also
    // uses up the quota.
    ++handled_;
    switch (answer.delivery) {
        case Delivery::kNever:
            return;
        case Delivery::kLater:
            // Every answer is delayed by the same slowMs, so appending keeps the queue ordered by
            // due time and AnswerDue need look only at the front.
            delayed_.push_back({Clock::now() + std::chrono::milliseconds(o_.slowMs),
                                std::move(call), std::move(answer.text)});
            return;
        case Delivery::kNow:
            if (!parts_.exchange.Answer(call, answer.text)) {
                std::fprintf(stderr, "navsim: cannot write the answer to %s\n",
                             call.fields.empty() ? "" : call.fields[0].c_str());
            }
            return;
    }
}

void ServiceLoop::LogCall(const IncomingCall& call, const std::string& answer) const {
    std::string shown;
    for (const std::string& f : call.fields) {
        shown += f + "|";
    }
    std::fprintf(stderr, "navsim: %s.%s.%s: %s -> %s", call.caller.c_str(), call.pid.c_str(),
                 call.seq.c_str(), shown.c_str(), answer.c_str());
}

void ServiceLoop::AnswerDue() {
    while (!delayed_.empty() && delayed_.front().due <= Clock::now()) {
        parts_.exchange.Answer(delayed_.front().call, delayed_.front().text);
        delayed_.pop_front();
    }
}

void ServiceLoop::Redraw() {
    if (parts_.window == nullptr || Clock::now() < nextRedraw_) {
        return;
    }
    nextRedraw_ = Clock::now() + std::chrono::milliseconds(kRedrawMs);
    // The order matters from here on: the overlays set the signature that goes into the picture,
    // and StatusLine reads the car's position from view_.
    RefreshOverlays();
    view_.car = parts_.navigator.FixAt(DriveSeconds());
    if (parts_.gpsd != nullptr) {
        view_.route = parts_.gpsd->Route();
    }
    view_.status = StatusLine();
    // A car standing still and an unchanged map need no new picture.
    const Picture picture{view_.status, std::llround(view_.car.where.lon * 1e6),
                          std::llround(view_.car.where.lat * 1e6), view_.route.size(),
                          mapSignature_};
    if (picture != shown_) {
        shown_ = picture;
        parts_.window->Show(view_);
    }
}

void ServiceLoop::RefreshOverlays() {
    const unsigned changes = parts_.navigator.MapChanges();
    // The timer finds changes made outside navsim, the counter those made by a request, at once.
    // mapChanges_ starts at the largest unsigned value, which differs from the navigator's initial
    // 0, so the first pass reads the map.
    if (parts_.map == nullptr || (Clock::now() < nextMapCheck_ && changes == mapChanges_)) {
        return;
    }
    nextMapCheck_ = Clock::now() + std::chrono::milliseconds(kMapCheckMs);
    std::string signature = parts_.map->Signature();
    if (signature != mapSignature_ || changes != mapChanges_) {
        mapSignature_ = std::move(signature);
        mapChanges_ = changes;
        view_.overlays = parts_.map->ReadAll();
    }
}

bool ServiceLoop::FollowNavit() {
    if (parts_.navit == nullptr) {
        return true;
    }
    const unsigned changes = parts_.navigator.MapChanges();
    if (Clock::now() < nextNavitCheck_ && changes == mirroredChanges_) {
        return true;
    }
    nextNavitCheck_ = Clock::now() + std::chrono::milliseconds(kMapCheckMs);
    if (parts_.navit->Gone()) {
        return false;
    }
    MirrorPoisToNavit();
    return true;
}

void ServiceLoop::MirrorPoisToNavit() {
    const unsigned changes = parts_.navigator.MapChanges();
    if (parts_.map == nullptr || o_.navitPois.empty()) {
        return;
    }
    std::string signature = parts_.map->Signature();
    // mirroredSignature_ is empty until a file has been written, and an empty optional equals no
    // string, so the first pass writes the file whatever the signature is.
    if (signature == mirroredSignature_ && changes == mirroredChanges_) {
        return;
    }
    // Navit may read the file at any moment: it is replaced whole, never rewritten in place.
    const std::string temporary = o_.navitPois + ".new";
    // The rename is tried only after a complete write. On failure the mirrored values stay as they
    // were, so a later pass tries again.
    if (!WriteHostFile(temporary, NavitPoiMap(parts_.map->ReadAll())) ||
        std::rename(temporary.c_str(), o_.navitPois.c_str()) != 0) {
        std::fprintf(stderr, "navsim: %s: cannot write the POIs for Navit\n", o_.navitPois.c_str());
        std::remove(temporary.c_str());
        return;
    }
    mirroredSignature_ = std::move(signature);
    mirroredChanges_ = changes;
    // Asked for only once the new file is in place, so that the redraw can find it.
    parts_.navit->Draw();
}

std::string ServiceLoop::StatusLine() const {
    if (!view_.car.valid) {
        return "no GPS fix";
    }
    char line[200];
    // snprintf cuts the line to 199 characters, so a very long map name pushes out the figures
    // after it.
    std::snprintf(line, sizeof line, "%s  %.0f km/h  %.0f deg  %ld calls",
                  parts_.map != nullptr ? parts_.map->Name().c_str() : "no map", view_.car.speedKmh,
                  view_.car.heading, handled_);
    return line;
}

// The shortest wait wins: with an active watch (1000 ms), a redraw due in 120 ms and an answer due
// in 50 ms, the result is 50. A negative retry time from gpsd is left out, as poll() would take it
// for no limit.
int ServiceLoop::PollTimeout() const {
    int timeout = watch_.Active() ? kRescanMs : kPollFallbackMs;
    if (!delayed_.empty()) {
        timeout = std::min(timeout, MsUntil(delayed_.front().due));
    }
    if (parts_.window != nullptr) {
        timeout = std::min(timeout, MsUntil(nextRedraw_));
    }
    if (parts_.gpsd != nullptr && parts_.gpsd->MsUntilRetry() >= 0) {
        timeout = std::min(timeout, parts_.gpsd->MsUntilRetry());
    }
    return timeout;
}

bool ServiceLoop::PollOnce() {
    MapWindow* window = parts_.window;
    GpsdSource* gpsd = parts_.gpsd;
    const int timeout = PollTimeout();
    PollSet set;
    const int watchIndex = watch_.Active() ? set.Add(watch_.Fd()) : -1;
    const int windowIndex = window != nullptr ? set.Add(window->Fd()) : -1;
    const int gpsdIndex = gpsd != nullptr && gpsd->Fd() >= 0 ? set.Add(gpsd->Fd()) : -1;
    // Events already read from the socket would not wake poll().
    if (window != nullptr && !window->HandleEvents()) {
        return false;
    }
    // A signal that interrupts the wait is no failure. The revents are still 0 then, so the checks
    // below find no events, and Run gets to look at stop.
    if (::poll(set.fds, set.count, timeout) < 0 && errno != EINTR) {
        std::perror("navsim: poll");
        return false;
    }
    if ((set.Events(watchIndex) & POLLIN) != 0) {
        RewatchWhenGone();
    }
    // poll() reports POLLHUP and POLLERR without being asked, and they go to HandleEvents too, so
    // that a lost connection does not wake the loop unnoticed.
    if ((set.Events(windowIndex) & (POLLIN | POLLHUP | POLLERR)) != 0 && !window->HandleEvents()) {
        return false;
    }
    // With a descriptor in the set, any event on it calls for service. Without one there is
    // nothing to wait on, and the retry time reaching 0 takes its place.
    if (gpsd != nullptr &&
        (gpsdIndex >= 0 ? set.Events(gpsdIndex) != 0 : gpsd->MsUntilRetry() == 0)) {
        gpsd->Service();
    }
    return true;
}

void ServiceLoop::RewatchWhenGone() {
    if (watch_.DrainFolderGone()) {
        // The folder went away: make it again and watch the new one.
        watch_.Watch(parts_.exchange.Prepare());
    }
}

}  // namespace ks::navsim
