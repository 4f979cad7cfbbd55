#pragma once
// The real parts of the program behind start-up: catalogue, POI set, detection cycle.

#include "app/startup.h"

namespace ks {

ProgramParts RealProgramParts();

}  // namespace ks
