// The hand-cricket contest and league lists: rows from the back-end's
// replies (odd values included), the fill bar, and joining a league.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/progress_bar.h"
#include "app/cricket/cricket_contest.h"
#include "app/cricket/cricket_league.h"
#include "app/cricket/hand_cricket_controller.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/hand_cricket_window.h"
#include "app/uikit/builder_kit.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/app/cricket/cricket_fixture.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using crickettest::Field;
using crickettest::Header;
using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

using crickettest::Child;
using crickettest::TextAt;

// Each test starts with the window open and three contests loaded. The stored PID and JWT become
// the player id and bearer token of the requests that the lists send, and a test changes a list by
// giving its address a new reply and loading again.
class CricketLists : public ::testing::Test {
protected:
    testsupport::Harness h;
    HandCricketObjects o;

    void SetUp() override {
        Prefs::SetString("PID", "me");
        Prefs::SetString("JWT", "jwt-me");
        // The replies must be in place before the window is activated below, because opening it
        // loads the contests. The third contest has amounts that are not numbers, to show that
        // such a row is still listed but cannot be played.
        h.http().Route("POST", "api/player/getcricketcontest",
                       Reply::Ok(R"({"cricketbidlist":[{"prize_pool":"18","entry_fee":"10"},)"
                                 R"({"prize_pool":"45","entry_fee":"25"},{"prize_pool":"x","entry_fee":"ten"}]})"));
        h.http().Route("POST", "api/player/getleague", Reply::Ok(R"({"leaguelist":[]})"));
        h.On([&] {
            auto page = kit::MakePortraitPage();
            o = BuildHandCricket(page.page, kit::Box("Low", page.page, 0, 0, 1, 1));
            o.window->SetActive(true);
        });
        h.RunFor(0.2);
    }
    // This is a snapshot of the holder's children, so take it again after a reload.
    std::vector<GameObject*> Rows(const engine::Ref<GameObject>& holder) {
        std::vector<GameObject*> rows;
        for (int i = 0; i < holder->childCount(); ++i) rows.push_back(holder->GetChild(i));
        return rows;
    }
    // The reply is set before UpComing sends its request, and the short run afterwards gives the
    // rows time to be built. The argument 2 is sent as the request's "game" field.
    void ShowLeagues(const std::string& body) {
        h.http().Route("POST", "api/player/getleague", Reply::Ok(body));
        o.leagues->gameObject()->SetActive(true);
        o.leagues->UpComing(2);
        h.RunFor(0.2);
    }
};

// Pressing Play charges nothing yet. It stores the row's fee under "EN" and its prize in
// previousprizepool, then opens the confirmation. A later search reads both values, so they must
// come from the pressed row, here 25 and 45.
TEST_F(CricketLists, ContestRowsShowPrizePoolAndFeeAndPlayOpensTheConfirmation) {
    auto rows = Rows(o.contests->cricketlistitemHolder);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_EQ(TextAt(Child(rows[0], 0)), "Head To Head");
    EXPECT_EQ(TextAt(Child(rows[1], 1)), "₹ 45");
    EXPECT_EQ(TextAt(Child(rows[1], 2)), "₹ 25");
    EXPECT_FALSE(o.contests->NodataFound->activeSelf());
    rows[1]->FindChild("Play")->GetComponent<engine::Button>()->onClick.Invoke();
    EXPECT_EQ(Prefs::GetInt("EN", 0), 25);
    EXPECT_EQ(GameManager::Instance().previousprizepool, 45);
    EXPECT_TRUE(o.controller->ConfirmDialog->activeSelf());
    EXPECT_EQ(o.controller->Confirm_entry_text->text(), "₹25");
    EXPECT_FALSE(rows[2]->FindChild("Play")->GetComponent<engine::Button>()->interactable())
        << "amounts that cannot be read are not offered";
}

