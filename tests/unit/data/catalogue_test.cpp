/*
 * Checks how the catalogue of countries, type categories and overlay types is loaded from the
 * registry, joined with the .ov2 files of the map folder and saved again. A test seeds keys and
 * files, calls LoadCatalogue, then looks at the lists in Settings and at what the load wrote back.
 * A load that finds something new saves by itself, so stored values can change without a call to
 * SaveCatalogue. The navigator fixture adds a scripted navigator for loads that ask for the
 * current map. The last tests cover resetting, copying and finding overlay types, without a
 * registry.
 */
#include "data/catalogue.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "data/registry_values.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "navlink/nav_presence.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// Joins with one backslash, so a nested key is passed as "Types\Type0" without a leading one.
std::u16string Under(std::u16string_view subkey) {
    return std::u16string(kSettingsKeyPath) + u"\\" + std::u16string(subkey);
}

// Values written into one key of the settings, committed when it goes.
class Seeder {
  public:
    // Opens the key for as long as the object lives. Used as a temporary, it closes at the end of
    // the statement, so the values are in place before the load that follows.
    explicit Seeder(std::u16string_view subkey) {
        EXPECT_EQ(RegCreateKey(kHkeyCurrentUser, Under(subkey), &key_), kRegOk);
    }
    ~Seeder() { RegCloseKey(key_); }
    Seeder& Set(std::u16string_view name, std::int32_t value) {
        WriteDwordValue(key_, name, value);
        return *this;
    }
    // The argument's type picks the overload. Passing u"12" stores a string even under a name that
    // normally holds a number, which one test uses on purpose.
    Seeder& Set(std::u16string_view name, const char16_t* text) {
        WriteStringValue(key_, name, text);
        return *this;
    }

  private:
    RegKey key_ = kRegNoKey;
};

// A missing key and a missing value both give the caller's default. The tests pass -99, a number
// none of them expects to find stored, so an absent value cannot pass as a real one.
std::int32_t Dword(std::u16string_view subkey, std::u16string_view name, std::int32_t missing) {
    RegKey key = kRegNoKey;
    if (RegOpenKey(kHkeyCurrentUser, Under(subkey), RegAccess::kRead, &key) != kRegOk) {
        return missing;
    }
    std::int32_t value = ReadDwordValue(key, name, missing);
    RegCloseKey(key);
    return value;
}

std::u16string String(std::u16string_view subkey, std::u16string_view name) {
    RegKey key = kRegNoKey;
    // The two markers tell a missing key from a missing value, and both differ from an empty text.
    // A test that expects u"" therefore proves that an empty string was really stored.
    char16_t text[256] = u"<missing key>";
    if (RegOpenKey(kHkeyCurrentUser, Under(subkey), RegAccess::kRead, &key) == kRegOk) {
        ReadStringValue(key, name, u"<missing>", text);
        RegCloseKey(key);
    }
    return std::u16string(FieldView(text));
}

class CatalogueTest : public ::testing::Test {
  protected:
    void TearDown() override {
        DestroyCatalogueLists(settings_);
        // Closed here because device_, the temporary device folder, is removed only after
        // TearDown, when the members are destroyed.
        CloseRegistry();
    }

    // Writes the map that a kStoredMap load takes as the current one. Without it no map folder is
    // known and no files are found.
    void UseMap(const char16_t* name, const char16_t* folder) {
        Seeder(u"LastUsedMap").Set(u"Name", name).Set(u"Path", folder);
    }
    // An overlay file of n simple POI records' worth of bytes.
    void PutOverlay(std::u16string_view name, std::size_t bytes = 15) {
        device_.Put(std::u16string(kMapFolder) + std::u16string(name), std::string(bytes, '\x02'));
    }
    // Compares exactly, case included, so finding KERBSENTRY also proves which spelling the list
    // holds. The result points into the list and is stale after the next load, which empties it.
    const OverlayType* TypeNamed(std::u16string_view name) const {
        for (int i = 0; i < ItemListCount(settings_.Types); ++i) {
            if (FieldView(ItemListAt(settings_.Types, i)->Name) == name) {
                return ItemListAt(settings_.Types, i);
            }
        }
        return nullptr;
    }

    // The backslash at the end is needed, since PutOverlay appends the file name directly.
    static constexpr char16_t kMapFolder[] = u"\\Maps\\Demo\\";
    test::TempDeviceRoot device_;
    Settings settings_{};
};

