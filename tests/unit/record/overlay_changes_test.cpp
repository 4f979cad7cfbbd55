// Overlay changes against an in-process navigator that accepts, refuses, stays silent or is
// not there, on a temporary device root.

#include "record/overlay_changes.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "data/catalogue.h"
#include "navlink/nav_presence.h"
#include "navlink/nav_requests.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/fake_window_system.h"
#include "platform/text.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks {
namespace {

// Runs the adding and removing of overlay POIs against a ScriptedNavigator and then looks at two
// places: the calls the navigator took and the bytes of the overlay file on a temporary device
// root. A Scene installs the clock and the navigator channel as process-wide state and withdraws
// them in its destructor, so a case builds its own Scene before it makes the change under test.
// The expected rule is that a request the navigator took without refusing is the navigator's to
// carry out, and the file is changed only when it was refused or never taken. PoiRecord supplies
// the expected file bytes and LastCall the expected request fields.
constexpr std::u16string_view kMap = u"\\TomTom\\Maps\\Demo\\";
constexpr std::u16string_view kOwnImages = u"\\My Documents\\Kerbsentry Files\\";

// Shifts the value instead of copying its memory, so the low byte comes first whatever the byte
// order of the host: 15 gives 0F 00 00 00.
std::string U32(std::uint32_t v) {
    std::string s;
    for (int i = 0; i < 4; ++i)
        s += static_cast<char>((v >> (8 * i)) & 0xFF);
    return s;
}

// The 15-byte record the program writes for a POI.
std::string PoiRecord(std::int32_t lon, std::int32_t lat) {
    // The length field counts the whole record: 1 type byte, 4 for the length itself, 4 and 4 for
    // the coordinates, the space and the closing zero make 15. The zero is added as a counted
    // string because one inside a literal would end the conversion and be lost. Negative
    // coordinates keep their two's complement bits through the cast.
    return "\2" + U32(15) + U32(static_cast<std::uint32_t>(lon)) +
           U32(static_cast<std::uint32_t>(lat)) + " " + std::string(1, '\0');
}

// Every field not set here stays zero through the value initialisation.
OverlayType Type(std::int32_t id, std::u16string_view name) {
    OverlayType t{};
    t.ID = id;
    // Only a positive ID gets an ordinary category; zero and negative IDs, as in kLocal, make a
    // local type.
    t.CategoryID = id > 0 ? 3 : kLocalCategoryID;
    CopyCut(t.Name, name);
    return t;
}

std::u16string InMap(std::u16string_view name) {
    return std::u16string(kMap) + std::u16string(name);
}

// The request name, overlay, position and text of the last call of that request.
std::vector<std::string> LastCall(const ScriptedNavigator& nav, const std::string& request) {
    // Searches from the newest call backwards, so earlier attempts of the same request are passed
    // over. A request that was never taken gives an empty list, which matches no expectation.
    for (auto it = nav.Calls().rbegin(); it != nav.Calls().rend(); ++it) {
        if (!it->empty() && (*it)[0] == request) {
            std::vector<std::string> fields = *it;
            // Cuts off fields the tests do not compare. A call with too few fields is padded with
            // empty strings, so it shows up as a mismatch and not as an access past the end.
            fields.resize(request == "AddPoiV01" ? 5 : 4);
            return fields;
        }
    }
    return {};
}

// kSilent takes the request and never answers; kDeaf never takes it.
enum class Navigator { kAccepts, kRefuses, kSilent, kDeaf, kAbsent };

// One device with a navigator in a given mood.
struct Scene {
    // The members are declared further down but are constructed before this body runs, so the
    // clock, the windows and the navigator exist by the time the globals are pointed at them.
    explicit Scene(Navigator mode) {
        SetCurrentClock(&clock);
        // The map folder is made for an absent navigator too, because the file fallback has to
        // find a folder to write in.
        std::filesystem::create_directories(root.Host(kMap));
        if (mode == Navigator::kAbsent) {
            return;
        }
        // With kAbsent this is not reached: no navigator window exists and no channel is
        // installed.
        nav.ShowWindows(windows);
        ReplaceNavChannel(nav.MakeChannel());
        // Both requests get the same mood, so one Scene serves adding and removing. kAccepts
        // matches none of the conditions and leaves the navigator's default answers.
        for (const char* request : {"AddPoiV01", "DeleteClosestPoiV01"}) {
            if (mode == Navigator::kRefuses)
                nav.SetResult(request, 3);
            if (mode == Navigator::kSilent)
                nav.SetFault(request, ScriptedFault::kNoAnswer);
            if (mode == Navigator::kDeaf)
                nav.SetFault(request, ScriptedFault::kIgnored);
        }
    }
    // This body runs before the members are destroyed, so the globals let go of the channel and
    // the clock while both still exist. Without the reset, what one case learnt about the
    // navigator would carry over into the next.
    ~Scene() {
        ReplaceNavChannel(nullptr);
        ResetNavigatorState();
        SetCurrentClock(nullptr);
    }

