// The room server's state and messages on any bytes: each record decodes
// without crashing, and what decodes encodes to JSON that decodes to the
// same record, so reading and writing never disagree.
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/ludo_state.h"
#include "app/roomserver/record_io.h"
#include "engine/json/json.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using namespace orvistar::colyseus;

template <Record T>
void RoundTrip(const engine::json::Value& payload) {
    const T record = FromJson<T>(payload);
    const std::string written = ToJson(record);
    T again;
    FUZZ_CHECK(ParseRecord(written, again));
    FUZZ_CHECK(ToJson(again) == written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto parsed = engine::json::Parse(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!parsed.ok) return 0;
    const auto& v = parsed.value;
    RoundTrip<LudoState>(v);
    RoundTrip<SeatTakenMessage>(v);
    RoundTrip<MatchStartedMessage>(v);
    RoundTrip<DiceRolledMessage>(v);
    RoundTrip<PawnMovedMessage>(v);
    RoundTrip<TurnAdvancedMessage>(v);
    RoundTrip<TimerSkipMessage>(v);
    RoundTrip<SeatReconnectingMessage>(v);
    RoundTrip<SeatReconnectedMessage>(v);
    RoundTrip<SeatEliminatedMessage>(v);
    RoundTrip<MatchFinishedMessage>(v);
    (void)ParseFinishReason(v["reason"].AsString());
    return 0;
}
