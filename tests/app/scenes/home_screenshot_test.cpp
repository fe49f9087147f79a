// Home as a player sees it after the details arrived, and each contest list
// filled from the back-end, drawn headless. Checks pixels that prove the
// figures and rows are drawn where they belong and saves the pictures into
// the build folder (screenshots/).
#include <cmath>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "app/lobby/ludo_contest.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::Prefs;
using engine::http::Reply;
using testsupport::ScreenshotDir;

// Drives Home through a headless 1080 by 1920 render and samples a few pixels of each contest
// list. SetUp does the shared work: it turns rendering on, signs a player in through Prefs, routes
// the replies and loads the scene. Each test then optionally presses a tab button and hands its
// file name and expected pixels to Check. The three colours are the ones those pixels must show.
const Color kTopBar = Color::Rgb(28, 44, 84), kRow = Color::Rgb(44, 70, 132), kJoin = Color::Rgb(40, 160, 90);

class HomeScreenshots : public ::testing::Test {
protected:
    testsupport::Harness h;

    // The order matters: the session keys and both routes are in place before LoadScene, because
    // Home sends its requests once it is running.
    void SetUp() override {
        engine::render::EnableFrameRendering(1080, 1920);
        RegisterHomeScene(h.engine());
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "1042");
        h.http().Route("POST", "api/player/details",
                       Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha",)"
                                 R"("playcoin":"1250.50","totalcoin":"1000","wincoin":"250.50","refer_code":"ASHA77",)"
                                 R"("GamePlayed":"42","twoPlayWin":"17","FourPlayWin":"6"}]})"));
        // Three entries with different fees, so the list has a first row to sample at y 1200 and
        // others below it.
        h.http().Route(
            "POST", "api/player/getludocontest",
            Reply::Ok(R"({"ludobidlist":[)"
                      R"({"id":1,"entry_fee":"10","first_prize":"18","second_prize":"0","game_type":"1"},)"
                      R"({"id":2,"entry_fee":"25","first_prize":"45","second_prize":"0","game_type":"1"},)"
                      R"({"id":3,"entry_fee":"50","first_prize":"90","second_prize":"0","game_type":"1"}]})"));
        h.LoadScene(kHomeScene);
        // Gives the replies time to arrive and the rows time to be built before a test looks up
        // any button.
        h.RunFor(0.5);
    }
    // Rendering is switched on for the whole process, not for one harness, so it is switched off
    // again for the tests that follow.
    void TearDown() override { engine::render::DisableFrameRendering(); }

    // Runs another 0.3 s first so that the last change is laid out before the frame is taken.
    void Check(const char* file, std::initializer_list<testsupport::PixelCheck> pixels) {
        h.RunFor(0.3);
        testsupport::RenderCheckAndSave(file, pixels);
    }
};

TEST_F(HomeScreenshots, HomeWithTheLudoList) {
    Check(
        "home.png",
        {{540, 10, kTopBar, "top bar"}, {600, 1200, kRow, "first contest row"}, {900, 1210, kJoin, "its Join button"}});
}

TEST_F(HomeScreenshots, TimerLudoList) {
    engine::GameObject::Find("TimerClassicLudo")->GetComponent<engine::Button>()->onClick.Invoke();
    // The list is filled after the press, not during it, so time has to pass before the row can be
    // sampled.
    h.RunFor(0.5);
    Check("timer_ludo_contests.png", {{600, 1200, kRow, "first timer row"}, {900, 1210, kJoin, "its Join button"}});
}

TEST_F(HomeScreenshots, CarromList) {
    engine::GameObject::Find("CarromClassic")->GetComponent<engine::Button>()->onClick.Invoke();
    h.RunFor(0.5);
    Check("carrom_contests.png", {{600, 1200, kRow, "first Carrom row"}, {900, 1210, kJoin, "its Join button"}});
}

}  // namespace
}  // namespace orvistar
