#pragma once
// The account check behind the Validate button of the synchronisation settings and the sync
// tool's "validate": log on and off with the typed address and code, and keep them when the
// service accepted them.

#include <cstdint>

#include "platform/message_box.h"

namespace ks {

struct Settings;

// Result of ValidateAccount.
inline constexpr int kValidateAccepted = 1;  // stored in settings and saved; close the dialog
inline constexpr int kValidateRefused = 0;   // a message was shown; nothing stored

// Opens and closes the session itself and shows every message (captions "Synchronization").
// On acceptance the texts go into settings' EMailAddress and SecurityCode and are saved with
// SaveCredentials; otherwise the stored ones stay. serviceResult, when given, receives the
// service's code (or -3 when no session opened, -11 / -10 for a missing text).
[[nodiscard]] int ValidateAccount(Settings& settings, WindowHandle owner,
                                  const char16_t* eMailAddress, const char16_t* securityCode,
                                  const char16_t* versionText, int* serviceResult = nullptr);

}  // namespace ks
