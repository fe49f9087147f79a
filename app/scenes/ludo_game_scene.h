#pragma once
// Scene "LudoGame": the match screen of a Ludo match. A portrait canvas with
// the prize and clock header, the board drawn in code, the four seat panels
// (avatar, name, score, skip markers, turn ring, dice) around it, and the
// windows the match controller opens (starting, connection lost, no
// internet, missed turn, chat, menu with the exit, tips, player info, the
// position rows and the finish window with EXIT and SHARE).
#include <array>

#include "app/scenes/ludo_board.h"
#include "engine/core/engine.h"

namespace orvistar {

class GameGUIController;
class PlayerAvatarController;
class UpdatePlayerTimer;
class GameDiceController;

inline constexpr const char* kLudoGameScene = "LudoGame";

// What the builder made, for callers that need the pieces at once.
struct LudoGameSceneObjects {
    engine::GameObject* canvas = nullptr;
    GameGUIController* gui = nullptr;
    LudoBoard board;
    // By screen position (0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right).
    std::array<PlayerAvatarController*, 4> panels{};
    std::array<UpdatePlayerTimer*, 4> rings{};
    std::array<GameDiceController*, 4> dice{};
};

// Builds the scene's objects into the active scene.
LudoGameSceneObjects BuildLudoGameScene();

// Registers scene "LudoGame" with its builder.
void RegisterLudoGameScene(engine::Engine& engine);

}  // namespace orvistar
