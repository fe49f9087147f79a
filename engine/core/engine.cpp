#include "engine/core/engine.h"

namespace engine {
void Engine::Tick(double) {
    runtime_.mainThread().Drain();
    runtime_.RunFrameHooks();
}
}  // namespace engine
