/*
 * Checks the catalogue merge on its own, then whole refresh and synchronisation runs against a
 * scripted service. The merge tests build an old and a new list by hand and look at what the new
 * one holds afterwards. The run tests alter a copy of a working set of replies, hand it to the
 * fake internet, run the work, and then compare the result code, the requests sent, the message
 * boxes, the settings and the files on the device. The synchronisation tests add a map folder,
 * four service overlays and a tree built from them, which has to be rebuilt when a test adds
 * types.
 */
#include "sync/sync_work.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "data/overlay_files.h"
#include "data/recorded_poi_log.h"
#include "platform/device_fs.h"
#include "platform/text.h"
#include "sync/merge_catalogue.h"
#include "sync/service_protocol.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

// Keeps the calls in the order they came, so that a test can check a whole run of positions or the
// last text shown, and not just where the progress ended.
class RecordingProgress final : public SyncProgress {
  public:
    void SetRange(int low, int high) override { ranges.emplace_back(low, high); }
    void SetPosition(int p) override {
        position = p;
        positions.push_back(p);
    }
    int Position() const override { return position; }
    void SetStatusText(std::u16string_view text) override { statuses.emplace_back(text); }
    int position = 0;
    std::vector<std::pair<int, int>> ranges;
    std::vector<int> positions;
    std::vector<std::u16string> statuses;
};

// Name, ID and category are written after the reset, so they hold whatever the reset puts in the
// record. A test then sets just the fields it is about.
OverlayType Type(const char16_t* name, std::int32_t id, std::int32_t category) {
    OverlayType t{};
    ResetOverlayType(t, kResetAllSettings);
    CopyCut(t.Name, name);
    t.ID = id;
    t.CategoryID = category;
    return t;
}

// The merge works on the new list: it carries the user's settings over from the old type of the
// same name and appends old types that have no counterpart. The null progress shows that a merge
// can run without one.
TEST(MergeCatalogue, KeepsTheUsersSettingsAndTurnsVanishedTypesLocal) {
    auto* oldTypes = ItemListCreate<OverlayType>(500, 100);
    auto* newTypes = ItemListCreate<OverlayType>(500, 100);
    OverlayType kept = Type(u"Fixed cams", 3, 1);
    kept.Synchronize = 1;
    kept.Detect = 1;
    kept.DetectionAngle = 40;
    kept.GiveWarning[2] = 1;
    kept.TimeWarning[0] = 45;
    CopyCut(kept.SoundWarning[1], u"\\Sounds\\beep.wav");
    kept.SectionTimeout = 9;
    kept.SpeedLimit = 80;
    ItemListAppend(oldTypes, kept);
    // No new type has this name, so it is expected at the end of the new list under
    // kLocalCategoryID. The service's data go (speed camera 1 and limit 50 both become 0), while
    // the user's Detect stays 1.
    OverlayType vanished = Type(u"Mobile", 4, 1);
    vanished.SpeedCamera = 1;
    vanished.SpeedLimit = 50;
    vanished.Detect = 1;
    ItemListAppend(oldTypes, vanished);

    // The match has to come from the name without regard to case, since ID (3 against 30) and
    // category (1 against 2) both differ.
    OverlayType fresh = Type(u"FIXED CAMS", 30, 2);  // same file, other case, new ID
    fresh.SpeedLimit = 100;
    ItemListAppend(newTypes, fresh);
    MergeCatalogue(oldTypes, newTypes, nullptr);

    ASSERT_EQ(ItemListCount(newTypes), 2);
    const OverlayType& merged = *ItemListAt(newTypes, 0);
    EXPECT_EQ(merged.ID, 30);  // the service's fields stay
    EXPECT_EQ(merged.CategoryID, 2);
    // Both lists have a limit here, 80 in the old and 100 in the new; the limit belongs to the
    // service, so the new one stands.
    EXPECT_EQ(merged.SpeedLimit, 100);
    EXPECT_EQ(merged.Synchronize, 1);
    EXPECT_EQ(merged.Detect, 1);
    EXPECT_EQ(merged.DetectionAngle, 40);
    EXPECT_EQ(merged.GiveWarning[2], 1);
    EXPECT_EQ(merged.TimeWarning[0], 45);
    EXPECT_EQ(FieldView(merged.SoundWarning[1]), u"\\Sounds\\beep.wav");
    EXPECT_EQ(merged.SectionTimeout, 9);
    const OverlayType& local = *ItemListAt(newTypes, 1);
    EXPECT_EQ(FieldView(local.Name), u"Mobile");
    EXPECT_EQ(local.CategoryID, kLocalCategoryID);
    EXPECT_EQ(local.SpeedCamera, 0);
    EXPECT_EQ(local.SpeedLimit, 0);
    EXPECT_EQ(local.Detect, 1);
    ItemListDestroy(oldTypes);
    ItemListDestroy(newTypes);
}

