/*
 * Turns the room server's match messages into changes on the local board: each handler converts
 * the message's numbers, maps the seat to a player slot and then drives the dice, pawns, turn
 * display or avatar panel of that slot. The handlers share their state through the adapter. A roll
 * stores the pending dice, the end of the dice animation reads it to light the player's pawns, and
 * the next turn clears it. The match start has to build the seat map before a turn can be applied,
 * since the slots come from it. Where board and server disagree on a pawn's cell, a usable server
 * value wins.
 */
#include "app/roomserver/ludo_server_events.h"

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

using A = LudoColyseusAdapter;

using colyseus::ToInt;
using colyseus::ToInts;
using engine::Log;
using engine::LogError;
using engine::LogWarning;

namespace {

double Now() { return engine::Time::realtimeSinceStartup(); }

using engine::TrueFalse;

}  // namespace

// False as long as there is no room state, so a handler that checks here ignores messages that
// come before the first state. With four seats in the state, 0 to 3 pass and -1 or 4 fail.
bool LudoServerEvents::ValidSeat(int seat) const {
    auto state = a_.State();
    return state && seat >= 0 && seat < static_cast<int>(state->seats.size());
}

// -------------------------------------------------------------- match start

void LudoServerEvents::OnMatchBegan(int turnSeat, const std::vector<std::string>* names) {
    try {
        Log("[COLYSEUS] match begun room=" + (a_.room ? a_.room->Id() : std::string()) +
            " turn=" + std::to_string(turnSeat));
        a_.resultSheet.reset();
        a_.rollPending = false;
        a_.movePending = false;
        // A dice left over from an earlier match must not light pawns in this one, so the pending
        // roll goes before the first turn is applied.
        a_.ClearPendingDice();
        a_.requests_.ResetMoveFailures();
        a_.lastTurnSeat = turnSeat;
        auto& gm = GameManager::Instance();
        if (gm.isLocalPLay) gm.isLocalPLay = false;
        if (!a_.rosterBuilt && a_.State()) a_.HandOverRoster(names);
        // The order matters from here: ApplyServerTurn finds its slot through the seat map, so the
        // map is built first, and after any roster hand-over.
        a_.BuildSeatMap();
        a_.ApplyServerSeatIndices();
        ApplyServerTurn(turnSeat);
        a_.StartCoroutine(a_.ArmLocalDiceAfterSceneReady());
    } catch (const std::exception& e) {
        LogError(std::string("[COLYSEUS] OnMatchBegan: ") + e.what());
    }
}

// Only shows the turn. It does not touch lastTurnSeat or the pending dice, so a caller that starts
// a new turn sets those itself, as OnMatchBegan and OnTurnAdvanced do.
void LudoServerEvents::ApplyServerTurn(int serverSeat) {
    auto state = a_.State();
    // Looser than ValidSeat on purpose of order: without a state, or with an empty seat list, the
    // range cannot be checked and the slot lookup below decides alone.
    if (state && !state->seats.empty() && (serverSeat < 0 || serverSeat >= static_cast<int>(state->seats.size()))) {
        LogError("[COLYSEUS] turn event with invalid seat " + std::to_string(serverSeat));
        return;
    }
    const int slot = a_.PlayerObjectForSeat(serverSeat);
    if (slot < 0 || !a_.gui) {
        LogWarning("[COLYSEUS] turn seat " + std::to_string(serverSeat) + " has no local slot.");
        return;
    }
    Log("[COLYSEUS] apply turn seat=" + std::to_string(serverSeat) +
        " mine=" + TrueFalse(a_.mySeat >= 0 && serverSeat == a_.mySeat) + " po=" + std::to_string(slot) +
        " stateTurn=" + std::to_string(state ? ToInt(state->turnSeat) : -1));
    a_.gui->ApplyServerTurn(slot);
}

// -------------------------------------------------------------------- dice

void LudoServerEvents::OnDiceRolled(const colyseus::DiceRolledMessage& message) {
    try {
        a_.requests_.MeasureRtt(true);
        // Both flags drop before the seat and value are checked, so even a message that is then
        // ignored ends the wait for an answer.
        a_.rollPending = false;
        a_.movePending = false;
        const int seat = ToInt(message.seat);
        const int value = ToInt(message.value);
        if (!ValidSeat(seat)) {
            LogWarning("[COLYSEUS] dice_rolled for invalid seat " + std::to_string(seat) + "; ignored.");
            return;
        }
        // The dice has six faces and the walk takes the value as its length:
        // anything else would index past both.
        if (value < A::DiceMin || value > A::DiceMax) {
            LogWarning("[COLYSEUS] dice_rolled with invalid value " + std::to_string(value) + " for seat " +
                       std::to_string(seat) + "; ignored.");
            return;
        }
        // The roll is stored before the animation starts because OnDiceAnimationCompleted takes
        // seat, value and movable pawns from here, not from the message. It also stays stored when
        // the slot has no dice object to animate.
        a_.pendingDiceSeat = seat;
        a_.pendingDiceValue = value;
        a_.pendingDiceAt = Now();
        // Emptied first, otherwise the pawns of the previous roll would stay in the list and light
        // up with this one.
        a_.pendingMovablePawnIds.clear();
        for (int pawn : ToInts(message.movable)) {
            if (pawn >= 0 && pawn < A::PawnsPerSeat)
                a_.pendingMovablePawnIds.push_back(pawn);
            else
                LogWarning("[COLYSEUS] dice_rolled: pawn " + std::to_string(pawn) +
                           " in movable is not a pawn; dropped.");
        }
        a_.requests_.NoteNewDice();

        auto* po = a_.SlotObject(a_.PlayerObjectForSeat(seat));
        if (!po || !po->dice) return;
        po->dice->SetActive(true);
        auto* dice = po->dice->GetComponent<GameDiceController>();
        if (!dice) return;
        if (auto* board = a_.Board()) board->steps = value;
        dice->RollDiceStart(value);
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] dice_rolled: ") + e.what());
    }
}

