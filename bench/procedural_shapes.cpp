// Shapes drawn in code at the sizes screens make them: a card, a disc, a
// ring, a tall gradient panel and a soft shadow.
#include <benchmark/benchmark.h>

#include "engine/render/procedural.h"

using namespace engine;

namespace {

void BM_RoundedRect(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(procedural::RoundedRect(512, 320, 48));
}
BENCHMARK(BM_RoundedRect)->Unit(benchmark::kMicrosecond);

void BM_Circle(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(procedural::Circle(256, Color(1, 0.6f, 0.2f, 0.85f)));
}
BENCHMARK(BM_Circle)->Unit(benchmark::kMicrosecond);

void BM_Ring(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(procedural::Ring(256, 12));
}
BENCHMARK(BM_Ring)->Unit(benchmark::kMicrosecond);

void BM_VerticalGradient(benchmark::State& state) {
    for (auto _ : state)
        benchmark::DoNotOptimize(
            procedural::VerticalGradient(1080, 400, Color::Rgb(20, 60, 40), Color::Rgb(5, 20, 10), 32));
}
BENCHMARK(BM_VerticalGradient)->Unit(benchmark::kMicrosecond);

void BM_SoftShadow(benchmark::State& state) {
    for (auto _ : state) benchmark::DoNotOptimize(procedural::SoftShadow(400, 200, 24, 12));
}
BENCHMARK(BM_SoftShadow)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