TEST_F(CatalogueTest, FirstRunHoldsOnlyTheOwnOverlay) {
    // With no stored map there is no folder to scan, so the own overlay is the only type, and with
    // no file behind it its InUse is 0.
    LoadCatalogue(settings_, kStoredMap);
    ASSERT_NE(settings_.Countries, nullptr);
    ASSERT_NE(settings_.TypeCategories, nullptr);
    ASSERT_EQ(ItemListCount(settings_.Types), 1);
    EXPECT_EQ(ItemListCount(settings_.Countries), 0);
    const OverlayType& own = *ItemListAt(settings_.Types, 0);
    EXPECT_EQ(FieldView(own.Name), u"Kerbsentry");
    EXPECT_EQ(own.ID, 0);
    EXPECT_EQ(own.InUse, 0);
    EXPECT_EQ(own.Detect, 0);
    EXPECT_EQ(own.DetectionAngle, 25);
    EXPECT_EQ(own.CategoryID, -1);
    EXPECT_EQ(own.SectionTimeout, 5);
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        EXPECT_EQ(own.TimeWarning[slot], kDefaultTimeWarning[slot]);
        EXPECT_EQ(own.GiveWarning[slot], 0);
    }
    // Nothing was saved explicitly: the load added the own overlay and therefore stored the
    // catalogue itself.
    EXPECT_EQ(Dword(u"Types", u"Count", -99), 1);
    // The counter for local IDs stays at 0, because the own overlay uses ID 0 and takes none from
    // it.
    EXPECT_EQ(Dword(u"Types", u"NonSyncableTypeID", -99), 0);
    EXPECT_EQ(String(u"Types\\Type0", u"Name"), u"Kerbsentry");
    // Slots are numbered with two digits in the value names; slot 3 has a default of 15.
    EXPECT_EQ(Dword(u"Types\\Type0", u"TimeWarning03", -99), 15);
    EXPECT_EQ(Dword(u"Countries", u"Count", -99), 0);
}

TEST_F(CatalogueTest, MapFolderOverlaysJoinTheCatalogue) {
    UseMap(u"Demo", kMapFolder);
    PutOverlay(u"Speedcams.ov2");
    // Matches the own overlay although name and extension are in capitals, so it must not add a
    // second one.
    PutOverlay(u"KERBSENTRY.OV2");
    PutOverlay(u"notes.txt");
    // Creates a folder whose name ends in .ov2, which must not be taken for an overlay.
    device_.Put(std::u16string(kMapFolder) + u"folder.ov2\\inside.ov2", "x");
    LoadCatalogue(settings_, kStoredMap);

    EXPECT_EQ(FieldView(settings_.MapName), u"Demo");
    EXPECT_EQ(FieldView(settings_.MapFolder), kMapFolder);
    ASSERT_EQ(ItemListCount(settings_.Types), 2) << "no second own overlay, no folder, no .txt";
    const OverlayType* foreign = TypeNamed(u"Speedcams");
    // The entry carries the spelling of the file, not that of the built-in name.
    const OverlayType* own = TypeNamed(u"KERBSENTRY");
    ASSERT_NE(foreign, nullptr);
    ASSERT_NE(own, nullptr);
    // The first local overlay gets the counter 0 less 1, so -1. The counter stored below is the
    // last ID handed out, not the next free one.
    EXPECT_EQ(foreign->ID, -1);
    EXPECT_EQ(foreign->InUse, 1);
    EXPECT_EQ(foreign->CategoryID, -1);
    EXPECT_EQ(own->ID, 0);
    EXPECT_EQ(own->InUse, 1);
    EXPECT_EQ(Dword(u"Types", u"NonSyncableTypeID", -99), -1);
    EXPECT_EQ(Dword(u"Types", u"Count", -99), 2);

    // Known now: a second load adds nothing and hands out no ID.
    LoadCatalogue(settings_, kStoredMap);
    EXPECT_EQ(ItemListCount(settings_.Types), 2);
    EXPECT_EQ(TypeNamed(u"Speedcams")->ID, -1);
    EXPECT_EQ(Dword(u"Types", u"NonSyncableTypeID", -99), -1);
}

TEST_F(CatalogueTest, LongOverlayFileNamesGiveTheirFirst46Characters) {
    UseMap(u"Demo", kMapFolder);
    std::u16string stem(60, u'L');
    PutOverlay(stem + u".ov2");
    LoadCatalogue(settings_, kStoredMap);
    // The name of 60 letters is cut to 46 in the list.
    EXPECT_NE(TypeNamed(std::u16string(46, u'L')), nullptr);
    ASSERT_EQ(ItemListCount(settings_.Types), 2);

    // The file keeps its long name: it is the same overlay at the next load, not a new one.
    LoadCatalogue(settings_, kStoredMap);
    EXPECT_EQ(ItemListCount(settings_.Types), 2);
    // Matching has to cut the file's name in the same way. Comparing all 60 letters would add a
    // twin at the second load and move the counter on to -2.
    EXPECT_EQ(Dword(u"Types", u"NonSyncableTypeID", -99), -1);
}

