#pragma once
// The player's roll and move requests of LudoColyseusAdapter: the guards,
// the in-flight flags (the adapter's `rollPending` / `movePending`) and their
// time-outs, the stuck-turn recovery, the periodic local-turn check and the
// ping figure.
//
// Every request carries a number, so a time-out or a send result of an
// earlier request never touches a newer one. Owned by the adapter, whose
// fields it reads and writes and whose component runs its routines; main
// thread only.
#include <cstdint>
#include <random>

#include "engine/core/routine.h"
#include "engine/core/task.h"

namespace orvistar {

class LudoColyseusAdapter;

class LudoTurnRequests {
public:
    explicit LudoTurnRequests(LudoColyseusAdapter& adapter) : a_(adapter) {}

    bool CanRollNow();
    void RequestRoll();
    void SendRollNow();
    void RequestMove(int pawnIndex);
    bool RecoverStuckTurn();
    // Once per LocalTurnCheckPeriod while playing: builds a board whose
    // start message went by unseen, and re-arms the dice while the server
    // waits for the player's roll.
    void CheckLocalTurn();
    engine::Routine ArmLocalDiceAfterSceneReady();
    void MeasureRtt(bool forRoll);
    int CurrentPingMs() const;
    // Lights up the stored dice's pawns again when the stored dice is the
    // player's own and still has pawns to choose from.
    void RestoreHighlights();
    // Sends the stored match ticket; a failure is only logged.
    void SendTicket(engine::Task<void> send);

    // A new stored dice: deferred restores of the older one do nothing.
    void NoteNewDice() {
        ++diceGeneration_;
        moveSendFailures_ = 0;
    }
    void ResetMoveFailures() { moveSendFailures_ = 0; }
    // A new room: every request in flight is forgotten.
    void Forget() {
        ++rollRequest_;
        ++moveRequest_;
        moveSendFailures_ = 0;
    }

private:
    enum class SendKind { Roll, Move, Ticket };
    void SendRollSafeAsync(std::uint64_t request);
    void SendMoveSafeAsync(int pawn, std::uint64_t request);
    // Waits for a send and handles its failure for the request it belongs to.
    engine::Routine SendAndWatch(engine::Task<void> send, SendKind kind, std::uint64_t request, int pawn);
    engine::Routine UnblockRollAfter(double seconds, std::uint64_t request);
    engine::Routine UnblockMoveAfter(double seconds, int pawn, std::uint64_t request);
    engine::Routine RestoreHighlightsNextFrame(std::uint64_t diceGeneration);

    LudoColyseusAdapter& a_;
    std::uint64_t rollRequest_ = 0;
    std::uint64_t moveRequest_ = 0;
    // Counts stored dice.
    std::uint64_t diceGeneration_ = 0;
    // Failed move sends in a row since the stored dice arrived.
    int moveSendFailures_ = 0;
    mutable std::mt19937 pingRandom_{std::random_device{}()};
};

}  // namespace orvistar
