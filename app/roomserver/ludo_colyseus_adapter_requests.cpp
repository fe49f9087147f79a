// The player's roll and move requests: guards, in-flight flags and their
// time-outs, the stuck-turn recovery, the periodic local-turn check and the
// ping figure.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"

namespace orvistar {

using colyseus::ToInt;
using engine::Log;
using engine::LogWarning;

namespace {

// Every stamp and limit in this file is in seconds on this clock, so a stamp such as rollSentAt
// can be subtracted from it directly.
double Now() { return engine::Time::realtimeSinceStartup(); }

using engine::TrueFalse;

// 3 -> "3", 1.5 -> "1.5".
std::string Seconds(double s) {
    // "%g" drops trailing zeros and keeps six significant digits at most, so the text fits well
    // inside 32 characters.
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// Does nothing while there is no match screen, so callers need not test `gui` themselves.
void LudoColyseusAdapter::EnsureLocalTurnReady() {
    if (gui) gui->EnsureLocalTurnReady();
}

// Seat -1 means that no roll is waiting for a move. The stored value and time stamp stay as they
// are, which is harmless because their readers test the seat first.
void LudoColyseusAdapter::ClearPendingDice() {
    pendingDiceSeat = -1;
    pendingMovablePawnIds.clear();
}

// -------------------------------------------------------------------- roll

bool LudoColyseusAdapter::CanRollNow() {
    // EnsureMySeat has to run before the comparisons below, because they read mySeat directly.
    if (!room || rollPending) return false;
    if (EnsureMySeat() == -1) return false;
    // A roll of this seat that still waits for its move blocks a second one. With mySeat 2, turn 2
    // and pendingDiceSeat 2 the answer is false; once the dice is cleared to -1 it is true,
    // provided isMyTurn is set.
    return lastTurnSeat == mySeat && lastTurnSeat != pendingDiceSeat && GameManager::Instance().isMyTurn;
}

// The local flags can lag behind the server, so a refused roll first gets one repair from the room
// state and is then checked again. Only the second check decides: a repair can succeed and the
// roll still be ignored, for instance while an earlier request is too young to count as stale.
void LudoColyseusAdapter::RequestRoll() {
    if (!CanRollNow()) RecoverStuckTurn();
    if (CanRollNow()) {
        EnsureLocalTurnReady();
        SendRollNow();
        return;
    }
    Log("[COLYSEUS] roll ignored: turn=" + std::to_string(lastTurnSeat) + " mine=" + std::to_string(mySeat) +
        " diceSeat=" + std::to_string(pendingDiceSeat) + " isMyTurn=" + TrueFalse(GameManager::Instance().isMyTurn));
}

// The flag, the stamp and the request number are set before the send. A send refused inside the
// call can reach the failure branch of SendAndWatch before this method returns, and setting the
// flag after that would block the dice until the time-out.
void LudoColyseusAdapter::SendRollNow() {
    rollPending = true;
    rollSentAt = Now();
    const std::uint64_t request = ++rollRequest_;
    SendRollSafeAsync(request);
    // The time-out is started even if the send has already failed; it then finds rollPending
    // cleared, or a newer request number, and ends without effect.
    StartCoroutine(UnblockRollAfter(RollAnswerTimeout, request));
}

void LudoColyseusAdapter::SendRollSafeAsync(std::uint64_t request) {
    if (!room) return;
    // A roll has no pawn, so -1 only fills the parameter that SendAndWatch uses in its move
    // warning.
    StartCoroutine(SendAndWatch(room->Send(std::string(colyseus::kRollType)), SendKind::Roll, request, -1));
}

// Covers a roll that was sent but never answered. Without it rollPending would stay set and
// CanRollNow would go on refusing.
engine::Routine LudoColyseusAdapter::UnblockRollAfter(double seconds, std::uint64_t request) {
    co_await engine::WaitForSeconds(seconds);
    // Only the request this time-out was started for; a newer roll has its own.
    if (request != rollRequest_ || !rollPending) co_return;
    rollPending = false;
    // If the stored dice is already this player's, the roll did arrive and a pawn has to be moved
    // next, so the dice is not armed again.
    if (pendingDiceSeat != mySeat) {
        LogWarning("[COLYSEUS] no dice_rolled within " + Seconds(seconds) + "s; re-arming the dice.");
        EnsureLocalTurnReady();
    }
}

// -------------------------------------------------------------------- move

void LudoColyseusAdapter::RequestMove(int pawnIndex) {
    // The checks run from the general to the particular, and each refusal leaves all move state
    // untouched, so a refused tap costs nothing.
    if (!room) return;
    if (movePending) {
        Log("[COLYSEUS] move ignored: one is already in flight.");
        return;
    }
    // This must come before the dice check. With both mySeat and pendingDiceSeat at -1 the two
    // would compare equal, and an unknown seat would pass as the one that rolled.
    if (EnsureMySeat() == -1) {
        LogWarning("[COLYSEUS] move ignored: my seat is unknown.");
        return;
    }
    if (pendingDiceSeat != mySeat) {
        Log("[COLYSEUS] move ignored: last roll was seat " + std::to_string(pendingDiceSeat) + ", mine is " +
            std::to_string(mySeat) + ".");
        return;
    }
    // The server lists no pawn when the roll has no legal move; a move sent
    // then could only be refused.
    if (pendingMovablePawnIds.empty()) {
        Log("[COLYSEUS] move ignored: no pawn may move with this roll.");
        return;
    }
    if (!Contains(pendingMovablePawnIds, pawnIndex)) {
        Log("[COLYSEUS] move ignored: pawn " + std::to_string(pawnIndex) + " is not legal this roll.");
        return;
    }
    // As with a roll, the in-flight state is complete before the send, because a send that fails
    // at once clears movePending from inside SendMoveSafeAsync.
    movePending = true;
    moveSentAt = Now();
    const std::uint64_t request = ++moveRequest_;
    // The highlights go while the move is in flight. RestoreHighlights brings them back if the
    // send fails or no answer comes in time.
    if (auto* board = Board()) board->Unhighlight();
    SendMoveSafeAsync(pawnIndex, request);
    StartCoroutine(UnblockMoveAfter(MoveAnswerTimeout, pawnIndex, request));
}

void LudoColyseusAdapter::SendMoveSafeAsync(int pawn, std::uint64_t request) {
    if (!room) return;
    auto message = colyseus::MoveMessage(pawn);
    // MoveMessage fills the payload, so the empty list is only the fallback that value_or
    // requires.
    StartCoroutine(SendAndWatch(room->Send(message.type, message.payload.value_or(colyseus::FieldList{})),
                                SendKind::Move, request, pawn));
}

// Watches one send to its end. Success leaves the in-flight flag set, since being sent is not
// being answered; failure clears the flag at once, so the player need not sit out the time-out.
// The request number keeps a late result from touching a newer request of the same kind.
engine::Routine LudoColyseusAdapter::SendAndWatch(engine::Task<void> send, SendKind kind, std::uint64_t request,
                                                  int pawn) {
    // A send the library refuses inside the call has already completed here.
    const bool failedAtOnce = send.IsCompleted() && !send.IsCompletedSuccessfully();
    // Waiting only when needed means that a send which has already completed is handled in the
    // same call, without losing a frame.
    if (!send.IsCompleted()) {
        std::function<bool()> done = [send] { return send.IsCompleted(); };
        co_await engine::WaitUntil(done);
    }
    if (send.IsCompletedSuccessfully()) {
        // Only the newest move ends the run of failures; an older send that completes late must
        // not reset the count.
        if (kind == SendKind::Move && request == moveRequest_) moveSendFailures_ = 0;
        co_return;
    }
    const std::string error = send.Error();
    switch (kind) {
        case SendKind::Ticket: LogWarning("[COLYSEUS] ticket send failed: " + error); co_return;
        case SendKind::Roll:
            LogWarning("[COLYSEUS] roll send failed: " + error);
            // The failure is logged in either case, but a superseded request may not clear the
            // flag that now belongs to a newer roll.
            if (request != rollRequest_) co_return;
            rollPending = false;
            EnsureLocalTurnReady();
            co_return;
        case SendKind::Move: break;
    }
    LogWarning("[COLYSEUS] move send failed: " + error);
    if (request != moveRequest_) co_return;
    movePending = false;
    // Counts failures in a row, since a successful send of the newest move sets it back to 0. If
    // the limit were 2, failures 1 and 2 would restore the highlights and failure 3 would stop the
    // automatic retry.
    ++moveSendFailures_;
    // With one movable pawn every restore of the highlights sends that pawn
    // again; a send that keeps failing must not turn into an endless chain.
    if (pendingMovablePawnIds.size() == 1 && moveSendFailures_ > MoveSendRetryLimit) {
        LogWarning("[COLYSEUS] move of pawn " + std::to_string(pawn) + " failed " + std::to_string(moveSendFailures_) +
                   " times in a row; no automatic retry.");
        co_return;
    }
    if (failedAtOnce)
        // Still inside the move request's call chain: restoring here would
        // re-enter it.
        StartCoroutine(RestoreHighlightsNextFrame(diceGeneration_));
    else
        RestoreHighlights();
}

engine::Routine LudoColyseusAdapter::RestoreHighlightsNextFrame(std::uint64_t diceGeneration) {
    co_await engine::NextFrame();
    // A frame has passed: if other dice have come in or another move is in flight, the old
    // highlights would offer pawns for the wrong roll.
    if (diceGeneration != diceGeneration_ || movePending) co_return;
    RestoreHighlights();
}

// Shows the legal pawns of the stored roll again. It checks for itself that the roll is this
// player's and has a legal pawn, so the failure and time-out paths can call it without testing
// first.
void LudoColyseusAdapter::RestoreHighlights() {
    if (mySeat < 0 || pendingDiceSeat != mySeat || pendingMovablePawnIds.empty()) return;
    auto* board = Board();
    if (!board) return;
    // The board addresses players by their slot on screen, not by server seat, so the seat is
    // translated; a negative slot means that this seat has no place on the board.
    const int slot = PlayerObjectForSeat(mySeat);
    if (slot < 0) return;
    board->HighlightServerMovablePawnsFor(slot, pendingDiceValue, pendingMovablePawnIds);
}

// Two cases are told apart when pawn_moved stays away: the server has already moved on to this
// player's next roll, or it has not and the pawns are offered again.
engine::Routine LudoColyseusAdapter::UnblockMoveAfter(double seconds, int pawn, std::uint64_t request) {
    co_await engine::WaitForSeconds(seconds);
    if (request != moveRequest_ || !movePending) co_return;
    movePending = false;
    LogWarning("[COLYSEUS] no pawn_moved for pawn " + std::to_string(pawn) + " within " + Seconds(seconds) +
               "s; unblocking input.");
    auto state = State();
    // Example: mySeat is 1, the state says turn 1 and waitingForMove is false. Highlighting the
    // pawns again would then offer a move for a roll that is over, so the dice is armed instead.
    if (state && EnsureMySeat() >= 0 && ToInt(state->turnSeat) == mySeat && !state->waitingForMove) {
        // The server already waits for the next roll: the stored dice is spent.
        ClearPendingDice();
        EnsureLocalTurnReady();
        co_return;
    }
    RestoreHighlights();
}

// ------------------------------------------------------- stuck-turn repair

bool LudoColyseusAdapter::RecoverStuckTurn() {
    // Repairs the local turn only when the room state says that the server waits for this player's
    // roll. The result is true in exactly that case, even if nothing needed repair.
    auto state = State();
    if (!room || !state || state->phase != colyseus::kPhasePlaying) return false;
    if (mySeat == -1) mySeat = ResolveMySeat();
    if (mySeat == -1) return false;
    if (ToInt(state->turnSeat) != mySeat || state->waitingForMove) return false;

    const double now = Now();
    bool repaired = false;
    if (lastTurnSeat != mySeat) {
        lastTurnSeat = mySeat;
        repaired = true;
    }
    // A young request is left alone because its answer may still be on the way; clearing it would
    // allow a second roll for the same turn.
    if (rollPending && now - rollSentAt > StaleRollSeconds) {
        rollPending = false;
        repaired = true;
    }
    // The same patience applies to stored dice of any seat. Past the limit they are dropped,
    // because dice stored for this seat would make CanRollNow refuse.
    if (pendingDiceSeat != -1 && now - pendingDiceAt > StaleDiceSeconds) {
        ClearPendingDice();
        repaired = true;
    }
    if (!GameManager::Instance().isMyTurn) repaired = true;
    EnsureLocalTurnReady();
    if (repaired) LogWarning("[COLYSEUS] recovered a stuck turn locally (seat " + std::to_string(mySeat) + ")");
    return true;
}

// ------------------------------------------------------ periodic turn check

void LudoColyseusAdapter::Update() {
    if (!attached || !room || !gui) return;
    auto state = State();
    if (!state || state->phase != colyseus::kPhasePlaying) return;
    const double now = Now();
    // The period is tested after the phase, so nextEnsureAt moves only during play and the first
    // frame of play runs the check at once.
    if (now < nextEnsureAt) return;
    nextEnsureAt = now + LocalTurnCheckPeriod;
    if (!rosterBuilt && !state->seats.empty()) {
        // The start message can pass before the state says "playing" (the
        // match scene loads on either); the board is then built from the
        // state instead of waiting for a message that has already gone by.
        LogWarning("[COLYSEUS] room is playing but the match start was not seen; starting from the room state.");
        // There is no start message to pass on, hence nullptr; the seat to play comes from the
        // state.
        OnMatchBegan(ToInt(state->turnSeat), nullptr);
        return;
    }
    if (mySeat >= 0 && ToInt(state->turnSeat) == mySeat && !state->waitingForMove) EnsureLocalTurnReady();
}

// Arms the dice twice. The first call has no effect if the match screen is not there yet, and the
// second one covers a scene that takes longer.
engine::Routine LudoColyseusAdapter::ArmLocalDiceAfterSceneReady() {
    co_await engine::NextFrame();
    EnsureLocalTurnReady();
    co_await engine::WaitForSeconds(ArmAgainSeconds);
    EnsureLocalTurnReady();
}

// -------------------------------------------------------------------- ping

void LudoColyseusAdapter::MeasureRtt(bool forRoll) {
    const bool pending = forRoll ? rollPending : movePending;
    const double sentAt = forRoll ? rollSentAt : moveSentAt;
    if (!pending || sentAt <= 0) return;
    // Halves go to the even neighbour (the default rounding mode).
    const double ms = std::nearbyint((Now() - sentAt) * 1000.0);
    // The clamp is done on the double, before the cast, so a very long wait cannot exceed the
    // range of int.
    measuredRttMs = static_cast<int>(std::clamp(ms, double(MeasuredRttMinMs), double(MeasuredRttMaxMs)));
}

// Gives a steady figure for display: between samples the last value is returned, and a new one is
// drawn only when the resample time has passed.
int LudoColyseusAdapter::CurrentPingMs() const {
    const double now = Now();
    if (now < nextPingSampleAt) return simulatedPingMs;
    nextPingSampleAt = now + PingResampleSeconds;
    // Zero or less means that no request has been timed yet, and a fixed base stands in for the
    // measurement.
    const int base =
        measuredRttMs <= 0 ? PingNothingMeasuredMs : std::clamp(measuredRttMs, PingBaseMinMs, PingBaseMaxMs);
    std::uniform_int_distribution<int> jitter(PingJitterMinMs, PingJitterMaxMs);
    // The upper limit is applied to the sum and the lower one after it, so jitter cannot carry the
    // figure out of the range.
    int ping = std::min(base + jitter(pingRandom_), PingMaxMs);
    if (ping < PingMinMs) ping = PingMinMs;
    simulatedPingMs = ping;
    return ping;
}

}  // namespace orvistar
