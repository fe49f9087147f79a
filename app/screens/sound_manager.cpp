/*
 * Plays interface clips through one audio source and the matchmaking loop through another, both
 * owned or created by a single persistent manager. The one-shot calls meet in PlayOnce, where the
 * sound switch is read afresh for each clip. Buttons reach the manager through Instance, and the
 * mixer switch works apart from all this.
 */
#include "app/screens/sound_manager.h"

#include "app/screens/settings_manager.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "engine/ui/selectable.h"

namespace orvistar {

SoundManager* SoundManager::Instance() { return engine::InstanceOf<SoundManager>().get(); }

bool SoundManager::IsSoundOn() { return SettingsManager::SoundOn(); }

void SoundManager::Awake() {
    auto& slot = engine::InstanceOf<SoundManager>();
    // A newer sound manager takes over; the older one would otherwise stay
    // alive across scene loads with nothing able to reach it. Only the
    // component goes: its object may carry other persistent services.
    if (slot && slot.get() != this) {
        // The loop is stopped before the component is destroyed, because its audio source stays on
        // the surviving object and would keep playing.
        slot->StopMatchmakingLoop();
        engine::Destroy(slot.get());
    }
    slot = engine::Ref<SoundManager>(this);
    engine::DontDestroyOnLoad(gameObject());
    if (!sfxSource) {
        // A source already on the object is reused for the one-shots before a new one is added.
        auto* own = GetComponent<engine::AudioSource>();
        sfxSource = own ? own : gameObject()->AddComponent<engine::AudioSource>();
    }
    if (!musicSource) {
        // The loop gets a source apart from the one-shots, so stopping it does not cut off a
        // click.
        auto* music = gameObject()->AddComponent<engine::AudioSource>();
        musicSource = music;
    }
}

void SoundManager::PlayOnce(const std::shared_ptr<engine::AudioClip>& clip) {
    // A clip that was not assigned is skipped without an error.
    if (!IsSoundOn() || !clip || !sfxSource) return;
    sfxSource->PlayOneShot(clip);
}

void SoundManager::PlayButtonClick() { PlayOnce(buttonClickSound); }

void SoundManager::PlaySound(std::shared_ptr<engine::AudioClip> clip) { PlayOnce(clip); }

void SoundManager::PlayerJoined() { PlayOnce(playerJoined); }

void SoundManager::PlayerLeft() { PlayOnce(playerLeft); }

void SoundManager::PlayMatchmakingLoop() {
    if (!IsSoundOn() || !musicSource || !matchMaking) return;
    musicSource->SetClip(matchMaking);
    musicSource->SetLoop(true);
    musicSource->Play();
}

void SoundManager::StopMatchmakingLoop() {
    if (musicSource && musicSource->isPlaying()) musicSource->Stop();
}

void UIButtonSound::Start() {
    auto* button = GetComponent<engine::Button>();
    if (!button) return;
    button->onClick.AddListener([] {
        // The manager is looked up at each click, since a newer one may have replaced the one
        // present at Start.
        if (auto* sounds = SoundManager::Instance()) sounds->PlayButtonClick();
    });
}

void SoundsManager::TurnOnAllSounds() {
    // This changes the mixer alone; the stored sound switch keeps its value.
    if (audioMixer) audioMixer->SetFloat(VolumeParameter, 0);
}

void SoundsManager::TurnOffAllSounds() {
    if (audioMixer) audioMixer->SetFloat(VolumeParameter, engine::AudioMixer::kMinDb);
}

}  // namespace orvistar
