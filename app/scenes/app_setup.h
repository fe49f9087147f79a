#pragma once
// Everything the app registers with the engine before it boots: scenes,
// start-up hooks and the preference save on pause and quit.
#include "engine/core/engine.h"

namespace orvistar {

inline constexpr const char* kFirstScene = "Splash";

void InstallApp(engine::Engine& engine);

}  // namespace orvistar
