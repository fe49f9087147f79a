/*
 * Starts one coroutine per back-end call of a match, so a caller gets control back before the
 * reply is in. JoinFees hands its outcome to a callback, WinAmount goes on to the match history
 * once the credit is confirmed, and the remaining posts only log a failure. Fee, token and balance
 * come from the preferences, opponents and league from GameManager. The charge and the credit both
 * overwrite the stored "Coins" with the total the back-end reports.
 */
#include "app/cricket/hand_cricket_requests.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_result_requests.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

// The result forms of resultapi carry the token already when one is stored.
http::Request Bearer(http::Request request) { return api::WithBearer(std::move(request), Prefs::GetString("JWT", "")); }

}  // namespace

// Either mark is enough. The id may be absent, so it is tested before the search, which is
// case-sensitive and matches anywhere: "BOT7" counts, "bot7" does not. The flag list may be empty
// and then counts as no bot.
bool HandCricketRequests::OpponentIsBot() {
    const auto& gm = GameManager::Instance();
    const auto& id = gm.opponentsIDs[0];
    return (id && id->find("BOT") != std::string::npos) || (!gm.opponentsIsBot.empty() && gm.opponentsIsBot[0]);
}

int HandCricketRequests::EntryFee() { return Prefs::GetInt("EN", 0); }

// ---- entry charge ----

void HandCricketRequests::JoinFees(std::function<void(bool)> done) { StartCoroutine(Charge(std::move(done))); }

// `done` is taken by value because the coroutine outlives the JoinFees call that passed it in.
engine::Routine HandCricketRequests::Charge(std::function<void(bool)> done) {
    const auto& gm = GameManager::Instance();
    // A league match with id "57" is filed as "Played a Leage Match  ID#57"; without an id the
    // prefix goes out alone.
    const std::string status =
        gm.isLeague ? std::string(LeagueStatusPrefix) + gm.league_id.value_or("") : std::string(HeadToHeadStatus);
    auto request = Bearer(http::Request::PostForm(
        api::Url(JoinPath),
        {{"playerid", resultapi::LocalPlayerId()}, {"bidamount", std::to_string(EntryFee())}, {"status", status}}));
    http::Response reply = co_await http::Send(std::move(request));
    bool charged = false;
    if (!api::Succeeded(reply)) {
        LogError("[CRICKET] Entry charge failed: " + api::FailureText(reply));
    } else {
        // A successful HTTP reply is not yet a charge: only a string "notice" equal to
        // ChargedNotice counts, so a refusal sent with a success status still ends as false.
        const auto parsed = engine::json::Parse(reply.body);
        const auto& notice = parsed.value["notice"];
        charged = notice.IsString() && notice.AsString() == ChargedNotice;
        if (charged) {
            Log("Entry Charged !");
            // The balance already stored is the fallback when the reply has no usable total.
            Prefs::SetInt("Coins", parsed.value["totalcoin"].AsInt(Prefs::GetInt("Coins", 0)));
            Prefs::Save();
        } else {
            LogError("[CRICKET] Entry charge refused: " + reply.body);
        }
    }
    // Called last on every path, so a callback told true already finds the new balance in "Coins".
    if (done) done(charged);
}

// ---- prize credit and history ----

void HandCricketRequests::WinAmount(std::int64_t win) { StartCoroutine(Credit(win)); }

// The fee here is payoutCoins, not preference "EN". With a prize of 180 and a fee of 100 the
// credit posts winamount 80, while the history that follows reports the full 180.
engine::Routine HandCricketRequests::Credit(std::int64_t win) {
    const int fee = GameManager::Instance().payoutCoins;
    const std::int64_t credited = resultapi::WinGain(win, fee);
    Log("winamount-->" + std::to_string(credited));
    resultapi::WinStatus form;
    form.playerid = resultapi::LocalPlayerId();
    form.entrycoin = std::to_string(fee);
    form.winamount = std::to_string(credited);
    form.wintype = "twoplayerwin";
    http::Response reply = co_await http::Send(resultapi::WinStatusRequest(form, resultapi::HandStatusPath));
    if (!api::Succeeded(reply)) {
        LogError("Error: the prize credit failed: " + api::FailureText(reply));
        co_return;
    }
    // Two separate gates: the request must succeed and the reply must confirm the credit. Failing
    // either ends the routine, so no win is written to the history for a prize that was not
    // confirmed.
    const auto answer = resultapi::ReadWinReply(reply.body);
    if (!answer.credited) {
        LogError("[CRICKET] Prize credit not confirmed: " + reply.body);
        co_return;
    }
    Log("Won Amount added !");
    // Without a total in the reply the stored balance stays as it was.
    if (answer.totalcoin) Prefs::SetInt("Coins", *answer.totalcoin);
    Prefs::Save();
    LeaveHistory(win, true);
}

// `a` true files a win, false a loss. With a fee of 50, a win of 90 sends Win_amount 90 and
// loss_amount 0; a loss sends 0 and 50.
void HandCricketRequests::LeaveHistory(std::int64_t won, bool a) {
    auto& gm = GameManager::Instance();
    // Set before the request goes out, so it tells that the history was started, not that the
    // back-end took it.
    gm.Historycalled = true;
    // Stores `won` for a loss as well, although the form then sends 0.
    Prefs::SetInt("WINAMT", static_cast<int>(won));
    const std::string fee = std::to_string(EntryFee());
    resultapi::History form;
    form.playerid = resultapi::LocalPlayerId();
    form.status = a ? "win" : "loss";
    form.bid_amount = fee;
    form.Win_amount = a ? std::to_string(won) : "0";
    form.loss_amount = a ? "0" : fee;
    form.seat_limit = "2";
    form.game_name = std::string(GameName);
    form.oppo1 = gm.opponentsNames[0].value_or("");
    form.oppo2 = gm.Name2;
    form.oppo3 = gm.Name3;
    form.extra.emplace_back("isOpponentBot", OpponentIsBot() ? "1" : "0");
    StartCoroutine(Fire(resultapi::HistoryRequest(form), "match history"));
}

// ---- league points ----

void HandCricketRequests::UpdatePoints(int points) {
    // Without a league id the points are still posted, with an empty league.
    const std::string league = GameManager::Instance().league_id.value_or("");
    Log("LeagueID:#" + league + " Points:#" + std::to_string(points));
    StartCoroutine(Fire(resultapi::LeaguePointsRequest(resultapi::LeaguePointPath, resultapi::LocalPlayerId(),
                                                       std::to_string(points), league),
                        "league points"));
}

// Same form as UpdatePoints on the bot path, with the bot's name in the place of the player id.
void HandCricketRequests::UpdatePointsBot(const std::string& botName, int points) {
    const std::string league = GameManager::Instance().league_id.value_or("");
    Log("LeagueID:#" + league + " PointsBot:#" + std::to_string(points));
    StartCoroutine(
        Fire(resultapi::LeaguePointsRequest(resultapi::LeaguePointBotPath, botName, std::to_string(points), league),
             "bot league points"));
}

// Both parameters are by value: they must live on in the coroutine across the wait, after the
// caller's temporaries are gone.
engine::Routine HandCricketRequests::Fire(http::Request request, std::string what) {
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) LogError("[CRICKET] The " + what + " request failed: " + api::FailureText(reply));
}

}  // namespace orvistar
