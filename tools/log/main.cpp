// kerbsentry-log: the recorded-POI log of a map, for people who check what waits for upload and
// for tests. It reads and writes the log exactly as the program does.

#include <cstdio>
#include <string>

#include "data/overlay_files.h"
#include "data/recorded_poi_log.h"
#include "data/registry_values.h"
#include "data/settings.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "tool_cli.h"

namespace {

constexpr const char* kProgram = "kerbsentry-log";
using ks::kExitDone;
using ks::kExitFailed;
constexpr int kExitCannotOpen = 2;  // of "check"

constexpr const char* kDescription =
    "The log of recorded and removed POIs (Kerbsentry.OVS) in a map folder of the device.\n"
    "  list   one JSON object per entry and line, in log order:\n"
    "         {\"time\":\"YYYY-MM-DDTHH:MM:SS\",\"action\":1,\"typeID\":101,"
    "\"longitude\":850000,\"latitude\":4700000}\n"
    "  add    appends one entry with the current local time\n"
    "  check  exit status 0 for a sound log, 1 for one that fails its checksum, 2 for one that\n"
    "         cannot be opened\n"
    "Coordinates (LON LAT, longitude and latitude) are in 1/100000 degree; put \"--\" before\n"
    "them when the first is negative. Action 1 is \"added\", 2 \"removed\".\n"
    "The folder is a device path (e.g. \\TomTom\\Maps\\Zurich\\) and defaults to the map in use\n"
    "(the Path of LastUsedMap in the registry).\n"
    "Exit status: 0 done, 1 failed (message on standard error), 2 wrong usage.";

// The map folder the program last used, from the registry; empty when none is stored.
std::u16string MapInUse() {
    // The folder is the Path value under the LastUsedMap key. A key that cannot be opened gives an
    // empty string, which main answers with a request for --folder and exit status 1.
    const std::u16string path = std::u16string(ks::kSettingsKeyPath) + u"\\LastUsedMap";
    ks::RegKey key = ks::kRegNoKey;
    if (ks::RegOpenKey(ks::kHkeyCurrentUser, path, ks::RegAccess::kRead, &key) != ks::kRegOk) {
        return {};
    }
    char16_t folder[ks::kMapFolderChars] = {};
    ks::ReadStringValue(key, u"Path", u"", folder);
    ks::RegCloseKey(key);
    // The text is copied into an owning string because the buffer ends with this call.
    return std::u16string(ks::FieldView(folder));
}

// Messages go to standard error so that the JSON lines of list stay unmixed on standard output.
void Fail(const std::u16string& file, const char* reason) {
    std::fprintf(stderr, "%s: %s: %s\n", kProgram, ks::Utf16ToUtf8(file).c_str(), reason);
}

void PrintEntry(const ks::RecordedPoi& e) {
    const ks::SystemTime& t = e.time;
    // Month, day and the time parts are padded to two digits, so 7 March 2024 at 9:05:00 prints as
    // 2024-03-07T09:05:00. The values are all numbers, so the JSON needs no escaping.
    std::printf(
        "{\"time\":\"%04u-%02u-%02uT%02u:%02u:%02u\",\"action\":%d,\"typeID\":%d,"
        "\"longitude\":%d,\"latitude\":%d}\n",
        t.year, t.month, t.day, t.hour, t.minute, t.second, e.action, e.typeID, e.longitude,
        e.latitude);
}

// Whatever entries the read left in the list are printed before the checksum result is looked at,
// so the message and exit status 1 of a failing log come after them. A log that cannot be opened
// gets no message here; check tells that case apart.
int List(const std::u16string& folder) {
    ks::ItemList<ks::RecordedPoi>* log =
        ks::ItemListCreate<ks::RecordedPoi>(ks::kRecordedPoiLogShape);
    const int count = ks::ReadRecordedPois(folder, ks::kRecordedPoiLogName, log);
    // The bound is the list's own count, since the value returned by the read can be an error code
    // instead of a number of entries.
    for (int i = 0; i < ks::ItemListCount(log); ++i) {
        PrintEntry(*ks::ItemListAt(log, i));
    }
    ks::ItemListDestroy(log);
    if (count == ks::kLogBadChecksum) {
        Fail(ks::JoinPath(folder, ks::kRecordedPoiLogName), "the log fails its checksum");
        return kExitFailed;
    }
    // Standard output is buffered, so a failed write, as on a full disk, may show only at this
    // flush; it then decides the exit status.
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

int Check(const std::u16string& folder) {
    ks::ItemList<ks::RecordedPoi>* log =
        ks::ItemListCreate<ks::RecordedPoi>(ks::kRecordedPoiLogShape);
    const int count = ks::ReadRecordedPois(folder, ks::kRecordedPoiLogName, log);
    // Only the returned count matters here, so the list is freed at once and the returns below
    // have nothing to clean up.
    ks::ItemListDestroy(log);
    const std::u16string file = ks::JoinPath(folder, ks::kRecordedPoiLogName);
    if (count == ks::kLogCannotOpen) {
        Fail(file, "cannot be opened");
        return kExitCannotOpen;
    }
    if (count == ks::kLogBadChecksum) {
        Fail(file, "the log fails its checksum");
        return kExitFailed;
    }
    std::printf("%d entries\n", count);
    return kExitDone;
}

int Add(const std::u16string& folder, int action, int typeID, int longitude, int latitude) {
    const std::u16string file = ks::JoinPath(folder, ks::kRecordedPoiLogName);
    const ks::RecordedPoi entry = ks::MakeRecordedPoi(action, typeID, longitude, latitude);
    std::u16string aside;
    const int added = ks::AppendRecordedPoi(folder, ks::kRecordedPoiLogName, entry, &aside);
    if (added == ks::kLogBusy) {
        Fail(file, "is held by another writer for too long; nothing was written");
        return kExitFailed;
    }
    if (added != 1) {
        // The attributes are looked up only after a failure, to choose the wording. When nothing
        // is found at that path, the general message is used.
        const auto found = ks::Fs().Attributes(file);
        Fail(file, found && found->isDirectory ? "is a folder, not a log; nothing was written"
                   : found && found->isLink    ? "is a link, not a log; nothing was written"
                                               : "cannot be written");
        return kExitFailed;
    }
    // A name in aside is a warning and not a failure: the entry went into a new log, and the exit
    // status stays 0.
    if (!aside.empty()) {
        const std::string text = "the log could not be read and is kept as " +
                                 ks::Utf16ToUtf8(aside) + "; a new log was begun";
        Fail(file, text.c_str());
    }
    return kExitDone;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{kDescription, kProgram};
    ks::AddCommonOptions(app);
    // Exactly one subcommand is accepted, which is why main can fall through to Add once list and
    // check are ruled out.
    app.require_subcommand(1);
    std::string deviceRoot;
    std::string folderOption;
    ks::AddDeviceRootOption(app, deviceRoot);
    app.add_option("--folder", folderOption, "the map folder (a device path)");

    CLI::App* list = app.add_subcommand("list", "print the entries as JSON lines");
    CLI::App* check = app.add_subcommand("check", "check the log's checksum");
    CLI::App* add = app.add_subcommand("add", "append one entry with the current local time");
    int action = 0;
    int typeID = 0;
    int longitude = 0;
    int latitude = 0;
    add->add_option("--action", action, "1 added, 2 removed")
        ->required()
        ->check(CLI::IsMember({1, 2}));
    add->add_option("--type", typeID, "the overlay type's ID")->required();
    // A longitude of 8.5 degrees is given as 850000. No range is checked here.
    add->add_option("LON", longitude, "longitude in 1/100000 degree")->required();
    add->add_option("LAT", latitude, "latitude in 1/100000 degree")->required();

    // A negative code means carry on; zero or more ends the program with that exit status.
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }

    // The root comes first because the map folder is a device path, resolved under it.
    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(deviceRoot));
    std::u16string folder = folderOption.empty() ? MapInUse() : ks::Utf8ToUtf16(folderOption);
    if (folder.empty()) {
        Fail(u"LastUsedMap", "no map in use is stored; give --folder");
        return kExitFailed;
    }
    if (*list) {
        return List(folder);
    }
    if (*check) {
        return Check(folder);
    }
    return Add(folder, action, typeID, longitude, latitude);
}
