/*
 * Builds the profile figures in layers, each able to replace the one before: stored preferences
 * and the running game's values, then the server's player record, then a recount of the match
 * history. hasHistoryData ties the layers together, since once matches have been counted, a later
 * player record no longer changes the game counts. hasConsistentStats tells whether wins and games
 * fit together, and the win rate is 0 without it. JSON fields go through readers that fall back to
 * a default instead of failing.
 */
#include "app/screens/profile_stats_data.h"

#include <algorithm>
#include <map>
#include <set>

#include "app/ludo/game_manager.h"
#include "app/screens/number_text.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar::ui::profile {

namespace json = engine::json;
using engine::Prefs;

namespace {

// Shown in place of a missing player id.
constexpr std::string_view kDash = "\xE2\x80\x94";

// The text of a node, unless it is missing, null, empty or "null".
bool UsableText(const json::Value& node, std::string& out) {
    // On failure out is left untouched. ApplyDetailsJson depends on this to keep the earlier name,
    // id and picture when a field is absent.
    if (!node.Exists() || node.IsNull()) return false;
    const std::string& text = node.AsString();
    if (text.empty() || text == "null") return false;
    out = text;
    return true;
}

// Trimmed and lower-cased, so " Win " and "win" compare alike in the checks below.
std::string Status(const json::Value& row) { return engine::ToLower(engine::Trim(row["status"].AsString())); }

bool Contains(std::string_view s, std::string_view part) { return s.find(part) != std::string_view::npos; }

}  // namespace

// Tries a whole number first and otherwise rounds a decimal: "12" gives 12 and "12.6" gives 13.
// Text that is no number gives the fallback.
int ProfileStatsData::SafeInt(const json::Value& node, int fallback) {
    std::string text;
    if (!UsableText(node, text)) return fallback;
    if (auto whole = ParseWholeNumber(text)) return *whole;
    const double value = SafeDouble(node, static_cast<double>(fallback));
    return RoundToInt(value);
}

double ProfileStatsData::SafeDouble(const json::Value& node, double fallback) {
    std::string text;
    if (!UsableText(node, text)) return fallback;
    return ParseLenient(text).value_or(fallback);
}

// Parts of words are matched, so "cancelled" and "canceled" are both caught by "cancel". This has
// to run before ParseOutcome, which would count a pending match without winnings as a loss.
bool ProfileStatsData::IsCancelledOrIncomplete(const json::Value& row) {
    const std::string status = Status(row);
    for (std::string_view word : {"cancel", "refund", "abort", "pending", "void", "incomplete"})
        if (Contains(status, word)) return true;
    return false;
}

// Words are tried before amounts, and the digits "1" and "0" must be the whole status, so a longer
// code containing them does not match.
MatchOutcome ProfileStatsData::ParseOutcome(const json::Value& row) {
    const std::string status = Status(row);
    if (Contains(status, "win") || status == "won" || status == "1") return MatchOutcome::Win;
    if (Contains(status, "draw") || Contains(status, "tie")) return MatchOutcome::Draw;
    if (Contains(status, "loss") || Contains(status, "lose") || status == "lost") return MatchOutcome::Loss;
    if (status == "0") return MatchOutcome::Loss;
    // An unknown or missing status is settled by the winnings: 50 is a win, while 0 or no amount
    // is a loss.
    return SafeDouble(row["Win_amount"], 0) > 0 ? MatchOutcome::Win : MatchOutcome::Loss;
}

// Brings different spellings to one label, so their wins are added up in one row. The seat count
// matters only when the name is missing.
std::string ProfileStatsData::NormalizeFormatName(std::string_view rawName, int seats) {
    const std::string_view name = engine::Trim(rawName);
    const std::string lower = engine::ToLower(name);
    if (lower.empty() || lower == "null") return seats == 4 ? "4-Player Ludo" : "Classic Ludo";
    // Tested ahead of "classic", so a name holding both words counts as the timer game.
    if (Contains(lower, "timer")) return "Timer Ludo";
    if (Contains(lower, "classic") || lower == "ludo") return "Classic Ludo";
    if (Contains(lower, "carrom")) return "Carrom";
    if (Contains(lower, "cricket")) return "Hand Cricket";
    // An unrecognised name keeps its own capitals and loses only the outer spaces.
    return std::string(name);
}

