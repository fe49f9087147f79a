#pragma once
#include "engine/core/runtime.h"

namespace engine {

class Engine {
public:
    explicit Engine(Runtime& runtime) : runtime_(runtime) {}
    void Tick(double dt);
    void Shutdown() {}

private:
    Runtime& runtime_;
};

}  // namespace engine