// Second half of a roll: OnDiceRolled stored the dice, and once the animation ends the movable
// pawns light up, but only for the player's own seat and only while it still has the turn. A
// pending seat of -1 means that no dice is waiting.
void LudoServerEvents::OnDiceAnimationCompleted() {
    auto* board = a_.Board();
    if (!a_.room || !board || a_.pendingDiceSeat == -1 || a_.EnsureMySeat() == -1) return;
    if (a_.pendingDiceSeat != a_.mySeat) {
        Log("[COLYSEUS] dice was for seat " + std::to_string(a_.pendingDiceSeat) + ", mine is " +
            std::to_string(a_.mySeat));
        return;
    }
    // A dice of the player's seat that arrives after the turn has passed on
    // (messages out of order) has nothing left to move.
    if (a_.lastTurnSeat != a_.mySeat) {
        Log("[COLYSEUS] dice of seat " + std::to_string(a_.mySeat) + " came after the turn passed to seat " +
            std::to_string(a_.lastTurnSeat) + "; nothing lights up.");
        return;
    }
    const int slot = a_.PlayerObjectForSeat(a_.mySeat);
    if (slot < 0) {
        LogWarning("[COLYSEUS] cannot highlight: seat " + std::to_string(a_.mySeat) + " has no local slot.");
        return;
    }
    board->HighlightServerMovablePawnsFor(slot, a_.pendingDiceValue, a_.pendingMovablePawnIds);
}

// -------------------------------------------------------------------- moves

void LudoServerEvents::OnPawnMoved(const colyseus::PawnMovedMessage& message, bool fromSent, bool toSent) {
    try {
        a_.requests_.MeasureRtt(false);
        // Cleared before any check, so a move that cannot be shown still releases the player's
        // pending move.
        a_.movePending = false;
        const int seat = ToInt(message.seat);
        const int pawn = ToInt(message.pawn);
        const int slot = ValidSeat(seat) ? a_.PlayerObjectForSeat(seat) : -1;
        if (!a_.SlotObject(slot) || pawn < 0 || pawn >= A::PawnsPerSeat) return;
        const int steps = ToInt(message.steps);
        const int from = ToInt(message.from);
        const int to = ToInt(message.to);
        auto* board = a_.Board();
        if (board) board->steps = steps;
        auto* mover = a_.PawnOf(slot, pawn);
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
            // Reached when the server's cell differs from the shown one; -1 stands for the base.
            // If the board shows cell 9 and `from` is 12, the pawn jumps to 12 first, and a move
            // of 4 then ends on 16 as on the server.
            mover->SnapToPosition(from);
        }

        // The walk: `steps` cells, unless the server's `to` says the move ends
        // elsewhere, in which case it ends on `to`.
        const bool onBoard = !mover->isInHome && mover->isOnBoard && mover->currentPosition >= 0;
        // Read after the possible snap above, so the walk is measured from the corrected cell. A
        // pawn in the base counts as -1.
        const int start = onBoard ? mover->currentPosition : -1;
        const bool stepsValid = steps >= A::DiceMin && steps <= A::DiceMax;
        const bool toValid = toSent && to >= -1 && to < length;
        // The cell reached after n steps, capped at the last path cell. From cell 10, 4 steps end
        // on 14; from the base the first step lands on cell 0, so 6 steps end on 5.
        auto endAfter = [&](int n) { return std::min(onBoard ? start + n : n - 1, length - 1); };
        int walk = 0;
        // The plain case: the steps are a dice value and `to` is either unusable or exactly where
        // they lead. The cap in endAfter lets a move that would overrun the path still agree with
        // a `to` on the last cell.
        if (stepsValid && (!toValid || to == endAfter(steps))) {
            walk = steps;
        } else if (toValid) {
            LogWarning("[COLYSEUS] pawn_moved seat=" + std::to_string(seat) + " pawn=" + std::to_string(pawn) +
                       " steps=" + std::to_string(steps) + " from=" + std::to_string(from) +
                       " disagrees with to=" + std::to_string(to) + "; ending on to.");
            // The length is worked out backwards from `to`. A base pawn with steps 6 and `to` 0
            // walks 0 + 1 = 1 cell; one on cell 10 with `to` 13 walks 3. A walk only goes forward,
            // so a `to` at or behind the start is set directly and walk stays 0.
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
            // Replaces the message's steps set earlier, which differ when the walk was derived
            // from `to`; it must be in place before the pawn starts moving.
            if (board) board->steps = walk;
            mover->MakeMovePC();
        }

        // Captured pawns are home before the capturing pawn arrives.
        for (const auto& capture : message.captures) {
            const int cseat = ToInt(capture.seat);
            const int cpawn = ToInt(capture.pawn);
            const int cslot = ValidSeat(cseat) ? a_.PlayerObjectForSeat(cseat) : -1;
            if (cpawn < 0 || cpawn >= A::PawnsPerSeat) continue;
            // -1 puts the victim back in its base. A capture that resolves to no pawn is passed
            // over without stopping the rest.
            if (auto* victim = a_.PawnOf(cslot, cpawn)) victim->SnapToPosition(-1);
        }
        if (!message.captures.empty())
            Log("[COLYSEUS] pawn_moved captured " + std::to_string(message.captures.size()) + " pawn(s) on cell " +
                std::to_string(to));
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] pawn_moved: ") + e.what());
    }
}

