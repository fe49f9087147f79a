#pragma once
// What the board, the pawns and the dice ask of the room-server side: the
// guarded roll and move requests, the end of a dice animation and the score
// copy. The room-server adapter implements IBoardAdapterPort and registers
// itself while it exists; the board never names the adapter's type.
//
// Two registrations live in the current Runtime:
// - the adapter, tied to the lifetime of the object that owns it, so a
//   destroyed adapter reads as absent without having to unregister;
// - the room-server client's own roll (create the client when missing, then
//   send "roll" unguarded), which the dice uses only while no adapter exists.
#include <functional>

namespace engine {
class Object;
}

namespace orvistar {

class IBoardAdapterPort {
public:
    virtual ~IBoardAdapterPort() = default;

    // The dice's tap: the adapter decides whether a roll may be sent.
    virtual void RequestRoll() = 0;
    // A tap on a pawn (or the board's automatic move), pawn number 0..3.
    virtual void RequestMove(int pawnIndex) = 0;
    // The roll animation of any seat's dice has shown its face.
    virtual void OnDiceAnimationCompleted() = 0;
    // A pawn walk has ended: copy the server's seat scores onto the panels.
    virtual void SyncScores() = 0;
};

// Registers the current adapter. `owner` is the engine object whose
// destruction ends the registration (normally the adapter component itself);
// null keeps it until it is replaced or cleared.
void RegisterBoardAdapter(IBoardAdapterPort* adapter, const engine::Object* owner);
// Clears the registration when it still names `adapter`.
void UnregisterBoardAdapter(const IBoardAdapterPort* adapter);
// The registered adapter, or null when none is registered or its owner is gone.
IBoardAdapterPort* CurrentBoardAdapter();

// The room-server client's direct roll (create the client, then send "roll").
void RegisterRoomClientRoll(std::function<void()> ensureAndSendRoll);
// Runs it; false when the room-server side registered none.
bool SendRollWithoutAdapter();

}  // namespace orvistar
