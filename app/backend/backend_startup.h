#pragma once
// The back-end layer's start-up hooks, registered by the app's set-up before
// the engine boots.
#include "engine/core/engine.h"

namespace orvistar {

// Before the first scene loads: the base-address holder (ApiEndpoints);
// after it has loaded: the game-mode switches (GameModesGate).
void RegisterBackendStartupHooks(engine::Engine& engine);

}  // namespace orvistar
