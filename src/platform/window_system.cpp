/*
 * Holds the process-wide window system pointer and answers with a static windowless one while it
 * is null.
 */
#include "platform/window_system.h"

namespace ks {
namespace {
WindowSystem* g_current = nullptr;
}

WindowSystem& CurrentWindowSystem() {
    static NoWindowSystem none;
    return g_current != nullptr ? *g_current : none;
}

void SetCurrentWindowSystem(WindowSystem* ws) {
    g_current = ws;
}

}  // namespace ks