TEST_F(CatalogueTest, StoredLocalTypeWithIdZeroGetsTheNextNegativeId) {
    Seeder(u"Types").Set(u"Count", 2).Set(u"NonSyncableTypeID", -3);
    Seeder(u"Types\\Type0").Set(u"Name", u"Radar").Set(u"ID", 0).Set(u"CategoryID", -1);
    Seeder(u"Types\\Type1").Set(u"Name", u"kerbsentry").Set(u"ID", 0);
    LoadCatalogue(settings_, kStoredMap);
    ASSERT_EQ(ItemListCount(settings_.Types), 2);
    // An ID of 0 belongs to the own overlay, so a local type stored with 0 is renumbered: the
    // counter stands at -3, and Radar gets -4. Type and counter are both written back, otherwise
    // the next load could hand out the same ID again.
    EXPECT_EQ(TypeNamed(u"Radar")->ID, -4);
    EXPECT_EQ(TypeNamed(u"kerbsentry")->ID, 0) << "the own overlay keeps 0, whatever its case";
    EXPECT_EQ(Dword(u"Types\\Type0", u"ID", -99), -4);
    EXPECT_EQ(Dword(u"Types", u"NonSyncableTypeID", -99), -4);
}

TEST_F(CatalogueTest, InUseFollowsTheKindOfOverlayAndItsFile) {
    UseMap(u"Demo", kMapFolder);
    struct Case {
        const char16_t* legend;  // also the type's name
        std::int32_t id;
        std::int32_t categoryId;
        std::int32_t fileBytes;  // -1: no file
        std::int32_t inUse;
        std::int32_t categoryAfter;
    };
    // A type with a positive ID is in use even without a file. One with a negative ID needs a file
    // that is not empty: 0 bytes give 0, 30 bytes give 1. A stored category of 0 is turned into -1
    // in either case, while the 7 of the service types stays.
    const Case cases[] = {
        {u"Service without file", 5, 7, -1, 1, 7},
        {u"Local empty", -1, -1, 0, 0, -1},
        {u"Local with POIs", -2, -1, 30, 1, -1},
        {u"Category zero with POIs", -3, 0, 30, 1, -1},
        {u"Category zero without file", -4, 0, -1, 0, -1},
        {u"Service with safe name", 6, 7, 15, 1, 7},
    };
    int n = 0;
    for (const Case& c : cases) {
        // Counts up while seeding, so the six cases become Type0 to Type5 and Count, written after
        // the loop, is 6.
        Seeder(u"Types\\Type" + std::u16string(FormatText(u"%d", {n++})))
            .Set(u"Name", c.legend)
            .Set(u"ID", c.id)
            .Set(u"CategoryID", c.categoryId);
        if (c.fileBytes >= 0) {
            std::u16string file = c.legend;
            // Files of service overlays have underscores for blanks, as in
            // Service_with_safe_name.ov2, while local ones keep their blanks.
            if (c.id > 0) {
                for (char16_t& ch : file) {
                    ch = ch == u' ' ? u'_' : ch;
                }
            }
            PutOverlay(file + u".ov2", static_cast<std::size_t>(c.fileBytes));
        }
    }
    Seeder(u"Types").Set(u"Count", n);
    LoadCatalogue(settings_, kStoredMap);
    // Gives 7 for the six cases. A service file not recognised under its underscored name would
    // come in as another overlay and make it 8.
    EXPECT_EQ(ItemListCount(settings_.Types), n + 1) << "the files are known; only the own added";
    for (const Case& c : cases) {
        const OverlayType* type = TypeNamed(c.legend);
        ASSERT_NE(type, nullptr);
        EXPECT_EQ(type->InUse, c.inUse) << Utf16ToUtf8(c.legend);
        EXPECT_EQ(type->CategoryID, c.categoryAfter) << Utf16ToUtf8(c.legend);
    }
}

