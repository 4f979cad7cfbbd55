// The requests and the two kinds of work against spotbank-sim over loopback.

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "data/overlay_files.h"
#include "data/overlay_tree.h"
#include "data/recorded_poi_log.h"
#include "platform/text.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/service_requests.h"
#include "sync/sync_work.h"
#include "sync_peer_fixture.h"

namespace ks::test {
namespace {

// Stands in for the progress display: keeps the position so that it can be read back and drops
// everything else.
class NullProgress final : public SyncProgress {
  public:
    void SetRange(int, int) override {}
    void SetPosition(int p) override { position = p; }
    int Position() const override { return position; }
    void SetStatusText(std::u16string_view) override {}
    int position = 0;
};

// Each test starts with a fresh plain HTTP service; the HTTPS test replaces it with its own.
class ServiceSyncTest : public SyncPeerTest {
  protected:
    void SetUp() override { StartService(); }
    int LogOnAsDriver() {
        return LogOn(0, u"driver@example.org", u"4711-0815", u"1.0.0.0", kLanguageEnglish);
    }
    // The caller must destroy the list. Longitude rises and latitude falls by one per entry, so
    // each POI can be recognised: for i = 6 they are 1158006 and 4813994.
    ItemList<RecordedPoi>* Pois(int n, std::int32_t typeID) {
        auto* pois = ItemListCreate<RecordedPoi>(250, 100);
        for (int i = 0; i < n; ++i)
            ItemListAppend(pois,
                           MakeRecordedPoi(kRecordedPoiAdded, typeID, 1158000 + i, 4814000 - i));
        return pois;
    }
    // Needs no session opened by the test, so tests call it before Open. A failed ASSERT here
    // leaves only this helper, not the test that called it.
    void RefreshCatalogue() {
        NullProgress progress;
        ASSERT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), 0);
    }
    // The ids must already be in settings.Types, as the lookup result is used unchecked; call
    // RefreshCatalogue first. The flags are set before the tree is filled from the types, and the
    // categories are brought in line with them last.
    OverlayTree TreeChecking(std::initializer_list<std::int32_t> ids) {
        for (std::int32_t id : ids)
            FindTypeById(settings.Types, id)->Synchronize = 1;
        OverlayTree tree;
        FillOverlayTree(tree, settings.TypeCategories, settings.Types, 0);
        UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot);
        return tree;
    }
    std::string MapFile(std::u16string_view name) { return root.Get(JoinPath(kMapFolder, name)); }
};

TEST_F(ServiceSyncTest, EveryErrorNameArrivesWithItsCode) {
    ASSERT_TRUE(Open());
    // Runs through the program's own table, so a name added there is tested without a change here.
    // With times = 1 each fault is used up by its log on and cannot hide the next.
    for (std::size_t i = 0; i < kServiceErrorNameCount; ++i) {
        const ServiceErrorName& e = kServiceErrorNames[i];
        ASSERT_TRUE(
            service.SetFault({.kind = "error", .path = "/logon", .text = e.name, .times = 1}));
        EXPECT_EQ(LogOnAsDriver(), e.code) << e.name;
    }
    // A name outside the table must not be taken for a known error.
    ASSERT_TRUE(
        service.SetFault({.kind = "error", .path = "/logon", .text = "Unheard", .times = 1}));
    EXPECT_EQ(LogOnAsDriver(), kServiceUnexpectedReply);
    ASSERT_TRUE(
        service.SetFault({.kind = "success-info", .path = "/logon", .text = "Hello", .times = 1}));
    EXPECT_EQ(LogOnAsDriver(), kServiceOkWithInfo);
    EXPECT_EQ(std::u16string(InfoText()), u"Hello");
    ASSERT_TRUE(
        service.SetFault({.kind = "error-info", .path = "/logon", .text = "Nope", .times = 1}));
    EXPECT_EQ(LogOnAsDriver(), kServiceErrorWithInfo);
    EXPECT_EQ(std::u16string(InfoText()), u"Nope");
    // Replies in the service's own form, even unknown errors, must not be saved as a page; compare
    // the test with the html fault below.
    EXPECT_FALSE(root.Exists(u"\\My Documents\\Kerbsentry Files\\Error info.htm"));
}

