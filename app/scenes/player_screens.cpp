#include "app/scenes/player_screens.h"

#include "app/screens/settings_manager.h"
#include "app/screens/sound_manager.h"
#include "engine/audio/audio.h"
#include "engine/ui/selectable.h"

namespace orvistar {

void EnsureSoundServices() {
    if (!SettingsManager::Instance()) engine::GameObject::Create("SettingsManager")->AddComponent<SettingsManager>();
    if (SoundManager::Instance()) return;
    auto* sounds = engine::GameObject::Create("SoundManager")->AddComponent<SoundManager>();
    sounds->buttonClickSound = engine::AudioClip::Tone("ButtonClick", 1200, 0.05, 0.3f);
    sounds->playerJoined = engine::AudioClip::Tone("PlayerJoined", 660, 0.25);
    sounds->playerLeft = engine::AudioClip::Tone("PlayerLeft", 330, 0.3);
    sounds->matchMaking = engine::AudioClip::Tone("Matchmaking", 520, 1.2, 0.2f);
}

void AddButtonSounds(engine::GameObject* root) {
    if (!root) return;
    for (auto* button : root->GetComponentsInChildren<engine::Button>(true))
        if (!button->GetComponent<UIButtonSound>()) button->gameObject()->AddComponent<UIButtonSound>();
}

}  // namespace orvistar
