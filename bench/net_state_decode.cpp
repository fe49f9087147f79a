// Decoding the Ludo room's state as the network room client does: a full
// four-seat state, one patch (a roll), and the JSON snapshot the app reads.
#include <fstream>
#include <sstream>
#include <string>

#include <benchmark/benchmark.h>

#include "engine/json/json.h"
#include "platform/net/schema_decoder.h"

namespace {

using orvistar::platform::net::Bytes;
using orvistar::platform::net::DecodeReflection;
using orvistar::platform::net::SchemaDecoder;

// Turns pairs of hex digits into bytes, in either letter case: "4F" gives 4 * 16 + 15 = 79. The
// input must hold hex digits only, as other characters are not rejected, and an odd last digit is
// ignored.
Bytes FromHex(std::string_view hex) {
    Bytes out;
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Comparing i + 1 with the size, rather than i with size - 1, avoids unsigned wraparound on an
    // empty string.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return out;
}

// Holds the three recorded messages as bytes. The patch is meant to be applied on top of the full
// state, and the reflection supplies the table a decoder is built from.
struct Sample {
    Bytes reflection, full, patch;
    Sample() {
        std::ifstream in(std::string(ORVISTAR_NET_FRAMES_DIR) + "/ludo-four-seats.json");
        std::stringstream text;
        text << in.rdbuf();
        auto json = engine::json::Parse(text.str()).value;
        reflection = FromHex(json["reflection"].AsString());
        full = FromHex(json["full"].AsString());
        patch = FromHex(json["patch"].AsString());
    }
};
// Loaded on first use and then shared, so file reading and hex conversion happen once, during a
// benchmark's setup.
const Sample& TheSample() {
    static const Sample s;
    return s;
}

// The decoder is built once, outside the timing. Each pass resets it first, so the full state is
// decoded afresh rather than over the previous pass's result.
void BM_DecodeFullFourSeatState(benchmark::State& state) {
    SchemaDecoder decoder(*DecodeReflection(TheSample().reflection).table);
    for (auto _ : state) {
        decoder.Reset();
        benchmark::DoNotOptimize(decoder.Apply(TheSample().full));
    }
    state.SetItemsProcessed(state.iterations());
    state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(TheSample().full.size()));
}
BENCHMARK(BM_DecodeFullFourSeatState);

// The full state goes in before timing starts, to give the patch something to change. The same
// patch is then applied repeatedly with no reset between passes.
void BM_DecodeRollPatch(benchmark::State& state) {
    SchemaDecoder decoder(*DecodeReflection(TheSample().reflection).table);
    decoder.Apply(TheSample().full);
    for (auto _ : state) benchmark::DoNotOptimize(decoder.Apply(TheSample().patch));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_DecodeRollPatch);

// What each update costs on top: the snapshot as JSON text, parsed.
void BM_StateSnapshot(benchmark::State& state) {
    SchemaDecoder decoder(*DecodeReflection(TheSample().reflection).table);
    decoder.Apply(TheSample().full);
    // Writing the text and parsing it back are timed together.
    for (auto _ : state) benchmark::DoNotOptimize(engine::json::Parse(decoder.ToJson()));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_StateSnapshot);

}  // namespace

BENCHMARK_MAIN();
