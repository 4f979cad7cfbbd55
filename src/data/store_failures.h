#pragma once
// Registry writes that did not go through where the program carries on with what it holds in
// memory (a catalogue it could not save is still the one in use). Whoever keeps the program's
// trace installs a sink to hear of them; without one they go unheard.

#include <string_view>

#include "data/text_ids.h"

namespace ks {

// what names the write ("catalogue", "last used map"); result is the registry's.
using StoreFailureSink = void (*)(std::string_view what, long result);

// nullptr removes the sink.
void SetStoreFailureSink(StoreFailureSink sink);
void ReportStoreFailure(std::string_view what, long result);

}  // namespace ks
