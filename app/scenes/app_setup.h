#pragma once
// Everything the app registers with the engine before it boots: scenes,
// start-up hooks and the preference save on pause and quit.
//
// Start-up order: the before-load hooks (the back-end address holder and
// the content poller, in no fixed order), then the first scene (its
// components start in the first frame: the start-up gate, the push-service
// initializer, and the address holder's list refresh and probe), then the
// after-load hooks, registered at HookPoint::AfterSceneLoad.
#include "app/scenes/splash_scene.h"
#include "engine/core/engine.h"

namespace orvistar {

void InstallApp(engine::Engine& engine);

}  // namespace orvistar
