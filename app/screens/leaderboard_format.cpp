/*
 * Turns stored settings and raw reply values into the text the leaderboard shows. Amounts are
 * parsed where needed, rounded, grouped and given a currency prefix; names are trimmed and cut by
 * counting 16-bit units over UTF-8 bytes. The preference is read again on each call, so a changed
 * currency shows the next time an amount is formatted.
 */
#include "app/screens/leaderboard_format.h"

#include <algorithm>

#include "app/screens/number_text.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar::ui::leaderboard {

namespace {

// Bytes and 16-bit units of the UTF-8 sequence starting with `lead`.
size_t SequenceBytes(unsigned char lead) {
    // A stray continuation byte (0x80 to 0xBF) counts as one byte, so the loops that step by this
    // result move forward even through malformed text.
    if (lead >= 0xF0) return 4;
    if (lead >= 0xE0) return 3;
    if (lead >= 0xC0) return 2;
    return 1;
}

int Utf16Units(std::string_view s) {
    int units = 0;
    for (size_t i = 0; i < s.size(); i += SequenceBytes(static_cast<unsigned char>(s[i])))
        units += SequenceBytes(static_cast<unsigned char>(s[i])) == 4 ? 2 : 1;
    return units;
}

}  // namespace

std::string LeaderboardFormat::CurrencyPrefix() {
    // Trimming and upper-casing first makes a stored " bdt " match "BDT".
    const std::string code = engine::ToUpper(engine::Trim(engine::Prefs::GetString("currency", "INR")));
    if (code == "BDT") return "Tk ";
    if (code.empty() || code == "INR" || code == "PKR" || code == "NPR" || code == "LKR") return "Rs ";
    return code + " ";
}

std::string LeaderboardFormat::FormatAmount(double amount) {
    return CurrencyPrefix() + GroupThousands(RoundWhole(amount));
}

std::string LeaderboardFormat::FormatAmount(std::string_view raw) {
    const std::string_view trimmed = engine::Trim(raw);
    if (trimmed.empty()) return CurrencyPrefix() + "0";
    if (auto value = ParseLenient(trimmed, true)) return CurrencyPrefix() + GroupThousands(RoundWhole(*value, true));
    return CurrencyPrefix() + std::string(trimmed);
}

std::string LeaderboardFormat::TruncateName(std::string_view raw, int maxChars) {
    const std::string_view name = engine::Trim(raw);
    if (name.empty()) return "Player";
    if (Utf16Units(name) <= maxChars) return std::string(name);
    // One unit is kept back for the ellipsis: 13 plain letters with maxChars 12 become 11 letters
    // and "…".
    const int keep = std::max(1, maxChars - 1);
    int units = 0;
    size_t end = 0;
    while (end < name.size()) {
        const size_t bytes = SequenceBytes(static_cast<unsigned char>(name[end]));
        const int width = bytes == 4 ? 2 : 1;
        // A four-byte character takes two units and is dropped whole if only one is left.
        if (units + width > keep) break;
        units += width;
        // The min keeps the end inside the text when its last sequence is cut short.
        end = std::min(name.size(), end + bytes);
    }
    return std::string(name.substr(0, end)) + "\xE2\x80\xA6";
}

}  // namespace orvistar::ui::leaderboard
