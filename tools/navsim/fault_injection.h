#pragma once
// The answer navsim gives a call once the fault options have had their say.

#include <string>
#include <vector>

#include "options.h"
#include "requests.h"

namespace ks::navsim {

enum class Delivery {
    kNow,
    kLater,  // after --slow-ms
    kNever,
};

struct FaultedAnswer {
    std::string text;  // what goes into the answer file
    Delivery delivery = Delivery::kNow;
};

// Asks navigator for the call's answer at the given drive time and spoils it as the options
// say when the fault applies to the call's request.
FaultedAnswer AnswerWithFaults(Navigator& navigator, const Options& options,
                               const std::vector<std::string>& fields, double driveSeconds);

}  // namespace ks::navsim
