/*
 * Reports a finished match to the back-end: the win, the game history and league points. The
 * resultapi functions only turn values into requests and read replies, while LudoResultRequests
 * decides whether to send and runs each exchange as a routine. Win reports and history are claimed
 * before sending, the first through a flag in this object and the second through one in
 * GameManager, and a call that finds its flag set sends nothing. League points need no claim. A
 * credited win of the local player ends with the new balance stored under Coins.
 */
#include "app/ludo/ludo_result_requests.h"

#include <charconv>
#include <cmath>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;

namespace resultapi {

namespace {

// Results are tied to the player who claims them: the access token goes
// along whenever the player has one (older back-ends ignore the header).
http::Request Authorized(http::Request request) {
    // Read as each request is built, so a token that changed in the meantime is picked up; without
    // one the request goes out unchanged.
    std::string token = AuthSession::AccessToken();
    if (token.empty()) return request;
    return api::WithBearer(std::move(request), token);
}

// Accepts text only if the conversion consumes all of it and the value fits an int: "250" gives
// 250, while "250.0", "+250", "3000000000" and an empty text give nothing.
std::optional<int> WholeNumber(std::string_view text) {
    int value = 0;
    const char* end = text.data() + text.size();
    auto [ptr, ec] = std::from_chars(text.data(), end, value);
    if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
    return value;
}

}  // namespace

http::Request WinStatusRequest(const WinStatus& form, std::string_view path) {
    http::Fields fields;
    fields.emplace_back("playerid", form.playerid);
    // An unset entrycoin is left out of the form altogether, which differs from sending it as
    // empty or zero.
    if (form.entrycoin) fields.emplace_back("entrycoin", *form.entrycoin);
    fields.emplace_back("winamount", form.winamount);
    fields.emplace_back("status", form.status);
    fields.emplace_back("wintype", form.wintype);
    return Authorized(http::Request::PostForm(api::Url(path), std::move(fields)));
}

http::Request HistoryRequest(const History& form) {
    http::Fields fields = {
        {"playerid", form.playerid},     {"status", form.status},           {"bid_amount", form.bid_amount},
        {"Win_amount", form.Win_amount}, {"loss_amount", form.loss_amount}, {"seat_limit", form.seat_limit},
    };
    // game_name goes in exactly once, before oppo1 or after oppo3 depending on the flag;
    // LeaveHistory asks for the earlier place. Extra fields follow at the end in either case.
    if (form.gameNameFirst) fields.emplace_back("game_name", form.game_name);
    fields.emplace_back("oppo1", form.oppo1);
    fields.emplace_back("oppo2", form.oppo2);
    fields.emplace_back("oppo3", form.oppo3);
    if (!form.gameNameFirst) fields.emplace_back("game_name", form.game_name);
    for (const auto& field : form.extra) fields.push_back(field);
    return Authorized(http::Request::PostForm(api::Url(HistoryPath), std::move(fields)));
}

http::Request LeaguePointsRequest(std::string_view path, std::string playerid, std::string points,
                                  std::string leagueId) {
    http::Fields fields = {
        {"playerid", std::move(playerid)},
        {"points", std::move(points)},
        {"league_id", std::move(leagueId)},
    };
    return Authorized(http::Request::PostForm(api::Url(path), std::move(fields)));
}

// A prize of 180 with a fee of 100 gives 80; a prize of 80 with the same fee gives 0, not -20.
std::int64_t WinGain(std::int64_t prize, std::int64_t fee) { return prize > fee ? prize - fee : 0; }

// isSkillMode is tested first, so it decides the name when both flags are set.
std::string LudoGameName(const GameManager& gm) {
    if (gm.isSkillMode) return "Ludo Skill";
    if (gm.classicLudoMode) return "Ludo Classic";
    return "Ludo Timer";
}

// Win_amount carries the whole prize, while the win report carries the gain: for a prize of 180
// and a fee of 100 the history says 180 and the report 80. The fee here is the EN preference,
// whereas win reports use payoutCoins. In a league match all three amounts are "0".
History FinishHistory(const GameManager& gm, std::string status, int winAmount, std::string gameName) {
    const std::string fee = gm.isLeague ? "0" : std::to_string(engine::Prefs::GetInt("EN", 0));
    History form;
    form.playerid = LocalPlayerId();
    form.status = std::move(status);
    form.bid_amount = fee;
    form.Win_amount = gm.isLeague ? "0" : std::to_string(winAmount);
    form.loss_amount = fee;
    // Any type other than TwoPlayer counts as four seats here, while LeaveHistory sends an empty
    // text for a type that is neither of the two.
    form.seat_limit = gm.type == MyGameType::TwoPlayer ? "2" : "4";
    form.oppo1 = gm.Name1;
    form.oppo2 = gm.Name2;
    form.oppo3 = gm.Name3;
    form.game_name = std::move(gameName);
    return form;
}

std::string LocalPlayerId() { return engine::Prefs::GetString(AuthSession::PidKey, ""); }

// There are three outcomes: unreadable, with error set; readable but not credited, when notice is
// absent or differs from WinNotice; and credited. A credited reply with a bad totalcoin stays
// readable and credited but has no balance and sets error, so callers must check totalcoin as
// well.
WinReply ReadWinReply(std::string_view body) {
    WinReply out;
    auto parsed = engine::json::Parse(body);
    if (!parsed.ok || !parsed.value.IsObject()) {
        out.error = parsed.ok ? "the reply is not a JSON object" : parsed.error;
        return out;
    }
    out.readable = true;
    const auto& reply = parsed.value;
    out.credited = reply["notice"].IsString() && reply["notice"].AsString() == WinNotice;
    if (out.credited) {
        out.totalcoin = WholeNumber(reply["totalcoin"].AsDecimalText());
        // A balance below zero is no balance the wallet can hold.
        if (out.totalcoin && *out.totalcoin < 0) out.totalcoin.reset();
        if (!out.totalcoin) out.error = "\"totalcoin\" is not a whole number of 0 or more";
    }
    return out;
}

}  // namespace resultapi