TEST_F(CatalogueTest, StoredValuesReadWithTheirDefaultsAndFlagsAsZeroOrOne) {
    Seeder(u"Types").Set(u"Count", 1);
    Seeder(u"Types\\Type0")
        .Set(u"Name", u"Cams")
        .Set(u"ID", 12)
        .Set(u"CategoryID", 3)
        .Set(u"SoundWarning01", u"\\Sounds\\speed.wav")
        .Set(u"SoundWarning02", u"\\Sounds\\last.wav")
        .Set(u"GiveWarning02", 0)
        .Set(u"RedLightCamera", 5)
        .Set(u"Described", -1)
        .Set(u"SpeedCamera", 0)
        .Set(u"TimeWarning00", u"12");  // not a DWORD
    // Flags are brought to 0 or 1 while reading: 5 and -1 both become 1. A GiveWarning that was
    // never stored follows from its sound, so slot 1 is on, but a stored 0 wins in slot 2. The
    // text in TimeWarning00 has the wrong type and counts as missing, which gives the default of
    // 30.
    LoadCatalogue(settings_, kStoredMap);
    const OverlayType* type = TypeNamed(u"Cams");
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->GiveWarning[0], 0) << "no sound, no value";
    EXPECT_EQ(type->GiveWarning[1], 1) << "a sound and no value";
    EXPECT_EQ(type->GiveWarning[2], 0) << "a sound and a stored 0";
    EXPECT_EQ(type->TimeWarning[0], 30);
    EXPECT_EQ(type->DetectionAngle, 25);
    EXPECT_EQ(type->SectionTimeout, 5);
    EXPECT_EQ(type->RedLightCamera, 1);
    EXPECT_EQ(type->Described, 1);
    EXPECT_EQ(type->SpeedCamera, 0);
    EXPECT_EQ(type->Synchronize, 0);

    SaveCatalogue(settings_);
    // The save stores the cleaned values, so the 5 is now 1 and the derived GiveWarning01 has
    // become a value of its own.
    EXPECT_EQ(Dword(u"Types\\Type0", u"RedLightCamera", -99), 1);
    EXPECT_EQ(Dword(u"Types\\Type0", u"Described", -99), 1);
    EXPECT_EQ(Dword(u"Types\\Type0", u"GiveWarning01", -99), 1);
    EXPECT_EQ(String(u"Types\\Type0", u"SoundWarning01"), u"\\Sounds\\speed.wav");
    // A slot without a sound is stored as an empty text; had it been left out, String would give
    // "<missing>".
    EXPECT_EQ(String(u"Types\\Type0", u"SoundWarning03"), u"");
}

TEST_F(CatalogueTest, CountryOfTheCurrentMapIsSavedAndOtherMapsStay) {
    UseMap(u"Demo", kMapFolder);
    // The key holds more than the list: beside Count there is one value for each map, named after
    // the map, with the ID of its country. Demo's 12 becomes MapCountryID.
    Seeder(u"Countries").Set(u"Count", 1).Set(u"Demo", 12).Set(u"Other", 34);
    Seeder(u"Countries\\Country0").Set(u"Name", u"Belgium").Set(u"ID", 12);
    LoadCatalogue(settings_, kStoredMap);
    EXPECT_EQ(settings_.MapCountryID, 12);
    ASSERT_EQ(ItemListCount(settings_.Countries), 1);
    EXPECT_EQ(FieldView(ItemListAt(settings_.Countries, 0)->Name), u"Belgium");

    settings_.MapCountryID = 13;
    SaveCatalogue(settings_);
    EXPECT_EQ(Dword(u"Countries", u"Demo", -99), 13);
    // The save writes the value of the current map only and must not clear the key, or the choices
    // made for other maps would be lost.
    EXPECT_EQ(Dword(u"Countries", u"Other", -99), 34);
    LoadCatalogue(settings_, kStoredMap);
    EXPECT_EQ(settings_.MapCountryID, 13);
}

TEST_F(CatalogueTest, SavingShowsTheWaitCursorAndRestoresTheOneBefore) {
    // Has to exist before the load, whose own save already sets the cursor.
    FakeWindowSystem windows;
    LoadCatalogue(settings_, kStoredMap);  // first run: saves
    SaveCatalogue(settings_);
    // One pair comes from the save inside the load, the other from the explicit call.
    const std::vector<CursorShape> expected = {CursorShape::kWait, CursorShape::kArrow,
                                               CursorShape::kWait, CursorShape::kArrow};
    EXPECT_EQ(windows.CursorCalls(), expected);
}

