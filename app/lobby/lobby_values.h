#pragma once
// Reply values the lobby screens read as money.
#include <optional>
#include <string>

#include "engine/json/json.h"

namespace orvistar {

// A money amount as the back-end sends it, whole or with decimals ("150.50"),
// as a JSON number or a text; nullopt when it is not a plain decimal number.
std::optional<double> ReadAmount(const engine::json::Value& node);

}  // namespace orvistar
