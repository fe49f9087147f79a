/*
 * Ties two static start-up calls to the scene load; the hooks capture nothing, so they depend on
 * no object's lifetime.
 */
#include "app/backend/backend_startup.h"

#include "app/backend/api_endpoints.h"
#include "app/backend/game_modes_gate.h"

namespace orvistar {

void RegisterBackendStartupHooks(engine::Engine& engine) {
    engine.hooks().Add(engine::HookPoint::BeforeSceneLoad, [] { ApiEndpoints::Bootstrap(); });
    engine.hooks().Add(engine::HookPoint::AfterSceneLoad, [] { GameModesGate::Boot(); });
}

}  // namespace orvistar