// The user's own overlay and local overlays are the user's: a refresh keeps every setting of
// theirs, the speed limit and the kind of camera included, whatever the service lists.
TEST(MergeCatalogue, OwnAndLocalOverlaysKeepEverySetting) {
    // The loop below gives both types the same values, among them SpeedCamera and SpeedLimit,
    // which a vanished service type would lose. Already being in kLocalCategoryID is what spares
    // them here.
    auto* oldTypes = ItemListCreate<OverlayType>(500, 100);
    auto* newTypes = ItemListCreate<OverlayType>(500, 100);
    OverlayType own = Type(kOwnOverlayName, 0, kLocalCategoryID);
    OverlayType local = Type(u"Mycams", -7, kLocalCategoryID);
    for (OverlayType* t : {&own, &local}) {
        t->SpeedCamera = 1;
        t->SpeedLimit = 50;
        t->Detect = 1;
        t->GiveWarning[1] = 1;
        t->Described = 1;
    }
    ItemListAppend(oldTypes, own);
    ItemListAppend(oldTypes, local);
    ItemListAppend(newTypes, Type(u"Fixed", 3, 1));
    // Types a service must not list; should one slip through, it still takes nothing over.
    ItemListAppend(newTypes, Type(u"MYCAMS", -7, 1));
    MergeCatalogue(oldTypes, newTypes, nullptr);

    ASSERT_EQ(ItemListCount(newTypes), 4);
    // The new list began with Fixed and MYCAMS at 0 and 1, so the two old types are appended at 2
    // and 3, in their old order.
    for (int i : {2, 3}) {
        const OverlayType& kept = *ItemListAt(newTypes, i);
        const OverlayType& before = i == 2 ? own : local;
        EXPECT_EQ(FieldView(kept.Name), FieldView(before.Name));
        EXPECT_EQ(kept.ID, before.ID);
        EXPECT_EQ(kept.CategoryID, kLocalCategoryID);
        EXPECT_EQ(kept.SpeedCamera, 1);
        EXPECT_EQ(kept.SpeedLimit, 50);
        EXPECT_EQ(kept.Described, 1);
        EXPECT_EQ(kept.Detect, 1);
        EXPECT_EQ(kept.GiveWarning[1], 1);
    }
    // MYCAMS has the ID of the local type and its name but for case, yet it must not inherit
    // Detect. The user's settings stay with the appended local type, and the list holds both.
    EXPECT_EQ(ItemListAt(newTypes, 1)->Detect, 0) << "the slipped-through type took nothing";
    ItemListDestroy(oldTypes);
    ItemListDestroy(newTypes);
}

// The new list is empty, so all 40 old types vanish and each of them reports one position. The
// values fit 70 + i * 30 / 40 in whole numbers: i = 1 gives 70, i = 2 gives 71, i = 5 gives 73 and
// the last, i = 39, gives 99. The merge itself therefore does not reach 100.
TEST(MergeCatalogue, ProgressRunsFromSeventyTowardsAHundred) {
    auto* oldTypes = ItemListCreate<OverlayType>(500, 100);
    auto* newTypes = ItemListCreate<OverlayType>(500, 100);
    for (int i = 0; i < 40; ++i)
        ItemListAppend(oldTypes, Type(FormatText(u"T%d", {i}).c_str(), i + 1, 1));
    RecordingProgress progress;
    MergeCatalogue(oldTypes, newTypes, &progress);
    ASSERT_EQ(progress.positions.size(), 40u);
    EXPECT_EQ(std::vector<int>(progress.positions.begin(), progress.positions.begin() + 6),
              (std::vector<int>{70, 70, 71, 72, 73, 73}));
    EXPECT_EQ(progress.positions.back(), 99);
    ItemListDestroy(oldTypes);
    ItemListDestroy(newTypes);
}

