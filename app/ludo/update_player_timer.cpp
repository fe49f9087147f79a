/*
 * Runs a turn ring by draining an Image's fill from 1 towards 0, with a warning sound once the
 * fill is low. restartTimer refills the ring for a new countdown, while disabling the component
 * refills it and silences the warning.
 */
#include "app/ludo/update_player_timer.h"

#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"

namespace orvistar {

engine::AudioSource* UpdatePlayerTimer::Warning() const {
    if (audioSources.empty()) return nullptr;
    return audioSources[0].get();
}

void UpdatePlayerTimer::StopWarning() {
    if (auto* warning = Warning()) warning->Stop();
}

// The fill stays where it stopped; restartTimer clears the pause, as does OnDisable when an Image
// is held.
void UpdatePlayerTimer::Pause() {
    paused = true;
    StopWarning();
}

void UpdatePlayerTimer::restartTimer() {
    GameManager::Instance().CountedSkip = false;
    paused = false;
    timer = GetComponent<engine::Image>();
    if (timer) timer->SetFillAmount(1);
    changed = false;
}

void UpdatePlayerTimer::OnEnable() {
    timer = GetComponent<engine::Image>();
    changed = false;
}

void UpdatePlayerTimer::OnDisable() {
    GameManager::Instance().CountedSkip = false;
    if (!timer) return;
    timer->SetFillAmount(1);
    paused = false;
    StopWarning();
}

void UpdatePlayerTimer::Start() { timer = GetComponent<engine::Image>(); }

void UpdatePlayerTimer::Update() {
    if (paused || !timer) return;
    playerTime = GameManager::Instance().playerTime;
    const float frame = static_cast<float>(engine::Time::deltaTime());
    // With playerTime 10, a 0.1 second frame takes 0.01 off the fill. The test avoids dividing by
    // zero and leaves the ring still.
    if (playerTime > 0) timer->SetFillAmount(timer->fillAmount() - frame / playerTime);
    const float fill = timer->fillAmount();
    if (fill <= kWarningFill) {
        // Started once and left to play through; restarting it every frame
        // would only ever sound its first few milliseconds.
        if (auto* warning = Warning(); warning && !warning->isPlaying()) warning->Play();
    }
    if (fill > 0) return;
    if (changed) return;
    changed = true;
    StopWarning();
}

}  // namespace orvistar
