#pragma once
// What the relay rooms ask of the games played in them, and the one win
// report a room may send.
//
// The carrom match implements ICarromMatchPort and registers it while its
// controller exists (RegisterCarromMatch, tied to the controller's object);
// the relay client and the master's room flow call it: the forced and
// normal result panels, the player pictures, the board snapshot for a
// rejoining player, the resume after a reconnect and the two seat scores.
//
// Win reports. A relay room's prize is claimed at most once per device,
// whoever ends the match (the relay client's result handler, a game's own
// result path): each sender first calls ClaimWinReport with the room's name
// and sends only when it answers true.
#include <string>

#include "app/ludo/match_adapter_port.h"
#include "platform/relay_value.h"

namespace orvistar {

class ICarromMatchPort {
public:
    virtual ~ICarromMatchPort() = default;
    // The result decided by the room (a quit, a drop that did not come back,
    // the master's declaration); actors are relay actor numbers, the
    // winner may be relay::kBotSideActor.
    virtual void ShowForcedResultPanel(int winnerActor, int loserActor, const std::string& reason) = 0;
    virtual void ShowMatchResultPanel(bool won, const std::string& message) = 0;
    // The opponent slots' pictures changed (GameManager.opponentsAvatars).
    virtual void RefreshPlayerImages() {}
    // The authoritative board for a rejoining player (event 5's content).
    virtual platform::RelayValue BuildMatchStateSnapshot() = 0;
    // A dropped player is back: the match goes on.
    virtual void ResumeAfterReconnect() {}
    // The board's seat scores (seat one, seat two) copied into the result.
    virtual int ScorePlayer() const { return 0; }
    virtual int ScoreEnemy() const { return 0; }
};

inline void RegisterCarromMatch(ICarromMatchPort* match, const engine::Object* owner) { RegisterPort(match, owner); }
inline void UnregisterCarromMatch(const ICarromMatchPort* match) { UnregisterPort(match); }
// Null while no carrom match exists.
inline ICarromMatchPort* CurrentCarromMatch() { return CurrentPort<ICarromMatchPort>(); }

namespace relay {

// True the first time it is asked for `roomName` in this runtime; every
// later claim for the same room is refused. An empty name is always refused.
bool ClaimWinReport(const std::string& roomName);
// Whether a report of `roomName` was claimed.
bool WinReportClaimed(const std::string& roomName);

}  // namespace relay

}  // namespace orvistar
