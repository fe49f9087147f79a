#pragma once
// One leaderboard reply: the ranked players of a country, the podium of
// three and the player's own standing. Plain records; Parse never fails
// (a missing root gives an empty payload).
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/json/json.h"

namespace orvistar::ui::leaderboard {

struct LeaderboardEntry {
    int rank = 0;  // 1-based
    std::string playerId;
    std::string username;
    std::string photoUrl;
    std::string wincoin;  // as the back-end sent it
    int playedGames = 0;
};

struct LeaderboardMe {
    int rank = 0;  // 0 = unranked
    std::string playerId, username, photoUrl, wincoin;
    int playedGames = 0;
    double todayWinnings = 0;
};

using EntryPtr = std::shared_ptr<const LeaderboardEntry>;

struct LeaderboardPayload {
    std::string country;
    int totalPlayers = 0;
    std::vector<EntryPtr> entries;  // reply order
    std::vector<EntryPtr> podium;  // at most three; without "podium" the first entries themselves
    std::optional<LeaderboardMe> me;

    static LeaderboardPayload Parse(const engine::json::Value& root);
    static LeaderboardEntry ParseEntry(const engine::json::Value& node, int fallbackRank);
};

}  // namespace orvistar::ui::leaderboard
