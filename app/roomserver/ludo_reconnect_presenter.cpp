/*
 * Keeps a match usable through a lost connection and a stay in the background. A drop shows the
 * indicator and starts a give-up timer; a reconnection or a final leave cancels that timer. Both
 * HandleReconnectState and the resume routine then rebuild the match from the room state: pawns
 * and scores first, next the turn, and last a roll that still waits for its move. Flags, dice and
 * badges live in the adapter behind `a_`. The give-up timer and the resume routine compare a
 * generation number after their waits, so a newer event makes an older one end quietly.
 */
#include "app/roomserver/ludo_reconnect_presenter.h"

#include <exception>
#include <string>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/player_object.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/roomserver/reconnect_overlay.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {

using A = LudoColyseusAdapter;
using colyseus::ToInt;
using engine::Log;
using engine::LogWarning;

namespace {

double Now() { return engine::Time::realtimeSinceStartup(); }

// `set` tells "nothing chosen" from "an empty resource chosen": the first uses the standard
// overlay, the second gives no overlay, so the badge under the avatar is used.
struct OverlayResourceState {
    bool set = false;
    LudoReconnectPresenter::OverlayResource resource;
};

OverlayResourceState& Resource() { return engine::Runtime::Current().State<OverlayResourceState>(); }

// The seat is checked against the list first, so an unknown seat (-1) or a state without seats yet
// counts as not eliminated.
bool MySeatEliminated(const colyseus::LudoState& state, int mySeat) {
    return mySeat >= 0 && mySeat < static_cast<int>(state.seats.size()) && state.seats[mySeat].eliminated;
}

// A named winner is enough, even if the phase has not changed to finished yet.
bool Finished(const colyseus::LudoState& state) {
    return state.phase == colyseus::kPhaseFinished || ToInt(state.winnerSeat) >= 0;
}

void Place(engine::GameObject* go, engine::Vector2 anchor, engine::Vector2 pivot, engine::Vector2 position,
           engine::Vector2 size) {
    auto* rect = engine::EnsureRectTransform(go);
    rect->SetAnchors(anchor, anchor);
    rect->SetPivot(pivot);
    rect->SetSizeDelta(size);
    rect->SetAnchoredPosition(position);
    rect->SetLocalScale({1, 1, 1});
}

}  // namespace

void LudoReconnectPresenter::SetOverlayResource(OverlayResource resource) { Resource() = {true, std::move(resource)}; }

void LudoReconnectPresenter::ResetOverlayResource() { Resource() = {}; }

// ------------------------------------------------------- own indicator

bool LudoReconnectPresenter::EnsureReconnectOverlay() {
    // The overlay is built once and then reused. A failed attempt stores nothing, so the next call
    // tries again.
    if (a_.reconnectOverlay) return true;
    const auto& res = Resource();
    OverlayResource make = res.set ? res.resource : OverlayResource(&zandoro::ui::ZandoroReconnect::Instantiate);
    if (!make) return false;
    engine::Canvas* canvas = GameOverSheet::ResolveCanvas();
    if (!canvas) return false;
    auto* widget = make(canvas->gameObject());
    if (!widget) return false;
    auto* go = widget->gameObject();
    go->SetName("ZandoroReconnect");
    // Hangs from the middle of the canvas's top edge, 28 units down and 320 units square.
    Place(go, {0.5f, 1}, {0.5f, 1}, {0, -28}, {320, 320});
    go->transform()->SetAsLastSibling();
    // Built hidden; ShowLocalReconnectIndicator decides when it appears.
    go->SetActive(false);
    a_.reconnectOverlay = widget;
    return true;
}

