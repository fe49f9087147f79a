/*
 * Turns floating-point amounts into whole numbers and text into numbers, returning a fallback
 * value or nullopt for input it cannot use. RoundToInt builds on RoundWhole and narrows its
 * result. ParseLenient peels the decoration off in a fixed order, then hands the bare number to
 * from_chars, which must consume it to the end.
 */
#include "app/screens/number_text.h"

#include <charconv>
#include <cmath>
#include <limits>

#include "engine/core/strings.h"

namespace orvistar::ui {

long long RoundWhole(double value, bool awayFromZero) {
    if (!std::isfinite(value)) return 0;
    // Kept below the long long maximum of about 9.22e18, so the casts below stay defined.
    constexpr double kLimit = 9.0e18;
    if (value >= kLimit) return static_cast<long long>(kLimit);
    if (value <= -kLimit) return -static_cast<long long>(kLimit);
    if (awayFromZero) return static_cast<long long>(std::round(value));
    const double floor = std::floor(value);
    const double fraction = value - floor;
    double whole = floor;
    // Working from the floor covers negatives too: -2.5 has floor -3 and fraction 0.5, and the odd
    // floor moves it up to -2, while 2.5 stays at 2.
    if (fraction > 0.5 || (fraction == 0.5 && std::fmod(floor, 2.0) != 0)) whole += 1;
    return static_cast<long long>(whole);
}

int RoundToInt(double value) {
    const long long whole = RoundWhole(value);
    if (whole > std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (whole < std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(whole);
}

std::optional<int> ParseWholeNumber(std::string_view text) {
    text = engine::Trim(text);
    // from_chars accepts a leading minus but no plus.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return std::nullopt;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

std::optional<double> ParseLenient(std::string_view text, bool currencySign) {
    constexpr std::string_view kCurrency = "\xC2\xA4";  // ¤
    auto trim = [&] { text = engine::Trim(text); };
    auto dropCurrency = [&] {
        if (!currencySign) return;
        if (text.starts_with(kCurrency))
            text.remove_prefix(kCurrency.size());
        else if (text.ends_with(kCurrency))
            text.remove_suffix(kCurrency.size());
        trim();
    };
    trim();
    dropCurrency();
    bool negative = false;
    if (text.size() >= 2 && text.front() == '(' && text.back() == ')') {
        negative = true;
        text = text.substr(1, text.size() - 2);
        trim();
        dropCurrency();
    }
    if (!text.empty() && (text.front() == '-' || text.front() == '+')) {
        // Signs combine by toggling: "(5)" gives -5, and "(-5)" gives 5.
        negative = negative != (text.front() == '-');
        text.remove_prefix(1);
    } else if (!text.empty() && (text.back() == '-' || text.back() == '+')) {
        negative = negative != (text.back() == '-');
        text.remove_suffix(1);
    }
    trim();
    // Runs again because removing a sign can expose the currency sign, as in "-¤5".
    dropCurrency();
    if (text.empty()) return std::nullopt;
    // Separators are allowed only among the whole-number digits, before a
    // decimal point or an exponent.
    std::string plain;
    bool inWhole = true;
    for (char c : text) {
        if (c == '.' || c == 'e' || c == 'E') inWhole = false;
        if (c == ',') {
            // "1,234.5" becomes "1234.5", while ",5" and "1.2,3" are refused. Group sizes are not
            // checked, so "1,2" reads as 12.
            if (!inWhole || plain.empty()) return std::nullopt;
            continue;
        }
        if (c == '-' || c == '+') {
            // Only an exponent's sign.
            if (plain.empty() || (plain.back() != 'e' && plain.back() != 'E')) return std::nullopt;
        }
        plain += c;
    }
    double value = 0;
    const auto [end, error] =
        std::from_chars(plain.data(), plain.data() + plain.size(), value, std::chars_format::general);
    if (error != std::errc() || end != plain.data() + plain.size() || !std::isfinite(value)) return std::nullopt;
    return negative ? -value : value;
}

}  // namespace orvistar::ui