float ProfileStatsData::WinRatePercent() const {
    // Also prevents a division by zero. With 3 wins in 4 games the result is 75.
    if (!hasConsistentStats || totalGames <= 0) return 0;
    return std::clamp(static_cast<float>(totalWins) * 100.0f / static_cast<float>(totalGames), 0.0f, 100.0f);
}

ProfileStatsData ProfileStatsData::FromCachedPrefs() {
    ProfileStatsData d;
    d.displayName = Prefs::GetString("PlayerName", "Player");
    d.playerId = Prefs::GetString("PID", kDash);
    d.avatarUrl = Prefs::GetString("pic_url", "");
    d.totalGames = Prefs::GetInt("GamePlayed", 0);
    d.totalWins = Prefs::GetInt("total_win", 0);
    if (auto coins = ParseLenient(Prefs::GetString("Coins", "0"))) d.walletBalance = *coins;
    const auto& gm = GameManager::Instance();
    // Values held by the running game take precedence over stored ones, but only when filled: an
    // empty name or an amount of 0 leaves the stored value in place.
    if (gm.nameMy && !gm.nameMy->empty()) d.displayName = *gm.nameMy;
    if (gm.TotalCoins > 0) d.walletBalance = gm.TotalCoins;
    if (gm.playertotalwinamount > 0) d.totalWinnings = gm.playertotalwinamount;
    if (engine::Trim(d.displayName).empty()) d.displayName = "Player";
    if (engine::Trim(d.playerId).empty()) d.playerId = std::string(kDash);
    // Five wins in three games cannot both be right, so both counts are dropped. No games at all
    // is flagged the same way, as there is nothing to work a rate from.
    if (d.totalGames < d.totalWins || d.totalGames <= 0) {
        d.hasConsistentStats = false;
        d.totalGames = d.totalWins = 0;
    }
    return d;
}

void ProfileStatsData::ApplyDetailsJson(const json::Value& player) {
    if (!player.Exists() || player.IsNull()) return;
    UsableText(player["username"], displayName);
    UsableText(player["playerid"], playerId);
    UsableText(player["photo"], avatarUrl);
    // Counts taken from real matches are more exact than this summary and are kept once present.
    if (!hasHistoryData) {
        const int games = SafeInt(player["GamePlayed"], 0);
        const int w2 = SafeInt(player["twoPlayWin"], 0), w4 = SafeInt(player["FourPlayWin"], 0);
        const int wh = SafeInt(player["hg_win"], 0);
        const int l2 = SafeInt(player["twoPlayloss"], 0), l4 = SafeInt(player["FourPlayloss"], 0);
        // In 64 bits: huge counts must not overflow into a consistent-looking sum.
        const long long wins = static_cast<long long>(w2) + w4 + wh;
        // With 4, 3 and 1 wins the sum is 8: 10 games accept it, while 7 games contradict it and
        // all the counts are reset.
        if (games < wins) {
            totalGames = totalWins = totalLosses = 0;
            hasConsistentStats = false;
        } else {
            totalGames = games;
            // wins is no larger than games here, so it fits an int.
            totalWins = static_cast<int>(wins);
            // Capped at the games played: 6 and 5 losses in 10 games are stored as 10.
            totalLosses = static_cast<int>(std::min<long long>(static_cast<long long>(l2) + l4, games));
            hasConsistentStats = true;
            // Filled only when empty, so applying a second record does not list the formats twice.
            if (formatWins.empty()) {
                // The classic row stays even with 0 wins unless there are four-player wins, so the
                // list is never left empty here.
                if (w2 > 0 || w4 == 0) formatWins.push_back({"Classic Ludo", w2});
                if (w4 > 0) formatWins.push_back({"4-Player Ludo", w4});
                if (wh > 0) formatWins.push_back({"Hand Cricket", wh});
            }
        }
    }
    // The amounts are taken whether or not history is present, and a missing one becomes 0, unlike
    // the texts above.
    totalWinnings = SafeDouble(player["game_win_amount"], 0);
    walletBalance = SafeDouble(player["playcoin"], 0);
}

