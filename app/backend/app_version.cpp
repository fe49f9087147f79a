/*
 * Orders two version names by Semantic Versioning precedence, but with any number of core parts.
 * Compare parses both names, compares the numeric cores part by part and turns to the pre-release
 * parts only when the cores are equal. A name that does not parse gives no answer at all, not a
 * guess.
 */
#include "app/backend/app_version.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/strings.h"

namespace orvistar {

namespace {

struct Parsed {
    std::vector<std::int32_t> core;
    // Views into the text given to Parse, which must outlive this object.
    std::vector<std::string_view> preRelease;  // empty for a release
};

// Gives at least one part and keeps empty ones: "1..2" becomes "1", "" and "2". Parse relies on
// this to refuse empty names and doubled dots.
std::vector<std::string_view> Split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    while (true) {
        const size_t at = text.find(separator);
        parts.push_back(text.substr(0, at));
        if (at == std::string_view::npos) return parts;
        text.remove_prefix(at + 1);
    }
}

bool AllDigits(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (c < '0' || c > '9') return false;
    return true;
}

std::optional<std::int32_t> Number(std::string_view text) {
    // from_chars alone would accept "-5". It does report overflow, so 2147483648 is refused below.
    if (!AllDigits(text)) return std::nullopt;
    std::int32_t value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) return std::nullopt;
    return value;
}

bool IsIdentifier(std::string_view text) {
    if (text.empty()) return false;
    for (char c : text)
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
    return true;
}

std::optional<Parsed> Parse(std::string_view name) {
    name = engine::Trim(name);
    if (!name.empty() && (name.front() == 'v' || name.front() == 'V')) name.remove_prefix(1);
    // Build metadata is cut before the search for a dash; otherwise "1.0+a-b" would seem to have a
    // pre-release. "v1.2.0-rc.1+b5" ends up as core 1, 2, 0 and pre-release "rc", "1".
    name = name.substr(0, name.find('+'));
    Parsed out;
    const size_t dash = name.find('-');
    if (dash != std::string_view::npos) {
        for (auto part : Split(name.substr(dash + 1), '.')) {
            if (!IsIdentifier(part)) return std::nullopt;
            out.preRelease.push_back(part);
        }
        name = name.substr(0, dash);
    }
    for (auto part : Split(name, '.')) {
        auto number = Number(part);
        if (!number) return std::nullopt;
        out.core.push_back(*number);
    }
    return out;
}

int Sign(auto a, auto b) { return a < b ? -1 : (a > b ? 1 : 0); }

int ComparePreRelease(const std::vector<std::string_view>& a, const std::vector<std::string_view>& b) {
    // An empty list means a release, and true sorts above false, so two releases compare as 0.
    if (a.empty() || b.empty()) return Sign(a.empty(), b.empty());  // the release is newer
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
        auto na = AllDigits(a[i]) ? std::optional<std::string_view>(a[i]) : std::nullopt;
        auto nb = AllDigits(b[i]) ? std::optional<std::string_view>(b[i]) : std::nullopt;
        int order;
        if (na && nb) {
            // Numbers of any length: the longer one (without leading zeros) is larger.
            auto strip = [](std::string_view s) {
                while (s.size() > 1 && s.front() == '0') s.remove_prefix(1);
                return s;
            };
            auto sa = strip(*na), sb = strip(*nb);
            // Equal lengths make text order the same as numeric order. "9" against "10" is settled
            // by length, 1 against 2.
            order = sa.size() != sb.size() ? Sign(sa.size(), sb.size()) : Sign(sa.compare(sb), 0);
        } else if (na || nb) {
            // A numeric part ranks below one with letters.
            order = na ? -1 : 1;
        } else {
            order = Sign(a[i].compare(b[i]), 0);
        }
        if (order != 0) return order;
    }
    // With all shared parts equal, the longer list is newer: "alpha" comes before "alpha.1".
    return Sign(a.size(), b.size());
}

}  // namespace

std::optional<int> AppVersion::Compare(std::string_view a, std::string_view b) {
    auto pa = Parse(a), pb = Parse(b);
    if (!pa || !pb) return std::nullopt;
    const size_t n = std::max(pa->core.size(), pb->core.size());
    for (size_t i = 0; i < n; ++i) {
        // Missing parts count as 0, so "1.2" equals "1.2.0".
        const std::int32_t x = i < pa->core.size() ? pa->core[i] : 0;
        const std::int32_t y = i < pb->core.size() ? pb->core[i] : 0;
        if (x != y) return Sign(x, y);
    }
    return ComparePreRelease(pa->preRelease, pb->preRelease);
}

}  // namespace orvistar
