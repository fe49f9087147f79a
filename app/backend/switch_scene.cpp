/*
 * Resets the time scale on start and, on request, fades and loads a scene or quits.
 */
#include "app/backend/switch_scene.h"

#include "engine/core/engine.h"
#include "engine/core/runtime.h"

namespace orvistar {

void SwitchScene::Start() { engine::Time::SetTimeScale(1); }

void SwitchScene::SwitchToScene() { StartCoroutine(FadeAndLoad()); }

engine::Routine SwitchScene::FadeAndLoad() {
    // Without an animator the fade is skipped, but the wait and the load still happen.
    if (animator) animator->SetTrigger("fade");
    co_await engine::WaitForSeconds(FadeSeconds);
    engine::SceneManager::LoadScene(TargetBuildIndex);
}

void SwitchScene::ExitGame() { engine::Runtime::Current().engine().RequestQuit(); }

}  // namespace orvistar
