#pragma once
// Display rules shared by the leaderboard and its widgets: the currency
// prefix of the stored "currency", amounts rounded and grouped by
// thousands, and names shortened to a number of 16-bit units.
#include <string>
#include <string_view>

namespace orvistar::ui::leaderboard {

struct LeaderboardFormat {
    // "Tk " for BDT; "Rs " for INR, PKR, NPR, LKR or none; else the code and a blank.
    static std::string CurrencyPrefix();
    // Rounded half to even: 2.5 -> "Rs 2".
    static std::string FormatAmount(double amount);
    // The amount as the back-end sent it: read leniently, rounded half away
    // from zero ("2.5" -> "Rs 3"); text that is no number is shown trimmed.
    static std::string FormatAmount(std::string_view raw);
    // A blank name is "Player"; a longer one is cut to max(1, maxChars - 1)
    // units and "…", never inside a character.
    static std::string TruncateName(std::string_view raw, int maxChars);
};

}  // namespace orvistar::ui::leaderboard
