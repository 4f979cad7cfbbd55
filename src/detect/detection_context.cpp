/*
 * Holds the links between detection and the rest of the program: the settings pointer, a cache of
 * image paths and the handler that ends the program. It also wraps the warning windows and sounds,
 * so that what the driver sees or hears is passed on to the current trace, if there is one. Until
 * SetDetectionSettings has installed a record, type and image lookups return nothing.
 */
#include "detect/detection_context.h"

#include <map>

#include "data/overlay_files.h"
#include "data/settings.h"
#include "detect/drive_events.h"
#include "detect/warnings.h"
#include "platform/clock.h"
#include "platform/sound.h"
#include "platform/text.h"

namespace ks {

namespace {
Settings* g_settings = nullptr;
// Finding the own files folder touches the file system; the painters ask on every tick.
std::map<int, std::u16string>& ImagePaths() {
    static std::map<int, std::u16string> paths;
    return paths;
}
std::function<void()>& EndHandler() {
    static std::function<void()> handler;
    return handler;
}
}  // namespace

Settings* DetectionSettings() {
    return g_settings;
}
void SetDetectionSettings(Settings* settings) {
    g_settings = settings;
    // A type index may mean another type under the new record, so paths kept for the old one must
    // go.
    ImagePaths().clear();
}

const OverlayType* DetectionType(int typeIndex) {
    if (g_settings == nullptr) {
        return nullptr;
    }
    return ItemListAt(static_cast<const ItemList<OverlayType>*>(g_settings->Types), typeIndex);
}

std::u16string TypeImagePath(int typeIndex) {
    const OverlayType* type = DetectionType(typeIndex);
    // The type is checked before the cache, so an index without a type gives an empty path and is
    // not remembered.
    if (type == nullptr) {
        return {};
    }
    auto known = ImagePaths().find(typeIndex);
    if (known != ImagePaths().end()) {
        return known->second;
    }
    std::u16string path =
        JoinPath(OwnFilesFolder(), OverlayImageName(FieldView(type->Name), type->ID));
    ImagePaths().emplace(typeIndex, path);
    return path;
}

void ForgetTypeImagePaths() {
    ImagePaths().clear();
}

int DetectionSpeedUnit() {
    return g_settings != nullptr ? g_settings->SpeedUnit : kSpeedUnitKmh;
}

void SetEndProgramHandler(std::function<void()> handler) {
    EndHandler() = std::move(handler);
}

void EndProgram() {
    // Calling an empty std::function throws, so without a handler this does nothing.
    if (EndHandler()) {
        EndHandler()();
    }
}

void ShowWarningWindow(WarningWindow window) {
    WarningWindows& windows = CurrentWarningWindows();
    if (!windows.Exists(window)) {
        return;
    }
    // Read before Show, since only a change from hidden to visible is traced.
    bool wasVisible = windows.IsVisible(window);
    windows.Show(window);
    if (DetectionTrace* trace = CurrentDetectionTrace(); trace != nullptr && !wasVisible) {
        trace->Show(GetTickCount(), window);
    }
}

void HideWarningWindow(WarningWindow window) {
    WarningWindows& windows = CurrentWarningWindows();
    if (!windows.Exists(window)) {
        return;
    }
    bool wasVisible = windows.IsVisible(window);
    windows.Hide(window);
    if (DetectionTrace* trace = CurrentDetectionTrace(); trace != nullptr && wasVisible) {
        trace->Hide(GetTickCount(), window);
    }
}

bool WarningWindowVisible(WarningWindow window) {
    return CurrentWarningWindows().IsVisible(window);
}

void PlayWarningSound(std::u16string_view fileName) {
    // A warning without a sound file is neither played nor traced.
    if (fileName.empty()) {
        return;
    }
    PlaySoundFile(fileName);
    if (DetectionTrace* trace = CurrentDetectionTrace()) {
        trace->Sound(GetTickCount(), fileName);
    }
}

}  // namespace ks