namespace {

// The whole part of a prize handed over as a float; anything that is not a
// finite amount counts as 0.
std::int64_t WholePrize(float win) {
    // Has to come before the range test: comparisons with NaN are false, so NaN would pass that
    // test and reach the cast.
    if (!std::isfinite(win)) return 0;
    double whole = std::trunc(static_cast<double>(win));
    // Keeps the cast inside the 64-bit range; within these bounds a double also holds every whole
    // number exactly. A prize of 180.75 arrives here as 180.
    if (whole > 9.0e15 || whole < -9.0e15) return 0;
    return static_cast<std::int64_t>(whole);
}

// The gain over the entry fee that a prize of `win` credits, logged with
// the prize and the fee.
std::int64_t LoggedWinGain(float win, std::int64_t fee) {
    const std::int64_t prize = WholePrize(win);
    const std::int64_t gain = resultapi::WinGain(prize, fee);
    engine::Log("total win--->" + std::to_string(prize));
    engine::Log("winamount-->" + std::to_string(gain));
    engine::Log("entrycoin-->" + std::to_string(fee));
    return gain;
}

std::string OptionalOrEmpty(const OptionalText& text) { return text.value_or(""); }

}  // namespace

// Reuses a component that already exists because the win claim is a member: a second instance
// would bring its own unset flag and could report the same win again.
LudoResultRequests* LudoResultRequests::ForScene() {
    if (auto* found = engine::FindObjectOfType<LudoResultRequests>(true)) return found;
    auto* go = engine::GameObject::Create("LudoResultRequests");
    return go->AddComponent<LudoResultRequests>();
}

bool LudoResultRequests::historyStarted() { return GameManager::Instance().Historycalled; }

