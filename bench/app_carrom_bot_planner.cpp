// The hard bot's shot search (the whole search, without its frame pauses).
// BM_HardBotPlan/0: the opening rack; /1: a late board (three coins of each
// colour and the queen spread out). Counters: plan_ms per search, budget_pct
// = its share of the 0.65 s budget (target under 5 %, target_pct), evals =
// candidates the search counted, candidates_per_s = candidates per second.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>
#include <vector>

#include "app/carrom/board_pieces.h"
#include "app/carrom/bot_shot_planner.h"
#include "app/carrom/carrom_board.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

using namespace engine;
using orvistar::BotShotPlanner;
using orvistar::PlannerInput;

namespace {

void LateBoard(const orvistar::carrom::BoardPieces& b) {
    const Vector2 spots[] = {{-2.6f, -1.2f}, {1.4f, 0.6f},   {3.1f, -3.4f}, {-0.8f, 2.1f},
                             {2.2f, 2.7f},   {-3.9f, -3.8f}, {0.3f, -2.0f}};
    int whites = 0, blacks = 0, used = 0;
    for (auto* c : b.coins) {
        auto* g = c->gameObject();
        bool keep = g->CompareTag(orvistar::kQueenTag) || (g->CompareTag(orvistar::kWhiteTag) && whites++ < 3) ||
                    (g->CompareTag(orvistar::kBlackTag) && blacks++ < 3);
        g->SetActive(keep);
        if (keep) c->SetPosition(spots[used++]);
    }
}

void BM_HardBotPlan(benchmark::State& state) {
    auto clock = std::make_shared<ManualClock>();
    Runtime runtime(RuntimeOptions{clock, {}, true});
    Runtime::Scope scope(runtime);
    SetLogEnabled(false);
    auto board = orvistar::carrom::BuildBoardPieces();
    if (state.range(0) == 1) LateBoard(board);
    auto* bot = orvistar::carrom::BuildBotStrikerBody(board.root);
    PlannerInput in;
    in.rules = orvistar::PlannerRules{orvistar::kBlackTag, false, true, true};
    in.strikerBody = bot;
    in.strikerCollider = bot->GetComponent<Collider2D>();
    in.now = [] { return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count(); };
    BotShotPlanner planner;
    double evals = 0, seconds = 0;
    for (auto _ : state) {
        const double start = in.now();
        planner.Begin(in);
        planner.RunToEnd();
        seconds += in.now() - start;
        evals += planner.advancedEvaluationCount;
        benchmark::DoNotOptimize(planner.advancedBestPlan.score);
    }
    SetLogEnabled(true);
    const double perPlan = state.iterations() ? evals / static_cast<double>(state.iterations()) : 0;
    state.counters["evals"] = perPlan;
    state.counters["candidates_per_s"] = benchmark::Counter(evals, benchmark::Counter::kIsRate);
    const double planSeconds = state.iterations() ? seconds / static_cast<double>(state.iterations()) : 0;
    state.counters["plan_ms"] = planSeconds * 1000;
    state.counters["budget_pct"] = planSeconds / 0.65 * 100;
    state.counters["target_pct"] = 5;
}
BENCHMARK(BM_HardBotPlan)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
