// Per-frame cost of running tweens: a frame of the engine loop with N
// transform tweens (looping yoyo moves with an ease and an update callback,
// so none finishes), reported as a share of a 60 Hz frame. N = 0 is the
// loop alone, for comparison.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/tween/tween.h"

namespace {

constexpr double kFrameSeconds = 1.0 / 60.0;

void BM_TweenFrame(benchmark::State& state) {
    const auto count = static_cast<int>(state.range(0));
    auto clock = std::make_shared<engine::ManualClock>();
    engine::Runtime runtime(engine::RuntimeOptions{.clock = clock});
    auto& engine = runtime.engine();
    int updates = 0;
    for (int i = 0; i < count; ++i) {
        auto* go = engine::GameObject::Create("tween " + std::to_string(i));
        engine::tween::Move(go->transform(), {static_cast<float>(i), 100, 0}, 0.5 + 0.01 * (i % 50))
            .SetEase(i % 2 ? engine::tween::Ease::OutExpo : engine::tween::Ease::InOutSine)
            .SetLoops(-1, engine::tween::LoopType::Yoyo)
            .OnUpdate([&updates] { ++updates; });
    }
    engine.Tick(kFrameSeconds);  // every tween started

    double seconds = 0;
    for (auto _ : state) {
        clock->Advance(kFrameSeconds);
        auto start = std::chrono::steady_clock::now();
        engine.Tick(kFrameSeconds);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    benchmark::DoNotOptimize(updates);
    const double perFrame = seconds / static_cast<double>(state.iterations());
    state.counters["tweens"] = count;
    state.counters["frame_us"] = perFrame * 1e6;
    state.counters["share_of_60Hz_frame_pct"] = perFrame / kFrameSeconds * 100.0;
}
BENCHMARK(BM_TweenFrame)->Arg(0)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