// Recounts everything from the rows, which must come newest first: the first ones fill the recent
// results and the current streak.
void ProfileStatsData::ApplyGameHistoryJson(const json::Value& gamedata) {
    recentMatches.clear();
    currentStreak = bestStreak = 0;
    // Without rows only the history part is cleared. The totals stay, and the next player record
    // may set them again.
    if (!gamedata.Exists() || gamedata.IsNull() || gamedata.size() == 0 || !gamedata.IsArray()) {
        hasHistoryData = false;
        return;
    }
    std::set<std::string> seen;  // lower-cased keys
    std::map<std::string, size_t> slot;  // lower-cased label -> index in labels
    std::vector<FormatWinStat> labels;
    int games = 0, wins = 0, losses = 0, run = 0;
    // True until the first match that is not a win; only wins before it belong to the current
    // streak.
    bool leading = true;
    for (const json::Value& row : gamedata.items()) {
        if (!row.Exists() || row.IsNull() || IsCancelledOrIncomplete(row)) continue;
        std::string key = row["id"].AsString();
        // Rows without an id are told apart by room and time joined with a bar, so two matches in
        // one room stay separate.
        if (key.empty() || key == "null") key = row["roomcode"].AsString() + "|" + row["playtime"].AsString();
        // A repeated row is skipped before anything is counted; ids "A1" and "a1" are the same
        // match.
        if (!seen.insert(engine::ToLower(key)).second) continue;
        const MatchOutcome outcome = ParseOutcome(row);
        // Cancelled and repeated rows never get this far, so they take no place among the recent
        // results.
        if (recentMatches.size() < kRecentCount) recentMatches.push_back(outcome);
        ++games;
        switch (outcome) {
            case MatchOutcome::Win: {
                ++run;
                // Win, win, loss, win, win, win gives a current streak of 2 and a best streak of
                // 3.
                if (leading) currentStreak = run;
                bestStreak = std::max(bestStreak, run);
                ++wins;
                std::string label = NormalizeFormatName(row["game_name"].AsString(), SafeInt(row["seat_limit"], 0));
                // labels.size() is the index the new entry will get if the label is new; otherwise
                // emplace keeps the existing index. The key is made before label is moved from.
                auto [at, added] = slot.emplace(engine::ToLower(label), labels.size());
                if (added) labels.push_back({std::move(label), 0});
                ++labels[at->second].wins;
                break;
            }
            case MatchOutcome::Loss:
                ++losses;
                leading = false;
                run = 0;
                break;
            // A draw ends the streak but is neither won nor lost, so wins and losses may add up to
            // less than games.
            case MatchOutcome::Draw:
            case MatchOutcome::None:
                leading = false;
                run = 0;
                break;
        }
    }
    // Wins and games were counted from the same rows, so wins cannot exceed games.
    hasConsistentStats = true;
    totalGames = games;
    totalWins = wins;
    totalLosses = losses;
    // If all rows were skipped there is no history to show, even though the list was not empty.
    hasHistoryData = games > 0;
    // Most wins first. The stable sort leaves formats with equal wins in the order they were first
    // met.
    std::stable_sort(labels.begin(), labels.end(), [](const auto& a, const auto& b) { return a.wins > b.wins; });
    formatWins = std::move(labels);
}

}  // namespace orvistar::ui::profile