class SyncWorkTest : public test::SyncTest {
  protected:
    SyncWorkTest() {
        CopyCut(settings.EMailAddress, u"me@x.org");
        CopyCut(settings.SecurityCode, u"code");
        CopyCut(settings.MapFolder, u"\\Maps\\Benelux\\");
    }
    // Replies for a run in which every call succeeds except the image requests, which get a 404. A
    // list reply has its count after SUCCESS and then the fields of its items, eight for a type,
    // parted by carriage returns. It returns a fresh map, so a test can replace one entry, or add
    // a longer key for one image, before passing it to Serve.
    std::map<std::string, FakeReply> Service() {
        return {{"logon", Ok("SUCCESS")},
                {"logoff", Ok("SUCCESS")},
                {"countries", Ok("SUCCESS\r1\r31\rNetherlands")},
                {"categories", Ok("SUCCESS\r1\r1\rCameras\r0")},
                {"types", Ok("SUCCESS\r2\rFixed\r3\r1\r0\r1\r0\r0\r0\rRed\r4\r1\r1\r0\r0\r0\r0")},
                {"Overlays/", FakeReply{404, "Not Found", false}},
                {"upload", Ok("SUCCESS")}};
    }
    // Matches from the start of the path, so "overlay?" counts requests for overlays but not those
    // for "Overlays/" images, and a longer prefix can pin down the query as well.
    int CountRequests(const std::string& prefix) {
        int n = 0;
        for (std::size_t i = 0; i < net.requests.size(); ++i)
            if (PathOf(i).rfind(prefix, 0) == 0)
                ++n;
        return n;
    }
    RecordingProgress progress;
};

// One image is already on the device and one is missing, so a single image request is expected.
// The local type has no counterpart in the reply and must survive as the third type, after the
// service's two.
TEST_F(SyncWorkTest, RefreshReplacesTheCatalogueAndFetchesOnlyMissingImages) {
    ItemListAppend(settings.Types, Type(u"Old local", -2, kLocalCategoryID));
    auto replies = Service();
    // The key is in lower case although the type is called Red: the image is asked for under the
    // lower-case name and stored as Red.bmp. Any other spelling would fall through to the 404 for
    // "Overlays/".
    replies["Overlays/red.bmp"] = Ok(test::BitmapBytes(2, 0x11));
    Serve(replies);
    root.Put(u"\\My Documents\\Kerbsentry Files\\Fixed.bmp", "BMkept");
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), 0);
    ASSERT_EQ(ItemListCount(settings.Countries), 1);
    EXPECT_EQ(ItemListCount(settings.TypeCategories), 1);
    ASSERT_EQ(ItemListCount(settings.Types), 3);
    EXPECT_EQ(FieldView(ItemListAt(settings.Types, 2)->Name), u"Old local");
    EXPECT_EQ(CountRequests("Overlays/"), 1);
    EXPECT_EQ(root.Get(u"\\My Documents\\Kerbsentry Files\\Red.bmp"), test::BitmapBytes(2, 0x11));
    // The service would have answered 404 for this image; the old bytes show that the file was
    // left alone.
    EXPECT_EQ(root.Get(u"\\My Documents\\Kerbsentry Files\\Fixed.bmp"), "BMkept");
    // The log-off has to be the last request, after the images, as they are fetched within the
    // same session.
    EXPECT_EQ(PathOf(net.requests.size() - 1), "logoff");
    EXPECT_EQ(progress.statuses.front(), u"Connecting to the internet");
    EXPECT_EQ(progress.statuses.back(), u"Synchronizing new data with old data");
    EXPECT_FALSE(InternetSessionIsOpen());
}

// Countries and categories are answered well and only the types fail. A refresh that took over
// each list as it arrived would leave Netherlands in place of Old country and one category; all
// three lists have to change together or not at all.
TEST_F(SyncWorkTest, RefreshFailingAtTheTypesLeavesTheCatalogueUnchanged) {
    Country c{31, u"Old country"};
    ItemListAppend(settings.Countries, c);
    ItemListAppend(settings.Types, Type(u"Mine", 3, 1));
    auto replies = Service();
    replies["types"] = Ok("ERROR\rOffLine");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1.0.0.0"), -5);
    auto shown = boxes.Take();
    EXPECT_EQ(shown.at(0).caption, u"Error");
    EXPECT_EQ(shown.at(0).text,
              u"At this moment Spotbank is not available; please try again later");
    ASSERT_EQ(ItemListCount(settings.Countries), 1);
    EXPECT_EQ(FieldView(ItemListAt(settings.Countries, 0)->Name), u"Old country");
    EXPECT_EQ(ItemListCount(settings.TypeCategories), 0);
    ASSERT_EQ(ItemListCount(settings.Types), 1);
    // A failure after a successful log-on must still log off, or the session would stay open at
    // the service.
    EXPECT_EQ(PathOf(net.requests.size() - 1), "logoff");
}

