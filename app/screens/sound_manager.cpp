#include "app/screens/sound_manager.h"

#include "engine/core/singleton.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

SoundManager* SoundManager::Instance() { return engine::InstanceOf<SoundManager>().get(); }

bool SoundManager::IsSoundOn() { return engine::Prefs::GetInt("SOUND", 1) == 1; }

void SoundManager::Awake() {
    // Unlike the other persistent services, a newer sound manager replaces
    // the older one as Instance instead of destroying itself.
    engine::InstanceOf<SoundManager>() = engine::Ref<SoundManager>(this);
    engine::DontDestroyOnLoad(gameObject());
    if (!sfxSource) {
        auto* own = GetComponent<engine::AudioSource>();
        sfxSource = own ? own : gameObject()->AddComponent<engine::AudioSource>();
    }
}

void SoundManager::PlayOnce(const std::shared_ptr<engine::AudioClip>& clip) {
    if (!IsSoundOn() || !clip || !sfxSource) return;
    sfxSource->PlayOneShot(clip);
}

void SoundManager::PlayerJoined() { PlayOnce(playerJoined); }

void SoundManager::PlayerLeft() { PlayOnce(playerLeft); }

}  // namespace orvistar
