/*
 * Drives the service calls against a fake server: logging on and off, reading lists, uploading
 * recorded POIs, downloading overlays and images, and validating an account. Serve pairs the start
 * of a request with a reply, Open starts the session, and the call under test then turns the reply
 * into a result code and changed lists or files. The tests check both sides, the exact request
 * sent and what was left behind. A recurring rule is that a failed call leaves old files and
 * recorded POIs as they were, while a failed list call leaves its list empty.
 */
#include "sync/service_requests.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/text.h"
#include "support/legend_name.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/validate_account.h"
#include "sync_test_fixture.h"

namespace ks {
namespace {

using test::Ok;

class ServiceRequestsTest : public test::SyncTest {
  protected:
    // The reset runs first, so that the ID, category and name set after it stand. The type lands
    // in settings.Types, which the upload consults to decide which POIs may be sent.
    void AddType(std::int32_t id, std::int32_t category, const char16_t* name = u"T") {
        OverlayType t{};
        ResetOverlayType(t, kResetAllSettings);
        t.ID = id;
        t.CategoryID = category;
        CopyCut(t.Name, name);
        ItemListAppend(settings.Types, t);
    }
    // The latitude is the negated longitude, so each POI can be told apart in a request and
    // swapped fields would show: 104 has to appear as LON=104 and LAT=-104.
    static RecordedPoi Poi(std::int32_t typeID, std::int32_t lon) {
        RecordedPoi p{};
        p.action = kRecordedPoiAdded;
        p.typeID = typeID;
        p.longitude = lon;
        p.latitude = -lon;
        return p;
    }
};

// Keeps every position it is given, in order, so a test can see skipped or repeated steps and not
// just the final state. Position answers 0 until the first one is set.
class RecordingBar final : public ProgressBar {
  public:
    void SetRange(int low, int high) override { range = {low, high}; }
    void SetPosition(int position) override { positions.push_back(position); }
    int Position() const override { return positions.empty() ? 0 : positions.back(); }
    std::pair<int, int> range{};
    std::vector<int> positions;
};

TEST_F(ServiceRequestsTest, LogOnSendsTypedValuesIntactAndLogOffThePathAlone) {
    Serve({{"logon", Ok("SUCCESS")}, {"logoff", Ok("SUCCESS")}});
    ASSERT_TRUE(Open());
    EXPECT_EQ(LogOn(0, u"a&b+c=d@x.org", u"1+2&3=", u"5.0.2.0", 12), 0);
    EXPECT_EQ(LogOff(), 0);
    // Typed characters that have a meaning in a query must be escaped: a bare & would end the
    // value, and a bare + can be read as a blank. So 1+2&3= travels as 1%2B2%263%3D.
    EXPECT_EQ(PathOf(0),
              "logon?EMailAddress=a%26b%2Bc%3Dd%40x.org&SecurityCode=1%2B2%263%3D"
              "&Version=5.0.2.0&Language=12");
    EXPECT_EQ(PathOf(1), "logoff");
}

TEST_F(ServiceRequestsTest, ListsAreReadIntoRecords) {
    // Fields are separated by carriage returns: the status, the count, then the records. A country
    // is ID and name, a category ID, name and parent, and a type name, ID, category, three camera
    // flags, speed limit and described flag. The status may be in lower case, and the last field
    // may lack its return. The byte \xeb is a Latin-1 letter that has to arrive as U+00EB.
    Serve({{"countries", Ok("SUCCESS\r2\r31\rNetherlands\r32\rBelgi\xeb\r")},
           {"categories", Ok("success\r2\r1\rCameras\r0\r2\rFixed\r1")},
           {"types", Ok("SUCCESS\r1\rRed light\r7\r2\r2\r0\r1\r50\r-3\r")}});
    ASSERT_TRUE(Open());
    ASSERT_EQ(GetCountries(settings.Countries), 0);
    ASSERT_EQ(ItemListCount(settings.Countries), 2);
    EXPECT_EQ(ItemListAt(settings.Countries, 1)->ID, 32);
    EXPECT_EQ(FieldView(ItemListAt(settings.Countries, 1)->Name), u"Belgi\u00eb");
    ASSERT_EQ(GetTypeCategories(settings.TypeCategories), 0);
    ASSERT_EQ(ItemListCount(settings.TypeCategories), 2);
    EXPECT_EQ(ItemListAt(settings.TypeCategories, 1)->ParentID, 1);
    ASSERT_EQ(GetTypes(settings.Types), 0);
    ASSERT_EQ(ItemListCount(settings.Types), 1);
    const OverlayType& t = *ItemListAt(settings.Types, 0);
    EXPECT_EQ(FieldView(t.Name), u"Red light");
    EXPECT_EQ(t.ID, 7);
    EXPECT_EQ(t.CategoryID, 2);
    EXPECT_EQ(t.RedLightCamera, 1);  // a flag of 2 is stored as 1
    EXPECT_EQ(t.SpeedCamera, 0);
    EXPECT_EQ(t.SectionCamera, 1);
    EXPECT_EQ(t.SpeedLimit, 50);
    // The reply holds -3 here; as with the red light flag, whatever is not zero becomes 1.
    EXPECT_EQ(t.Described, 1);
    // From here on the values are defaults: the reply has no fields for them, so they must be
    // filled in when the record is made.
    EXPECT_EQ(t.InUse, 1);
    EXPECT_EQ(t.Synchronize, 0);
    EXPECT_EQ(t.DetectionAngle, 25);
    EXPECT_EQ(t.TimeWarning[0], 30);
    EXPECT_EQ(t.TimeWarning[3], 15);
    EXPECT_EQ(t.SectionTimeout, 5);
    EXPECT_EQ(ReplyBuffer.data, nullptr);  // released
}

// gtest accepts only letters, digits and underscores in these names, so the readable legend has to
// be converted. It works for any case struct with a legend member.
template <typename Case>
std::string CaseName(const ::testing::TestParamInfo<Case>& c) {
    return test::LegendAsTestName(c.param.legend);
}

// A count counts records: they come only from the fields that arrived, and a list that ends
// before its count is a cut reply, which leaves nothing in the list.
struct ListReplyCase {
    const char* legend;
    const char* list;  // "countries" or "types"
    std::string reply;
    int result;
    int records;
};

// gtest finds this by the argument's type and prints the legend in its messages instead of dumping
// the struct, whose reply can be two megabytes long.
void PrintTo(const ListReplyCase& c, std::ostream* out) {
    *out << c.legend;
}

class ListReplyTest : public test::SyncTest, public ::testing::WithParamInterface<ListReplyCase> {};

TEST_P(ListReplyTest, GivesItsRecordsOrNone) {
    const ListReplyCase& row = GetParam();
    ASSERT_TRUE(Open());
    // Both lists start with one record. An expected count of 0 therefore proves that the call
    // emptied the list, and a count of 2 that the new records replaced the old one instead of
    // joining it.
    ItemListAppend(settings.Countries, Country{1, u"Before"});
    OverlayType before{};
    ItemListAppend(settings.Types, before);
    Serve({{row.list, Ok(row.reply)}});
    const bool countries = std::string(row.list) == "countries";
    EXPECT_EQ(countries ? GetCountries(settings.Countries) : GetTypes(settings.Types), row.result);
    EXPECT_EQ(countries ? ItemListCount(settings.Countries) : ItemListCount(settings.Types),
              row.records);
}

// 2 << 20 is 2,097,152 returns, each of which ends an empty field.
const std::string kManyReturns(2 << 20, '\r');

// A type takes eight fields, so 65536 bare types need only 524,288 returns. The reply has enough
// of them, and the refusal must come from the count itself. 2147483648 is one more than a signed
// 32-bit integer holds. In the cut types reply the second record stops after three fields, and the
// whole first one is dropped with it. Records left out by rule are no failure: of the last case's
// five only Fixed stays, and the one named Kerbsentry goes despite its positive ID 6.
INSTANTIATE_TEST_SUITE_P(
    Lists, ListReplyTest,
    ::testing::Values(
        ListReplyCase{.legend = "a count of 0",
                      .list = "countries",
                      .reply = "SUCCESS\r0\r",
                      .result = 0,
                      .records = 0},
        ListReplyCase{.legend = "information instead of a list",
                      .list = "countries",
                      .reply = "SUCCESS_WITH_INFO\rhello\r1\r5\rX",
                      .result = 1,
                      .records = 0},
        ListReplyCase{.legend = "the last field without its carriage return",
                      .list = "countries",
                      .reply = "SUCCESS\r2\r5\rA\r6\rB",
                      .result = 0,
                      .records = 2},
        ListReplyCase{.legend = "a count far beyond the one record sent",
                      .list = "countries",
                      .reply = "SUCCESS\r2000000000\r5\rA\r",
                      .result = kServiceUnexpectedReply,
                      .records = 0},
        ListReplyCase{.legend = "a record without its name",
                      .list = "countries",
                      .reply = "SUCCESS\r2\r5\rA\r6\r",
                      .result = kServiceUnexpectedReply,
                      .records = 0},
        ListReplyCase{.legend = "a types reply cut after its first type",
                      .list = "types",
                      .reply = "SUCCESS\r2\rFixed\r3\r1\r0\r1\r0\r50\r0\rMobile\r4\r1",
                      .result = kServiceUnexpectedReply,
                      .records = 0},
        ListReplyCase{.legend = "a count of 2^31 and two megabytes of carriage returns",
                      .list = "types",
                      .reply = "SUCCESS\r2147483648\r" + kManyReturns,
                      .result = kServiceUnexpectedReply,
                      .records = 0},
        ListReplyCase{.legend = "more types than a tree can hold, each a bare return",
                      .list = "types",
                      .reply = "SUCCESS\r65536\r" + kManyReturns,
                      .result = kServiceUnexpectedReply,
                      .records = 0},
        ListReplyCase{.legend = "types of no name or of the own and local IDs are left out",
                      .list = "types",
                      .reply = "SUCCESS\r5\r\r5\r1\r0\r0\r0\r0\r0\r"
                               "Kerbsentry\r6\r1\r0\r0\r0\r0\r0\r"
                               "Zero\r0\r1\r0\r0\r0\r0\r0\r"
                               "..\\..\\registry\r-5\r1\r0\r0\r0\r0\r0\r"
                               "Fixed\r3\r1\r0\r1\r0\r50\r0\r",
                      .result = 0,
                      .records = 1}),
    CaseName<ListReplyCase>);

TEST_F(ServiceRequestsTest, SevenPoisGoAsBatchesOfFiveAndTwo) {
    AddType(7, 2);
    AddType(-1, kLocalCategoryID);
    auto* pois = ItemListCreate<RecordedPoi>(250, 100);
    // Eight POIs, with the fourth (i == 3, longitude 103) on the local type -1. Seven remain to be
    // sent, which makes one full batch of five and a rest of two.
    for (int i = 0; i < 8; ++i)
        ItemListAppend(pois, Poi(i == 3 ? -1 : 7, 100 + i));
    Serve({{"upload", Ok("SUCCESS")}});
    ASSERT_TRUE(Open());
    RecordingBar bar;
    EXPECT_EQ(UploadRecordedPois(pois, 31, settings, &bar), 0);
    ASSERT_EQ(net.requests.size(), 2u);
    // The batch is filled past the skipped POI: 102 is followed by 104, and the indices stay
    // consecutive. They start again at 0 in the second request, and Number gives the POIs in that
    // request, not the total.
    EXPECT_EQ(PathOf(0),
              "upload?Number=5&CountryID=31&STA0=1&TID0=7&LON0=100&LAT0=-100"
              "&STA1=1&TID1=7&LON1=101&LAT1=-101&STA2=1&TID2=7&LON2=102&LAT2=-102"
              "&STA3=1&TID3=7&LON3=104&LAT3=-104&STA4=1&TID4=7&LON4=105&LAT4=-105");
    EXPECT_EQ(PathOf(1),
              "upload?Number=2&CountryID=31&STA0=1&TID0=7&LON0=106&LAT0=-106"
              "&STA1=1&TID1=7&LON1=107&LAT1=-107");
    // The bar counts all eight entries, the local one included, so it moves on evenly even where
    // nothing is sent.
    EXPECT_EQ(bar.range, std::make_pair(0, 8));
    EXPECT_EQ(bar.positions, (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
    ASSERT_EQ(ItemListCount(pois), 1);  // the local overlay's POI is neither sent nor removed
    EXPECT_EQ(ItemListAt(pois, 0)->typeID, -1);
    ItemListDestroy(pois);
}

// The server takes the first five POIs and refuses the last two. Removal has to wait until every
// batch has succeeded, so even the five accepted ones are still in the list.
TEST_F(ServiceRequestsTest, FailingSecondBatchKeepsEveryPoi) {
    AddType(7, 2);
    auto* pois = ItemListCreate<RecordedPoi>(250, 100);
    for (int i = 0; i < 7; ++i)
        ItemListAppend(pois, Poi(7, i));
    Serve({{"upload?Number=5", Ok("SUCCESS")}, {"upload?Number=2", Ok("ERROR\rWrongType")}});
    ASSERT_TRUE(Open());
    // The result is the code for the service's WrongType error. The null progress bar shows that
    // an upload can run without one.
    EXPECT_EQ(UploadRecordedPois(pois, 31, settings, nullptr), -18);
    EXPECT_EQ(ItemListCount(pois), 7);
    ItemListDestroy(pois);
}

// None of the three POIs may leave the device: one is on a local type, one on the type with ID 0
// and one on a type missing from the list. Having nothing to send counts as success, and the POIs
// stay recorded.
TEST_F(ServiceRequestsTest, PoisOfLocalOverlaysOnlySendNothing) {
    AddType(-4, kLocalCategoryID);
    AddType(0, 0);  // the own overlay
    auto* pois = ItemListCreate<RecordedPoi>(250, 100);
    ItemListAppend(pois, Poi(-4, 1));
    ItemListAppend(pois, Poi(0, 2));
    ItemListAppend(pois, Poi(99, 3));  // a type the catalogue does not know
    ASSERT_TRUE(Open());
    EXPECT_EQ(UploadRecordedPois(pois, 31, settings, nullptr), 0);
    EXPECT_TRUE(net.requests.empty());
    EXPECT_EQ(ItemListCount(pois), 3);
    ItemListDestroy(pois);
}

// Starts each test with an overlay already at the destination and an open session. The old content
// is plain text that no reply here contains, so a look at the file tells whether it was replaced.
class OverlayDownloadTest : public ServiceRequestsTest {
  protected:
    const std::u16string destination = u"\\Maps\\Benelux\\Red_light.ov2";
    void SetUp() override {
        root.Put(destination, "old overlay");
        ASSERT_TRUE(Open());
    }
    std::string Overlay() { return root.Get(destination); }
};

TEST_F(OverlayDownloadTest, FileNamedByTheReplyReplacesTheOldOne) {
    // A download takes two requests: the first reply names the file, and the second fetches it.
    // The slash in front of the name is dropped, so the path asked for is files/31/7.ov2.
    Serve({{"overlay?CountryID=31&TypeID=7", Ok("SUCCESS\r/files/31/7.ov2\r")},
           {"files/31/7.ov2", Ok(test::OverlayBytes(500, 3))}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), 0);
    EXPECT_EQ(Overlay(), test::OverlayBytes(500, 3));
    // No partial file may be left beside the finished overlay.
    EXPECT_FALSE(root.Exists(destination + u".part"));
}

// What the service's file server sends back: only a whole overlay with status 200 replaces the
// old file; what says "no such file" keeps it and is no failure; anything else keeps it and
// fails.
struct FileReplyCase {
    const char* legend;
    FakeReply reply;
    int overlayResult;  // DownloadOverlay
    bool overlayKept;   // the new bytes replaced the old overlay
    int imageResult;    // DownloadOverlayImage of the same reply
};

void PrintTo(const FileReplyCase& c, std::ostream* out) {
    *out << c.legend;
}

// Gives one server reply to both kinds of download, so every row also checks that a file good for
// one kind is refused for the other.
class FileReplyTest : public ServiceRequestsTest,
                      public ::testing::WithParamInterface<FileReplyCase> {};

TEST_P(FileReplyTest, ReplacesTheOldFileOnlyWithAWholeOneOfItsKind) {
    const FileReplyCase& row = GetParam();
    const std::u16string overlay = u"\\Maps\\Benelux\\Red_light.ov2";
    const std::u16string image = u"\\My Documents\\Kerbsentry Files\\Red_light.bmp";
    // The old files are valid ones of their kind, so they differ from the new bytes by content
    // alone and a wrongly kept or replaced file is noticed.
    const std::string oldOverlay = test::OverlayBytes(1), oldImage = test::BitmapBytes(1);
    root.Put(overlay, oldOverlay);
    root.Put(image, oldImage);
    ASSERT_TRUE(Open());
    // The overlay's name is asked for first and leads to f.ov2, while an image is fetched directly
    // under Overlays/. Both end at the same reply.
    Serve({{"overlay", Ok("SUCCESS\rf.ov2")}, {"f.ov2", row.reply}, {"Overlays/", row.reply}});
    EXPECT_EQ(DownloadOverlay(31, 7, overlay), row.overlayResult);
    // The result alone cannot tell what happened to an overlay: 0 is returned for a replaced file
    // and also when the service has none. For an image, 1 means replaced and 0 covers all the
    // rest.
    EXPECT_EQ(root.Get(overlay), row.overlayKept ? row.reply.body : oldOverlay);
    EXPECT_EQ(DownloadOverlayImage(u"Red light.bmp", image), row.imageResult);
    EXPECT_EQ(root.Get(image), row.imageResult == 1 ? row.reply.body : oldImage);
    EXPECT_FALSE(root.Exists(overlay + u".part"));
    EXPECT_FALSE(root.Exists(image + u".part"));
}

// The length is passed because the bytes contain zeros; without it the string would end at the
// first one, after three bytes.
const std::string kGzip("\x1f\x8b\x08\x00\x00\x00\x00\x00\x00\x03\xf3\x2f\x0b\x00\x00\x00", 16);

// Neither status nor body decides alone. A whole overlay sent with a 503 is refused, and so is a
// cut one with a 200. A 404 means "no such file" only with the service's own Not Found page; one
// that says "page not found" is a failure for an overlay. An empty body with status 200 also means
// that there is no file.
INSTANTIATE_TEST_SUITE_P(
    Downloads, FileReplyTest,
    ::testing::Values(FileReplyCase{.legend = "an overlay of three POIs",
                                    .reply = Ok(test::OverlayBytes(700, 3)),
                                    .overlayResult = 0,
                                    .overlayKept = true,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "a bitmap",
                                    .reply = Ok(test::BitmapBytes(3)),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 1},
                      FileReplyCase{.legend = "503 with a plain text body",
                                    .reply = {503, "Service Unavailable", false},
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "404 page not found",
                                    .reply = {404, "page not found", false},
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "500 with JSON",
                                    .reply = {500, "{\"error\":\"internal\",\"code\":500}", false},
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "302 with a text body",
                                    .reply = {302, "Moved to https://elsewhere.example/", false},
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "gzip bytes",
                                    .reply = Ok(kGzip),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "a 2 byte body without a length",
                                    .reply = Ok("OK"),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "a whole overlay with a 503",
                                    .reply = {503, test::OverlayBytes(700, 3), false},
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "an overlay cut inside its last record",
                                    .reply = Ok(test::OverlayBytes(700, 3).substr(0, 40)),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "a bitmap cut inside its pixels",
                                    .reply = Ok(test::BitmapBytes(3).substr(0, 70)),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "a bitmap header and garbage",
                                    .reply = Ok("BMimage"),
                                    .overlayResult = kServiceUnexpectedReply,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "404 Not Found, the service has no such file",
                                    .reply = {404, "<h1>Not Found</h1>", false},
                                    .overlayResult = 0,
                                    .overlayKept = false,
                                    .imageResult = 0},
                      FileReplyCase{.legend = "an empty body, the service has no such file",
                                    .reply = Ok(""),
                                    .overlayResult = 0,
                                    .overlayKept = false,
                                    .imageResult = 0}),
    CaseName<FileReplyCase>);

// Three answers that all bring no bytes must be told apart. The Not Found page and the empty body
// both return 0, but a broken connection has to be reported, or the user would believe the overlay
// is up to date.
TEST_F(OverlayDownloadTest, MissingFileKeepsTheOldOverlay) {
    Serve({{"overlay", Ok("SUCCESS\rfiles/x.ov2")},
           {"files/x.ov2", FakeReply{404, "<h1>Not Found</h1>", false}}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), 0);
    EXPECT_EQ(Overlay(), "old overlay");
    Serve({{"overlay", Ok("SUCCESS\rfiles/x.ov2")}, {"files/x.ov2", Ok("")}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), 0);
    EXPECT_EQ(Overlay(), "old overlay");
    Serve({{"overlay", Ok("SUCCESS\rfiles/x.ov2")}, {"files/x.ov2", FakeReply{0, "", true}}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), kServiceNoConnection);  // no false "done"
    EXPECT_EQ(Overlay(), "old overlay");
}

// The failure may come from either step: the first reply can carry an error or an unacceptable
// file name, and the second can carry something that is no overlay although its status is 200. The
// old file outlives all three.
TEST_F(OverlayDownloadTest, ServiceErrorsComeBackAndLeaveTheFile) {
    Serve({{"overlay", Ok("ERROR\rNoLocations")}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), kServiceNoPois);
    Serve({{"overlay", Ok("SUCCESS\r../../etc/passwd")}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), kServiceUnexpectedReply);
    EXPECT_EQ(Overlay(), "old overlay");
    Serve({{"overlay", Ok("SUCCESS\rf.ov2")}, {"f.ov2", Ok("\r\n<html>Welcome</html>")}});
    EXPECT_EQ(DownloadOverlay(31, 7, destination), kServiceUnexpectedReply);  // a web page
    EXPECT_EQ(Overlay(), "old overlay");
}

TEST_F(OverlayDownloadTest, FileThatCannotBeWrittenGivesUnexpectedAndKeepsNothingHalfDone) {
    Serve({{"overlay", Ok("SUCCESS\rf.ov2")}, {"f.ov2", Ok("new")}});
    EXPECT_EQ(DownloadOverlay(31, 7, u"\\No Such Folder\\x.ov2"), kServiceUnexpectedReply);
}

TEST_F(ServiceRequestsTest, ImagesAreFetchedByTheirLowerCaseNameWithUnderscores) {
    Serve({{"Overlays/red_light_cams.bmp", Ok(test::BitmapBytes())}});
    ASSERT_TRUE(Open());
    const std::u16string to = u"\\My Documents\\Kerbsentry Files\\Red_light_cams.bmp";
    root.Put(to, "");
    EXPECT_EQ(DownloadOverlayImage(u"Red light Cams.bmp", to), 1);
    EXPECT_EQ(root.Get(to), test::BitmapBytes());
    EXPECT_EQ(DownloadOverlayImage(u"Other.bmp", to), 0);  // a 404 page is not written
    EXPECT_EQ(root.Get(to), test::BitmapBytes());
    EXPECT_EQ(DownloadOverlayImage(u"..\\x.bmp", to), 0);
    // Three calls but two requests: the name that climbs to the parent folder is turned down
    // before anything is sent.
    EXPECT_EQ(net.requests.size(), 2u);
}

// The service names its images with the device's folding, which leaves letters past Latin-1
// as they are, though file names on the device compare in every script.
TEST_F(ServiceRequestsTest, ImageNamesKeepTheDevicesFoldingBeyondLatin1) {
    Serve({{"Overlays/", Ok(test::BitmapBytes())}});
    ASSERT_TRUE(Open());
    const std::u16string to = u"\\My Documents\\Kerbsentry Files\\Skoda.bmp";
    root.Put(to, "");
    EXPECT_EQ(DownloadOverlayImage(u"\u0160koda \u00c9t\u00e9.bmp", to), 1);
    ASSERT_EQ(net.requests.size(), 1u);
    const std::string& url = net.requests.back().url;
    // The name is sent in Windows-1252 bytes. U+00C9 is within Latin-1 and is lowered to %E9,
    // while U+0160 lies past it and stays the capital %8A; its small form would be %9A. The blank
    // becomes an underscore.
    EXPECT_EQ(url.substr(url.rfind('/') + 1), "%8Akoda_%E9t%E9.bmp");
}

TEST_F(ServiceRequestsTest, ValidateStoresTheCredentialsOnlyWhenAccepted) {
    // The row for the good code stands ahead of the plain logon row, which fits that request too
    // and would refuse it.
    Serve({{"logon?EMailAddress=me%40x.org&SecurityCode=good", Ok("SUCCESS")},
           {"logon", Ok("ERROR\rWrongCredentials")},
           {"logoff", Ok("SUCCESS")}});
    boxes.Expect(1);
    EXPECT_EQ(ValidateAccount(settings, 0, u"me@x.org", u"bad", u"1.0.0.0"), kValidateRefused);
    EXPECT_EQ(boxes.Take().at(0).text, u"The e-mail address and/or security code were invalid");
    char16_t address[kEMailAddressChars], code[kSecurityCodeChars];
    LoadCredentials(address, code);
    // The refused attempt must leave nothing stored, so the address reads back empty. The session
    // is closed again even though the logon failed.
    EXPECT_EQ(address[0], 0);
    EXPECT_FALSE(InternetSessionIsOpen());

    boxes.Expect(1);
    EXPECT_EQ(ValidateAccount(settings, 0, u"me@x.org", u"good", u"1.0.0.0"), kValidateAccepted);
    EXPECT_EQ(boxes.Take().at(0).text, u"Your e-mail address and security code were validated!");
    // An accepted logon is only a check, so the last request must be the logoff that ends it.
    EXPECT_EQ(PathOf(net.requests.size() - 1), "logoff");
    LoadCredentials(address, code);
    EXPECT_EQ(FieldView(address), u"me@x.org");
    EXPECT_EQ(FieldView(code), u"good");
    EXPECT_FALSE(InternetSessionIsOpen());

    // An empty address is refused on the device: the user gets a warning, and the number of
    // requests stays what it was.
    const std::size_t sent = net.requests.size();
    boxes.Expect(1);
    EXPECT_EQ(ValidateAccount(settings, 0, u"", u"good", u"1.0.0.0"), kValidateRefused);
    EXPECT_EQ(boxes.Take().at(0).flags & kMbIconMask, kMbIconWarning);
    EXPECT_EQ(net.requests.size(), sent);
}

}  // namespace
}  // namespace ks
