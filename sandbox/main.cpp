// orvistar-sandbox: the local stand-in back-end (see sandbox/README.md).
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <string_view>
#include <thread>

#include "sandbox/sandbox.h"

namespace {

// Printed to stdout for --help and to stderr after an unknown option or a missing value. The
// defaults named here for --data and --port are set again by hand at the top of main, so change
// both together.
constexpr const char* kUsage = R"(Usage: orvistar-sandbox [options]

A loopback stand-in for the app's back-end, for trying and testing the app.
Not a production back-end: nothing it holds is real money.

Options:
  --data DIR             keep the sandbox's state in DIR (default: ./sandbox-data)
  --reset                start from a fresh seeded state
  --host HOST            127.0.0.1 (default), localhost or ::1
  --port PORT            listen on PORT (default 8080; 0 picks a free one)
  --port-file FILE       write the port to FILE once listening
  --access-seconds N     life of an access token (default 3600)
  --demo-password TEXT   the demo player's e-mail password (default demo1234)
  --help                 show this text
)";

// Accepts the text only if strtol consumed all of it: "80x" stops at the x and is refused. The
// range is tested on the long before the cast to int, and out keeps its old value on failure.
bool ParseInt(const char* text, int min, int max, int& out) {
    char* end = nullptr;
    const long v = std::strtol(text, &end, 10);
    if (!end || *end || v < min || v > max) return false;
    out = static_cast<int>(v);
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    sandbox::Options options;
    options.dataDir = "sandbox-data";
    options.port = 8080;
    std::string portFile;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        // Takes the next argument by moving i forward, so the loop's own ++i then lands on the
        // next option. Call it once per option, since a second call would swallow another
        // argument.
        auto value = [&]() -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvistar-sandbox: %s needs a value\n%s", argv[i], kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--data") {
            options.dataDir = value();
        } else if (arg == "--reset") {
            options.reset = true;
        } else if (arg == "--host") {
            options.host = value();
        } else if (arg == "--port") {
            // Port 0 passes on purpose of the range: it asks for a free port, and server.port()
            // gives the real one after Bind.
            if (!ParseInt(value(), 0, 65535, options.port)) {
                std::fprintf(stderr, "orvistar-sandbox: --port takes 0 to 65535\n");
                return 2;
            }
        } else if (arg == "--port-file") {
            portFile = value();
        } else if (arg == "--access-seconds") {
            if (!ParseInt(value(), 1, 365 * 24 * 3600, options.accessSeconds)) {
                std::fprintf(stderr, "orvistar-sandbox: --access-seconds takes a positive number\n");
                return 2;
            }
        } else if (arg == "--demo-password") {
            options.demoPassword = value();
        } else {
            // Exit code 2 marks a mistake on the command line; 1 is kept for a server that cannot
            // listen or throws.
            std::fprintf(stderr, "orvistar-sandbox: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }

    // SIGINT and SIGTERM end the server cleanly; they are taken by a thread
    // of their own.
    sigset_t stopSignals;
    sigemptyset(&stopSignals);
    sigaddset(&stopSignals, SIGINT);
    sigaddset(&stopSignals, SIGTERM);
    // Block the signals before any thread starts, because new threads inherit the mask. Otherwise
    // a thread with them unblocked could take SIGTERM by its default action and end the process
    // before sigwait sees it.
    pthread_sigmask(SIG_BLOCK, &stopSignals, nullptr);

    try {
        sandbox::Sandbox server(options);
        // Binding apart from Run makes the port known before it is written or printed, and a
        // failure returns before the stopper thread exists.
        if (!server.Bind()) {
            std::fprintf(stderr, "orvistar-sandbox: cannot listen on %s:%d\n", options.host.c_str(), options.port);
            return 1;
        }
        // Set before Stop is called, so that once Run returns because of a signal, main knows the
        // stopper is already awake.
        std::atomic<bool> stopped{false};
        std::thread stopper([&] {
            int signal = 0;
            sigwait(&stopSignals, &signal);
            stopped = true;
            server.Stop();
        });
        if (!portFile.empty()) {
            // Write beside the target and rename over it, so a process waiting for the file does
            // not find it empty or half written. The unnamed ofstream closes, and so flushes, at
            // the end of its statement, before the rename.
            const std::string tmp = portFile + ".tmp";
            std::ofstream(tmp) << server.port() << '\n';
            std::rename(tmp.c_str(), portFile.c_str());
        }
        std::printf("orvistar-sandbox: %s (data in %s)\n", server.BaseUrl().c_str(), options.dataDir.c_str());
        std::printf("orvistar-sandbox: demo players: phone %s or %s, code %s; e-mail %s or %s\n", sandbox::Demo::Phone,
                    sandbox::Demo::SecondPhone, sandbox::Demo::Code, sandbox::Demo::Email, sandbox::Demo::SecondEmail);
        // Run blocks, and stdout is fully buffered when it goes to a pipe or file, so without the
        // flush these lines could stay unseen while the server runs.
        std::fflush(stdout);
        server.Run();
        // If Run ended without a signal, the stopper still waits in sigwait and join would hang;
        // the signal sent to this process releases it.
        if (!stopped) kill(getpid(), SIGTERM);  // wakes the stopper
        stopper.join();
    } catch (const std::exception& e) {
        std::fprintf(stderr, "orvistar-sandbox: %s\n", e.what());
        return 1;
    }
    return 0;
}
