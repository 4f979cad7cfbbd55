/*
 * Holds the faults that tests switch on and decides which one, if any, a request gets. Text from
 * the command line is parsed into a Fault, added to the list in FaultSwitches, and taken from
 * there by request path. Taking a fault also uses it up, so skip and times count down inside the
 * list. Add, Clear and Take lock the same mutex, so they may be called from different threads.
 */
#include "faults.h"

#include <charconv>
#include <utility>

namespace spotbank {
namespace {

// Serves both directions of lookup. A kind left out of it cannot be switched on by name and shows
// as "?".
const std::pair<const char*, FaultKind> kKinds[] = {
    {"error", FaultKind::kError},
    {"error-info", FaultKind::kErrorInfo},
    {"success-info", FaultKind::kSuccessInfo},
    {"raw", FaultKind::kRaw},
    {"html", FaultKind::kHtml},
    {"empty", FaultKind::kEmpty},
    {"not-found", FaultKind::kNotFound},
    {"proxy-auth", FaultKind::kProxyAuth},
    {"status", FaultKind::kStatus},
    {"slow", FaultKind::kSlow},
    {"stall", FaultKind::kStall},
    {"endless", FaultKind::kEndless},
    {"lower-case", FaultKind::kLowerCase},
};

// The whole string has to be a number within int: "5x", "+5", " 5" and the empty string all fail.
// On failure v may already have changed, as "5x" stores 5.
bool ToInt(const std::string& s, int& v) {
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return !s.empty() && ec == std::errc() && p == s.data() + s.size();
}

}  // namespace

std::optional<FaultKind> FaultKindByName(const std::string& name) {
    for (const auto& [n, k] : kKinds) {
        if (name == n) {
            return k;
        }
    }
    return std::nullopt;
}

const char* FaultKindName(FaultKind kind) {
    for (const auto& [n, k] : kKinds) {
        if (k == kind) {
            return n;
        }
    }
    return "?";
}

// Splits at commas, so a path or text cannot contain one. When it returns false, fault may be
// partly filled and should be dropped.
bool ParseFaultText(const std::string& faultText, Fault& fault, std::string& reason) {
    fault = {};
    std::size_t start = 0;
    bool first = true;
    // The equals sign lets an empty last part through: "" is reported as an unknown fault and
    // "slow," as a bad setting. For "slow,ms=200", 11 characters long, start goes 0, 5, 12 and the
    // loop ends.
    while (start <= faultText.size()) {
        std::size_t comma = faultText.find(',', start);
        if (comma == std::string::npos) {
            comma = faultText.size();
        }
        const std::string part = faultText.substr(start, comma - start);
        start = comma + 1;
        if (first) {
            first = false;
            auto kind = FaultKindByName(part);
            if (!kind) {
                reason = "unknown fault '" + part + "'";
                return false;
            }
            fault.kind = *kind;
            continue;
        }
        // Only the first equals sign splits, so a value may hold more of them.
        const std::size_t eq = part.find('=');
        const std::string key = part.substr(0, eq);
        const std::string value = eq == std::string::npos ? "" : part.substr(eq + 1);
        int* number = key == "ms"       ? &fault.ms
                      : key == "status" ? &fault.status
                      : key == "skip"   ? &fault.skip
                      : key == "times"  ? &fault.times
                                        : nullptr;
        if (key == "path") {
            fault.path = value;
        } else if (key == "text") {
            // The null test comes first because ToInt writes through the pointer. times may be -1
            // or at least 1, the other numbers 0 or more.
            fault.text = value;
        } else if (number == nullptr || !ToInt(value, *number) ||
                   (number == &fault.times ? *number == 0 || *number < -1 : *number < 0)) {
            reason = "bad fault setting '" + part + "'";
            return false;
        }
    }
    return true;
}

void FaultSwitches::Add(const Fault& f) {
    std::lock_guard lock(mutex_);
    faults_.push_back(f);
}

void FaultSwitches::Clear() {
    std::lock_guard lock(mutex_);
    faults_.clear();
}

std::optional<Fault> FaultSwitches::Take(const std::string& path) {
    std::lock_guard lock(mutex_);
    for (auto it = faults_.begin(); it != faults_.end(); ++it) {
        // A plain prefix test: "/types" also matches "/types2", and an empty path matches every
        // request.
        if (path.rfind(it->path, 0) != 0) {
            continue;
        }
        // A skipped request ends the search, so later faults do not get it either. With skip=1 and
        // times=2 the first request passes, the second and third get the fault, and it is then
        // gone.
        if (it->skip > 0) {
            --it->skip;
            return std::nullopt;
        }
        // Copied before the count changes, because erase destroys the entry. A times of -1 is
        // never counted down.
        Fault f = *it;
        if (it->times > 0 && --it->times == 0) {
            faults_.erase(it);
        }
        return f;
    }
    return std::nullopt;
}

}  // namespace spotbank