TEST_F(ServiceSyncTest, ListsNeedTheLogOnsCookieAndLowerCaseRepliesAreAccepted) {
    ASSERT_TRUE(Open());
    // No log on yet, so there is no cookie to send.
    EXPECT_EQ(GetCountries(settings.Countries), -7);  // "NoLogin"
    ASSERT_EQ(LogOnAsDriver(), 0);
    // Without times the fault stays on until cleared, so it covers any further request for the
    // countries.
    ASSERT_TRUE(service.SetFault({.kind = "lower-case", .path = "/countries"}));
    EXPECT_EQ(GetCountries(settings.Countries), 0);
    ASSERT_EQ(ItemListCount(settings.Countries), 3);
    EXPECT_EQ(FieldView(ItemListAt(settings.Countries, 2)->Name), u"Switzerland");
    // Both faults are set for one path, so that the error name should come in lower case and still
    // be found in the table.
    ASSERT_TRUE(service.SetFault({.kind = "error", .path = "/categories", .text = "NoLogin"}));
    ASSERT_TRUE(service.SetFault({.kind = "lower-case", .path = "/categories"}));
    EXPECT_EQ(GetTypeCategories(settings.TypeCategories), -7);
}

TEST_F(ServiceSyncTest, PageThatIsNoServiceReplyIsKeptInErrorInfo) {
    ASSERT_TRUE(Open());
    ASSERT_EQ(LogOnAsDriver(), 0);
    // The log on comes before the fault and the fault is limited to one request, so the empty
    // reply below is tested on its own.
    ASSERT_TRUE(service.SetFault({.kind = "html", .path = "/countries", .times = 1}));
    EXPECT_EQ(GetCountries(settings.Countries), kServiceUnexpectedReply);
    std::string page = root.Get(u"\\My Documents\\Kerbsentry Files\\Error info.htm");
    EXPECT_NE(page.find("<html"), std::string::npos) << page;
    ASSERT_TRUE(service.SetFault({.kind = "empty", .path = "/countries", .times = 1}));
    EXPECT_EQ(GetCountries(settings.Countries), kServiceEmptyReply);
}

// Sent unencoded, the address would end at the & and arrive as "a", and a plus sign would be read
// as a space.
TEST_F(ServiceSyncTest, AddressAndCodeWithAmpersandPlusAndEqualsArriveIntact) {
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOn(0, u"a&b+c=d@example.org", u"s3cr&t+c=de", u"1.0.0.0", 9), 0);
    auto requests = service.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().Param("EMailAddress"), "a&b+c=d@example.org");
    EXPECT_EQ(requests.back().Param("SecurityCode"), "s3cr&t+c=de");
    EXPECT_EQ(requests.back().Param("Language"), "9");
}

TEST_F(ServiceSyncTest, SevenPoisGoUpAsBatchesOfFiveAndTwo) {
    RefreshCatalogue();
    auto* pois = Pois(7, 101);
    // The eighth entry has a negative type, which marks it as local: it must be neither sent nor
    // removed.
    ItemListAppend(pois, MakeRecordedPoi(kRecordedPoiAdded, -3, 1, 2));  // a local overlay
    ASSERT_TRUE(Open());
    ASSERT_EQ(LogOnAsDriver(), 0);
    EXPECT_EQ(UploadRecordedPois(pois, 1, settings, nullptr), 0);
    auto uploads = service.Uploads();
    ASSERT_EQ(uploads.size(), 7u);
    // Indexes start at 0 in each batch. Entry 4 is therefore the fifth and last of batch 1, entry
    // 5 opens batch 2, and entry 6 has index 1 there.
    EXPECT_EQ(uploads[4].batch, 1);
    EXPECT_EQ(uploads[4].index, 4);
    EXPECT_EQ(uploads[5].batch, 2);
    EXPECT_EQ(uploads[6].index, 1);
    EXPECT_EQ(uploads[6].lon, 1158006);
    EXPECT_EQ(uploads[6].lat, 4813994);
    EXPECT_EQ(uploads[6].country, 1);
    // The seven sent POIs have left the list and the local one remains.
    ASSERT_EQ(ItemListCount(pois), 1);
    EXPECT_EQ(ItemListAt(pois, 0)->typeID, -3);
    ItemListDestroy(pois);
}

