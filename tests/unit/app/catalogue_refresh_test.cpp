// A Refresh reached from the main menu, as the driver does it (Synchronize > Refresh > Done),
// against a scripted service: afterwards every POI in memory names the overlay type of the file
// it came from, so the warning plays that type's sound under its name.

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QPushButton>
#include <cstdint>
#include <string>
#include <vector>

#include "app/menus.h"
#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/overlay_files.h"
#include "detect/detection_context.h"
#include "detect/poi_set.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "platform/ui/device_dialog.h"
#include "platform/ui/dialog_runner.h"
#include "support/app_fixture.h"
#include "support/pic_button_tap.h"
#include "support/recording_message_boxes.h"
#include "sync/fake_internet_session.h"
#include "sync/http_client.h"
#include "sync/ui/synchronize_dialog.h"
#include "ui/app_state.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

constexpr char kBase[] = "http://127.0.0.1:9";
constexpr char16_t kMap[] = u"\\TomTom\\Maps\\Demo\\";

// One overlay of the map: its type as the catalogue holds it and the one POI of its file.
struct Overlay {
    const char16_t* name;
    std::int32_t id;
    std::int32_t speedLimit;
    const char16_t* sound;
    std::int32_t longitude;  // overlay units; every overlay's POI has its own
};
const Overlay kZeta{u"Zeta", 301, 30, u"\\Sounds\\zeta.wav", 100000};
const Overlay kSpeedCamera{u"Speed Camera", 101, 50, u"\\Sounds\\speed.wav", 200000};
constexpr std::int32_t kLatitude = 5000000;

// Joins eight fields with carriage returns and ends without one: Zeta becomes Zeta, 301, 1, 0, 1,
// 0, 30, 0. The test puts a separator before each record itself, so one at the end here would add
// an empty field.
std::string TypeRecord(const Overlay& o) {
    return Utf16ToUtf8(o.name) + "\r" + std::to_string(o.id) + "\r1\r0\r1\r0\r" +
           std::to_string(o.speedLimit) + "\r0";
}

// One order of the service's types. The legend becomes part of the test's name, so it must be
// unique and hold nothing but letters, digits and underscores.
struct RefreshCase {
    const char* legend;
    std::vector<std::string> serviceTypes;  // records of the types reply, in its order
};

// Starts from a catalogue of two types with one POI file each and lets a scripted service answer
// the refresh. A POI refers to its type by position in the type list, which is what a refresh can
// upset.
class CatalogueRefreshTest : public ::testing::TestWithParam<RefreshCase> {
  protected:
    void SetUp() override {
        AppSettings() = Settings{};
        RegisterPicButtonClass();
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        FillSharedVersionText();
        SetServiceAddressOverride(Utf8ToUtf16(kBase));
        Settings& settings = AppSettings();
        CopyCut(settings.EMailAddress, u"driver@example.org");
        CopyCut(settings.SecurityCode, u"c");
        CopyCut(settings.MapFolder, kMap);
        files.Root().Put(std::u16string(kMap) + u"Demo.map", "map");
        settings.InternetConnection = kConnectionDirect;
        // The lists start empty, and Countries stays so until a refresh fills it; the test relies
        // on that to see that one took place.
        settings.Countries = ItemListCreate<Country>(25, 5);
        settings.TypeCategories = ItemListCreate<TypeCategory>(50, 10);
        settings.Types = ItemListCreate<OverlayType>(500, 100);
        ItemListAppend(settings.TypeCategories, TypeCategory{1, u"Cameras", 0});
        // The catalogue's order differs from the service's: Zeta first.
        for (const Overlay& o : {kZeta, kSpeedCamera}) {
            OverlayType t{};
            ResetOverlayType(t, kResetAllSettings);
            CopyCut(t.Name, o.name);
            t.ID = o.id;
            t.CategoryID = 1;
            t.Detect = 1;
            t.SpeedLimit = o.speedLimit;
            t.GiveWarning[0] = 1;
            CopyCut(t.SoundWarning[0], o.sound);
            ItemListAppend(settings.Types, t);
            // The file's name is made from the type's name and ID, so it does not depend on the
            // type's position in the list.
            ASSERT_EQ(AppendPoiRecord(kMap, OverlayFileName(o.name, o.id), o.longitude, kLatitude),
                      1);
        }
        SetDetectionSettings(&settings);
        // Builds the set from the two files just written. At this point Zeta is at position 0 of
        // the type list and Speed Camera at 1.
        RebuildPoiSet();
        ASSERT_EQ(PoiCount(), 2);
        // Looks through replies at the time of the request, so a test can fill them after SetUp.
        // The first key that the path starts with wins and whatever follows it is ignored; a path
        // without a key gets a 404.
        net.SetHandler([this](const FakeRequestSeen& seen) {
            const std::string path = seen.url.substr(std::string(kBase).size() + 1);
            for (const auto& [key, body] : replies) {
                if (path.rfind(key, 0) == 0) {
                    return FakeReply{200, body, false};
                }
            }
            return FakeReply{404, "Not Found", false};
        });
    }
    void TearDown() override {
        // Detection lets go of the settings before their lists are destroyed, and the lists go
        // before the settings are overwritten, since the assignment would lose the pointers to
        // them.
        SetDetectionSettings(nullptr);
        FreePoiSet();
        DestroyCatalogueLists(AppSettings());
        AppSettings() = Settings{};
        SetServiceAddressOverride(u"");
        UnregisterPicButtonClass();
        ReleaseLanguageModule();
        CloseRegistry();
    }

