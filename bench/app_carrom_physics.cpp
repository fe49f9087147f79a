// Carrom physics and frame cost.
// BM_BreakShotToRest: a full-power break (impulse 30 into the rack) stepped
// at the 0.02 s fixed step until every piece rests; x_real_time is simulated
// seconds per second of wall time (target at least 200).
// BM_CarromFrame: one 60 Hz frame of scene "carrom" with all 19 pieces kept
// moving (physics, board view, routines; with and without the software
// render at 1080x1920).
#include <benchmark/benchmark.h>

#include <memory>
#include <random>
#include <vector>

#include "app/carrom/carrom_board.h"
#include "app/scenes/carrom_scene.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/physics2d/physics2d.h"
#include "engine/prefs/prefs.h"

using namespace engine;

namespace {

constexpr double kStep = 0.02;
constexpr double kFrame = 1.0 / 60.0;

bool Resting(const orvistar::carrom::BoardPieces& b) {
    if (b.striker->velocity().sqrMagnitude() > 0.0025f) return false;
    for (auto* c : b.coins)
        if (c->velocity().sqrMagnitude() > 0.0025f) return false;
    return true;
}

void BM_BreakShotToRest(benchmark::State& state) {
    double simulated = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto clock = std::make_shared<ManualClock>();
        auto runtime = std::make_unique<Runtime>(RuntimeOptions{clock, {}, true});
        auto board = orvistar::carrom::BuildBoardPieces();
        board.striker->AddImpulse({0, 30});
        state.ResumeTiming();
        double t = 0;
        do {
            Physics2D::Simulate(kStep);
            t += kStep;
        } while (!Resting(board) && t < 30);
        simulated += t;
        state.PauseTiming();
        runtime.reset();
        state.ResumeTiming();
    }
    state.counters["simulated_s"] = state.iterations() ? simulated / state.iterations() : 0;
    state.counters["x_real_time"] = benchmark::Counter(simulated, benchmark::Counter::kIsRate);
    state.counters["target_x"] = 200;
}
BENCHMARK(BM_BreakShotToRest)->Unit(benchmark::kMillisecond);

void BM_CarromFrame(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    Runtime runtime(RuntimeOptions{clock, {}, true});
    Prefs::UseMemory();
    Prefs::SetInt("FirstTimeLaunch", 1);
    auto& engine = runtime.engine();
    orvistar::CarromSceneObjects scene;
    engine.RegisterScene("carrom", [&] { scene = orvistar::BuildCarromScene(); });
    engine.LoadScene("carrom");
    auto tick = [&] {
        clock->Advance(kFrame);
        engine.Tick(kFrame);
    };
    tick();
    tick();
    // Outside a room no device is master; the benchmark drives the pieces itself.
    std::vector<Rigidbody2D*> pieces = scene.board.coins;
    for (auto* p : pieces) p->SetBodyType(RigidbodyType2D::Dynamic);
    std::mt19937 rng(7);
    std::uniform_real_distribution<float> speed(-9, 9);
    const bool render = state.range(0) != 0;
    if (render) render::EnableFrameRendering(1080, 1920);
    tick();
    int moving = 0;
    for (auto _ : state) {
        for (auto* p : pieces) {
            if (!p->gameObject()->activeSelf()) {
                p->gameObject()->SetActive(true);
                p->SetPosition({0, 0});
            }
            if (p->velocity().sqrMagnitude() < 4) p->SetVelocity({speed(rng), speed(rng)});
        }
        tick();
        moving = 0;
        for (auto* p : pieces) moving += p->velocity().sqrMagnitude() > 0.0025f;
    }
    if (render) render::DisableFrameRendering();
    state.counters["pieces_moving"] = moving;
    state.counters["pct_of_60Hz_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrame / 100.0,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CarromFrame)->ArgNames({"render"})->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
