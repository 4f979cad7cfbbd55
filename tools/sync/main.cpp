// kerbsentry-sync: the Synchronize dialog's work without a window, for a terminal or a timer.

#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "code_input.h"
#include "data/catalogue.h"
#include "data/language_module.h"
#include "data/overlay_tree.h"
#include "data/settings.h"
#include "data/store_failures.h"
#include "data/text_ids.h"
#include "data_folder.h"
#include "platform/device_fs.h"
#include "platform/registry.h"
#include "platform/text.h"
#include "sync/dump_guard.h"
#include "sync/http_client.h"
#include "sync/service_protocol.h"
#include "sync/sync_work.h"
#include "sync/validate_account.h"
#include "terminal_progress.h"
#include "tool_cli.h"

namespace {

using ks::kExitDone;
using ks::kExitFailed;
using ks::kExitUsage;
// These two results are set by this program before any work with the service starts. Being
// negative, they count as failures under the rule in kFooter.
constexpr int kNoCountryResult = -15;
constexpr int kNoAccountResult = -10;

constexpr const char* kFooter =
    "Commands:\n"
    "  validate EMAIL        log on and off; on success the address and code are stored\n"
    "                        (a failure leaves the stored ones). The security code is asked\n"
    "                        for at the terminal (not shown as it is typed), or read from\n"
    "    --code-file FILE    the first line of FILE, or with\n"
    "    --code -            the first line of standard input.\n"
    "  validate EMAIL CODE   the same with the code as an argument: avoid it, as every user\n"
    "                        of the machine can read a program's arguments (ps, /proc)\n"
    "  refresh               countries, categories and overlay types from the service, with\n"
    "                        missing images; the catalogue keeps the user's warning settings\n"
    "  synchronize           upload the map's recorded POIs and download its checked overlays\n"
    "    --country ID        choose (and store) the country of the map in use first\n"
    "    --check TYPEID      tick (and store) that overlay type first; may be repeated\n"
    "\n"
    "Status lines go to standard error as they change (with a bar on a terminal); messages\n"
    "are printed as \"caption: text\". The last line on standard output is result=N, N the\n"
    "result code of the work (0 done, 1 done with a message from the service, negative a\n"
    "failure). Exit status: 0 for a result of 0 or 1, 1 for any other, 2 for wrong usage.\n"
    "Coordinates of uploaded POIs are sent in 1/100000 degree as recorded.\n";

std::u16string VersionText() {
    // The product version with four parts, as the service expects it.
    std::string text = KERBSENTRY_VERSION_TEXT;
    int dots = 0;
    for (char c : text)
        dots += c == '.';
    for (; dots < 3; ++dots)
        text += ".0";
    return ks::Utf8ToUtf16(text);
}

// Must be the last output of a run, since callers look for result=N on the last line. The bar is
// ended first so that the line does not run into it on a terminal. Pass progress when a bar may
// have been drawn.
int Finish(int result, ks::TerminalProgress* progress = nullptr) {
    if (progress != nullptr)
        progress->EndBar();
    std::printf("result=%d\n", result);
    std::fflush(stdout);
    return result == ks::kServiceOk || result == ks::kServiceOkWithInfo ? kExitDone : kExitFailed;
}

bool AccountStored(const ks::Settings& settings) {
    // Only the address is looked at: an empty one, with a zero as its first character, means no
    // account is stored.
    if (settings.EMailAddress[0] != 0)
        return true;
    ks::ShowMessageBox(0, ks::LoadText(ks::kTextEnterCredentials),
                       ks::LoadShortText(ks::kTextSynchronization), ks::kMbOk | ks::kMbIconWarning);
    return false;
}

bool ChooseCountry(ks::Settings& settings, int country) {
    for (int i = 0; i < ks::ItemListCount(settings.Countries); ++i) {
        if (ks::ItemListAt(settings.Countries, i)->ID == country) {
            // Changes the settings in memory only; ApplyChoices saves them once all choices are
            // accepted. An unknown ID leaves the country as it was.
            settings.MapCountryID = country;
            return true;
        }
    }
    std::fprintf(stderr,
                 "kerbsentry-sync: --country %d: no such country in the catalogue (run "
                 "refresh first)\n",
                 country);
    return false;
}

bool CheckType(ks::Settings& settings, ks::OverlayTree& tree, int typeID) {
    // An unknown ID gives a negative index, which stops the loop before its first pass and leads
    // straight to the message. A type that is in the catalogue but has no item in this tree ends
    // there too.
    int index = ks::FindTypeIndexById(settings.Types, typeID);
    for (int item = 0; index >= 0 && item < static_cast<int>(tree.items.size()); ++item) {
        std::uint32_t param = tree.items[static_cast<std::size_t>(item)].param;
        // An item's param holds both a kind and an index, and the kind must match too: an item of
        // another kind could carry the same index.
        if (ks::TreeParamKind(param) == ks::kTreeOverlayKind &&
            static_cast<int>(ks::TreeParamIndex(param)) == index) {
            ks::SetTreeCheck(tree, item, 1, settings.Types);
            return true;
        }
    }
    std::fprintf(stderr,
                 "kerbsentry-sync: --check %d: no such overlay type offered for "
                 "synchronisation (run refresh first)\n",
                 typeID);
    return false;
}

// What cannot be stored whole must not be validated: the stored, cut copy would fail at
// every later log-on.
bool AccountFitsItsFields(const std::string& email, const std::string& code) {
    // Sizes are in UTF-16 units, as the fields hold them, so a character outside the basic plane
    // counts as two. The strict comparison leaves room for the closing zero: a field of 10 units
    // takes 9, which is why the message prints the size less one.
    if (ks::Utf8ToUtf16(email).size() < static_cast<std::size_t>(ks::kEMailAddressChars) &&
        ks::Utf8ToUtf16(code).size() < static_cast<std::size_t>(ks::kSecurityCodeChars)) {
        return true;
    }
    std::fprintf(stderr,
                 "kerbsentry-sync: validate: the e-mail address may have at most %d "
                 "characters and the security code at most %d\n",
                 ks::kEMailAddressChars - 1, ks::kSecurityCodeChars - 1);
    return false;
}

// Where the code comes from: the argument, a file, standard input, or the terminal. false
// (the reason printed) when none gives one.
constexpr std::size_t kLongestCodeRead = 256;  // longer is refused as too long to store

bool TakeCode(CLI::App& app, bool fromArgument, const std::string& codeFile,
              const std::string& codeSource, std::string& code) {
    const int sources =
        (fromArgument ? 1 : 0) + (codeFile.empty() ? 0 : 1) + (codeSource.empty() ? 0 : 1);
    if (sources > 1) {
        static_cast<void>(ks::UsageError(app, "validate: give the security code one way only"));
        return false;
    }
    if (!codeSource.empty() && codeSource != "-") {
        static_cast<void>(ks::UsageError(
            app, "validate: --code takes only - (standard input); use --code-file FILE"));
        return false;
    }
    if (fromArgument)
        return true;
    if (!codeFile.empty()) {
        if (ks::ReadCodeFile(codeFile, code, kLongestCodeRead))
            return true;
        static_cast<void>(
            ks::UsageError(app, "validate: --code-file " + codeFile + ": cannot be read"));
        return false;
    }
    if (!codeSource.empty()) {
        ks::ReadCodeLine(stdin, code, kLongestCodeRead);
        return true;
    }
    if (ks::AskCodeAtTerminal("Security code: ", code, kLongestCodeRead))
        return true;
    static_cast<void>(ks::UsageError(
        app,
        "validate: no security code (type it at a terminal, or give --code-file FILE or "
        "--code -)"));
    return false;
}

// Takes code by reference so that the caller's own string is overwritten, not a copy of it.
int Validate(ks::Settings& settings, const std::string& email, std::string& code,
             const std::u16string& version) {
    int result = 0;
    // The service's own code says more than accepted or refused.
    static_cast<void>(ks::ValidateAccount(settings, 0, ks::Utf8ToUtf16(email).c_str(),
                                          ks::Utf8ToUtf16(code).c_str(), version.c_str(), &result));
    // Only after the call, which still reads the code. The characters are zeroed in place and the
    // length stays the same.
    std::fill(code.begin(), code.end(), '\0');
    return Finish(result);
}

int Refresh(ks::Settings& settings, ks::TerminalProgress& progress, const std::u16string& version) {
    // The work stores the catalogue it took.
    return Finish(ks::RefreshWork(settings, progress, 0, version), &progress);
}

// The country and the ticked types asked for; false (a message printed) when the catalogue
// does not offer one of them.
bool ApplyChoices(ks::Settings& settings, ks::OverlayTree& tree, int country,
                  const std::vector<int>& checks) {
    bool chosen = country == 0 || ChooseCountry(settings, country);
    for (int typeID : checks)
        chosen = chosen && CheckType(settings, tree, typeID);
    return chosen;
}

// Choices a timer's later runs rely on: not kept, they are a failure now.
bool StoreChoices(const ks::Settings& settings) {
    if (ks::SaveCatalogue(settings) == ks::kRegOk)
        return true;
    ks::ShowMessageBox(0, ks::LoadText(ks::kTextNotStored), ks::LoadShortText(ks::kTextError),
                       ks::kMbOk | ks::kMbIconError);
    return false;
}

int Synchronize(ks::Settings& settings, ks::TerminalProgress& progress, int country,
                const std::vector<int>& checks, const std::u16string& version) {
    if (settings.MapFolder[0] == 0) {
        ks::ShowMessageBox(0, ks::LoadText(ks::kTextMapUnknown), ks::LoadShortText(ks::kTextError),
                           ks::kMbOk | ks::kMbIconWarning);
        return Finish(ks::kServiceUnexpectedReply);
    }
    ks::OverlayTree tree;
    ks::FillOverlayTree(tree, settings.TypeCategories, settings.Types, ks::kWithoutNotSynchronized);
    ks::UpdateCategoryChecks(tree, ks::kNoTreeItem, ks::TreeRelation::kRoot);
    if (!ApplyChoices(settings, tree, country, checks))
        return kExitUsage;
    if ((country != 0 || !checks.empty()) && !StoreChoices(settings))
        return Finish(ks::kServiceUnexpectedReply);
    if (settings.MapCountryID < 1) {
        ks::ShowMessageBox(0, ks::LoadText(ks::kTextSelectCountry),
                           ks::LoadShortText(ks::kTextSynchronization),
                           ks::kMbOk | ks::kMbIconWarning);
        return Finish(kNoCountryResult);
    }
    int result = ks::SynchronizingWork(settings, progress, 0, settings.MapCountryID, tree, version);
    return Finish(result, &progress);
}

// Refresh or synchronize: both need the catalogue and a stored account.
int WorkWithTheService(ks::Settings& settings, bool refresh, int country,
                       const std::vector<int>& checks, const std::u16string& version) {
    // Comes first because the choices are looked up in the lists it loads.
    ks::LoadCatalogue(settings, ks::kStoredMap);
    // The bar is drawn on standard error, so that is the stream tested for being a terminal;
    // standard output may be redirected at the same time.
    ks::TerminalProgress progress(stderr, isatty(STDERR_FILENO) != 0);
    // Nothing has been drawn yet, so Finish needs no progress here.
    if (!AccountStored(settings))
        return Finish(kNoAccountResult);
    return refresh ? Refresh(settings, progress, version)
                   : Synchronize(settings, progress, country, checks, version);
}

}  // namespace

