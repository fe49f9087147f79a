#pragma once
// Scene "Home", as far as the match flows need it: the game cards and the
// Ludo window that the game-mode switches find by name, the Ludo contest
// join with its seat tabs, search countdown, notice, matchmaking panel and
// insufficient-balance popup, and the older menu with its table list, which
// PLAY AGAIN reopens after a room-server match.
#include "engine/core/engine.h"

namespace orvistar {

class InitMenuScript;
class LudoContest;

inline constexpr const char* kHomeScene = "Home";

struct HomeSceneObjects {
    engine::GameObject* canvas = nullptr;
    LudoContest* ludoContest = nullptr;
    InitMenuScript* initMenu = nullptr;
};

// Builds the scene's objects into the active scene.
HomeSceneObjects BuildHomeScene();

// Registers scene "Home" with its builder.
void RegisterHomeScene(engine::Engine& engine);

}  // namespace orvistar
