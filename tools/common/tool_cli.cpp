#include "tool_cli.h"

#include <cctype>
#include <cstdio>
#include <memory>
#include <typeinfo>

#include "platform/device_fs.h"

namespace ks {
namespace {

constexpr std::string_view kUsageLabel = "usage:";

bool StartsWithUsage(const std::string& text) {
    if (text.size() < kUsageLabel.size()) {
        return false;
    }
    for (std::size_t i = 0; i < kUsageLabel.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(text[i])) != kUsageLabel[i]) {
            return false;
        }
    }
    return true;
}

// A description that opens with its own usage lines is the usage block: CLI11's one-line
// form would be a second, vaguer one.
class UsageFormatter final : public CLI::Formatter {
  public:
    std::string make_description(const CLI::App* app) const override {
        std::string text = CLI::Formatter::make_description(app);
        if (StartsWithUsage(text)) {
            text[0] = 'U';
        }
        return text;
    }
    std::string make_usage(const CLI::App* app, std::string name) const override {
        if (StartsWithUsage(app->get_description())) {
            return {};
        }
        return CLI::Formatter::make_usage(app, std::move(name));
    }
};

// The word the parser could not place, in the user's terms; empty when every word was taken
// and the error is about what is missing or a value.
std::string UnplacedWord(const CLI::App& app) {
    const std::vector<std::string> words = app.remaining(true);
    if (words.empty()) {
        return {};
    }
    const std::string& word = words.front();
    if (word.size() > 1 && word[0] == '-') {
        return "unknown option '" + word.substr(0, word.find('=')) + "'";
    }
    if (!app.get_subcommands([](const CLI::App*) { return true; }).empty() &&
        app.get_subcommands().empty()) {
        return "unknown subcommand '" + word + "'";
    }
    return "unexpected argument '" + word + "'";
}

// CLI11's sentences start with a capital; ours continue "program: ".
std::string AsReason(std::string text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == '.')) {
        text.pop_back();
    }
    if (text.size() > 1 && std::isupper(static_cast<unsigned char>(text[0])) &&
        !std::isupper(static_cast<unsigned char>(text[1]))) {
        text[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[0])));
    }
    return text;
}

}  // namespace

void AddCommonOptions(CLI::App& app) {
    app.set_version_flag("--version", std::string(app.get_name()) + " " KERBSENTRY_VERSION_TEXT);
    app.footer("Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage.");
    // A program with a formatter of its own keeps it.
    const std::shared_ptr<CLI::FormatterBase> current = app.get_formatter();
    const CLI::FormatterBase* base = current.get();
    if (base != nullptr && typeid(*base) == typeid(CLI::Formatter)) {
        app.formatter(std::make_shared<UsageFormatter>());
    }
}

CLI::Option* AddDeviceRootOption(CLI::App& app, std::string& root) {
    return app
        .add_option("--device-root", root,
                    "host folder of the device (default $KERBSENTRY_DEVICE_ROOT, else "
                    "$XDG_DATA_HOME/kerbsentry/device, else "
                    "~/.local/share/kerbsentry/device)")
        ->type_name("DIR");
}

std::string DeviceRootOrDefault(const std::string& root) {
    return root.empty() ? DefaultDeviceRoot() : root;
}

int ParseCommandLine(CLI::App& app, int argc, char** argv) {
    try {
        app.parse(argc, argv);
        return -1;
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
    } catch (const CLI::CallForAllHelp&) {
        std::fputs(app.help("", CLI::AppFormatMode::All).c_str(), stdout);
    } catch (const CLI::CallForVersion& version) {
        std::printf("%s\n", version.what());
    } catch (const CLI::ParseError& error) {
        const std::string word = UnplacedWord(app);
        return UsageError(app, word.empty() ? AsReason(error.what()) : word);
    }
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

int UsageError(CLI::App& app, const std::string& reason) {
    std::fprintf(stderr, "%s: %s; try --help\n", app.get_name().c_str(), reason.c_str());
    return kExitUsage;
}

int Fail(const std::string& program, const std::string& subject, const std::string& reason,
         int code) {
    if (subject.empty()) {
        std::fprintf(stderr, "%s: %s\n", program.c_str(), reason.c_str());
    } else {
        std::fprintf(stderr, "%s: %s: %s\n", program.c_str(), subject.c_str(), reason.c_str());
    }
    return code;
}

}  // namespace ks
