#pragma once
// The app-wide player of interface sounds, the click sound of a button and
// the mixer switch of all audio.
//
// SoundManager survives scene loads. A sound manager created later takes
// over Instance and the earlier one is destroyed, so there is one at a time
// and a loop it plays can always be stopped through Instance. Every play
// operation is silent while the sound switch is off (SettingsManager, or
// the stored switch when the scene has no settings holder); stopping the
// matchmaking loop works whatever the switch. Main thread only.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"

namespace orvistar {

class SoundManager : public engine::Component {
public:
    // The current sound manager, or null.
    static SoundManager* Instance();
    // The player's sound switch (see SettingsManager::SoundOn).
    static bool IsSoundOn();

    engine::Ref<engine::AudioSource> sfxSource;  // one-shot sounds; a source of its own when unset
    engine::Ref<engine::AudioSource> musicSource;  // the matchmaking loop; a second source when unset
    std::shared_ptr<engine::AudioClip> buttonClickSound;
    std::shared_ptr<engine::AudioClip> playerJoined;
    std::shared_ptr<engine::AudioClip> playerLeft;
    std::shared_ptr<engine::AudioClip> matchMaking;

    void PlayButtonClick();
    void PlaySound(std::shared_ptr<engine::AudioClip> clip);
    // A player entered or left the matchmaking room: the clip once.
    void PlayerJoined();
    void PlayerLeft();
    void PlayMatchmakingLoop();
    void StopMatchmakingLoop();

    void Awake() override;

private:
    void PlayOnce(const std::shared_ptr<engine::AudioClip>& clip);
};

// Gives the button on its object the click sound of the current sound
// manager; nothing when the object has no button or no sound manager exists
// at the click.
class UIButtonSound : public engine::Component {
public:
    void Start() override;
};

// Turns all audio routed through the mixer on (0 dB) or off (-80 dB) by its
// exposed parameter "Volume".
class SoundsManager : public engine::Component {
public:
    static constexpr const char* VolumeParameter = "Volume";
    std::shared_ptr<engine::AudioMixer> audioMixer;

    void TurnOnAllSounds();
    void TurnOffAllSounds();
};

}  // namespace orvistar
