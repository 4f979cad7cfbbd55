// What a driver suffers from the device's warning rules on real roads, each shown on a drive
// in virtual time, and mended by the setting that goes beyond them; with the setting at 0 the drive
// gives exactly the device's events. Ticks fall a few milliseconds after each whole second, so
// "21" is the tick at about 21 s.

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <vector>

#include "data/poi_direction.h"
#include "drive_test_support.h"
#include "platform/dialog_count.h"

namespace ks {
namespace {

using test::DriveWorld;
using test::MakeType;
using test::PoiOffset;

constexpr double kKmhPerMetrePerSecond = 3.6;

// A drive north from the start at a speed that changes by legs; edit may then change what the
// navigator reports at a moment (a fault of the receiver), from the true sample.
class LeggedRoute final : public DriveRoute {
  public:
    struct Leg {
        double seconds;
        double speedKmh;
    };
    using Edit = std::function<void(std::uint32_t ms, DriveSample& sample)>;

    LeggedRoute(std::vector<Leg> legs, Edit edit) : legs_(std::move(legs)), edit_(std::move(edit)) {
        for (const Leg& leg : legs_) {
            durationMs_ += static_cast<std::uint32_t>(leg.seconds * 1000.0);
        }
    }
    std::uint32_t DurationMs() const override { return durationMs_; }
    DriveSample At(std::uint32_t ms) const override {
        DriveSample sample = TrueAt(ms);
        if (edit_) {
            edit_(ms, sample);
        }
        return sample;
    }
    // Where the car really is at ms.
    DriveSample TrueAt(std::uint32_t ms) const {
        double left = static_cast<double>(ms) / 1000.0;
        double metres = 0;
        double speed = 0;
        for (const Leg& leg : legs_) {
            const double part = std::min(left, leg.seconds);
            metres += part * leg.speedKmh / kKmhPerMetrePerSecond;
            speed = leg.speedKmh;
            left -= part;
            if (left <= 0) {
                break;
            }
        }
        DriveSample sample{};
        MoveAlong(test::kStartLon, test::kStartLat, 0, metres, sample.longitude, sample.latitude);
        sample.speed = static_cast<int>(speed);
        sample.heading = 0;
        return sample;
    }

