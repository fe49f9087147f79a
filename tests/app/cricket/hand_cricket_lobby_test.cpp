// The hand-cricket lobby: the entry confirmation, the balance check, the
// match set-up a search writes, the waiting countdown, cancel, league games
// and the rooms' own match key.
#include <string>

#include <gtest/gtest.h>

#include "app/cricket/hand_cricket_controller.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_protocol.h"
#include "engine/ui/graphic.h"
#include "tests/app/cricket/cricket_fixture.h"

namespace orvistar {
namespace {

using crickettest::CricketDevices;
using crickettest::Field;
using engine::Prefs;

// An object counts as shown only if its parents are active too; an empty reference counts as
// hidden.
bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
// Passing true includes inactive children, so a label can be read even while it is hidden.
std::string TextOf(const engine::Ref<engine::GameObject>& go) {
    auto* t = go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
    return t ? t->text() : "<none>";
}

// One device is alone on its relay hub, so no human opponent can turn up. A search here ends by
// cancelling, by failing or with the bot.
class HandCricketLobby : public ::testing::Test {
protected:
    // This must stay above the reference below it: members are built in the order of declaration,
    // and the reference is bound to the controller that this one creates.
    CricketDevices t{1};
    HandCricketController& c = t.C(0);
    template <class F>
    decltype(auto) On(F&& f) {
        // Code that uses the app's singletons or prefs has to run as the device, and the result is
        // handed back, so a test can read a pref in one expression.
        return t.On(0, std::forward<F>(f));
    }
};

// The fee is read from "EN" on each showing, and a missing key reads as 0. Opening the dialog also
// makes this window's search screen the one that GameManager refers to.
TEST_F(HandCricketLobby, TheConfirmationShowsTheStoredFee) {
    On([&] {
        c.ShowConfirmDialog();
        EXPECT_TRUE(Shown(c.ConfirmDialog));
        EXPECT_EQ(c.Confirm_entry_text->text(), "₹10");
        EXPECT_EQ(GameManager::Instance().matchPlayerObject.get(), c.matchPlayer.get());
        Prefs::DeleteKey("EN");
        c.ShowConfirmDialog();
        EXPECT_EQ(c.Confirm_entry_text->text(), "₹0");
    });
}

// The stored fee is 10, so 9.99 brings up the dialog and no search, while exactly 10 starts one.
TEST_F(HandCricketLobby, ASearchNeedsTheFeeInTheWalletAndEqualIsEnough) {
    struct Case {
        double balance;
        bool searches;
    };
    for (const Case& k : {Case{9.99, false}, Case{10, true}, Case{250, true}}) {
        SCOPED_TRACE(k.balance);
        On([&] {
            // The cases share one device. A search or dialog left by the case before would make
            // the checks below report the wrong outcome.
            c.CancelSearch();
            GameManager::Instance().dialog->SetActive(false);
            GameManager::Instance().TotalCoins = k.balance;
            c.StartGame();
            EXPECT_EQ(c.searching(), k.searches);
            EXPECT_EQ(Shown(GameManager::Instance().dialog), !k.searches);
            EXPECT_EQ(Shown(c.matchPlayer), k.searches);
        });
    }
}

// The set-up starts with leftovers of a four-player league game, all of which StartGame must
// overwrite. The stake of 10 comes from "EN" and the prize of 18 from previousprizepool, both set
// by the devices' fixture.
TEST_F(HandCricketLobby, ASearchWritesAHeadToHeadSetUp) {
    On([&] {
        auto& gm = GameManager::Instance();
        gm.isLeague = true;
        gm.requiredPlayers = 4;
        gm.type = MyGameType::FourPlayer;
        gm.secondplaceprize = 7;
        gm.opponentsIDs[0] = "old";
        c.StartGame();
        EXPECT_TRUE(gm.isHancricket);
        EXPECT_FALSE(gm.isLeague);
        EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
        EXPECT_EQ(gm.requiredPlayers, 2);
        EXPECT_EQ(gm.payoutCoins, 10);
        EXPECT_EQ(gm.firstplaceprize, 18);
        EXPECT_EQ(gm.secondplaceprize, 0);
        // The fallback "x" tells a slot that holds an empty text from one that holds nothing; the
        // old opponent must be replaced by an empty text.
        EXPECT_EQ(gm.opponentsIDs[0].value_or("x"), "");
        EXPECT_TRUE(Shown(engine::Ref<engine::GameObject>(c.matchPlayer->FindChild("BackButton"))));
        EXPECT_TRUE(PlayFabManager::Instance()->userRequestedMatchmaking) << "the relay client searches";
    });
    t.d.Settle();
    EXPECT_TRUE(t.d.Relay(0).InRoom());
    const auto* room = t.d.Relay(0).CurrentRoom();
    // The key is a property of the room and holds the mode, the fee and the game, so it keeps
    // players with another stake or another game out of it.
    const auto* key = platform::FindProp(room->customProperties, relay::room_key::kMatchKey);
    ASSERT_NE(key, nullptr);
    EXPECT_EQ(relay::ToText(*key).value_or(""), "TwoPlayer10HandCricket");
}

// The label counts down from 60 but does not control the search. After 9.02 seconds it shows 51,
// and after 28.02 the search is still on, just short of the bot's 30.
TEST_F(HandCricketLobby, TheWaitingCountdownOnlyInforms) {
    On([&] { c.StartGame(); });
    EXPECT_EQ(TextOf(c.botTimer), "Waiting for Opponent 60 sec.");
    // The extra 0.02 carries the run past the full second, so that its tick has happened.
    t.RunFor(1.02);
    EXPECT_EQ(TextOf(c.botTimer), "Waiting for Opponent 59 sec.");
    t.RunFor(8);
    EXPECT_EQ(TextOf(c.botTimer), "Waiting for Opponent 51 sec.");
    EXPECT_FALSE(Shown(c.botNotice));
    t.RunFor(19);
    EXPECT_TRUE(c.searching()) << "no human yet, the bot comes at 30 s";
}

TEST_F(HandCricketLobby, TheCountdownEndsAtNoughtWithTheNotice) {
    // The room flow waits longer for a human than the countdown runs.
    On([&] {
        // The wait must be raised before the search starts. At the usual 30 seconds the bot would
        // end the search long before the countdown reached zero; with 90 the run of 61 seconds
        // stays inside the wait.
        MatchStateManager::Instance()->humanWaitTime = 90;
        c.StartGame();
    });
    t.RunFor(61);
    EXPECT_EQ(TextOf(c.botTimer), "Waiting for Opponent 00 sec.");
    EXPECT_TRUE(Shown(c.botNotice));
    EXPECT_TRUE(c.searching()) << "the search goes on";
}

// Cancelling has to stop two things, the lobby's own search and the relay client's, and it must
// also give up the room already entered.
TEST_F(HandCricketLobby, CancelEndsTheSearchAndLeavesTheRoom) {
    On([&] { c.StartGame(); });
    t.d.Settle();
    ASSERT_TRUE(t.d.Relay(0).InRoom());
    On([&] { c.CancelSearch(); });
    t.d.Settle();
    // The fallback of -1 makes sure that the 0 was really written and is not just a missing key.
    EXPECT_EQ(On([] { return Prefs::GetInt(relay::pref::kMatchmakingActive, -1); }), 0) << "the relay search too";
    EXPECT_FALSE(c.searching());
    EXPECT_FALSE(Shown(c.matchPlayer));
    EXPECT_FALSE(Shown(c.botTimer));
    EXPECT_FALSE(t.d.Relay(0).InRoom());
    // Forty seconds is beyond the moment when the bot would have joined, so a timer left running
    // would show up here.
    t.RunFor(40);
    EXPECT_FALSE(c.matchStarted()) << "no bot for a cancelled search";
}

// At the same mode and fee the key must differ from those of the relay's other games, or their
// players would be matched together. A league's id is added at the end, so each league has rooms
// of its own.
TEST_F(HandCricketLobby, AHandCricketSearchHasAKeyOfItsOwn) {
    const std::string key = HandCricketController::MatchKey(10, "");
    EXPECT_EQ(key, "TwoPlayer10HandCricket");
    EXPECT_NE(key, relay::MatchKey(MyGameType::TwoPlayer, 10, false, false));
    EXPECT_NE(key, relay::MatchKey(MyGameType::TwoPlayer, 10, false, true));
    EXPECT_NE(key, relay::MatchKey(MyGameType::TwoPlayer, 10, true, false));
    EXPECT_EQ(HandCricketController::MatchKey(10, "L7"), "TwoPlayer10HandCricketLeagueL7");
}

// The first league game has to start even with an empty wallet, and the match must then send no
// charge. A later one sends one charge of 25, with the league named in its status text.
TEST_F(HandCricketLobby, ALeaguesFirstGameIsFreeAndLaterOnesAreCharged) {
    struct Case {
        bool first;
        int charges;
    };
    for (const Case& k : {Case{true, 0}, Case{false, 1}}) {
        SCOPED_TRACE(k.first);
        // Each case has devices of its own, since requests and league state from the first would
        // upset the counts of the second.
        CricketDevices league(1);
        auto& lc = league.C(0);
        league.On(0, [&] {
            auto& gm = GameManager::Instance();
            gm.TotalCoins = k.first ? 0 : 100;
            gm.isLeague = true;
            gm.isLeagefirstgame = k.first;
            gm.league_id = "L7";
            gm.payoutCoins = 25;
            gm.Leagueprizepool = "5000";
            lc.StartLeagueGame();
            EXPECT_TRUE(lc.searching());
            EXPECT_TRUE(gm.isLeague) << "a league game keeps its league";
            // The league's fee replaces the 10 that the fixture stored under "EN".
            EXPECT_EQ(Prefs::GetInt("EN", 0), 25);
        });
        ASSERT_TRUE(league.RunUntil([&] { return lc.matchStarted(); }));
        EXPECT_EQ(lc.prizepool->text(), "5000");
        EXPECT_EQ(lc.leaderboard_prizepool->text(), "5000");
        auto charges = league.Http(0).RequestsTo("api/join/handgame");
        ASSERT_EQ(static_cast<int>(charges.size()), k.charges);
        if (k.charges) {
            EXPECT_EQ(Field(charges[0], "status"), "Played a Leage Match  ID#L7");
            EXPECT_EQ(Field(charges[0], "bidamount"), "25");
        }
        // League results post points, the bot's too, and never a prize.
        ASSERT_TRUE(league.RunUntil([&] { return lc.resultShown(); }, 40000));
        // The results are posted when the match ends, and this extra second lets those requests go
        // out before they are counted.
        league.RunFor(1);
        EXPECT_EQ(league.Http(0).Count("POST", "api/gameplay/handstatus"), 0);
        auto points = league.Http(0).RequestsTo("api/player/updateleaguepoint");
        ASSERT_EQ(points.size(), 1u);
        EXPECT_EQ(Field(points[0], "league_id"), "L7");
        auto bot = league.Http(0).RequestsTo("api/player/updateleaguepointbot");
        ASSERT_EQ(bot.size(), 1u);
        // The bot has no account id, so its points are sent under its name, the only one in the
        // fixture's list of bot names.
        EXPECT_EQ(Field(bot[0], "playerid"), "Rohan");
        EXPECT_TRUE(Shown(lc.LeaderBoardBt));
    }
}

}  // namespace
}  // namespace orvistar