bool LudoResultRequests::ClaimWinReport(std::string_view sender) {
    if (winReportStarted_) {
        engine::Log(std::string("[RESULT UI] ") + std::string(sender) +
                    ": this match's win report was already sent; not sent again.");
        return false;
    }
    // Taken before the request goes out and not given back if it fails, so a failed report is not
    // sent a second time.
    winReportStarted_ = true;
    return true;
}

bool LudoResultRequests::ClaimHistory(std::string_view sender) {
    auto& gm = GameManager::Instance();
    if (gm.Historycalled) {
        engine::Log(std::string("[RESULT UI] ") + std::string(sender) +
                    ": this match's history was already sent; not sent again.");
        return false;
    }
    // This flag lives in GameManager, so all instances of the component share it and
    // historyStarted can answer without one of its own.
    gm.Historycalled = true;
    return true;
}

void LudoResultRequests::WinAmount(float win, bool /*status*/) {
    auto& gm = GameManager::Instance();
    // Computed and logged before the claim, so a refused call still leaves its amounts in the log.
    const std::int64_t gain = LoggedWinGain(win, gm.payoutCoins);
    if (!ClaimWinReport("WinAmount")) return;
    resultapi::WinStatus form;
    form.playerid = resultapi::LocalPlayerId();
    form.entrycoin = std::to_string(gm.payoutCoins);
    form.winamount = std::to_string(gain);
    form.wintype = Wintype;
    StartCoroutine(WinStatusRoutine(resultapi::WinStatusRequest(form), false, true, nullptr));
}

void LudoResultRequests::WinAmountBot(float win, bool /*status*/, std::string botid) {
    auto& gm = GameManager::Instance();
    const std::int64_t gain = LoggedWinGain(win, gm.payoutCoins);
    // Checked before the claim, because the player's and the bot's reports share it: a call
    // without an id must not use it up and block a later report.
    if (botid.empty()) {
        engine::LogWarning("[RESULT UI] WinAmountBot: no bot id; the bot's win is not reported.");
        return;
    }
    if (!ClaimWinReport("WinAmountBot")) return;
    resultapi::WinStatus form;
    form.playerid = std::move(botid);
    form.entrycoin = std::to_string(gm.payoutCoins);
    form.winamount = std::to_string(gain);
    form.wintype = Wintype;
    StartCoroutine(WinStatusRoutine(resultapi::WinStatusRequest(form), true, true, nullptr));
}

void LudoResultRequests::LeaveHistory() {
    engine::Log("######## leave histpry api &&&&&");
    // Comes before the write to WINAMT, so leaving after the history has gone out does not reset
    // the stored amount to 0.
    if (!ClaimHistory("LeaveHistory")) return;
    auto& gm = GameManager::Instance();
    // Every other writer keeps WINAMT as an integer; a float here would make
    // their integer reads fall back to the default.
    engine::Prefs::SetInt("WINAMT", 0);
    const std::string fee = std::to_string(engine::Prefs::GetInt("EN", 0));
    resultapi::History form;
    form.playerid = resultapi::LocalPlayerId();
    form.status = "loss";
    form.bid_amount = fee;
    form.Win_amount = "0";
    form.loss_amount = fee;
    form.seat_limit = gm.type == MyGameType::TwoPlayer ? "2" : gm.type == MyGameType::FourPlayer ? "4" : "";
    form.game_name = resultapi::LudoGameName(gm);
    form.oppo1 = gm.Name1;
    form.oppo2 = gm.Name2;
    form.oppo3 = gm.Name3;
    form.gameNameFirst = true;
    http::Request request = resultapi::HistoryRequest(form);
    engine::Log("Myfrom " + request.EncodedForm());
    StartCoroutine(FireAndLogRoutine(std::move(request), "game history updated"));
}

