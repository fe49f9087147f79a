// Peak resident memory of the app during a four-seat Ludo match over the
// network (target: under 60 MB): one app runtime in this process, drawing
// its frames at 1080x1920, signed in at the sandbox back-end (also in this
// process), joins a one-against-three Timer contest and plays it against
// three bots on the multiplayer server (a node process, not counted) to the
// finish. Reports max_rss_mb for the whole process and the match's length.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <memory>
#include <string>

#include "app/backend/app_settings.h"
#include "app/lobby/init_home.h"
#include "app/lobby/ludo_contest.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/scenes/home_scene.h"
#include "app/scenes/ludo_game_scene.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/http/curl_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_data.h"
#include "engine/ui/selectable.h"
#include "platform/net/network_room_client.h"
#include "sandbox/sandbox.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/temp_dir.h"

namespace {

using orvistar::integration::PumpUntil;

// Runs the whole path from sign-in to finish: start the back-end and the server, load Home, tap a
// contest, then roll until the app asks for its player history. A failed stage ends the benchmark
// with an error that names it.
void BM_FourSeatOnlineMatch(benchmark::State& state) {
    for (auto _ : state) {
        // Locals are destroyed in reverse order, so the device goes first, then the server, then
        // the back-end, and the data directory outlives everything that uses it.
        testsupport::ScopedTempDir dir("orvistar-bench-match");
        sandbox::Options options;
        options.dataDir = dir.path();
        sandbox::Sandbox backend(options);
        if (!backend.Start()) return state.SkipWithError("the sandbox did not start");
        // The ticket address points at the sandbox started above, which is why the back-end must
        // be running first. The base address already ends in a slash, so the path is added without
        // one.
        orvistar::integration::ServerProcess server({}, {{"TICKET_CHECK_URL", backend.BaseUrl() + "api/match/ticket"},
                                                         {"MATCH_SECONDS", "20"},
                                                         {"SEARCH_SECONDS", "1"},
                                                         {"BOT_DELAY_MS", "150"},
                                                         {"NO_MOVE_DELAY_MS", "150"}});
        if (!server.ok()) return state.SkipWithError("the multiplayer server did not start");

        testsupport::Devices d(1);
        // Network clients, addresses, tokens and the player id are all set before Home loads,
        // because the scene may use them at once. The tokens and the id must name the same player,
        // 1001.
        d[0].On([&] {
            engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
            orvistar::platform::net::NetworkRoomService::Install();
            orvistar::AppSettings::SetPrimaryUrl(backend.BaseUrl());
            orvistar::ColyseusMode::SetServerUrl(server.endpoint());
            engine::Prefs::SetString("JWT", backend.IssueAccessToken(1001));
            engine::Prefs::SetString("REFRESH", backend.IssueRefreshToken(1001));
            engine::Prefs::SetString("PID", "1001");
            engine::Prefs::SetInt("IS_LUDO_CLASSIC", 0);
            engine::Prefs::SetInt("IS_LUDO_SKILL", 0);
            orvistar::RegisterHomeScene(d[0].engine());
            orvistar::RegisterLudoGameScene(d[0].engine());
            d[0].engine().RegisterScene("Authentication", [] {});
            // Turned on before the first scene loads, so the memory peak includes the drawing of
            // Home as well as the match.
            engine::render::EnableFrameRendering(1080, 1920);
            engine::SceneManager::LoadScene(orvistar::kHomeScene);
        });
        // Runs a callable on the device and passes back its result, which lets the polls below
        // return their condition directly.
        auto on = [&](auto f) { return d[0].On(f); };
        orvistar::LudoContest* list = nullptr;
        // The poll also stores the list pointer that the later steps use, so they may run only
        // once it has succeeded.
        const bool listed = PumpUntil(
            d,
            [&] {
                return on([&] {
                    list = engine::FindObjectOfType<orvistar::LudoContest>();
                    return list && list->ludolistitemHolder && list->ludolistitemHolder->childCount() > 0;
                });
            },
            30);
        if (!listed) return state.SkipWithError("Home listed no contest");
        on([&] { list->V3Conterst(); });  // the one-against-three tab
        // The condition is never true, so this simply runs the device for one second, giving the
        // newly chosen tab time to fill.
        PumpUntil(
            d, [] { return false; }, 1);
        on([&] {
            engine::PointerEventData tap;
            // Finds the button by position: the first row, then its third child. Reordering the
            // children of a contest row would break this tap.
            list->ludolistitemHolder->GetChild(0)->GetChild(2)->GetComponent<engine::Button>()->OnPointerClick(tap);
        });
        // Started after the tap, so the reported length includes joining and the search for
        // opponents as well as play.
        const auto start = std::chrono::steady_clock::now();
        const bool played = PumpUntil(
            d,
            [&] {
                // The first half acts rather than tests: it rolls whenever the adapter allows and
                // returns false, so the second half is evaluated on every poll.
                return on([] {
                           auto* adapter = orvistar::LudoColyseusAdapter::Instance();
                           if (adapter && adapter->attached && adapter->CanRollNow()) adapter->RequestRoll();
                           return false;
                       }) ||
                       [&] {
                           // The finish is recognised from outside the app, by the player history
                           // request reaching the back-end.
                           for (const auto& call : backend.Requests())
                               if (call.path == "/api/player/playerhistory") return true;
                           return false;
                       }();
            },
            120);
        if (!played) return state.SkipWithError("the match did not reach its finish");
        state.counters["match_seconds"] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        on([] { engine::render::DisableFrameRendering(); });
    }
    // This is the process's high-water mark, so reading it after teardown still gives the peak.
    // Linux reports it in kilobytes: 61,440 becomes 60 MB. The server is a separate process and is
    // not included.
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["target_mb"] = 60;
}
// Fixed at one iteration, because the peak never falls within a process and a second match could
// not be measured apart from the first.
BENCHMARK(BM_FourSeatOnlineMatch)->Iterations(1)->Unit(benchmark::kSecond);

}  // namespace

BENCHMARK_MAIN();
