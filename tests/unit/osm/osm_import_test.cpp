// OpenStreetMap's cameras as overlays: the tags read, the limit's fallbacks, the overlays and
// their catalogue entries, a rerun over a newer file, the catalogue tool, and the real extract
// driven past.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "catalogue_edit.h"
#include "data/catalogue.h"
#include "data/overlay_files.h"
#include "data/settings.h"
#include "osm_cameras.h"
#include "osm_overlays.h"
#include "osm_tags.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks::osm {
namespace {

namespace fs = std::filesystem;

// The build must define these macros as string literals. The files below this folder are small and
// hand-made, so the tests can name single objects in them by id.
const fs::path kFixtures = fs::path(KERBSENTRY_TEST_DATA) / "osm";
// Only the last test reads this extract, and it skips itself when the file is not there.
const fs::path kExtract =
    fs::path(KERBSENTRY_SHARED_DATA) / "osm" / "liechtenstein-2013-08-03.osm.pbf";
const std::string kTools = std::string(KERBSENTRY_BINARY_DIR) + "/tools/";
// Must be the folder of the map called "Test" that Import names in its options: the importer
// writes by map name, while the checks read the files back through this path.
constexpr char16_t kFolder[] = u"\\TomTom\\Maps\\Test\\";

// Gives the path of the file, not its content, as both ReadCameras and the tools open files
// themselves.
std::string Fixture(const char* name) {
    return (kFixtures / name).string();
}

// Reads all files in one call, as one set of cameras. A failure is recorded with the reader's
// message but does not stop the test, since an ASSERT cannot be used in a function that returns a
// value.
std::vector<Camera> Read(const std::vector<std::string>& files) {
    std::vector<Camera> cameras;
    std::string error;
    EXPECT_EQ(ReadCameras(files, nullptr, cameras, error), 0) << error;
    return cameras;
}

// Looks a camera up by object type and id together, because OpenStreetMap numbers nodes and ways
// separately and the same id may stand for both. The pointer goes into the given vector and holds
// only as long as that is neither changed nor destroyed; nullptr means no such camera.
const Camera* Find(const std::vector<Camera>& cameras, char object, std::int64_t id) {
    for (const Camera& camera : cameras) {
        if (camera.object == object && camera.id == id) {
            return &camera;
        }
    }
    return nullptr;
}

// One simple POI record, as the program writes them.
std::string OverlayFileBytes() {
    // The length has to be given: the bytes contain zeros, and a string made from the bare literal
    // would end at the first of them.
    return std::string("\x02\x0f\x00\x00\x00\x10\x27\x00\x00\x20\x4e\x00\x00\x20\x00", 15);
}

// What a tool run left behind. A status of -1 means that the command could not be started or did
// not end by itself, so it cannot be mistaken for an exit code.
struct ToolRun {
    int status = -1;
    std::string out;
};

// Runs a command through the shell and waits for its end. Arguments with spaces or backslashes
// must therefore come quoted for the shell.
ToolRun RunTool(const std::string& command) {
    ToolRun run;
    // popen passes on standard output only; the redirection adds the error messages, so that a
    // failed check can print them.
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) {
        return run;
    }
    std::array<char, 4096> buffer;
    std::size_t n;
    // The output is read to its end before pclose. Closing earlier could kill a tool that is still
    // writing, and its exit code would be lost.
    while ((n = std::fread(buffer.data(), 1, buffer.size(), pipe)) > 0) {
        run.out.append(buffer.data(), n);
    }
    const int status = pclose(pipe);
    // The value from pclose is a wait status, not an exit code. A tool ended by a signal has no
    // exit code and gives -1.
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

TEST(OsmTags, SpeedsAndDirections) {
    struct Row {
        const char* legend;
        const char* text;
        std::optional<double> value;
        bool mph;
    };
    // Zero and 999 are plain numbers and are still refused, like the words and the list of two
    // values: they must not end up as a limit.
    const Row speeds[] = {
        {"plain number", "50", 50, false},
        {"with km/h", "50 km/h", 50, false},
        {"mph", "30 mph", 30, true},
        {"mph unspaced", "30mph", 30, true},
        {"country code", "DE:urban", std::nullopt, false},
        {"signals", "signals", std::nullopt, false},
        {"variable", "variable", std::nullopt, false},
        {"none", "none", std::nullopt, false},
        {"two values", "50;70", std::nullopt, false},
        {"zero", "0", std::nullopt, false},
        {"beyond any road", "999", std::nullopt, false},
        {"empty", "", std::nullopt, false},
    };
    for (const Row& row : speeds) {
        SCOPED_TRACE(row.legend);
        std::optional<Speed> speed = ParseSpeed(row.text);
        ASSERT_EQ(speed.has_value(), row.value.has_value());
        if (speed) {
            EXPECT_EQ(speed->value, *row.value);
            EXPECT_EQ(speed->mph, row.mph);
        }
    }
    // The second argument asks for mph. 30 mph are 48.28 km/h and give 48, 50 km/h are 31.07 mph
    // and give 31, and a speed already in the wanted unit stays as it is.
    EXPECT_EQ(SpeedIn(Speed{30, true}, false), 48);
    EXPECT_EQ(SpeedIn(Speed{50, false}, true), 31);
    EXPECT_EQ(SpeedIn(Speed{30, true}, true), 30);

    struct Direction {
        const char* text;
        std::optional<double> degrees;
    };
    // Compass points are steps of 22.5 degrees, so NNE is 22.5. A full turn comes back as 0, while
    // 400 is refused and not wrapped; a range or a word relative to the road gives no direction.
    const Direction directions[] = {{"90", 90}, {"270.5", 270.5}, {"NNE", 22.5}, {"W", 270},
                                    {"360", 0}, {"forward", {}},  {"45-90", {}}, {"400", {}}};
    for (const Direction& row : directions) {
        SCOPED_TRACE(row.text);
        EXPECT_EQ(ParseDirection(row.text), row.degrees);
    }
}

// Follows the order in which a limit is looked for: the camera's own tag, then a relation or the
// road it stands on, then a road nearby. An own tag that holds no number counts as missing, as
// nodes 51 and 52 show.
TEST(OsmCameras, KindsLimitsAndTheirSources) {
    const std::vector<Camera> cameras = Read({Fixture("section.osm"), Fixture("beside_road.osm"),
                                              Fixture("limits.osm"), Fixture("paired.osm")});
    struct Row {
        const char* legend;
        char object;
        std::int64_t id;
        Kind kind;
        std::optional<double> limit;
        bool mph;
        LimitSource source;
        // The way the limit was taken from; 0 in the rows where it came from elsewhere or where
        // there is none.
        std::int64_t road;
    };
    const Row rows[] = {
        {"section start: the relation's limit", 'n', 1, Kind::kSection, 80, false,
         LimitSource::kRelation, 0},
        {"section end mapped as a way", 'w', 10, Kind::kSection, 80, false, LimitSource::kRelation,
         0},
        {"standing on a road, another road beside", 'n', 32, Kind::kSpeed, 70, false,
         LimitSource::kRoad, 20},
        {"beside a road, a footway nearer", 'n', 30, Kind::kSpeed, 70, false,
         LimitSource::kNearbyRoad, 20},
        {"farther than 30 m from any road", 'n', 31, Kind::kSpeed, std::nullopt, false,
         LimitSource::kNone, 0},
        {"own limit in mph", 'n', 50, Kind::kSpeed, 30, true, LimitSource::kCamera, 0},
        {"own limit no number: the road's", 'n', 51, Kind::kSpeed, 50, false, LimitSource::kRoad,
         40},
        {"own limit no number: the relation's", 'n', 52, Kind::kSpeed, 60, false,
         LimitSource::kRelation, 0},
        {"no number anywhere", 'n', 53, Kind::kSpeed, std::nullopt, false, LimitSource::kNone, 0},
        {"own limit with its unit", 'n', 54, Kind::kSpeed, 50, false, LimitSource::kCamera, 0},
        {"red light on its node", 'n', 80, Kind::kRedLight, std::nullopt, false, LimitSource::kNone,
         0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        const Camera* camera = Find(cameras, row.object, row.id);
        ASSERT_NE(camera, nullptr);
        EXPECT_EQ(camera->kind, row.kind);
        // Stops the test on a mismatch, so that the camera's limit is read below only when it has
        // one.
        ASSERT_EQ(camera->limit.has_value(), row.limit.has_value());
        if (row.limit) {
            EXPECT_EQ(camera->limit->value, *row.limit);
            EXPECT_EQ(camera->limit->mph, row.mph);
        }
        EXPECT_EQ(camera->source, row.source);
        EXPECT_EQ(camera->road, row.road);
    }
    // The section's device is neither a fixed camera nor a POI of its own.
    EXPECT_EQ(Find(cameras, 'n', 5), nullptr);
    const Camera* end = Find(cameras, 'w', 10);
    ASSERT_NE(end, nullptr);
    EXPECT_EQ(end->role, SectionRole::kEnd);
    EXPECT_NEAR(end->latitude, 46.931, 1e-9);  // the way's middle node
    // 22.3 m is inside the 30 m within which a road lends its limit; node 31 lies beyond that and
    // gets none.
    EXPECT_NEAR(Find(cameras, 'n', 30)->roadMetres, 22.3, 0.2);
    // The eleven rows above and the nodes 70 and 71 of the paired file. The total would show a
    // camera made from an object that should give none.
    EXPECT_EQ(cameras.size(), 13u);
}

// The tag's text is kept as written beside the degrees read from it: "W" stays "W" and gives 270.
TEST(OsmCameras, PairedCamerasStayTwoWithTheirDirections) {
    const std::vector<Camera> cameras = Read({Fixture("paired.osm")});
    const Camera* east = Find(cameras, 'n', 70);
    const Camera* west = Find(cameras, 'n', 71);
    ASSERT_NE(east, nullptr);
    ASSERT_NE(west, nullptr);
    EXPECT_EQ(east->direction, "90");
    EXPECT_EQ(east->directionDegrees, 90.0);
    EXPECT_EQ(west->direction, "W");
    EXPECT_EQ(west->directionDegrees, 270.0);
    // Each takes its own carriageway's limit, not the other's.
    EXPECT_EQ(east->road, 60);
    EXPECT_EQ(west->road, 61);
}

// Ids as a country's extract has them (up to the planet's highest, and not always in order):
// the locations move from the array by id to the sorted one and are all still found.
TEST(OsmCameras, SparseAndUnorderedIdsKeepEveryLocation) {
    const fs::path file = fs::temp_directory_path() / "ks-osm-sparse.osm";
    // The stream is a temporary that ends with this statement, so the file is written out and
    // closed before Read opens it.
    std::ofstream(file) << R"(<osm version="0.6">
  <node id="7" lat="47.0" lon="9.0"/>
  <node id="8000000001" lat="47.0002" lon="9.001"><tag k="highway" v="speed_camera"/></node>
  <node id="9000000000" lat="47.0" lon="9.01"/>
  <node id="12" lat="47.0" lon="9.005"><tag k="highway" v="speed_camera"/></node>
  <way id="20"><nd ref="7"/><nd ref="12"/><nd ref="9000000000"/>
    <tag k="highway" v="primary"/><tag k="maxspeed" v="70"/></way>
</osm>)";
    const std::vector<Camera> cameras = Read({file.string()});
    // Removed before the first ASSERT, which would leave the test early and the file behind.
    fs::remove(file);
    ASSERT_EQ(cameras.size(), 2u);
    // This node lies 0.0002 degrees of latitude north of the road, about 22.3 m, and is found only
    // if the road's own nodes kept their places. Its id does not fit in 32 bits.
    const Camera* beside = Find(cameras, 'n', 8000000001);
    // Node 12 comes after far higher ids in the file and is also one of the road's nodes, so its
    // limit comes from the road itself and not from one nearby.
    const Camera* on = Find(cameras, 'n', 12);
    ASSERT_NE(beside, nullptr);
    ASSERT_NE(on, nullptr);
    EXPECT_EQ(beside->source, LimitSource::kNearbyRoad);
    EXPECT_NEAR(beside->roadMetres, 22.3, 0.2);
    EXPECT_EQ(on->source, LimitSource::kRoad);
}

TEST(OsmCameras, UnreadableFilesAreReportedByName) {
    const fs::path garbage = fs::temp_directory_path() / "ks-osm-garbage.osm";
    std::ofstream(garbage) << "<osm><node id='1' lat='x' lon='y'><tag k='highway'";
    for (const std::string& file : {garbage.string(), std::string("/nonexistent/none.osm.pbf"),
                                    Fixture("section.osm") + ".unknown-format"}) {
        SCOPED_TRACE(file);
        std::vector<Camera> cameras;
        std::string error;
        // An unreadable file gives 1 and a message that holds its path, so that a user who passed
        // several files can tell which one failed.
        EXPECT_EQ(ReadCameras({file}, nullptr, cameras, error), 1);
        EXPECT_NE(error.find(file), std::string::npos) << error;
    }
    fs::remove(garbage);
}

// A rerun deletes overlays whose names it takes for its own, so a name must match one of the
// written forms as a whole. Letter case is ignored, but a leading zero, a missing unit or any
// extra word makes it the user's overlay.
TEST(OsmOverlays, NamesAreKnownAgainOnlyInTheirOwnForms) {
    EXPECT_EQ(OverlayName(Kind::kSpeed, 50, false), "OSM speed cameras 50 kmh");
    EXPECT_EQ(OverlayName(Kind::kSpeed, 30, true), "OSM speed cameras 30 mph");
    // A limit of 0 stands for no limit. Red light cameras have no limit part in their name at all.
    EXPECT_EQ(OverlayName(Kind::kSpeed, 0, false), "OSM speed cameras no limit");
    EXPECT_EQ(OverlayName(Kind::kRedLight, 0, false), "OSM red light cameras");
    EXPECT_EQ(OverlayName(Kind::kSection, 80, false), "OSM section cameras 80 kmh");
    for (const char16_t* name : {u"OSM speed cameras 50 kmh", u"osm SPEED cameras 120 mph",
                                 u"OSM red light cameras", u"OSM section cameras no limit"}) {
        EXPECT_TRUE(IsImportedOverlayName(name)) << Utf16ToUtf8(name);
    }
    for (const char16_t* name : {u"OSM notes", u"OSM speed cameras", u"OSM speed cameras 50",
                                 u"OSM speed cameras 050 kmh", u"OSM speed cameras 50 kmh old",
                                 u"OSM red light cameras 50 kmh", u"My OSM speed cameras"}) {
        EXPECT_FALSE(IsImportedOverlayName(name)) << Utf16ToUtf8(name);
    }
}

// Imports into a temporary device and reads the result back through the program's own loaders.
// Import writes files and catalogue; Type and Pois then look only at what was stored.
class OsmImportTest : public ::testing::Test {
  protected:
    // Runs before the members are destroyed, so the registry is closed while the device folder it
    // belongs to still exists. The catalogue lists have no owner that frees them and are destroyed
    // by hand; in a test that never called Type, settings_ is still all zero here.
    void TearDown() override {
        DestroyCatalogueLists(settings_);
        CloseRegistry();
    }

