/*
 * Fills a CommandLine from argv with Qt's parser, run on a plain string list so that no
 * application object has to exist. The arguments are first rewritten by NormaliseTrace, then
 * parsed, then checked in a fixed order: syntax, help, version, stray arguments, scale. Only after
 * that are the remaining fields filled, along with the list of arguments that Qt itself is to
 * receive.
 */
#include "command_line.h"

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QStringList>
#include <cstdio>

namespace ks {
namespace {

// HelpText states this status in words, so the two must agree.
constexpr int kExitUsage = 2;
constexpr int kLargestScale = 8;

constexpr const char* kDescription =
    "Warns of speed cameras and other points of interest ahead while the navigator guides the\n"
    "driver. It talks to the navigator through the device root's SDK exchange folder; start\n"
    "navsim (or the navigator) on the same device root.";

// Options Qt itself understands, handed on to it untouched.
const QStringList& QtValueOptions() {
    // Names stand without dashes, and each option takes a value. The list is used twice in
    // ParseCommandLine: to register the options with the parser and to pass on those that were
    // set. A Qt option missing here is refused as unknown.
    static const QStringList names{"platform",     "display",         "style",      "stylesheet",
                                   "qwindowtitle", "qwindowgeometry", "qwindowicon"};
    return names;
}

// "--trace FILE" and "--trace=FILE" become the hidden --trace-file: the parser knows no
// option whose value may be left out. A plain --trace stays a flag.
QStringList NormaliseTrace(const QStringList& args) {
    QStringList out;
    for (qsizetype i = 0; i < args.size(); ++i) {
        const QString& arg = args[i];
        // Both rewritten forms keep a plain --trace beside the file, so isSet(trace) holds
        // whichever way the option was written. The 8 is the length of "--trace=".
        if (arg.startsWith("--trace=")) {
            // The next argument is taken as the file only if it does not start with a dash:
            // "--trace out.jsonl" becomes "--trace --trace-file=out.jsonl", while "--trace
            // --navigate" stays two flags. A file name that starts with a dash needs the = form.
            out << "--trace"
                << "--trace-file=" + arg.mid(8);
        } else if (arg == "--trace" && i + 1 < args.size() && !args[i + 1].startsWith('-')) {
            out << "--trace"
                << "--trace-file=" + args[++i];
        } else {
            out << arg;
        }
    }
    return out;
}

QString HelpText(const QCommandLineParser& parser) {
    // Qt writes this placeholder into the usage line when no application object exists to supply
    // the program's name.
    return parser.helpText().replace("<executable_name>", "kerbsentry") +
           "\nWithout --trace FILE the trace goes to standard error. The data folder (images,\n"
           "sounds, language modules) is found beside the program; KERBSENTRY_DATA_DIR\n"
           "overrides it. Exit status: 0 done, 1 failed, 2 wrong usage.\n";
}

}  // namespace

int ParseCommandLine(int argc, char** argv, CommandLine& line) {
    QStringList args;
    for (int i = 0; i < argc; ++i) {
        // The program name goes in too, because parse() skips the first element.
        args << QString::fromLocal8Bit(argv[i]);
    }
    QCoreApplication::setApplicationVersion(KERBSENTRY_VERSION_TEXT);

    QCommandLineParser parser;
    parser.setApplicationDescription(kDescription);
    // Makes "-platform xcb" one long option, the way Qt's own options are usually written, instead
    // of a cluster of single letters.
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    const QCommandLineOption help({"h", "help"}, "Shows this help and ends.");
    const QCommandLineOption version("version", "Shows the version and ends.");
    const QCommandLineOption deviceRoot(
        "device-root",
        "Host folder of the device (default $KERBSENTRY_DEVICE_ROOT, else "
        "~/.local/share/kerbsentry/device).",
        "DIR");
    const QCommandLineOption trace(
        "trace",
        "Writes what happens as JSON lines (t in ms since start), to FILE when given "
        "(--trace FILE or --trace=FILE), else to standard error. Positions in degrees.");
    QCommandLineOption traceFile("trace-file", "", "FILE");
    traceFile.setFlags(QCommandLineOption::HiddenFromHelp);
    const QCommandLineOption soundLog(
        "sound-log", "Appends every sound played, with its tick time, to FILE.", "FILE");
    const QCommandLineOption accept("accept-disclaimer",
                                    "Takes the disclaimer as accepted (headless demos).");
    const QCommandLineOption navigate("navigate", "Chooses Navigate in the start-up menu at once.");
    const QCommandLineOption scale(
        "scale", "Multiplies the 240 x 320 layouts by N (default: the screen's own factor).", "N");
    parser.addOptions(
        {help, version, deviceRoot, trace, traceFile, soundLog, accept, navigate, scale});
    for (const QString& name : QtValueOptions()) {
        QCommandLineOption qt(name, "", "VALUE");
        qt.setFlags(QCommandLineOption::HiddenFromHelp);
        parser.addOption(qt);
    }

    auto usageError = [&](const QString& reason) {
        std::fprintf(stderr, "kerbsentry: %s; try --help\n", qPrintable(reason));
        return kExitUsage;
    };
    // parse() only reports failure, whereas process() would print and end the program by itself.
    // Errors come before help, so --help next to an unknown option still ends with 2.
    if (!parser.parse(NormaliseTrace(args))) {
        // Qt names an unknown option without its dashes.
        if (const QStringList unknown = parser.unknownOptionNames(); !unknown.isEmpty()) {
            const QString dashes = unknown.first().size() == 1 ? "-" : "--";
            return usageError("unknown option '" + dashes + unknown.first() + "'");
        }
        // Qt's message is a full sentence; without its capital and full stop it fits between the
        // program name and "; try --help".
        QString reason = parser.errorText();
        if (reason.endsWith('.')) {
            reason.chop(1);
        }
        return usageError(reason.left(1).toLower() + reason.mid(1));
    }
    if (parser.isSet(help)) {
        std::fputs(qPrintable(HelpText(parser)), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("kerbsentry %s\n", KERBSENTRY_VERSION_TEXT);
        return 0;
    }
    if (!parser.positionalArguments().isEmpty()) {
        return usageError("unexpected argument '" + parser.positionalArguments().first() + "'");
    }
    // Without the option line.scale keeps the value it came with, 0 in a fresh CommandLine. Texts
    // such as "2x" clear ok, and 0 or 9 fail the range.
    if (parser.isSet(scale)) {
        bool ok = false;
        line.scale = parser.value(scale).toInt(&ok);
        if (!ok || line.scale < 1 || line.scale > kLargestScale) {
            return usageError("--scale wants a whole factor from 1 to 8: " + parser.value(scale));
        }
    }
    // value() is empty for an option that was not given, which is how CommandLine marks its
    // defaults.
    line.deviceRoot = parser.value(deviceRoot).toStdString();
    line.soundLog = parser.value(soundLog).toStdString();
    line.trace = parser.isSet(trace);
    line.traceFile = parser.value(traceFile).toStdString();
    line.start.acceptDisclaimer = parser.isSet(accept);
    line.start.navigateAtOnce = parser.isSet(navigate);
    // argc can be 0, and the list still needs a program name in first place.
    line.qtArguments = {argc > 0 ? argv[0] : "kerbsentry"};
    for (const QString& name : QtValueOptions()) {
        if (parser.isSet(name)) {
            // Whatever the spelling, name and value are passed on as two elements:
            // "--style=fusion" becomes "-style" and "fusion". The order is that of QtValueOptions,
            // and a repeated option passes on its last value.
            line.qtArguments.push_back("-" + name.toStdString());
            line.qtArguments.push_back(parser.value(name).toStdString());
        }
    }
    return -1;
}

}  // namespace ks
