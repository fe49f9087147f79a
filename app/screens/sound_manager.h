#pragma once
// The app-wide player of interface sounds. It survives scene loads; a sound
// manager created later takes over Instance from the earlier one.
#include <memory>

#include "engine/audio/audio.h"
#include "engine/core/object.h"

namespace orvistar {

class SoundManager : public engine::Component {
public:
    // The current sound manager, or null.
    static SoundManager* Instance();
    // The player's sound switch: the integer preference "SOUND", on when
    // absent, off for any value other than 1.
    static bool IsSoundOn();

    engine::Ref<engine::AudioSource> sfxSource;  // one-shot sounds; the object's own source when unset
    std::shared_ptr<engine::AudioClip> playerJoined;
    std::shared_ptr<engine::AudioClip> playerLeft;

    // A player entered or left the matchmaking room: the clip once, when sound is on.
    void PlayerJoined();
    void PlayerLeft();

    void Awake() override;

private:
    void PlayOnce(const std::shared_ptr<engine::AudioClip>& clip);
};

}  // namespace orvistar