    // Plans the overlays in the user's speed unit and writes them for the map "Test". The unit is
    // asked for at each call, so a test can save another one just before.
    int Import(const std::vector<std::string>& files, bool warnings = true) {
        std::vector<Camera> cameras = Read(files);
        ImportOptions options;
        options.mapName = "Test";
        // Starts the counts again, so that after a second import they tell of that run alone.
        report_ = ImportReport{};
        options.warnings = warnings;
        std::string error;
        const int result =
            ImportOverlays(cameras, PlanOverlays(cameras, UserWantsMph()), options, report_, error);
        EXPECT_EQ(error, "");
        return result;
    }

    // Loads settings and catalogue anew for each lookup, so a check sees what was stored and not
    // what is in memory. The entry belongs to settings_: the next call of Type destroys it, so a
    // pointer must not be used after that. Gives nullptr for an unknown name.
    const OverlayType* Type(const char16_t* name) {
        DestroyCatalogueLists(settings_);
        settings_ = Settings{};
        LoadSettings(settings_);
        LoadCatalogue(settings_, kStoredMap);
        return FindTypeByName(settings_, name);
    }

    // Counts the POIs by reading the overlay file with the program's reader. The list is needed
    // for that call only and is destroyed here; the reader's return value is the count.
    int Pois(const char16_t* name) {
        ItemList<Poi>* list = ItemListCreate<Poi>(ItemListShape{16, 16});
        const int count = ReadOverlayPois(kFolder, OverlayFileName(name, -1), 0, 1, list);
        ItemListDestroy(list);
        return count;
    }

