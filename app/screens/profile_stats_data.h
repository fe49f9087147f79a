#pragma once
// The figures of the profile screen: first what the device holds (the
// preferences and GameManager), then the player-details reply, then the
// statistics computed from the game history (streaks, the last five
// results, wins per game format). A plain record, one per showing of the
// screen; the readers never fail: unusable values count as their fallback.
#include <string>
#include <string_view>
#include <vector>

#include "engine/json/json.h"

namespace orvistar::ui::profile {

enum class MatchOutcome { None = 0, Win = 1, Loss = 2, Draw = 3 };

struct FormatWinStat {
    std::string label;  // display name of a game format
    int wins = 0;
};

struct ProfileStatsData {
    static constexpr int kRecentCount = 5;

    std::string displayName = "Player";
    std::string playerId = "\xE2\x80\x94";  // —
    std::string avatarUrl;
    bool hasProgression = false;
    std::string rankLabel = "Unranked";
    int level = 0, currentXp = 0, requiredXp = 0;
    bool hasConsistentStats = true;
    int totalGames = 0, totalWins = 0, totalLosses = 0;
    double totalWinnings = 0;
    double walletBalance = 0;
    bool hasHistoryData = false;
    int currentStreak = 0, bestStreak = 0;
    std::vector<MatchOutcome> recentMatches;  // most recent first, at most kRecentCount
    std::vector<FormatWinStat> formatWins;
    bool hasAchievements = false;
    int unlockedMedals = 0, totalMedals = 0;
    bool hasClubSystem = false;

    // A new record from "PlayerName", "PID", "pic_url", "GamePlayed",
    // "total_win", "Coins" and GameManager's name, balance and winnings.
    static ProfileStatsData FromCachedPrefs();
    // Merges one player-details object; a missing or null one changes nothing.
    void ApplyDetailsJson(const engine::json::Value& player);
    // Recomputes the game statistics from the history rows, newest first.
    void ApplyGameHistoryJson(const engine::json::Value& gamedata);

    static bool IsCancelledOrIncomplete(const engine::json::Value& row);
    static MatchOutcome ParseOutcome(const engine::json::Value& row);
    static std::string NormalizeFormatName(std::string_view rawName, int seats);
    static int SafeInt(const engine::json::Value& node, int fallback);
    static double SafeDouble(const engine::json::Value& node, double fallback);

    // 0 without consistent totals or games; else wins x 100 / games, 0..100.
    float WinRatePercent() const;
};

}  // namespace orvistar::ui::profile
