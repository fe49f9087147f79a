#pragma once
// The tournament screen: the back-end's tournaments on three tabs (0
// upcoming, 1 live, 2 completed), each row counted down to its start, one
// tournament's details with the players enrolled, and the enrolment for the
// entry fee. Enrolling only charges the fee; no match starts here.
//
// Tournament row template, children by name (each optional): "Title",
// "PrizePool", "EntryFee", "FirstPrize", "Rounds", "Countdown", "SpotsLeft",
// "Spots" and "Id" hold a text; "ProgressBar" a ProgressBar; "Join" and
// "Details" a Button. Player row template: "Name" a text, "Avatar" an Image.
//
// A row is filled in the order of its children above; a value that cannot be
// read ends that row's filling where it stands, and the next row follows.
// One list request runs at a time: a tab chosen while one runs replaces it.
// Countdowns are routines of this component; each ends with its row.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class TournamentController : public engine::Component {
public:
    static constexpr std::string_view ListPath = "api/player/get_tournaments";
    static constexpr std::string_view PlayersPath = "api/player/get_tournament_player";
    static constexpr std::string_view JoinPath = "api/join/tournament";
    static constexpr std::string_view JoinedNotice = "Coin Updated";
    static constexpr std::string_view NotEnoughBalance = "Don't have enought Balance";
    static constexpr std::string_view JoinedText = "Tournament Joined Success";
    static constexpr std::string_view UnreadableChoice = "This tournament could not be read. Please choose it again.";
    static constexpr int UpcomingStatus = 0, LiveStatus = 1, CompletedStatus = 2;

    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- scene objects ----
    RowTemplate ludolistitemprefab;
    engine::Ref<engine::GameObject> ludolistitemHolder;
    engine::Ref<engine::GameObject> noDataFound;
    RowTemplate rankprefab;
    engine::Ref<engine::GameObject> rankholder;
    engine::Ref<engine::GameObject> ConfirmDialog;
    engine::Ref<engine::Text> Tournament_id, Entryfee;
    engine::Ref<engine::GameObject> AlertDialog;
    engine::Ref<engine::Text> AlertText;
    engine::Ref<engine::GameObject> TornamentDetailsWindow;
    engine::Ref<engine::Text> t_time, prize1, prize2, prize3, current_players, rounds, playbtntext;
    engine::Ref<engine::Button> Playbtn;

    // ---- state ----
    engine::Ref<engine::GameObject> ritem, useritem;  // the rows created last

    // ---- handlers ----
    void Upcoming();
    void Live();
    void Completed();
    // The confirmation's join: the fee read back from Entryfee, the balance
    // checked (a balance equal to the fee is enough), then the join request.
    void JoinTournamentNow();

    void ShowConfirmDialog(int tid, int entry);
    void ViewDetails(std::string t_id, std::string start_time, std::string aprize1, std::string aprize2,
                     std::string aprize3, std::string acurrent_players, std::string arounds);

    // ---- routines ----
    engine::Routine GetTournamentList(int status);
    // Writes the time left until `startTime` (local seconds) into the text
    // once a second, until the start or until the text is gone.
    engine::Routine UpdateCountdown(engine::Ref<engine::Text> countdownText, double startTime);
    engine::Routine GetTournamentPlayers(int tournamentid);
    engine::Routine JoinTournament(int tournamentId, int fee);
    // Hands the downloaded picture to `callback`, or null when it failed.
    engine::Routine LoadPro_pic(std::string url, std::function<void(std::shared_ptr<engine::Sprite>)> callback);

    // "01 days 02 hours 05 secs": the parts above zero; "0 secs" under a
    // second; "Started" at or after the start.
    static std::string CountdownText(double secondsLeft);
    // joined × 100 / places, truncated; 0 without places.
    static int FillPercent(std::int64_t joined, std::int64_t places);

    bool listLoading() const { return list_.IsRunning(); }
    bool joining() const { return joining_; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void LoadList(int status);
    // False where a value could not be read; the row keeps what it got.
    bool FillRow(engine::GameObject* row, const engine::json::Value& tournament);
    void ShowAlert(std::string_view text);

    struct Countdown {
        engine::Ref<engine::Text> text;
        double start;
    };
    engine::Coroutine list_;
    int listStatus_ = UpcomingStatus;
    bool listAnswered_ = true;  // false while a list request waits for its reply
    std::vector<Countdown> countdowns_;  // the rows' countdowns
    engine::Coroutine detailsCountdown_;
    std::optional<double> detailsStart_;
    engine::Coroutine players_;
    bool joining_ = false;
    bool enabledOnce_ = false;
};

// A date and time as the back-end writes it, read as local time:
// "2026-12-31 18:30:00", "2026/12/31 18:30", "31-12-2026 18:30:00", a "T"
// between date and time, a time left out (midnight), or a 12-hour time with
// "AM"/"PM". Local seconds (platform/local_clock.h); nullopt for anything
// else or an impossible date.
std::optional<double> ParseLocalDateTime(std::string_view text);

}  // namespace orvistar
