// The app executable: parses the command line, opens the data folder and the
// preferences, installs the app into the engine and runs the frame loop.
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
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

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path dataDir = DefaultDataDir();
    engine::desktop::RunOptions run;
    std::string apiUrl;
    double after = 2.0;
    bool printScenes = false;
    std::string link;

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
            dataDir = value("--data");
        } else if (arg == "--api") {
            apiUrl = value("--api");
        } else if (arg == "--print-scenes") {
            printScenes = true;
        } else if (arg == "--headless") {
            run.headless = true;
        } else if (arg == "--screenshot") {
            run.screenshotPath = value("--screenshot");
        } else if (arg == "--after") {
            if (!ParseSeconds(value("--after"), after)) {
                std::fprintf(stderr, "orvistar: --after takes a number of seconds\n");
                return 2;
            }
        } else if (arg == "--seconds") {
            if (!ParseSeconds(value("--seconds"), run.maxSeconds)) {
                std::fprintf(stderr, "orvistar: --seconds takes a number of seconds\n");
                return 2;
            }
        } else if (orvistar::platform::DeepLinks::IsAppLink(arg)) {
            link = arg;
        } else {
            std::fprintf(stderr, "orvistar: unknown option %s\n%s", argv[i], kUsage);
            return 2;
        }
    }
    if (!run.screenshotPath.empty()) run.screenshotAfter = after;

    std::error_code ec;
    std::filesystem::create_directories(dataDir, ec);
    if (ec) {
        std::fprintf(stderr, "orvistar: cannot use data folder %s: %s\n", dataDir.c_str(), ec.message().c_str());
        return 1;
    }

    // One app per data folder: a second copy would write the same
    // preferences underneath the first. The lock ends with the process.
    const std::filesystem::path lockFile = dataDir / "orvistar.lock";
    const int lock = open(lockFile.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lock < 0 || flock(lock, LOCK_EX | LOCK_NB) != 0) {
        std::fprintf(stderr,
                     "orvistar: the data folder %s is in use by another copy of the app; use --data for another one\n",
                     dataDir.c_str());
        return 1;
    }

    engine::RuntimeOptions options;
    options.dataDir = dataDir;
    options.headless = run.headless;
    engine::Runtime runtime(options);
    if (!apiUrl.empty() && !orvistar::AppSettings::SetPrimaryUrl(apiUrl)) {
        std::fprintf(stderr, "orvistar: --api needs an http or https address with a host\n");
        return 2;
    }
    engine::Prefs::OpenFile(dataDir / "prefs.db");

    // Online Ludo talks to the room server at ColyseusMode::ServerUrl, Carrom
    // and Hand Cricket to the relay rooms of the same server.
    orvistar::platform::net::NetworkRoomService::Install();
    // The relay seats only the signed-in player: its requests carry the
    // stored access token, as the Ludo joins do.
    orvistar::platform::net::NetworkRelayOptions relayOptions;
    relayOptions.bearer = [] { return orvistar::colyseus::JoinAccessToken(); };
    orvistar::platform::net::NetworkRelayService::Install(orvistar::ColyseusMode::ServerUrl(), relayOptions);
    auto& engine = runtime.engine();
    orvistar::InstallApp(engine);
    // On stdout, apart from the log, which the app may switch off.
    if (printScenes)
        engine.sceneLoaded().Add([](engine::Scene& scene) {
            std::printf("scene %s\n", scene.name().c_str());
            std::fflush(stdout);
        });
    // The link that launched the app is current before the first scene.
    if (!link.empty()) orvistar::platform::DeepLinks::Activate(link);
    engine.Boot(orvistar::kFirstScene);
    int code = engine::desktop::Run(engine, run);
    engine::Prefs::OnQuit();
    return code;
}
