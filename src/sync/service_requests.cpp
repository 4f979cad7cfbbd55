/*
 * Builds the service's request paths, sends them and turns the replies into lists, files or result
 * codes. Stored paths are unscrambled and given their query; ServiceRequest then checks the status
 * word and the fields are read in the service's order. Overlay and image files carry no status
 * word, so they are fetched with FetchServicePath, checked for error pages and written through a
 * temporary file. All requests share one reply buffer, so whatever is needed from a reply must be
 * copied out before it is released or the next request starts.
 */
#include "sync/service_requests.h"

#include <cstring>
#include <memory>
#include <string>

#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_constants.h"
#include "sync/service_protocol.h"

namespace ks {
namespace {

constexpr std::size_t kPathChars = 64;
// Appended to the full destination path, which puts the temporary file in the same folder as the
// file it is to replace.
constexpr std::u16string_view kTemporarySuffix = u".part";

std::u16string StoredPath(ServiceText which) {
    char16_t path[kPathChars];
    UnscrambleServiceText(which, path, kPathChars);
    return std::u16string(FieldView(path));
}

// Empty, or a "Not Found" page before the first zero byte: the service has no such file.
bool ReplyHoldsNoFile() {
    if (ReplyBuffer.data == nullptr || ReplyBuffer.length <= 0)
        return true;
    // The view is built without a length and ends at the first zero; the zeros kept after the data
    // bound it for a reply that has none.
    std::string_view text(reinterpret_cast<const char*>(ReplyBuffer.data));
    return text.find(kNotFoundMarker) != std::string_view::npos;
}

// A web page (a hotel's log-on page, a proxy's error page) where a file belongs: it must not
// replace an overlay. No overlay record type is "<".
bool ReplyIsWebPage() {
    // Needs a reply buffer that is not null: callers ask ReplyHoldsNoFile first.
    const auto* at = reinterpret_cast<const char*>(ReplyBuffer.data);
    const auto* end = at + ReplyBuffer.length;
    while (at < end && (*at == ' ' || *at == '\t' || *at == '\r' || *at == '\n'))
        ++at;
    return at < end && *at == '<';
}

// Fills a fresh list record; records past the end of the reply are not made, so that a count
// larger than the reply holds cannot fill memory.
bool ReplyHasMore() {
    return ReplyBuffer.length > 0;
}

// Reads a count and then that many records, each by one call of fill, which must take exactly the
// fields of one record or all later ones shift. "SUCCESS\r2\r5\rA\r7\rB\r" gives two countries, 5
// "A" and 7 "B". A count of zero or less gives none. The list is emptied before the request, so it
// is empty after a failed one.
template <typename T, typename Fill>
int ReadList(ServiceText path, ItemList<T>* list, Fill fill) {
    ItemListClear(list);
    int result = ServiceRequest(0, StoredPath(path));
    if (result == kServiceOk) {
        std::int32_t count = ReadNumberField();
        for (std::int32_t i = 0; i < count && ReplyHasMore(); ++i) {
            T record{};
            fill(record);
            if (ItemListAppend(list, record) == 0)
                break;
        }
    }
    ReleaseReply();
    return result;
}

// "//a/b" becomes "a/b"; a path of slashes alone becomes empty, which DownloadOverlay rejects.
void CutPathServiceName(std::u16string& path) {
    std::size_t start = path.find_first_not_of(u'/');
    path.erase(0, start == std::u16string::npos ? path.size() : start);
}

}  // namespace

bool IsSafeServiceName(std::u16string_view name) {
    if (name.empty())
        return false;
    if (name.find_first_of(u"\\/:") != std::u16string_view::npos)
        return false;
    if (name.find(u"..") != std::u16string_view::npos)
        return false;
    // Control characters include the zero character, which would end the name early wherever it is
    // used as a terminated string.
    for (char16_t c : name)
        if (c < 0x20)
            return false;
    return true;
}

int LogOn(WindowHandle owner, std::u16string_view eMailAddress, std::u16string_view securityCode,
          std::u16string_view versionText, std::int32_t language) {
    std::u16string code = PercentEncode(securityCode);
    std::string codeBytes = Utf16ToCp1252(securityCode);
    // Registered before the request, because ServiceRequest may save an unexpected reply that
    // repeats the code. Both forms are needed: "a b" is sent as "a%20b", and a reply could hold
    // either.
    AddSecretToMask(codeBytes);
    AddSecretToMask(Utf16ToCp1252(code));
    std::fill(codeBytes.begin(), codeBytes.end(), '\0');
    const std::u16string logOnPath = StoredPath(ServiceText::kLogOnPath);
    const std::u16string address = PercentEncode(eMailAddress);
    const std::u16string version = PercentEncode(versionText);
    std::u16string path = FormatText(
        u"%s?EMailAddress=%s&SecurityCode=%s&Version=%s&Language=%d",
        {std::u16string_view(logOnPath), std::u16string_view(address), std::u16string_view(code),
         std::u16string_view(version), static_cast<int>(language)});
    // FormatText has already put the code into path, which can itself be overwritten only once the
    // request has been made.
    std::fill(code.begin(), code.end(), u'\0');
    int result = ServiceRequest(owner, path);
    std::fill(path.begin(), path.end(), u'\0');
    ReleaseReply();
    return result;
}

int LogOff() {
    int result = ServiceRequest(0, StoredPath(ServiceText::kLogOffPath));
    ReleaseReply();
    return result;
}

int GetCountries(ItemList<Country>* list) {
    return ReadList(ServiceText::kCountriesPath, list, [](Country& c) {
        c.ID = ReadNumberField();
        ReadTextField(c.Name);
    });
}

int GetTypeCategories(ItemList<TypeCategory>* list) {
    return ReadList(ServiceText::kCategoriesPath, list, [](TypeCategory& c) {
        c.ID = ReadNumberField();
        ReadTextField(c.Name);
        c.ParentID = ReadNumberField();
    });
}

int GetTypes(ItemList<OverlayType>* list) {
    // Any number but 0 counts as set and is stored as 1.
    auto flag = [] { return ReadNumberField() != 0 ? 1 : 0; };
    return ReadList(ServiceText::kTypesPath, list, [&](OverlayType& t) {
        // The reset comes before the fields are read, so that it cannot overwrite what the service
        // sent.
        ResetOverlayType(t, kResetAllSettings);
        t.ImageIndex = 1;
        ReadTextField(t.Name);
        t.ID = ReadNumberField();
        t.CategoryID = ReadNumberField();
        t.RedLightCamera = flag();
        t.SpeedCamera = flag();
        t.SectionCamera = flag();
        t.SpeedLimit = ReadNumberField();
        t.Described = flag();
    });
}

int WriteReplyToFile(std::u16string_view destination) {
    std::u16string temporary(destination);
    temporary += kTemporarySuffix;
    std::unique_ptr<File> file = Fs().Open(temporary, OpenMode::kCreateTruncate);
    if (file == nullptr)
        return 0;
    const auto length = static_cast<std::size_t>(ReplyBuffer.length);
    // A short write, say 4096 of 5000 bytes, makes whole false; the rename is then skipped and the
    // temporary file deleted.
    bool whole = file->Write(ReplyBuffer.data, length) == static_cast<std::int64_t>(length);
    // Destroys the file object first, so that it no longer holds the file when it is renamed or
    // deleted.
    file.reset();
    if (whole && Fs().Rename(temporary, destination))
        return 1;
    Fs().Delete(temporary);
    return 0;
}

// Takes two requests: the first reply names the overlay's path on the service, the second is the
// file itself.
int DownloadOverlay(std::int32_t countryID, std::int32_t typeID, std::u16string_view destination) {
    const std::u16string overlayPath = StoredPath(ServiceText::kOverlayPath);
    std::u16string request = FormatText(
        u"%s?CountryID=%d&TypeID=%d",
        {std::u16string_view(overlayPath), static_cast<int>(countryID), static_cast<int>(typeID)});
    int result = ServiceRequest(0, request);
    if (result != kServiceOk) {
        ReleaseReply();
        return result;
    }
    char16_t filePath[kOverlayPathChars];
    ReadTextField(filePath);
    ReleaseReply();
    std::u16string path(FieldView(filePath));
    CutPathServiceName(path);
    // IsSafeServiceName would not do here, since this path may contain folders; only an empty path
    // and ".." are refused.
    if (path.empty() || path.find(u"..") != std::u16string::npos)
        return kServiceUnexpectedReply;
    // A transfer that failed (or was cut off at the size limit) is no "no file": saying done
    // would leave the user with the old overlay unknowingly.
    if (const int fetched = FetchServicePath(0, path); fetched != 0) {
        ReleaseReply();
        return fetched == kFetchProxyAuthFailed ? kServiceProxyAuthFailed : kServiceNoConnection;
    }
    result = kServiceOk;
    // The "no file" test must come first: a "Not Found" page that starts with "<" would otherwise
    // count as a web page and give -2 instead of 0.
    if (!ReplyHoldsNoFile() && (ReplyIsWebPage() || WriteReplyToFile(destination) == 0))
        result = kServiceUnexpectedReply;
    ReleaseReply();
    return result;
}

int DownloadOverlayImage(std::u16string_view imageName, std::u16string_view destination) {
    std::u16string name(imageName);
    for (char16_t& c : name)
        c = c == u' ' ? u'_' : FoldCase(c);
    // Checked before the encoding, which would turn "/" into "%2F" and hide it from the test.
    if (!IsSafeServiceName(name))
        return 0;
    std::u16string path(kImageFolderOnService);
    path += PercentEncode(name);
    if (FetchServicePath(0, path) != 0) {
        ReleaseReply();
        return 0;
    }
    // A page kept as the image would never be fetched again: only missing images are.
    int written = 0;
    if (!ReplyHoldsNoFile() && !ReplyIsWebPage())
        written = WriteReplyToFile(destination);
    ReleaseReply();
    return written;
}

int UploadRecordedPois(ItemList<RecordedPoi>* pois, std::int32_t countryID,
                       const Settings& settings, ProgressBar* progress) {
    const int count = ItemListCount(pois);
    if (progress != nullptr)
        progress->SetRange(0, count);
    // Decides both what is sent and what is removed at the end, so the two cannot differ. POIs
    // whose type is unknown or has no category above 0 stay in the list.
    auto sent = [&](const RecordedPoi& poi) {
        const OverlayType* type = FindTypeById(settings.Types, poi.typeID);
        return type != nullptr && type->CategoryID > 0;
    };
    std::u16string parameters;
    int j = 0;
    int result = kServiceOk;
    const std::u16string uploadPath = StoredPath(ServiceText::kUploadPath);
    for (int k = 0; k < count; ++k) {
        // Catches a failed batch at the next POI; a failure of the last batch is caught after the
        // loop. Any result but 0 stops the upload, "success with info" included.
        if (result != kServiceOk)
            return result;
        if (progress != nullptr)
            progress->SetPosition(k);
        const RecordedPoi& poi = *ItemListAt(pois, k);
        if (sent(poi)) {
            parameters +=
                FormatText(u"&STA%d=%d&TID%d=%d&LON%d=%d&LAT%d=%d",
                           {j, static_cast<int>(poi.action), j, static_cast<int>(poi.typeID), j,
                            static_cast<int>(poi.longitude), j, static_cast<int>(poi.latitude)});
            ++j;
        }
        // Sends a full batch, or the remainder at the end of the list even if the last POI itself
        // is not sent. Seven POIs to send make batches of 5 and 2, each numbered from 0 again.
        if (j == kUploadBatchSize || (k == count - 1 && j > 0)) {
            std::u16string request =
                FormatText(u"%s?Number=%d&CountryID=%d",
                           {std::u16string_view(uploadPath), j, static_cast<int>(countryID)});
            request += parameters;
            result = ServiceRequest(0, request);
            ReleaseReply();
            parameters.clear();
            j = 0;
        }
    }
    if (result != kServiceOk)
        return result;
    // Runs backwards, so that a removal does not shift the entries still to be visited. It is
    // reached only when every batch succeeded; after a failure the list is unchanged.
    for (int k = count - 1; k >= 0; --k)
        if (sent(*ItemListAt(pois, k)))
            ItemListRemoveAt(pois, k);
    return kServiceOk;
}

}  // namespace ks