    // Declared first and so destroyed last, after the settings and the report.
    test::TempDeviceRoot device_;
    Settings settings_{};
    ImportReport report_;
};

TEST_F(OsmImportTest, OverlaysPerKindAndLimitWarnAtOnce) {
    ASSERT_EQ(Import({Fixture("paired.osm"), Fixture("section.osm"), Fixture("limits.osm")}), 0);
    struct Row {
        const char16_t* name;
        TypeKind kind;
        int limit;
        int pois;
    };
    // The ten cameras of the three files, grouped by kind and limit. The one tagged 30 mph is
    // under 48 because the unit here is km/h, and the row of 50 holds one limit from a road and
    // one from a camera's own tag.
    const Row rows[] = {
        {u"OSM speed cameras 120 kmh", TypeKind::kSpeed, 120, 2},
        {u"OSM speed cameras 48 kmh", TypeKind::kSpeed, 48, 1},
        {u"OSM speed cameras 50 kmh", TypeKind::kSpeed, 50, 2},
        {u"OSM speed cameras 60 kmh", TypeKind::kSpeed, 60, 1},
        {u"OSM speed cameras no limit", TypeKind::kSpeed, 0, 1},
        {u"OSM red light cameras", TypeKind::kRedLight, 0, 1},
        {u"OSM section cameras 80 kmh", TypeKind::kSection, 80, 2},
    };
    // As many as the table has rows, so no overlay is written beyond those checked below.
    EXPECT_EQ(report_.written, 7);
    EXPECT_EQ(report_.added, 7);
    for (const Row& row : rows) {
        SCOPED_TRACE(Utf16ToUtf8(row.name));
        const OverlayType* type = Type(row.name);
        ASSERT_NE(type, nullptr);
        EXPECT_LT(type->ID, 0);
        EXPECT_EQ(KindOf(*type), row.kind);
        EXPECT_EQ(type->SpeedLimit, row.limit);
        EXPECT_EQ(type->Detect, 1);
        EXPECT_EQ(type->InUse, 1);
        // A warning is switched on exactly in the slots for which the kind has a bundled sound;
        // the others stay off with an empty sound name.
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            const std::u16string sound = BundledSound(row.kind, slot);
            EXPECT_EQ(FieldView(type->SoundWarning[slot]), sound) << slot;
            EXPECT_EQ(type->GiveWarning[slot], sound.empty() ? 0 : 1) << slot;
        }
        EXPECT_EQ(Pois(row.name), row.pois);
    }
    EXPECT_EQ(Type(u"OSM red light cameras")->GiveWarning[kSpeedingWarningSlot], 0);
    EXPECT_EQ(FieldView(Type(u"OSM section cameras 80 kmh")->SoundWarning[kSectionWarningSlot]),
              u"\\Program Files\\Kerbsentry\\sounds\\section_end.wav");
    // 3.4 km between the ends: the watch outlasts the default five minutes.
    EXPECT_EQ(Type(u"OSM section cameras 80 kmh")->SectionTimeout, 8);
}

