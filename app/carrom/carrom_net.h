#pragma once
// The carrom match on the relay: the networked objects' view ids (the same
// on every device) and the room facts the pieces ask for.
#include <cstdint>

#include "platform/relay_client.h"

namespace orvistar::carrom {

// View ids of the scene's networked objects. Coins take kFirstCoinView + their
// index in the scene order of coinBodies.
inline constexpr std::int32_t kControllerView = 7001;
inline constexpr std::int32_t kBoardView = 7002;
inline constexpr std::int32_t kStrikerView = 7003;
inline constexpr std::int32_t kFirstCoinView = 7100;

inline platform::RelayClient& Relay() { return platform::RelayClientOfRuntime(); }
inline bool InRoom() { return Relay().InRoom(); }
// The room's master client; false outside a room.
inline bool IsMaster() { return Relay().InRoom() && Relay().IsMasterClient(); }
inline std::int32_t LocalActor() { return Relay().LocalPlayer().actorNumber; }
// The relay service's shared clock, seconds.
inline double NetworkTime() { return Relay().ServerTime(); }
// A call that only the master may make came from the current master (calls
// to All run at once on the master itself).
inline bool FromMaster(const platform::RelayRpc& call) {
    const auto* room = Relay().CurrentRoom();
    return room && call.sender == room->masterClientId;
}

}  // namespace orvistar::carrom