// Prefers the overlay and falls back to a badge under the player's own avatar. The fallback needs
// a known seat, its slot and an avatar; if one is missing nothing is shown.
void LudoReconnectPresenter::ShowLocalReconnectIndicator() {
    try {
        if (EnsureReconnectOverlay()) {
            a_.reconnectOverlay->Show();
            return;
        }
        if (a_.mySeat < 0 || !a_.gui) return;
        const int slot = a_.PlayerObjectForSeat(a_.mySeat);
        if (slot < 0 || slot >= static_cast<int>(a_.gui->playerObjects.size())) return;
        auto* po = a_.SlotObject(slot);
        if (!po || !po->AvatarObject) return;
        if (!a_.localReconnectBadge) a_.localReconnectBadge = CreateReconnectBadge(po->AvatarObject.get());
        if (auto* text = a_.localReconnectBadge->GetComponent<engine::Text>()) text->SetText(ReconnectingText);
        a_.localReconnectBadge->SetActive(true);
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] reconnect indicator: ") + e.what());
    }
}

// Hides both forms, because the caller does not know which one was used, and creates neither.
void LudoReconnectPresenter::HideLocalReconnectIndicator() {
    if (a_.reconnectOverlay) a_.reconnectOverlay->Hide();
    if (a_.localReconnectBadge) a_.localReconnectBadge->SetActive(false);
}

// --------------------------------------------------------------- badges

std::string LudoReconnectPresenter::BadgeFont() const {
    // Takes the font of the first name label that has one, so the badge matches the names on the
    // board.
    if (a_.gui)
        for (const auto& label : a_.gui->playersname)
            if (label && !label->font().empty()) return label->font();
    return BuiltInFont;
}

engine::GameObject* LudoReconnectPresenter::CreateReconnectBadge(engine::GameObject* avatar) const {
    auto* go = engine::CreateUiObject(BadgeName, avatar);
    // The badge's top middle is pinned to the avatar's bottom middle, 4 units lower, so it sits
    // just under the picture.
    Place(go, {0.5f, 0}, {0.5f, 1}, {0, -4}, {220, 30});
    auto* text = go->AddComponent<engine::Text>();
    text->SetFont(BadgeFont());
    text->SetFontSize(20);
    text->SetAlignment(engine::TextAnchor::MiddleCenter);
    text->color = engine::Color(1, 0.68f, 0.12f, 1);
    // The text takes no touches, so it cannot block controls that lie beneath it.
    text->raycastTarget = false;
    text->SetText(ReconnectingText);
    go->SetActive(false);
    return go;
}

void LudoReconnectPresenter::SetReconnectBadge(int seat, bool show, int seconds) {
    try {
        auto* po = a_.SlotObject(a_.ValidSeat(seat) ? a_.PlayerObjectForSeat(seat) : -1);
        if (!po || !po->AvatarObject) return;
        auto it = a_.reconnectBadges.find(seat);
        // An entry can outlive its object. The pointer is then null, and a new badge is made under
        // the same seat.
        engine::GameObject* badge = it != a_.reconnectBadges.end() ? it->second.get() : nullptr;
        if (!badge) {
            // Hiding a badge that was never made must not create one.
            if (!show) return;
            badge = CreateReconnectBadge(po->AvatarObject.get());
            a_.reconnectBadges[seat] = badge;
        } else if (!show) {
            badge->SetActive(false);
            return;
        }
        // With 12 seconds left the text is "Reconnecting 12s"; at zero or below it is the plain
        // text without a count.
        const std::string text = seconds <= 0 ? ReconnectingText : "Reconnecting " + std::to_string(seconds) + "s";
        if (auto* label = badge->GetComponent<engine::Text>()) label->SetText(text);
        badge->SetActive(true);
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] reconnect badge: ") + e.what());
    }
}

void LudoReconnectPresenter::OnSeatEliminated(const colyseus::SeatEliminatedMessage& message) {
    const int seat = ToInt(message.seat);
    Log("[COLYSEUS] seat eliminated: " + std::to_string(seat) + " (" + message.reason + ")");
    // Another seat's elimination is only logged; the sheet is for this player, and an unknown own
    // seat matches nobody.
    if (a_.mySeat >= 0 && seat == a_.mySeat) a_.ShowResult(A::SubtitleFor(message.reason));
}

// ---------------------------------------------------- connection events

