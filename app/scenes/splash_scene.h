#pragma once
// The app's first scene: the splash with the game's emblem, the start-up
// gate's progress bar and the version label, the push-service initializer
// and the start-up gate itself, which leads on to "Home" or
// "Authentication". And the older splash on the same page.
#include "engine/core/engine.h"

namespace engine {
class Text;
}

namespace orvistar {

class FirebaseInitializer;
class ProgressBar;
class SplashController;
class SplashUpdateGate;

inline constexpr const char* kFirstScene = "Splash";
inline constexpr const char* kLoginSplashScene = "LoginSplash";

struct SplashSceneObjects {
    engine::GameObject* canvas = nullptr;
    SplashUpdateGate* gate = nullptr;
    ProgressBar* progressBar = nullptr;
    engine::Text* version = nullptr;
    FirebaseInitializer* firebase = nullptr;
};

// Builds the scene's objects into the active scene.
SplashSceneObjects BuildSplashScene();

void RegisterSplashScene(engine::Engine& engine);

// The older splash ("LoginSplash", loaded by the older log-out paths): the
// same page with the bot roster load and the older update popup.
SplashController* BuildLoginSplashScene();
void RegisterLoginSplashScene(engine::Engine& engine);

}  // namespace orvistar
