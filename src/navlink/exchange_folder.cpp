/*
 * Works out where the exchange files live and turns bare exchange names into full paths. The root
 * is looked up afresh on every call, so the answer follows folders that appear or vanish
 * meanwhile.
 */
#include "navlink/exchange_folder.h"

#include "platform/device_fs.h"
#include "platform/process.h"
#include "platform/text.h"

namespace ks {
namespace {

constexpr std::u16string_view kDefaultRoot = u"\\TomTom\\";

// A plain file of that name counts as no folder, just like a missing entry.
bool IsDirectory(std::u16string_view path) {
    std::optional<FindData> a = Fs().Attributes(path);
    return a && a->isDirectory;
}

}  // namespace

int IsSmartphone() {
    PlatformInfo p = CurrentPlatform();
    if (p.platformId != kPlatformWinCe || !p.typeQueryOk) {
        return 0;
    }
    return p.typeText.find("Smartphone") != std::string::npos ||
                   p.typeText.find("SmartPhone") != std::string::npos
               ? 1
               : 0;
}

std::u16string NavigatorRoot() {
    if (IsSmartphone() == 0 || IsDirectory(u"\\TomTom")) {
        return std::u16string(kDefaultRoot);
    }
    // With "\Storage Card\TomTom" present, this returns "\Storage Card\TomTom\"; without a match
    // the default root is returned even though it may not exist.
    for (const FindData& entry : Fs().Find(u"\\*.*")) {
        if (!entry.isDirectory || entry.name.empty() || entry.name[0] == u'.') {
            continue;
        }
        std::u16string folder = u"\\" + entry.name + u"\\TomTom";
        if (IsDirectory(folder)) {
            return folder + u"\\";
        }
    }
    return std::u16string(kDefaultRoot);
}

std::u16string FileCallsFolder() {
    return NavigatorRoot() + u"SdkFileCalls\\";
}

std::u16string ExchangePath(std::string_view name) {
    return FileCallsFolder() + Cp1252ToUtf16(name);
}

std::u16string PrepareExchangePath(std::string_view name) {
    std::u16string root = NavigatorRoot();
    std::u16string calls = root + u"SdkFileCalls";
    // calls is built before the closing backslash goes. The root is created first because a folder
    // cannot be made inside a missing one.
    root.pop_back();
    Fs().CreateDirectory(root);
    Fs().CreateDirectory(calls);
    return calls + u"\\" + Cp1252ToUtf16(name);
}

}  // namespace ks