// A tagged direction goes into an extended record, rounded to a whole degree, for the program
// to read; a camera without one, or with one that names no degrees, stays a simple record.
TEST_F(OsmImportTest, TaggedDirectionsAreCarriedByExtendedRecords) {
    // The same three files as in the test before, so the records counted at the end must again be
    // ten.
    ASSERT_EQ(Import({Fixture("paired.osm"), Fixture("section.osm"), Fixture("limits.osm")}), 0);
    struct Directed {
        std::int32_t lon, lat;
        int degrees;
        // Lets the whole vectors be compared with ==, element by element.
        bool operator==(const Directed&) const = default;
    };
    std::vector<Directed> directed;
    int extended = 0;
    int simple = 0;
    for (const FindData& file : Fs().Find(std::u16string(kFolder) + u"*.ov2")) {
        ItemList<Poi>* pois = ItemListCreate<Poi>(ItemListShape{16, 16});
        ItemList<DirectedPoi>* directions = ItemListCreate<DirectedPoi>(kPoiDirectionsShape);
        // One read fills both lists: the places, and the directions of those that have one. No
        // overlay is written empty, so the count must be above zero.
        EXPECT_GT(ReadOverlayPois(kFolder, file.name, 0, 1, pois, directions), 0);
        for (int i = 0; i < ItemListCount(directions); ++i) {
            const DirectedPoi* d = ItemListAt(directions, i);
            directed.push_back({d->longitude, d->latitude, d->degrees});
        }
        ItemListDestroy(pois);
        ItemListDestroy(directions);
        const std::string bytes = device_.Get(std::u16string(kFolder) + file.name);
        // Walks the raw records to count the two types. The length after the type byte covers the
        // whole record, so adding it leads to the next type byte; the bound keeps the type and
        // length inside the data.
        for (std::size_t at = 0; at + 5 <= bytes.size();) {
            (bytes[at] == kExtendedPoiRecord ? extended : simple) += 1;
            at += static_cast<unsigned char>(bytes[at + 1]);  // the tool's records are short
        }
    }
    // The order in which the folder lists its files must not matter. Two cameras share the
    // longitude 801000, so the latitude has to decide between them.
    std::sort(directed.begin(), directed.end(), [](const Directed& a, const Directed& b) {
        return std::tie(a.lon, a.lat) < std::tie(b.lon, b.lat);
    });
    EXPECT_EQ(directed, (std::vector<Directed>{
                            {740000, 4690000, 0},    // section start, "N"
                            {800200, 4600000, 0},    // "359.6", rounded to 360
                            {800800, 4600000, 23},   // "NNE", 22.5
                            {801000, 4750000, 90},   // "90"
                            {801000, 4750036, 270},  // "W"
                        }));
    EXPECT_EQ(extended, 5);
    EXPECT_EQ(simple, 5);
}

