// The server's messages of a running match onto the board: the match start,
// dice, pawn moves with their captures, turns, timer skips and scores.
// Messages are handled as they arrive, never queued behind an animation.
#include <algorithm>
#include <exception>
#include <string>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"

namespace orvistar {

using colyseus::ToInt;
using colyseus::ToInts;
using engine::Log;
using engine::LogError;
using engine::LogWarning;

namespace {

double Now() { return engine::Time::realtimeSinceStartup(); }

using engine::TrueFalse;

}  // namespace

// False as well while no room state has arrived, so the handlers that check it drop a message that
// comes before the first state. With four seats, 0 to 3 pass and -1 or 4 fail.
bool LudoColyseusAdapter::ValidSeat(int seat) const {
    auto state = State();
    return state && seat >= 0 && seat < static_cast<int>(state->seats.size());
}

// -------------------------------------------------------------- match start

void LudoColyseusAdapter::OnMatchBegan(int turnSeat, const std::vector<std::string>* names) {
    // Start of a match, or a late join with names null. What the previous match left behind is
    // cleared first. Then the roster is handed over, the seat map built, and only then the turn
    // applied, because ApplyServerTurn needs a slot for the seat.
    try {
        Log("[COLYSEUS] match begun room=" + (room ? room->Id() : std::string()) + " turn=" + std::to_string(turnSeat));
        resultSheet.reset();
        rollPending = false;
        movePending = false;
        ClearPendingDice();
        moveSendFailures_ = 0;
        // Set here because ApplyServerTurn does not store the seat, and OnDiceAnimationCompleted
        // compares against it before lighting any pawn.
        lastTurnSeat = turnSeat;
        auto& gm = GameManager::Instance();
        if (gm.isLocalPLay) gm.isLocalPLay = false;
        // Runs only while no roster has been built and a state is present, so a repeated match
        // start does not hand the seats over twice.
        if (!rosterBuilt && State()) HandOverRoster(names);
        BuildSeatMap();
        ApplyServerSeatIndices();
        ApplyServerTurn(turnSeat);
        StartCoroutine(ArmLocalDiceAfterSceneReady());
    } catch (const std::exception& e) {
        LogError(std::string("[COLYSEUS] OnMatchBegan: ") + e.what());
    }
}

// Shows the turn on the board only; lastTurnSeat and the stored dice are left to the caller.
void LudoColyseusAdapter::ApplyServerTurn(int serverSeat) {
    auto state = State();
    // The range can be checked only against a state that has seats. Without one, the slot lookup
    // below decides, and a seat that has no slot ends in the warning.
    if (state && !state->seats.empty() && (serverSeat < 0 || serverSeat >= static_cast<int>(state->seats.size()))) {
        LogError("[COLYSEUS] turn event with invalid seat " + std::to_string(serverSeat));
        return;
    }
    const int slot = PlayerObjectForSeat(serverSeat);
    if (slot < 0 || !gui) {
        LogWarning("[COLYSEUS] turn seat " + std::to_string(serverSeat) + " has no local slot.");
        return;
    }
    Log("[COLYSEUS] apply turn seat=" + std::to_string(serverSeat) +
        " mine=" + TrueFalse(mySeat >= 0 && serverSeat == mySeat) + " po=" + std::to_string(slot) +
        " stateTurn=" + std::to_string(state ? ToInt(state->turnSeat) : -1));
    gui->ApplyServerTurn(slot);
}

// -------------------------------------------------------------------- dice

void LudoColyseusAdapter::OnDiceRolled(const colyseus::DiceRolledMessage& message) {
    try {
        MeasureRtt(true);
        // Both waits end before the seat and value are checked, so even a message that is ignored
        // below, or one for another seat, frees the player's next request.
        rollPending = false;
        movePending = false;
        const int seat = ToInt(message.seat);
        const int value = ToInt(message.value);
        if (!ValidSeat(seat)) {
            LogWarning("[COLYSEUS] dice_rolled for invalid seat " + std::to_string(seat) + "; ignored.");
            return;
        }
        // The dice has six faces and the walk takes the value as its length:
        // anything else would index past both.
        if (value < DiceMin || value > DiceMax) {
            LogWarning("[COLYSEUS] dice_rolled with invalid value " + std::to_string(value) + " for seat " +
                       std::to_string(seat) + "; ignored.");
            return;
        }
        // The dice is stored before the animation starts, because OnDiceAnimationCompleted takes
        // no arguments and reads seat, value and movable pawns from these fields. They stay stored
        // even if the seat has no dice object to animate.
        pendingDiceSeat = seat;
        pendingDiceValue = value;
        pendingDiceAt = Now();
        pendingMovablePawnIds.clear();
        // Bad entries are dropped one by one and the rest kept: a movable list of 0, 4, 2 stores 0
        // and 2. The ids are pawn indexes within the seat, not path cells.
        for (int pawn : ToInts(message.movable)) {
            if (pawn >= 0 && pawn < PawnsPerSeat)
                pendingMovablePawnIds.push_back(pawn);
            else
                LogWarning("[COLYSEUS] dice_rolled: pawn " + std::to_string(pawn) +
                           " in movable is not a pawn; dropped.");
        }
        // Each accepted dice gets a new generation and a fresh count of failed move sends, so
        // failures on an earlier dice do not use up this one's MoveSendRetryLimit.
        ++diceGeneration_;
        moveSendFailures_ = 0;

        auto* po = SlotObject(PlayerObjectForSeat(seat));
        if (!po || !po->dice) return;
        po->dice->SetActive(true);
        auto* dice = po->dice->GetComponent<GameDiceController>();
        if (!dice) return;
        if (auto* board = Board()) board->steps = value;
        dice->RollDiceStart(value);
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] dice_rolled: ") + e.what());
    }
}

