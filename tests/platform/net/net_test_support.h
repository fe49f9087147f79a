/*
 * Turns stored test data into things a test can compare: hex text becomes the bytes a decoder
 * takes, a file below ORVISTAR_NET_FRAMES_DIR becomes a JSON value, and two such values are walked
 * side by side. The functions keep no state between calls.
 */
#pragma once
// Helpers of the network room client's tests: hex, the captured frames, and
// JSON compared by value.
#include <fstream>
#include <sstream>
#include <string>

#include "engine/json/json.h"
#include "platform/net/wire.h"

namespace orvistar::platform::net::testing {

inline Bytes FromHex(std::string_view hex) {
    Bytes out;
    // Setting bit 0x20 folds upper case into lower, so 'F' and 'f' both give 15. Nothing checks
    // the character, so callers must pass hex digits only.
    auto nibble = [](char c) { return c <= '9' ? c - '0' : (c | 0x20) - 'a' + 10; };
    // Stopping at i + 1 ignores an odd last digit instead of reading past the end.
    for (size_t i = 0; i + 1 < hex.size(); i += 2)
        out.push_back(static_cast<std::uint8_t>(nibble(hex[i]) * 16 + nibble(hex[i + 1])));
    return out;
}

inline engine::json::Value ReadJsonFile(const std::string& relative) {
    std::ifstream in(std::string(ORVISTAR_NET_FRAMES_DIR) + "/" + relative);
    std::stringstream text;
    text << in.rdbuf();
    return engine::json::Parse(text.str()).value;
}

// Equal as JSON values: numbers by value, object members in any order.
inline bool SameJson(const engine::json::Value& a, const engine::json::Value& b) {
    using engine::json::Kind;
    if (a.GetKind() != b.GetKind()) return false;
    switch (a.GetKind()) {
        case Kind::Number: return a.AsDouble() == b.AsDouble();
        case Kind::Bool: return a.AsBool() == b.AsBool();
        case Kind::String: return a.AsString() == b.AsString();
        case Kind::Array:
            if (a.size() != b.size()) return false;
            for (size_t i = 0; i < a.size(); ++i)
                if (!SameJson(a[i], b[i])) return false;
            return true;
        case Kind::Object:
            if (a.size() != b.size()) return false;
            // With equal sizes, finding each member of a in b is enough; order plays no part.
            for (const auto& m : a.members())
                if (!b.Has(m.key) || !SameJson(m.value, b[m.key])) return false;
            return true;
        default: return true;
    }
}

}  // namespace orvistar::platform::net::testing
