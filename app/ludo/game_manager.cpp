#include "app/ludo/game_manager.h"

#include "engine/core/runtime.h"

namespace orvistar {

GameManager& GameManager::Instance() { return engine::Runtime::Current().State<GameManager>(); }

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
