// The league details screen: the league's figures, its prize table and
// leaderboard, and the own row that decides Play, Play Again or neither.
#include "app/lobby/match_details.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/scenes/hand_cricket_window.h"
#include "app/uikit/builder_kit.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "tests/app/cricket/cricket_fixture.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

using crickettest::Child;
using crickettest::TextAt;

// Builds the reply of getleaguedetails. Only the status and the total chances vary, as the own row
// is judged by them. entry_fee, total_chances and status are JSON numbers, while the other figures
// are text.
std::string Details(int status, int chances) {
    return R"({"leaguedetails":[{"start_time":"10:00","end_time":"18:00","result_time":"19:00","total_spots":"100",)"
           R"("joined":"42","entry_fee":25,"prizepool":"5000","total_chances":)" +
           std::to_string(chances) + R"(,"status":)" + std::to_string(status) + "}]}";
}

// Builds a leaderboard of four players already in rank order, with "me" second so that it matches
// the PID set in SetUp. ownChances is pasted in without quotes and must be valid JSON by itself:
// "0" becomes the number 0. Dev carries is_bot as the text "1", which the bot check relies on.
std::string Users(const std::string& ownChances) {
    return R"({"leagueleaderboard":[)"
           R"({"player_id":"b1","player_name":"Rohan","points":"90","chances_used":3,"is_bot":1,"pic_url":""},)"
           R"({"player_id":"me","player_name":"Asha","points":"70","chances_used":)" +
           ownChances +
           R"(,"is_bot":0,"pic_url":""},)"
           R"({"player_id":"p3","player_name":"Dev","points":"60","chances_used":1,"is_bot":"1","pic_url":""},)"
           R"({"player_id":"b2","player_name":"Meera","points":"10","chances_used":2,"is_bot":1,"pic_url":""}]})";
}

class LeagueDetails : public ::testing::Test {
protected:
    testsupport::Harness h;
    MatchDetails* d = nullptr;

    // PID is stored before the page is built, because it is the playerid the requests carry and
    // the id that picks out the own row. The prize pool is the same for each test, so its route is
    // set here and not in Open.
    void SetUp() override {
        Prefs::SetString("PID", "me");
        h.http().Route("POST", "api/player/getleaguepool",
                       Reply::Ok(R"({"leaguepool":[{"rank_from":"1","rank_to":"1","prize_amount":"2000"},)"
                                 R"({"rank_from":"2","rank_to":"10","prize_amount":"300"}]})"));
        h.On([&] {
            auto page = kit::MakePortraitPage();
            d = BuildHandCricket(page.page, kit::Box("Low", page.page, 0, 0, 1, 1)).details;
            d->gameObject()->SetActive(true);
        });
        h.Step();
    }
    // Sets both replies before asking for the league, so a later call in the same test gets its
    // own figures. The 0.3 seconds leave time for the details to arrive and for the two list
    // requests that follow them.
    void Open(int status, int chances, const std::string& ownChances) {
        h.http().Route("POST", "api/player/getleaguedetails", Reply::Ok(Details(status, chances)));
        h.http().Route("POST", "api/player/getleagueusers", Reply::Ok(Users(ownChances)));
        d->getLeagueDetails(std::string("L7"));
        h.RunFor(0.3);
    }
    // An unset reference counts as not shown, so a missing button reads the same as a hidden one.
    bool Shown(const engine::Ref<GameObject>& go) const { return go && go->activeSelf(); }
};

TEST_F(LeagueDetails, FillsTheLeaguesFiguresAndLeavesThemForTheLeagueMatch) {
    Open(1, 3, "0");
    auto& gm = GameManager::Instance();
    EXPECT_TRUE(gm.isLeague);
    EXPECT_EQ(gm.league_id.value_or(""), "L7");
    EXPECT_EQ(gm.payoutCoins, 25);
    EXPECT_EQ(gm.Leagueprizepool.value_or(""), "5000");
    EXPECT_EQ(gm.leagechances, 3);
    EXPECT_EQ(d->starttime->text(), "10:00");
    EXPECT_EQ(d->joined->text(), "42");
    EXPECT_EQ(d->dialofentryfee->text(), "₹ 25");
    const auto detailsRequest = h.http().RequestsTo("api/player/getleaguedetails");
    // Stops the test here if the count is wrong, since the next lines index the first request.
    ASSERT_EQ(detailsRequest.size(), 1u);
    EXPECT_EQ(crickettest::Field(detailsRequest[0], "matchid"), "L7");
    EXPECT_EQ(crickettest::Field(detailsRequest[0], "playerid"), "me");
}

