#pragma once
// A button component of the older screens: fades the scene out and loads
// the scene with build index 1, or quits the app. Main thread.
#include "engine/anim/animator.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace orvistar {

class SwitchScene : public engine::Component {
public:
    static constexpr int TargetBuildIndex = 1;
    static constexpr double FadeSeconds = 1;

    engine::Ref<engine::Animator> animator;

    // Bound to buttons.
    void SwitchToScene();
    void ExitGame();

    void Start() override;

private:
    engine::Routine FadeAndLoad();
};

}  // namespace orvistar
