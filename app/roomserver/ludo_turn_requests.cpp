/*
 * Sends the player's roll and move requests to the room and keeps the local turn usable when a
 * send fails or an answer is late. A request that passes its guards raises the adapter's pending
 * flag, takes a new number and starts two routines: SendAndWatch follows the send itself, while an
 * unblock timer waits out the server's answer. Either may lower the flag again, but only for the
 * newest number. The recovery and the periodic check compare the adapter's fields with the room
 * state and re-arm the dice when the server waits for this seat's roll.
 */
#include "app/roomserver/ludo_turn_requests.h"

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

using A = LudoColyseusAdapter;

using colyseus::ToInt;
using engine::Log;
using engine::LogWarning;

namespace {

double Now() { return engine::Time::realtimeSinceStartup(); }

using engine::TrueFalse;

// 3 -> "3", 1.5 -> "1.5".
std::string Seconds(double s) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", s);
    return buf;
}

bool Contains(const std::vector<int>& list, int value) {
    return std::find(list.begin(), list.end(), value) != list.end();
}

}  // namespace

// -------------------------------------------------------------------- roll

bool LudoTurnRequests::CanRollNow() {
    // One roll at a time: a pending roll blocks the next until an answer, a failed send or a
    // time-out lowers the flag.
    if (!a_.room || a_.rollPending) return false;
    if (a_.EnsureMySeat() == -1) return false;
    // The player's own stored dice blocks another roll until it is spent. With mySeat 2 and
    // lastTurnSeat 2, a pendingDiceSeat of 2 refuses, while -1 (no dice) lets the roll through if
    // isMyTurn is set.
    return a_.lastTurnSeat == a_.mySeat && a_.lastTurnSeat != a_.pendingDiceSeat && GameManager::Instance().isMyTurn;
}

// A refused roll gets one repair attempt, then the guards decide again. The result of
// RecoverStuckTurn is not enough to go by: it can return true while a recent roll is still
// pending.
void LudoTurnRequests::RequestRoll() {
    if (!CanRollNow()) RecoverStuckTurn();
    if (CanRollNow()) {
        a_.EnsureLocalTurnReady();
        SendRollNow();
        return;
    }
    Log("[COLYSEUS] roll ignored: turn=" + std::to_string(a_.lastTurnSeat) + " mine=" + std::to_string(a_.mySeat) +
        " diceSeat=" + std::to_string(a_.pendingDiceSeat) + " isMyTurn=" + TrueFalse(GameManager::Instance().isMyTurn));
}

void LudoTurnRequests::SendRollNow() {
    // The flag goes up before the send, because a send refused at once lowers it again in
    // SendAndWatch. Raised afterwards, it would block the dice until the time-out.
    a_.rollPending = true;
    a_.rollSentAt = Now();
    const std::uint64_t request = ++rollRequest_;
    SendRollSafeAsync(request);
    a_.StartCoroutine(UnblockRollAfter(A::RollAnswerTimeout, request));
}

void LudoTurnRequests::SendRollSafeAsync(std::uint64_t request) {
    // Without a room nothing is sent; the timer started by SendRollNow still lowers the flag.
    if (!a_.room) return;
    a_.StartCoroutine(SendAndWatch(a_.room->Send(std::string(colyseus::kRollType)), SendKind::Roll, request, -1));
}

engine::Routine LudoTurnRequests::UnblockRollAfter(double seconds, std::uint64_t request) {
    co_await engine::WaitForSeconds(seconds);
    // Only the request this time-out was started for; a newer roll has its own.
    if (request != rollRequest_ || !a_.rollPending) co_return;
    a_.rollPending = false;
    // If the player's own dice is stored, the roll has been answered and a move is due, so the
    // dice is not armed again.
    if (a_.pendingDiceSeat != a_.mySeat) {
        LogWarning("[COLYSEUS] no dice_rolled within " + Seconds(seconds) + "s; re-arming the dice.");
        a_.EnsureLocalTurnReady();
    }
}

// -------------------------------------------------------------------- move

