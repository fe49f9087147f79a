#pragma once
// The hand-cricket league list ("api/player/getleague"): the leagues of one
// state (0 upcoming, 1 running, 3 finished) and game code, each with its
// prize pool, fee, first prize, a fill bar of joined spots and the spots
// left; finished leagues only when the player joined them. JoinNow joins the
// league named by the scene's LeagueID for that league's own entry fee
// ("api/join/handleague", with the player's token) and shows the upcoming
// leagues again once the back-end charged it.
//
// Row template: child 1 the league id; under child 0: child 0's first child
// the prize pool, child 1's the fee, child 2 three texts (first prize, first
// prize + " %", " League Match"), child 3 a ProgressBar, child 4 the spots
// left, child 5 the spots, child 6 shown while not joined, child 7 once
// joined; an optional child "Join" with a Button that selects the row and
// joins, and "Details" that selects it and opens the details screen.
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class MatchDetails;

class CricketLeague : public engine::Component {
public:
    static constexpr std::string_view ListPath = "api/player/getleague";
    static constexpr std::string_view JoinPath = "api/join/handleague";
    static constexpr int UpcomingStatus = 0, RunningStatus = 1, FinishedStatus = 3;
    static constexpr int DefaultGame = 2;
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- state ----
    int type = DefaultGame;  // game code of the last tab
    int status = UpcomingStatus;  // state of the last tab
    engine::Ref<engine::GameObject> ritem;

    // ---- scene objects ----
    engine::Ref<engine::GameObject> cricketlistitemHolder;
    RowTemplate cricketlistitemprefab;
    engine::Ref<engine::GameObject> NodataFound;
    engine::Ref<engine::Text> LeagueID;
    engine::Ref<engine::GameObject> detailsScreen;  // shown by a row's Details
    engine::Ref<MatchDetails> details;

    void Start() override;
    void UpComing(int game);
    void Onging(int game);
    void Finished(int game);
    void JoinNow();

    // Percent of spots joined, rounded up; an empty bar for 0 joined or no spots.
    static int FillPercent(long long joined, long long totalSpots);
    bool loading() const { return list_.IsRunning(); }

private:
    void Load(int state, int game);
    engine::Routine GetList(int state, int game);
    void FillRow(engine::GameObject* row, const engine::json::Value& league);
    engine::Routine Join(std::string leagueId, std::string fee);
    void Select(const std::string& leagueId, const std::string& fee);

    engine::Coroutine list_;
    bool joining_ = false;
    // Entry fees of the listed leagues by id, so a join charges its own row's fee.
    std::unordered_map<std::string, std::string> fees_;
};

}  // namespace orvistar
