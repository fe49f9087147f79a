#pragma once
// The one hook system: work that the frame loop runs at fixed points of a
// frame, and once at start-up, for modules that are not components (tweens,
// layout, input, rendering, fake services, the app's start-up code).
//
//   Subscription hook_ = runtime.hooks().Subscribe(HookPoint::Late, [this] { Update(); });
//
// Each point is an Event<> (engine/core/event.h): Subscribe ends with the
// returned Subscription, Add lasts as long as the runtime. A hook added while
// its point runs first runs the next time the point is reached. Adding and
// ending hooks is safe from any thread; hooks run on the main thread.
#include <array>
#include <cstddef>
#include <functional>

#include "engine/core/event.h"

namespace engine {

enum class HookPoint {
    BeforeSceneLoad,  // in Engine::Boot, before the first scene loads
    AfterSceneLoad,  // in Engine::Boot, once it has loaded
    Frame,  // each frame, right after the main-thread queue is drained
    Input,  // then, before Start and the fixed steps
    FixedStep,  // after each fixed step's FixedUpdate (physics)
    Late,  // after LateUpdate (tweens, animators, layout)
    Render,  // last, after the deferred destroys and a scene load
};

class Hooks {
public:
    Subscription Subscribe(HookPoint point, std::function<void()> hook) { return at(point).Subscribe(std::move(hook)); }
    void Add(HookPoint point, std::function<void()> hook) { at(point).Add(std::move(hook)); }
    void Run(HookPoint point) { at(point).Invoke(); }
    size_t count(HookPoint point) const { return points_[static_cast<size_t>(point)].size(); }

private:
    Event<>& at(HookPoint point) { return points_[static_cast<size_t>(point)]; }
    std::array<Event<>, 7> points_;
};

}  // namespace engine
