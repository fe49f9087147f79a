// Parsing and reading a reply the size of a contest list (~50 KB, 200 objects).
#include <string>

#include <benchmark/benchmark.h>

#include "engine/json/json.h"

namespace {

using engine::json::Array;
using engine::json::Object;

// Builds the document through the JSON writer, with values that vary by index so rows differ in
// length and content. Index 57, for example, has fee 7.00, prize 171.50, 2 seats, 1 joined and
// status "open".
std::string ContestListReply() {
    Array contests;
    for (int i = 0; i < 200; ++i) {
        Object rules;
        rules.Set("turn_seconds", 20).Set("max_skips", 3);
        Object contest;
        // The dash in the name is three UTF-8 bytes, so each name holds non-ASCII text. Fee and
        // prize are handed over as decimal text, which carries trailing zeros that a double could
        // not.
        contest.Set("id", 100000 + i)
            .Set("name", "Classic \xE2\x80\x94 Table #" + std::to_string(i))
            .SetRawNumber("entry_fee", std::to_string(i % 50) + ".00")
            .SetRawNumber("prize_pool", std::to_string(i * 3) + ".50")
            .Set("max_players", i % 3 == 0 ? 2 : 4)
            .Set("joined", i % 4)
            .Set("status", i % 5 == 0 ? "full" : "open")
            .Set("starts_at", "2025-01-01T10:00:00Z")
            .Set("is_featured", i % 7 == 0)
            .Set("bonus_percent", 12.5 + i % 3)
            .Set("tags", Array{"ludo", "classic", "4p"})
            .Set("rules", rules)
            .SetNull("winner");
        contests.Add(contest);
    }
    Object data;
    data.Set("contests", contests).Set("total", 200);
    Object reply;
    reply.Set("status", true).Set("message", "ok").Set("data", data);
    return reply.Dump();
}

// Built on the first call and kept for the life of the process. The parsing benchmarks call this
// before their loops, so building the text is not timed.
const std::string& Reply() {
    static const std::string text = ContestListReply();
    return text;
}

// Times the parse alone, including the release of the parsed result at the end of each pass.
void BM_ParseContestList(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        auto result = engine::json::Parse(text);
        benchmark::DoNotOptimize(result.ok);
    }
    state.counters["doc_bytes"] = static_cast<double>(text.size());
    // Total bytes over all iterations, from which the library reports throughput.
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseContestList);

// Adds typical field reads to the parse. The contests reference points into the result, so it is
// used only while that result is alive.
void BM_ParseAndReadContestList(benchmark::State& state) {
    const std::string& text = Reply();
    for (auto _ : state) {
        auto result = engine::json::Parse(text);
        const auto& contests = result.value["data"]["contests"];
        std::int64_t seats = 0;
        std::size_t feeChars = 0;
        for (const auto& c : contests.items()) {
            seats += c["max_players"].AsInt() - c["joined"].AsInt();
            feeChars += c["entry_fee"].AsDecimalText().size();
            feeChars += c["name"].AsString().size();
            seats += c["is_featured"].AsBool() ? 1 : 0;
            seats += c["rules"]["turn_seconds"].AsInt();
            // No contest has this key, so the line measures a chained lookup through an absent
            // value.
            seats += c["missing"]["deeper"].AsInt();
        }
        // The sums have no meaning of their own; handing them over here keeps the compiler from
        // dropping the reads.
        benchmark::DoNotOptimize(seats);
        benchmark::DoNotOptimize(feeChars);
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(text.size()));
}
BENCHMARK(BM_ParseAndReadContestList);

// Calls the builder directly instead of the cached text, so each pass pays for creating the
// objects as well as writing them out.
void BM_WriteContestList(benchmark::State& state) {
    for (auto _ : state) {
        std::string text = ContestListReply();
        benchmark::DoNotOptimize(text.data());
    }
}
BENCHMARK(BM_WriteContestList);

}  // namespace

BENCHMARK_MAIN();