TEST_F(OsmImportTest, LimitsAndNamesFollowTheUsersSpeedUnit) {
    Settings mph{};
    LoadSettings(mph);
    // One field of the loaded settings is changed and all are saved again, so the others keep
    // their values. This must happen before the import, which takes its unit from what is stored.
    mph.SpeedUnit = kSpeedUnitMph;
    SaveSettings(mph);
    ASSERT_EQ(Import({Fixture("limits.osm")}), 0);
    // 30 mph stays 30; 50 and 60 km/h become 31 and 37 mph.
    EXPECT_EQ(Type(u"OSM speed cameras 30 mph")->SpeedLimit, 30);
    // Both cameras with 50 km/h end up here, since 31.07 is rounded to 31.
    EXPECT_EQ(Pois(u"OSM speed cameras 31 mph"), 2);
    EXPECT_EQ(Type(u"OSM speed cameras 37 mph")->SpeedLimit, 37);
    // The unit is part of the name, so no km/h overlay may appear beside the mph ones.
    EXPECT_EQ(Type(u"OSM speed cameras 50 kmh"), nullptr);
}

TEST_F(OsmImportTest, NoWarningsLeavesNewOverlaysSilent) {
    ASSERT_EQ(Import({Fixture("paired.osm")}, false), 0);
    const OverlayType* type = Type(u"OSM speed cameras 120 kmh");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Detect, 0);
    EXPECT_EQ(type->GiveWarning[kFirstWarningSlot], 0);
    EXPECT_EQ(type->SpeedLimit, 120);  // kind and limit all the same
    EXPECT_EQ(type->SpeedCamera, 1);
}