// A types reply may name the own overlay, a local one or a path: such types are refused when
// they come, so they are never offered, and neither their overlays nor their images are fetched.
TEST_F(SyncWorkTest, RefreshRefusesTypesThatWouldNameOwnOrLocalFiles) {
    ItemListAppend(settings.Types, Type(kOwnOverlayName, 0, kLocalCategoryID));
    ItemListAppend(settings.Types, Type(u"Mycams", -7, kLocalCategoryID));
    auto replies = Service();
    // Seven of the eight types have to be refused: two with paths, two with the exact names of the
    // user's overlays, two with those names in other case and ordinary IDs, and one with an empty
    // name. Fixed is the one left, which shows that a bad entry is skipped without spoiling the
    // rest of the reply.
    replies["types"] =
        Ok("SUCCESS\r8\r"
           "..\\..\\registry\r-5\r1\r0\r1\r0\r0\r0\r"
           "..\\..\\Maps\\Other\\Stolen\r-6\r1\r0\r1\r0\r0\r0\r"
           "Kerbsentry\r0\r1\r0\r1\r0\r0\r0\r"
           "Mycams\r-7\r1\r0\r1\r0\r0\r0\r"
           "MYCAMS\r15\r1\r0\r1\r0\r0\r0\r"
           "kerbsentry\r16\r1\r0\r1\r0\r0\r0\r"
           "\r17\r1\r0\r1\r0\r0\r0\r"
           "Fixed\r3\r1\r0\r1\r0\r0\r0\r");
    Serve(replies);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1"), 0);
    std::vector<std::u16string> names;
    for (int i = 0; i < ItemListCount(settings.Types); ++i)
        names.emplace_back(FieldView(ItemListAt(settings.Types, i)->Name));
    EXPECT_EQ(names, (std::vector<std::u16string>{u"Fixed", u"Kerbsentry", u"Mycams"}));
    // The IDs and the category show that these two entries are the user's own types carried over
    // by the merge, and not the service's entries with the same names.
    EXPECT_EQ(ItemListAt(settings.Types, 1)->ID, 0);
    EXPECT_EQ(ItemListAt(settings.Types, 2)->ID, -7);
    EXPECT_EQ(ItemListAt(settings.Types, 2)->CategoryID, kLocalCategoryID);
    EXPECT_EQ(CountRequests("Overlays/"), 1);
    EXPECT_EQ(CountRequests("Overlays/fixed.bmp"), 1);
}

// A list cut before its count is a damaged reply: the catalogue stays as it was, and the user's
// service overlays stay service overlays.
TEST_F(SyncWorkTest, CutTypesReplyLeavesTheServiceOverlaysAsTheyWere) {
    ItemListAppend(settings.Types, Type(u"Fixed", 3, 1));
    ItemListAppend(settings.Types, Type(u"Red", 4, 1));
    auto replies = Service();
    // The count promises two types, but the second ends after three of its eight fields. Were the
    // list taken as far as it goes, Red would count as vanished and the merge would turn it local,
    // with its category changed from 1 to kLocalCategoryID.
    replies["types"] = Ok("SUCCESS\r2\rFixed\r3\r1\r0\r1\r0\r0\r0\rRed\r4\r1");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1"), kServiceUnexpectedReply);
    EXPECT_EQ(boxes.Take().at(0).text, u"An unknown error occured");
    ASSERT_EQ(ItemListCount(settings.Types), 2);
    EXPECT_EQ(ItemListAt(settings.Types, 1)->CategoryID, 1);
    // The countries reply was complete, but it is not kept either once the types turn out damaged.
    EXPECT_EQ(ItemListCount(settings.Countries), 0);
    EXPECT_EQ(CountRequests("Overlays/"), 0);
}

