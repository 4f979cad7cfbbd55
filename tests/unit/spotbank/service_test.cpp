// The service's replies without HTTP: log-on and the session, the lists, overlay and upload
// parameters with their error names, and the fault switches.

#include "service.h"

#include <gtest/gtest.h>

#include "faults.h"
#include "seed.h"
#include "store.h"

namespace spotbank {
namespace {

// There is one account for each state, and two countries and two types of which only the pair 1
// and 101 has an overlay. That lets the tests tell an unknown ID from a known pair without a file.
// The line break after the opening bracket is just an empty seed line.
const char* const kSeed = R"(
account driver@example.org 4711
account new@example.org 1 unconfirmed
account gone@example.org 2 disabled
country 1 Germany
country 2 Austria
category 10 0 Cameras
type 101 10 0 1 0 0 1 Fixed Camera
type 102 10 1 0 0 0 0 Red Light Camera
overlay 1 101 generate 2
image fixed_camera.bmp bmp 0000ff
)";

// Reply fields end in a carriage return. Showing it as a bar lets a whole reply be compared as one
// readable literal, including the end of its last field.
std::string Shown(std::string s) {
    for (char& c : s) {
        c = c == '\r' ? '|' : c;
    }
    return s;
}

// Every test starts with the seed loaded and the driver account logged on. Tests that need another
// session, or none, call the service directly instead of using Ask.
class ServiceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string reason;
        ASSERT_TRUE(store_.Open(":memory:", reason)) << reason;
        ASSERT_TRUE(LoadSeed(kSeed, ".", store_, reason)) << reason;
        ServiceReply r = service_.Handle(
            {"/logon", {{"EMailAddress", "driver@example.org"}, {"SecurityCode", "4711"}}, ""});
        ASSERT_FALSE(r.newSession.empty());
        session_ = r.newSession;
    }
    // The reply to path with the query, in the session of SetUp.
    std::string Ask(const std::string& path, std::multimap<std::string, std::string> params = {}) {
        return Shown(service_.Handle({path, std::move(params), session_}).body);
    }
    // The store must be declared before the service, because members are initialised in this order
    // and the service is built from the store. Tests change the store directly and expect the
    // service to see it.
    Store store_;
    Service service_{store_};
    std::string session_;
};

