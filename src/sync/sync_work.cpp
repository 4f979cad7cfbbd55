#include "sync/sync_work.h"

#include <string>

#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/overlay_files.h"
#include "data/recorded_poi_log.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/merge_catalogue.h"
#include "sync/service_protocol.h"

namespace ks {
namespace {

constexpr int kRefreshCountriesDone = 10;
constexpr int kRefreshCategoriesDone = 20;
constexpr int kRefreshTypesDone = 30;
constexpr int kRefreshImagesSpan = 40;
constexpr std::u16string_view kCopySuffix = u".part";
// Inside the work only: what the service sent could not be stored. Reported as -2, the
// service's code for a download not written completely, with a message of its own.
constexpr int kStoreFailed = -1000;

void Status(SyncProgress& progress, int text) {
    progress.SetStatusText(LoadText(text));
}

std::u16string_view ShortText(int id) {
    return LoadShortText(id);
}

// Starts the work: 0 or 1 logged on; else the result, with the session closed and the message
// shown.
int ConnectAndLogOn(Settings& settings, SyncProgress& progress, WindowHandle owner,
                    std::u16string_view versionText, bool& opened) {
    progress.SetRange(0, 100);
    Status(progress, kTextConnecting);
    opened = OpenInternetSession(settings) == 1;
    if (!opened) {
        ShowMessageBox(owner, LoadText(kTextCannotConnect), ShortText(kTextError),
                       kMbOk | kMbIconError);
        return kServiceUnexpectedReply;
    }
    Status(progress, kTextLoggingOn);
    int result = LogOn(owner, FieldView(settings.EMailAddress), FieldView(settings.SecurityCode),
                       versionText, settings.Language);
    if (result == kServiceOkWithInfo)
        ShowServiceMessage(result, owner, ShortText(kTextSynchronization));
    return result;
}

bool LoggedOn(int result) {
    return result == kServiceOk || result == kServiceOkWithInfo;
}

void DownloadMissingImages(const ItemList<OverlayType>* types, SyncProgress& progress) {
    const int n = ItemListCount(types);
    const std::u16string ownFiles = OwnFilesFolder();
    for (int i = 0; i < n; ++i) {
        progress.SetPosition(kRefreshTypesDone + (kRefreshImagesSpan * i) / n);
        const OverlayType& type = *ItemListAt(types, i);
        const std::u16string image = OverlayImageName(FieldView(type.Name), type.ID);
        const std::u16string path = JoinPath(ownFiles, image);
        // An image that does not come down leaves the overlay with the picture for none.
        if (FileSizeOrZero(path) == 0)
            static_cast<void>(DownloadOverlayImage(image, path));
    }
}

// Copies from over to through a temporary file beside it, so a failed copy leaves to as it was.
void ReplaceByCopy(std::u16string_view from, std::u16string_view to) {
    std::u16string temporary(to);
    temporary += kCopySuffix;
    if (Fs().Copy(from, temporary, false) && Fs().ReplaceFile(temporary, to))
        return;
    Fs().Delete(temporary);
}

int DownloadOne(const OverlayType& type, const Settings& settings, std::int32_t countryID,
                SyncProgress& progress) {
    progress.SetStatusText(FormatText(LoadText(kTextDownloadingOverlay), {FieldView(type.Name)}));
    progress.SetPosition(progress.Position() + 1);
    // A catalogue stored before such types were refused may still hold one: its file is not
    // the service's to write or delete.
    if (IsRefusedServiceType(type, settings.Types))
        return kServiceOk;
    const std::u16string mapFolder(FieldView(settings.MapFolder));
    const std::u16string destination =
        JoinPath(mapFolder, OverlayFileName(FieldView(type.Name), type.ID));
    int r = DownloadOverlay(countryID, type.ID, destination);
    if (r == kServiceNoPois) {
        Fs().Delete(destination);
        return kServiceOk;
    }
    if (r != kServiceOk)
        return r;
    const std::u16string image = OverlayImageName(FieldView(type.Name), type.ID);
    const std::u16string ownImage = JoinPath(OwnFilesFolder(), image);
    const std::u16string mapImage = JoinPath(mapFolder, image);
    if (FileSizeOrZero(ownImage) != FileSizeOrZero(mapImage))
        ReplaceByCopy(ownImage, mapImage);
    return kServiceOk;
}

int CountToSynchronize(const ItemList<OverlayType>* types) {
    int count = 0;
    for (int i = 0; i < ItemListCount(types); ++i)
        if (ItemListAt(types, i)->Synchronize != 0)
            ++count;
    return count;
}

// The work of a session: connects and logs on, runs work(logOnResult) while logged on and
// takes its result, logs off and closes, and shows a failure.
template <typename Work>
int InLoggedOnSession(Settings& settings, SyncProgress& progress, WindowHandle owner,
                      std::u16string_view versionText, Work work) {
    bool opened = false;
    int result = ConnectAndLogOn(settings, progress, owner, versionText, opened);
    if (!opened)
        return result;
    if (LoggedOn(result)) {
        result = work(result);
        LogOff();
    }
    CloseInternetSession();
    if (result == kStoreFailed) {
        ShowMessageBox(owner, LoadText(kTextNotStored), ShortText(kTextError),
                       kMbOk | kMbIconError);
        return kServiceUnexpectedReply;
    }
    if (result != kServiceOk)
        ShowServiceMessage(result, owner, ShortText(kTextError));
    return result;
}

// Countries, categories and types from the service, the missing images, and the user's
// settings merged in; the catalogue is replaced, and stored, only when everything came. One
// that cannot be stored is not taken either: memory and registry keep agreeing.
int RefreshCatalogue(Settings& settings, SyncProgress& progress) {
    auto* countries = ItemListCreate<Country>(kCountriesShape);
    auto* categories = ItemListCreate<TypeCategory>(kTypeCategoriesShape);
    auto* types = ItemListCreate<OverlayType>(kOverlayTypesShape);
    Status(progress, kTextReceivingCountries);
    int result = GetCountries(countries);
    if (result == kServiceOk) {
        progress.SetPosition(kRefreshCountriesDone);
        Status(progress, kTextReceivingCategories);
        result = GetTypeCategories(categories);
    }
    if (result == kServiceOk) {
        progress.SetPosition(kRefreshCategoriesDone);
        Status(progress, kTextReceivingTypes);
        result = GetTypes(types);
        DropRefusedServiceTypes(types, settings.Types);
    }
    if (result == kServiceOk) {
        progress.SetPosition(kRefreshTypesDone);
        Status(progress, kTextReceivingImages);
        DownloadMissingImages(types, progress);
        // Images that fail are left out, but not a catalogue the job's time cut short.
        if (SessionTimeRanOut())
            result = kServiceNoConnection;
    }
    if (result == kServiceOk) {
        Status(progress, kTextMerging);
        MergeCatalogue(settings.Types, types, &progress);
        std::swap(settings.Countries, countries);
        std::swap(settings.TypeCategories, categories);
        std::swap(settings.Types, types);
        if (SaveCatalogue(settings) != kRegOk) {
            std::swap(settings.Countries, countries);
            std::swap(settings.TypeCategories, categories);
            std::swap(settings.Types, types);
            result = kStoreFailed;
        }
    }
    ItemListDestroy(countries);
    ItemListDestroy(categories);
    ItemListDestroy(types);
    return result;
}

// The map's recorded POIs go up; the log keeps what did not, and what was recorded while the
// upload ran. result is the log-on's, kept when there is nothing to upload.
int UploadLog(Settings& settings, SyncProgress& progress, WindowHandle owner,
              std::int32_t countryID, int result) {
    const std::u16string mapFolder(FieldView(settings.MapFolder));
    auto* pois = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
    // A log that cannot be read leaves the list empty: nothing is uploaded, and the log
    // stays for the next time.
    static_cast<void>(ReadRecordedPois(mapFolder, kRecordedPoiLogName, pois));
    auto* uploaded = CopyRecordedPois(pois);
    if (uploaded == nullptr)
        ItemListClear(pois);  // without a copy, what went up could not be told
    if (ItemListCount(pois) > 0) {
        Status(progress, kTextUploading);
        progress.SetRange(0, ItemListCount(pois));
        // No lock is held over the network: the program and kerbsentry-log go on recording.
        result = UploadRecordedPois(pois, countryID, settings, &progress);
        if (result != kServiceOk)
            ShowServiceMessage(result, owner, ShortText(kTextSynchronization));
        else {
            // The upload left in pois what did not go up; exactly the rest leaves the log as
            // it is now. A log that cannot be rewritten keeps those entries, and they go up
            // once more.
            RemoveSameRecordedPois(uploaded, pois);
            static_cast<void>(RemoveUploadedRecordedPois(mapFolder, kRecordedPoiLogName, uploaded));
        }
    }
    ItemListDestroy(uploaded);
    ItemListDestroy(pois);
    return result;
}

}  // namespace

int RefreshWork(Settings& settings, SyncProgress& progress, WindowHandle owner,
                std::u16string_view versionText) {
    return InLoggedOnSession(settings, progress, owner, versionText,
                             [&](int) { return RefreshCatalogue(settings, progress); });
}

int SynchronizingWork(Settings& settings, SyncProgress& progress, WindowHandle owner,
                      std::int32_t countryID, const OverlayTree& tree,
                      std::u16string_view versionText) {
    return InLoggedOnSession(settings, progress, owner, versionText, [&](int logOn) {
        int result = UploadLog(settings, progress, owner, countryID, logOn);
        const int checked = CountToSynchronize(settings.Types);
        if (checked > 0) {
            progress.SetStatusText(u"");
            progress.SetRange(0, checked);
            progress.SetPosition(0);
            result = DownloadCheckedOverlays(tree, settings, countryID, progress);
        }
        return result;
    });
}

int DownloadCheckedOverlays(const OverlayTree& tree, const Settings& settings,
                            std::int32_t countryID, SyncProgress& progress) {
    for (int item : TreeItemsInDisplayOrder(tree)) {
        const std::uint32_t param = tree.items[static_cast<std::size_t>(item)].param;
        if (GetTreeCheck(tree, item) != 1 || TreeParamKind(param) != kTreeOverlayKind)
            continue;
        const OverlayType* type =
            ItemListAt(settings.Types, static_cast<int>(TreeParamIndex(param)));
        if (type == nullptr)
            continue;
        int r = DownloadOne(*type, settings, countryID, progress);
        if (r != kServiceOk)
            return r;
    }
    return kServiceOk;
}

}  // namespace ks