TEST_F(CatalogueTest, SaveThenLoadKeepsEveryStoredField) {
    LoadCatalogue(settings_, kStoredMap);
    ItemListAppend(settings_.Countries, Country{31, u"Netherlands"});
    ItemListAppend(settings_.TypeCategories, TypeCategory{4, u"Speed cameras", 0});
    // The parent of Fixed is 4, the ID of the category appended before it.
    ItemListAppend(settings_.TypeCategories, TypeCategory{9, u"Fixed", 4});
    // Starts from zeros because the whole struct is compared byte by byte later, including the
    // space behind the end of each text.
    OverlayType type{};
    ResetOverlayType(type, kResetAllSettings);
    CopyCut(type.Name, u"NL fixed");
    type.ID = 77;
    type.CategoryID = 9;
    type.Synchronize = 1;
    type.Detect = 1;
    type.DetectionAngle = 40;
    type.SpeedCamera = 1;
    type.SectionCamera = 1;
    type.SpeedLimit = 120;
    type.Described = 1;
    type.SectionTimeout = 9;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        // Each slot gets its own time and sound, so swapped slots would show: slot 2 has 42 and
        // s02.wav. The even slots have a sound but a stored 0, which must not be turned into 1 on
        // reading.
        type.GiveWarning[slot] = slot % 2;
        type.TimeWarning[slot] = 40 + slot;
        CopyCut(type.SoundWarning[slot], FormatText(u"\\Sounds\\s%02d.wav", {slot}));
    }
    ItemListAppend(settings_.Types, type);
    SaveCatalogue(settings_);

    // A fresh object, so nothing left in settings_ can stand in for a field that was not stored.
    Settings loaded{};
    LoadCatalogue(loaded, kStoredMap);
    ASSERT_EQ(ItemListCount(loaded.Countries), 1);
    EXPECT_EQ(ItemListAt(loaded.Countries, 0)->ID, 31);
    ASSERT_EQ(ItemListCount(loaded.TypeCategories), 2);
    EXPECT_EQ(ItemListAt(loaded.TypeCategories, 1)->ParentID, 4);
    EXPECT_EQ(FieldView(ItemListAt(loaded.TypeCategories, 1)->Name), u"Fixed");
    ASSERT_EQ(ItemListCount(loaded.Types), 2);
    // Index 0 is the own overlay from the first load.
    OverlayType back = *ItemListAt(loaded.Types, 1);
    // InUse is worked out on loading: with its positive ID of 77 this type is in use without any
    // file.
    type.InUse = 1;  // a service overlay
    // Covers every field at once, so a field added to the struct but not to save and load fails
    // here as soon as the test gives it a value.
    EXPECT_EQ(std::memcmp(&back, &type, sizeof type), 0);
    EXPECT_EQ(Dword(u"Types\\Type1", u"TimeWarning02", -99), 42);
    EXPECT_EQ(String(u"Types\\Type1", u"SoundWarning03"), u"\\Sounds\\s03.wav");
    // TearDown frees only the lists of settings_.
    DestroyCatalogueLists(loaded);
}

TEST_F(CatalogueTest, AReloadEmptiesTheListsAndIgnoresSubkeysBeyondCount) {
    Seeder(u"Types").Set(u"Count", 1);
    Seeder(u"Types\\Type0").Set(u"Name", u"Kerbsentry");
    Seeder(u"Types\\Type1").Set(u"Name", u"Stale").Set(u"ID", -8);
    LoadCatalogue(settings_, kStoredMap);
    ItemList<OverlayType>* types = settings_.Types;
    LoadCatalogue(settings_, kStoredMap);
    // Code that keeps the list pointer may go on using it after a reload, though pointers to
    // single entries are stale.
    EXPECT_EQ(settings_.Types, types) << "emptied, not freed";
    // Type1 lies beyond the Count of 1 and is left alone even though its key exists.
    ASSERT_EQ(ItemListCount(settings_.Types), 1);
    EXPECT_EQ(TypeNamed(u"Stale"), nullptr);
}

TEST_F(CatalogueTest, AWildCountReadsOnlyTheStoredSubkeys) {
    // A damaged Count must not set the length of the loop or the size of the list: one stored
    // subkey gives one type, and no country subkeys give no countries.
    Seeder(u"Types").Set(u"Count", 0x7FFFFFFF);
    Seeder(u"Types\\Type0").Set(u"Name", u"Kerbsentry");
    Seeder(u"Countries").Set(u"Count", 1000000);
    LoadCatalogue(settings_, kStoredMap);
    EXPECT_EQ(ItemListCount(settings_.Types), 1);
    EXPECT_EQ(ItemListCount(settings_.Countries), 0);
}