    test::TempDeviceRoot root;
    test::RecordingMessageBoxes boxes;
    FakeClock clock{100};
    FakeWindowSystem windows;
    ScriptedNavigator nav;
};

const OverlayType kService = Type(42, u"Speed 50/km");  // file "Speed_50_km.ov2"
const OverlayType kLocal = Type(-3, u"My cams");

// How the name is changed depends on the type: with the positive ID 42 the space and the slash of
// "Speed 50/km" both become underscores, while the local "My cams" with ID -3 keeps its space.
TEST(OverlayChanges, StemIsTheFileNameWithoutExtension) {
    EXPECT_EQ(OverlayStem(kService), u"Speed_50_km");
    EXPECT_EQ(OverlayStem(kLocal), u"My cams");
    EXPECT_EQ(OverlayStem(Type(0, u"Kerbsentry")), u"Kerbsentry");
}

// What decides is whether the request was taken, not whether it was answered. A silent navigator
// may still have stored the POI, so writing the file as well could enter it twice; a deaf one has
// certainly not, so the file must be written.
TEST(OverlayChanges, AddGoesToTheNavigatorFirstAndToTheFileOtherwise) {
    struct Case {
        const char* legend;
        Navigator navigator;
        int navigatorCalls;
        bool fileWritten;
    };
    for (const Case& c : {Case{"navigator stores it", Navigator::kAccepts, 1, false},
                          Case{"navigator refuses", Navigator::kRefuses, 1, true},
                          Case{"navigator takes it, never answers", Navigator::kSilent, 1, false},
                          Case{"navigator never takes it", Navigator::kDeaf, 0, true},
                          Case{"navigator absent", Navigator::kAbsent, 0, true}}) {
        SCOPED_TRACE(c.legend);
        Scene scene(c.navigator);
        AddPoiToOverlay(kService, 850001, -4700002, kMap);
        // CallCount counts requests the navigator took, which is why kDeaf expects 0 although a
        // channel is installed.
        EXPECT_EQ(scene.nav.CallCount("AddPoiV01"), c.navigatorCalls);
        if (c.navigatorCalls > 0) {
            EXPECT_EQ(LastCall(scene.nav, "AddPoiV01"),
                      (std::vector<std::string>{"AddPoiV01", "Speed_50_km", "850001", "-4700002",
                                                "(added manually)"}));
        }
        // A file that was not written reads as an empty string here, the same value the
        // expectation uses for it.
        EXPECT_EQ(scene.root.Get(InMap(u"Speed_50_km.ov2")),
                  c.fileWritten ? PoiRecord(850001, -4700002) : "");
    }
}

// Only a refusal leads to a second request. Silence after the first is not repeated, because the
// POI may already be gone and a second request would then delete its neighbour.
TEST(OverlayChanges, RemoveAsksTheNavigatorTwiceThenRewritesTheFile) {
    struct Case {
        const char* legend;
        Navigator navigator;
        int navigatorCalls;
        bool fileRewritten;
    };
    for (const Case& c : {Case{"navigator removes it", Navigator::kAccepts, 1, false},
                          Case{"navigator refuses", Navigator::kRefuses, 2, true},
                          Case{"navigator takes it, never answers", Navigator::kSilent, 1, false},
                          Case{"navigator never takes it", Navigator::kDeaf, 0, true},
                          Case{"navigator absent", Navigator::kAbsent, 0, true}}) {
        SCOPED_TRACE(c.legend);
        Scene scene(c.navigator);
        const std::string keep = PoiRecord(1, 2);
        // The record to remove lies between two others, so the rewrite has to close the gap and
        // keep the tail: 45 bytes become 30.
        const std::string before = keep + PoiRecord(700, 800) + keep;
        scene.root.Put(InMap(u"My cams.ov2"), before);
        RemovePoiFromOverlay(kLocal, 700, 800, kMap);
        EXPECT_EQ(scene.nav.CallCount("DeleteClosestPoiV01"), c.navigatorCalls);
        if (c.navigatorCalls > 0) {
            EXPECT_EQ(LastCall(scene.nav, "DeleteClosestPoiV01"),
                      (std::vector<std::string>{"DeleteClosestPoiV01", "My cams", "700", "800"}));
        }
        // When the navigator took the request without refusing, the file must stay byte for byte
        // as it was, the removed POI included.
        EXPECT_EQ(scene.root.Get(InMap(u"My cams.ov2")), c.fileRewritten ? keep + keep : before);
    }
}

// The navigator deletes the POI closest to what it is sent, however far: a position that
// holds no POI in the file any more must not reach it.
TEST(OverlayChanges, RemoveAtAPositionAsksOnlyWhenTheFileHoldsAPoiThere) {
    struct Case {
        const char* legend;
        std::string overlay;  // the file before; "-": none
        bool holdsPoi;        // a POI at exactly the position
    };
    const std::string farAway = PoiRecord(1, 2);
    // The third case differs by a single unit, 701 against 700, which shows that the position is
    // compared exactly and with no tolerance.
    for (const Case& c : {Case{"a POI at the very position", farAway + PoiRecord(700, 800), true},
                          Case{"only another POI, 1 km away", farAway, false},
                          Case{"a POI 1/100000 degree off", PoiRecord(701, 800), false},
                          Case{"no overlay file", "-", false}}) {
        for (Navigator mode : {Navigator::kAccepts, Navigator::kRefuses, Navigator::kAbsent}) {
            SCOPED_TRACE(std::string(c.legend) + ", navigator mode " +
                         std::to_string(static_cast<int>(mode)));
            Scene scene(mode);
            const std::u16string file = InMap(u"My cams.ov2");
            if (c.overlay != "-")
                scene.root.Put(file, c.overlay);
            RemovePoiAtFromOverlay(kLocal, 700, 800, kMap);
            // Tests for more than zero and not for a number, because a refusing navigator is asked
            // twice and an accepting one once.
            EXPECT_EQ(scene.nav.CallCount("DeleteClosestPoiV01") > 0,
                      c.holdsPoi && mode != Navigator::kAbsent);
            // Two reasons leave the file alone: there was nothing to remove, or the navigator took
            // the removal over. Only a refusing or absent navigator with a matching POI reaches
            // the other branch.
            if (!c.holdsPoi || mode == Navigator::kAccepts) {
                // Existence is checked apart from the content, since a missing file and an empty
                // one both read as an empty string.
                EXPECT_EQ(scene.root.Exists(file), c.overlay != "-") << "no file is made";
                EXPECT_EQ(scene.root.Get(file), c.overlay == "-" ? "" : c.overlay);
            } else {
                EXPECT_EQ(scene.root.Get(file), farAway) << "the file fallback, exact as ever";
            }
        }
    }
}

// The navigator accepts here, so no overlay file is written; the image has to be copied all the
// same.
TEST(OverlayChanges, ImageIsCopiedOnlyWhenMissingOrEmptyBesideTheOverlay) {
    struct Case {
        const char* legend;
        const char* inMap;  // nullptr: no image there
        bool ownImage;
        std::string after;  // "": no image
    };
    // The two images differ in content, "own" and "map", so the result tells which one survived.
    // An image already beside the overlay must not be overwritten.
    for (const Case& c : {Case{"missing", nullptr, true, "own"}, Case{"empty", "", true, "own"},
                          Case{"already there", "map", true, "map"},
                          Case{"no image of our own", nullptr, false, ""}}) {
        SCOPED_TRACE(c.legend);
        Scene scene(Navigator::kAccepts);
        const std::u16string image = InMap(u"Speed_50_km.bmp");
        // A null pointer makes no file, while "" makes one of zero length, which counts as missing
        // and is replaced.
        if (c.inMap != nullptr)
            scene.root.Put(image, c.inMap);
        if (c.ownImage)
            scene.root.Put(std::u16string(kOwnImages) + u"Speed_50_km.bmp", "own");
        AddPoiToOverlay(kService, 1, 2, kMap);
        EXPECT_EQ(scene.root.Get(image), c.after);
    }
}

}  // namespace
}  // namespace ks