    // The type a POI of the set names, found by the POI's place.
    const OverlayType* TypeOfPoiAt(std::int32_t longitude) {
        for (int i = 0; i < PoiCount(); ++i) {
            const Poi& poi = *ItemListAt(PoiSet(), i);
            if (poi.longitude == longitude) {
                return ItemListAt(AppSettings().Types, poi.typeIndex);
            }
        }
        return nullptr;
    }

    // Declared first and so destroyed last: the device's files outlast the message boxes and the
    // fake network, and TearDown closes the registry while they still exist.
    test::AppFixture files;
    test::RecordingMessageBoxes boxes;
    FakeInternet net;
    std::vector<std::pair<std::string, std::string>> replies;
};

TEST_P(CatalogueRefreshTest, EveryPoiNamesTheTypeOfItsOwnFileAfterTheRefresh) {
    // The reply is a status, the number of records and the records themselves; with only Speed
    // Camera listed it begins SUCCESS, 1, Speed Camera, 101.
    std::string types = "SUCCESS\r" + std::to_string(GetParam().serviceTypes.size());
    for (const std::string& record : GetParam().serviceTypes) {
        types += "\r" + record;
    }
    replies = {{"logon", "SUCCESS"},
               {"logoff", "SUCCESS"},
               {"countries", "SUCCESS\r1\r7\rLuxembourg"},
               {"categories", "SUCCESS\r1\r1\rCameras\r0"},
               {"types", types}};

    // Each step plays the user in the next dialog to open, so the three steps must stand in the
    // order of the numbers checked in Shown below.
    ScriptedDialogRunner runner;
    runner.Then([](QDialog& menu) {
        test::Tap(&menu, kSynchronizeButton);
        test::Tap(&menu, kNavigateButton);
    });
    runner.Then([](QDialog& synchronize) {
        synchronize.findChild<QPushButton*>(QString::number(kSyncRefreshButton))->click();
        synchronize.findChild<QPushButton*>(QString::number(kIdOkCommand))->click();
    });
    // Presses nothing, but turns the event loop a few times so that work queued while this dialog
    // is up gets its chance to run.
    runner.Then([](QDialog&) {
        for (int i = 0; i < 3; ++i) {
            QCoreApplication::processEvents();
        }
    });
    ASSERT_EQ(RunMainMenu(kMenuFromStartUp), 1);
    ASSERT_EQ(runner.Shown(), (std::vector<QString>{"202", "179", "190"}));
    ASSERT_EQ(boxes.Boxes().size(), 0u);
    // Without this check the ones below could pass on the old, untouched catalogue, which already
    // matches its POIs.
    ASSERT_NE(ItemListAt(AppSettings().Countries, 0), nullptr) << "the refresh took place";

    EXPECT_EQ(PoiCount(), 2);
    // Zeta is checked in the third case too, where the service leaves it out: its POI must still
    // find its name, sound and ID.
    for (const Overlay& o : {kZeta, kSpeedCamera}) {
        const OverlayType* type = TypeOfPoiAt(o.longitude);
        ASSERT_NE(type, nullptr) << Utf16ToUtf8(o.name);
        EXPECT_EQ(FieldView(type->Name), o.name);
        EXPECT_EQ(FieldView(type->SoundWarning[0]), o.sound);
        EXPECT_EQ(type->ID, o.id);
    }
    EXPECT_FALSE(CandidatesValid()) << "the next tick looks for candidates in the new set";
}

// Each row moves at least one type from its old position, Zeta 0 and Speed Camera 1. The first
// swaps them, and the second puts Blackspot at 0, which pushes them to 1 and 2. In the third,
// Speed Camera takes 0 and Zeta follows it.
INSTANTIATE_TEST_SUITE_P(
    Orders, CatalogueRefreshTest,
    ::testing::Values(
        RefreshCase{.legend = "TheServiceListsTheTypesTheOtherWayRound",
                    .serviceTypes = {TypeRecord(kSpeedCamera), TypeRecord(kZeta)}},
        RefreshCase{.legend = "ANewTypeComesFirst",
                    .serviceTypes = {"Blackspot\r400\r1\r0\r0\r0\r0\r0", TypeRecord(kZeta),
                                     TypeRecord(kSpeedCamera)}},
        // Zeta is no longer listed: it is kept as a local overlay behind the service's types.
        RefreshCase{.legend = "ATypeTheServiceDroppedMovesToTheEnd",
                    .serviceTypes = {TypeRecord(kSpeedCamera)}}),
    [](const ::testing::TestParamInfo<RefreshCase>& row) { return row.param.legend; });

}  // namespace
}  // namespace ks