// Takes no claim, so each call sends its own request. An unset league id is sent as an empty text.
void LudoResultRequests::UpdatePoints(std::string playerid, std::string points) {
    auto& gm = GameManager::Instance();
    const std::string league = OptionalOrEmpty(gm.league_id);
    engine::Log("Update Points Called" + points);
    engine::Log("LeagueID:#" + league);
    engine::Log("Points:#" + points);
    StartCoroutine(FireAndLogRoutine(
        resultapi::LeaguePointsRequest(resultapi::LeaguePointPath, std::move(playerid), std::move(points), league),
        ""));
}

void LudoResultRequests::UpdatePointsBot(std::string playerid, std::string points) {
    auto& gm = GameManager::Instance();
    const std::string league = OptionalOrEmpty(gm.league_id);
    engine::Log("LeagueID:#" + league);
    engine::Log("PointsBot:#" + points);
    StartCoroutine(FireAndLogRoutine(
        resultapi::LeaguePointsRequest(resultapi::LeaguePointBotPath, std::move(playerid), std::move(points), league),
        ""));
}

// True means the report was started, not that it was credited. onCredited runs later, and only if
// the reply is credited with a usable balance; a false result means it will not run for this call.
bool LudoResultRequests::SendWindowWinReport(int winM, std::string wintype, std::function<void()> onCredited) {
    if (!ClaimWinReport("Finish window")) return false;
    auto& gm = GameManager::Instance();
    // A league match shows and reports no money amounts.
    const bool league = gm.isLeague;
    resultapi::WinStatus form;
    form.playerid = resultapi::LocalPlayerId();
    form.entrycoin = league ? "0" : std::to_string(gm.payoutCoins);
    form.winamount = league ? "0" : std::to_string(resultapi::WinGain(winM, gm.payoutCoins));
    form.wintype = std::move(wintype);
    StartCoroutine(WinStatusRoutine(resultapi::WinStatusRequest(form), false, false, std::move(onCredited)));
    return true;
}

// Shares its claim with LeaveHistory, so whichever of the two comes first decides what the history
// says.
bool LudoResultRequests::SendWindowHistory(bool won, int winM) {
    if (!ClaimHistory("Finish window")) return false;
    const auto& gm = GameManager::Instance();
    const auto form = resultapi::FinishHistory(gm, won ? "win" : "loss", winM, resultapi::LudoGameName(gm));
    StartCoroutine(FireAndLogRoutine(resultapi::HistoryRequest(form), ""));
    return true;
}

// The parameters are held by value because the routine goes on after its caller has returned.
// Every early exit below leaves Coins unchanged and onCredited uncalled.
engine::Routine LudoResultRequests::WinStatusRoutine(http::Request request, bool bot, bool logBody,
                                                     std::function<void()> onCredited) {
    http::Response reply = co_await http::Send(std::move(request));
    if (logBody) engine::Log(reply.body);
    if (!api::Succeeded(reply)) {
        engine::Log("Error");
        co_return;
    }
    resultapi::WinReply read = resultapi::ReadWinReply(reply.body);
    if (!read.readable) {
        engine::LogError("[RESULT UI] Win status reply unreadable: " + read.error);
        co_return;
    }
    if (!read.credited) co_return;
    engine::Log(bot ? "Bot Won Amount added !" : "Won Amount added !");
    if (bot) co_return;  // the balance in the reply is the bot's
    if (!read.totalcoin) {
        engine::LogError("[RESULT UI] Win status reply unreadable: " + read.error);
        co_return;
    }
    // Stored before the callback, so that onCredited already finds the new balance when it reads
    // Coins.
    engine::Prefs::SetInt("Coins", *read.totalcoin);
    if (onCredited) onCredited();
}

// A failure is only logged and the request is not repeated; an empty successLog keeps a success
// silent.
engine::Routine LudoResultRequests::FireAndLogRoutine(http::Request request, std::string successLog) {
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        engine::Log(api::FailureText(reply));
        co_return;
    }
    if (!successLog.empty()) engine::Log(successLog);
}

}  // namespace orvistar
