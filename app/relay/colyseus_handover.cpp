// The hand-over of a Ludo contest from the relay client to the room server.
#include "app/relay/play_fab_manager.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

bool PlayFabManager::StartColyseusMatch() {
    using engine::Prefs;
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    const bool hasToken =
        !engine::Trim(Prefs::GetString("JWT")).empty() || !engine::Trim(Prefs::GetString("token")).empty();
    // No search will run: the flag must not claim one.
    Prefs::SetInt("MATCHMAKING_ACTIVE", hasToken ? 1 : 0);
    Prefs::Save();
    if (!hasToken) {
        engine::LogError("[COLYSEUS] Login token missing, cannot matchmake.");
        return false;
    }
    ColyseusNetworkManager::Ensure()->StartColyseusMatchFlow();
    return true;
}

bool PlayFabManager::DisconnectRelay() {
    if (!Relay().IsConnected()) return false;
    return Relay().Disconnect();
}

}  // namespace orvistar