// Second half of a roll: once the dice has stopped, lights the pawns stored by OnDiceRolled, but
// only for the player's own seat and turn.
void LudoColyseusAdapter::OnDiceAnimationCompleted() {
    auto* board = Board();
    // A pendingDiceSeat of -1 means the dice was cleared, for instance by a turn_advanced that
    // arrived during the animation. EnsureMySeat also gives mySeat a chance to be resolved before
    // the comparisons below use it.
    if (!room || !board || pendingDiceSeat == -1 || EnsureMySeat() == -1) return;
    if (pendingDiceSeat != mySeat) {
        Log("[COLYSEUS] dice was for seat " + std::to_string(pendingDiceSeat) + ", mine is " + std::to_string(mySeat));
        return;
    }
    // A dice of the player's seat that arrives after the turn has passed on
    // (messages out of order) has nothing left to move.
    if (lastTurnSeat != mySeat) {
        Log("[COLYSEUS] dice of seat " + std::to_string(mySeat) + " came after the turn passed to seat " +
            std::to_string(lastTurnSeat) + "; nothing lights up.");
        return;
    }
    const int slot = PlayerObjectForSeat(mySeat);
    if (slot < 0) {
        LogWarning("[COLYSEUS] cannot highlight: seat " + std::to_string(mySeat) + " has no local slot.");
        return;
    }
    board->HighlightServerMovablePawnsFor(slot, pendingDiceValue, pendingMovablePawnIds);
}

// -------------------------------------------------------------------- moves