void LudoTurnRequests::RequestMove(int pawnIndex) {
    if (!a_.room) return;
    // Every refusal comes before the highlights are cleared, so an ignored move leaves the
    // selectable pawns lit.
    if (a_.movePending) {
        Log("[COLYSEUS] move ignored: one is already in flight.");
        return;
    }
    if (a_.EnsureMySeat() == -1) {
        LogWarning("[COLYSEUS] move ignored: my seat is unknown.");
        return;
    }
    if (a_.pendingDiceSeat != a_.mySeat) {
        Log("[COLYSEUS] move ignored: last roll was seat " + std::to_string(a_.pendingDiceSeat) + ", mine is " +
            std::to_string(a_.mySeat) + ".");
        return;
    }
    // The server lists no pawn when the roll has no legal move; a move sent
    // then could only be refused.
    if (a_.pendingMovablePawnIds.empty()) {
        Log("[COLYSEUS] move ignored: no pawn may move with this roll.");
        return;
    }
    if (!Contains(a_.pendingMovablePawnIds, pawnIndex)) {
        Log("[COLYSEUS] move ignored: pawn " + std::to_string(pawnIndex) + " is not legal this roll.");
        return;
    }
    a_.movePending = true;
    a_.moveSentAt = Now();
    const std::uint64_t request = ++moveRequest_;
    // The choices go dark while the move is in flight; RestoreHighlights brings them back after a
    // time-out or a failed send that may be retried.
    if (auto* board = a_.Board()) board->Unhighlight();
    SendMoveSafeAsync(pawnIndex, request);
    a_.StartCoroutine(UnblockMoveAfter(A::MoveAnswerTimeout, pawnIndex, request));
}

void LudoTurnRequests::SendTicket(engine::Task<void> send) {
    // Number 0 and pawn -1 are fillers: the ticket branch returns before either is used.
    a_.StartCoroutine(SendAndWatch(std::move(send), SendKind::Ticket, 0, -1));
}

void LudoTurnRequests::SendMoveSafeAsync(int pawn, std::uint64_t request) {
    if (!a_.room) return;
    auto message = colyseus::MoveMessage(pawn);
    a_.StartCoroutine(SendAndWatch(a_.room->Send(message.type, message.payload.value_or(colyseus::FieldList{})),
                                   SendKind::Move, request, pawn));
}

// The task is taken by value so that it lives in the coroutine frame across the wait. Success
// leaves the pending flag up, since only the server's answer or the timer settles the request;
// failure lowers it for the newest request.
engine::Routine LudoTurnRequests::SendAndWatch(engine::Task<void> send, SendKind kind, std::uint64_t request,
                                               int pawn) {
    // A send the library refuses inside the call has already completed here.
    const bool failedAtOnce = send.IsCompleted() && !send.IsCompletedSuccessfully();
    if (!send.IsCompleted()) {
        std::function<bool()> done = [send] { return send.IsCompleted(); };
        co_await engine::WaitUntil(done);
    }
    if (send.IsCompletedSuccessfully()) {
        // A late success of an older move must not wipe the failure count of the newer one.
        if (kind == SendKind::Move && request == moveRequest_) moveSendFailures_ = 0;
        co_return;
    }
    const std::string error = send.Error();
    switch (kind) {
        case SendKind::Ticket: LogWarning("[COLYSEUS] ticket send failed: " + error); co_return;
        case SendKind::Roll:
            LogWarning("[COLYSEUS] roll send failed: " + error);
            if (request != rollRequest_) co_return;
            a_.rollPending = false;
            a_.EnsureLocalTurnReady();
            co_return;
        case SendKind::Move: break;
    }
    LogWarning("[COLYSEUS] move send failed: " + error);
    if (request != moveRequest_) co_return;
    a_.movePending = false;
    // With a limit of 2, say, failures 1 and 2 of a lone pawn restore the highlights and failure 3
    // stops. The flag is already down by then, so RequestMove still accepts that pawn. With
    // several movable pawns the limit does not apply.
    ++moveSendFailures_;
    // With one movable pawn every restore of the highlights sends that pawn
    // again; a send that keeps failing must not turn into an endless chain.
    if (a_.pendingMovablePawnIds.size() == 1 && moveSendFailures_ > A::MoveSendRetryLimit) {
        LogWarning("[COLYSEUS] move of pawn " + std::to_string(pawn) + " failed " + std::to_string(moveSendFailures_) +
                   " times in a row; no automatic retry.");
        co_return;
    }
    if (failedAtOnce)
        // Still inside the move request's call chain: restoring here would
        // re-enter it.
        a_.StartCoroutine(RestoreHighlightsNextFrame(diceGeneration_));
    else
        RestoreHighlights();
}