void LudoReconnectPresenter::OnDropped(int code) {
    LogWarning("[COLYSEUS] connection dropped, auto-retrying (" + std::to_string(code) + ")");
    a_.socketDown = true;
    a_.PersistReconnectToken();
    ShowLocalReconnectIndicator();
    // Each drop takes a new number, so the timer of an earlier drop no longer matches and cannot
    // end the match during a later one.
    const std::uint64_t drop = ++dropGeneration_;
    a_.StartCoroutine(GiveUpAfter(drop));
}

void LudoReconnectPresenter::OnReconnected() {
    Log("[COLYSEUS] reconnected, state re-synced.");
    // Makes the running give-up timer stale; it ends without showing the sheet.
    ++dropGeneration_;
    a_.socketDown = false;
    a_.requests_.ResetMoveFailures();
    a_.PersistReconnectToken();
    // The seat map is renewed before the state is applied, because HandleReconnectState finds
    // slots and pawns through it.
    a_.BuildSeatMap();
    HandleReconnectState();
}

void LudoReconnectPresenter::OnLeft(int code) {
    Log("[COLYSEUS] room left (" + std::to_string(code) + ")");
    ++dropGeneration_;
    // Has to be read before the flag is set on the next line, otherwise every leave would look
    // like a lost connection.
    const bool wasDown = a_.socketDown;
    a_.socketDown = true;
    HideLocalReconnectIndicator();
    // The library gave up on a dropped connection: the match is over for
    // this player, who would otherwise look at a board that never moves.
    if (wasDown || code == platform::kCloseRetryFailed) ShowConnectionLost();
}

engine::Routine LudoReconnectPresenter::GiveUpAfter(std::uint64_t drop) {
    // Waits in real time, so a changed game speed does not stretch or shorten the limit.
    co_await engine::WaitForSecondsRealtime(DropGiveUpSeconds);
    // Both tests are needed: the number rules out a timer from an earlier drop, the flag a
    // connection that is up again.
    if (drop != dropGeneration_ || !a_.socketDown) co_return;
    LogWarning("[COLYSEUS] the connection did not come back; the match is lost for this player.");
    HideLocalReconnectIndicator();
    ShowConnectionLost();
}

void LudoReconnectPresenter::ShowConnectionLost() {
    auto state = a_.State();
    // A match that is over or not yet in play cannot be lost this way. With no state at all the
    // sheet is still shown, since nothing says that the match has ended.
    if (state && (Finished(*state) || state->phase != colyseus::kPhasePlaying)) return;
    // Both OnLeft and the timer can lead here, so a sheet that is already up is kept.
    if (GameOverSheet::current()) return;
    a_.ShowResult(A::SubtitleFor("abandoned"));
}

// ------------------------------------------------------- reconnection

void LudoReconnectPresenter::HandleReconnectState() {
    try {
        auto state = a_.State();
        const bool finished = state && Finished(*state);
        // Done ahead of the branches, so that each way out leaves the match screen free of its
        // reconnect state.
        if (a_.gui) a_.gui->ClearColyseusReconnectState();
        if (finished) {
            HideLocalReconnectIndicator();
            a_.PresentFinish(ToInt(state->winnerSeat), state->finishReason);
            return;
        }
        // Not in play, for instance a waiting room: neither a result sheet nor the indicator
        // belongs on screen.
        if (!state || state->phase != colyseus::kPhasePlaying) {
            a_.SuppressResultSheet();
            HideLocalReconnectIndicator();
            return;
        }
        // An eliminated player gets no turn back. This return comes before the sheet is
        // suppressed, so a sheet that explains the elimination stays up.
        if (MySeatEliminated(*state, a_.mySeat)) {
            HideLocalReconnectIndicator();
            return;
        }
        a_.SuppressResultSheet();
        ShowLocalReconnectIndicator();
        // Answers to requests sent before the drop will not arrive any more, so waiting for them
        // would only block input.
        a_.rollPending = false;
        a_.movePending = false;
        const int turn = ToInt(state->turnSeat);
        a_.lastTurnSeat = turn;
        // Old dice must go before the turn is applied: dice still stored for this seat would make
        // CanRollNow refuse. RestoreServerDice sets them again if the server does wait for a move.
        a_.pendingDiceSeat = -1;
        SyncBoard(*state);
        a_.ApplyServerTurn(turn);
        // Rolled before the drop and the server still waits for the move:
        // without the dice the player could neither move nor roll.
        if (turn == a_.EnsureMySeat() && state->waitingForMove) RestoreServerDice(*state);
        // Only one settle routine may run; an older one would hide the indicator by its own,
        // earlier limits.
        if (settle_.IsRunning()) a_.StopCoroutine(settle_);
        settle_ = a_.StartCoroutine(SettleReconnectIndicator());
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] reconnect state: ") + e.what());
    }
}

