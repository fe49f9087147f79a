#pragma once
// The contest search of ColyseusNetworkManager: the maintenance and duplicate
// checks, the entry charge at the back-end, the search window, the join with
// its bot fallback, the wait for the match start and the load of "LudoGame".
//
// Owned by the manager: its stages run as routines of the manager's component
// and fill the manager's room slot. Main thread only. Every stage checks the
// search generation after each wait, so a cancel or a newer search overtakes
// it; a stale stage touches only its own room and ends only its own search.
#include <memory>
#include <string>

#include "app/roomserver/colyseus_room.h"
#include "engine/core/routine.h"

namespace orvistar {

class ColyseusNetworkManager;

class ContestSearch {
public:
    explicit ContestSearch(ColyseusNetworkManager& owner) : net_(owner) {}

    // Starts a search, or refuses it with search-failed.
    void Start();
    // The search window, once per frame while a search runs: the countdown
    // ticks and, at its end, the bot request to a room still waiting.
    void SearchWindowStep();
    // Cancelled, or overtaken by a newer search.
    bool IsStale(int generation) const;

private:
    engine::Routine ColyseusMatchFlowAsync(int generation);
    // The entry charge: its form, key and, once accepted, the back-end's reply.
    struct Charge;
    // Tries the charge on each endpoint in turn; leaves the reply empty, the
    // search ended or failed, where none was read.
    engine::Routine ChargeEntryAsync(std::string jwt, int generation, std::shared_ptr<Charge> charge);
    // Shortens the search window to the one the back-end gives.
    void AdoptServerWindow(double windowMs);
    engine::Routine JoinWaitAndLoadAsync(std::string jwt, std::string matchKey, std::string variant, std::string ticket,
                                         int generation);
    // How the wait in a joined room ended: the match started, it did not
    // before the deadline, or the search is over (left or failed).
    enum class RoomWait { Started, NoStart, Over };
    engine::Routine WaitForStartAsync(colyseus::LudoRoomPtr room, double botMark, int generation,
                                      std::shared_ptr<RoomWait> outcome);
    // A room joined for a stale search: left, and the search ended.
    engine::Routine LeaveStaleRoomAsync(colyseus::LudoRoomPtr room, int generation);
    // A stale stage's clean-up: keys purged and the search ended, unless a
    // newer search has started since, which owns the keys and the events.
    void EndStaleSearch(int generation);

    ColyseusNetworkManager& net_;
};

}  // namespace orvistar
