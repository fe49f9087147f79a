#pragma once
// The league details screen: one league's times, spots, entry fee and
// chances ("api/player/getleaguedetails"), its prize table by rank
// ("api/player/getleaguepool") and its leaderboard (LeagueLeaderboard). The
// player's own leaderboard row decides whether the league may be played now
// (Play for the first game, Play Again for later ones, neither when the
// chances are used or the league is not running) and whether the game is the
// player's first, which a league match reads from GameManager with the
// league's id, fee, prize pool and chances.
//
// Requests are form posts with "matchid" and "playerid", no token, no
// time-out; a failed one is logged and the list stays as cleared. A newer
// load of a list replaces a running one. Main thread.
#include <functional>
#include <string>
#include <string_view>

#include "app/lobby/league_leaderboard.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class MatchDetails : public engine::Component {
public:
    static constexpr std::string_view DetailsPath = "api/player/getleaguedetails";
    static constexpr std::string_view PoolPath = "api/player/getleaguepool";
    static constexpr int RunningStatus = 1;
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- state ----
    std::string lid;
    int league_entry = 0;
    int status_league = 0;

    // ---- scene objects ----
    engine::Ref<engine::Text> starttime, endtime, resulttime, totalspots, joined, chancesused, dialofentryfee;
    engine::Ref<engine::GameObject> PlayButton, PlayAgainButton;
    engine::Ref<engine::GameObject> cricketlistitemHolder, ranklistitemHolder;
    RowTemplate cricketlistitemprefab, ranklistitemprefab;

    // `leagueid`'s text is the league to show.
    void getLeagueDetails(const engine::Text* leagueid);
    void getLeagueDetails(const std::string& leagueId);
    void Rank();
    void Pool();

    // "Rank 3" or "Rank 4 To 10".
    static std::string RankText(const std::string& from, const std::string& to);

    void Start() override;

private:
    engine::Routine Details(std::string leagueId);
    engine::Routine LoadPool(std::string leagueId);
    void OwnRow(const engine::json::Value& row);

    engine::Coroutine details_, pool_;
    LeagueLeaderboard leaderboard_;
};

}  // namespace orvistar
