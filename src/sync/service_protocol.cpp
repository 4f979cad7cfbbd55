#include "sync/service_protocol.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "data/language_module.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/secret_mask.h"

namespace ks {

const ServiceErrorName kServiceErrorNames[] = {
    {"OffLine", -5, kTextServiceOffline},         {"WrongVersion", -6, kTextVersionTooOld},
    {"NoLogin", -7, kTextCookiesRefused},         {"WrongLogin", -8, kTextTooManyLogins},
    {"NoDatabase", -9, kTextUnknownError},        {"NoEMailAddress", -10, kTextNoEMailAddress},
    {"NoSecurityCode", -11, kTextNoSecurityCode}, {"WrongCredentials", -12, kTextWrongCredentials},
    {"NoAccount", -13, kTextAccountUnconfirmed},  {"WrongAccount", -14, kTextAccountDisabled},
    {"NoCountry", -15, kTextTooFewParameters},    {"WrongCountry", -16, kTextWrongParameters},
    {"NoType", -17, kTextTooFewParameters},       {"WrongType", -18, kTextWrongParameters},
    {"NoLongitude", -19, kTextTooFewParameters},  {"NoLatitude", -20, kTextTooFewParameters},
    {"NoFile", -21, kTextNoPoisAvailable},        {"NoLocations", -21, kTextNoPoisAvailable},
};
const std::size_t kServiceErrorNameCount = std::size(kServiceErrorNames);

namespace {

char16_t g_infoText[kInfoTextChars];
std::vector<std::string> g_secrets;

struct OtherCode {
    int code;
    int text;
};
constexpr OtherCode kOtherCodes[] = {
    {kServiceOk, kTextUnknownError},
    {kServiceUnexpectedReply, kTextUnknownError},
    {kServiceNoConnection, kTextCannotConnect},
    {kServiceEmptyReply, kTextNoResponse},
    {kServiceProxyAuthFailed, kTextProxyRefused},
};

bool EqualsNoCaseAscii(const char* a, const char* b) {
    for (; *a != 0 && *b != 0; ++a, ++b) {
        char x = *a, y = *b;
        if (x >= 'A' && x <= 'Z')
            x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z')
            y = static_cast<char>(y - 'A' + 'a');
        if (x != y)
            return false;
    }
    return *a == *b;
}

// Returned when no field is left, so callers get a terminated string and need no null check.
char g_emptyField[1] = {0};

void MaskSecrets(std::string& bytes) {
    for (const std::string& secret : g_secrets)
        MaskSecret(bytes, secret);
}

}  // namespace

int ServiceMessageText(int code) {
    for (const ServiceErrorName& e : kServiceErrorNames)
        if (e.code == code)
            return e.text;
    for (const OtherCode& o : kOtherCodes)
        if (o.code == code)
            return o.text;
    return kTextUnknownError;
}

const char16_t* InfoText() {
    return g_infoText;
}

void ClearInfoText() {
    g_infoText[0] = 0;
    for (std::string& s : g_secrets)
        std::fill(s.begin(), s.end(), '\0');
    g_secrets.clear();
}

void AddSecretToMask(std::string_view secret) {
    g_secrets.emplace_back(secret);
}

int ServiceRequest(WindowHandle owner, std::u16string_view path) {
    if (!InternetSessionIsOpen())
        return kServiceNoConnection;
    int fetched = FetchServicePath(owner, path);
    if (fetched != 0)
        return fetched;
    if (ReplyBuffer.data == nullptr)
        return kServiceEmptyReply;
    const std::int32_t length = ReplyBuffer.length;
    const char* status = NextReplyField();
    // Whole words are compared, so "SUCCESS" does not catch "SUCCESS_WITH_INFO" although it is
    // tested first.
    if (EqualsNoCaseAscii(status, "SUCCESS"))
        return kServiceOk;
    if (EqualsNoCaseAscii(status, "SUCCESS_WITH_INFO")) {
        ReadTextField(g_infoText);
        return kServiceOkWithInfo;
    }
    if (EqualsNoCaseAscii(status, "ERROR_WITH_INFO")) {
        ReadTextField(g_infoText);
        return kServiceErrorWithInfo;
    }
    if (EqualsNoCaseAscii(status, "ERROR"))
        return ParseErrorName();
    // Reading the status word moved the cursor, and SaveErrorInfo writes from the cursor on;
    // without the rewind the start of the reply would be lacking in the file.
    ReplyBuffer.cursor = ReplyBuffer.data;
    ReplyBuffer.length = length;
    SaveErrorInfo();
    return kServiceUnexpectedReply;
}

// The result points into the reply buffer, so it must be used or copied before ReleaseReply. For
// "SUCCESS\r12\r" (11 bytes) the first call returns "SUCCESS" and leaves 3 bytes, the second
// returns "12" and leaves 0, and the third returns the empty field. A last field without a
// carriage return ends at the zeros kept after the data.
const char* NextReplyField() {
    if (ReplyBuffer.length <= 0 || ReplyBuffer.cursor == nullptr)
        return g_emptyField;
    char* start = reinterpret_cast<char*>(ReplyBuffer.cursor);
    while (ReplyBuffer.length > 0) {
        std::uint8_t byte = *ReplyBuffer.cursor;
        ++ReplyBuffer.cursor;
        --ReplyBuffer.length;
        if (byte == '\r') {
            ReplyBuffer.cursor[-1] = 0;
            break;
        }
    }
    return start;
}

char16_t* ReadTextField(char16_t* destination, std::size_t destChars) {
    const char* field = NextReplyField();
    CopyCut(destination, destChars, Cp1252ToUtf16(std::string_view(field)));
    return destination;
}

std::int32_t ReadNumberField() {
    // An empty or non-numeric field gives 0, and "12abc" gives 12. Where long is wider than 32
    // bits, the tests below clamp instead of letting the cast change the value.
    long value = std::strtol(NextReplyField(), nullptr, 10);
    if (value > INT32_MAX)
        return INT32_MAX;
    if (value < INT32_MIN)
        return INT32_MIN;
    return static_cast<std::int32_t>(value);
}

int ParseErrorName() {
    const char* name = NextReplyField();
    for (const ServiceErrorName& e : kServiceErrorNames)
        if (EqualsNoCaseAscii(name, e.name))
            return e.code;
    return kServiceUnexpectedReply;
}

void SaveErrorInfo() {
    if (ReplyBuffer.data == nullptr)
        return;
    std::string bytes(reinterpret_cast<const char*>(ReplyBuffer.cursor),
                      static_cast<std::size_t>(ReplyBuffer.length));
    MaskSecrets(bytes);
    static_cast<void>(WriteOwnerOnlyFile(ErrorInfoPath(), bytes));  // a copy for diagnosis only
}

int ShowServiceMessage(int code, WindowHandle owner, std::u16string_view caption) {
    if ((code == kServiceOkWithInfo || code == kServiceErrorWithInfo) && g_infoText[0] != 0) {
        unsigned icon = code == kServiceOkWithInfo ? kMbIconInformation : kMbIconError;
        return ShowMessageBox(owner, g_infoText, caption, kMbOk | icon);
    }
    if (code == kServiceNoConnection && !TransportFailureReason().empty()) {
        std::u16string text(LoadText(ServiceMessageText(code)));
        text += u"\n\n";
        text += TransportFailureReason();
        return ShowMessageBox(owner, text, caption, kMbOk | kMbIconError);
    }
    return ShowMessageBox(owner, LoadText(ServiceMessageText(code)), caption, kMbOk | kMbIconError);
}

std::u16string PercentEncode(std::u16string_view value) {
    static constexpr char16_t kHex[] = u"0123456789ABCDEF";
    std::u16string out;
    // The value is encoded from its Windows-1252 bytes, so "é" (0xE9) becomes "%E9" and a space
    // "%20". The unsigned type keeps the index into kHex from going negative for bytes above 127.
    for (unsigned char c : Utf16ToCp1252(value)) {
        bool plain = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                     c == '-' || c == '_' || c == '.' || c == '~';
        if (plain) {
            out += static_cast<char16_t>(c);
        } else {
            out += u'%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

}  // namespace ks
