#pragma once
// A recording's surroundings for the tests: a scripted navigator on a fake desktop, virtual
// time, a temporary device root with the map folder, an empty POI set, and a driver who
// answers the dialogs as told.

#include <string>
#include <vector>

#include "data/language_module.h"
#include "data/recorded_poi_log.h"
#include "detect/poi_set.h"
#include "navlink/nav_presence.h"
#include "navlink/scripted_navigator.h"
#include "platform/clock.h"
#include "platform/dialog_count.h"
#include "platform/fake_window_system.h"
#include "record/recording_dialogs.h"
#include "record_poi_catalogue.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"

namespace ks::test {

inline constexpr char16_t kMapFolder[] = u"\\TomTom\\Maps\\Demo\\";
// The car stands here (1/100000 degree), as the navigator answers.
inline constexpr std::int32_t kCarLongitude = 850000;
inline constexpr std::int32_t kCarLatitude = 4700000;

class ScriptedDriver final : public RecordingDialogs {
  public:
    int typeAnswer = 0;
    int speedLimit = 0;
    int browsedType = -1;  // the overlay browser's choice, -1 for none
    int confirmAnswer = kConfirmNo;
    int beeps = 0;
    std::vector<std::string> asked;  // the dialogs in the order shown
    std::vector<ConfirmParams> confirmations;

    void Beep() override { ++beeps; }
    int ChoosePoiType() override {
        asked.push_back("type");
        return typeAnswer;
    }
    int ChooseSpeedLimit() override {
        asked.push_back("speed limit");
        return speedLimit;
    }
    int BrowseOverlays() override;
    int Confirm(const ConfirmParams& params) override {
        asked.push_back("confirm");
        confirmations.push_back(params);
        return confirmAnswer;
    }
};

class RecordingBench {
  public:
    RecordingBench() {
        SetCurrentClock(&clock);
        navWindow = nav.ShowWindows(windows);
        ReplaceNavChannel(nav.MakeChannel());
        nav.Model().longitude = kCarLongitude;
        nav.Model().latitude = kCarLatitude;
        CopyCut(catalogue.Get().MapFolder, kMapFolder);
        root.Put(std::u16string(kMapFolder) + u"readme.txt", "map");
        LoadLanguageModule(kLanguageEnglish, OwnTextModule());
        RebuildPoiSet(kMapFolder, catalogue.Get().Types);
    }
    ~RecordingBench() {
        FreePoiSet();
        ReleaseLanguageModule();
        ReplaceNavChannel(nullptr);
        ResetNavigatorState();
        SetCurrentClock(nullptr);
        OpenDialogCount() = 0;
    }
    RecordingBench(const RecordingBench&) = delete;
    RecordingBench& operator=(const RecordingBench&) = delete;

    Settings& settings() { return catalogue.Get(); }
    // The log of the map as it is on disk.
    std::vector<RecordedPoi> Log() {
        ItemList<RecordedPoi>* list = ItemListCreate<RecordedPoi>(kRecordedPoiLogShape);
        static_cast<void>(ReadRecordedPois(kMapFolder, kRecordedPoiLogName, list));  // none: empty
        std::vector<RecordedPoi> out(list->storage, list->storage + ItemListCount(list));
        ItemListDestroy(list);
        return out;
    }
    std::string Overlay(std::u16string_view fileName) {
        return root.Get(std::u16string(kMapFolder) + std::u16string(fileName));
    }

    TempDeviceRoot root;
    RecordingMessageBoxes boxes;
    FakeClock clock{1000};
    FakeWindowSystem windows;
    ScriptedNavigator nav;
    WindowHandle navWindow = 0;
    RecordingCatalogue catalogue;
    ScriptedDriver driver;
};

}  // namespace ks::test