  private:
    std::vector<Leg> legs_;
    Edit edit_;
    std::uint32_t durationMs_ = 0;
};

// The sample reported in [fromMs, toMs) is changed by change.
LeggedRoute::Edit During(std::uint32_t fromMs, std::uint32_t toMs,
                         std::function<void(DriveSample&)> change) {
    return [fromMs, toMs, change](std::uint32_t ms, DriveSample& sample) {
        if (ms >= fromMs && ms < toMs) {
            change(sample);
        }
    };
}

// The camera type "Cam" with all warnings and a limit of 50.
OverlayType Camera() {
    return MakeType(u"Cam", 50);
}

// An overlay "Cam" of cameras north metres ahead, each with a direction (or kNoDirection).
struct Placed {
    double north;
    int direction = kNoDirection;
    double east = 0;
};
void AddCameras(DriveWorld& world, const std::vector<Placed>& cameras) {
    ItemListAppend(world.settings.Types, Camera());
    std::string bytes;
    for (const Placed& camera : cameras) {
        Poi poi = PoiOffset(test::kStartLon, test::kStartLat, camera.north, camera.east);
        bytes += camera.direction == kNoDirection
                     ? test::OverlayBytes({poi})
                     : test::ExtendedRecordBytes(poi.longitude, poi.latitude,
                                                 "direction=" + std::to_string(camera.direction));
    }
    world.root.Put(std::u16string(test::kTestMapFolder) + u"Cam.ov2", bytes);
}

struct Problem {
    const char* legend;
    std::vector<LeggedRoute::Leg> legs;
    LeggedRoute::Edit edit = nullptr;
    std::vector<Placed> cameras;
    std::int32_t Settings::*setting;
    std::int32_t value;  // the setting's value that mends the problem
    std::function<void(DriveSession&)> during = nullptr;
    std::vector<std::string> device;  // the events with the setting at 0
    std::vector<std::string> mended;  // with the setting on
};

void PrintTo(const Problem& problem, std::ostream* out) {
    *out << problem.legend;
}

// Opens a recording dialog (or, with recording false, another dialog) from openMs to closeMs.
std::function<void(DriveSession&)> DialogBetween(std::uint32_t openMs, std::uint32_t closeMs,
                                                 bool recording) {
    return [=](DriveSession& drive) {
        auto recordingScope = std::make_shared<std::unique_ptr<RecordingDialogScope>>();
        auto otherScope = std::make_shared<std::unique_ptr<OpenDialogScope>>();
        drive.At(openMs, [=] {
            if (recording) {
                *recordingScope = std::make_unique<RecordingDialogScope>();
            } else {
                *otherScope = std::make_unique<OpenDialogScope>();
            }
        });
        drive.At(closeMs, [=] {
            recordingScope->reset();
            otherScope->reset();
        });
    };
}

class DriverGradeScenario : public ::testing::TestWithParam<std::tuple<Problem, bool>> {};

TEST_P(DriverGradeScenario, DeviceRulesShowTheProblemAndTheSettingMendsIt) {
    const auto& [problem, on] = GetParam();
    DriveWorld world;
    AddCameras(world, problem.cameras);
    world.settings.*problem.setting = on ? problem.value : 0;
    LeggedRoute route(problem.legs, problem.edit);
    auto drive = world.Start(route);
    if (problem.during) {
        problem.during(*drive);
    }
    drive->Run();
    EXPECT_EQ(world.trace.Events(test::kWarningEvents), on ? problem.mended : problem.device);
    EXPECT_EQ(OpenDialogCount(), 0);
}

std::string CaseName(const ::testing::TestParamInfo<std::tuple<Problem, bool>>& info) {
    return test::LegendAsTestName(std::get<0>(info.param).legend) +
           (std::get<1>(info.param) ? "_setting_on" : "_setting_0");
}

using Events = std::vector<std::string>;

// The camera's screens coming on at second at, with the sound of warning ("first", ...).
Events Shown(int at, const char* warning = "first") {
    const std::string second = std::to_string(at);
    return {second + " show progress", second + " show info",
            second + " sound Cam-" + warning + ".wav"};
}
Events Hidden(int at) {
    const std::string second = std::to_string(at);
    return {second + " hide progress", second + " hide info"};
}
Events Sound(int at, const char* warning) {
    return {std::to_string(at) + " sound Cam-" + warning + ".wav"};
}
Events Timeline(std::initializer_list<Events> parts) {
    Events all;
    for (const Events& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// At 72 km/h (20 m/s) towards a camera 1010 m ahead: the first warning at 21 s (600 m),
// the speeding sound at 31 s (400 m), the last at 41 s (200 m), passed at about 50.5 s.
const Events kOneApproach =
    Timeline({Shown(21), Sound(31, "speeding"), Sound(41, "last"), Hidden(51)});

// That approach with the screens gone at second gone and the first warning again at back.
Events FirstWarningAgain(int gone, int back) {
    return Timeline({Shown(21), Hidden(gone), Shown(back), Sound(31, "speeding"), Sound(41, "last"),
                     Hidden(51)});
}

// Heading off the camera by more than the detection angle for one tick.
void HeadingOff(DriveSample& sample) {
    sample.heading = 40;
}

const Problem kProblems[] = {
    {.legend = "heading noise empties one tick and the first warning comes again",
     .legs = {{60, 72}},
     .edit = During(25000, 26000, HeadingOff),
     .cameras = {Placed{1010}},
     .setting = &Settings::WarningHold,
     .value = 5,
     .device = FirstWarningAgain(25, 26),
     .mended = kOneApproach},
    {.legend = "a speed dip shrinks the first warning distance and the first warning comes again",
     .legs = {{60, 72}},
     .edit = During(26000, 28000, [](DriveSample& sample) { sample.speed = 30; }),
     .cameras = {Placed{1010}},
     .setting = &Settings::WarningHold,
     .value = 5,
     .device = FirstWarningAgain(26, 28),
     .mended = kOneApproach},
    {.legend = "a queue takes the camera off the screen and the first warning plays again",
     .legs = {{23, 72}, {60, 5}, {40, 72}},
     .cameras = {Placed{1010}},
     .setting = &Settings::WarningHold,
     .value = 5,
     .device = Timeline(
         {Shown(21), Hidden(24), Shown(84), Sound(87, "speeding"), Sound(97, "last"), Hidden(107)}),
     .mended = Timeline({Shown(21), Sound(87, "speeding"), Sound(97, "last"), Hidden(107)})},
    {.legend = "crawling past a camera keeps it held: the next camera still gets its first "
               "warning",
     .legs = {{45, 72}, {80, 10}},
     .cameras = {Placed{1010}, Placed{1160}},
     .setting = &Settings::WarningHold,
     .value = 5,
     .device = Timeline({Shown(21), Sound(31, "speeding"), Sound(41, "last"), Hidden(45), Shown(55),
                         Sound(75, "last"), Hidden(85), Shown(109)}),
     .mended = Timeline({Shown(21), Sound(31, "speeding"), Sound(41, "last"), Sound(75, "last"),
                         Sound(109, "first")})},
    {.legend = "a lost fix for one tick: the first warning comes again",
     .legs = {{60, 72}},
     .edit = During(25000, 26000, [](DriveSample& sample) { sample.speed = 0; }),
     .cameras = {Placed{1010}},
     .setting = &Settings::WarningHold,
     .value = 5,
     .device = FirstWarningAgain(25, 26),
     .mended = kOneApproach},
    {.legend = "a GPS jump 500 m ahead warns of a camera 800 m away",
     .legs = {{60, 72}},
     .edit = During(10000, 11000,
                    [](DriveSample& sample) {
                        MoveAlong(sample.longitude, sample.latitude, 0, 500, sample.longitude,
                                  sample.latitude);
                    }),
     .cameras = {Placed{1010}},
     .setting = &Settings::FixFilter,
     .value = 1,
     .device = Timeline({Shown(10, "speeding"), Hidden(11), kOneApproach}),
     .mended = kOneApproach},
    {.legend = "a frozen fix keeps the screen of a camera long passed",
     .legs = {{70, 72}},
     .edit = During(22000, 65000,
                    [](DriveSample& sample) {
                        MoveAlong(test::kStartLon, test::kStartLat, 0, 440, sample.longitude,
                                  sample.latitude);
                    }),
     .cameras = {Placed{1010}},
     .setting = &Settings::FixFilter,
     .value = 1,
     .device = Timeline({Shown(21), Hidden(65)}),
     .mended = Timeline({Shown(21), Hidden(25)})},
    {.legend = "a camera watching the other carriageway is warned of",
     .legs = {{60, 72}},
     .cameras = {Placed{1010, 180}},
     .setting = &Settings::DirectionalWarnings,
     .value = 1,
     .device = kOneApproach,
     .mended = {}},
    {.legend = "a camera on a road 60 m beside the car's is warned of",
     .legs = {{60, 72}},
     .cameras = {Placed{1010, 0, 60}},
     .setting = &Settings::DirectionalWarnings,
     .value = 1,
     .device = Timeline({Shown(21), Sound(31, "speeding"), Hidden(41)}),
     .mended = {}},
    {.legend = "a camera watching the car's direction is warned of either way",
     .legs = {{60, 72}},
     .cameras = {Placed{1010, 10}},
     .setting = &Settings::DirectionalWarnings,
     .value = 1,
     .device = kOneApproach,
     .mended = kOneApproach},
    {.legend = "recording silences the camera ahead: its last warning never comes",
     .legs = {{60, 72}},
     .cameras = {Placed{1010}},
     .setting = &Settings::WarnDuringDialogs,
     .value = 1,
     .during = DialogBetween(40500, 50500, true),
     .device = Timeline({Shown(21), Sound(31, "speeding"), Hidden(41)}),
     .mended = Timeline({Shown(21), Sound(31, "speeding"), Hidden(41), Sound(41, "last")})},
    {.legend = "another dialog still stands detection down",
     .legs = {{60, 72}},
     .cameras = {Placed{1010}},
     .setting = &Settings::WarnDuringDialogs,
     .value = 1,
     .during = DialogBetween(40500, 50500, false),
     .device = Timeline({Shown(21), Sound(31, "speeding"), Hidden(41)}),
     .mended = Timeline({Shown(21), Sound(31, "speeding"), Hidden(41)})},
};

INSTANTIATE_TEST_SUITE_P(Problems, DriverGradeScenario,
                         ::testing::Combine(::testing::ValuesIn(kProblems), ::testing::Bool()),
                         CaseName);

// Behind a recording dialog a section goes on with its screen kept off, and comes back after.
TEST(DriverGradeSection, GoesOnBehindARecordingDialogWithoutItsScreen) {
    struct Case {
        const char* legend;
        std::int32_t warnDuringDialogs;
        std::vector<std::string> expected;
        bool otherDialog = false;  // another dialog over the recording one from 45.5 s to 46.5 s
    };
    // A start camera 978 m ahead and 30 m aside at 100 km/h: the section begins at 36 s.
    const Case cases[] = {
        {"the device's rules abandon the section", 0, {"41 hide section", "41 section 0"}},
        {"with warnings during dialogs the section is followed, its screen hidden meanwhile",
         1,
         {"41 hide section", "51 show section"}},
        {"another dialog over the recording one abandons the section kept off the screen",
         1,
         {"41 hide section", "46 section 0"},
         true},
    };
    for (const Case& problem : cases) {
        DriveWorld world;
        OverlayType section = MakeType(u"Sec", 120);
        section.SpeedCamera = 0;
        section.SectionCamera = 1;
        world.AddOverlay(section, {PoiOffset(test::kStartLon, test::kStartLat, 978, 30)});
        world.settings.WarnDuringDialogs = problem.warnDuringDialogs;
        LeggedRoute route({{60, 100}}, nullptr);
        auto drive = world.Start(route);
        DialogBetween(40500, 50500, true)(*drive);
        if (problem.otherDialog) {
            DialogBetween(45500, 46500, false)(*drive);
        }
        drive->Run();
        std::vector<std::string> after;
        for (const std::string& event : world.trace.Events({"section", "show", "hide", "sound"})) {
            if (std::stoi(event) > 36) {
                after.push_back(event);
            }
        }
        EXPECT_EQ(after, problem.expected) << problem.legend;
    }
}

}  // namespace
}  // namespace ks
