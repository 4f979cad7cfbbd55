/*
 * Wraps CLI11 so that parsing ends in a plain exit code instead of an exception. A program adds
 * its options, parses, and then checks its own rules; wrong input found by either step ends in the
 * same usage message and status 2.
 */
#include "tool_cli.h"

#include <cstdio>

#include "platform/device_fs.h"

namespace ks {

void AddCommonOptions(CLI::App& app) {
    app.set_version_flag("--version", std::string(app.get_name()) + " " KERBSENTRY_VERSION_TEXT);
    app.footer("Exit status: 0 done, 1 failed (the reason on standard error), 2 wrong usage.");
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
    // In CLI11 the help and version exceptions derive from ParseError, so its handler has to stay
    // last; otherwise --help would end as a usage error.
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
        return UsageError(app, error.what());
    }
    // Output is buffered, so a failed write may show only at the flush; it turns status 0 into 1.
    return std::fflush(stdout) == 0 ? kExitDone : kExitFailed;
}

std::string UsageText(CLI::App& app) {
    const std::string description = app.get_description();
    // CLI11 prints the description as part of the help, so it is blanked for one call and then put
    // back.
    app.description("");
    std::string text = app.help();
    app.description(description);
    return text;
}

int UsageError(CLI::App& app, const std::string& reason) {
    std::fprintf(stderr, "%s: %s\n\n%s", app.get_name().c_str(), reason.c_str(),
                 UsageText(app).c_str());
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
