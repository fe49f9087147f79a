// The relay's event contents on any value a peer could send: every decoder
// refuses or reads it without crashing, and what it reads encodes to a
// content that reads back the same.
#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "app/relay/relay_protocol.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

using orvistar::platform::RelayArray;
using orvistar::platform::RelayProps;
using orvistar::platform::RelayValue;

// A value of any relay type, nested a few levels at the most.
RelayValue MakeValue(FuzzedDataProvider& in, int depth) {
    // Kinds 8 and 9 call MakeValue again, so past depth 3 the range stops at 7 and the nesting
    // ends there: containers sit at depths 0 to 3, and the deepest value is at depth 4. A used-up
    // input yields the lowest choice, 0, which is the empty value.
    switch (in.ConsumeIntegralInRange<int>(0, depth > 3 ? 7 : 10)) {
        case 0: return {};
        case 1: return RelayValue(in.ConsumeBool());
        case 2: return RelayValue(in.ConsumeIntegral<std::int32_t>());
        case 3: return RelayValue(in.ConsumeFloatingPoint<float>());
        case 4: return RelayValue(in.ConsumeFloatingPoint<double>());
        case 5: return RelayValue(in.ConsumeRandomLengthString(64));
        // Braces evaluate their parts from left to right, so one input always gives the same
        // vector.
        case 6: return RelayValue(engine::Vector2{in.ConsumeFloatingPoint<float>(), in.ConsumeFloatingPoint<float>()});
        case 7: {
            std::vector<std::int32_t> ints(in.ConsumeIntegralInRange<size_t>(0, 4));
            for (auto& n : ints) n = in.ConsumeIntegral<std::int32_t>();
            return RelayValue(std::move(ints));
        }
        case 8: {
            RelayArray items(in.ConsumeIntegralInRange<size_t>(0, 5));
            for (auto& item : items) item = MakeValue(in, depth + 1);
            return RelayValue(std::move(items));
        }
        case 9: {
            RelayProps map;
            // The right side of the assignment runs first, so the value takes its bytes before its
            // key does. A repeated key overwrites the earlier entry, and the map can end up
            // smaller than the count drawn.
            for (size_t n = in.ConsumeIntegralInRange<size_t>(0, 3); n > 0; --n)
                map[in.ConsumeRandomLengthString(8)] = MakeValue(in, depth + 1);
            return RelayValue(std::move(map));
        }
        default: {
            std::vector<float> floats(in.ConsumeIntegralInRange<size_t>(0, 4));
            for (auto& f : floats) f = in.ConsumeFloatingPoint<float>();
            return RelayValue(std::move(floats));
        }
    }
}

// Refusing the content is a valid outcome. The comparison is between two encodings, not with the
// content itself, so a decoder may ignore or normalise parts of what it was sent.
template <class Event>
void RoundTrip(const RelayValue& content) {
    const auto event = Event::Decode(content);
    if (!event) return;
    const RelayValue written = event->Encode();
    const auto again = Event::Decode(written);
    // This comes before the next check because that one dereferences the result.
    FUZZ_CHECK(again.has_value());
    FUZZ_CHECK(again->Encode() == written);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    fuzzsupport::QuietLog();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace orvistar::relay;
    // The whole input builds one value, which every decoder below then sees, so each one also
    // meets contents shaped for the others.
    FuzzedDataProvider in(data, size);
    const RelayValue content = MakeValue(in, 0);
    RoundTrip<AddBotEvent>(content);
    RoundTrip<MatchResultEvent>(content);
    RoundTrip<PlayerReconnectingEvent>(content);
    RoundTrip<ReconnectCountdownEvent>(content);
    // Both sides of the comparison are optionals, so an encoding that no longer decodes fails it
    // too.
    if (auto actor = DecodeVoluntaryQuit(content))
        FUZZ_CHECK(DecodeVoluntaryQuit(EncodeVoluntaryQuit(*actor)) == actor);
    (void)ToInt(content);
    (void)ToText(content);
    return 0;
}
