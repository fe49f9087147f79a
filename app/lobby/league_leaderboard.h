#pragma once
// The leaderboard of one league ("api/player/getleagueusers"), as the league
// details screen and the hand-cricket result window list it: one row per
// player or bot in rank order, the top three marked, the player's own row
// in the template's colour, the pictures downloaded into the rows, and the
// bots' names left in GameManager.leaguebotsName.
//
// Row template: child 0 the picture image (its child 0 the top-three
// marker), child 1 the name, child 2 emptied, child 3 the points, child 4
// the rank ("#1").
//
// One load runs at a time per list: a new one stops the running one, and
// every load clears the list first, so rows are never doubled. The routines
// belong to the owner component and end with it. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"

namespace engine {
class Sprite;
}

namespace orvistar {

class LeagueLeaderboard {
public:
    static constexpr std::string_view UsersPath = "api/player/getleagueusers";
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;
    // The player's own row ("player_id" equal to "PID").
    using OwnRow = std::function<void(const engine::json::Value& row)>;

    engine::Ref<engine::GameObject> holder;
    RowTemplate row;

    void Load(engine::Component& owner, std::string leagueId, OwnRow ownRow = nullptr);
    bool loading() const { return running_.IsRunning(); }

    // The form of the three league requests: "matchid" and "playerid".
    static engine::http::Fields LeagueForm(const std::string& leagueId);

    // Downloads the picture at `url`; `done` gets a sprite of the whole
    // picture (pivot at the lower left), or nothing when it failed (logged).
    static engine::Routine LoadPro_pic(std::string url, std::function<void(std::shared_ptr<engine::Sprite>)> done);

private:
    static engine::Routine Fetch(engine::Ref<engine::Component> owner, engine::Ref<engine::GameObject> holder,
                                 RowTemplate row, std::string leagueId, OwnRow ownRow);
    engine::Coroutine running_;
    engine::Ref<engine::Component> owner_;
};

}  // namespace orvistar