void LudoColyseusAdapter::OnPawnMoved(const colyseus::PawnMovedMessage& message, bool fromSent, bool toSent) {
    try {
        MeasureRtt(false);
        // Cleared for a move of any seat, before the checks that may return early. rollPending is
        // left as it is.
        movePending = false;
        const int seat = ToInt(message.seat);
        const int pawn = ToInt(message.pawn);
        const int slot = ValidSeat(seat) ? PlayerObjectForSeat(seat) : -1;
        if (!SlotObject(slot) || pawn < 0 || pawn >= PawnsPerSeat) return;
        const int steps = ToInt(message.steps);
        const int from = ToInt(message.from);
        const int to = ToInt(message.to);
        auto* board = Board();
        if (board) board->steps = steps;
        auto* mover = PawnOf(slot, pawn);
        if (!mover) return;
        const int length = static_cast<int>(mover->path.size());

        // Start cell: the server's `from` wins over what the board shows.
        if (!fromSent) {
            // Nothing to compare: the walk starts where the board shows the pawn.
        } else if (from < -1 || from >= length) {
            LogWarning("[COLYSEUS] pawn_moved: from " + std::to_string(from) + " is off the path of seat " +
                       std::to_string(seat) + " pawn " + std::to_string(pawn) + "; keeping the shown cell.");
        } else if ((from < 0 && (!mover->isInHome || mover->currentPosition >= 0)) ||
                   (from >= 0 && from != mover->currentPosition)) {
            LogWarning("[COLYSEUS] resync seat=" + std::to_string(seat) + " pawn=" + std::to_string(pawn) +
                       " local=" + std::to_string(mover->currentPosition) + " serverFrom=" + std::to_string(from) +
                       " serverTo=" + std::to_string(to));
            // Must come before start is worked out below, so that the walk is counted from the
            // server's cell.
            mover->SnapToPosition(from);
        }

        // The walk: `steps` cells, unless the server's `to` says the move ends
        // elsewhere, in which case it ends on `to`.
        const bool onBoard = !mover->isInHome && mover->isOnBoard && mover->currentPosition >= 0;
        const int start = onBoard ? mover->currentPosition : -1;
        const bool stepsValid = steps >= DiceMin && steps <= DiceMax;
        const bool toValid = toSent && to >= -1 && to < length;
        // Last cell reached after n steps, capped at the end of the path. A pawn on cell 10 with 4
        // steps ends on 14. From home the first step lands on cell 0, so 6 steps end on cell 5.
        auto endAfter = [&](int n) { return std::min(onBoard ? start + n : n - 1, length - 1); };
        int walk = 0;
        // Without a usable `to`, valid steps are trusted alone; with one, they must lead exactly
        // to it.
        if (stepsValid && (!toValid || to == endAfter(steps))) {
            walk = steps;
        } else if (toValid) {
            LogWarning("[COLYSEUS] pawn_moved seat=" + std::to_string(seat) + " pawn=" + std::to_string(pawn) +
                       " steps=" + std::to_string(steps) + " from=" + std::to_string(from) +
                       " disagrees with to=" + std::to_string(to) + "; ending on to.");
            // From cell 10 with `to` 12 the walk is 2 cells, whatever steps said. From home, `to`
            // 0 takes 1 step. A `to` at or behind the start cannot be walked, so the pawn is
            // placed there directly; -1 puts it home.
            if (to > start)
                walk = onBoard ? to - start : to + 1;
            else
                mover->SnapToPosition(to);
        } else {
            LogWarning("[COLYSEUS] pawn_moved seat=" + std::to_string(seat) + " pawn=" + std::to_string(pawn) +
                       " has neither valid steps (" + std::to_string(steps) + ") nor a valid to (" +
                       std::to_string(to) + "); not moved.");
        }
        if (walk > 0) {
            // Overwrites the message's steps stored above, since the corrected walk may have a
            // different length.
            if (board) board->steps = walk;
            mover->MakeMovePC();
        }

        // Captured pawns are home before the capturing pawn arrives.
        for (const auto& capture : message.captures) {
            // Each capture is checked by itself, so a bad entry is skipped and the others still go
            // home. This also runs when the capturing pawn did not walk.
            const int cseat = ToInt(capture.seat);
            const int cpawn = ToInt(capture.pawn);
            const int cslot = ValidSeat(cseat) ? PlayerObjectForSeat(cseat) : -1;
            if (cpawn < 0 || cpawn >= PawnsPerSeat) continue;
            if (auto* victim = PawnOf(cslot, cpawn)) victim->SnapToPosition(-1);
        }
        if (!message.captures.empty())
            Log("[COLYSEUS] pawn_moved captured " + std::to_string(message.captures.size()) + " pawn(s) on cell " +
                std::to_string(to));
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] pawn_moved: ") + e.what());
    }
}

