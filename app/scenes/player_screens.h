#pragma once
// The player screens of scene "Home": the app-wide settings and sound
// services with the click sound of every button.
#include "engine/core/object.h"

namespace orvistar {

// Creates the settings holder and the sound manager (with the app's clips)
// the first time; they survive scene loads, so later calls find them.
void EnsureSoundServices();

// Gives every button under `root` (inactive ones included) the click sound.
void AddButtonSounds(engine::GameObject* root);

}  // namespace orvistar
