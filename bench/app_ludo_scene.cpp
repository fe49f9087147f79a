// Frame cost of the four-seat Ludo scene at 1080x1920: with all 16 pawns
// walking (layout, routines, tweens and the software render of what moved;
// target 333 us, 2% of a 60 Hz frame) and with nothing moving (target
// 20 us). ratio_to_target: the measured time over the target.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <memory>
#include <string>
#include <vector>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/scenes/ludo_game_scene.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"

using namespace engine;

namespace {

constexpr double kFrame = 1.0 / 60.0;

// range(0): 0 the frame loop only, 1 with the render; range(1): 1 pawns
// walking, 0 nothing moving.
void BM_FourSeatScene(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    Runtime runtime(RuntimeOptions{clock, {}, true});
    Prefs::UseMemory();
    Prefs::SetString("PID", "p1");
    orvistar::GameManager::Instance().type = orvistar::MyGameType::FourPlayer;
    auto& engine = runtime.engine();
    orvistar::RegisterLudoGameScene(engine);
    engine.LoadScene(orvistar::kLudoGameScene);
    auto tick = [&] {
        clock->Advance(kFrame);
        engine.Tick(kFrame);
    };
    tick();
    tick();
    auto* gui = FindObjectOfType<orvistar::GameGUIController>();
    if (!gui) {
        state.SkipWithError("scene has no match controller");
        return;
    }
    gui->ProceedWithServerRoster({"p1", "p2", "p3", "p4"}, {"Asha", "Ravi", "Meera", "Kabir"},
                                 {false, false, false, false}, 0);
    tick();
    std::vector<orvistar::LudoPawnController*> pawns = FindObjectsOfType<orvistar::LudoPawnController>();
    if (pawns.size() != 16) {
        state.SkipWithError(("expected 16 pawns, found " + std::to_string(pawns.size())).c_str());
        return;
    }
    const bool render = state.range(0) != 0;
    const bool walk = state.range(1) != 0;
    if (render) render::EnableFrameRendering(1080, 1920);
    tick();
    for (int i = 0; i < 120; ++i) tick();  // settle the match's entrance

    int64_t damaged = 0;
    for (auto _ : state) {
        if (walk)
            for (auto* p : pawns)
                if (!p->IsWalking()) {
                    p->SnapToPosition(0);
                    p->MoveBySteps(40);
                }
        tick();
        if (render) damaged += render::CurrentRenderer().lastStats().pixels;
    }
    if (render) render::DisableFrameRendering();
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["max_rss_mb"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["damaged_px"] = state.iterations() ? static_cast<double>(damaged) / state.iterations() : 0;
    int walking = 0;
    for (auto* p : pawns) walking += p->IsWalking() ? 1 : 0;
    state.counters["pawns_walking"] = walking;
    state.counters["pct_of_60Hz_frame"] = benchmark::Counter(static_cast<double>(state.iterations()) * kFrame / 100.0,
                                                             benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    const double target = walk ? 333e-6 : 20e-6;
    state.counters["target_us"] = target * 1e6;
    state.counters["ratio_to_target"] = benchmark::Counter(static_cast<double>(state.iterations()) * target,
                                                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_FourSeatScene)
    ->ArgNames({"render", "walking"})
    ->Args({0, 1})
    ->Args({1, 1})
    ->Args({1, 0})
    ->Unit(benchmark::kMicrosecond);

// Entering the match: a fresh runtime loads the scene (board picture,
// pieces and panels drawn in code) and runs its first frame.
void BM_EnterFourSeatScene(benchmark::State& state) {
    for (auto _ : state) {
        auto clock = std::make_shared<ManualClock>();
        Runtime runtime(RuntimeOptions{clock, {}, true});
        Prefs::UseMemory();
        orvistar::GameManager::Instance().type = orvistar::MyGameType::FourPlayer;
        auto& engine = runtime.engine();
        orvistar::RegisterLudoGameScene(engine);
        engine.LoadScene(orvistar::kLudoGameScene);
        clock->Advance(kFrame);
        engine.Tick(kFrame);
    }
}
BENCHMARK(BM_EnterFourSeatScene)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