// When the session cannot be opened the work ends before the log-on, so the request list stays
// empty and there is no log-off either. The tree may be empty here because the walk is not
// reached.
TEST_F(SyncWorkTest, NoSessionEndsWithoutARequest) {
    net.failOpen = true;
    boxes.Expect(1);
    OverlayTree tree;
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), kServiceUnexpectedReply);
    EXPECT_EQ(boxes.Take().at(0).text, u"Kerbsentry could not connect to the Spotbank website");
    EXPECT_TRUE(net.requests.empty());
}

// SUCCESS_WITH_INFO carries a text in its second field. It is shown as information, not as an
// error, and the two types at the end show that the refresh carried on after it.
TEST_F(SyncWorkTest, InformationAtLogOnIsShownAndTheWorkGoesOn) {
    auto replies = Service();
    replies["logon"] = Ok("SUCCESS_WITH_INFO\rMaintenance tonight");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1"), 0);
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].text, u"Maintenance tonight");
    EXPECT_EQ(shown[0].caption, u"Synchronization");
    // Only the icon bits are compared, so other flags on the box do not matter to this test.
    EXPECT_EQ(shown[0].flags & kMbIconMask, kMbIconInformation);
    EXPECT_EQ(ItemListCount(settings.Types), 2);
}

// The one request is the log-on itself: without an accepted log-on neither the lists nor a log-off
// are asked for.
TEST_F(SyncWorkTest, RefusedLogOnSendsNothingElse) {
    auto replies = Service();
    replies["logon"] = Ok("ERROR\rWrongCredentials");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1"), -12);
    EXPECT_EQ(net.requests.size(), 1u);
}

// Sets up the map folder, the catalogue and the tree for a synchronisation. SetUp only prepares
// replies; nothing is served until the test passes it to Serve or installs a handler of its own,
// which leaves room to change single entries first.
class SynchronizingTest : public SyncWorkTest {
  protected:
    void SetUp() override {
        root.Put(u"\\Maps\\Benelux\\Benelux.map", "map");
        TypeCategory cameras{1, u"Cameras", 0};
        ItemListAppend(settings.TypeCategories, cameras);
        for (const char16_t* name : {u"A", u"B", u"C", u"D"}) {
            OverlayType t = Type(name, 10 + static_cast<int>(name[0] - u'A'), 1);
            // A, B and C get IDs 10 to 12 and are to be synchronised; D, with ID 13, is not.
            t.Synchronize = name[0] != u'D';
            ItemListAppend(settings.Types, t);
        }
        ItemListAppend(settings.Types, Type(u"Local", -1, kLocalCategoryID));
        // The tree is filled from the lists as they are now, so the types must be in place before
        // this. A test that adds a type later has to clear and fill the tree again, then update
        // the checks of the categories.
        FillOverlayTree(tree, settings.TypeCategories, settings.Types, kWithoutNotSynchronized);
        UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot);
        replies = Service();
        // An overlay takes two requests: the first reply names a path, the second delivers the
        // file under it. D gets replies too, so its missing file can only mean that it was not
        // asked for. The ID serves as the longitude, which makes the files differ and shows up a
        // mix-up.
        for (int id = 10; id < 14; ++id) {
            replies["overlay?CountryID=31&TypeID=" + std::to_string(id)] =
                Ok("SUCCESS\rfiles/" + std::to_string(id) + ".ov2");
            replies["files/" + std::to_string(id) + ".ov2"] = Ok(test::OverlayBytes(id));
        }
    }
    std::string Map(std::u16string_view name) {
        return root.Get(JoinPath(u"\\Maps\\Benelux", name));
    }
    // Writes the recorded POI log with one POI for each type ID given. IDs of service types are
    // meant to go up; -1 is the type Local from SetUp, which stays on the device.
    void WriteLog(std::vector<std::int32_t> typeIDs) {
        auto* pois = ItemListCreate<RecordedPoi>(250, 100);
        for (std::int32_t id : typeIDs)
            ItemListAppend(pois, MakeRecordedPoi(1, id, 5, 6));
        ASSERT_EQ(WriteRecordedPois(u"\\Maps\\Benelux\\", kRecordedPoiLogName, pois), 1);
        ItemListDestroy(pois);
    }
    int LogCount() {
        auto* pois = ItemListCreate<RecordedPoi>(250, 100);
        int n = ReadRecordedPois(u"\\Maps\\Benelux\\", kRecordedPoiLogName, pois);
        ItemListDestroy(pois);
        return n;
    }
    OverlayTree tree;
    std::map<std::string, FakeReply> replies;
};

