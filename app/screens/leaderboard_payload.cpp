/*
 * Reads a JSON reply into plain records, replacing missing or badly typed numbers with 0 and some
 * missing texts with defaults. Parse builds the entries first, because the podium falls back to
 * sharing their pointers when the reply brings none of its own. ParseEntry serves both lists, with
 * the element's position standing in for a missing rank.
 */
#include "app/screens/leaderboard_payload.h"

#include <cmath>
#include <limits>

#include "app/screens/number_text.h"

namespace orvistar::ui::leaderboard {

namespace json = engine::json;

namespace {

// A JSON number or a text holding one; 0 otherwise.
double Number(const json::Value& node) {
    if (node.IsNumber()) return node.AsDouble(0);
    if (node.IsString()) return ParseLenient(node.AsString()).value_or(0);
    return 0;
}

// The number's whole part, within the int range.
int Whole(const json::Value& node) {
    // Cuts toward zero (3.9 gives 3, -3.9 gives -3) and clamps before the cast, since casting a
    // double outside the int range is undefined.
    const double value = std::trunc(Number(node));
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

std::string TextOr(const json::Value& node, const char* fallback) {
    // Only a missing or null node takes the fallback; an empty string stays empty.
    if (!node.Exists() || node.IsNull()) return fallback;
    return node.AsString();
}

}  // namespace

LeaderboardEntry LeaderboardPayload::ParseEntry(const json::Value& node, int fallbackRank) {
    LeaderboardEntry e;
    const int rank = Whole(node["rank"]);
    // A rank that is missing, unreadable, zero or negative becomes the 1-based position, so a
    // third element without a rank gets 3.
    e.rank = rank > 0 ? rank : fallbackRank;
    e.playerId = node["playerid"].AsString();
    e.username = TextOr(node["username"], "Player");
    e.photoUrl = TextOr(node["photo"], "");
    e.wincoin = TextOr(node["wincoin"], "0");
    e.playedGames = Whole(node["playedGames"]);
    return e;
}

LeaderboardPayload LeaderboardPayload::Parse(const json::Value& root) {
    LeaderboardPayload p;
    p.country = root["country"].AsString();
    p.totalPlayers = Whole(root["totalPlayers"]);
    const json::Value& list = root["leaderboard"];
    if (list.IsArray()) {
        int position = 0;
        for (const json::Value& element : list.items())
            p.entries.push_back(std::make_shared<const LeaderboardEntry>(ParseEntry(element, ++position)));
    }
    const json::Value& podium = root["podium"];
    // An empty "podium" array counts as none. Elements after the third are ignored.
    if (podium.IsArray() && podium.size() > 0) {
        for (size_t i = 0; i < podium.size() && i < 3; ++i)
            p.podium.push_back(
                std::make_shared<const LeaderboardEntry>(ParseEntry(podium[i], static_cast<int>(i) + 1)));
    } else {
        // These are the first entries in reply order, not sorted by rank, and they point to the
        // same records as the list.
        for (size_t i = 0; i < p.entries.size() && i < 3; ++i) p.podium.push_back(p.entries[i]);
    }
    const json::Value& me = root["me"];
    // An empty object leaves `me` unset, which makes the banner invite the player to join instead
    // of showing a standing.
    if (me.IsObject() && me.size() > 0) {
        LeaderboardMe m;
        m.rank = Whole(me["rank"]);
        m.playerId = me["playerid"].AsString();
        m.username = me["username"].AsString();
        m.photoUrl = TextOr(me["photo"], "");
        m.wincoin = TextOr(me["wincoin"], "0");
        m.playedGames = Whole(me["playedGames"]);
        m.todayWinnings = Number(me["todayWinnings"]);
        p.me = std::move(m);
    }
    return p;
}

}  // namespace orvistar::ui::leaderboard