int main(int argc, char** argv) {
    ks::KeepSecretsOutOfDumps();
    CLI::App app{
        "kerbsentry-sync: validate the account, refresh the catalogue and synchronise "
        "the map's overlays with the web service, without a window."};
    app.name("kerbsentry-sync");
    ks::AddCommonOptions(app);
    app.footer(app.get_footer() + "\n" + kFooter);
    std::string deviceRoot;
    std::string service;
    ks::AddDeviceRootOption(app, deviceRoot);
    app.add_option("--service", service, "the service's base address, for this run only");
    app.require_subcommand(1);

    auto* validate = app.add_subcommand("validate", "log on and off; store the account");
    std::string email, code, codeFile, codeSource;
    validate->add_option("EMAIL", email, "the e-mail address")->required();
    auto* codeArgument = validate->add_option(
        "CODE", code, "the security code: avoid, any user can read it (ps); see below");
    validate->add_option("--code-file", codeFile, "read the security code from FILE's first line");
    validate->add_option("--code", codeSource, "- : read the security code from standard input");
    app.add_subcommand("refresh", "refresh the catalogue with the stored account");
    auto* synchronize = app.add_subcommand("synchronize", "synchronise the map in use");
    int country = 0;
    std::vector<int> checks;
    synchronize->add_option("--country", country, "ID of the map's country");
    synchronize->add_option("--check", checks, "ID of an overlay type to tick")
        ->allow_extra_args(false);

    if (const int usage = ks::ParseCommandLine(app, argc, argv); usage >= 0) {
        return usage;
    }
    if (validate->parsed() &&
        (!TakeCode(app, codeArgument->count() > 0, codeFile, codeSource, code) ||
         !AccountFitsItsFields(email, code))) {
        std::fill(code.begin(), code.end(), '\0');
        return kExitUsage;
    }

    ks::ConfigureDeviceRoot(ks::DeviceRootOrDefault(deviceRoot), ks::FindDataFolder());
    if (!service.empty())
        ks::SetServiceAddressOverride(ks::Utf8ToUtf16(service));
    ks::Settings settings;
    std::memset(&settings, 0, sizeof settings);
    ks::LoadSettings(settings);
    ks::LoadLanguageModule(settings.Language, ks::OwnTextModule());
    const std::u16string version = VersionText();

    const int exitCode =
        validate->parsed()
            ? Validate(settings, email, code, version)
            : WorkWithTheService(settings, app.got_subcommand("refresh"), country, checks, version);
    ks::DestroyCatalogueLists(settings);
    ks::ReleaseLanguageModule();
    return exitCode;
}