TEST_F(OsmImportTest, RerunReplacesOnlyItsOwnOverlaysAndKeepsTheUsersSettings) {
    // The user's own overlays, one with a name much like the tool's.
    const std::string mine = OverlayFileBytes();
    // Both files are in the folder before the first import, so both runs have the chance to touch
    // them.
    device_.Put(std::u16string(kFolder) + u"Radar.ov2", mine);
    device_.Put(std::u16string(kFolder) + u"OSM notes.ov2", mine);
    // Makes three overlays: speed cameras at 120, red light cameras and section cameras at 80. The
    // newer file has neither of the last two, which makes the two removals counted below.
    ASSERT_EQ(Import({Fixture("paired.osm"), Fixture("section.osm")}), 0);
    {
        // Called only to load the catalogue. Both entries are then looked up without Type, because
        // a second call would destroy the first entry while it is still being changed.
        Type(u"Radar");
        OverlayType* changed = FindTypeByName(settings_, u"OSM speed cameras 120 kmh");
        ASSERT_NE(changed, nullptr);
        changed->TimeWarning[kFirstWarningSlot] = 45;
        changed->GiveWarning[kLastWarningSlot] = 0;
        changed->SpeedLimit = 999;  // the data's to say
        OverlayType* radar = FindTypeByName(settings_, u"Radar");
        ASSERT_NE(radar, nullptr);
        radar->Detect = 1;
        // The import does not see settings_, so the changes count only once they are stored.
        SaveCatalogue(settings_);
    }
    ASSERT_EQ(Import({Fixture("paired_newer.osm")}), 0);
    EXPECT_EQ(report_.removed, 2);  // red light and section cameras are gone
    EXPECT_EQ(report_.added, 1);    // the 80 km/h camera's overlay

    // The user's warning time and the warning switched off survive the second import, while the
    // limit goes back from 999 to the 120 of the data.
    const OverlayType* kept = Type(u"OSM speed cameras 120 kmh");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->TimeWarning[kFirstWarningSlot], 45);
    EXPECT_EQ(kept->GiveWarning[kLastWarningSlot], 0);
    EXPECT_EQ(kept->SpeedLimit, 120);
    EXPECT_EQ(Pois(u"OSM speed cameras 120 kmh"), 2);
    const OverlayType* added = Type(u"OSM speed cameras 80 kmh");
    ASSERT_NE(added, nullptr);
    EXPECT_EQ(added->Detect, 1);
    EXPECT_EQ(Pois(u"OSM speed cameras 80 kmh"), 1);
    // Gone from this map's folder; the entry stays, out of use, for other maps.
    EXPECT_FALSE(device_.Exists(std::u16string(kFolder) + u"OSM red light cameras.ov2"));
    EXPECT_FALSE(device_.Exists(std::u16string(kFolder) + u"OSM section cameras 80 kmh.ov2"));
    EXPECT_EQ(Type(u"OSM red light cameras")->InUse, 0);
    // The user's overlays as they were.
    EXPECT_EQ(device_.Get(std::u16string(kFolder) + u"Radar.ov2"), mine);
    // Compared byte for byte: a name that merely begins like the tool's must not be rewritten
    // either.
    EXPECT_EQ(device_.Get(std::u16string(kFolder) + u"OSM notes.ov2"), mine);
    EXPECT_EQ(Type(u"Radar")->Detect, 1);
    EXPECT_EQ(KindOf(*Type(u"OSM notes")), TypeKind::kOther);
}

