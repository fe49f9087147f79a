#pragma once
// The join side of the Ludo and timer-Ludo contest lists on scene "Home":
// a contest's Join writes the match set-up into GameManager and the
// preferences, checks the balance and maintenance, shows the search
// countdown and hands the search to the room-server client. While the
// client searches, the countdown follows its search events, and the search
// display closes when the search ends, fails or is cancelled.
//
// The seat tabs are bound to handlers named "V1Conterst" and "V3Conterst";
// other code finds the tab buttons by those names. The tabs set the seat
// type and filter; the contest rows and their request are not built here.
#include <cstdint>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/object.h"

namespace orvistar {

class LudoContestBase : public engine::Component {
public:
    // The countdown shown while the client reports no running window.
    static constexpr int SearchWindowSeconds = 60;
    static constexpr std::string_view V1HandlerName = "V1Conterst";
    static constexpr std::string_view V3HandlerName = "V3Conterst";
    static constexpr std::string_view SearchFailedNotice = "No players found. Please try again.";

    // ---- scene references ----
    engine::Ref<engine::GameObject> MatchPlayerObject;     // the matchmaking panel
    engine::Ref<engine::GameObject> NotEnoughMoneyDialog;  // the insufficient-balance popup
    engine::Ref<engine::GameObject> botTimer;              // carries the countdown text
    engine::Ref<engine::GameObject> botNotice;             // maintenance and failure notice

    // ---- state ----
    std::string type = "ALL";  // seat filter of the list: "1", "3" or "ALL"
    bool serverDriven = false;
    int lastShownSecond = -1;

    // Seat tabs: one against one, one against three.
    void V1Conterst();
    void V3Conterst();

    // A row's Join: the contest's entry fee, prizes, seat type ("1" is one
    // against one, anything else one against three) and id.
    virtual void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                           int matchID) = 0;
    // Closes the search display: countdown, notice and matchmaking panel
    // hidden; the first closing after a failure leaves the failure notice.
    void StopSearchUI();

    // ---- search display ----
    void BeginServerDrivenSearch();
    void OnSearchTick(float remaining);
    void OnSearchFailed(const std::string& reason);
    // "SEARCHING PLAYERS... " + seconds + "s".
    static std::string CountdownText(int seconds);

    // Hands a prepared contest to the room server: the relay reconnect keys
    // cleared, then the client's search started (it checks maintenance and
    // the sign-in token itself and reports a refusal through its events).
    static void StartColyseusMatch();

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // Steps shared by both lists once the set-up is written: room flags,
    // fee and prizes, balance, maintenance, search display, hand-over.
    void JoinWithContestValues(const std::string& entry, const std::string& firstp, const std::string& secondp);
    // GameManager's seat type, seat count and contest id for a join.
    static void SetSeatsAndContest(const std::string& gamemode, int matchID);

private:
    void Unsubscribe();
    bool failureNoticeHeld_ = false;
    engine::Subscription tickSubscription_, endedSubscription_, failedSubscription_;
};

// The Ludo list: the join also takes the Ludo variant from the stored
// choice ("IS_LUDO_CLASSIC", "IS_LUDO_SKILL").
class LudoContest : public LudoContestBase {
public:
    void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                   int matchID) override;
};

// The timer-Ludo list: the join leaves the variant flags and the mode as
// they are; the room server plays the stored choice.
class TimerLudoContest : public LudoContestBase {
public:
    void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                   int matchID) override;
};

// A contest value as the back-end sends it: a whole number that fits 32
// bits, blanks around it allowed. False for anything else.
bool ParseContestInt(std::string_view text, int& out);

}  // namespace orvistar
