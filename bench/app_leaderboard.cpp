// Frame cost of the leaderboard at 1080x1920 with 500 ranked players shown
// in full in its live feed: the feed scrolling by a finger drag every frame
// with the refresh spinner turning, and with a fresh reply arriving every
// half second (each one rebinds every pooled row and plays the pop-in), with
// and without the software render. ratio_to_target: the measured time over
// the target (1 ms).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/scenes/leaderboard_screen.h"
#include "app/screens/leaderboard_data.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/scroll_rect.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;
constexpr int kRows = 500;
constexpr int kRefreshFrames = 30;

std::string Board(int round) {
    std::string body = R"({"country":"IN","totalPlayers":)" + std::to_string(kRows) + R"(,"leaderboard":[)";
    for (int i = 1; i <= kRows; ++i) {
        if (i > 1) body += ',';
        body += R"({"rank":)" + std::to_string(i) + R"(,"playerid":"p)" + std::to_string(i) +
                R"(","username":"Player )" + std::to_string(i) + R"(","wincoin":")" +
                std::to_string(100000 - i * 13 + round) + R"(.50","playedGames":)" + std::to_string(500 - i) + "}";
    }
    return body + R"(],"me":{"rank":42,"playerid":"p42","todayWinnings":120}})";
}

// range(0): 1 with the render; range(1): 1 with a fresh reply every half second.
void BM_LeaderboardLiveFeed(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    RuntimeOptions options;
    options.clock = clock;
    Runtime runtime(options);
    Prefs::UseMemory();
    Prefs::SetString("JWT", "jwt");
    Prefs::SetString("PID", "p42");
    auto client = std::make_unique<http::FakeClient>();
    auto* fake = client.get();
    int round = 0;
    fake->Route("GET", "api/player/leaderboard",
                [&round](const http::Request&) { return http::Reply::Ok(Board(round++)); });
    http::SetClient(std::move(client));
    auto& engine = runtime.engine();
    orvistar::LeaderboardScreenObjects screen;
    engine.RegisterScene("Home", [&screen] {
        auto page = orvistar::kit::MakePortraitPage();
        auto* top = orvistar::kit::Box("TopBar", page.page, 0, 0, 1080, 160);
        screen = orvistar::BuildLeaderboardScreen(orvistar::kit::Fill("Screens", page.page), top, nullptr);
    });
    engine.LoadScene("Home");
    auto tick = [&] {
        clock->Advance(kFrame);
        engine.Tick(kFrame);
    };
    tick();
    orvistar::OpenLeaderboardScreen();
    for (int i = 0; i < 10; ++i) tick();
    auto* feed = screen.controller->liveFeedPanel.get();
    if (!feed || feed->pool.size() != kRows) {
        state.SkipWithError("the live feed did not fill");
        return;
    }
    feed->ToggleViewAll();
    auto* scroll = feed->rowsContainer->parent()->GetComponent<ScrollRect>();
    const bool render = state.range(0) != 0;
    const bool live = state.range(1) != 0;
    if (render) render::EnableFrameRendering(1080, 1920);
    for (int i = 0; i < 30; ++i) tick();

    float position = 1;
    float step = -0.002f;
    int frame = 0;
    for (auto _ : state) {
        position += step;
        if (position <= 0 || position >= 1) step = -step;
        scroll->SetVerticalNormalizedPosition(position);
        if (live && ++frame % kRefreshFrames == 0) screen.controller->RefreshLeaderboard();
        tick();
    }
    if (render) render::DisableFrameRendering();
    state.counters["rows"] = static_cast<double>(feed->pool.size());
    state.counters["replies"] = round;
    constexpr double target = 1e-3;
    state.counters["target_us"] = target * 1e6;
    state.counters["ratio_to_target"] = benchmark::Counter(static_cast<double>(state.iterations()) * target,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_LeaderboardLiveFeed)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
