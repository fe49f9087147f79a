/*
 * Keeps two switches in memory and in the preferences, and ties the toggles of a screen to them.
 * Awake loads the stored values into the one holder, and a setter changes the field and the
 * preference together, so SoundOn gives the same answer with or without a holder.
 */
#include "app/screens/settings_manager.h"

#include "engine/core/singleton.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace {
// The test is for exactly 1, so a stored 2 reads as off; a missing key takes the default 1 and
// reads as on.
bool StoredSwitch(const char* key) { return engine::Prefs::GetInt(key, 1) == 1; }
void StoreSwitch(const char* key, bool on) {
    engine::Prefs::SetInt(key, on ? 1 : 0);
    engine::Prefs::Save();
}
}  // namespace

SettingsManager* SettingsManager::Instance() { return engine::InstanceOf<SettingsManager>().get(); }

bool SettingsManager::SoundOn() {
    if (auto* settings = Instance()) return settings->isSoundOn;
    return StoredSwitch(SoundKey);
}

void SettingsManager::Awake() {
    // A duplicate stops here, before it loads anything.
    if (!engine::ClaimPersistentInstance(this)) return;
    LoadSettings();
}

void SettingsManager::LoadSettings() {
    isSoundOn = StoredSwitch(SoundKey);
    isVibrationOn = StoredSwitch(VibrationKey);
}

void SettingsManager::SetSound(bool value) {
    isSoundOn = value;
    StoreSwitch(SoundKey, value);
}

void SettingsManager::SetVibration(bool value) {
    isVibrationOn = value;
    StoreSwitch(VibrationKey, value);
}

void SettingsUI::Start() {
    auto* settings = SettingsManager::Instance();
    if (!settings) return;
    // Setting without notification keeps this first display from passing for a change made by the
    // player.
    if (soundToggle) soundToggle->SetIsOnWithoutNotify(settings->isSoundOn);
    if (vibrationToggle) vibrationToggle->SetIsOnWithoutNotify(settings->isVibrationOn);
    // The holder survives this screen; the listeners look it up at each change.
    if (soundToggle)
        soundToggle->onValueChanged.AddListener([](bool on) {
            if (auto* s = SettingsManager::Instance()) s->SetSound(on);
        });
    if (vibrationToggle)
        vibrationToggle->onValueChanged.AddListener([](bool on) {
            if (auto* s = SettingsManager::Instance()) s->SetVibration(on);
        });
}

}  // namespace orvistar
