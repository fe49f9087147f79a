#pragma once
// The player's sound and vibration switches and the settings screen's two
// toggles bound to them.
//
// SettingsManager is the one holder of the switches for the whole app: the
// first one created claims Instance and survives scene loads, a later one
// destroys its own object. The switches are the integer preferences "SOUND"
// and "VIBRATION" (1 on, anything else off, on when absent), written and
// saved at each change so they hold across a restart. Nothing vibrates; the
// vibration switch is only kept. Main thread only.
#include "engine/core/object.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class SettingsManager : public engine::Component {
public:
    static constexpr const char* SoundKey = "SOUND";
    static constexpr const char* VibrationKey = "VIBRATION";

    // The holder, or null before one is created.
    static SettingsManager* Instance();
    // The sound switch as the sound player obeys it: the holder's, or the
    // stored one while the scene has no holder.
    static bool SoundOn();

    bool isSoundOn = true;
    bool isVibrationOn = true;

    void LoadSettings();
    void SetSound(bool value);
    void SetVibration(bool value);

    void Awake() override;
};

// Binds two toggles of a settings screen to the switches: set from the
// holder when the screen first starts, then each change is stored. Without
// a holder the toggles keep their state and nothing is stored.
class SettingsUI : public engine::Component {
public:
    engine::Ref<engine::Toggle> soundToggle;
    engine::Ref<engine::Toggle> vibrationToggle;

    void Start() override;
};

}  // namespace orvistar
