#pragma once
// The security code and the proxy password pass through this process's memory: no core dump
// may carry them to disk, and no other process of the user may read them by ptrace or /proc.

namespace ks {

// Core dumps off (soft and hard limit 0) and the process not dumpable. True when both held.
bool KeepSecretsOutOfDumps();

}  // namespace ks
