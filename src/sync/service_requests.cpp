/*
 * Turns each operation of the web service into a request path, sends it, and reads the answer from
 * the one ReplyBuffer that the functions here share. Because of that sharing the order is fixed:
 * send, take the fields or bytes out, then ReleaseReply, before a second request starts. List
 * requests go through ReadList, which gives either a full list or an empty one. Downloads check
 * the received bytes by their structure before WriteReplyToFile lets them replace a file. The
 * refusal functions keep service types away from the files of the own and local overlays.
 */
#include "sync/service_requests.h"

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/settings.h"
#include "platform/byte_order.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_constants.h"
#include "sync/service_protocol.h"

namespace ks {
namespace {

constexpr std::size_t kPathChars = 64;
constexpr std::u16string_view kTemporarySuffix = u".part";

// Returns a string of its own, not a view of the stack buffer, so callers can pass views of the
// result to FormatText while they hold it.
std::u16string StoredPath(ServiceText which) {
    char16_t path[kPathChars];
    UnscrambleServiceText(which, path, kPathChars);
    return std::u16string(FieldView(path));
}

constexpr int kStatusOk = 200;
constexpr int kStatusNotFound = 404;
constexpr std::int32_t kOwnOverlayID = 0;

// The service has no such file: an empty reply, or a "Not Found" page before the first zero
// byte, with a status that says as much. Any other status is a failure of the transfer.
bool ReplyHoldsNoFile() {
    if (ReplyBuffer.status != kStatusOk && ReplyBuffer.status != kStatusNotFound)
        return false;
    if (ReplyBuffer.data == nullptr || ReplyBuffer.length <= 0)
        return true;
    // Built without a length, the view runs to the first zero byte, so marker text further inside
    // binary data does not count. A 404 whose text lacks the marker gives false here, and since
    // ReplyIs wants 200, DownloadOverlay then reports an unexpected reply.
    std::string_view text(reinterpret_cast<const char*>(ReplyBuffer.data));
    return text.find(kNotFoundMarker) != std::string_view::npos;
}

// Only a whole file of the kind asked for, sent as a success, may replace a good one: an error
// page, a redirect, a packed or cut body never does.
template <typename Check>
bool ReplyIs(Check isKind) {
    return ReplyBuffer.status == kStatusOk && ReplyBuffer.data != nullptr &&
           isKind(ReplyBuffer.data, static_cast<std::size_t>(ReplyBuffer.length));
}

// The fields of one record. Each must be in the reply: a list that ends before its count is a
// cut reply, not a shorter list.
class RecordFields {
  public:
    std::int32_t Number() {
        Need();
        return ReadNumberField();
    }
    template <std::size_t N>
    void Text(char16_t (&destination)[N]) {
        Need();
        ReadTextField(destination);
    }
    bool Complete() const { return complete_; }

