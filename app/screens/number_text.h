#pragma once
// Number texts of the player screens: amounts rounded and grouped by
// thousands ("1,234"), and the lenient reading of numbers the back-end
// sends as text (" (1,234.5) ", "12-", "1e3"). Pure functions.
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/strings.h"

namespace orvistar::ui {

using engine::GroupThousands;
// The nearest whole number, halves to the even neighbour (2.5 -> 2, 3.5 -> 4);
// halves away from zero when `awayFromZero` (2.5 -> 3). Non-finite values
// give 0; values beyond the range are clamped to it.
long long RoundWhole(double value, bool awayFromZero = false);
// RoundWhole, clamped to the int range.
int RoundToInt(double value);
// A whole number with optional sign and surrounding blanks; nullopt for
// anything else, also for a number beyond the int range.
std::optional<int> ParseWholeNumber(std::string_view text);
// A number in the invariant form: surrounding blanks, a leading or trailing
// sign, parentheses for a negative amount, thousands separators, a decimal
// point and an exponent; with `currencySign` also the generic currency sign
// "¤" before or after it. nullopt when it does not parse or is not finite.
std::optional<double> ParseLenient(std::string_view text, bool currencySign = false);

}  // namespace orvistar::ui
