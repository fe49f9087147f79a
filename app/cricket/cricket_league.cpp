/*
 * Shows one tab of leagues at a time and joins a league on request. Each tab method goes through
 * Load, which replaces the running list coroutine; its reply rebuilds both the rows and a map from
 * league id to entry fee. A row's button writes its id into the LeagueID label, and JoinNow reads
 * the id back from there and takes the fee from the map. After a confirmed charge the coin balance
 * is stored and the upcoming tab is loaded again, which brings fresh rows and fees.
 */
#include "app/cricket/cricket_league.h"

#include <cmath>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/progress_bar.h"
#include "app/lobby/ludo_contest.h"
#include "app/lobby/match_details.h"
#include "app/lobby/my_extension.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

// Accepts a null parent and gives null for a bad index, so look-ups can be nested without a test
// at each level.
GameObject* ChildAt(GameObject* go, int index) {
    if (!go || index < 0 || index >= go->childCount()) return nullptr;
    return go->GetChild(index);
}

engine::Text* TextOf(GameObject* go) { return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr; }

// Goes two levels down: the text is sought under the first child of the given object, not under
// the object itself.
void SetFirstText(GameObject* go, const std::string& text) {
    if (auto* t = TextOf(ChildAt(go, 0))) t->SetText(text);
}

}  // namespace

// Rounding up keeps a barely filled league visible: 1 of 1000 gives 1, and 1 of 3 gives 34. More
// joined than spots, such as 12 of 10, is held at 100.
int CricketLeague::FillPercent(long long joined, long long totalSpots) {
    if (joined <= 0 || totalSpots <= 0) return 0;
    const double percent = std::ceil(static_cast<double>(joined) / static_cast<double>(totalSpots) * 100.0);
    return percent > 100 ? 100 : static_cast<int>(percent);
}

void CricketLeague::Start() { UpComing(DefaultGame); }

void CricketLeague::UpComing(int game) { Load(UpcomingStatus, game); }
void CricketLeague::Onging(int game) { Load(RunningStatus, game); }
void CricketLeague::Finished(int game) { Load(FinishedStatus, game); }

void CricketLeague::Load(int state, int game) {
    // The game code is remembered because Join loads the upcoming leagues of this same game after
    // a charge.
    type = game;
    status = state;
    // Stopping the earlier request keeps a slow reply for the previous tab from adding its rows to
    // this one.
    if (list_.IsRunning()) StopCoroutine(list_);
    list_ = StartCoroutine(GetList(state, game));
}

