/*
 * Parses amounts through their decimal text, so JSON numbers and strings take the same path.
 */
#include "app/lobby/lobby_values.h"

#include <charconv>
#include <cmath>

namespace orvistar {

std::optional<double> ReadAmount(const engine::json::Value& node) {
    const std::string text = node.AsDecimalText();
    if (text.empty()) return std::nullopt;
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // from_chars stops at the "x" of "150x" and accepts "inf", so both cases need their own check.
    if (error != std::errc() || end != text.data() + text.size() || !std::isfinite(value)) return std::nullopt;
    return value;
}

}  // namespace orvistar