TEST_F(ServiceSyncTest, FailingSecondBatchKeepsAllSevenPois) {
    RefreshCatalogue();
    auto* pois = Pois(7, 101);
    ASSERT_TRUE(Open());
    ASSERT_EQ(LogOnAsDriver(), 0);
    // skip = 1 lets the first batch of five through, and the second batch meets the error.
    ASSERT_TRUE(
        service.SetFault({.kind = "error", .path = "/upload", .text = "NoLatitude", .skip = 1}));
    EXPECT_EQ(UploadRecordedPois(pois, 1, settings, nullptr), -20);
    // Five POIs were accepted, yet all seven stay: entries are removed only once the whole upload
    // has succeeded.
    EXPECT_EQ(ItemListCount(pois), 7);
    ItemListDestroy(pois);
}

TEST_F(ServiceSyncTest, RefreshThenSynchronizeBringsOverlaysAndImagesIntoTheMap) {
    RefreshCatalogue();
    EXPECT_EQ(ItemListCount(settings.Countries), 3);
    EXPECT_EQ(ItemListCount(settings.TypeCategories), 5);
    EXPECT_EQ(ItemListCount(settings.Types), 7);
    EXPECT_GT(root.Get(u"\\My Documents\\Kerbsentry Files\\Fixed_Camera.bmp").size(), 0u);
    // Chooses two of the seven types; the files checked below follow from this choice.
    OverlayTree tree = TreeChecking({101, 201});
    auto* recorded = Pois(3, 101);
    // The POIs are written to the log in the map folder because the work takes them from there,
    // not from a list in memory.
    ASSERT_EQ(WriteRecordedPois(kMapFolder, kRecordedPoiLogName, recorded), 1);
    ItemListDestroy(recorded);
    NullProgress progress;
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 1, tree, u"1.0.0.0"), 0);
    EXPECT_EQ(MapFile(u"Fixed_Camera.ov2").size(), 100u * kPoiRecordBytes);
    EXPECT_EQ(MapFile(u"Red_Light_Camera.ov2").size(), 25u * kPoiRecordBytes);
    // The refresh has already put the image beside the program's files; the map must get an
    // identical copy.
    EXPECT_EQ(MapFile(u"Fixed_Camera.bmp"),
              root.Get(u"\\My Documents\\Kerbsentry Files\\Fixed_Camera.bmp"));
    // This type was not checked, so no overlay for it may turn up in the map.
    EXPECT_EQ(MapFile(u"Fixed_Camera_50.ov2"), "");
    EXPECT_EQ(service.Uploads().size(), 3u);
    EXPECT_EQ(MapFile(kRecordedPoiLogName), "");  // the log is empty now
}

TEST_F(ServiceSyncTest, MissingFileKeepsTheOldOverlayAndNoPoisDeletesIt) {
    RefreshCatalogue();
    // Both old files hold the same text, so what becomes of them depends only on the service's
    // answer for each type.
    root.Put(JoinPath(kMapFolder, u"Fixed_Camera.ov2"), "old");
    root.Put(JoinPath(kMapFolder, u"Accident_Blackspot.ov2"), "old");
    OverlayTree tree = TreeChecking({101, 301});  // country 1 has no blackspots
    // Covers only the overlay files; the log on and the lists still work. A file that cannot be
    // fetched says nothing about its POIs, so the old one stays, while a type without POIs loses
    // its file. Neither makes the work fail.
    ASSERT_TRUE(service.SetFault({.kind = "not-found", .path = "/Files/"}));
    NullProgress progress;
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 1, tree, u"1.0.0.0"), 0);
    EXPECT_EQ(MapFile(u"Fixed_Camera.ov2"), "old");
    EXPECT_FALSE(root.Exists(JoinPath(kMapFolder, u"Accident_Blackspot.ov2")));
}

TEST_F(ServiceSyncTest, RefreshFailingAtTheTypesLeavesTheCatalogueUnchanged) {
    RefreshCatalogue();
    // A mark set by hand: the counts alone would not show that the types had been replaced by
    // fresh ones with other settings.
    FindTypeById(settings.Types, 101)->TimeWarning[0] = 44;
    ASSERT_TRUE(
        service.SetFault({.kind = "error", .path = "/types", .text = "OffLine", .times = 1}));
    NullProgress progress;
    boxes.Expect(1);
    // -5 is the code of "OffLine", passed through from the failing request.
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), -5);
    EXPECT_EQ(ItemListCount(settings.Countries), 3);
    EXPECT_EQ(ItemListCount(settings.Types), 7);
    EXPECT_EQ(FindTypeById(settings.Types, 101)->TimeWarning[0], 44);
}