// The file contents tell the overlays apart, and the last four positions show the walk: 0 at the
// start, then one step for each of the three overlays.
TEST_F(SynchronizingTest, ThreeCheckedOverlaysComeDownInTreeOrder) {
    root.Put(u"\\My Documents\\Kerbsentry Files\\A.bmp", "BMa");
    Serve(replies);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    EXPECT_EQ(Map(u"A.ov2"), test::OverlayBytes(10));
    EXPECT_EQ(Map(u"B.ov2"), test::OverlayBytes(11));
    EXPECT_EQ(Map(u"C.ov2"), test::OverlayBytes(12));
    EXPECT_FALSE(root.Exists(u"\\Maps\\Benelux\\D.ov2"));
    EXPECT_EQ(Map(u"A.bmp"), "BMa");  // the image goes beside its overlay
    EXPECT_EQ(progress.ranges.back(), std::make_pair(0, 3));
    EXPECT_EQ(std::vector<int>(progress.positions.end() - 4, progress.positions.end()),
              (std::vector<int>{0, 1, 2, 3}));
    EXPECT_EQ(progress.statuses.back(), u"Downloading overlay\n'C'");
    // There is no POI log in the map folder, so no upload is sent.
    EXPECT_EQ(CountRequests("upload"), 0);
}

TEST_F(SynchronizingTest, OverlayNameFromTheServiceNeverLeavesTheMapFolder) {
    OverlayType evil = Type(u"..\\..\\My Documents/x", 20, 1);
    evil.Synchronize = 1;
    ItemListAppend(settings.Types, evil);
    // The tree from SetUp does not know the added type; without this rebuild it would not be
    // walked and the test would prove nothing.
    ClearOverlayTree(tree);
    FillOverlayTree(tree, settings.TypeCategories, settings.Types, kWithoutNotSynchronized);
    UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot);
    replies["overlay?CountryID=31&TypeID=20"] = Ok("SUCCESS\rfiles/20.ov2");
    replies["files/20.ov2"] = Ok(test::OverlayBytes(20));
    Serve(replies);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    // Dots, backslashes, the space and the slash each become one underscore, so "..\..\" turns
    // into the six at the front and the file lands in the map folder.
    EXPECT_EQ(Map(u"______My_Documents_x.ov2"), test::OverlayBytes(20));
    EXPECT_FALSE(root.Exists(u"\\My Documents\\x.ov2"));
}

// A catalogue stored before such types were refused may still hold service types that name
// the own overlay, a local one or a path: checked, they neither download nor delete anything.
TEST_F(SynchronizingTest, StoredTypesNamingOwnOrLocalFilesTouchNothing) {
    ItemListAppend(settings.Types, Type(kOwnOverlayName, 0, kLocalCategoryID));
    ItemListAppend(settings.Types, Type(u"Mycams", -7, kLocalCategoryID));
    // Each entry tries another way in: the own name under an ordinary ID, a local name in other
    // case, a path with a negative ID, and an unused name with ID 0.
    const std::vector<std::pair<const char16_t*, int>> stored = {
        {u"Kerbsentry", 21}, {u"mycams", 22}, {u"..\\Other\\Mycams", -3}, {u"Stolen", 0}};
    for (const auto& [name, id] : stored) {
        OverlayType t = Type(name, id, 1);
        t.Synchronize = 1;
        ItemListAppend(settings.Types, t);
        replies["overlay?CountryID=31&TypeID=" + std::to_string(id)] =
            id == -3 ? Ok("ERROR\rNoFile") : Ok("SUCCESS\rfiles/evil.ov2");
    }
    replies["files/evil.ov2"] = Ok(test::OverlayBytes(666));
    ClearOverlayTree(tree);
    FillOverlayTree(tree, settings.TypeCategories, settings.Types, kWithoutNotSynchronized);
    UpdateCategoryChecks(tree, kNoTreeItem, TreeRelation::kRoot);
    const std::string own = test::OverlayBytes(1), mine = test::OverlayBytes(2);
    root.Put(u"\\Maps\\Benelux\\Kerbsentry.ov2", own);
    root.Put(u"\\Maps\\Benelux\\Mycams.ov2", mine);
    root.Put(u"\\Maps\\Other\\Mycams.ov2", mine);
    Serve(replies);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    EXPECT_EQ(Map(u"Kerbsentry.ov2"), own);
    EXPECT_EQ(Map(u"Mycams.ov2"), mine);
    EXPECT_EQ(root.Get(u"\\Maps\\Other\\Mycams.ov2"), mine);
    EXPECT_FALSE(root.Exists(u"\\Maps\\Benelux\\Stolen.ov2"));
    // Refusing the result would not be enough: the four types must be passed over before a request
    // is made for them.
    EXPECT_EQ(CountRequests("overlay?"), 3) << "only A, B and C are asked for";
    EXPECT_EQ(Map(u"C.ov2"), test::OverlayBytes(12));
}