// A record missing in the middle must not take the later ones with it: the save that follows
// the load would store the list without them, and their settings would be gone for good.
TEST_F(CatalogueTest, AMissingRecordIsSkippedAndTheLaterOnesKept) {
    UseMap(u"Demo", kMapFolder);
    PutOverlay(u"New.ov2");
    Seeder(u"Types").Set(u"Count", 3);
    // Type1 is left out on purpose. With a Count of 3 the load has to get past the gap to reach
    // Type2.
    Seeder(u"Types\\Type0").Set(u"Name", u"Kerbsentry");
    Seeder(u"Types\\Type2")
        .Set(u"Name", u"Svc C")
        .Set(u"ID", 31)
        .Set(u"CategoryID", 4)
        .Set(u"Detect", 1)
        .Set(u"SpeedLimit", 80);
    // Index 3 is outside a Count of 3, and the gap at Type1 must not move the limit up.
    Seeder(u"Types\\Type3").Set(u"Name", u"Beyond count");
    // Resembles the missing Type1 but is not its name, so it must not fill the gap.
    Seeder(u"Types\\type01").Set(u"Name", u"Not an index");
    Seeder(u"Countries").Set(u"Count", 2);
    // Country0 does not exist either, so the lists of countries and categories are checked with a
    // gap at the very start.
    Seeder(u"Countries\\Country1").Set(u"Name", u"Suisse").Set(u"ID", 41);
    Seeder(u"TypeCategories").Set(u"Count", 2);
    Seeder(u"TypeCategories\\TypeCategory1").Set(u"Name", u"Fixed").Set(u"ID", 4);

    LoadCatalogue(settings_, kStoredMap);

    const OverlayType* kept = TypeNamed(u"Svc C");
    ASSERT_NE(kept, nullptr);
    EXPECT_EQ(kept->Detect, 1);
    EXPECT_EQ(kept->SpeedLimit, 80);
    EXPECT_EQ(TypeNamed(u"Beyond count"), nullptr);
    EXPECT_EQ(TypeNamed(u"Not an index"), nullptr);
    ASSERT_EQ(ItemListCount(settings_.Countries), 1);
    EXPECT_EQ(ItemListAt(settings_.Countries, 0)->ID, 41);
    ASSERT_EQ(ItemListCount(settings_.TypeCategories), 1);
    EXPECT_EQ(ItemListAt(settings_.TypeCategories, 0)->ID, 4);

    // The new overlay made the load save the catalogue, renumbered without the gap.
    EXPECT_EQ(Dword(u"Types", u"Count", -99), 3);
    EXPECT_EQ(String(u"Types\\Type0", u"Name"), u"Kerbsentry");
    EXPECT_EQ(String(u"Types\\Type1", u"Name"), u"Svc C");
    EXPECT_EQ(Dword(u"Types\\Type1", u"SpeedLimit", -99), 80);
    EXPECT_EQ(String(u"Types\\Type2", u"Name"), u"New");
    // Frees the lists, so what is found next can only come from the renumbered keys.
    DestroyCatalogueLists(settings_);
    LoadCatalogue(settings_, kStoredMap);
    ASSERT_NE(TypeNamed(u"Svc C"), nullptr);
    EXPECT_EQ(TypeNamed(u"Svc C")->Detect, 1);
}

// Adds a navigator whose map, Europe, differs from the stored one, Demo, so each test can tell
// which of the two the load took.
class CatalogueNavigatorTest : public CatalogueTest {
  protected:
    void SetUp() override {
        SetCurrentClock(&clock_);
        navigator_.Model().dataSetName = "Europe";
        navigator_.Model().dataSetPath = "\\Maps\\Europe\\";
        // The channel is global, so the one replaced here is kept and put back in TearDown.
        previous_ = ReplaceNavChannel(navigator_.MakeChannel());
        UseMap(u"Demo", kMapFolder);
    }
    void TearDown() override {
        // The channel and the clock belong to this fixture and must be let go before its members
        // are destroyed. The base class comes last and frees the lists.
        ReplaceNavChannel(std::move(previous_));
        SetCurrentClock(nullptr);
        CatalogueTest::TearDown();
    }

    FakeClock clock_;
    ScriptedNavigator navigator_;
    std::unique_ptr<CallChannel> previous_;
};

TEST_F(CatalogueNavigatorTest, AskingTakesTheNavigatorsMapAndRemembersIt) {
    device_.Put(u"\\Maps\\Europe\\Europe cams.ov2", std::string(15, '\x02'));
    LoadCatalogue(settings_, kAskNavigatorForMap);
    EXPECT_EQ(navigator_.CallCount("GetDataSetInfoV01"), 1);
    EXPECT_EQ(FieldView(settings_.MapName), u"Europe");
    EXPECT_EQ(FieldView(settings_.MapFolder), u"\\Maps\\Europe\\");
    // The answer replaces the stored map, so a later load that does not ask finds Europe too.
    EXPECT_EQ(String(u"LastUsedMap", u"Name"), u"Europe");
    EXPECT_EQ(String(u"LastUsedMap", u"Path"), u"\\Maps\\Europe\\");
    EXPECT_NE(TypeNamed(u"Europe cams"), nullptr) << "the navigator's map folder is scanned";
}