engine::Routine CricketLeague::GetList(int state, int game) {
    if (auto* holder = cricketlistitemHolder.get()) MyExtension::ClearChildren(holder);
    auto request = http::Request::PostForm(
        api::Url(ListPath),
        {{"status", std::to_string(state)}, {"game", std::to_string(game)}, {"playerid", Prefs::GetString("PID", "")}});
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogError("[CRICKET] League list failed: " + api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const auto& leagues = parsed.value["leaguelist"];
    if (NodataFound) NodataFound->SetActive(leagues.items().empty());
    // Emptied before the refill, so a league missing from the new reply can no longer be joined.
    fees_.clear();
    auto* holder = cricketlistitemHolder.get();
    if (!holder || !cricketlistitemprefab) co_return;
    for (const auto& league : leagues.items()) {
        const auto& isJoined = league["is_joined"];
        const auto& leagueStatus = league["status"];
        // Drops finished leagues that the player did not join. Both fields must be JSON numbers
        // for this; a league with another type in either field stays listed.
        if (isJoined.IsNumber() && isJoined.AsInt(-1) == 0 && leagueStatus.IsNumber() && leagueStatus.AsInt(-1) == 3)
            continue;
        // Recorded before the row is made, so the fee is known even if the template gives no row.
        // If an id comes twice, the later fee stands.
        fees_[league["league_id"].AsString()] = league["entry_fee"].AsString();
        if (auto* row = cricketlistitemprefab(holder)) FillRow(row, league);
    }
}

void CricketLeague::FillRow(GameObject* row, const json::Value& league) {
    const std::string id = league["league_id"].AsString();
    const std::string fee = league["entry_fee"].AsString();
    // Overwritten by each row, so after a load it refers to the last one filled.
    ritem = engine::Ref<GameObject>(row);
    if (auto* t = TextOf(ChildAt(row, 1))) t->SetText(id);
    auto* body = ChildAt(row, 0);
    SetFirstText(ChildAt(body, 0), "₹ " + league["prizepool"].AsString());
    SetFirstText(ChildAt(body, 1), "₹ " + fee);
    if (auto* prizes = ChildAt(body, 2)) {
        const std::string first = league["firstprize"].AsString();
        if (auto* t = TextOf(ChildAt(prizes, 0))) t->SetText("₹ " + first);
        if (auto* t = TextOf(ChildAt(prizes, 1))) t->SetText(first + " %");
        if (auto* t = TextOf(ChildAt(prizes, 2))) t->SetText(" League Match");
    }
    const long long spots = league["total_spots"].AsInt64();
    const long long joined = league["joined"].AsInt64();
    if (auto* bar = ChildAt(body, 3) ? ChildAt(body, 3)->GetComponent<ProgressBar>() : nullptr)
        bar->SetBarValue(static_cast<float>(FillPercent(joined, spots)));
    if (auto* t = TextOf(ChildAt(body, 4))) t->SetText(std::to_string(spots - joined) + " Spots Left");
    if (auto* t = TextOf(ChildAt(body, 5))) t->SetText(std::to_string(spots) + " Spots");
    // One flag drives both objects, so a row shows either its open or its joined part, not both.
    const bool notJoined = league["is_joined"].AsInt() < 1;
    if (auto* open = ChildAt(body, 6)) open->SetActive(notJoined);
    if (auto* done = ChildAt(body, 7)) done->SetActive(!notJoined);
    Log("status " + league["status"].AsString());

    // The handlers outlive the parsed reply, so they hold copies of the id and fee, and a Ref that
    // is tested before use in case this component is gone.
    engine::Ref<CricketLeague> self(this);
    if (auto* join = row->FindChild("Join"))
        if (auto* button = join->GetComponent<engine::Button>())
            button->onClick.AddListener(
                [self, id, fee] {
                    if (auto* s = self.get()) {
                        // Select has to come first, because JoinNow learns the league only from
                        // the label that Select writes.
                        s->Select(id, fee);
                        s->JoinNow();
                    }
                },
                "JoinNow");
    if (auto* open = row->FindChild("Details"))
        if (auto* button = open->GetComponent<engine::Button>())
            button->onClick.AddListener(
                [self, id, fee] {
                    auto* s = self.get();
                    if (!s) return;
                    s->Select(id, fee);
                    if (s->detailsScreen) s->detailsScreen->SetActive(true);
                    if (auto* d = s->details.get()) d->getLeagueDetails(id);
                },
                "getLeagueDetails");
}

void CricketLeague::Select(const std::string& leagueId, const std::string& fee) {
    if (LeagueID) LeagueID->SetText(leagueId);
    int value = 0;
    // An unreadable fee leaves the earlier "EN" value in place. The join does not depend on it.
    if (ParseContestInt(fee, value)) Prefs::SetInt("EN", value);
}

void CricketLeague::JoinNow() {
    const std::string id = LeagueID ? LeagueID->text() : std::string();
    const auto found = fees_.find(id);
    int fee = 0;
    // The charge is the listed league's own fee, never whatever "EN" holds.
    if (found == fees_.end() || !ParseContestInt(found->second, fee) || fee < 0) {
        LogError("[CRICKET] League join refused: league \"" + id + "\" is not listed with a readable entry fee.");
        return;
    }
    // A second tap while a join is still out is dropped, so it cannot send a second charge.
    if (joining_) return;
    StartCoroutine(Join(id, std::to_string(fee)));
}

engine::Routine CricketLeague::Join(std::string leagueId, std::string fee) {
    joining_ = true;
    auto request =
        api::WithBearer(http::Request::PostForm(
                            api::Url(JoinPath),
                            {{"league_id", leagueId}, {"playerid", Prefs::GetString("PID", "")}, {"bidamount", fee}}),
                        Prefs::GetString("JWT", ""));
    http::Response reply = co_await http::Send(std::move(request));
    // Cleared before the reply is examined, so each of the exits below leaves the player able to
    // try again.
    joining_ = false;
    if (!api::Succeeded(reply)) {
        LogError("[CRICKET] League join failed: " + api::FailureText(reply));
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const auto& notice = parsed.value["notice"];
    // A successful HTTP reply is not enough: the charge counts only when the notice has exactly
    // this text.
    if (!notice.IsString() || notice.AsString() != "Coin Updated") {
        LogError("[CRICKET] League join refused: " + reply.body);
        co_return;
    }
    Log("Entry Charged !");
    // The balance comes from the reply; without a readable total the stored number is kept.
    Prefs::SetInt("Coins", parsed.value["totalcoin"].AsInt(Prefs::GetInt("Coins", 0)));
    Prefs::Save();
    UpComing(type);
}

}  // namespace orvistar