namespace orvistar {
namespace {

// Outside a league PlayAgain only opens the confirmation, and it takes StartGame to search again.
// That call must hide the old result and clear the started state at once, since the wait below
// relies on matchStarted belonging to the new match.
TEST(HandCricketPlayAgain, AnotherMatchStartsAfreshAndIsChargedAgain) {
    crickettest::CricketDevices t(1);
    auto& c = t.C(0);
    t.On(0, [&] { c.StartGame(); });
    ASSERT_TRUE(t.RunUntil([&] { return c.resultShown(); }, 40000));
    t.On(0, [&] {
        c.PlayAgain();
        EXPECT_TRUE(GameManager::Instance().isHancricketPlayAgain);
        EXPECT_TRUE(c.ConfirmDialog->activeInHierarchy());
        c.StartGame();
        EXPECT_FALSE(c.ResultWindow->activeInHierarchy());
        EXPECT_FALSE(c.matchStarted());
    });
    // Waiting for an open ball makes sure that the new innings is running before its number and
    // scores are read.
    ASSERT_TRUE(t.RunUntil([&] { return c.matchStarted() && c.ballOpen(); }));
    EXPECT_EQ(c.ballNumber(), 1);
    EXPECT_EQ(c.innings().p1_final_score() + c.innings().p2_final_score(), 0);
    EXPECT_EQ(t.Http(0).Count("POST", "api/join/handgame"), 2);
}

// In a league PlayAgain starts the next game itself, without the confirmation. The free game must
// use up its flag: two matches then give one charge, whereas a flag left set would give none.
TEST(HandCricketPlayAgain, ALeaguesFreeFirstGameIsFreeOnlyOnce) {
    crickettest::CricketDevices t(1);
    auto& c = t.C(0);
    t.On(0, [&] {
        auto& gm = GameManager::Instance();
        gm.isLeague = gm.isLeagefirstgame = true;
        gm.league_id = "L7";
        gm.payoutCoins = 25;
        c.StartLeagueGame();
    });
    ASSERT_TRUE(t.RunUntil([&] { return c.resultShown(); }, 40000));
    t.On(0, [&] { c.PlayAgain(); });
    ASSERT_TRUE(t.RunUntil([&] { return c.matchStarted(); }));
    t.RunFor(1);
    auto charges = t.Http(0).RequestsTo("api/join/handgame");
    ASSERT_EQ(charges.size(), 1u) << "the second league game is charged";
    EXPECT_EQ(crickettest::Field(charges[0], "bidamount"), "25");
}

}  // namespace
}  // namespace orvistar

namespace orvistar {
namespace {

// The hub refuses the first attempt and every retry, which is why it is told one more than the
// retry limit; with one fewer, the last retry would get its room. Giving up must close the search
// screen and leave a notice.
TEST(HandCricketSearchFailure, ARefusedRoomEndsTheSearchWithANotice) {
    crickettest::CricketDevices t(1);
    auto& c = t.C(0);
    // The relay client tries a refused room again a few times, then gives up.
    t.d.hub->RefuseCreates(PlayFabManager::kMaxCreateRetries + 1);
    t.On(0, [&] { c.StartGame(); });
    // The longer settling time leaves room for the repeated attempts.
    t.d.Settle(8);
    EXPECT_FALSE(c.searching());
    EXPECT_FALSE(c.matchPlayer->activeInHierarchy());
    EXPECT_TRUE(c.botNotice->activeInHierarchy());
    EXPECT_EQ(crickettest::TextAt(c.botNotice.get()), HandCricketController::SearchFailedNotice);
    // This runs past the bot's 30 seconds, to show that a failed search does not turn into a bot
    // match later.
    t.RunFor(40);
    EXPECT_FALSE(c.matchStarted());
}

}  // namespace
}  // namespace orvistar
