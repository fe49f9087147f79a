// Cost of Prefs::Save to a file holding 500 keys: every key changed, and one
// key changed (the usual pause-time save).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"

namespace {

namespace fs = std::filesystem;

constexpr int kKeys = 500;

// The process id and the name keep parallel runs and the two benchmarks apart: process 4242 with
// "all" gets orvistar-bench-prefs-4242-all.
fs::path BenchDir(const char* name) {
    return fs::temp_directory_path() / ("orvistar-bench-prefs-" + std::to_string(::getpid()) + "-" + name);
}

// Mixes ints, floats and strings by i % 3. Every value depends on round, so a call with the next
// round changes all the keys.
void WriteAll(int round) {
    for (int i = 0; i < kKeys; ++i) {
        std::string key = "key." + std::to_string(i);
        switch (i % 3) {
            case 0: engine::Prefs::SetInt(key, i + round); break;
            case 1: engine::Prefs::SetFloat(key, static_cast<float>(i) * 0.5f + static_cast<float>(round)); break;
            default: engine::Prefs::SetString(key, "value " + std::to_string(i + round)); break;
        }
    }
}

void BM_SaveAllChanged(benchmark::State& state) {
    fs::path dir = BenchDir("all");
    fs::remove_all(dir);
    {
        // The inner block ends the runtime before the directory under it is deleted.
        engine::Runtime runtime(engine::RuntimeOptions{.dataDir = dir});
        engine::Prefs::OpenFile(dir / "prefs.db");
        int round = 0;
        for (auto _ : state) {
            // Setting the keys is kept out of the time, which leaves the save alone.
            state.PauseTiming();
            WriteAll(++round);
            state.ResumeTiming();
            if (!engine::Prefs::Save()) state.SkipWithError("save failed");
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveAllChanged)->Unit(benchmark::kMillisecond);

void BM_SaveOneChanged(benchmark::State& state) {
    fs::path dir = BenchDir("one");
    fs::remove_all(dir);
    {
        engine::Runtime runtime(engine::RuntimeOptions{.dataDir = dir});
        engine::Prefs::OpenFile(dir / "prefs.db");
        // Stores all the keys first, so that each timed save finds one changed key among 500.
        WriteAll(0);
        engine::Prefs::Save();
        int round = 0;
        for (auto _ : state) {
            // Starts at 1, as round 0 stored 0 under this key; the value is new on every pass.
            engine::Prefs::SetInt("key.0", ++round);
            if (!engine::Prefs::Save()) state.SkipWithError("save failed");
        }
    }
    fs::remove_all(dir);
}
BENCHMARK(BM_SaveOneChanged)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