// Runs the built command line programs on a temporary device, so options, exit codes and printed
// text are tested as a user meets them.
class OsmToolTest : public ::testing::Test {
  protected:
    void TearDown() override { CloseRegistry(); }
    // Quoted for the shell, with a space at either end so that it can stand between the program
    // and its arguments.
    std::string Root() const { return " --device-root '" + device_.HostRoot() + "' "; }
    // Each tool lies in a folder named like itself without the prefix: "kerbsentry-osm" is run as
    // tools/osm/kerbsentry-osm. The name must therefore begin with that prefix, as its length is
    // cut off unchecked.
    ToolRun Tool(const std::string& name, const std::string& arguments) {
        CloseRegistry();  // the tool's writes, not a connection of ours, are what counts
        return RunTool(kTools + name.substr(std::string("kerbsentry-").size()) + "/" + name +
                       Root() + arguments);
    }
    test::TempDeviceRoot device_;
};

TEST_F(OsmToolTest, CatalogueSetWorksOnAnOverlayKnownOnlyAsAFile) {
    device_.Put(std::u16string(kFolder) + u"Radar.ov2", OverlayFileBytes());
    // The name is given in lower case and must still find Radar.ov2.
    ToolRun set = Tool("kerbsentry-catalogue",
                       "--map Test set radar --kind speed --limit 70 --detect on --warn first,last "
                       "--sound 'last=\\Sounds\\beep.wav' --angle 30");
    ASSERT_EQ(set.status, 0) << set.out;
    ToolRun list = Tool("kerbsentry-catalogue", "list");
    ASSERT_EQ(list.status, 0) << list.out;
    // The whole entry is compared, so values that were not set must show their defaults: the
    // seconds of each warning, the section timeout, and the bundled sound for the first warning,
    // which was switched on without naming one.
    const std::string expected =
        R"({"name":"Radar","id":-1,"category":-1,"in_use":true,"kind":"speed","limit":70,)"
        R"("detect":true,"angle":30,"first":{"on":true,"seconds":30,"sound":)"
        R"("\\Program Files\\Kerbsentry\\sounds\\first_warning.wav"},)"
        R"("speeding":{"on":false,"seconds":20,"sound":""},)"
        R"("last":{"on":true,"seconds":10,"sound":"\\Sounds\\beep.wav"},)"
        R"("section":{"on":false,"seconds":15,"sound":""},"section_timeout":5})";
    EXPECT_NE(list.out.find(expected), std::string::npos) << list.out;
    // Compared as a whole: Radar, which now detects and warns, must not be listed as silent.
    EXPECT_EQ(Tool("kerbsentry-catalogue", "list --names --local --silent").out, "Kerbsentry\n");

    struct Bad {
        const char* arguments;
        int status;
    };
    // Status 2 is for a command line that makes no sense, 1 for a sound one that names an unknown
    // overlay. Several rows add a valid limit of 10 to the wrong option: had a part been stored,
    // the entry read after the loop would no longer have its 70.
    const Bad bad[] = {
        {"set Radar --kind bogus --limit 10", 2},
        {"set Radar --detect maybe --limit 10", 2},
        {"set Radar --warn first,loud --limit 10", 2},
        {"set Radar --sound first --limit 10", 2},
        {"set Radar --sound never=\\x.wav --limit 10", 2},
        {"set Radar --limit 1000", 2},
        {"set Radar --angle -5", 2},
        {"set 'No such overlay' --limit 10", 1},
        {"--folder x list", 2},
    };
    for (const Bad& row : bad) {
        SCOPED_TRACE(row.arguments);
        EXPECT_EQ(Tool("kerbsentry-catalogue", row.arguments).status, row.status);
    }
    // Nothing of the refused changes landed.
    EXPECT_NE(Tool("kerbsentry-catalogue", "list").out.find(expected), std::string::npos);
}

