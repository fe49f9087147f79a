/*
 * Wires the app into an engine before it boots: back-end and content start-up hooks first, then
 * six scenes, then two listeners for the preference save. InstallApp only registers callbacks, so
 * no scene is built during the call.
 */
#include "app/scenes/app_setup.h"

#include "app/backend/backend_startup.h"
#include "app/backend/content_bootstrapper.h"
#include "app/scenes/authentication_scene.h"
#include "app/scenes/carrom_scene.h"
#include "app/scenes/home_scene.h"
#include "app/scenes/ludo_game_scene.h"
#include "app/scenes/splash_scene.h"

#include "engine/prefs/prefs.h"

namespace orvistar {

void InstallApp(engine::Engine& engine) {
    RegisterBackendStartupHooks(engine);
    content::RegisterContentStartupHooks(engine);
    // Registration order is the build order: the first scene is index 0.
    RegisterSplashScene(engine);
    RegisterAuthenticationScene(engine);
    RegisterHomeScene(engine);
    RegisterLudoGameScene(engine);
    RegisterCarromScene(engine);
    RegisterLoginSplashScene(engine);
    // The event carries both directions; only a change to paused reaches the preferences.
    engine.pauseChanged().Add([](bool paused) {
        if (paused) engine::Prefs::OnPause();
    });
    engine.quitting().Add([] { engine::Prefs::OnQuit(); });
}

}  // namespace orvistar
