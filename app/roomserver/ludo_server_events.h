#pragma once
// The server's messages of a running match onto the board, for
// LudoColyseusAdapter: the match start, dice, pawn moves with their captures,
// turns, timer skips and scores. Messages are handled as they arrive, never
// queued behind an animation. Seats reach the board only through the
// adapter's seat map; a seat or pawn out of range is logged and ignored.
// Owned by the adapter; main thread only.
#include <string>
#include <vector>

#include "app/roomserver/ludo_messages.h"

namespace orvistar {

class LudoColyseusAdapter;

class LudoServerEvents {
public:
    explicit LudoServerEvents(LudoColyseusAdapter& adapter) : a_(adapter) {}

    // `names` may be null (late join, a finish without a roster).
    void OnMatchBegan(int turnSeat, const std::vector<std::string>* names);
    void ApplyServerTurn(int serverSeat);
    void OnDiceRolled(const colyseus::DiceRolledMessage& message);
    void OnDiceAnimationCompleted();
    // `fromSent` / `toSent`: the message carried those fields.
    void OnPawnMoved(const colyseus::PawnMovedMessage& message, bool fromSent, bool toSent);
    void OnTurnAdvanced(const colyseus::TurnAdvancedMessage& message);
    void OnTimerSkip(const colyseus::TimerSkipMessage& message);
    void SyncScores();
    // A seat of the current room state.
    bool ValidSeat(int seat) const;

private:
    LudoColyseusAdapter& a_;
};

}  // namespace orvistar