engine::Routine LudoTurnRequests::RestoreHighlightsNextFrame(std::uint64_t diceGeneration) {
    co_await engine::NextFrame();
    // During the skipped frame a new dice may have been stored or another move sent; the old
    // choices must not be lit over either.
    if (diceGeneration != diceGeneration_ || a_.movePending) co_return;
    RestoreHighlights();
}

// Callers lower movePending first: with a lone pawn the restore leads straight to a new move
// request, which RequestMove would ignore while the flag is up.
void LudoTurnRequests::RestoreHighlights() {
    // The seat is tested on its own because an unknown seat and an absent dice are both -1 and
    // would compare equal.
    if (a_.mySeat < 0 || a_.pendingDiceSeat != a_.mySeat || a_.pendingMovablePawnIds.empty()) return;
    auto* board = a_.Board();
    if (!board) return;
    // The board is addressed by player object, not by server seat, so the seat is translated
    // first.
    const int slot = a_.PlayerObjectForSeat(a_.mySeat);
    if (slot < 0) return;
    board->HighlightServerMovablePawnsFor(slot, a_.pendingDiceValue, a_.pendingMovablePawnIds);
}

engine::Routine LudoTurnRequests::UnblockMoveAfter(double seconds, int pawn, std::uint64_t request) {
    co_await engine::WaitForSeconds(seconds);
    if (request != moveRequest_ || !a_.movePending) co_return;
    a_.movePending = false;
    LogWarning("[COLYSEUS] no pawn_moved for pawn " + std::to_string(pawn) + " within " + Seconds(seconds) +
               "s; unblocking input.");
    auto state = a_.State();
    // Decides whether the move took effect although its answer never came. An unreadable turnSeat
    // becomes kBadInt, which matches no seat, so that case falls through to restoring the
    // highlights.
    if (state && a_.EnsureMySeat() >= 0 && ToInt(state->turnSeat) == a_.mySeat && !state->waitingForMove) {
        // The server already waits for the next roll: the stored dice is spent.
        a_.ClearPendingDice();
        // Comes after the dice is cleared, as CanRollNow refuses while the player's own dice is
        // stored.
        a_.EnsureLocalTurnReady();
        co_return;
    }
    RestoreHighlights();
}

// ------------------------------------------------------- stuck-turn repair

bool LudoTurnRequests::RecoverStuckTurn() {
    auto state = a_.State();
    if (!a_.room || !state || state->phase != colyseus::kPhasePlaying) return false;
    if (a_.mySeat == -1) a_.mySeat = a_.ResolveMySeat();
    if (a_.mySeat == -1) return false;
    // Repairs go ahead only when the server itself waits for this seat's roll; during another
    // seat's turn or an open move the local fields are left alone.
    if (ToInt(state->turnSeat) != a_.mySeat || state->waitingForMove) return false;

    const double now = Now();
    bool repaired = false;
    if (a_.lastTurnSeat != a_.mySeat) {
        a_.lastTurnSeat = a_.mySeat;
        repaired = true;
    }
    // Only an overdue roll is dropped; a recent one may still be answered. The old timer then
    // finds the flag down, or a newer number, and does nothing.
    if (a_.rollPending && now - a_.rollSentAt > A::StaleRollSeconds) {
        a_.rollPending = false;
        repaired = true;
    }
    if (a_.pendingDiceSeat != -1 && now - a_.pendingDiceAt > A::StaleDiceSeconds) {
        a_.ClearPendingDice();
        repaired = true;
    }
    // A missing isMyTurn only counts towards the log line; the turn itself is left to
    // EnsureLocalTurnReady.
    if (!GameManager::Instance().isMyTurn) repaired = true;
    a_.EnsureLocalTurnReady();
    if (repaired) LogWarning("[COLYSEUS] recovered a stuck turn locally (seat " + std::to_string(a_.mySeat) + ")");
    // True means the server is waiting for this seat's roll, even if nothing had to be repaired.
    return true;
}

