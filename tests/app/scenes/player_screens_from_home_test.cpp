// The player screens as Home opens them: the statistics open the history.
#include <gtest/gtest.h>

#include "app/scenes/home_scene.h"
#include "app/screens/history_controller.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::http::Reply;

class PlayerScreensFromHome : public ::testing::Test {
protected:
    testsupport::Harness h;
    HomeSceneObjects home;

    void SetUp() override {
        engine::Prefs::SetString("JWT", "jwt-1");
        engine::Prefs::SetString("PID", "1001");
        h.engine().RegisterScene("Authentication", [] {});
        h.engine().RegisterScene(kHomeScene, [this] { home = BuildHomeScene(); });
        h.http().Route("POST", "api/player/gamehistory", Reply::Ok(R"({"status":true,"gamedata":[{"playtime":"t1"}]})"));
        h.LoadScene(kHomeScene);
        h.Frames(3);
    }
};

TEST_F(PlayerScreensFromHome, TheStatisticsOpenTheGameHistory) {
    EXPECT_FALSE(home.history.panel->activeInHierarchy());
    GameObject::Find("Stats")->GetComponent<engine::Button>()->onClick.Invoke();
    h.Frames(3);
    EXPECT_TRUE(home.history.panel->activeInHierarchy());
    EXPECT_EQ(home.history.controller->gamehistorylistitemHolder->childCount(), 1);
}

}  // namespace
}  // namespace orvistar
