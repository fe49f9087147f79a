/*
 * Takes a Carrom contest from its row to the relay search and runs the countdown shown meanwhile.
 * StartGame goes through its checks first, and only when they pass does it start the countdown,
 * open the match panel and hand over to the relay client. The countdown is display only: reaching
 * zero shows a notice and seats nobody. StopSearchUI takes the panel and the countdown down again.
 */
#include "app/lobby/carrom_contest.h"

#include <random>

#include "app/backend/game_modes_gate.h"
#include "app/ludo/game_manager.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/set_my_data.h"
#include "app/wallet/insufficient_balance_dialog.h"
#include "engine/core/log.h"
#include "engine/ui/graphic.h"

namespace orvistar {

using engine::Log;
using engine::LogError;

namespace {

engine::Text* TextOf(const engine::Ref<engine::GameObject>& go) {
    return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
}

void SetShown(const engine::Ref<engine::GameObject>& go, bool on) {
    if (go) go->SetActive(on);
}

}  // namespace

void CarromContest::OnEnable() {
    // The first opening shows the one-against-one tab whatever the seat
    // switches say (the tab itself may be hidden by them).
    if (opened_) return;
    opened_ = true;
    V1Contest();
}

void CarromContest::FillRow(engine::GameObject* row, const engine::json::Value& contest) {
    LudoContest::FillRow(row, contest);
    Log("SELECTED MATCH => entry=" + contest["entry_fee"].AsString() +
        " firstPrize=" + contest["first_prize"].AsString() + " secondPrize=" + contest["second_prize"].AsString() +
        " gameMode=" + contest["game_type"].AsString() + " matchID=" + std::to_string(contest["id"].AsInt()));
}

// The checks run in order and each one ends the join on failure. The admin switch comes before any
// change; a later refusal, such as a low balance, leaves the seats set and the game data reset,
// but no countdown, panel or join has started.
void CarromContest::StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                              int matchID) {
    if (!GameModesGate::Carrom()) {
        engine::LogWarning("[GAMEMODES] Carrom is disabled in admin — start blocked.");
        return;
    }
    SetSeatsAndContest(gamemode, matchID);
    auto& gm = GameManager::Instance();
    gm.resetAllData();
    auto* myData = MatchPanelData();
    if (!myData) return;
    auto* panel = MatchPlayerObject.get();
    auto* relay = gm.playfabManager.get();
    if (!relay) {
        LogError("❌ playfabManager is NULL");
        return;
    }
    ClearRoomFlags();
    relay->roomOwner = false;
    if (auto* flow = MatchStateManager::Instance()) {
        // Static, so the generator is seeded once per thread and carries on from join to join.
        static thread_local std::mt19937 rng{std::random_device{}()};
        flow->humanWaitTime = std::uniform_real_distribution<float>(HumanWaitMin, HumanWaitMax)(rng);
    }
    Log("Start GAme Entry" + entry);
    if (!StoreContestValues(entry, firstp, secondp)) return;
    // A balance equal to the fee is enough: 50 coins enter a contest of 50, 49 get the dialog.
    if (!(gm.TotalCoins >= gm.payoutCoins)) {
        InsufficientBalanceDialog::Show(NotEnoughMoneyDialog.get(), gm.payoutCoins, gm.TotalCoins);
        return;
    }
    startTimer();
    myData->MatchPlayer();
    myData->setBackButton(true);
    panel->SetActive(true);
    // The relay client plays a match marked this way as Carrom (its room
    // key and scene "carrom"), never as a Ludo variant or Hand Cricket.
    gm.isSkillMode = true;
    // Both marks must be in place before the join call below, which starts the match they
    // describe.
    gm.isHancricket = false;
    relay->JoinRoomAndStartGame();
}

// ---- the local countdown ----

void CarromContest::startTimer() {
    // A second start during a countdown is ignored; two repeating ticks would take two off `value`
    // every second.
    if (countdownRunning_) return;
    countdownRunning_ = true;
    SetShown(botTimer, true);
    SetShown(botNotice, false);
    value = CountdownSeconds;
    if (auto* label = TextOf(botTimer)) label->SetText(CountdownText(value));
    // The tick goes through a reference checked each time, so one that fires after the component
    // is gone does nothing.
    engine::Ref<CarromContest> self(this);
    InvokeRepeating(TickName, 1, 1, [self] {
        if (auto* s = self.get()) s->startTimerForOTP();
    });
}

// The label shows 60 at the start and 59 after the first tick; the sixtieth tick reaches 0, stops
// the repetition and shows the notice. The timer object stays visible until StopSearchUI hides it.
void CarromContest::startTimerForOTP() {
    --value;
    if (auto* label = TextOf(botTimer)) label->SetText(CountdownText(value));
    if (value > 0) return;
    CancelInvoke(TickName);
    countdownRunning_ = false;
    SetShown(botNotice, true);
    Log("[UI Timer] 60 sec completed. Bot match should now start from MatchStateManager.");
}

// Works with or without a running countdown. It clears the running mark so that the next join can
// count from 60 again, and it does not touch the relay's own search.
void CarromContest::StopSearchUI() {
    CancelInvoke(TickName);
    countdownRunning_ = false;
    SetShown(botNotice, false);
    SetShown(botTimer, false);
    if (auto* panel = MatchPlayerObject.get()) {
        if (auto* myData = panel->GetComponent<SetMyData>(); myData && myData->backButton) myData->setBackButton(false);
        panel->SetActive(false);
    }
}

}  // namespace orvistar
