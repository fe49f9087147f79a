// The app executable: parses the command line, opens the data folder and the
// preferences, installs the app into the engine and runs the frame loop.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "app/backend/app_settings.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/join_options.h"
#include "app/scenes/app_setup.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/sdl/desktop.h"
#include "platform/deep_links.h"
#include "platform/net/network_relay_client.h"
#include "platform/net/network_room_client.h"

namespace {

constexpr const char* kUsage = R"(Usage: orvistar [options]

Options:
  --data DIR            keep the app's data in DIR
                        (default: $XDG_DATA_HOME/orvistar, else ~/.local/share/orvistar)
  --api URL             back-end address (default: $ORVISTAR_API_URL, else the built-in one)
  --headless            run without a window
  --screenshot FILE     save a frame as PNG and exit (with --after)
  --after SECONDS       when to take the screenshot (default 2)
  --seconds SECONDS     quit after this many seconds of running
  --print-scenes        print "scene NAME" on stdout as each scene loads
  --help                show this text
  orvistar4u://...      a link of the app (as a desktop URL-scheme handler
                        passes it): the deposit screen or a payment return
)";

std::filesystem::path DefaultDataDir() {
    if (const char* xdg = std::getenv("XDG_DATA_HOME"); xdg && *xdg) return std::filesystem::path(xdg) / "orvistar";
    if (const char* home = std::getenv("HOME"); home && *home)
        return std::filesystem::path(home) / ".local" / "share" / "orvistar";
    return std::filesystem::current_path() / "orvistar-data";
}

bool ParseSeconds(const char* text, double& out) {
    char* end = nullptr;
    out = std::strtod(text, &end);
    return end && *end == '\0' && out >= 0;
}

struct CommandLine {
    std::filesystem::path dataDir = DefaultDataDir();
    engine::desktop::RunOptions run;
    std::string apiUrl;
    bool printScenes = false;
    std::string link;
};

// Reads the options into `out`; an exit code where the app ends here (help
// shown, or a bad option).
std::optional<int> ParseCommandLine(int argc, char** argv, CommandLine& out) {
    double after = 2.0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&](const char* name) -> const char* {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "orvistar: %s needs a value\n%s", name, kUsage);
                std::exit(2);
            }
            return argv[++i];
        };
        if (arg == "--help" || arg == "-h") {
            std::fputs(kUsage, stdout);
            return 0;
        } else if (arg == "--data") {
            out.dataDir = value("--data");
        } else if (arg == "--api") {
            out.apiUrl = value("--api");
        } else if (arg == "--print-scenes") {
            out.printScenes = true;
        } else if (arg == "--headless") {
            out.run.headless = true;
        } else if (arg == "--screenshot") {
            out.run.screenshotPath = value("--screenshot");
        } else if (arg == "--after") {
            if (!ParseSeconds(value("--after"), after)) {
                std::fprintf(stderr, "orvistar: --after takes a number of seconds\n");
                return 2;
            }
        } else if (arg == "--seconds") {
            if (!ParseSeconds(value("--seconds"), out.run.maxSeconds)) {
                std::fprintf(stderr, "orvistar: --seconds takes a number of seconds\n");
                return 2;
            }
        } else if (orvistar::platform::DeepLinks::IsAppLink(arg)) {
            out.link = arg;
        } else {
            std::fprintf(stderr, "orvistar: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (!out.run.screenshotPath.empty()) out.run.screenshotAfter = after;
    return std::nullopt;
}

// One app per data folder: a second copy would write the same preferences
// underneath the first. The lock ends with the process.
bool LockDataFolder(const std::filesystem::path& dataDir) {
    const std::filesystem::path lockFile = dataDir / "orvistar.lock";
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    return lock >= 0 && flock(lock, LOCK_EX | LOCK_NB) == 0;
}

// Online Ludo talks to the room server at ColyseusMode::ServerUrl, Carrom and
// Hand Cricket to the relay rooms of the same server.
void InstallNetwork() {
    orvistar::platform::net::NetworkRoomService::Install();
    // The relay seats only the signed-in player: its requests carry the
    // stored access token, as the Ludo joins do.
    orvistar::platform::net::NetworkRelayOptions relayOptions;
    relayOptions.bearer = [] { return orvistar::colyseus::JoinAccessToken(); };
    orvistar::platform::net::NetworkRelayService::Install(orvistar::ColyseusMode::ServerUrl(), relayOptions);
}

}  // namespace

int main(int argc, char** argv) {
    CommandLine cl;
    if (auto code = ParseCommandLine(argc, argv, cl)) return *code;
    const std::filesystem::path& dataDir = cl.dataDir;

    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "orvistar: cannot use data folder %s: %s\n", dataDir.c_str(), ec.message().c_str());
        return 1;
    }
    if (!LockDataFolder(dataDir)) {
        std::fprintf(stderr,
                     "orvistar: the data folder %s is in use by another copy of the app; use --data for another one\n",
                     dataDir.c_str());
        return 1;
    }

    engine::RuntimeOptions options;
    options.dataDir = dataDir;
    options.headless = cl.run.headless;
    engine::Runtime runtime(options);
    if (!cl.apiUrl.empty() && !orvistar::AppSettings::SetPrimaryUrl(cl.apiUrl)) {
        std::fprintf(stderr, "orvistar: --api needs an http or https address with a host\n");
        return 2;
    }
    engine::Prefs::OpenFile(dataDir / "prefs.db");

    InstallNetwork();
    auto& engine = runtime.engine();
    orvistar::InstallApp(engine);
    // On stdout, apart from the log, which the app may switch off.
    if (cl.printScenes)
        engine.sceneLoaded().Add([](engine::Scene& scene) {
            std::printf("scene %s\n", scene.name().c_str());
            std::fflush(stdout);
        });
    // The link that launched the app is current before the first scene.
    if (!cl.link.empty()) orvistar::platform::DeepLinks::Activate(cl.link);
    engine.Boot(orvistar::kFirstScene);
    int code = engine::desktop::Run(engine, cl.run);
    engine::Prefs::OnQuit();
    return code;
}