// SetUp has already filled the list with three rows, so a child count of zero also proves that a
// reload removes the old ones.
TEST_F(CricketLists, AnEmptyContestListShowsOnlyTheNoDataMark) {
    h.http().Route("POST", "api/player/getcricketcontest", Reply::Ok(R"({"cricketbidlist":[]})"));
    o.contests->Load();
    h.RunFor(0.2);
    EXPECT_EQ(o.contests->cricketlistitemHolder->childCount(), 0);
    EXPECT_TRUE(o.contests->NodataFound->activeSelf());
}

// A finished league, status 3, is kept only if the player joined it: L2 stays and L3 goes. L4 has
// the same values as L3 but written as text, and a text "3" does not count as finished, so its row
// stays.
TEST_F(CricketLists, LeagueRowsSkipFinishedLeaguesThePlayerDidNotJoin) {
    ShowLeagues(
        R"({"leaguelist":[)"
        R"({"league_id":"L1","prizepool":"500","entry_fee":"20","firstprize":"200","total_spots":3,"joined":1,"is_joined":0,"status":0},)"
        R"({"league_id":"L2","prizepool":"900","entry_fee":"30","firstprize":"300","total_spots":10,"joined":10,"is_joined":1,"status":3},)"
        R"({"league_id":"L3","prizepool":"100","entry_fee":"5","firstprize":"50","total_spots":0,"joined":4,"is_joined":0,"status":3},)"
        R"({"league_id":"L4","prizepool":"1","entry_fee":"1","firstprize":"1","total_spots":"8","joined":"2","is_joined":"0","status":"3"}]})");
    auto request = h.http().Last();
    EXPECT_EQ(Field(request, "status"), "0");
    EXPECT_EQ(Field(request, "game"), "2");
    EXPECT_EQ(Field(request, "playerid"), "me");
    auto rows = Rows(o.leagues->cricketlistitemHolder);
    ASSERT_EQ(rows.size(), 3u) << "L3 finished and not joined; L4's texts are no numbers";
    // A row's first child holds the details and its second the league id, so this helper goes
    // through child 0 before it picks a part. A change to the row's layout shifts these indexes.
    const auto body = [&](int row, int child) { return Child(Child(rows[static_cast<size_t>(row)], 0), child); };
    EXPECT_EQ(TextAt(Child(rows[0], 1)), "L1");
    EXPECT_EQ(TextAt(Child(body(0, 0), 0)), "₹ 500");
    EXPECT_EQ(TextAt(Child(body(0, 1), 0)), "₹ 20");
    EXPECT_EQ(TextAt(Child(body(0, 2), 0)), "₹ 200");
    EXPECT_EQ(TextAt(Child(body(0, 2), 1)), "200 %");
    EXPECT_EQ(TextAt(Child(body(0, 2), 2)), " League Match");
    // One of three spots is 33.3 percent, which is rounded up to 34.
    EXPECT_EQ(body(0, 3)->GetComponent<ProgressBar>()->BarValue(), 34);
    EXPECT_EQ(TextAt(body(0, 4)), "2 Spots Left");
    EXPECT_EQ(TextAt(body(0, 5)), "3 Spots");
    // Parts 6 and 7 take turns: the first shows while the player has not joined, the second once
    // they have, as in the row of L2.
    EXPECT_TRUE(body(0, 6)->activeSelf());
    EXPECT_FALSE(body(0, 7)->activeSelf());
    EXPECT_EQ(body(1, 3)->GetComponent<ProgressBar>()->BarValue(), 100);
    EXPECT_EQ(TextAt(body(1, 4)), "0 Spots Left");
    EXPECT_FALSE(body(1, 6)->activeSelf());
    EXPECT_TRUE(body(1, 7)->activeSelf());
    EXPECT_EQ(TextAt(body(2, 5)), "8 Spots");
}

