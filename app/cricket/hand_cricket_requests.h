#pragma once
// The back-end requests of a hand-cricket match: the entry charge, the
// prize credit followed by the match history, the history of a loss, and
// the league points of the player and of a bot opponent. Form posts with
// the player's bearer token, without a time-out; a failure is logged and
// never retried. The component lives beside the match screen, so its
// requests end with the screen.
//
// Amounts are whole numbers of the player's currency. A credit never
// reports a gain that is not there: "winamount" is the prize less the fee,
// 0 when the prize is not above it. The history says what was paid:
// "Win_amount" the amount taken home, "loss_amount" the fee of a loss,
// "game_name" "Hand Cricket" and "isOpponentBot" 1 or 0.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"

namespace orvistar {

class HandCricketRequests : public engine::Component {
public:
    static constexpr std::string_view JoinPath = "api/join/handgame";
    static constexpr std::string_view ChargedNotice = "Coin Updated";
    static constexpr std::string_view GameName = "Hand Cricket";
    static constexpr std::string_view HeadToHeadStatus = "Played Head to Head";
    // As the back-end files league entries (two blanks before "ID#").
    static constexpr std::string_view LeagueStatusPrefix = "Played a Leage Match  ID#";

    // The entry charge of preference "EN"; `done(true)` once the back-end
    // answered "Coin Updated" (the new balance stored as "Coins"), false for
    // any other answer or a failed request.
    void JoinFees(std::function<void(bool charged)> done);
    // The prize credit for a prize `win`, then, once credited, the history
    // of a win taking `win` home.
    void WinAmount(std::int64_t win);
    // The match history: a win taking `won` home, or a loss of the fee.
    void LeaveHistory(std::int64_t won, bool a);
    void UpdatePoints(int points);
    void UpdatePointsBot(const std::string& botName, int points);

    // The entry fee as the requests send it: preference "EN", 0 when absent.
    static int EntryFee();
    // Whether the opponent in slot 0 is a bot: its id names one, or the
    // relay seated it as one (a bot with a back-end id of the roster).
    static bool OpponentIsBot();

private:
    engine::Routine Charge(std::function<void(bool)> done);
    engine::Routine Credit(std::int64_t win);
    // Sends a request whose reply is not read; a failure is logged as `what`.
    engine::Routine Fire(engine::http::Request request, std::string what);
};

}  // namespace orvistar
