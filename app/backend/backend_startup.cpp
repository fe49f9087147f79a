#include "app/backend/backend_startup.h"

#include "app/backend/api_endpoints.h"

namespace orvistar {

void RegisterBackendStartupHooks(engine::Engine& engine) {
    engine.AddStartupHook(engine::StartupPhase::BeforeSceneLoad, [] { ApiEndpoints::Bootstrap(); });
}

}  // namespace orvistar