// The first pool entry runs from 1 to 1 and becomes "Rank 1"; the second runs from 2 to 10 and
// becomes "Rank 2 To 10".
TEST_F(LeagueDetails, PrizeRowsNameOneRankOrARange) {
    Open(1, 3, "0");
    auto* holder = d->cricketlistitemHolder.get();
    ASSERT_EQ(holder->childCount(), 2);
    EXPECT_EQ(TextAt(Child(holder->GetChild(0), 0)), "Rank 1");
    EXPECT_EQ(TextAt(Child(holder->GetChild(1), 0)), "Rank 2 To 10");
    EXPECT_EQ(TextAt(Child(holder->GetChild(1), 1)), "₹ 300");
    Open(1, 3, "0");
    EXPECT_EQ(holder->childCount(), 2) << "a reload never doubles rows";
}

TEST_F(LeagueDetails, TheLeaderboardMarksTheTopThreeAndKeepsTheBotsNames) {
    Open(1, 3, "0");
    auto* holder = d->ranklistitemHolder.get();
    ASSERT_EQ(holder->childCount(), 4);
    // The badge under the first child is active for i = 0 to 2 and hidden for the fourth row. The
    // "#" number follows the position in the reply, which sends no rank of its own.
    for (int i = 0; i < 4; ++i) {
        auto* row = holder->GetChild(i);
        EXPECT_EQ(Child(Child(row, 0), 0)->activeSelf(), i < 3) << "row " << i + 1;
        EXPECT_EQ(TextAt(Child(row, 4)), "#" + std::to_string(i + 1));
        EXPECT_EQ(TextAt(Child(row, 2)), "");
    }
    EXPECT_EQ(TextAt(Child(holder->GetChild(1), 1)), "Asha");
    EXPECT_EQ(TextAt(Child(holder->GetChild(1), 3)), "70");
    // Asha is second in the reply, so the own row is child 1; child 0 stands for the rows of other
    // players.
    const auto* own = holder->GetChild(1)->GetComponent<engine::Image>();
    const auto* other = holder->GetChild(0)->GetComponent<engine::Image>();
    EXPECT_NE(own->color, engine::Color::white()) << "the own row keeps the template's colour";
    EXPECT_EQ(other->color, engine::Color::white());
    // Rohan and Meera have the JSON number 1 and are kept in leaderboard order. Dev has the text
    // "1" and is left out, which makes two names out of three marked rows.
    const auto& bots = GameManager::Instance().leaguebotsName;
    ASSERT_EQ(bots.size(), 2u) << "a text \"1\" is no bot flag";
    EXPECT_EQ(bots[0].value_or(""), "Rohan");
    EXPECT_EQ(bots[1].value_or(""), "Meera");
}

// With status 1, 0 of 3 chances used gives Play, 1 of 3 gives Play Again and 3 of 3 gives neither.
// With status 0 neither button shows, even at 0 of 3. The cases share one screen, so each load
// must also hide the button the case before it left on.
TEST_F(LeagueDetails, TheOwnRowDecidesWhatMayBePlayed) {
    struct Case {
        const char* what;
        int status, chances;
        std::string used;
        bool play, again, first;
        std::string shown;
    };
    const std::vector<Case> cases = {
        {"a running league not yet played", 1, 3, "0", true, false, true, "0/3"},
        {"chances left", 1, 3, "1", false, true, false, "1/3"},
        {"all chances used", 1, 3, "3", false, false, false, "3/3"},
        {"a league that is not running", 0, 3, "0", false, false, false, "0/3"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sets the flag to the opposite of what a playable case expects: false before Play, which
        // must make it true, and true before Play Again, which must make it false. A load that
        // left the flag alone would fail.
        GameManager::Instance().isLeagefirstgame = !c.first && c.again;
        Open(c.status, c.chances, c.used);
        EXPECT_EQ(Shown(d->PlayButton), c.play);
        EXPECT_EQ(Shown(d->PlayAgainButton), c.again);
        // Without a button there is no game to start, so the flag is not checked for those cases.
        if (c.play || c.again) {
            EXPECT_EQ(GameManager::Instance().isLeagefirstgame, c.first);
        }
        EXPECT_EQ(d->chancesused->text(), c.shown);
    }
}

// The two list requests are sent after the details succeed, so a 500 must leave both counts at
// zero. The call goes straight to getLeagueDetails because Open would replace the failing route.
TEST_F(LeagueDetails, AFailedDetailsRequestLoadsNeitherList) {
    h.http().Route("POST", "api/player/getleaguedetails", Reply::Status(500));
    d->getLeagueDetails(std::string("L7"));
    h.RunFor(0.3);
    EXPECT_EQ(h.http().Count("POST", "api/player/getleaguepool"), 0);
    EXPECT_EQ(h.http().Count("POST", "api/player/getleagueusers"), 0);
}

}  // namespace
}  // namespace orvistar
