// Relay values as texts the relay server keeps: every kind reads back
// equal, equal values give equal texts, and anything else is refused.
#include "platform/net/relay_codec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

using namespace orvistar::platform;
using orvistar::platform::net::DecodeRelayProps;
using orvistar::platform::net::DecodeRelayValue;
using orvistar::platform::net::EncodeRelayProps;
using orvistar::platform::net::EncodeRelayValue;

// Checks the round trip twice: the decoded value must equal the original, and encoding it again
// must give the same text. The second check matters wherever texts, not values, are compared.
TEST(RelayCodec, EveryKindOfValueReadsBackEqual) {
    const RelayValue values[] = {
        RelayValue(),
        RelayValue(true),
        RelayValue(std::numeric_limits<std::int32_t>::min()),
        RelayValue(std::numeric_limits<std::int32_t>::max()),
        RelayValue(0.1f),
        RelayValue(-3.4028235e38f),
        RelayValue(0.1),
        RelayValue(1e300),
        RelayValue("quote \" slash \\ nul-free \u00e9 \t"),
        RelayValue(""),
        RelayValue(engine::Vector2{0.3f, -7.25f}),
        RelayValue(engine::Vector3{1e-7f, 2.5f, -0.0f}),
        RelayValue(RelayArray{RelayValue(1), RelayValue("x"), RelayValue(RelayArray{}), RelayValue()}),
        RelayValue(std::vector<std::int32_t>{-1, 0, 7}),
        RelayValue(std::vector<float>{0.1f, 1.0f / 3.0f}),
        RelayValue(std::vector<bool>{true, false}),
        RelayValue(std::vector<engine::Vector2>{{1, 2}, {0.5f, -0.5f}}),
        RelayValue(RelayProps{{"b", RelayValue(2)}, {"a", RelayValue(RelayProps{{"n", RelayValue()}})}}),
    };
    for (const auto& v : values) {
        const std::string text = EncodeRelayValue(v);
        auto back = DecodeRelayValue(text);
        // Stops here on a refusal, since the next lines dereference the optional.
        ASSERT_TRUE(back) << text;
        EXPECT_EQ(*back, v) << text << " -> " << back->ToString();
        EXPECT_EQ(EncodeRelayValue(*back), text) << "the text of an equal value is the same";
    }
    // The number 1 as an integer, a float and a double must give differing texts, or the reader
    // could not restore the type.
    EXPECT_NE(EncodeRelayValue(RelayValue(1)), EncodeRelayValue(RelayValue(1.0f))) << "types stay apart";
    EXPECT_NE(EncodeRelayValue(RelayValue(1.0f)), EncodeRelayValue(RelayValue(1.0)));
}

TEST(RelayCodec, TextsThatAreNoRelayValueAreRefused) {
    // The list covers broken JSON, a bare fraction, 4294967296 (2^32, beyond 32 bits), arrays with
    // a missing, unknown or non-text tag, and tags with the wrong payload. In the last text the
    // bad value sits inside an object, so one bad member refuses the whole.
    for (const char* text :
         {"", "{", "1.5", "4294967296", "[]", "[\"f\"]", "[\"f\", \"x\"]", "[\"v2\", 1]", "[\"I\", [1.5]]",
          "[\"B\", [1]]", "[\"V2\", [1, 2, 3]]", "[\"a\", 5]", "[\"?\", 1]", "[1, 2]", "{\"k\": 1.5}"})
        EXPECT_FALSE(DecodeRelayValue(std::string_view(text))) << text;
    // The loops open 200 brackets and close 200, so the text is balanced JSON and only its depth
    // speaks against it.
    std::string deep;
    for (int i = 0; i < 100; ++i) deep += "[\"a\", [";
    deep += "1";
    for (int i = 0; i < 100; ++i) deep += "]]";
    EXPECT_FALSE(DecodeRelayValue(deep)) << "nesting is bounded";
}

// A property set is a JSON object whose members are either null, for a removed key, or a string
// holding an encoded value.
TEST(RelayCodec, PropertyChangesKeepRemovalsAsNull) {
    const RelayProps change{{"gone", RelayValue()}, {"pc", RelayValue(20)}};
    auto parsed = engine::json::Parse(EncodeRelayProps(change));
    ASSERT_TRUE(parsed.ok);
    EXPECT_TRUE(parsed.value["gone"].IsNull());
    auto back = DecodeRelayProps(parsed.value);
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, change);
    EXPECT_FALSE(DecodeRelayProps(engine::json::Parse(R"({"pc": 20})").value)) << "values are texts";
    // Here the member is a string as required, but its content is no valid value, and that refuses
    // the set.
    EXPECT_FALSE(DecodeRelayProps(engine::json::Parse(R"({"pc": "[\"f\"]"})").value));
    // A default-constructed JSON value reads as a set without properties, not as a refusal.
    EXPECT_TRUE(DecodeRelayProps(engine::json::Value())->empty());
}

}  // namespace