  private:
    // Looks at what is left before the read takes its field, and latches: once one field was
    // missing, later calls cannot make the record complete again.
    void Need() { complete_ = complete_ && ReplyBuffer.length > 0; }
    bool complete_ = true;
};

// fill(record, fields) makes one record and says whether to keep it. Records come only from
// fields actually received, so the count cannot fill memory with records of nothing.
template <typename T, typename Fill>
int ReadList(ServiceText path, ItemList<T>* list, Fill fill) {
    // Clearing first means a failed request cannot leave the caller with records of an earlier
    // call. With the clearing at the end, any result other than kServiceOk comes with an empty
    // list.
    ItemListClear(list);
    int result = ServiceRequest(0, StoredPath(path));
    if (result == kServiceOk) {
        const std::int32_t count = ReadNumberField();
        // Tested before the loop, so an oversized count is refused without reading a record. A
        // count of zero or below skips the loop and gives an empty list with kServiceOk.
        if (count > kMaxListRecords)
            result = kServiceUnexpectedReply;
        for (std::int32_t i = 0; i < count && result == kServiceOk; ++i) {
            T record{};
            RecordFields fields;
            const bool keep = fill(record, fields);
            // Completeness is tested first, so a half-read record is never appended. A complete
            // record that fill declines is skipped without failing the list. With a count of 3 but
            // fields for only 2 records, the third finds nothing left, the result becomes
            // kServiceUnexpectedReply and the first two are cleared as well.
            if (!fields.Complete() || (keep && ItemListAppend(list, record) == 0))
                result = kServiceUnexpectedReply;
        }
        if (result != kServiceOk)
            ItemListClear(list);
    }
    ReleaseReply();
    return result;
}

// Strips the leading slashes only: "//a/b" becomes "a/b". A path of nothing but slashes becomes
// empty, which DownloadOverlay refuses.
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
    // Matches two dots anywhere, so a name such as "a..b" is refused too.
    if (name.find(u"..") != std::u16string_view::npos)
        return false;
    // This also catches a zero character inside the view, which would end the name early wherever
    // it is used as zero-terminated text.
    for (char16_t c : name)
        if (c < 0x20)
            return false;
    return true;
}

int LogOn(WindowHandle owner, std::u16string_view eMailAddress, std::u16string_view securityCode,
          std::u16string_view versionText, std::int32_t language) {
    std::u16string code = PercentEncode(securityCode);
    std::string codeBytes = Utf16ToCp1252(securityCode);
    // Both spellings are registered before the request is made, because the path carries the
    // percent-encoded one, which differs from the plain one wherever a character had to be
    // encoded.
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
    // The path has its own copy by now; FormatText read code through a view, so this cannot move
    // above it. The path in turn is overwritten only after the request that needs it.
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

// Each read takes the next field of the reply, so the order of the reads in these record lambdas
// is the order of the fields in the service's format and must not be rearranged.
int GetCountries(ItemList<Country>* list) {
    return ReadList(ServiceText::kCountriesPath, list, [](Country& c, RecordFields& fields) {
        c.ID = fields.Number();
        fields.Text(c.Name);
        return true;
    });
}

int GetTypeCategories(ItemList<TypeCategory>* list) {
    return ReadList(ServiceText::kCategoriesPath, list, [](TypeCategory& c, RecordFields& fields) {
        c.ID = fields.Number();
        fields.Text(c.Name);
        c.ParentID = fields.Number();
        return true;
    });
}

int GetTypes(ItemList<OverlayType>* list) {
    return ReadList(ServiceText::kTypesPath, list, [](OverlayType& t, RecordFields& fields) {
        auto flag = [&] { return fields.Number() != 0 ? 1 : 0; };
        // Has to come before the reads: it sets the members the reply does not carry, and would
        // wipe the received ones if it ran later.
        ResetOverlayType(t, kResetAllSettings);
        t.ImageIndex = 1;
        fields.Text(t.Name);
        t.ID = fields.Number();
        t.CategoryID = fields.Number();
        t.RedLightCamera = flag();
        t.SpeedCamera = flag();
        t.SectionCamera = flag();
        t.SpeedLimit = fields.Number();
        t.Described = flag();
        // Decided after all fields are read, so that the next record starts at the right place
        // even when this one is dropped. Without a catalogue the local overlays are not compared
        // here; RefreshCatalogue does that afterwards through DropRefusedServiceTypes.
        return !IsRefusedServiceType(t, nullptr);
    });
}

bool IsRefusedServiceType(const OverlayType& type, const ItemList<OverlayType>* catalogue) {
    if (type.ID <= 0 || type.Name[0] == 0)
        return true;
    // File names are compared rather than type names, since what matters is which file a download
    // would replace.
    const std::u16string file = OverlayFileName(FieldView(type.Name), type.ID);
    if (EqualsNoCase(file, OverlayFileName(kOwnOverlayName, kOwnOverlayID)))
        return true;
    for (int i = 0; i < ItemListCount(catalogue); ++i) {
        const OverlayType& known = *ItemListAt(catalogue, i);
        // Only catalogue entries with an ID of 0 or below count. Those with positive IDs came from
        // the service, and comparing them would refuse a type merely for being listed again.
        if (known.ID <= 0 && EqualsNoCase(file, OverlayFileName(FieldView(known.Name), known.ID)))
            return true;
    }
    return false;
}

// Gives the same answers as calling IsRefusedServiceType with the catalogue for each type, but
// looks names up in a set. For 2000 types and 50 local overlays that is 2000 lookups instead of up
// to 100,000 comparisons. The folding must agree with EqualsNoCase for the two to match.
std::vector<bool> RefusedServiceTypes(const ItemList<OverlayType>* types,
                                      const ItemList<OverlayType>* catalogue) {
    // The local files once, folded: a reply may list thousands of types.
    auto folded = [](std::u16string text) {
        for (char16_t& c : text)
            c = FoldCase(c);
        return text;
    };
    std::set<std::u16string> localFiles;
    for (int i = 0; i < ItemListCount(catalogue); ++i) {
        const OverlayType& known = *ItemListAt(catalogue, i);
        if (known.ID <= 0)
            localFiles.insert(folded(OverlayFileName(FieldView(known.Name), known.ID)));
    }
    std::vector<bool> refused(static_cast<std::size_t>(ItemListCount(types)));
    for (int i = 0; i < ItemListCount(types); ++i) {
        const OverlayType& type = *ItemListAt(types, i);
        refused[static_cast<std::size_t>(i)] =
            IsRefusedServiceType(type, nullptr) ||
            localFiles.count(folded(OverlayFileName(FieldView(type.Name), type.ID))) != 0;
    }
    return refused;
}

void DropRefusedServiceTypes(ItemList<OverlayType>* fromService,
                             const ItemList<OverlayType>* catalogue) {
    const std::vector<bool> refused = RefusedServiceTypes(fromService, catalogue);
    // Runs from the end, so a removal shifts only entries already visited and refused[i] still
    // belongs to entry i. With entries 1 and 3 refused, taking out 3 first leaves 1 where it was.
    for (int i = ItemListCount(fromService) - 1; i >= 0; --i)
        if (refused[static_cast<std::size_t>(i)])
            ItemListRemoveAt(fromService, i);
}

// Walks the records from one to the next and accepts only when the last ends exactly at size. In
// 100 bytes, a first record of 60 leaves 40, so a second that claims 50 is refused. An empty file
// is refused by the final test.
bool IsOverlayFileBytes(const std::uint8_t* bytes, std::size_t size) {
    std::size_t at = 0;
    while (at < size) {
        if (size - at < kRecordHeaderBytes)
            return false;
        // A skipper record has a fixed size, so its length is not taken from the file; the records
        // after it are walked like any others.
        std::size_t length = kRecordHeaderBytes + kSkipperBodyBytes;
        const std::uint8_t type = bytes[at];
        if (type == kDeletedPoiRecord || type == kSimplePoiRecord || type == kExtendedPoiRecord) {
            length = GetLe32(bytes + at + 1);
            // The stored length includes the header. The lower bound comes first because the
            // unsigned subtraction after it would wrap for a smaller value, and it also guarantees
            // that the walk moves forward.
            if (length < kRecordHeaderBytes || length - kRecordHeaderBytes > kMaxRecordBodyBytes)
                return false;
        } else if (type != kSkipperRecord) {
            return false;
        }
        if (size - at < length)
            return false;
        at += length;
    }
    return size > 0;
}

bool IsBitmapFileBytes(const std::uint8_t* bytes, std::size_t size) {
    constexpr std::size_t kFileHeaderBytes = 14;
    constexpr std::uint32_t kCoreHeaderBytes = 12;  // the oldest form: 16-bit sizes
    constexpr std::uint32_t kInfoHeaderBytes = 40;
    constexpr std::uint32_t kLargestHeaderBytes = 124;
    constexpr std::uint32_t kUncompressed = 0, kRle8 = 1, kRle4 = 2, kBitFields = 3;
    // These 26 bytes cover each field read for the oldest header; the longer forms need the
    // further size test below before their fields are read.
    if (size < kFileHeaderBytes + kCoreHeaderBytes || bytes[0] != 'B' || bytes[1] != 'M')
        return false;
    const std::uint32_t pixelsAt = GetLe32(bytes + 10);
    const std::uint32_t headerBytes = GetLe32(bytes + kFileHeaderBytes);
    const std::uint8_t* header = bytes + kFileHeaderBytes;
    std::int64_t width = 0, height = 0;
    std::uint32_t planes = 0, bitsPerPixel = 0, compression = kUncompressed;
    if (headerBytes == kCoreHeaderBytes) {
        width = GetLe16(header + 4);
        height = GetLe16(header + 6);
        planes = GetLe16(header + 8);
        bitsPerPixel = GetLe16(header + 10);
    } else if (headerBytes >= kInfoHeaderBytes && headerBytes <= kLargestHeaderBytes &&
               size >= kFileHeaderBytes + kInfoHeaderBytes) {
        width = GetLeInt32(header + 4);
        height = GetLeInt32(header + 8);
        planes = GetLe16(header + 12);
        bitsPerPixel = GetLe16(header + 14);
        compression = GetLe32(header + 16);
    } else {
        return false;
    }
    // The 64-bit type matters here: the lowest 32-bit height has no positive counterpart in 32
    // bits.
    if (height < 0)
        height = -height;  // rows from the top
    const bool knownDepth = bitsPerPixel == 1 || bitsPerPixel == 4 || bitsPerPixel == 8 ||
                            bitsPerPixel == 16 || bitsPerPixel == 24 || bitsPerPixel == 32;
    if (width <= 0 || height == 0 || planes != 1 || !knownDepth ||
        pixelsAt < kFileHeaderBytes + headerBytes || pixelsAt >= size)
        return false;
    // The size of run-length rows depends on their content, so for these only the match of method
    // and depth is checked, not the amount of pixel data.
    if (compression == kRle8 || compression == kRle4)
        return bitsPerPixel == (compression == kRle8 ? 8u : 4u);
    if (compression != kUncompressed && compression != kBitFields)
        return false;
    // Rows are padded to a multiple of 4 bytes. A width of 10 at 24 bits gives (240 + 31) / 32 * 4
    // = 32 bytes for 30 bytes of pixels; with 5 rows, 160 bytes must follow pixelsAt.
    const std::int64_t rowBytes = (width * bitsPerPixel + 31) / 32 * 4;
    return rowBytes * height <= static_cast<std::int64_t>(size - pixelsAt);
}

// Does not look at what the reply contains; callers test it with ReplyIs first.
int WriteReplyToFile(std::u16string_view destination) {
    std::u16string temporary;
    std::unique_ptr<File> file = CreateTemporaryFile(destination, kTemporarySuffix, temporary);
    if (file == nullptr)
        return 0;
    const auto length = static_cast<std::size_t>(ReplyBuffer.length);
    bool whole = file->Write(ReplyBuffer.data, length) == static_cast<std::int64_t>(length);
    // Closes the file before it is moved over the destination. A short write skips the move and
    // ends in the deletion below.
    file.reset();
    if (whole && Fs().ReplaceFile(temporary, destination))
        return 1;
    Fs().Delete(temporary);
    return 0;
}

// Works in two transfers: the first reply names the file's path, the second is the file itself.
// The path is copied out before the first reply is released, as both use ReplyBuffer.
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
    // Separators inside the path are allowed, as the file may lie in a subfolder, which is why
    // IsSafeServiceName is not used here.
    if (path.empty() || path.find(u"..") != std::u16string::npos)
        return kServiceUnexpectedReply;
    // A transfer that failed (or was cut off at the size limit) is no "no file": saying done
    // would leave the user with the old overlay unknowingly.
    if (const int fetched = FetchServicePath(0, path); fetched != 0) {
        ReleaseReply();
        return fetched == kFetchProxyAuthFailed ? kServiceProxyAuthFailed : kServiceNoConnection;
    }
    result = kServiceOk;
    // The order of the tests matters: a missing file counts as done and leaves the destination
    // alone, and only other replies must pass the format check and be written.
    if (!ReplyHoldsNoFile() && (!ReplyIs(IsOverlayFileBytes) || WriteReplyToFile(destination) == 0))
        result = kServiceUnexpectedReply;
    ReleaseReply();
    return result;
}

int DownloadOverlayImage(std::u16string_view imageName, std::u16string_view destination) {
    std::u16string name(imageName);
    for (char16_t& c : name)
        // The service's image names were made with the device's narrower folding.
        c = c == u' ' ? u'_' : FoldCaseLatin1(c);
    // Checks the name after folding, in the form that goes into the request.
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
    if (ReplyIs(IsBitmapFileBytes))
        written = WriteReplyToFile(destination);
    ReleaseReply();
    return written;
}

int UploadRecordedPois(ItemList<RecordedPoi>* pois, std::int32_t countryID,
                       const Settings& settings, ProgressBar* progress) {
    const int count = ItemListCount(pois);
    if (progress != nullptr)
        progress->SetRange(0, count);
    // Decides both what is sent and what is removed at the end, so the two loops agree as long as
    // settings.Types stays the same during the upload.
    auto sent = [&](const RecordedPoi& poi) {
        const OverlayType* type = FindTypeById(settings.Types, poi.typeID);
        return type != nullptr && type->CategoryID > 0;
    };
    std::u16string parameters;
    int j = 0;
    int result = kServiceOk;
    const std::u16string uploadPath = StoredPath(ServiceText::kUploadPath);
    for (int k = 0; k < count; ++k) {
        // Stops after a failed batch. Nothing has been removed by then, so the list still holds
        // every POI, including those of batches that went up.
        if (result != kServiceOk)
            return result;
        if (progress != nullptr)
            progress->SetPosition(k);
        const RecordedPoi& poi = *ItemListAt(pois, k);
        if (sent(poi)) {
            // Collected apart from the head of the request, whose Number is known only once the
            // batch is closed. The index j starts at 0 again in each batch.
            parameters +=
                FormatText(u"&STA%d=%d&TID%d=%d&LON%d=%d&LAT%d=%d",
                           {j, static_cast<int>(poi.action), j, static_cast<int>(poi.typeID), j,
                            static_cast<int>(poi.longitude), j, static_cast<int>(poi.latitude)});
            ++j;
        }
        // Sends a full batch, or what is left at the last entry even if that entry itself is not
        // sent. Seven POIs to send give requests with Number=5 and Number=2; with none to send, j
        // stays 0 and no request is made.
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
    // Catches a failure of the last batch, which the test at the top of the loop no longer sees.
    if (result != kServiceOk)
        return result;
    for (int k = count - 1; k >= 0; --k)
        if (sent(*ItemListAt(pois, k)))
            ItemListRemoveAt(pois, k);
    return kServiceOk;
}

}  // namespace ks