// A wrong code, an unknown address and an address in other case share one error name, so the reply
// does not tell which part was wrong. The unconfirmed and disabled rows send the right code and
// get a name for their state instead.
TEST_F(ServiceTest, LogOnChecksTheAccount) {
    struct Row {
        const char* legend;
        std::multimap<std::string, std::string> params;
        const char* reply;
    };
    const Row rows[] = {
        {"no e-mail address", {{"SecurityCode", "4711"}}, "ERROR|NoEMailAddress|"},
        {"empty e-mail address",
         {{"EMailAddress", ""}, {"SecurityCode", "4711"}},
         "ERROR|NoEMailAddress|"},
        {"no code", {{"EMailAddress", "driver@example.org"}}, "ERROR|NoSecurityCode|"},
        {"wrong code",
         {{"EMailAddress", "driver@example.org"}, {"SecurityCode", "4712"}},
         "ERROR|WrongCredentials|"},
        {"unknown account",
         {{"EMailAddress", "who@example.org"}, {"SecurityCode", "4711"}},
         "ERROR|WrongCredentials|"},
        {"address in other case",
         {{"EMailAddress", "Driver@example.org"}, {"SecurityCode", "4711"}},
         "ERROR|WrongCredentials|"},
        {"unconfirmed",
         {{"EMailAddress", "new@example.org"}, {"SecurityCode", "1"}},
         "ERROR|NoAccount|"},
        {"disabled",
         {{"EMailAddress", "gone@example.org"}, {"SecurityCode", "2"}},
         "ERROR|WrongAccount|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        ServiceReply r = service_.Handle({"/logon", row.params, ""});
        EXPECT_EQ(Shown(r.body), row.reply);
        // A refused log-on must not hand out a session.
        EXPECT_TRUE(r.newSession.empty());
    }
}

// The steps build on each other: the session works, is logged off, and the same ID is then refused
// just as a missing or unknown one is.
TEST_F(ServiceTest, RequestsNeedALiveSession) {
    EXPECT_EQ(Shown(service_.Handle({"/countries", {}, ""}).body), "ERROR|NoLogin|");
    EXPECT_EQ(Shown(service_.Handle({"/countries", {}, session_ + "0"}).body), "ERROR|NoLogin|");
    EXPECT_EQ(Ask("/countries"), "SUCCESS|2|1|Germany|2|Austria|");
    EXPECT_EQ(Ask("/logoff"), "SUCCESS|");
    EXPECT_EQ(Ask("/types"), "ERROR|NoLogin|");
    // The body is a binary image, so only its two-byte signature is compared. The image was seeded
    // under the same lower-case name.
    EXPECT_EQ(Shown(service_.Handle({"/Overlays/fixed_camera.bmp", {}, ""}).body.substr(0, 2)),
              "BM")
        << "images need no session";
}

// A list starts with its record count. The field order differs from the seed: a category gives ID,
// name, parent, and a type gives its name first and then its seven numbers in seed order, so "101
// 10 0 1 0 0 1 Fixed Camera" becomes "Fixed Camera|101|10|0|1|0|0|1".
TEST_F(ServiceTest, ListsCarryTheirFieldsInOrder) {
    EXPECT_EQ(Ask("/categories"), "SUCCESS|1|10|Cameras|0|");
    EXPECT_EQ(Ask("/types"),
              "SUCCESS|2|Fixed Camera|101|10|0|1|0|0|1|Red Light Camera|102|10|1|0|0|0|0|");
    // Emptying the store does not end the session: the answer is an empty list, not NoLogin.
    store_.Reset();
    EXPECT_EQ(Ask("/countries"), "SUCCESS|0|");
}

// A missing parameter and a wrong one have different error names. A number must be valid as a
// whole, so "1x" is refused rather than read as 1. NoFile is kept for a country and type that both
// exist but have no overlay together.
TEST_F(ServiceTest, OverlayParametersAreChecked) {
    struct Row {
        const char* legend;
        std::multimap<std::string, std::string> params;
        const char* reply;
    };
    const Row rows[] = {
        {"no country", {{"TypeID", "101"}}, "ERROR|NoCountry|"},
        {"country no number", {{"CountryID", "1x"}, {"TypeID", "101"}}, "ERROR|WrongCountry|"},
        {"unknown country", {{"CountryID", "9"}, {"TypeID", "101"}}, "ERROR|WrongCountry|"},
        {"no type", {{"CountryID", "1"}}, "ERROR|NoType|"},
        {"unknown type", {{"CountryID", "1"}, {"TypeID", "103"}}, "ERROR|WrongType|"},
        {"no file for it", {{"CountryID", "2"}, {"TypeID", "101"}}, "ERROR|NoFile|"},
        {"file", {{"CountryID", "1"}, {"TypeID", "101"}}, "SUCCESS|Files/1/101.ov2|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(Ask("/overlay", row.params), row.reply);
    }
    // The path from the SUCCESS reply is fetched without a session. The seed generated 2 records
    // of 15 bytes, hence 30.
    EXPECT_EQ(service_.Handle({"/Files/1/101.ov2", {}, ""}).body.size(), 30u);
    // The path must match exactly: a pair without an overlay, a leading zero in the ID and an
    // extra character at the end are all answered with 404.
    for (const char* path : {"/Files/1/102.ov2", "/Files/01/101.ov2", "/Files/1/101.ov2x"}) {
        EXPECT_EQ(service_.Handle({path, {}, ""}).status, 404) << path;
    }
}

// Number gives the count of locations, and their fields carry an index from 0. The faulty fields
// in the rows belong to the second location, so a service that stored locations while still
// checking would leave the first one behind and fail the test.
TEST_F(ServiceTest, UploadBatchIsCheckedWholeBeforeItIsKept) {
    using Params = std::multimap<std::string, std::string>;
    const Params good = {{"Number", "2"}, {"CountryID", "1"}, {"STA0", "1"}, {"TID0", "101"},
                         {"LON0", "-1"},  {"LAT0", "2"},      {"STA1", "2"}, {"TID1", "102"},
                         {"LON1", "3"},   {"LAT1", "4"}};
    auto without = [&](const std::string& name) {
        Params p = good;
        p.erase(name);
        return p;
    };
    // The old value is erased first, because a multimap would otherwise hold both values under the
    // same name.
    auto with = [&](const std::string& name, const std::string& value) {
        Params p = without(name);
        p.emplace(name, value);
        return p;
    };
    struct Row {
        const char* legend;
        Params params;
        const char* reply;
    };
    // Each row departs from the good batch in one field. With Number 3 the fields of a third
    // location are absent, which gives NoLocations. With 101 fields are absent too, but the limit
    // of 100 is reported instead. The index in "Location 1" also counts from 0.
    const Row rows[] = {
        {"no number", without("Number"), "ERROR|NoLocations|"},
        {"number 0", with("Number", "0"), "ERROR|NoLocations|"},
        {"more than sent", with("Number", "3"), "ERROR|NoLocations|"},
        {"too many", with("Number", "101"), "ERROR_WITH_INFO|At most 100 locations at once|"},
        {"no country", without("CountryID"), "ERROR|NoCountry|"},
        {"unknown country", with("CountryID", "7"), "ERROR|WrongCountry|"},
        {"unknown action", with("STA1", "3"),
         "ERROR_WITH_INFO|Location 1 has the unknown action 3|"},
        {"no type", without("TID1"), "ERROR|NoType|"},
        {"unknown type", with("TID1", "999"), "ERROR|WrongType|"},
        {"no longitude", without("LON1"), "ERROR|NoLongitude|"},
        {"bad latitude", with("LAT1", "4.5"), "ERROR|NoLatitude|"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        EXPECT_EQ(Ask("/upload", row.params), row.reply);
    }
    EXPECT_TRUE(store_.Uploads().empty()) << "no part of a refused batch is kept";
    // The unchanged batch is accepted, so the refusals above come from the altered field alone.
    EXPECT_EQ(Ask("/upload", good), "SUCCESS|");
    const auto kept = store_.Uploads();
    ASSERT_EQ(kept.size(), 2u);
    // The address is not among the parameters; it comes from the account that logged on.
    EXPECT_EQ(kept[0].email, "driver@example.org");
    EXPECT_EQ(kept[0].longitude, -1);
    EXPECT_EQ(kept[1].action, 2);
    // The first batch kept has number 1 even though refused ones came before it.
    EXPECT_EQ(kept[1].batch, 1);
}

// The request for /countries does not use up the skip, since the path differs. Of the four
// requests for /types, the first passes (skip 1), the second and third fail (times 2), and the
// fourth is answered as usual.
TEST_F(ServiceTest, FaultsApplyByPathAfterSkipForTimes) {
    service_.Faults().Add(
        {.kind = FaultKind::kError, .path = "/types", .text = "OffLine", .skip = 1, .times = 2});
    EXPECT_EQ(Ask("/countries").substr(0, 8), "SUCCESS|");
    EXPECT_EQ(Ask("/types").substr(0, 8), "SUCCESS|");
    EXPECT_EQ(Ask("/types"), "ERROR|OffLine|");
    EXPECT_EQ(Ask("/types"), "ERROR|OffLine|");
    EXPECT_EQ(Ask("/types").substr(0, 8), "SUCCESS|");
}

// A fault without a path applies to any request. The country names keep their capitals, so only
// the status and, in an error reply, the error name are changed.
TEST_F(ServiceTest, LowerCaseTouchesOnlyStatusAndErrorName) {
    service_.Faults().Add({.kind = FaultKind::kLowerCase});
    EXPECT_EQ(Ask("/countries"), "success|2|1|Germany|2|Austria|");
    EXPECT_EQ(Shown(service_.Handle({"/types", {}, ""}).body), "error|nologin|");
}

// The stall is reported in the timing and delayMs fields of the reply, while the body stays what
// it would be without the fault.
TEST_F(ServiceTest, TimedFaultsKeepTheUsualReply) {
    service_.Faults().Add({.kind = FaultKind::kStall, .path = "/countries", .ms = 250});
    ServiceReply r = service_.Handle({"/countries", {}, session_});
    EXPECT_EQ(r.timing, ReplyTiming::kStall);
    EXPECT_EQ(r.delayMs, 250);
    EXPECT_EQ(Shown(r.body), "SUCCESS|2|1|Germany|2|Austria|");
}

// The text is a kind followed by settings, separated by commas. Settings left out give an empty
// path, 0 for ms and skip, and -1 for times. An unknown kind, an unknown setting, a value that is
// no number and times=0 are refused.
TEST(FaultSpecTest, ParsesKindAndSettings) {
    struct Row {
        const char* faultText;
        bool ok;
        FaultKind kind;
        const char* path;
        int ms, skip, times;
    };
    const Row rows[] = {
        {"error,text=NoLogin,path=/types", true, FaultKind::kError, "/types", 0, 0, -1},
        {"slow,ms=2500,skip=1,times=3", true, FaultKind::kSlow, "", 2500, 1, 3},
        {"endless", true, FaultKind::kEndless, "", 0, 0, -1},
        {"explode", false, FaultKind::kError, "", 0, 0, -1},
        {"slow,ms=soon", false, FaultKind::kError, "", 0, 0, -1},
        {"slow,colour=red", false, FaultKind::kError, "", 0, 0, -1},
        {"empty,times=0", false, FaultKind::kError, "", 0, 0, -1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.faultText);
        Fault f;
        std::string reason;
        ASSERT_EQ(ParseFaultText(row.faultText, f, reason), row.ok) << reason;
        // In rows that must be refused, the remaining columns are mere fillers and are not
        // compared.
        if (row.ok) {
            EXPECT_EQ(f.kind, row.kind);
            EXPECT_EQ(f.path, row.path);
            EXPECT_EQ(f.ms, row.ms);
            EXPECT_EQ(f.skip, row.skip);
            EXPECT_EQ(f.times, row.times);
        }
    }
}

}  // namespace
}  // namespace spotbank