// Rounding up keeps a single player visible in a large league: 1 of 1000 is 0.1 percent and shows
// as 1. The result stays between 0 and 100, so 12 of 10 gives 100 and -1 of 10 gives 0. Zero spots
// give 0 without a division.
TEST_F(CricketLists, TheFillBarIsEmptyWithoutSpotsAndRoundsUp) {
    struct Case {
        long long joined, spots;
        int percent;
    };
    for (const Case& k : {Case{0, 10, 0}, Case{1, 3, 34}, Case{10, 10, 100}, Case{5, 0, 0}, Case{0, 0, 0},
                          Case{12, 10, 100}, Case{-1, 10, 0}, Case{1, 1000, 1}}) {
        EXPECT_EQ(CricketLeague::FillPercent(k.joined, k.spots), k.percent) << k.joined << " of " << k.spots;
    }
}

// The fee sent must be the 20 of the row and not the 999 under "EN", which belongs to contests.
// When the join succeeds, the new balance is stored and the list is loaded again.
TEST_F(CricketLists, JoiningChargesTheRowsOwnFeeWithTheTokenAndShowsUpcomingAgain) {
    ShowLeagues(R"({"leaguelist":[{"league_id":"L9","prizepool":"500","entry_fee":"20","firstprize":"200",)"
                R"("total_spots":3,"joined":1,"is_joined":0,"status":1}]})");
    // The list is moved to another tab and to game 5 first. Only then can the reload show that
    // joining returns to the upcoming tab, status 0, but keeps the game.
    o.leagues->Onging(5);
    h.RunFor(0.2);
    Prefs::SetInt("EN", 999);  // left by an earlier contest
    h.http().Route("POST", "api/join/handleague", Reply::Ok(R"({"notice":"Coin Updated","totalcoin":"80"})"));
    // Earlier loads of the list went to the same address and would spoil the count of exactly one
    // reload.
    h.http().ClearRequests();
    o.leagues->cricketlistitemHolder->GetChild(0)->FindChild("Join")->GetComponent<engine::Button>()->onClick.Invoke();
    h.RunFor(0.3);
    auto joins = h.http().RequestsTo("api/join/handleague");
    ASSERT_EQ(joins.size(), 1u);
    EXPECT_EQ(Field(joins[0], "league_id"), "L9");
    EXPECT_EQ(Field(joins[0], "bidamount"), "20");
    EXPECT_EQ(Field(joins[0], "playerid"), "me");
    EXPECT_EQ(Header(joins[0], "Authorization"), "Bearer jwt-me");
    // The balance comes from the reply's "totalcoin", which arrives as the text "80" and is stored
    // as a number.
    EXPECT_EQ(Prefs::GetInt("Coins", 0), 80);
    auto reload = h.http().RequestsTo("api/player/getleague");
    ASSERT_EQ(reload.size(), 1u);
    EXPECT_EQ(Field(reload[0], "status"), "0") << "back on the upcoming tab";
    EXPECT_EQ(Field(reload[0], "game"), "5");
}

// A reply of 200 is not enough for success. This one carries a refusal notice and no new balance,
// so the stored 50 coins stay and the list is not loaded again.
TEST_F(CricketLists, ARefusedOrUnlistedJoinChangesNothing) {
    ShowLeagues(
        R"({"leaguelist":[{"league_id":"L9","entry_fee":"20","total_spots":3,"joined":1,"is_joined":0,"status":0}]})");
    Prefs::SetInt("Coins", 50);
    h.http().Route("POST", "api/join/handleague", Reply::Ok(R"({"notice":"Insufficient Balance"})"));
    h.http().ClearRequests();
    // JoinNow takes the league from this text and looks it up among the loaded ones. L9 is found
    // and its request goes out; L404 is not, so nothing is sent and the count stays at one.
    o.leagues->LeagueID->SetText("L9");
    o.leagues->JoinNow();
    h.RunFor(0.3);
    EXPECT_EQ(h.http().Count("POST", "api/join/handleague"), 1);
    EXPECT_EQ(h.http().Count("POST", "api/player/getleague"), 0);
    EXPECT_EQ(Prefs::GetInt("Coins", 0), 50);
    o.leagues->LeagueID->SetText("L404");
    o.leagues->JoinNow();
    h.RunFor(0.3);
    EXPECT_EQ(h.http().Count("POST", "api/join/handleague"), 1) << "no league of that id is listed";
}

}  // namespace
}  // namespace orvistar
