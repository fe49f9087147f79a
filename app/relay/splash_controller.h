#pragma once
// The older splash screen ("LoginSplash"): fills its progress bar one unit
// a frame, loads the bot roster from the back-end into the shared match
// state (names and ids) and the relay client (pictures), and after a short
// pause sends the player to sign-in, or, for a stored auto-login flag,
// towards Home.
//
// The roster is replaced only by a readable reply while the relay client
// exists; otherwise the earlier roster stays. Each picture slot starts as
// the relay client's default opponent picture, so a bot whose picture
// cannot be loaded still has one. It sits with the relay rooms because it
// writes the relay client's pictures. Main thread.
#include <string>

#include "app/backend/progress_bar.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace orvistar {

class SplashController : public engine::Component {
public:
    static constexpr std::string_view BotsPath = "api/player/getbots";
    static constexpr std::string_view AutoLoginKey = "valmora";
    static constexpr int MaxHomeLoads = 20;

    engine::Ref<engine::GameObject> sliderScreen;
    engine::Ref<ProgressBar> progressBar;
    double a = 0;
    int signalForAppVersion = 0;
    int recursionCheck = 0;

    void LoadAuthScreen();
    void LoadHomeScreen();
    void LoadIntro();

    void Start() override;
    void Update() override;

private:
    engine::Routine LoadBots();
    engine::Routine DownloadPicture(size_t index, std::string address);
    void AutoLoginCheck();
    void Lobby();
};

}  // namespace orvistar
