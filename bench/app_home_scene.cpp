// Frame cost of scene "Home" at 1080x1920 with 200 Ludo contest rows in its
// list: the list scrolling by a finger drag every frame (update, layout and
// the software render of what moved) and idle. ratio_to_target: the measured
// time over the target (scrolling 500 us, idle 20 us).
#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "app/lobby/init_home.h"
#include "app/lobby/ludo_contest.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/scroll_rect.h"

using namespace engine;

namespace {

// One 60 Hz frame. The tick below moves the clock and the engine by this same amount, so the two
// stay in step.
constexpr double kFrame = 1.0 / 60.0;
constexpr int kRows = 200;

// Builds the contest reply as text, varying each row by its index. Index 0 gives id 1, fee 10,
// prize 18 and game type "1"; index 199 gives id 200, fee 209, prize 416 and game type "3".
std::string ContestList() {
    std::string body = R"({"status":true,"ludobidlist":[)";
    for (int i = 0; i < kRows; ++i) {
        if (i) body += ',';
        body += R"({"id":)" + std::to_string(i + 1) + R"(,"entry_fee":")" + std::to_string(10 + i) +
                R"(","first_prize":")" + std::to_string(18 + 2 * i) + R"(","second_prize":"0","game_type":")" +
                (i % 2 ? "3" : "1") + R"("})";
    }
    return body + "]}";
}

// range(0): 1 with the render; range(1): 1 scrolling, 0 idle.
void BM_HomeContestList(benchmark::State& state) {
    // Engine time comes from a clock moved by hand, so a run covers the same simulated time
    // however fast the machine is.
    auto clock = std::make_shared<ManualClock>();
    RuntimeOptions options;
    options.clock = clock;
    Runtime runtime(options);
    Prefs::UseMemory();
    Prefs::SetString("JWT", "jwt");
    Prefs::SetString("PID", "p1");
    auto fake = std::make_unique<http::FakeClient>();
    // Both replies are in place before the scene loads, so its requests already have an answer.
    fake->Route("POST", "api/player/getludocontest", http::Reply::Ok(ContestList()));
    fake->Route("POST", "api/player/details",
                http::Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"playcoin":"500"}]})"));
    http::SetClient(std::move(fake));
    auto& engine = runtime.engine();
    orvistar::RegisterHomeScene(engine);
    engine.LoadScene(orvistar::kHomeScene);
    auto tick = [&] {
        clock->Advance(kFrame);
        engine.Tick(kFrame);
    };
    for (int i = 0; i < 10; ++i) tick();
    auto* list = FindObjectOfType<orvistar::LudoContest>();
    // The row count must match exactly, since a part-filled list would give a time for less work
    // than the benchmark names.
    if (!list || list->ludolistitemHolder->childCount() != kRows) {
        state.SkipWithError("the contest list did not fill");
        return;
    }
    auto* scroll = list->ludolistitemHolder->parent()->GetComponent<ScrollRect>();
    const bool render = state.range(0) != 0;
    const bool scrolling = state.range(1) != 0;
    // Rendering starts before the 30 warm-up frames, which keeps the first drawn frames out of the
    // timed loop.
    if (render) render::EnableFrameRendering(1080, 1920);
    for (int i = 0; i < 30; ++i) tick();

    // Position 1 is the starting end. At 0.004 a frame the list takes about 250 frames to reach
    // the other end, where the step changes sign.
    float position = 1;
    float step = -0.004f;
    for (auto _ : state) {
        if (scrolling) {
            position += step;
            if (position <= 0 || position >= 1) step = -step;
            scroll->SetVerticalNormalizedPosition(position);
        }
        tick();
    }
    if (render) render::DisableFrameRendering();
    state.counters["rows"] = list->ludolistitemHolder->childCount();
    const double target = scrolling ? 500e-6 : 20e-6;
    state.counters["target_us"] = target * 1e6;
    // The rate flag divides by the measured seconds and the invert flag flips the result. With
    // 1,000 scrolling frames the value is 0.5 s, so a run of 0.25 s reports 0.5; below 1 meets the
    // target.
    state.counters["ratio_to_target"] = benchmark::Counter(static_cast<double>(state.iterations()) * target,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(BM_HomeContestList)->ArgsProduct({{0, 1}, {0, 1}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
