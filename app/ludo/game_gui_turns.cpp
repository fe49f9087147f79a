// Turn hand-over, turn rings, the first-turn wait, the Timer-Ludo game clock,
// the pause and resume hooks and the relay rejoin notice of the match
// controller.
#include <cstdio>
#include <string>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/match_adapter_port.h"
#include "app/ludo/update_player_timer.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_system.h"

namespace orvistar {

using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

namespace {

using engine::TrueFalse;

// Both are seconds of real time, so a match whose time scale is 0 cannot hold up the rejoin steps.
constexpr double kRejoinSnapshotDelay = 0.2;
constexpr double kBoardReadyWait = 3.0;

}  // namespace

// Null when no mini game is set or when it is of another type, so callers test the result before
// use.
LudoGameController* GameGUIController::Board() const {
    return dynamic_cast<LudoGameController*>(GameManager::Instance().miniGame.get());
}

// ------------------------------------------------------------------ hand-over

void GameGUIController::SetTurn() {
    // Works from currentPlayerIndex, which the caller must set first. It does not enable dice
    // input itself; ApplyServerTurn follows it with EnsureLocalTurnReady for that.
    Log("SET TURN CALLED");
    auto& gm = GameManager::Instance();
    if (auto* board = Board()) board->Unhighlight();

    // Every dice is shadowed before the current one is cleared, so the previous player's dice
    // cannot stay lit. With an index outside the roster all of them stay shadowed and no turn
    // starts.
    for (auto& po : playerObjects)
        if (auto* dice = po && po->dice ? po->dice->GetComponent<GameDiceController>() : nullptr)
            dice->EnableDiceShadow();
    if (!ValidSlot(currentPlayerIndex)) return;
    auto current = playerObjects[currentPlayerIndex];
    if (auto* dice = current->dice ? current->dice->GetComponent<GameDiceController>() : nullptr)
        dice->DisableDiceShadow();

    gm.currentPlayer = current;
    if (auto* board = Board()) board->NotifyTurnChanged(currentPlayerIndex);

    if (current->id == myId) {
        SetMyTurn();
        if (MyDice) MyDice->SetActive(true);
        // The server may announce the same local turn more than once. Two calls in a row for slot
        // 0 raise myTurnCount by 1, because the second finds the slot already stored; an
        // opponent's turn sets it back to -1, so the next local turn counts again.
        if (currentPlayerIndex != lastCountedTurnSeat) {
            lastCountedTurnSeat = currentPlayerIndex;
            gm.myTurnCount += 1;
        }
    } else {
        if (MyDice) MyDice->SetActive(false);
        if (current->isBot)
            BotTurn();
        else
            SetOpponentTurn();
        lastCountedTurnSeat = -1;
        if (!current->isBot) gm.opponentTurncount += 1;
    }
}

void GameGUIController::SetMyTurn() {
    auto& gm = GameManager::Instance();
    gm.isMyTurn = true;
    if (gm.miniGame) gm.miniGame->setMyTurn();
    StartTimer();
}

void GameGUIController::SetOpponentTurn() {
    Log("Opponent turn");
    if (oppoTurnSource) oppoTurnSource->Play();
    GameManager::Instance().isMyTurn = false;
    StartTimer();
}

// The server plays bot seats; their turn looks like any opponent's.
void GameGUIController::BotTurn() { SetOpponentTurn(); }

// Lights the ring of currentPlayerIndex and turns the others off: with index 1 of four slots, ring
// 1 is on and 0, 2 and 3 are off. The index must therefore be updated before this runs.
void GameGUIController::StartTimer() {
    for (int slot = 0; slot < static_cast<int>(playerObjects.size()); ++slot)
        if (playerObjects[slot] && playerObjects[slot]->timer)
            playerObjects[slot]->timer->SetActive(slot == currentPlayerIndex);
}

// Takes a local slot, not a server seat. Storing it in colyseusLocalTurnIndex also ends the wait
// in waitForPlayersToStart; a slot outside the roster is ignored and the earlier turn stands.
void GameGUIController::ApplyServerTurn(int playerIndex) {
    if (!ValidSlot(playerIndex)) return;
    colyseusLocalTurnIndex = currentPlayerIndex = playerIndex;
    GameManager::Instance().currentPlayer = playerObjects[playerIndex];
    SetTurn();
    EnsureLocalTurnReady();
}

// The same player goes again, so SetTurn is bypassed: the turn counters stay as they are and the
// board gets no turn-change notice. Only diceShot, the turn flag, the dice and the rings are
// renewed.
void GameGUIController::ApplyServerExtraTurn(int playerIndex) {
    if (!ValidSlot(playerIndex)) return;
    auto& gm = GameManager::Instance();
    colyseusLocalTurnIndex = currentPlayerIndex = playerIndex;
    gm.currentPlayer = playerObjects[playerIndex];
    gm.diceShot = false;
    if (playerObjects[playerIndex]->id != myId) {
        SetOpponentTurn();
        return;
    }
    gm.isMyTurn = true;
    if (gm.miniGame) gm.miniGame->setMyTurn();
    if (MyDice) MyDice->SetActive(true);
    if (auto& dice = playerObjects[playerIndex]->dice) {
        dice->SetActive(true);
        if (auto* controller = dice->GetComponent<GameDiceController>()) controller->SetInputEnabled(true);
    }
    StartTimer();
}

// Can be called repeatedly: it arms the local dice only when the server's last turn is the local
// player's and something is not yet armed. While a reconnect lock is held it does nothing, so the
// locks must be cleared first.
void GameGUIController::EnsureLocalTurnReady() {
    if (playerObjects.empty() || ReconnectLockHeld()) return;
    // Done before the turn check, so the starting window also closes when an opponent has the
    // first turn.
    if (StartingWindow && StartingWindow->activeSelf()) StartingWindow->SetActive(false);
    const int slot = colyseusLocalTurnIndex;
    if (!ValidSlot(slot) || playerObjects[slot]->id != myId) return;

    auto& gm = GameManager::Instance();
    auto& po = playerObjects[slot];
    auto* dice = po->dice ? po->dice->GetComponent<GameDiceController>() : nullptr;
    // One failed condition is enough to arm everything again. After a trip to the background, for
    // example, isMyTurn is false and MyDice is hidden, so the next call restores both. A dice
    // without a GameDiceController never counts as armed and uses the button branch below.
    const bool armed =
        dice && dice->InputEnabled() && gm.isMyTurn && slot == currentPlayerIndex && MyDice && MyDice->activeSelf();
    if (armed) return;

    // The server's slot wins over a differing currentPlayerIndex; StartTimer below reads this
    // value to choose the ring.
    currentPlayerIndex = slot;
    gm.currentPlayer = po;
    gm.isMyTurn = true;
    if (gm.miniGame) gm.miniGame->setMyTurn();
    if (MyDice) MyDice->SetActive(true);
    if (po->dice) {
        po->dice->SetActive(true);
        if (dice) {
            dice->SetInputEnabled(true);
            const std::string overlay = dice->notInteractable ? TrueFalse(dice->notInteractable->activeSelf()) : "?";
            Log("[COLYSEUS] local dice armed (turn " + std::to_string(slot) +
                ") input=" + TrueFalse(dice->InputEnabled()) + " overlay=" + overlay);
        } else if (auto* button = po->dice->GetComponent<engine::Button>()) {
            button->SetInteractable(true);
        }
    }
    StartTimer();
    Log("[COLYSEUS] local turn ready (turn " + std::to_string(slot) + ")");
}

// Polls until the adapter has stored a turn. With 300 rounds of 0.1 seconds it gives up after
// about 30 seconds of game time.
engine::Routine GameGUIController::waitForPlayersToStart() {
    while (true) {
        co_await engine::WaitForSeconds(kFirstTurnWaitRound);
        if (StartingWindow) StartingWindow->SetActive(false);
        // Set in the first round, whether or not a turn has come; CheckPlayersIfShouldFinishGame
        // ignores its calls until this is true.
        AllPlayersReady = true;
        // Slot 0 is a real turn; only -1 means that none has arrived.
        if (colyseusLocalTurnIndex >= 0) {
            colyseusTurnWaitTicks = 0;
            if (ValidSlot(colyseusLocalTurnIndex)) {
                currentPlayerIndex = colyseusLocalTurnIndex;
                GameManager::Instance().currentPlayer = playerObjects[currentPlayerIndex];
            }
            EnsureLocalTurnReady();
            co_return;
        }
        colyseusTurnWaitTicks += 1;
        if (colyseusTurnWaitTicks >= kFirstTurnWaitRounds) {
            LogError("[COLYSEUS] Server never sent a turn; staying on my slot.");
            // Falls back to the turn chosen at layout. colyseusLocalTurnIndex stays -1, and a
            // later ApplyServerTurn still takes over.
            currentPlayerIndex = layoutTurnIndex_;
            SetTurn();
            co_return;
        }
        Log("[COLYSEUS] Waiting for server turn before starting timers.");
    }
}

// Stops the turn rings only; the Timer-Ludo clock runs on its own Invoke chain and is not touched.
void GameGUIController::StopTimers() {
    for (auto& po : playerObjects)
        if (po && po->timer) po->timer->SetActive(false);
}

void GameGUIController::PauseTimers() {
    if (auto* ring = RingOf(currentPlayerIndex)) ring->Pause();
}

void GameGUIController::restartTimer() {
    if (auto* ring = RingOf(currentPlayerIndex)) ring->restartTimer();
}

// ----------------------------------------------------------------- game clock

bool GameGUIController::IsClassicLudoGame() const {
    // Any one of the four marks makes the game classic, so the saved preference alone is enough to
    // turn the game clock off.
    const auto& gm = GameManager::Instance();
    return gm.classicLudoMode || gm.classicMode || gm.mode == MyGameMode::Classic ||
           Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
}

bool GameGUIController::MatchDecidedByServer() {
    auto* adapter = CurrentMatchAdapter();
    // Without an adapter the match counts as undecided, so the local clock may still end it.
    return adapter && adapter->MatchDecided();
}

bool GameGUIController::ShouldUseGameTimer() const {
    const auto& gm = GameManager::Instance();
    return !IsClassicLudoGame() && !gm.isSkillMode && !gm.offlineMode && !gm.isLocalMultiplayer && !gm.isLocalPLay;
}

std::string GameGUIController::ClockText(int seconds) {
    // Negative time shows as zero. 300 gives "05 : 00" and 65 gives "01 : 05".
    if (seconds < 0) seconds = 0;
    char buf[32];
    std::snprintf(buf, sizeof buf, "%02d : %02d", seconds / 60, seconds % 60);
    return buf;
}

void GameGUIController::StartGameTimer() {
    if (auto* panel = GameClockPanel()) panel->SetActive(false);
    // A pending tick is dropped before a new one is scheduled; two chains would take two seconds
    // off per second. Timer itself is not reset, so a restart continues from its current value.
    CancelInvoke("Clock");
    if (ShouldUseGameTimer()) {
        if (auto* panel = GameClockPanel()) panel->SetActive(true);
        Invoke("Clock", 1, [this] { Clock(); });
        Log("✅ Timer Ludo: full game timer started");
    } else {
        Log("✅ Classic/Skill/Offline: full game timer disabled");
    }
}

void GameGUIController::Clock() {
    // Checked again on each tick, because the finish window may open or the server may decide the
    // match between two ticks. Returning without a new Invoke ends the chain.
    if (!ShouldUseGameTimer() || FinishWindowActive || MatchDecidedByServer()) {
        if (auto* panel = GameClockPanel()) panel->SetActive(false);
        CancelInvoke("Clock");
        Log("⛔ Full game timer stopped because this is not Timer Ludo");
        return;
    }
    // Counts down before showing, so from 300 the first tick writes "04 : 59". The tick that
    // reaches 0 writes "00 : 00", schedules nothing more and ranks the seats.
    Timer -= 1;
    if (TimerText) TimerText->SetText(ClockText(Timer));
    if (Timer > 0) {
        Invoke("Clock", 1, [this] { Clock(); });
        return;
    }
    StopTimers();
    GameOver();
}

// Only hides the panel: a scheduled Clock tick still runs and keeps counting.
void GameGUIController::HideGameTimer() {
    timerIsRunning = false;
    if (auto* panel = GameClockPanel()) panel->SetActive(false);
}

// ----------------------------------------------------- background and resume

void GameGUIController::RefreshInput() {
    engine::Time::SetTimeScale(1);
    engine::EventSystem::current().enabled = true;
}

void GameGUIController::OnApplicationPause(bool paused) {
    // After a quit the match keys have been deleted; going on would write IN_MATCH and
    // LAST_GAME_SCENE again for a match the player gave up.
    if (voluntaryExit) return;
    if (paused) {
        WasInBG = true;
        GameManager::Instance().isMyTurn = false;
        if (MyDice) MyDice->SetActive(false);
        StopTimers();
        // Saved at once, since the system may end a backgrounded app without another callback.
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetString("LAST_GAME_SCENE", "LudoGame");
        Prefs::Save();
        Log("[PAUSE] Colyseus match backgrounded.");
        return;
    }
    // A resume with no recorded pause before it has nothing to restore.
    if (!WasInBG) return;
    WasInBG = false;
    RefreshInput();
    // Comes before OnAppResumed because EnsureLocalTurnReady refuses to arm the dice while a
    // reconnect flag is set.
    ClearColyseusReconnectState();
    if (reconnectChoicePopup) reconnectChoicePopup->SetActive(false);
    if (connectionLostwindow) connectionLostwindow->SetActive(false);
    if (auto* adapter = CurrentMatchAdapter()) adapter->OnAppResumed();
    Log("[PAUSE] Colyseus match resumed.");
}

void GameGUIController::OnApplicationFocus(bool focused) {
    // Losing focus alone changes nothing. Gaining it does not look at WasInBG, so where the
    // platform sends both events the adapter is told of the resume twice.
    if (voluntaryExit || !focused) return;
    RefreshInput();
    ClearColyseusReconnectState();
    if (auto* adapter = CurrentMatchAdapter()) adapter->OnAppResumed();
}

void GameGUIController::EndReconnectWait() {
    // This can be reached from inside RejoinSnapshotRequest, through ResumeLocalBotMatch, so the
    // routine being stopped may be the one now running; it returns right afterwards.
    if (resumeSyncFallbackRoutine) StopCoroutine(resumeSyncFallbackRoutine);
    if (reconnectApplyRoutine) StopCoroutine(reconnectApplyRoutine);
    resumeSyncFallbackRoutine = {};
    reconnectApplyRoutine = {};
    reconnectSyncLock = false;
    waitingForResumeSync = false;
    suppressMissWindowDuringReconnect = false;
    resumeSyncRetryCount = 0;
    engine::Time::SetTimeScale(1);
}

void GameGUIController::ClearColyseusReconnectState() {
    EndReconnectWait();
    if (reconnectChoicePopup) reconnectChoicePopup->SetActive(false);
    if (connectionLostwindow) connectionLostwindow->SetActive(false);
    Log("[COLYSEUS] reconnect state cleared — server state owns the board.");
}

// ------------------------------------------------------ relay rejoin notice

bool GameGUIController::IsSoloBotRoom() const {
    const auto& gm = GameManager::Instance();
    auto* relay = CurrentRelayClient();
    const bool botMode = (relay && engine::EqualsIgnoreCase(relay->RoomProperty("matchMode"), "bot")) ||
                         gm.isBotMatch || gm.isPlayingWithComputer;
    // A missing relay counts as nobody else being present, so the local bot flags alone then
    // decide.
    return botMode && (!relay || relay->OtherActivePlayers() == 0);
}

void GameGUIController::ResumeLocalBotMatch(const std::string& source) {
    Log("[RECONNECT BOT] Resuming local bot match. Source=" + source);
    EndReconnectWait();
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::SetInt("IN_MATCH", 1);
    Prefs::Save();
    if (reconnectChoicePopup) reconnectChoicePopup->SetActive(false);
    if (connectionLostwindow) connectionLostwindow->SetActive(false);
    if (playerObjects.empty()) LogError("[RECONNECT BOT] playerObjects are not ready.");
}

void GameGUIController::OnPhotonRoomRejoined() {
    const std::string saved = Prefs::GetString("LAST_GAME_SCENE", "");
    // OnApplicationPause saves "LudoGame"; the comparison ignores case, so that matches, while a
    // notice meant for another scene is dropped.
    if (!engine::EqualsIgnoreCase(saved, "ludogame")) {
        LogWarning("[RECONNECT] Ignored Ludo rejoin notification. Saved scene=" + saved);
        return;
    }
    if (IsSoloBotRoom()) {
        ResumeLocalBotMatch("OnPhotonRoomRejoined");
        return;
    }
    Log("[RECONNECT] Rejoined the relay room; requesting a fresh snapshot.");
    // Either flag makes ReconnectLockHeld true and keeps the local dice from being armed until
    // EndReconnectWait clears both.
    reconnectSyncLock = true;
    waitingForResumeSync = true;
    suppressMissWindowDuringReconnect = true;
    resumeSyncRetryCount = 0;
    StopTimers();
    if (resumeSyncFallbackRoutine) StopCoroutine(resumeSyncFallbackRoutine);
    resumeSyncFallbackRoutine = {};
    // A second rejoin replaces the first one's routine, so no two of them run side by side.
    if (reconnectApplyRoutine) StopCoroutine(reconnectApplyRoutine);
    reconnectApplyRoutine = StartCoroutine(RejoinSnapshotRequest());
}

engine::Routine GameGUIController::RejoinSnapshotRequest() {
    co_await engine::WaitForSecondsRealtime(kRejoinSnapshotDelay);
    // Asked again because players may have left or joined the room during the delay.
    if (IsSoloBotRoom()) {
        ResumeLocalBotMatch("Snapshot request after rejoin");
        co_return;
    }
    auto* relay = CurrentRelayClient();
    if (!relay || !relay->InRoomAndReady()) {
        LogWarning("[RECONNECT] Relay connection is not in the room or not ready; snapshot request skipped.");
        co_return;
    }
    if (!proceedDone) {
        LogWarning("[RECONNECT] Board is not ready yet; waiting for the seat layout.");
        const double deadline = engine::Time::realtimeSinceStartup() + kBoardReadyWait;
        // Ends on the layout or on the deadline, whichever comes first, so proceedDone has to be
        // read again afterwards to tell them apart.
        auto ready = [this, deadline] { return proceedDone || engine::Time::realtimeSinceStartup() >= deadline; };
        co_await engine::WaitUntil(ready);
        if (!proceedDone) LogError("[RECONNECT] Board references were not ready within 3 seconds.");
    }
}

}  // namespace orvistar