// -------------------------------------------------------------------- turns

void LudoColyseusAdapter::OnTurnAdvanced(const colyseus::TurnAdvancedMessage& message) {
    // The seat is checked before anything changes, so an invalid message leaves the pending
    // requests, the stored dice and the highlights as they were.
    const int seat = ToInt(message.seat);
    if (!ValidSeat(seat)) {
        LogWarning("[COLYSEUS] turn_advanced for invalid seat " + std::to_string(seat) + "; ignored.");
        return;
    }
    rollPending = false;
    movePending = false;
    lastTurnSeat = seat;
    // The old dice must not outlive its turn, even when the same seat plays again: an extra turn
    // needs a new roll.
    ClearPendingDice();
    if (auto* board = Board()) board->Unhighlight();
    const int slot = PlayerObjectForSeat(seat);
    auto* po = SlotObject(slot);
    Log("[COLYSEUS] turn_advanced seat=" + std::to_string(seat) + " -> po=" + std::to_string(slot) +
        " id=" + (po ? po->id : std::string("?")) + " mySeat=" + std::to_string(mySeat) +
        " extra=" + TrueFalse(message.extraTurn));
    // The turn is already recorded at this point, so a seat without a slot loses only its display.
    if (slot < 0 || !gui) return;
    if (message.extraTurn) {
        gui->ApplyServerExtraTurn(slot);
        // An extra turn keeps the same seat, so the player's own dice is made ready again here.
        if (EnsureMySeat() == seat) EnsureLocalTurnReady();
    } else {
        gui->ApplyServerTurn(slot);
    }
}

void LudoColyseusAdapter::OnTimerSkip(const colyseus::TimerSkipMessage& message) {
    try {
        const int seat = ToInt(message.seat);
        const int skips = ToInt(message.skips);
        auto* po = SlotObject(ValidSeat(seat) ? PlayerObjectForSeat(seat) : -1);
        if (!po || !po->AvatarObject) return;
        auto* panel = po->AvatarObject->GetComponent<PlayerAvatarController>();
        if (!panel) return;
        if (skips < 0) {
            LogWarning("[COLYSEUS] timer_skip with invalid count " + std::to_string(skips) + " for seat " +
                       std::to_string(seat) + "; ignored.");
            return;
        }
        // The server sends the total, which replaces the shown count instead of adding to it, so a
        // repeated message does no harm.
        panel->skipsCOunt = skips;
        panel->ForceUpdateSkipUI();
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] timer_skip: ") + e.what());
    }
}

// ------------------------------------------------------------------- scores

void LudoColyseusAdapter::SyncScores() {
    auto state = State();
    if (!state || state->seats.empty() || !gui || gui->playerObjects.empty()) return;
    for (int s = 0; s < static_cast<int>(state->seats.size()); ++s) {
        // Looks in the map directly, without PlayerObjectForSeat, so a seat with no slot is passed
        // over and does not trigger a rebuild of the map on each sync.
        auto it = seatToPlayerObject.find(s);
        if (it == seatToPlayerObject.end()) continue;
        auto* po = SlotObject(it->second);
        auto* panel = po && po->AvatarObject ? po->AvatarObject->GetComponent<PlayerAvatarController>() : nullptr;
        if (!panel) continue;
        const int score = ToInt(state->seats[s].score);
        // An unreadable score keeps the last one shown.
        if (score == colyseus::kBadInt) continue;
        panel->Score = score;
        if (panel->ScoreText) panel->ScoreText->SetText(std::to_string(panel->Score));
    }
}

}  // namespace orvistar
