// Every dialog counts itself among the open dialogs for as long as it exists, once, because its
// base counts it; the dialogs of recording a POI count themselves apart as well, so that
// detection can tell that only they are open.
#include <gtest/gtest.h>

#include <functional>
#include <memory>

#include "../record/record_poi_catalogue.h"
#include "platform/dialog_count.h"
#include "platform/ui/device_dialog.h"
#include "record/ui/confirm_dialog.h"
#include "record/ui/overlay_browser_dialog.h"
#include "record/ui/overlay_choice_dialog.h"
#include "record/ui/poi_properties_dialog.h"
#include "record/ui/poi_type_dialog.h"
#include "record/ui/recorded_pois_dialog.h"
#include "record/ui/speed_limit_dialog.h"
#include "support/recording_message_boxes.h"
#include "support/temp_device_root.h"
#include "ui/pic_button.h"

namespace ks {
namespace {

// Builds the dialogs one at a time through factory functions and compares the two process-wide
// counters while the dialog lives, while a second one lies over it, and after both are gone. The
// fixture supplies what the constructors need: the registered button class and a catalogue with
// one category and one type. Since the counters are shared, a dialog left over from one row would
// spoil the next.
class DialogCountTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The button class has to be registered before the first dialog is built and stay so until
        // the last one is destroyed.
        RegisterPicButtonClass();
        catalogue_.AddCategory(1, u"Cameras");
        catalogue_.AddType({u"Speedcams", 42, 1, 1, 0, 0, 1});
    }
    void TearDown() override { UnregisterPicButtonClass(); }

    test::TempDeviceRoot root_;
    test::RecordingCatalogue catalogue_;
    test::RecordingMessageBoxes boxes_;
};

TEST_F(DialogCountTest, EachDialogCountsOnceForItsLifetimeAndTheRecordingOnesApart) {
    Settings& s = catalogue_.Get();
    using Make = std::function<std::unique_ptr<DeviceDialog>()>;
    // Holds a function and not a finished dialog: if the table held the dialogs themselves, they
    // would all be open together and no row could expect a count of 1.
    struct Row {
        const char* legend;
        Make make;
        bool recording;
    };
    // The lambdas refer to the settings of the fixture's catalogue, which outlives the table.
    const Row rows[] = {
        {.legend = "a dialog with nothing of its own",
         .make = [] { return std::make_unique<DeviceDialog>(nullptr, 1, u"Plain", 100, 60); },
         .recording = false},
        {.legend = "POI type",
         .make = [&] { return std::make_unique<PoiTypeDialog>(s.TypeCategories); },
         .recording = true},
        {.legend = "speed limit",
         .make = [] { return std::make_unique<SpeedLimitDialog>(); },
         .recording = true},
        {.legend = "overlay browser",
         .make = [&] { return std::make_unique<OverlayBrowserDialog>(s.TypeCategories, s.Types); },
         .recording = true},
        {.legend = "confirmation",
         .make = [] { return std::make_unique<ConfirmDialog>(ConfirmParams{}); },
         .recording = true},
        {.legend = "overlay choice",
         .make = [&] { return std::make_unique<OverlayChoiceDialog>(nullptr, s); },
         .recording = true},
        {.legend = "recorded POIs",
         .make = [&] { return std::make_unique<RecordedPoisDialog>(nullptr, s, false); },
         .recording = false},
        {.legend = "POI properties",
         .make = [&] { return std::make_unique<PoiPropertiesDialog>(nullptr, s); },
         .recording = false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.legend);
        {
            // Held through the base class, so destroying it must still bring down the count kept
            // for recording dialogs. The surrounding block ends its life before the final checks.
            std::unique_ptr<DeviceDialog> dialog = row.make();
            EXPECT_EQ(OpenDialogCount(), 1);
            EXPECT_EQ(OpenRecordingDialogCount(), row.recording ? 1 : 0);
            // True only if the two counts agree: a recording dialog gives 1 of 1, another dialog 0
            // of 1.
            EXPECT_EQ(OnlyRecordingDialogsOpen(), row.recording);
            {
                // A plain dialog raises only the general count, so even over a recording dialog it
                // is 1 of 2 and detection must no longer see recording alone.
                DeviceDialog other(nullptr, 2, u"Over it", 100, 60);
                EXPECT_EQ(OpenDialogCount(), 2);
                EXPECT_FALSE(OnlyRecordingDialogsOpen()) << "another dialog is open too";
            }
        }
        // Both counters must be back at zero, which is also what the next row relies on.
        EXPECT_EQ(OpenDialogCount(), 0);
        EXPECT_EQ(OpenRecordingDialogCount(), 0);
    }
}

}  // namespace
}  // namespace ks
