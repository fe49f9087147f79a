// Frame cost of the engine loop: a scene of 1,000 objects with one component
// each and 1,000 routines waiting on timers, and the start-up of a runtime.
#include <benchmark/benchmark.h>

#include <memory>

#include "engine/core/engine.h"

using namespace engine;

namespace {

struct Spinner : Component {
    float angle = 0;
    void Update() override { angle += 1.0f; }
};

Routine Wait(double seconds) {
    while (true) co_await WaitForSeconds(seconds);
}

constexpr double kFrameBudgetSeconds = 1.0 / 60.0;

void BM_FrameOf1000ObjectsAnd1000Routines(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    Runtime runtime(RuntimeOptions{clock, {}, true});
    auto& engine = runtime.engine();
    for (int i = 0; i < 1000; ++i) {
        auto* s = GameObject::Create("obj")->AddComponent<Spinner>();
        s->StartCoroutine(Wait(100.0 + i));
    }
    engine.Tick(1.0 / 60);
    for (auto _ : state) {
        clock->Advance(1.0 / 60);
        engine.Tick(1.0 / 60);
    }
    // elapsed / (iterations x budget / 100): per cent of a 60 Hz frame.
    state.counters["pct_of_60Hz_frame"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * kFrameBudgetSeconds / 100.0,
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FrameOf1000ObjectsAnd1000Routines)->Unit(benchmark::kMicrosecond);

void BM_RuntimeStartup(benchmark::State& state) {
    for (auto _ : state) {
        Runtime runtime(RuntimeOptions{std::make_shared<ManualClock>(), {}, true});
        benchmark::DoNotOptimize(&runtime.engine());
    }
}
BENCHMARK(BM_RuntimeStartup)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