// Every downloaded file and every image copied beside its overlay goes in place through the
// replacement that puts its bytes on the disk first.
class ReplacementRecorder final : public FileSystem {
  public:
    // The current file system is taken in the initialiser, before this object is put in its place.
    // The other way round inner_ would refer to the recorder itself and each call would go round
    // without end.
    ReplacementRecorder() : inner_(Fs()) { SetFileSystem(this); }
    ~ReplacementRecorder() override { SetFileSystem(nullptr); }
    std::unique_ptr<File> Open(std::u16string_view path, OpenMode mode) override {
        return inner_.Open(path, mode);
    }
    bool Delete(std::u16string_view path) override { return inner_.Delete(path); }
    // Renames and replacements go into separate lists, noted before the call is passed on, so an
    // attempt counts even when it fails. That lets a test tell a plain rename from a replacement.
    bool Rename(std::u16string_view from, std::u16string_view to) override {
        renamed.emplace_back(to);
        return inner_.Rename(from, to);
    }
    bool ReplaceFile(std::u16string_view temporary, std::u16string_view target) override {
        replaced.emplace_back(target);
        return inner_.ReplaceFile(temporary, target);
    }
    bool Copy(std::u16string_view from, std::u16string_view to, bool failIfExists) override {
        return inner_.Copy(from, to, failIfExists);
    }
    bool CreateDirectory(std::u16string_view path) override { return inner_.CreateDirectory(path); }
    bool RemoveDirectory(std::u16string_view path) override { return inner_.RemoveDirectory(path); }
    std::optional<FindData> Attributes(std::u16string_view path) override {
        return inner_.Attributes(path);
    }
    std::vector<FindData> Find(std::u16string_view pattern) override {
        return inner_.Find(pattern);
    }
    std::optional<std::string> HostPath(std::u16string_view path) override {
        return inner_.HostPath(path);
    }
    std::vector<std::u16string> renamed, replaced;

  private:
    FileSystem& inner_;
};

TEST_F(SynchronizingTest, DownloadsAndImageCopiesGoInPlaceThroughTheFlushingReplacement) {
    root.Put(u"\\My Documents\\Kerbsentry Files\\A.bmp", test::BitmapBytes());
    replies["Overlays/"] = Ok(test::BitmapBytes());
    Serve(replies);
    ReplacementRecorder recorder;
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    // Checks one run and then empties the list, so the files replaced by the synchronisation are
    // not counted again for the refresh that follows with the same recorder.
    auto replacedOnce = [&](std::vector<std::u16string> targets) {
        for (const std::u16string& target : targets)
            EXPECT_EQ(std::count(recorder.replaced.begin(), recorder.replaced.end(), target), 1)
                << Utf16ToUtf8(target);
        EXPECT_TRUE(recorder.renamed.empty()) << "a plain rename";
        recorder.replaced.clear();
    };
    // B and C have no image in the images folder, so A.bmp is the one image expected beside an
    // overlay.
    replacedOnce({u"\\Maps\\Benelux\\A.ov2", u"\\Maps\\Benelux\\A.bmp", u"\\Maps\\Benelux\\B.ov2",
                  u"\\Maps\\Benelux\\C.ov2"});
    auto refresh = Service();
    refresh["Overlays/"] = Ok(test::BitmapBytes());
    Serve(refresh);
    EXPECT_EQ(RefreshWork(settings, progress, 0, u"1"), 0);
    replacedOnce({u"\\My Documents\\Kerbsentry Files\\Fixed.bmp",
                  u"\\My Documents\\Kerbsentry Files\\Red.bmp"});
}

// NoFile is an answer and not a failure: the old B.ov2 is removed, no box is shown, the result
// stays 0 and C is still fetched after it.
TEST_F(SynchronizingTest, NoPoisForAnOverlayDeletesItsFileAndTheWalkGoesOn) {
    root.Put(u"\\Maps\\Benelux\\B.ov2", "stale");
    replies["overlay?CountryID=31&TypeID=11"] = Ok("ERROR\rNoFile");
    Serve(replies);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    EXPECT_FALSE(root.Exists(u"\\Maps\\Benelux\\B.ov2"));
    EXPECT_EQ(Map(u"C.ov2"), test::OverlayBytes(12));
}

