#include "app/ludo/game_manager.h"

#include "app/backend/content_bootstrapper.h"
#include "engine/core/runtime.h"

namespace orvistar {

GameManager& GameManager::Instance() {
    auto& gm = engine::Runtime::Current().State<GameManager>();
    // The content update hands the turn length over by revision; a value set
    // here by hand stands until the next hand-over.
    const auto& settings = content::ContentBootstrapper::AppliedGameSettings();
    if (settings.revision != gm.appliedSettingsRevision_) {
        gm.appliedSettingsRevision_ = settings.revision;
        gm.playerTime = settings.turnSeconds;
    }
    return gm;
}

GameManager::GameManager() : myPlayerData(std::make_unique<MyPlayerData>()) {}

void GameManager::resetAllData() {
    readyPlayersCount = 1;
    gameSceneStarted = false;
    opponentsIsBot = std::vector<bool>(3, false);
    opponentsIDs = std::vector<OptionalText>(3);
    opponentsAvatars = std::vector<SpriteRef>(3);
    opponentsNames = std::vector<OptionalText>(3);
    currentPlayersCount = 0;
    offlineMode = false;
    isBotMatch = false;
    isLocalMultiplayer = false;
    isPlayingWithComputer = false;
}

}  // namespace orvistar
