#include "service.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <random>

namespace spotbank {
namespace {

constexpr int kMaxBatch = 100;
constexpr const char* kOverlayFolder = "/Files/";
constexpr const char* kImageFolder = "/Overlays/";

ServiceReply TextReply(std::string body) {
    ServiceReply r;
    r.body = std::move(body);
    return r;
}

// Errors travel in the body: ErrorReply("NoLogin") gives "ERROR", "NoLogin", each followed by a
// carriage return. The reply's status is left at its default.
ServiceReply ErrorReply(const std::string& name) {
    return TextReply(Fields({"ERROR", name}));
}

ServiceReply Page(int status, const std::string& title) {
    ServiceReply r;
    r.status = status;
    r.contentType = "text/html";
    r.body = "<html><head><title>" + title + "</title></head><body><h1>" + title +
             "</h1></body></html>\r\n";
    return r;
}

// A value of the query; absent when the name is missing or empty.
std::optional<std::string> Param(const ServiceRequest& r, const std::string& name) {
    auto it = r.params.find(name);
    // An empty value counts as missing, so "CountryID=" earns NoCountry and not WrongCountry.
    if (it == r.params.end() || it->second.empty()) {
        return std::nullopt;
    }
    return it->second;
}

enum class Number { kMissing, kBad, kGood };

// value may be used only after kGood: for "12x" it has already been set to 12 when the result is
// kBad.
Number NumberParam(const ServiceRequest& r, const std::string& name, long& value) {
    auto text = Param(r, name);
    if (!text) {
        return Number::kMissing;
    }
    auto [p, ec] = std::from_chars(text->data(), text->data() + text->size(), value);
    return ec == std::errc() && p == text->data() + text->size() ? Number::kGood : Number::kBad;
}

// The error names of an ID field: absent, or not a known ID.
struct IdField {
    const char* missing;
    const char* wrong;
};
constexpr IdField kCountryField{"NoCountry", "WrongCountry"};
constexpr IdField kTypeField{"NoType", "WrongType"};

// The error a numeric ID field earns, or nullptr when it names a known ID.
template <typename Known>
const char* IdFieldError(const ServiceRequest& r, const std::string& name, const IdField& field,
                         long& id, Known known) {
    // Text that is no number and a number the store does not know earn the same error: both
    // "CountryID=abc" and an unknown ID give WrongCountry. On nullptr the checked value is in id.
    switch (NumberParam(r, name, id)) {
        case Number::kMissing:
            return field.missing;
        case Number::kBad:
            return field.wrong;
        case Number::kGood:
            break;
    }
    return known(id) ? nullptr : field.wrong;
}

std::string NewSessionToken() {
    // Four random values, each printed as eight hex digits, give a token of 32 characters. The
    // padding with zeros keeps that length fixed, and part has one more byte for the ending zero.
    std::random_device rd;
    std::string token;
    for (int i = 0; i < 4; ++i) {
        char part[9];
        std::snprintf(part, sizeof part, "%08x", static_cast<unsigned>(rd()));
        token += part;
    }
    return token;
}

std::string Lower(std::string s) {
    std::transform(s.begin(), s.end(), s.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return s;
}

// The status word and, after "ERROR", the error name in lower case.
std::string LowerCaseStatus(const std::string& body) {
    // "ERROR", "NoLogin" becomes "error", "nologin", with the carriage returns kept. After any
    // other status word the rest is left as it is, so names and paths in a successful reply do not
    // change.
    const std::size_t first = body.find('\r');
    std::string status = body.substr(0, first);
    std::string out = Lower(status);
    if (first == std::string::npos) {
        return out;
    }
    std::string rest = body.substr(first);
    if (status == "ERROR") {
        // rest begins with a carriage return, so the search for the end of the error name starts
        // at 1. If there is none, the name runs to the end of the text.
        const std::size_t second = rest.find('\r', 1);
        rest = "\r" + Lower(rest.substr(1, second == std::string::npos ? second : second - 1)) +
               (second == std::string::npos ? "" : rest.substr(second));
    }
    return out + rest;
}

}  // namespace

std::string Fields(std::initializer_list<std::string> fields) {
    std::string out;
    for (const std::string& f : fields) {
        out += f;
        out += '\r';
    }
    return out;
}

std::string Service::OverlayFilePath(long countryId, long typeId) {
    // The + 1 skips the leading slash of the folder: country 49 and type 7 give "Files/49/7.ov2".
    // Both the reply to an overlay request and the check in OverlayFile rely on this form.
    return std::string(kOverlayFolder + 1) + std::to_string(countryId) + "/" +
           std::to_string(typeId) + ".ov2";
}

ServiceReply Service::Handle(const ServiceRequest& request) {
    // Looked up before the session or the path is examined, so a fault can also meet a log on or a
    // path that does not exist.
    std::optional<Fault> fault = faults_.Take(request.path);
    if (!fault) {
        return Usual(request);
    }
    ServiceReply r;
    // Slow, stalled and lower-case replies call Usual, so the request takes full effect: a session
    // is opened or an upload stored. The other kinds return made-up replies and leave sessions and
    // uploads as they were.
    switch (fault->kind) {
        case FaultKind::kError:
            return ErrorReply(fault->text);
        case FaultKind::kErrorInfo:
            return TextReply(Fields({"ERROR_WITH_INFO", fault->text}));
        case FaultKind::kSuccessInfo:
            return TextReply(Fields({"SUCCESS_WITH_INFO", fault->text}));
        case FaultKind::kRaw:
            return TextReply(fault->text);
        case FaultKind::kHtml:
            r = Page(200, "Welcome to the network of Hotel Example");
            // Page always writes a closing body tag, so the search finds a place for the extra
            // paragraph.
            r.body.insert(r.body.find("</body>"), "<p>Please log on to use the internet.</p>");
            return r;
        case FaultKind::kEmpty:
            return TextReply("");
        case FaultKind::kNotFound:
            return Page(404, "Not Found");
        case FaultKind::kProxyAuth:
            r = Page(407, "Proxy Authentication Required");
            r.headers.emplace("Proxy-Authenticate", "Basic realm=\"Spotbank\"");
            return r;
        case FaultKind::kStatus:
            r = TextReply(fault->text);
            // A fault without a positive status falls back to 500.
            r.status = fault->status > 0 ? fault->status : 500;
            return r;
        case FaultKind::kSlow:
        case FaultKind::kStall:
            r = Usual(request);
            r.timing = fault->kind == FaultKind::kSlow ? ReplyTiming::kSlow : ReplyTiming::kStall;
            r.delayMs = fault->ms;
            return r;
        case FaultKind::kEndless:
            // Starts like a good reply, so a client learns only from the endless filler that
            // something is wrong.
            r = TextReply(Fields({"SUCCESS"}));
            r.timing = ReplyTiming::kEndless;
            return r;
        case FaultKind::kLowerCase:
            r = Usual(request);
            r.body = LowerCaseStatus(r.body);
            return r;
    }
    return Usual(request);
}

ServiceReply Service::Usual(const ServiceRequest& request) {
    const std::string& path = request.path;
    if (path == "/logon") {
        return LogOn(request);
    }
    if (path.rfind(kOverlayFolder, 0) == 0) {
        return OverlayFile(path.substr(1));
    }
    if (path.rfind(kImageFolder, 0) == 0) {
        return Image(path.substr(std::string(kImageFolder).size()));
    }
    // The requests of a logged-on session: each path once, with what answers it.
    using Handler = ServiceReply (*)(Service&, const ServiceRequest&, const std::string& email);
    struct SessionPath {
        std::string_view path;
        Handler handle;
    };
    static constexpr SessionPath kSessionPaths[] = {
        {"/logoff",
         [](Service& s, const ServiceRequest& r, const std::string&) { return s.LogOff(r); }},
        {"/countries",
         [](Service& s, const ServiceRequest&, const std::string&) { return s.Countries(); }},
        {"/categories",
         [](Service& s, const ServiceRequest&, const std::string&) { return s.Categories(); }},
        {"/types", [](Service& s, const ServiceRequest&, const std::string&) { return s.Types(); }},
        {"/overlay", [](Service& s, const ServiceRequest& r,
                        const std::string&) { return s.OverlayRequest(r); }},
        {"/upload", [](Service& s, const ServiceRequest& r,
                       const std::string& email) { return s.Upload(r, email); }},
    };
    for (const SessionPath& entry : kSessionPaths) {
        if (path != entry.path) {
            continue;
        }
        const std::string email = SessionEmail(request.session);
        if (email.empty()) {
            return ErrorReply("NoLogin");
        }
        return entry.handle(*this, request, email);
    }
    return Page(404, "Not Found");
}

std::string Service::SessionEmail(const std::string& session) {
    std::lock_guard lock(sessionsMutex_);
    auto it = sessions_.find(session);
    // Returns a copy made under the lock, so the caller's address stays valid if another request
    // logs the session off.
    return it == sessions_.end() ? std::string() : it->second;
}

ServiceReply Service::LogOn(const ServiceRequest& request) {
    auto email = Param(request, "EMailAddress");
    if (!email) {
        return ErrorReply("NoEMailAddress");
    }
    auto code = Param(request, "SecurityCode");
    if (!code) {
        return ErrorReply("NoSecurityCode");
    }
    auto account = store_.FindAccount(*email);
    // An unknown address and a wrong code give the same error. The account's state is looked at
    // only after the code has matched, so NoAccount and WrongAccount appear only with the right
    // code.
    if (!account || account->code != *code) {
        return ErrorReply("WrongCredentials");
    }
    if (account->state == AccountState::kUnconfirmed) {
        return ErrorReply("NoAccount");
    }
    if (account->state == AccountState::kDisabled) {
        return ErrorReply("WrongAccount");
    }
    ServiceReply r = TextReply(Fields({"SUCCESS"}));
    r.newSession = NewSessionToken();
    // Locked only for the insertion, after the store lookup. Earlier sessions of the same account
    // stay open, since each log on adds a token of its own.
    std::lock_guard lock(sessionsMutex_);
    sessions_[r.newSession] = *email;
    return r;
}

ServiceReply Service::LogOff(const ServiceRequest& request) {
    std::lock_guard lock(sessionsMutex_);
    // Usual has already found this session. Erasing a token that another request removed in the
    // meantime does nothing.
    sessions_.erase(request.session);
    return TextReply(Fields({"SUCCESS"}));
}

ServiceReply Service::Countries() {
    // A copy of the list, so the count in front and the records after it agree. Clients read the
    // fields by position: one country with ID 49 gives SUCCESS, 1, 49 and its name.
    const auto list = store_.Countries();
    std::string body = Fields({"SUCCESS", std::to_string(list.size())});
    for (const Country& c : list) {
        body += Fields({std::to_string(c.id), c.name});
    }
    return TextReply(std::move(body));
}

ServiceReply Service::Categories() {
    const auto list = store_.Categories();
    std::string body = Fields({"SUCCESS", std::to_string(list.size())});
    for (const Category& c : list) {
        // The parent comes after the name here, unlike in the seed file, where it comes before.
        body += Fields({std::to_string(c.id), c.name, std::to_string(c.parentId)});
    }
    return TextReply(std::move(body));
}

ServiceReply Service::Types() {
    const auto list = store_.Types();
    std::string body = Fields({"SUCCESS", std::to_string(list.size())});
    for (const OverlayType& t : list) {
        // Here the name goes first and the ID second, the other way round from countries and
        // categories.
        body += Fields({t.name, std::to_string(t.id), std::to_string(t.categoryId),
                        std::to_string(t.redLightCamera), std::to_string(t.speedCamera),
                        std::to_string(t.sectionCamera), std::to_string(t.speedLimit),
                        std::to_string(t.described)});
    }
    return TextReply(std::move(body));
}

ServiceReply Service::OverlayRequest(const ServiceRequest& request) {
    long country = 0, type = 0;
    // The country is checked before the type, so a request with both wrong reports the country.
    if (const char* error = IdFieldError(request, "CountryID", kCountryField, country,
                                         [this](long id) { return store_.HasCountry(id); })) {
        return ErrorReply(error);
    }
    if (const char* error = IdFieldError(request, "TypeID", kTypeField, type,
                                         [this](long id) { return store_.HasType(id); })) {
        return ErrorReply(error);
    }
    // Both IDs are known by now; NoFile means that just this pair has no overlay.
    if (!store_.HasOverlay(country, type)) {
        return ErrorReply("NoFile");
    }
    // Only the path is sent, without a leading slash; the client fetches the file with a second
    // request, which OverlayFile answers.
    return TextReply(Fields({"SUCCESS", OverlayFilePath(country, type)}));
}

ServiceReply Service::Upload(const ServiceRequest& request, const std::string& email) {
    long number = 0, country = 0;
    // A Number that is missing, malformed or below 1 counts as a batch without locations.
    if (NumberParam(request, "Number", number) != Number::kGood || number < 1) {
        return ErrorReply("NoLocations");
    }
    // Checked before the loop, so an oversized Number is refused without looking at a single
    // location.
    if (number > kMaxBatch) {
        return TextReply(Fields(
            {"ERROR_WITH_INFO", "At most " + std::to_string(kMaxBatch) + " locations at once"}));
    }
    if (const char* error = IdFieldError(request, "CountryID", kCountryField, country,
                                         [this](long id) { return store_.HasCountry(id); })) {
        return ErrorReply(error);
    }
    // Locations are gathered here and stored only when all have passed, so one bad location
    // rejects the whole batch.
    std::vector<UploadedPoi> pois;
    for (long i = 0; i < number; ++i) {
        // The numbered parameters count from 0: Number=2 needs STA0, TID0, LON0 and LAT0, and the
        // same four names ending in 1.
        const std::string n = std::to_string(i);
        UploadedPoi p;
        p.index = i;
        if (NumberParam(request, "STA" + n, p.action) != Number::kGood) {
            return ErrorReply("NoLocations");
        }
        if (p.action != 1 && p.action != 2) {
            return TextReply(
                Fields({"ERROR_WITH_INFO",
                        "Location " + n + " has the unknown action " + std::to_string(p.action)}));
        }
        if (const char* error = IdFieldError(request, "TID" + n, kTypeField, p.typeId,
                                             [this](long id) { return store_.HasType(id); })) {
            return ErrorReply(error);
        }
        if (NumberParam(request, "LON" + n, p.longitude) != Number::kGood) {
            return ErrorReply("NoLongitude");
        }
        if (NumberParam(request, "LAT" + n, p.latitude) != Number::kGood) {
            return ErrorReply("NoLatitude");
        }
        pois.push_back(p);
    }
    store_.AddUploads(email, country, std::move(pois));
    return TextReply(Fields({"SUCCESS"}));
}

ServiceReply Service::OverlayFile(const std::string& path) {
    // Files/<country>/<type>.ov2
    long country = 0, type = 0;
    char tail[8] = {};
    // The two numbers and the tail are read first, then the path is rebuilt from them and
    // compared. That refuses other spellings of the same numbers, such as "Files/049/7.ov2", and
    // anything after the extension. The 7 in the format leaves room for the ending zero in tail.
    if (std::sscanf(path.c_str(), "Files/%ld/%ld%7s", &country, &type, tail) == 3 &&
        std::string(tail) == ".ov2" && path == OverlayFilePath(country, type)) {
        if (auto bytes = store_.Overlay(country, type)) {
            ServiceReply r = TextReply(std::move(*bytes));
            r.contentType = "application/octet-stream";
            return r;
        }
    }
    return Page(404, "Not Found");
}

ServiceReply Service::Image(const std::string& name) {
    // The name is passed to the store just as it stands in the path; a name without an image gets
    // the 404 page.
    if (auto bytes = store_.Image(name)) {
        ServiceReply r = TextReply(std::move(*bytes));
        r.contentType = "image/bmp";
        return r;
    }
    return Page(404, "Not Found");
}

}  // namespace spotbank
