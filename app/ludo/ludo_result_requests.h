#pragma once
// Result requests of a Ludo match, and the request formats every sender of
// a result uses.
//
// resultapi builds the two result forms the back-end reads field by field in
// a fixed order: the win status ("api/gameplay/status", Hand Cricket's
// "api/gameplay/handstatus") and the match history
// ("api/player/playerhistory"). Every one of them carries the player's
// bearer token when one is stored.
//
// LudoResultRequests sends the match's own requests: the local player's and
// a bot's win status, the history of a match the player quit, league points,
// and the finish window's win report and history. It lives on an object of
// its own in the match scene (ForScene), so its requests end with the scene
// and a late reply never reaches a destroyed screen. Per match it starts at
// most one win report, whichever path ends the match first (the game clock,
// the server's finish), and at most one history (GameManager::Historycalled,
// cleared when the match scene starts).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "app/ludo/game_types.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"

namespace orvistar {

class GameManager;

namespace resultapi {

inline constexpr std::string_view StatusPath = "api/gameplay/status";
inline constexpr std::string_view HandStatusPath = "api/gameplay/handstatus";
inline constexpr std::string_view HistoryPath = "api/player/playerhistory";
inline constexpr std::string_view LeaguePointPath = "api/player/updateleaguepoint";
inline constexpr std::string_view LeaguePointBotPath = "api/player/updateleaguepointbot";
// The notice of a win-status reply that credited the win.
inline constexpr std::string_view WinNotice = "User Win Status Update";

// The win-status form, fields in the order sent.
struct WinStatus {
    std::string playerid;
    std::optional<std::string> entrycoin;  // only the older payment view leaves it out
    std::string winamount;
    std::string status = "win";  // "loss" only from the relay client's report
    std::string wintype;  // "twoplayerwin", "fourplayerwin", "Private" or "player"
};
// POST of the form to the base address followed by `path`, on the client's
// default time-out.
engine::http::Request WinStatusRequest(const WinStatus& form, std::string_view path = StatusPath);

// The history form. The finish window sends the opponents before game_name,
// the quit history game_name first; `extra` fields follow (Hand Cricket's
// isOpponentBot).
struct History {
    std::string playerid;
    std::string status;  // "win" or "loss"
    std::string bid_amount;
    std::string Win_amount;
    std::string loss_amount;
    std::string seat_limit;
    std::string oppo1, oppo2, oppo3;
    std::string game_name;
    bool gameNameFirst = false;
    engine::http::Fields extra;
};
engine::http::Request HistoryRequest(const History& form);
// The finish window's history of the local player's match: the entry fee
// (preference "EN") staked and lost and `winAmount` won, both 0 in a
// league; the seats and the opponents' names from the game manager.
History FinishHistory(const GameManager& gm, std::string status, int winAmount, std::string gameName);

// The league-point form (playerid, points, league_id) to `path`.
engine::http::Request LeaguePointsRequest(std::string_view path, std::string playerid, std::string points,
                                          std::string leagueId);

// What a win credits: the prize less the entry fee, never below 0, so a
// prize under the fee is never reported as a gain.
std::int64_t WinGain(std::int64_t prize, std::int64_t fee);
// "Ludo Skill", else "Ludo Classic", else "Ludo Timer", from the mode flags.
std::string LudoGameName(const GameManager& gm);
// The stored player id (preference "PID"), "" when none.
std::string LocalPlayerId();

// A win-status reply as read.
struct WinReply {
    bool readable = false;  // a JSON object
    bool credited = false;  // its notice is WinNotice
    std::optional<int> totalcoin;  // a whole "totalcoin" of 0 or more of a credited reply
    std::string error;  // why it was unreadable
};
WinReply ReadWinReply(std::string_view body);

}  // namespace resultapi

class LudoResultRequests : public engine::Component {
public:
    // The match scene's instance; created on an object "LudoResultRequests"
    // in the active scene when there is none.
    static LudoResultRequests* ForScene();

    // wintype of WinAmount; the match controller sets it by match type when
    // it records the first place.
    std::string Wintype = "twoplayerwin";

    // ---- the match controller's requests ----
    // The local player's win status for a prize `win` (the prize of the
    // finishing place). `status` is not sent.
    void WinAmount(float win, bool status);
    // A bot's win status for `botid`; the reply's balance is the bot's and is
    // not stored. Nothing is sent without an id.
    void WinAmountBot(float win, bool status, std::string botid);
    // The history of a match the player quit: a loss with the fee lost.
    void LeaveHistory();
    // League points of the local player's row, and of another row (whose
    // playerid is the row's name).
    void UpdatePoints(std::string playerid, std::string points);
    void UpdatePointsBot(std::string playerid, std::string points);

    // ---- the finish window's requests ----
    // The local player's win with the amount won `winM`; in a league the
    // amounts are 0. `onCredited` runs when the back-end credited it. False
    // when the match's win report was already started.
    bool SendWindowWinReport(int winM, std::string wintype, std::function<void()> onCredited);
    // The match history as the window sends it; false when this match's
    // history was already started.
    bool SendWindowHistory(bool won, int winM);

    // Whether this match's one win report (the player's or a bot's) has been
    // started, and whether this match's history has.
    bool winReportStarted() const { return winReportStarted_; }
    static bool historyStarted();

private:
    // Takes this match's win report; false (logged) when it is taken.
    bool ClaimWinReport(std::string_view sender);
    // Takes this match's history; false (logged) when it is taken.
    static bool ClaimHistory(std::string_view sender);

    engine::Routine WinStatusRoutine(engine::http::Request request, bool bot, bool logBody,
                                     std::function<void()> onCredited);
    engine::Routine FireAndLogRoutine(engine::http::Request request, std::string successLog);

    bool winReportStarted_ = false;
};

}  // namespace orvistar
