#pragma once
// Relay values as the relay room carries them: each value as a compact
// tagged JSON text that the server keeps and compares but never reads.
// Equal values always encode to the same text (maps in key order, numbers
// in their shortest exact form), so the server's property checks and random
// joins can compare texts.
//
//   null, true, false, 12 (int), "text", {"k": v} (map),
//   ["f", 1.5] float, ["d", 1.5] double, ["v2", x, y], ["v3", x, y, z],
//   ["a", [v, ...]] array, ["I", [..]] ints, ["F", [..]] floats,
//   ["B", [..]] bools, ["V2", [x, y, ...]] 2-D vectors
#include <optional>
#include <string>
#include <string_view>

#include "engine/json/json.h"
#include "platform/relay_value.h"

namespace orvistar::platform::net {

std::string EncodeRelayValue(const RelayValue& value);
// Null when the text is not a relay value.
std::optional<RelayValue> DecodeRelayValue(std::string_view text);
std::optional<RelayValue> DecodeRelayValue(const engine::json::Value& json);

// A property change as a JSON object text: key -> encoded text, null for a
// removal.
std::string EncodeRelayProps(const RelayProps& props);
// An object of encoded texts (null values kept as null); absent or empty
// gives an empty map. Null when any entry is not a relay value.
std::optional<RelayProps> DecodeRelayProps(const engine::json::Value& object);

}  // namespace orvistar::platform::net
