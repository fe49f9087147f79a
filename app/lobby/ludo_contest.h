#pragma once
// The join side of the Ludo and timer-Ludo contest lists on scene "Home":
// a contest's Join writes the match set-up into GameManager and the
// preferences, checks the balance and maintenance, shows the search
// countdown and hands the search to the room-server client. While the
// client searches, the countdown follows its search events, and the search
// display closes when the search ends, fails or is cancelled.
//
// The seat tabs are bound to handlers named "V1Conterst" and "V3Conterst";
// other code finds the tab buttons by those names. Each tab asks the
// back-end for the contests of its seat type; one list request runs at a
// time, a newer one replacing the running one, so no reply adds its rows to
// another's.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"

namespace orvistar {

class SetMyData;

class LudoContestBase : public engine::Component {
public:
    // The countdown shown while the client reports no running window.
    static constexpr int SearchWindowSeconds = 60;
    static constexpr std::string_view V1HandlerName = "V1Conterst";
    static constexpr std::string_view V3HandlerName = "V3Conterst";
    static constexpr std::string_view SearchFailedNotice = "No players found. Please try again.";
    static constexpr std::string_view EntryRefusedNotice =
        "Your entry fee could not be charged. Please check your balance and try again.";
    static constexpr std::string_view SignInNotice = "Your session has ended. Please sign in again to play.";
    static constexpr std::string_view ModeDisabledNotice = "This game mode is currently unavailable.";
    static constexpr std::string_view ContestListPath = "api/player/getludocontest";
    static constexpr int ListTimeoutSeconds = 10;

    // Builds one contest row under the holder.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- scene references ----
    RowTemplate ludolistitemprefab;
    engine::Ref<engine::GameObject> ludolistitemHolder;
    engine::Ref<engine::GameObject> noDataFound;
    engine::Ref<engine::GameObject> MatchPlayerObject;  // the matchmaking panel (carries SetMyData)
    engine::Ref<engine::GameObject> NotEnoughMoneyDialog;  // the insufficient-balance popup
    engine::Ref<engine::GameObject> botTimer;  // carries the countdown text
    engine::Ref<engine::GameObject> botNotice;  // maintenance and failure notice

    // ---- state ----
    engine::Ref<engine::GameObject> ritem;  // the row created last
    std::string type = "ALL";  // seat filter of the list: "1", "3" or "ALL"
    bool contestAuthRetried = false;
    bool serverDriven = false;
    int lastShownSecond = -1;

    // Seat tabs: one against one, one against three, all; each requests the list.
    void V1Conterst();
    void V3Conterst();
    void ALLContest();
    // Starts a list request for `type`, replacing one that runs.
    void RequestList();
    engine::Routine GetLudoContestList();
    bool listInProgress() const { return listInProgress_; }

    // A row's Join: the contest's entry fee, prizes, seat type ("1" is one
    // against one, anything else one against three) and id.
    virtual void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                           int matchID) = 0;
    // Closes the search display: countdown, notice and matchmaking panel
    // hidden; the first closing after a failure leaves the failure notice.
    virtual void StopSearchUI();

    // ---- search display ----
    void BeginServerDrivenSearch();
    void OnSearchTick(float remaining);
    void OnSearchFailed(const std::string& reason);
    // "SEARCHING PLAYERS... " + seconds + "s".
    static std::string CountdownText(int seconds);

    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

protected:
    // Writes a reply row into a new row object.
    virtual void FillRow(engine::GameObject* row, const engine::json::Value& contest) = 0;
    // Binds a row's Join button to StartGame with the row's values.
    void BindJoin(engine::GameObject* button, const engine::json::Value& contest);
    // Steps shared by both lists once the set-up is written: room flags,
    // fee and prizes, balance, maintenance, search display, hand-over.
    void JoinWithContestValues(const std::string& entry, const std::string& firstp, const std::string& secondp);
    // The matchmaking panel's player side; null (logged) when the panel or its SetMyData is missing.
    SetMyData* MatchPanelData() const;
    // The room flags every join clears: not the room's owner, bots allowed, no bot match yet.
    static void ClearRoomFlags();
    // Stores the contest's fee and prizes ("EN", "WINAMT", "WINAMT2" and
    // GameManager); false (logged) when one cannot be read.
    static bool StoreContestValues(const std::string& entry, const std::string& firstp, const std::string& secondp);
    // The game the list asks the back-end for (form field "game_name"); none by default.
    virtual std::string ListGameName() const { return {}; }
    // GameManager's seat type, seat count and contest id for a join.
    static void SetSeatsAndContest(const std::string& gamemode, int matchID);
    // The admin switches refused the join: said on the notice.
    void RefuseDisabledMode();
    void ShowNotice(std::string_view text);

private:
    void Unsubscribe();
    void EndSession(const std::string& log);
    bool failureNoticeHeld_ = false;
    bool opened_ = false;
    bool listInProgress_ = false;
    engine::Coroutine listRoutine_;
    engine::Subscription tickSubscription_, endedSubscription_, failedSubscription_;
};

// The Ludo list: the join also takes the Ludo variant from the stored
// choice ("IS_LUDO_CLASSIC", "IS_LUDO_SKILL").
//
// Row layout: child 2 the Join button; child 1's child 0 the entry fee;
// child 0's child 0 the first prize; child "Players"'s child 0 the seat label.
class LudoContest : public LudoContestBase {
public:
    void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                   int matchID) override;

protected:
    void FillRow(engine::GameObject* row, const engine::json::Value& contest) override;
};

// The timer-Ludo list: the join checks the Timer switch first and stores
// the Timer variant, so the room server plays it whatever was chosen before.
//
// Row layout: child 3 the Join button, its child 0 the entry fee ("Entry
// Fee: 25"); child 0 the first prize; no seat label.
class TimerLudoContest : public LudoContestBase {
public:
    void StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                   int matchID) override;

protected:
    void FillRow(engine::GameObject* row, const engine::json::Value& contest) override;
};

// A contest value as the back-end sends it: a whole number that fits 32
// bits, blanks around it allowed. False for anything else.
bool ParseContestInt(std::string_view text, int& out);

}  // namespace orvistar