engine::Routine LudoReconnectPresenter::SettleReconnectIndicator() {
    co_await engine::NextFrame();
    co_await engine::NextFrame();
    const double shortest = Now() + SettleShortestSeconds;
    const double longest = Now() + SettleLongestSeconds;
    // While the badge is up, it stays at least until `shortest`, then as long as the match screen
    // holds its reconnect lock, but not past `longest`.
    auto keep = [this, shortest, longest] {
        const double now = Now();
        if (now >= longest) return false;
        if (!a_.localReconnectBadge || !a_.localReconnectBadge->activeSelf()) return false;
        return now < shortest || (a_.gui && a_.gui->ReconnectLockHeld());
    };
    while (keep()) co_await engine::NextFrame();
    HideLocalReconnectIndicator();
}

// ------------------------------------------------- the board from state

void LudoReconnectPresenter::SyncBoard(const colyseus::LudoState& state) {
    // Messages sent while the connection was down never arrive; the state
    // the library re-synced is the truth. A walk in progress ends on its own.
    const int seats = static_cast<int>(state.seats.size());
    for (int seat = 0; seat < seats; ++seat) {
        const int slot = a_.PlayerObjectForSeat(seat);
        if (slot < 0) continue;
        for (int pawn = 0; pawn < A::PawnsPerSeat; ++pawn) {
            // The pawns of all seats lie in one flat list. With four pawns a seat, pawn 3 of seat
            // 2 is entry 2 * 4 + 3 = 11.
            const size_t index = static_cast<size_t>(seat * A::PawnsPerSeat + pawn);
            if (index >= state.pawns.size()) break;
            auto* p = a_.PawnOf(slot, pawn);
            if (!p || p->IsWalking()) continue;
            const int pos = ToInt(state.pawns[index].pos);
            // -1 is the base and valid; a position beyond the pawn's path is skipped, because
            // there is no square to put it on.
            if (pos < -1 || pos >= static_cast<int>(p->path.size())) continue;
            const bool shownHome = p->isInHome || p->currentPosition < 0;
            // Only pawns shown in the wrong place are moved. For -1 it is enough that the pawn is
            // shown at home in either way; for 7 its current position must be exactly 7.
            if (pos < 0 ? !shownHome : pos != p->currentPosition) p->SnapToPosition(pos);
        }
    }
    a_.SyncScores();
}

// Stores the server's roll as if dice_rolled had just arrived, so that RequestMove accepts a pawn.
// A value outside the dice range or an unknown seat changes nothing.
void LudoReconnectPresenter::RestoreServerDice(const colyseus::LudoState& state) {
    const int mine = a_.mySeat;
    const int value = ToInt(state.diceValue);
    if (mine < 0 || mine >= static_cast<int>(state.seats.size()) || value < A::DiceMin || value > A::DiceMax) return;
    a_.pendingDiceSeat = mine;
    a_.pendingDiceValue = value;
    // Stamped with the present time, not the time of the roll, so the stale-dice limit starts
    // afresh from the restore.
    a_.pendingDiceAt = Now();
    a_.requests_.NoteNewDice();
    // The dice is spent: the server waits for a pawn, not a roll.
    const int slot = a_.PlayerObjectForSeat(mine);
    if (auto* po = a_.SlotObject(slot); po && po->dice)
        if (auto* dice = po->dice->GetComponent<GameDiceController>()) dice->DisableShot();
    std::vector<int> movable;
    // Indices that name no pawn of a seat are dropped before they can reach the board.
    for (int pawn : colyseus::ToInts(state.seats[mine].movable))
        if (pawn >= 0 && pawn < A::PawnsPerSeat) movable.push_back(pawn);
    if (movable.empty()) return;
    a_.pendingMovablePawnIds = movable;
    auto* board = a_.Board();
    if (slot >= 0 && board) board->HighlightServerMovablePawnsFor(slot, value, a_.pendingMovablePawnIds);
}

