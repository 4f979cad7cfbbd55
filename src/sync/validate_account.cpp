/*
 * Checks a typed e-mail address and security code against the service and keeps them if it accepts
 * them. The order is fixed: open the session, check the texts, log on, log off, save. Any failure
 * shows a message and returns kValidateRefused, and once the session is open every way out closes
 * it.
 */
#include "sync/validate_account.h"

#include <string.h>

#include <string_view>

#include "data/language_module.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"

namespace ks {
namespace {

constexpr int kNoEMailAddressCode = -10;
constexpr int kNoSecurityCodeCode = -11;

// A string view must not be built from a null pointer, so null becomes an empty view and is
// handled like a missing text.
std::u16string_view View(const char16_t* text) {
    return text != nullptr ? std::u16string_view(text) : std::u16string_view();
}

}  // namespace

int ValidateAccount(Settings& settings, WindowHandle owner, const char16_t* eMailAddress,
                    const char16_t* securityCode, const char16_t* versionText, int* serviceResult) {
    int ignored = 0;
    // Binding to a local when the caller passed null lets the code below write the result without
    // checking.
    int& result = serviceResult != nullptr ? *serviceResult : ignored;
    const std::u16string_view caption = LoadShortText(kTextSynchronization);
    if (OpenInternetSession(settings) == 0) {
        result = kServiceNoConnection;
        ShowMessageBox(owner, LoadText(kTextCannotConnect), caption, kMbOk | kMbIconError);
        return kValidateRefused;
    }
    std::u16string_view address = View(eMailAddress);
    std::u16string_view code = View(securityCode);
    if (address.empty() || code.empty()) {
        // With both texts missing, the address is reported: -10.
        result = address.empty() ? kNoEMailAddressCode : kNoSecurityCodeCode;
        ShowMessageBox(owner, LoadText(kTextEnterCredentials), caption, kMbOk | kMbIconWarning);
        CloseInternetSession();
        return kValidateRefused;
    }
    result = LogOn(owner, address, code, View(versionText), settings.Language);
    if (result != kServiceOk && result != kServiceOkWithInfo) {
        ShowServiceMessage(result, owner, caption);
        CloseInternetSession();
        return kValidateRefused;
    }
    // The logon served as the test, so it is ended before anything is stored or shown.
    LogOff();
    if (result == kServiceOkWithInfo)
        ShowServiceMessage(result, owner, caption);
    // An account the service accepted but the device could not keep is not validated: the
    // stored one stays, in memory as in the registry.
    char16_t storedAddress[kEMailAddressChars];
    char16_t storedCode[kSecurityCodeChars];
    // Cut to the field sizes first, so the registry and the settings receive the same text.
    CopyCut(storedAddress, address);
    CopyCut(storedCode, code);
    const long stored = SaveCredentials(storedAddress, storedCode);
    if (stored == kRegOk) {
        CopyCut(settings.EMailAddress, FieldView(storedAddress));
        CopyCut(settings.SecurityCode, FieldView(storedCode));
    }
    // Wiped on success and failure alike, after its last use; unlike memset, this call is not
    // optimised away.
    explicit_bzero(storedCode, sizeof storedCode);
    if (stored != kRegOk) {
        // Replaces the service's success code, so the caller does not read success from a refused
        // result.
        result = kServiceUnexpectedReply;
        ShowMessageBox(owner, LoadText(kTextNotStored), caption, kMbOk | kMbIconError);
        CloseInternetSession();
        return kValidateRefused;
    }
    ShowMessageBox(owner, LoadText(kTextValidated), caption, kMbOk);
    CloseInternetSession();
    return kValidateAccepted;
}

}  // namespace ks
