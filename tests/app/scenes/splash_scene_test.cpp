// The app's first scene: the start-up order around it, and the splash as
// the player sees it while the version is checked (saved as
// screenshots/splash.png in the build folder).
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/api_endpoints.h"
#include "app/backend/app_update_popup.h"
#include "app/backend/firebase_initializer.h"
#include "app/backend/progress_bar.h"
#include "app/backend/splash_update_gate.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/splash_controller.h"
#include "app/scenes/app_setup.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "platform/apk_installer.h"
#include "platform/scripted_phone_push_service.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::http::Reply;

class FirstScene : public ::testing::Test {
protected:
    FirstScene() {
        platform::ScriptedPhonePushService::Install();
        platform::ScriptedNotificationBridge::Install();
        platform::RecordingApkInstaller::Install();
        // The version check is still out while the scene is looked at.
        h.http().Route("GET", "/api/check/app/version", Reply::Never());
    }
    testsupport::Harness h;
};

TEST_F(FirstScene, HooksBeforeTheSceneThenItsComponentsThenTheHooksAfterIt) {
    std::vector<std::string> order;
    InstallApp(h.engine());
    h.engine().hooks().Add(engine::HookPoint::BeforeSceneLoad, [&] {
        order.push_back("before: address holder " + std::string(ApiEndpoints::Instance() ? "made" : "not yet"));
    });
    // Where the admin game-mode switches start.
    h.engine().hooks().Add(engine::HookPoint::AfterSceneLoad, [&] {
        order.push_back("after: scene " + h.engine().activeScene().name() + ", gate " +
                        (engine::FindObjectOfType<SplashUpdateGate>() ? "present" : "missing"));
    });
    h.engine().Boot(kFirstScene);
    order.push_back("first frame");
    h.Step();
    EXPECT_EQ(order, (std::vector<std::string>{"before: address holder made", "after: scene Splash, gate present",
                                               "first frame"}));
    // In the first frame the gate and the address holder started.
    EXPECT_EQ(h.http().Count("GET", "/api/check/app/version"), 0);  // the gate waits 0.2 s first
    EXPECT_GE(h.http().Count("GET", "/api/endpoints"), 1);
    h.RunFor(0.3);
    EXPECT_EQ(h.http().Count("GET", "/api/check/app/version"), 1);
    EXPECT_TRUE(FirebaseInitializer::Instance());
}

TEST_F(FirstScene, TheSplashShowsItsProgressBarAndVersionLabel) {
    engine::Screen::SetResolution(1080, 1920);
    engine::render::EnableFrameRendering(1080, 1920);
    h.engine().RegisterScene(kFirstScene, [] { BuildSplashScene(); });
    h.LoadScene(kFirstScene);
    h.RunFor(1);
    auto* gate = engine::FindObjectOfType<SplashUpdateGate>();
    ASSERT_TRUE(gate);
    auto* bar = gate->progressBar.get();
    ASSERT_TRUE(bar);
    ASSERT_TRUE(gate->version);
    EXPECT_EQ(bar->legacyText()->text(), "Checking Version 15.00%");
    EXPECT_EQ(gate->version->text(), "Version:");

    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    // (x, y) in screen pixels with y up, as rectangles are laid out.
    auto at = [&](float x, float y) {
        return frame->GetPixelColor(static_cast<int>(x), frame->height() - 1 - static_cast<int>(y));
    };
    const auto track = engine::GetRectTransform(bar->barBackground()->gameObject())->worldRect();
    const float midY = track.y + track.height / 2;
    // 15 % is at the alert threshold's side: the filled start is red, the rest is the track.
    const auto filled = at(track.x + track.width * 0.07f, midY);
    const auto empty = at(track.x + track.width * 0.6f, midY);
    EXPECT_GT(filled.r, filled.g + 0.3f);
    EXPECT_LT(empty.r, 0.3f);
    EXPECT_GT(empty.b, empty.r);
    // The caption under the bar is drawn: some light pixels in its box.
    const auto caption = engine::GetRectTransform(bar->legacyText()->gameObject())->worldRect();
    int light = 0;
    for (float x = caption.x; x < caption.xMax(); x += 4) {
        const auto c = at(x, caption.y + caption.height / 2);
        if (c.r > 0.8f && c.g > 0.8f && c.b > 0.8f) ++light;
    }
    EXPECT_GT(light, 5);

    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / "splash.png", &error)) << error;
    engine::render::DisableFrameRendering();
}

TEST_F(FirstScene, TheOlderSplashLoadsItsRosterAndLeadsToSignIn) {
    InstallApp(h.engine());
    h.engine().RegisterScene("Authentication", [] {});  // its own set-up is not needed here
    h.http().Route("POST", "/api/player/getbots", Reply::Ok(R"({"bots":[]})"));
    h.LoadScene(kLoginSplashScene);
    auto* popup = engine::FindObjectOfType<AppUpdatePopup>(true);
    ASSERT_TRUE(popup);
    EXPECT_FALSE(popup->gameObject()->activeSelf());
    h.RunFor(2);
    auto* splash = engine::FindObjectOfType<SplashController>();
    ASSERT_TRUE(splash);
    EXPECT_FLOAT_EQ(splash->progressBar->BarValue(), 100);
    EXPECT_EQ(h.http().Count("POST", "/api/player/getbots"), 1);
    EXPECT_EQ(h.http().Count("GET", "/api/check/app/version"), 1);  // the older popup's check
    h.RunFor(1.5);
    EXPECT_EQ(h.engine().activeScene().name(), "Authentication");
    EXPECT_NE(PlayFabManager::Instance(), nullptr) << "the relay client the roster's pictures go to";
}

}  // namespace
}  // namespace orvistar
