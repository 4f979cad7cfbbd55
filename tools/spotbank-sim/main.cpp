// spotbank-sim: the web service stand-in on loopback, for tests and demos.

#include <signal.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <thread>

#include "faults.h"
#include "seed.h"
#include "server.h"
#include "service.h"
#include "store.h"
#include "tool_cli.h"

namespace {

constexpr const char* kProgram = "spotbank-sim";

const char* const kFaultHelp = R"(
Faults (--fault, and POST /sim/fault with the same names as query fields):
  KIND[,path=PREFIX][,text=T][,ms=N][,status=N][,skip=N][,times=N]
  KIND: error (text = error name, e.g. NoLogin), error-info, success-info (text = the
  information text), raw (text = the whole reply), html (a page that is no service reply),
  empty, not-found (404 page), proxy-auth (407), status (HTTP status N, text as body),
  slow (the reply after ms), stall (half the reply, ms of silence, the rest),
  endless (SUCCESS and then bytes without end), lower-case (status word in lower case).
  The fault applies to requests whose path starts with PREFIX (all when none), after letting
  skip of them through, for times requests (-1, the default: all).

Requests: /logon?EMailAddress=&SecurityCode=&Version=&Language=, /logoff, /countries,
/categories, /types, /overlay?CountryID=&TypeID=, /upload?Number=&CountryID=&STA0=&TID0=&LON0=
&LAT0=... (coordinates in 1/100000 degree), the overlay files under Files/ and the images under
Overlays/. Every request but /logon and the files needs the session cookie that /logon sets.
Replies are fields ending in carriage returns: SUCCESS, SUCCESS_WITH_INFO, ERROR_WITH_INFO or
ERROR with an error name, then the request's fields.

With --control: GET /sim/ping, /sim/uploads, /sim/requests (JSON); POST /sim/fault,
/sim/faults/clear, /sim/seed?base=DIR (the seed text as body), /sim/reset, /sim/requests/clear.
)";

// Returns the exit status, so that a caller can report and leave in one statement. An empty what
// drops its separator as well.
int Fail(const std::string& what, const std::string& reason) {
    std::cerr << kProgram << ": " << what << (what.empty() ? "" : ": ") << reason << "\n";
    return 1;
}

bool WritePortFile(const std::string& path, int port) {
    // The number goes to a neighbouring file that is then renamed into place. A test waiting for
    // the port file thus never finds it empty or half written, as rename replaces the name in one
    // step.
    const std::string temp = path + ".tmp";
    {
        std::ofstream out(temp);
        out << port << "\n";
        // Buffered output may fail only on flushing; without this test a full disk would publish
        // an incomplete file.
        if (!out.flush()) {
            return false;
        }
    }
    return std::rename(temp.c_str(), path.c_str()) == 0;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{
        "spotbank-sim: the Spotbank web service stand-in. Serves accounts, countries, overlay\n"
        "categories and types, overlay files, images and uploads from a seed, on 127.0.0.1 only."};
    app.name(kProgram);
    ks::AddCommonOptions(app);
    int port = 0;
    std::string portFile, db = ":memory:", cert, key;
    std::vector<std::string> seeds, faults;
    bool control = false;
    int endlessSeconds = 120;
    app.add_option("--port", port, "port on 127.0.0.1 (0, the default: a free one)")
        ->check(CLI::Range(0, 65535));
    app.add_option("--port-file", portFile, "write the port bound to this file");
    app.add_option("--seed", seeds, "load this seed file (may be repeated)");
    app.add_option("--db", db, "SQLite database file (default: in memory)");
    auto* certOpt = app.add_option("--cert", cert, "serve HTTPS with this PEM certificate");
    auto* keyOpt = app.add_option("--key", key, "the certificate's PEM private key");
    // Each option needs the other, so a certificate without its key, or a key without its
    // certificate, is a usage error.
    certOpt->needs(keyOpt);
    keyOpt->needs(certOpt);
    app.add_option("--fault", faults, "switch on a fault from the start (may be repeated)");
    app.add_flag("--control", control, "serve the control requests under /sim/ for tests");
    app.add_option("--endless-seconds", endlessSeconds,
                   "an endless reply stops after this many seconds (default 120)")
        ->check(CLI::Range(1, 3600));
    // Extends the footer that is already set, so this has to come after AddCommonOptions for any
    // footer from there to be kept.
    app.footer(app.get_footer() + "\n\n" + spotbank::kSeedFormatHelp + kFaultHelp);
    if (const int code = ks::ParseCommandLine(app, argc, argv); code >= 0) {
        return code;
    }

    // Declared before the service and the server that are given it, so it is destroyed after them.
    spotbank::Store store;
    std::string reason;
    if (!store.Open(db, reason)) {
        return Fail(db, reason);
    }
    // Seeds load in command-line order and before the port is bound, so a bad seed ends the
    // program before any client can connect.
    for (const std::string& seed : seeds) {
        if (!spotbank::LoadSeedFile(seed, store, reason)) {
            return Fail(seed, reason);
        }
    }
    spotbank::Service service(store);
    for (const std::string& faultText : faults) {
        spotbank::Fault f;
        if (!spotbank::ParseFaultText(faultText, f, reason)) {
            std::cerr << kProgram << ": --fault: " << reason << "\n";
            // Status 2 sets a badly written --fault apart from the status 1 of Fail.
            return 2;
        }
        // Order matters: when two faults match a path, the one given first is used until its times
        // run out.
        service.Faults().Add(f);
    }

    // Signals are taken by one thread of our own so that stopping the server is safe.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // A new thread inherits the signal mask, so this has to happen before any thread is started. A
    // thread with SIGTERM unblocked could receive it, and the default action would end the process
    // without a call to Stop.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);
    // A client that hangs up during a reply then causes a write error on that connection and not
    // the end of the process.
    signal(SIGPIPE, SIG_IGN);

    spotbank::SimServer server(store, service, {port, cert, key, control, endlessSeconds});
    if (!server.Bind(reason)) {
        return Fail("", reason);
    }
    // Comes after Bind, because with --port 0 the number is known only then.
    if (!portFile.empty() && !WritePortFile(portFile, server.Port())) {
        return Fail(portFile, "cannot write the port file");
    }
    // endl flushes, so a script reading this line through a pipe gets it at once.
    std::cout << kProgram << ": listening on " << server.Url() << std::endl;

    // Started only after the last early return: leaving main with an unjoined std::thread would
    // terminate the program. The watcher sleeps in sigwait until SIGINT or SIGTERM arrives, then
    // makes Run return by calling Stop.
    std::thread signalWatcher([&server, stopSignals] {
        int sig = 0;
        sigwait(&stopSignals, &sig);
        server.Stop();
    });
    const bool served = server.Run();
    // Ended other than by a signal: wake the watcher with one.
    pthread_kill(signalWatcher.native_handle(), SIGTERM);
    // The watcher uses server by reference, so it has to end before server is destroyed. If a
    // signal already woke it, the extra SIGTERM is blocked in that thread and has no effect.
    signalWatcher.join();
    return served ? 0 : Fail("", "serving on " + server.Url() + " failed");
}
