/*
 * Fills one league's screen in two stages: its details first, then its prize table and
 * leaderboard. getLeagueDetails keeps the id in lid and in GameManager and starts Details, which
 * writes the labels and, once its reply is read, calls Pool and Rank; both take the league from
 * lid. The order matters because OwnRow, called back by the leaderboard, compares the player's
 * used chances with the status and total chances Details has stored.
 */
#include "app/lobby/match_details.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogError;

namespace {

// Null when the row is missing or has too few children, so a row without that label is simply left
// unfilled.
engine::Text* ChildText(GameObject* row, int index) {
    if (!row || index >= row->childCount()) return nullptr;
    return row->GetChild(index)->GetComponentInChildren<engine::Text>(true);
}

}  // namespace

// The ends are compared as text: "3" and "3" give one rank, but "3" and "03" would give a range.
std::string MatchDetails::RankText(const std::string& from, const std::string& to) {
    return from == to ? "Rank " + from : "Rank " + from + " To " + to;
}

void MatchDetails::Start() { GameManager::Instance().isLeague = true; }

void MatchDetails::getLeagueDetails(const engine::Text* leagueid) {
    getLeagueDetails(leagueid ? leagueid->text() : std::string());
}

void MatchDetails::getLeagueDetails(const std::string& leagueId) {
    lid = leagueId;
    GameManager::Instance().league_id = leagueId;
    // Without this, an earlier league's late reply could overwrite the labels of the league now
    // shown.
    if (details_.IsRunning()) StopCoroutine(details_);
    details_ = StartCoroutine(Details(leagueId));
}

engine::Routine MatchDetails::Details(std::string leagueId) {
    http::Response reply =
        co_await http::Send(http::Request::PostForm(api::Url(DetailsPath), LeagueLeaderboard::LeagueForm(leagueId)));
    if (!api::Succeeded(reply)) {
        LogError("[LEAGUE] Details failed: " + api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    auto& gm = GameManager::Instance();
    // With several entries the last one wins; with none, the earlier values stay and both lists
    // still load.
    for (const auto& league : parsed.value["leaguedetails"].items()) {
        SetText(starttime, league["start_time"].AsString());
        SetText(endtime, league["end_time"].AsString());
        SetText(resulttime, league["result_time"].AsString());
        SetText(totalspots, league["total_spots"].AsString());
        SetText(joined, league["joined"].AsString());
        league_entry = league["entry_fee"].AsInt();
        gm.payoutCoins = league_entry;
        SetText(dialofentryfee, "₹ " + std::to_string(league_entry));
        gm.Leagueprizepool = league["prizepool"].AsString();
        gm.leagechances = league["total_chances"].AsInt();
        status_league = league["status"].AsInt();
    }
    Pool();
    Rank();
}

void MatchDetails::Pool() {
    if (pool_.IsRunning()) StopCoroutine(pool_);
    pool_ = StartCoroutine(LoadPool(lid));
}

engine::Routine MatchDetails::LoadPool(std::string leagueId) {
    if (auto* holder = cricketlistitemHolder.get()) MyExtension::ClearChildren(holder);
    http::Response reply =
        co_await http::Send(http::Request::PostForm(api::Url(PoolPath), LeagueLeaderboard::LeagueForm(leagueId)));
    if (!api::Succeeded(reply)) {
        LogError("[LEAGUE] Prize table failed: " + api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    // Looked up again because the holder may have been destroyed while the request was waiting.
    auto* holder = cricketlistitemHolder.get();
    if (!holder || !cricketlistitemprefab) co_return;
    for (const auto& prize : parsed.value["leaguepool"].items()) {
        auto* row = cricketlistitemprefab(holder);
        if (!row) continue;
        if (auto* rank = ChildText(row, 0))
            rank->SetText(RankText(prize["rank_from"].AsString(), prize["rank_to"].AsString()));
        if (auto* amount = ChildText(row, 1)) amount->SetText("₹ " + prize["prize_amount"].AsString());
    }
}

void MatchDetails::Rank() {
    leaderboard_.holder = ranklistitemHolder;
    leaderboard_.row = ranklistitemprefab;
    // The callback may come after this screen is gone; the reference then yields null and the row
    // is ignored.
    engine::Ref<MatchDetails> self(this);
    leaderboard_.Load(*this, lid, [self](const json::Value& row) {
        if (auto* s = self.get()) s->OwnRow(row);
    });
}

void MatchDetails::OwnRow(const json::Value& row) {
    auto& gm = GameManager::Instance();
    const int used = row["chances_used"].AsInt();
    const bool mayPlay = status_league == RunningStatus && used < gm.leagechances;
    // Only a real number equal to 0 counts as a first game; a row without a numeric chances_used
    // gets Play Again if it may play at all.
    const bool firstGame = row["chances_used"].IsNumber() && row["chances_used"].AsDouble(-1) == 0;
    // With status 1 and 3 chances: 0 used shows Play, 1 or 2 used shows Play Again, 3 used shows
    // neither and leaves isLeagefirstgame as it was.
    if (mayPlay && firstGame) {
        SetActive(PlayButton, true);
        SetActive(PlayAgainButton, false);
        gm.isLeagefirstgame = true;
    } else if (mayPlay) {
        SetActive(PlayButton, false);
        SetActive(PlayAgainButton, true);
        gm.isLeagefirstgame = false;
    } else {
        SetActive(PlayButton, false);
        SetActive(PlayAgainButton, false);
    }
    SetText(chancesused, std::to_string(used) + "/" + std::to_string(gm.leagechances));
    Log("Total Chance " + std::to_string(gm.leagechances) + " Chances Used " + std::to_string(used));
}

}  // namespace orvistar