TEST_F(CatalogueNavigatorTest, NotAskingOrAFailedAnswerKeepsTheStoredMap) {
    LoadCatalogue(settings_, kStoredMap);
    // A kStoredMap load must not call the navigator at all, even when one is there.
    EXPECT_EQ(navigator_.CallCount("GetDataSetInfoV01"), 0);
    EXPECT_EQ(FieldView(settings_.MapName), u"Demo");

    // Any answer other than success is ignored as a whole: name, folder and stored map all stay.
    navigator_.SetResult("GetDataSetInfoV01", 3);
    LoadCatalogue(settings_, kAskNavigatorForMap);
    EXPECT_EQ(navigator_.CallCount("GetDataSetInfoV01"), 1);
    EXPECT_EQ(FieldView(settings_.MapName), u"Demo");
    EXPECT_EQ(FieldView(settings_.MapFolder), kMapFolder);
    EXPECT_EQ(String(u"LastUsedMap", u"Name"), u"Demo");

    // The result is set back to 0 so that the missing answer is the only reason left for failing.
    navigator_.SetResult("GetDataSetInfoV01", 0);
    navigator_.SetFault("GetDataSetInfoV01", ScriptedFault::kNoAnswer);
    LoadCatalogue(settings_, kAskNavigatorForMap);
    EXPECT_EQ(FieldView(settings_.MapName), u"Demo") << "a time-out changes nothing";
}

// Global because the sink is a plain function and cannot carry a pointer to the test.
std::vector<std::pair<std::string, long>> g_storeFailures;
void RecordStoreFailure(std::string_view what, long result) {
    // Makes a string of its own from the view, so the entry stays valid after the call.
    g_storeFailures.emplace_back(what, result);
}

TEST_F(CatalogueNavigatorTest, WritesTheRegistryRefusesAreReportedAndTheLoadHoldsAllTheSame) {
    device_.Put(u"\\Maps\\Europe\\Europe cams.ov2", std::string(15, '\x02'));
    g_storeFailures.clear();
    SetStoreFailureSink(RecordStoreFailure);
    // The folder does not exist, so the database cannot be created and writes to the registry
    // fail.
    SetRegistryDatabase(device_.HostRoot() + "/no such folder/registry.db");
    LoadCatalogue(settings_, kAskNavigatorForMap);
    SaveCatalogue(settings_);
    SetRegistryDatabase("");
    // The load reports twice, for the map it was told and for the save caused by the new overlays;
    // the explicit save adds the third. One failed write does not stop the next.
    const std::vector<std::pair<std::string, long>> expected = {
        {"last used map", kRegStorageFailed},
        {"catalogue", kRegStorageFailed},
        {"catalogue", kRegStorageFailed},
    };
    EXPECT_EQ(g_storeFailures, expected);
    // The lists in memory are complete although nothing could be stored, so the program can go on
    // with them.
    EXPECT_EQ(FieldView(settings_.MapName), u"Europe");
    EXPECT_NE(TypeNamed(u"Europe cams"), nullptr);
    EXPECT_NE(TypeNamed(kOwnOverlayName), nullptr);
    EXPECT_EQ(String(u"LastUsedMap", u"Name"), u"Demo") << "the stored map stays";

    // Emptied so that the next check sees only what the working registry reports.
    g_storeFailures.clear();
    LoadCatalogue(settings_, kAskNavigatorForMap);
    SetStoreFailureSink(nullptr);
    EXPECT_TRUE(g_storeFailures.empty()) << "writes that go through are not reported";
    EXPECT_EQ(String(u"LastUsedMap", u"Name"), u"Europe");
}