// ------------------------------------------------------ periodic turn check

void LudoTurnRequests::CheckLocalTurn() {
    if (!a_.attached || !a_.room || !a_.gui) return;
    auto state = a_.State();
    if (!state || state->phase != colyseus::kPhasePlaying) return;
    const double now = Now();
    if (now < a_.nextEnsureAt) return;
    // Moved on before the work below, so a match start that does not take is tried again only
    // after a full period.
    a_.nextEnsureAt = now + A::LocalTurnCheckPeriod;
    if (!a_.rosterBuilt && !state->seats.empty()) {
        // The start message can pass before the state says "playing" (the
        // match scene loads on either); the board is then built from the
        // state instead of waiting for a message that has already gone by.
        LogWarning("[COLYSEUS] room is playing but the match start was not seen; starting from the room state.");
        a_.OnMatchBegan(ToInt(state->turnSeat), nullptr);
        return;
    }
    if (a_.mySeat >= 0 && ToInt(state->turnSeat) == a_.mySeat && !state->waitingForMove) a_.EnsureLocalTurnReady();
}

// Arms the dice twice, so an attempt made too early in the new scene gets a second chance.
engine::Routine LudoTurnRequests::ArmLocalDiceAfterSceneReady() {
    co_await engine::NextFrame();
    a_.EnsureLocalTurnReady();
    co_await engine::WaitForSeconds(A::ArmAgainSeconds);
    a_.EnsureLocalTurnReady();
}

// -------------------------------------------------------------------- ping

void LudoTurnRequests::MeasureRtt(bool forRoll) {
    const bool pending = forRoll ? a_.rollPending : a_.movePending;
    const double sentAt = forRoll ? a_.rollSentAt : a_.moveSentAt;
    // Must run before the answer lowers the pending flag, or there is nothing left to measure.
    if (!pending || sentAt <= 0) return;
    // Halves go to the even neighbour (the default rounding mode).
    const double ms = std::nearbyint((Now() - sentAt) * 1000.0);
    // Clamped while still a double, so a very long wait cannot overflow the int. An answer after
    // 0.0834 s gives 83.4, rounded to 83 before the limits apply.
    a_.measuredRttMs = static_cast<int>(std::clamp(ms, double(A::MeasuredRttMinMs), double(A::MeasuredRttMaxMs)));
}

// Returns the same figure until the next sample is due, then draws a new one around the measured
// round trip. Although const, it updates the adapter's cached figure and sample time through the
// reference.
int LudoTurnRequests::CurrentPingMs() const {
    const double now = Now();
    if (now < a_.nextPingSampleAt) return a_.simulatedPingMs;
    a_.nextPingSampleAt = now + A::PingResampleSeconds;
    const int base = a_.measuredRttMs <= 0 ? A::PingNothingMeasuredMs
                                           : std::clamp(a_.measuredRttMs, A::PingBaseMinMs, A::PingBaseMaxMs);
    std::uniform_int_distribution<int> jitter(A::PingJitterMinMs, A::PingJitterMaxMs);
    int ping = std::min(base + jitter(pingRandom_), A::PingMaxMs);
    // Negative jitter could push a low base under the minimum, so the lower bound is applied last.
    if (ping < A::PingMinMs) ping = A::PingMinMs;
    a_.simulatedPingMs = ping;
    return ping;
}

}  // namespace orvistar
