// The player screens as Home opens them: the statistics open the history,
// the player's picture the profile, whose settings reach the password
// change and the password reset.
#include <gtest/gtest.h>

#include "app/backend/profile_reset_password_button.h"
#include "app/lobby/init_home.h"
#include "app/scenes/home_scene.h"
#include "app/screens/history_controller.h"
#include "app/screens/profile_change_password_modal.h"
#include "app/screens/profile_screen_controller.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::http::Reply;

// Drives the home scene's buttons in a headless harness and checks which player screen each one
// brings up. SetUp stores a signed-in player and the history reply before the scene loads, then
// runs three frames. The scene builder fills `home`, whose handles lead the tests to the panels
// and controllers. Each test invokes a click, lets frames pass where a screen or a reply needs
// them, and then reads what is active or what was sent.
class PlayerScreensFromHome : public ::testing::Test {
protected:
    testsupport::Harness h;
    HomeSceneObjects home;

    void SetUp() override {
        engine::Prefs::SetString("JWT", "jwt-1");
        engine::Prefs::SetString("PID", "1001");
        engine::Prefs::SetString("g_email", "asha@example.com");
        h.engine().RegisterScene("Authentication", [] {});
        // The builder runs when the scene is loaded, so the handles in `home` are set only after
        // LoadScene below.
        h.engine().RegisterScene(kHomeScene, [this] { home = BuildHomeScene(); });
        h.http().Route("POST", "api/player/gamehistory",
                       Reply::Ok(R"({"status":true,"gamedata":[{"playtime":"t1"}]})"));
        h.LoadScene(kHomeScene);
        h.Frames(3);
    }
};

TEST_F(PlayerScreensFromHome, TheStatisticsOpenTheGameHistory) {
    EXPECT_FALSE(home.history.panel->activeInHierarchy());
    GameObject::Find("Stats")->GetComponent<engine::Button>()->onClick.Invoke();
    h.Frames(3);
    EXPECT_TRUE(home.history.panel->activeInHierarchy());
    // The canned reply holds one game, so the list must hold one row.
    EXPECT_EQ(home.history.controller->gamehistorylistitemHolder->childCount(), 1);
}

TEST_F(PlayerScreensFromHome, ThePictureOpensTheProfileAndItsSettingsReachTheReset) {
    auto* profile = home.profile.controller;
    EXPECT_FALSE(profile->gameObject()->activeInHierarchy());
    home.home->PlayerMatchAvtar->GetComponent<engine::Button>()->onClick.Invoke();
    h.Frames(2);
    ASSERT_TRUE(profile->gameObject()->activeInHierarchy());
    EXPECT_EQ(h.http().Count("POST", "api/player/gamehistory"), 1);

    // Home handed the profile screen the reset; it builds no button of its own.
    auto* reset = profile->GetComponent<ProfileResetPasswordButton>();
    ASSERT_NE(reset, nullptr);
    EXPECT_FALSE(reset->resetButton);
    profile->settingsButton->onClick.Invoke();
    profile->resetPasswordModalButton->onClick.Invoke();
    EXPECT_FALSE(profile->settingsModal->activeSelf());
    ASSERT_TRUE(reset->popup);
    EXPECT_TRUE(reset->popup->activeInHierarchy());
    EXPECT_EQ(reset->titleText->text(), "Reset Password via Email");
    // The address is masked in the question: "asha" keeps its first and last letters and becomes
    // "a**a", while the domain stays readable.
    EXPECT_EQ(reset->bodyText->text(), "Send a password reset link to\na**a@example.com?");
    // The route must exist before the confirm click sends the request; its message then replaces
    // the question in the popup.
    h.http().Route("POST", "api/auth/player/forgot-password", Reply::Ok(R"({"message":"Check your inbox."})"));
    reset->confirmButton->onClick.Invoke();
    h.Frames(2);
    EXPECT_EQ(h.http().Count("POST", "api/auth/player/forgot-password"), 1);
    EXPECT_EQ(reset->bodyText->text(), "Check your inbox.");
    reset->okButton->onClick.Invoke();
    EXPECT_FALSE(reset->popup->activeInHierarchy());

    // Choosing the reset closed the settings, so they are opened again to reach the other option.
    profile->settingsButton->onClick.Invoke();
    profile->changePasswordOptionButton->onClick.Invoke();
    EXPECT_TRUE(home.profile.changePassword->gameObject()->activeInHierarchy());
    profile->OnBackClicked();
    EXPECT_FALSE(profile->gameObject()->activeInHierarchy());
}

}  // namespace
}  // namespace orvistar
