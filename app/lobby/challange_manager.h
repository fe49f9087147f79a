#pragma once
// The challenge screen: a player posts a challenge (entry fee, game mode and
// the amount the winner takes), the open challenges of all players are
// listed and polled every 10 s, and when one of the player's own challenges
// has been accepted the player is told once and the match's room and amounts
// are stored for the private-room join (TableData::JoinByRoomID).
//
// Row template: its first four texts, in tree order, take the win amount,
// the entry fee, the challenger's id and the game mode; its first Button is
// the row's action, labelled "Waiting for Opponent" and disabled on the
// player's own challenges (other rows keep what the template gives them).
//
// The poll is one loop from the component's creation: a pass empties the
// list and asks again, then waits 10 s after the reply. A successful create
// replaces the waiting pass with an immediate one. Every accepted challenge
// of the player is announced once (by its id), the latest one stored.
#include <functional>
#include <set>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"

namespace orvistar {

class ChallangeManager : public engine::Component {
public:
    static constexpr std::string_view ListPath = "api/player/getchallanges";
    static constexpr std::string_view CreatePath = "api/player/createchallange";
    static constexpr double PollSeconds = 10;
    static constexpr int MinimumFee = 10;
    static constexpr std::string_view FillFee = "Please fill Entry Fee";
    static constexpr std::string_view WholeFee = "Please enter the Entry Fee as a whole number";
    static constexpr std::string_view SelectMode = "Please Select a Game Mode";
    static constexpr std::string_view NotEnoughMoney = "You don't have enough Money ";
    static constexpr std::string_view Dropped = "Challange Droped Successfully";
    static constexpr std::string_view WaitingLabel = "Waiting for Opponent";

    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- scene objects ----
    engine::Ref<engine::Dropdown> gamemode;
    engine::Ref<engine::InputField> entryfee;
    engine::Ref<engine::InputField> winamount;
    engine::Ref<engine::GameObject> Dialog;
    engine::Ref<engine::Text> DialogText;
    engine::Ref<engine::GameObject> ChallangeWindow;
    engine::Ref<engine::Text> ChallangeText;
    RowTemplate ludolistitemprefab;
    engine::Ref<engine::GameObject> ludolistitemHolder;
    engine::Ref<engine::GameObject> noDataFound;

    // ---- state ----
    engine::Ref<engine::GameObject> ritem;  // the row created last
    int count = 0;  // accepted-challenge notices shown

    // ---- handlers ----
    // The entry-fee field's change: the win amount for a whole-number fee
    // (twice the fee less a 20 % commission, rounded down), cleared otherwise.
    void CalculateWinAmount();
    // The create button: the inputs checked, then the challenge posted.
    void DropChallange();

    // ---- routines ----
    engine::Routine GetLudoContestList();
    engine::Routine CreateChallange(int fee, int win);

    // 2 × fee − trunc(2 × fee × 0.2).
    static int WinAmountFor(int fee);

    bool creating() const { return creating_; }

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    void ShowDialog(std::string_view text);
    void Announce(const engine::json::Value& challenge);
    void RestartPoll();

    engine::Coroutine poll_;
    bool creating_ = false;
    bool started_ = false;
    std::set<std::string> announced_;  // ids of the accepted challenges told
};

}  // namespace orvistar
