/*
 * Lets the navigator answer a call, then damages the text or its delivery according to the
 * configured fault. The navigator handles the request in every case, so its effects remain even
 * when the answer is garbled or never sent.
 */
#include "fault_injection.h"

#include "exchange.h"

namespace ks::navsim {
namespace {

bool FaultApplies(const Options& options, const std::vector<std::string>& fields) {
    if (options.fault == Fault::kNone) {
        return false;
    }
    const std::string request = fields.empty() ? std::string() : fields[0];
    // An empty faultRequest applies the fault to every request.
    return options.faultRequest.empty() || options.faultRequest == request;
}

Delivery DeliveryUnder(Fault fault) {
    switch (fault) {
        case Fault::kNoAnswer:
            return Delivery::kNever;
        case Fault::kSlowAnswer:
            return Delivery::kLater;
        default:
            return Delivery::kNow;
    }
}

}  // namespace

FaultedAnswer AnswerWithFaults(Navigator& navigator, const Options& options,
                               const std::vector<std::string>& fields, double driveSeconds) {
    const Fault fault = FaultApplies(options, fields) ? options.fault : Fault::kNone;
    // Set on every call, so that a negative status does not linger after a faulted one.
    navigator.SetNegativeStatus(fault == Fault::kNegativeStatus);
    std::vector<std::string> answer = navigator.Handle(fields, driveSeconds);
    if (fault == Fault::kMalformed) {
        // One field too many makes the answer malformed while its format stays valid.
        answer.emplace_back("malformed");
    }
    FaultedAnswer out;
    out.text =
        fault == Fault::kGarbled ? std::string("garbled answer\n") : FormatExchangeFields(answer);
    out.delivery = DeliveryUnder(fault);
    return out;
}

}  // namespace ks::navsim
