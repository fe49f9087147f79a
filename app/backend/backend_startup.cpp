#include "app/backend/backend_startup.h"

#include "app/backend/api_endpoints.h"
#include "app/backend/game_modes_gate.h"

namespace orvistar {

void RegisterBackendStartupHooks(engine::Engine& engine) {
    engine.AddStartupHook(engine::StartupPhase::BeforeSceneLoad, [] { ApiEndpoints::Bootstrap(); });
    engine.AddStartupHook(engine::StartupPhase::AfterSceneLoad, [] { GameModesGate::Boot(); });
}

}  // namespace orvistar
