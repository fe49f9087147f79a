// The hand-cricket screens drawn headless: the lobby's contest list on
// Home, a match in the middle of an innings, its result, and the league
// details. Checks pixels that prove the parts are drawn where they belong
// and saves the pictures into the build folder (screenshots/).
#include <string>

#include <gtest/gtest.h>

#include "app/cricket/hand_cricket_controller.h"
#include "app/lobby/init_home.h"
#include "app/lobby/match_details.h"
#include "app/scenes/home_scene.h"
#include "app/uikit/palette.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "tests/app/cricket/cricket_fixture.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::Prefs;
using engine::http::Reply;

// Frames are drawn only for the picture: the matches before it run unrendered.
void Save(const char* file, std::initializer_list<testsupport::PixelCheck> pixels) {
    // The pixel positions passed in are measured on this 1080 by 1920 frame; another size would
    // move every part away from its check.
    engine::render::EnableFrameRendering(1080, 1920);
    testsupport::RenderCheckAndSave(file, pixels);
    // Switched off again so that whatever runs after the picture does not pay for drawing.
    engine::render::DisableFrameRendering();
}

// Colours the pixel checks expect from the contest rows, the pitch and the first player's side. A
// change of colour on those screens has to be repeated here.
const Color kRow = Color::Rgb(44, 70, 132), kPitch = Color::Rgb(34, 110, 60), kPlayer1 = Color::Rgb(36, 112, 230);

// Signs a player in, gives the back-end fixed replies, loads Home and opens the hand-cricket lobby
// from its card. Tests start with the contest list already on screen.
class HandCricketHome : public ::testing::Test {
protected:
    testsupport::Harness h;
    HomeSceneObjects home;

    void SetUp() override {
        // Scene, stored sign-in and replies are all in place before LoadScene, because Home may
        // use them as soon as it starts.
        RegisterHomeScene(h.engine());
        Prefs::SetString("JWT", "jwt-abc");
        // The same id appears in the league's user list below; that match is what makes the second
        // entry the player's own row.
        Prefs::SetString("PID", "1042");
        h.http().Route("POST", "api/player/details",
                       Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha",)"
                                 R"("playcoin":"1250","totalcoin":"1000","wincoin":"250","refer_code":"ASHA77"}]})"));
        h.http().Route("POST", "api/player/getcricketcontest",
                       Reply::Ok(R"({"cricketbidlist":[{"prize_pool":"18","entry_fee":"10"},)"
                                 R"({"prize_pool":"45","entry_fee":"25"},{"prize_pool":"90","entry_fee":"50"}]})"));
        // Three chances in all; the user list below has this player at one used.
        h.http().Route("POST", "api/player/getleaguedetails",
                       Reply::Ok(R"({"leaguedetails":[{"start_time":"26 Dec 10:00","end_time":"27 Dec 18:00",)"
                                 R"("result_time":"27 Dec 19:00","total_spots":"100","joined":"42","entry_fee":25,)"
                                 R"("prizepool":"5000","total_chances":3,"status":1}]})"));
        h.http().Route("POST", "api/player/getleaguepool",
                       Reply::Ok(R"({"leaguepool":[{"rank_from":"1","rank_to":"1","prize_amount":"2000"},)"
                                 R"({"rank_from":"2","rank_to":"10","prize_amount":"300"}]})"));
        h.http().Route(
            "POST", "api/player/getleagueusers",
            Reply::Ok(R"({"leagueleaderboard":[)"
                      R"({"player_id":"b1","player_name":"Rohan","points":"90","chances_used":3,"is_bot":1},)"
                      R"({"player_id":"1042","player_name":"Asha","points":"70","chances_used":1,"is_bot":0},)"
                      R"({"player_id":"p3","player_name":"Dev","points":"60","chances_used":1,"is_bot":0}]})"));
        h.LoadScene(kHomeScene);
        // Lets Home take in its replies before the card is tapped; the run after the tap does the
        // same for the contest list.
        h.RunFor(0.3);
        engine::GameObject::Find("HandCricketCard")->GetComponent<engine::Button>()->onClick.Invoke();
        h.RunFor(0.5);
    }
};

TEST_F(HandCricketHome, LobbyWithTheContestList) {
    ASSERT_TRUE(engine::GameObject::Find("HandCricket"));
    // Both points lie in the first contest row, one on its background and one further right on its
    // Play button.
    Save("hand_cricket_lobby.png",
         {{600, 1200, kRow, "first contest row"}, {900, 1210, palette::kConfirm, "its Play"}});
}

TEST_F(HandCricketHome, LeagueDetails) {
    // Passing true finds the component while its object is still inactive; it is switched on just
    // below, before the details are asked for.
    auto* details = engine::FindObjectOfType<MatchDetails>(true);
    ASSERT_NE(details, nullptr);
    details->gameObject()->SetActive(true);
    // The reply is fixed, so the league id does not choose the data shown.
    details->getLeagueDetails(std::string("L7"));
    h.RunFor(0.5);
    // The player has used one of three chances, and the button to play again must be offered.
    EXPECT_TRUE(details->PlayAgainButton->activeSelf());
    Save("hand_cricket_league_details.png",
         {{540, 60, palette::kHeader, "header"}, {300, 1270, palette::kGold, "the player's own row"}});
}

// A match on one simulated device, already started when a test begins. The tests differ in how far
// they let it run before the picture.
class HandCricketMatchScreens : public ::testing::Test {
protected:
    // Has to stay above c, whose initialiser calls into it; members are built in the order they
    // are declared.
    crickettest::CricketDevices t{1};
    HandCricketController& c = t.C(0);

    void SetUp() override {
        // On runs the call as device 0. The start takes effect over time, hence the wait for
        // matchStarted.
        t.On(0, [&] { c.StartGame(); });
        ASSERT_TRUE(t.RunUntil([&] { return c.matchStarted(); }));
    }
};

TEST_F(HandCricketMatchScreens, MidInnings) {
    // Two balls scored, the third running with the player's pick shown.
    for (int ball = 0; ball < 2; ++ball) {
        // Read before waiting, so the ball just played cannot be taken for the next one: the wait
        // needs an open ball and the new number.
        const int next = c.ballNumber() + 1;
        ASSERT_TRUE(t.RunUntil([&] { return c.ballOpen() && c.ballNumber() == next; }));
        t.On(0, [&] { c.Selectrun(ball == 0 ? 4 : 1); });
        // The ball must close before the loop goes round, or the next pick could fall into the
        // same ball.
        ASSERT_TRUE(t.RunUntil([&] { return !c.ballOpen(); }));
    }
    t.RunFor(1);
    t.On(0, [&] {
        // Saved from within device 0's context, as it is that device's scene which is to be drawn.
        Save("hand_cricket_mid_innings.png",
             {{540, 720, kPitch, "the pitch"}, {450, 400, kPlayer1, "the player's side"}});
    });
}

// No run is picked here, so the match has to get through its balls without the player. That takes
// far longer than a start, hence the large limit on the wait.
TEST_F(HandCricketMatchScreens, Result) {
    ASSERT_TRUE(t.RunUntil([&] { return c.resultShown(); }, 40000));
    t.RunFor(1);
    t.On(0, [&] {
        Save("hand_cricket_result.png",
             {{540, 1150, palette::kWindow, "the result window"}, {200, 700, kPlayer1, "the player's score card"}});
    });
}

}  // namespace
}  // namespace orvistar
