/*
 * Passes failed registry writes to one program-wide sink and drops them while none is set.
 */
#include "data/store_failures.h"

namespace ks {
namespace {
StoreFailureSink g_sink = nullptr;
}

void SetStoreFailureSink(StoreFailureSink sink) {
    g_sink = sink;
}

void ReportStoreFailure(std::string_view what, long result) {
    if (g_sink != nullptr) {
        g_sink(what, result);
    }
}

}  // namespace ks