// ------------------------------------------- return from the background

void LudoReconnectPresenter::OnAppResumed() {
    if (!a_.attached || !a_.room) return;
    const double now = Now();
    // A negative lastResumeAt means no resume so far. Further resume events inside the debounce
    // time are ignored, and they do not prolong it.
    if (a_.lastResumeAt >= 0 && now - a_.lastResumeAt < ResumeDebounceSeconds) return;
    a_.lastResumeAt = now;
    const int generation = ++a_.resumeGeneration;
    a_.StartCoroutine(ResumeAfterBackground(generation));
}

// Works in steps a frame apart. After each wait it stops if a newer resume has begun, so two of
// them do not both restore the dice.
engine::Routine LudoReconnectPresenter::ResumeAfterBackground(int generation) {
    ColyseusNetworkManager::RestoreInputSystem();
    if (a_.gui) a_.gui->ClearColyseusReconnectState();
    HideLocalReconnectIndicator();
    co_await engine::NextFrame();
    if (generation != a_.resumeGeneration) co_return;
    if (!ResumeReadState()) co_return;
    co_await engine::NextFrame();
    if (generation != a_.resumeGeneration) co_return;
    ResumeRestoreDice();
}

// Brings the local match in line with the state. False means that the dice step must not follow:
// the match is over, not in play, lost for this player, or still without a connection.
bool LudoReconnectPresenter::ResumeReadState() {
    auto state = a_.State();
    if (!a_.room || !state) return false;
    if (state->phase == colyseus::kPhaseFinished) {
        a_.PresentFinish(ToInt(state->winnerSeat), state->finishReason);
        return false;
    }
    if (state->phase != colyseus::kPhasePlaying) return false;
    if (MySeatEliminated(*state, a_.mySeat)) {
        HideLocalReconnectIndicator();
        return false;
    }
    a_.SuppressResultSheet();
    const double now = Now();
    // Unlike after a reconnection, the connection may have lasted through the background and an
    // answer may still come, so only stale requests and dice are dropped.
    if (a_.rollPending && now - a_.rollSentAt > A::StaleRollSeconds) a_.rollPending = false;
    if (a_.pendingDiceSeat != -1 && now - a_.pendingDiceAt > A::StaleDiceSeconds) a_.ClearPendingDice();
    a_.BuildSeatMap();
    a_.lastTurnSeat = ToInt(state->turnSeat);
    // While the connection is down the state may be old, so pawns and turn are left alone until
    // OnReconnected.
    if (a_.socketDown) {
        // The reconnection restores the turn.
        ShowLocalReconnectIndicator();
        return false;
    }
    SyncBoard(*state);
    a_.ApplyServerTurn(ToInt(state->turnSeat));
    return true;
}

void LudoReconnectPresenter::ResumeRestoreDice() {
    // Read again because a frame has passed since ResumeReadState and the turn may have changed.
    auto state = a_.State();
    if (!state) return;
    const int turn = ToInt(state->turnSeat);
    // If the server waits for this player's pawn, the roll is restored; arming the dice then would
    // offer a roll the server does not expect.
    if (state->phase == colyseus::kPhasePlaying && turn == a_.EnsureMySeat() && state->waitingForMove)
        RestoreServerDice(*state);
    else
        a_.EnsureLocalTurnReady();
    HideLocalReconnectIndicator();
    Log("[COLYSEUS] resumed from background (turn " + std::to_string(turn) + ").");
}

// Ends what is still running for this match: the raised number silences the give-up timer, and the
// settle routine is stopped through its handle.
void LudoReconnectPresenter::Forget() {
    ++dropGeneration_;
    if (settle_.IsRunning()) a_.StopCoroutine(settle_);
    settle_ = {};
}

}  // namespace orvistar