// -------------------------------------------------------------------- turns

void LudoServerEvents::OnTurnAdvanced(const colyseus::TurnAdvancedMessage& message) {
    const int seat = ToInt(message.seat);
    if (!ValidSeat(seat)) {
        LogWarning("[COLYSEUS] turn_advanced for invalid seat " + std::to_string(seat) + "; ignored.");
        return;
    }
    a_.rollPending = false;
    a_.movePending = false;
    // Set even if the seat has no slot on the board: OnDiceAnimationCompleted compares it with the
    // player's seat, so with the turn at seat 2 a late dice of seat 0 lights nothing.
    a_.lastTurnSeat = seat;
    a_.ClearPendingDice();
    if (auto* board = a_.Board()) board->Unhighlight();
    const int slot = a_.PlayerObjectForSeat(seat);
    auto* po = a_.SlotObject(slot);
    Log("[COLYSEUS] turn_advanced seat=" + std::to_string(seat) + " -> po=" + std::to_string(slot) +
        " id=" + (po ? po->id : std::string("?")) + " mySeat=" + std::to_string(a_.mySeat) +
        " extra=" + TrueFalse(message.extraTurn));
    if (slot < 0 || !a_.gui) return;
    if (message.extraTurn) {
        a_.gui->ApplyServerExtraTurn(slot);
        // With an extra turn the same seat rolls again, so the local controls are made ready once
        // more, but only if that seat is the player's.
        if (a_.EnsureMySeat() == seat) a_.EnsureLocalTurnReady();
    } else {
        a_.gui->ApplyServerTurn(slot);
    }
}

// The server sends the total number of skips, which replaces the shown count instead of adding to
// it; a repeated message therefore changes nothing.
void LudoServerEvents::OnTimerSkip(const colyseus::TimerSkipMessage& message) {
    try {
        const int seat = ToInt(message.seat);
        const int skips = ToInt(message.skips);
        auto* po = a_.SlotObject(ValidSeat(seat) ? a_.PlayerObjectForSeat(seat) : -1);
        if (!po || !po->AvatarObject) return;
        auto* panel = po->AvatarObject->GetComponent<PlayerAvatarController>();
        if (!panel) return;
        if (skips < 0) {
            LogWarning("[COLYSEUS] timer_skip with invalid count " + std::to_string(skips) + " for seat " +
                       std::to_string(seat) + "; ignored.");
            return;
        }
        panel->skipsCOunt = skips;
        panel->ForceUpdateSkipUI();
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] timer_skip: ") + e.what());
    }
}

// ------------------------------------------------------------------- scores

void LudoServerEvents::SyncScores() {
    // Copies each seat's score from the room state to its avatar panel. Seats without a slot or
    // panel are skipped, and a score that does not convert to an integer leaves the shown one in
    // place.
    auto state = a_.State();
    if (!state || state->seats.empty() || !a_.gui || a_.gui->playerObjects.empty()) return;
    for (int s = 0; s < static_cast<int>(state->seats.size()); ++s) {
        auto it = a_.seatToPlayerObject.find(s);
        if (it == a_.seatToPlayerObject.end()) continue;
        auto* po = a_.SlotObject(it->second);
        auto* panel = po && po->AvatarObject ? po->AvatarObject->GetComponent<PlayerAvatarController>() : nullptr;
        if (!panel) continue;
        const int score = ToInt(state->seats[s].score);
        if (score == colyseus::kBadInt) continue;
        panel->Score = score;
        if (panel->ScoreText) panel->ScoreText->SetText(std::to_string(panel->Score));
    }
}

}  // namespace orvistar