TEST_F(OsmToolTest, CommandLine) {
    // The leading space lets the path be appended to any options, and the quotes keep it one
    // argument for the shell.
    const std::string file = " '" + Fixture("paired.osm") + "'";
    ToolRun json = Tool("kerbsentry-osm", "--list --json" + file);
    ASSERT_EQ(json.status, 0) << json.out;
    EXPECT_NE(json.out.find(R"({"kind":"speed","lon":8.01,"lat":47.5,"limit":120.0,"unit":"km/h",)"
                            R"("limit_source":"road","road":"w60","road_m":0.0,"direction":"90",)"
                            R"("direction_degrees":90.0,"osm":"n70",)"
                            R"("overlay":"OSM speed cameras 120 kmh"})"),
              std::string::npos)
        << json.out;
    EXPECT_NE(json.out.find("\u00a9 OpenStreetMap contributors"), std::string::npos);
    EXPECT_FALSE(fs::exists(device_.Host(kFolder)));  // a list alone writes nothing

    // A file alone is not enough, as neither a list nor a map is asked for. In the second row the
    // file's path follows directly where the map's name belongs.
    for (const char* arguments : {"", "--map", "--folder \\x", "--json --map Test"}) {
        SCOPED_TRACE(arguments);
        EXPECT_EQ(Tool("kerbsentry-osm", arguments + file).status, 2);
    }
    // The command line is well formed but the file cannot be read, so the status is 1 and not 2,
    // and again nothing may be written.
    EXPECT_EQ(Tool("kerbsentry-osm", "--map Test /nonexistent.osm").status, 1);
    EXPECT_FALSE(fs::exists(device_.Host(kFolder)));
}

// The real extract converted in one command, and a drive north past the first camera of the
// Schaanerstrasse pair at 60 km/h, where the limit is 50.
TEST_F(OsmToolTest, RealExtractConvertsAndADrivePastItsCameraWarns) {
    if (!fs::exists(kExtract)) {
        GTEST_SKIP() << kExtract << " is missing (the shared data folder beside the checkout)";
    }
    ToolRun list = Tool("kerbsentry-osm", "--list --json '" + kExtract.string() + "'");
    ASSERT_EQ(list.status, 0) << list.out;
    const std::string kSpeed = R"("kind":"speed")", kRedLight = R"("kind":"redlight")";
    int speed = 0, redLight = 0;
    // Counts by comparing the text at each "kind" key, each match adding 1. The step by one
    // character moves past the key just found; without it the search would find the same key
    // forever.
    for (std::size_t at = 0; (at = list.out.find("\"kind\":", at)) != std::string::npos; ++at) {
        speed += list.out.compare(at, kSpeed.size(), kSpeed) == 0;
        redLight += list.out.compare(at, kRedLight.size(), kRedLight) == 0;
    }
    EXPECT_EQ(speed, 7);
    EXPECT_EQ(redLight, 3);

    // All seven speed cameras counted above must land in the overlay for 50 km/h.
    ToolRun import = Tool("kerbsentry-osm", "--map Liechtenstein '" + kExtract.string() + "'");
    ASSERT_EQ(import.status, 0) << import.out;
    EXPECT_NE(import.out.find("OSM speed cameras 50 kmh: 7 POIs"), std::string::npos) << import.out;
    // The drive starts at this longitude and latitude with course 0, which is north, at 60 km/h.
    // Being above the limit of 50 is what brings the speeding sound besides the first and last
    // warnings.
    ToolRun drive = Tool("kerbsentry-drive",
                         "--map Liechtenstein --folder '\\TomTom\\Maps\\Liechtenstein\\' "
                         "--straight 9.563083,47.2035,0,60,90");
    ASSERT_EQ(drive.status, 0) << drive.out;
    for (const char* sound : {"first_warning.wav", "too_fast.wav", "last_warning.wav"}) {
        // The backslashes are doubled in the raw string because the tool prints JSON, where each
        // one in a path is escaped.
        EXPECT_NE(drive.out.find(std::string(R"("event":"sound","file":"\\Program Files\\)"
                                             R"(Kerbsentry\\sounds\\)") +
                                 sound),
                  std::string::npos)
            << sound << "\n"
            << drive.out;
    }
}

}  // namespace
}  // namespace ks::osm