TEST_F(ServiceSyncTest, MergeKeepsWarningSettingsAndMovesAVanishedTypeToNotSynchronized) {
    RefreshCatalogue();
    FindTypeById(settings.Types, 103)->GiveWarning[0] = 1;
    FindTypeById(settings.Types, 101)->TimeWarning[2] = 7;
    // The record keeps the number 103 and changes its name. The old name then counts as vanished,
    // which shows that the merge goes by name and not by number.
    ASSERT_TRUE(service.LoadSeed("type 103 12 0 1 0 0 0 Mobile Radar\n"));  // renamed
    RefreshCatalogue();
    EXPECT_EQ(FindTypeById(settings.Types, 101)->TimeWarning[2], 7);
    // Seven types from the service and the one kept from before, which is appended at the end and
    // so has index 7.
    ASSERT_EQ(ItemListCount(settings.Types), 8);
    const OverlayType& local = *ItemListAt(settings.Types, 7);
    EXPECT_EQ(FieldView(local.Name), u"Mobile Camera");
    EXPECT_EQ(local.CategoryID, kLocalCategoryID);
    // The warning set before the rename must survive the move to the local category.
    EXPECT_EQ(local.GiveWarning[0], 1);
    OverlayTree tree;
    FillOverlayTree(tree, settings.TypeCategories, settings.Types, 1);
    // Roots and children are indexes into tree.items; the group of types that are not synchronized
    // is expected as the last root.
    const OverlayTreeItem& node = tree.items[static_cast<std::size_t>(tree.roots.back())];
    EXPECT_EQ(node.param, kNotSynchronizedParam);
    ASSERT_EQ(node.children.size(), 1u);
    EXPECT_EQ(tree.items[static_cast<std::size_t>(node.children[0])].text, u"Mobile Camera");
}

TEST_F(ServiceSyncTest, HttpsIsCheckedAgainstTheTrustedAuthority) {
    // Takes the place of the HTTP service that SetUp started.
    StartService(true);
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAsDriver(), kServiceNoConnection);  // the made-up authority is not trusted
    // The failed session is closed before the authority is named, so that the new one is opened
    // with it in force.
    CloseInternetSession();
    ::setenv("KERBSENTRY_CA_FILE", service.CaCertificate().c_str(), 1);
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOnAsDriver(), 0);
    EXPECT_EQ(GetCountries(settings.Countries), 0);
    EXPECT_EQ(ItemListCount(settings.Countries), 3);
}

TEST_F(ServiceSyncTest, StallingOrEndlessServiceIsGivenUpAndTheNextRequestWorks) {
    // Small limits keep the test short: one second of silence, four seconds in all, and 1 << 20 =
    // 1048576 bytes per reply. They are set before the session is opened.
    InternetLimits limits;
    limits.stallSeconds = 1;
    limits.totalTimeoutMs = 4000;
    limits.maxReplyBytes = 1 << 20;
    SetInternetLimits(limits);
    ASSERT_TRUE(Open());
    ASSERT_EQ(LogOnAsDriver(), 0);
    // The service would be silent for 30 seconds, far beyond both time limits.
    ASSERT_TRUE(service.SetFault({.kind = "stall", .path = "/countries", .ms = 30000, .times = 1}));
    EXPECT_EQ(GetCountries(settings.Countries), kServiceNoConnection);
    // Here data keeps coming, so the silence limit does not help; the total time or the size has
    // to end it.
    ASSERT_TRUE(service.SetFault({.kind = "endless", .path = "/countries", .times = 1}));
    EXPECT_EQ(GetCountries(settings.Countries), kServiceNoConnection);
    // Both faults are used up by now, so this shows that an abandoned reply does not spoil the
    // session or its cookie.
    EXPECT_EQ(GetCountries(settings.Countries), 0);
    EXPECT_EQ(ItemListCount(settings.Countries), 3);
}

}  // namespace
}  // namespace ks::test
