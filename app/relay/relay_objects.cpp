/*
 * Finds or creates the two relay objects, the room flow before the client; an existing client is
 * asked to connect, while a new one is returned just as AddComponent made it.
 */
#include "app/relay/relay_objects.h"

#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "engine/core/object.h"

namespace orvistar {

PlayFabManager* EnsureRelayClient() {
    if (auto* existing = PlayFabManager::Instance()) {
        existing->ConnectOnceSignedIn();
        return existing;
    }
    return engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>();
}

PlayFabManager* EnsureRelayObjects() {
    if (!MatchStateManager::Instance())
        engine::GameObject::Create("MatchStateManager")->AddComponent<MatchStateManager>();
    return EnsureRelayClient();
}

}  // namespace orvistar
