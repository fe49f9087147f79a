// The lobby screens Home's MORE sheet opens, drawn headless from the
// back-end's lists; the pictures go to the build folder (screenshots/).
#include <string>

#include <gtest/gtest.h>

#include "app/lobby/init_menu_script.h"
#include "app/lobby/tournament_controller.h"
#include "app/scenes/home_scene.h"
#include "app/uikit/palette.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "platform/local_clock.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::Prefs;
using engine::http::Reply;

// Opens the screens behind Home's MORE sheet one at a time, fills them from routed replies and
// compares a few pixels with the palette before saving a picture. The fixture signs a player in,
// fixes the local clock and loads Home; a test may then replace or add a route, and Open presses
// its way to the wanted screen. Routes a screen depends on have to be set before Open, because the
// screen asks for its data when it appears. Tournament builds one entry of the tournament reply
// from plain text values.
std::string Tournament(const char* id, const char* title, const char* start, const char* joined, const char* places,
                       const char* isJoined, const char* fee) {
    // The first piece is made a std::string so that + joins text; two bare literals cannot be
    // added. The values go in unescaped, so a title with a quotation mark would break the JSON.
    return std::string(R"({"id":")") + id + R"(","title":")" + title +
           R"(","prize1":"500","prize2":"250","prize3":"100","bit_amount":")" + fee +
           R"(","total_rounds":"3","start_time":")" + start + R"(","joined":")" + joined + R"(","no_of_player":")" +
           places + R"(","is_joined":")" + isJoined + R"("})";
}

// Each test starts from a freshly loaded Home with the same player, tournaments and clock, so the
// pictures do not depend on the order of the tests or on the day they run.
class LobbyScreenshots : public ::testing::Test {
protected:
    testsupport::Harness h;

    void SetUp() override {
        engine::render::EnableFrameRendering(1080, 1920);
        RegisterHomeScene(h.engine());
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "1042");
        h.http().Route("POST", "api/player/details",
                       Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha",)"
                                 R"("playcoin":"1250.50"}]})"));
        // The three entries differ on purpose: 7 of 10 places taken and not joined, 16 of 16 taken
        // and already joined, and 2 of 32 taken. The first is the one whose JOIN button is
        // sampled.
        h.http().Route(
            "POST", "api/player/get_tournaments",
            Reply::Ok(R"({"tournamentlist":[)" +
                      Tournament("7", "Sunday Ludo Cup", "2026-12-28 12:00:05", "7", "10", "0", "25") + "," +
                      Tournament("8", "Night Sprint", "2026-12-27 10:45:00", "16", "16", "1", "10") + "," +
                      Tournament("9", "New Year Classic", "2026-12-31 20:00:00", "2", "32", "0", "50") + "]}"));
        // The clock is fixed before the scene loads so that the start times always lie ahead by
        // the same amount: 45 minutes for "Night Sprint", 26 hours and 5 seconds for "Sunday Ludo
        // Cup". With the real clock the list would change from run to run.
        h.On([] {
            auto clock = std::make_unique<platform::ScriptedLocalClock>();
            // The result is dereferenced unchecked, so the literal must stay a date and time that
            // the parser accepts.
            clock->now = [] { return *ParseLocalDateTime("2026-12-27 10:00:00"); };
            platform::SetLocalClock(std::move(clock));
        });
        h.LoadScene(kHomeScene);
        h.RunFor(0.5);
    }
    void TearDown() override { engine::render::DisableFrameRendering(); }

    // Takes the name of a link object inside the sheet. The sheet is opened first and given two
    // frames, since the link is looked up by name and has to be there to be found and pressed. The
    // last 0.5 s lets the opened screen receive its lists.
    void Open(const char* link) {
        engine::GameObject::Find("More")->GetComponent<engine::Button>()->onClick.Invoke();
        h.Frames(2);
        engine::GameObject::Find(link)->GetComponent<engine::Button>()->onClick.Invoke();
        h.RunFor(0.5);
    }
};

TEST_F(LobbyScreenshots, TournamentScreenshotOfTheUpcomingList) {
    Open("TournamentsLink");
    // Each entry gives x, y, the expected colour and a label that names the spot.
    testsupport::RenderCheckAndSave("tournaments.png", {{540, 10, palette::kHeader, "header"},
                                                        {100, 320, Color::Rgb(44, 70, 132), "first card"},
                                                        {860, 590, palette::kConfirm, "its JOIN button"}});
}

TEST_F(LobbyScreenshots, OlderMenuScreenshotWithItsModeCardsAndTables) {
    // Replaces the details reply from SetUp after Home has already used it, so the older menu is
    // the one that receives the notification text.
    h.http().Route(
        "POST", "api/player/details",
        Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha",)"
                  R"("playcoin":"1250.50"}],"gameconfig":{"notification":"Sunday Ludo Cup starts at 8 pm"}})"));
    Open("OlderMenuLink");
    // Waits for one full poll interval and a little more, so at least one poll has been answered
    // from the new route before the picture is taken.
    h.RunFor(InitMenuScript::PollSeconds + 0.5);
    testsupport::RenderCheckAndSave("older_menu.png", {{540, 10, palette::kHeader, "header"},
                                                       {100, 560, palette::kCard, "the Classic card"},
                                                       {100, 700, palette::kAction, "two players"}});
}

TEST_F(LobbyScreenshots, ChallengeScreenshotWithTheFormAndTheOpenChallenges) {
    // The two challenges cover both owners: 2077 is another player, while 1042 is the signed-in
    // player's own PID.
    h.http().Route("POST", "api/player/getchallanges",
                   Reply::Ok(R"({"contest":[)"
                             R"({"id":"4","staus":"0","entry_fee":"50","win_amount":"80","room_owner_id":"2077",)"
                             R"("game_mode":"Ludo Classic"},)"
                             R"({"id":"5","staus":"0","entry_fee":"20","win_amount":"32","room_owner_id":"1042",)"
                             R"("game_mode":"Ludo Skill"}]})"));
    Open("ChallengesLink");
    testsupport::RenderCheckAndSave("challenges.png", {{540, 10, palette::kHeader, "header"},
                                                       {60, 200, palette::kCard, "the form"},
                                                       {50, 800, palette::kRow, "the first challenge"}});
}

TEST_F(LobbyScreenshots, OlderMenuPlayerInfoScreenshotFromTheAvatar) {
    // The name is stored before the menu opens, so it is there when the panel is filled.
    Prefs::SetString("g_name", "Asha Rao");
    // Adds played and won games and an account number to the usual reply, which the info panel
    // needs for its rows.
    h.http().Route("POST", "api/player/details",
                   Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha",)"
                             R"("playcoin":"1250.50","GamePlayed":"8","twoPlayWin":"2","FourPlayWin":"1",)"
                             R"("accountNumber":"123456789012"}]})"));
    Open("OlderMenuLink");
    // The panel shows what the menu has fetched, so the poll must have run before the avatar is
    // pressed.
    h.RunFor(InitMenuScript::PollSeconds + 0.5);
    // The menu registers itself as inst() when it is open, so this line depends on the Open call
    // above.
    InitMenuScript::inst()->PanelAvatar->GetComponent<engine::Button>()->onClick.Invoke();
    h.Frames(2);
    testsupport::RenderCheckAndSave("older_menu_player_info.png", {{100, 560, palette::kWindow, "the panel"},
                                                                   {140, 880, palette::kRow, "games played"},
                                                                   {400, 1300, palette::kAction, "CLOSE"}});
}

}  // namespace
}  // namespace orvistar
