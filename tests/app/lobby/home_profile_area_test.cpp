// Home hands its profile area to the password reset when it starts: the
// first "Profile" under the canvas of its player-id label, inactive or not.
#include <gtest/gtest.h>

#include "app/backend/profile_reset_password_button.h"
#include "app/lobby/init_home.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::http::Reply;

TEST(HomeProfileArea, TheFirstProfileUnderHomesCanvasGetsThePasswordReset) {
    testsupport::Harness h;
    RegisterHomeScene(h.engine());
    h.engine().RegisterScene("Authentication", [] {});
    engine::Prefs::SetString("JWT", "jwt-abc");
    engine::Prefs::SetString("PID", "p1");
    h.http().Route("POST", "api/player/getludocontest", Reply::Ok(R"({"ludobidlist":[]})"));
    h.LoadScene(kHomeScene);
    auto* home = engine::FindObjectOfType<InitHome>(true);
    ASSERT_NE(home, nullptr);
    ASSERT_TRUE(home->playerIdText);
    auto* canvas = home->playerIdText->GetComponentInParent<engine::Canvas>(true);
    ASSERT_NE(canvas, nullptr);
    // Home's own profile screen, hidden, is its first "Profile".
    engine::GameObject* area = engine::GameObject::FindIncludingInactive("Profile");
    ASSERT_NE(area, nullptr);
    EXPECT_FALSE(area->activeInHierarchy());
    engine::GameObject* later = engine::CreateUiObject("Profile", canvas->gameObject());
    h.Frames(2);
    EXPECT_NE(area->GetComponent<ProfileResetPasswordButton>(), nullptr);
    EXPECT_EQ(later->GetComponent<ProfileResetPasswordButton>(), nullptr);
}

}  // namespace
}  // namespace orvistar