// Unlike NoFile, WrongCountry ends the walk at B. A was already in place and stays, C is not
// reached, and the log-off is still sent.
TEST_F(SynchronizingTest, FailureStopsTheWalkAndKeepsWhatCameBefore) {
    replies["overlay?CountryID=31&TypeID=11"] = Ok("ERROR\rWrongCountry");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), -16);
    EXPECT_EQ(boxes.Take().at(0).caption, u"Error");
    EXPECT_EQ(Map(u"A.ov2"), test::OverlayBytes(10));
    EXPECT_FALSE(root.Exists(u"\\Maps\\Benelux\\C.ov2"));
    EXPECT_EQ(PathOf(net.requests.size() - 1), "logoff");
}

TEST_F(SynchronizingTest, UploadedPoisLeaveTheLogAndLocalOnesStay) {
    WriteLog({10, 11, -1});
    Serve(replies);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    // Of the three POIs in the log two belong to service types, hence Number=2; the one for the
    // local type is what remains afterwards.
    EXPECT_EQ(CountRequests("upload?Number=2&CountryID=31"), 1);
    EXPECT_EQ(LogCount(), 1);
    EXPECT_EQ(progress.ranges.at(1), std::make_pair(0, 3));
}

// A POI recorded while the upload is on its way stays in the log; only what went up leaves it.
TEST_F(SynchronizingTest, APoiRecordedDuringTheUploadStays) {
    WriteLog({10, 11, -1});
    const RecordedPoi during = MakeRecordedPoi(1, 12, 7, 8);
    // This handler takes the place of the fixture's, since it has to act in the middle of a
    // request: it appends a POI after the upload was put together and before its reply arrives.
    // Writing back the list read before the upload would lose that POI.
    net.SetHandler([&](const FakeRequestSeen& seen) {
        const std::string path = seen.url.substr(std::string(test::kTestBase).size() + 1);
        if (path.rfind("upload", 0) == 0) {
            EXPECT_EQ(AppendRecordedPoi(u"\\Maps\\Benelux\\", kRecordedPoiLogName, during), 1);
            return Ok("SUCCESS");
        }
        std::size_t best = 0;
        FakeReply reply{404, "", false};
        for (const auto& [key, r] : replies)
            if (path.rfind(key, 0) == 0 && key.size() >= best) {
                best = key.size();
                reply = r;
            }
        return reply;
    });
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    EXPECT_EQ(CountRequests("upload?Number=2&CountryID=31"), 1);
    auto* pois = ItemListCreate<RecordedPoi>(250, 100);
    // Three POIs were there and one was added; the two that went up leave, so two remain. Type 12
    // is a service type and could have gone up, so it is still here just because it came too late
    // for this upload.
    ASSERT_EQ(ReadRecordedPois(u"\\Maps\\Benelux\\", kRecordedPoiLogName, pois), 2);
    EXPECT_EQ(ItemListAt(pois, 0)->typeID, -1) << "the local POI that never goes up";
    EXPECT_EQ(ItemListAt(pois, 1)->typeID, 12) << "the POI recorded during the upload";
    ItemListDestroy(pois);
}

// A failed upload does not count as a failure of the whole work: the result is 0 and the overlays
// come down. Both POIs stay in the log, ready for a later upload, and the box has the caption
// Synchronization where a failed walk has Error.
TEST_F(SynchronizingTest, FailedUploadIsShownAtOnceKeepsTheLogAndOverlaysStillComeDown) {
    WriteLog({10, 11});
    replies["upload"] = Ok("ERROR\rNoLatitude");
    Serve(replies);
    boxes.Expect(1);
    EXPECT_EQ(SynchronizingWork(settings, progress, 0, 31, tree, u"1"), 0);
    auto shown = boxes.Take();
    ASSERT_EQ(shown.size(), 1u);
    EXPECT_EQ(shown[0].caption, u"Synchronization");
    EXPECT_EQ(LogCount(), 2);
    EXPECT_EQ(Map(u"C.ov2"), test::OverlayBytes(12));
}

}  // namespace
}  // namespace ks