TEST(OverlayTypeOperations, ResetClearsServiceFieldsAndFullRestoresWarnings) {
    OverlayType type;
    // Fills the struct with a byte other than zero, so a field the reset forgets is neither 0 nor
    // a default and shows up.
    std::memset(&type, 0x11, sizeof type);
    CopyCut(type.Name, u"Keep");
    type.ID = 8;
    type.ImageIndex = 3;
    OverlayType partial = type;
    ResetOverlayType(partial, kResetServiceFields);
    EXPECT_EQ(partial.CategoryID, -1);
    // The fields are joined with OR, so one that is not zero is enough to fail.
    EXPECT_EQ(partial.RedLightCamera | partial.SpeedCamera | partial.SectionCamera |
                  partial.SpeedLimit | partial.Described,
              0);
    EXPECT_EQ(partial.Detect, type.Detect) << "warnings stay without full";
    EXPECT_EQ(partial.TimeWarning[0], type.TimeWarning[0]);

    ResetOverlayType(type, kResetAllSettings);
    // Name, ID and picture say which overlay this is, so even the full reset leaves them.
    EXPECT_EQ(FieldView(type.Name), u"Keep");
    EXPECT_EQ(type.ID, 8);
    EXPECT_EQ(type.ImageIndex, 3);
    EXPECT_EQ(type.InUse, 1);
    EXPECT_EQ(type.Synchronize, 0);
    EXPECT_EQ(type.Detect, 0);
    EXPECT_EQ(type.DetectionAngle, 25);
    EXPECT_EQ(type.SectionTimeout, 5);
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        EXPECT_EQ(type.GiveWarning[slot], 0);
        EXPECT_EQ(type.TimeWarning[slot], kDefaultTimeWarning[slot]);
        EXPECT_EQ(type.SoundWarning[slot][0], u'\0');
    }
}

TEST(OverlayTypeOperations, CopyWarningSettingsLeavesTheSpeedingSlotUnlessAsked) {
    OverlayType source{};
    ResetOverlayType(source, kResetAllSettings);
    source.Synchronize = 1;
    source.Detect = 1;
    source.DetectionAngle = 33;
    source.SectionTimeout = 7;
    // Limit and camera flag describe the overlay and not its warnings. They are set here so that
    // the zeros checked below prove they were not copied.
    source.SpeedLimit = 50;
    source.SpeedCamera = 1;
    for (int slot = 0; slot < kWarningSlotCount; ++slot) {
        source.GiveWarning[slot] = 1;
        source.TimeWarning[slot] = 60 + slot;
        CopyCut(source.SoundWarning[slot], FormatText(u"s%d.wav", {slot}));
    }
    for (int withSpeeding : {0, 1}) {
        // A new destination for each pass, or the second could pass on what the first had copied.
        OverlayType destination{};
        ResetOverlayType(destination, kResetAllSettings);
        destination.ID = 4;
        destination.CategoryID = 2;
        CopyWarningSettings(source, destination, withSpeeding);
        EXPECT_EQ(destination.Synchronize, 1);
        EXPECT_EQ(destination.Detect, 1);
        EXPECT_EQ(destination.DetectionAngle, 33);
        EXPECT_EQ(destination.SectionTimeout, 7);
        for (int slot = 0; slot < kWarningSlotCount; ++slot) {
            // Without speeding, that slot keeps its flag of 0 and its empty sound, yet its time is
            // copied like the others.
            bool copied = slot != kSpeedingWarningSlot || withSpeeding != 0;
            EXPECT_EQ(destination.TimeWarning[slot], 60 + slot) << "all times are copied";
            EXPECT_EQ(destination.GiveWarning[slot], copied ? 1 : 0) << slot << withSpeeding;
            EXPECT_EQ(destination.SoundWarning[slot][0] != u'\0', copied) << slot << withSpeeding;
        }
        EXPECT_EQ(destination.SpeedLimit, 0);
        EXPECT_EQ(destination.SpeedCamera, 0);
        EXPECT_EQ(destination.ID, 4);
        EXPECT_EQ(destination.CategoryID, 2);
    }
}

TEST(OverlayTypeOperations, FindersTakeTheFirstMatch) {
    ItemList<OverlayType>* types = ItemListCreate<OverlayType>(kOverlayTypesShape);
    // The ID 5 comes twice, at index 0 and index 2, and both finders must give the first.
    for (std::int32_t id : {5, -1, 5}) {
        OverlayType type{};
        type.ID = id;
        type.SpeedLimit = ItemListCount(types);
        ItemListAppend(types, type);
    }
    EXPECT_EQ(FindTypeIndexById(types, 5), 0);
    EXPECT_EQ(FindTypeIndexById(types, -1), 1);
    EXPECT_EQ(FindTypeIndexById(types, 9), -1);
    EXPECT_EQ(FindTypeById(types, 5), ItemListAt(types, 0));
    EXPECT_EQ(FindTypeById(types, 9), nullptr);
    // A list that was never created counts as empty.
    EXPECT_EQ(FindTypeIndexById(nullptr, 5), -1);
    // The list was made here and not by a load, so the test frees it itself.
    ItemListDestroy(types);
}

}  // namespace
}  // namespace ks
