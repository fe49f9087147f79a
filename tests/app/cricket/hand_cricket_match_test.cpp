// Hand-cricket matches over the relay: two devices that must see the same
// match from both sides, a match against the bot, and what each outcome
// asks of the back-end.
#include <string>

#include <gtest/gtest.h>

#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "tests/app/cricket/cricket_fixture.h"

namespace orvistar {
namespace {

using crickettest::CricketDevices;
using crickettest::Field;
using crickettest::Header;
using engine::http::Reply;

// Plays hand-cricket matches on one or two simulated devices and checks them from outside. Each
// test builds a CricketDevices, lets the devices find a match, and moves simulated time on with
// RunUntil or RunFor until the state it needs is reached. Picks go in through PlayBall or
// Selectrun, so a ball has to be open first. Code that touches a device's singletons or prefs runs
// inside On for that device. Results are read from the controllers' innings and labels and from
// the HTTP requests each device has recorded.
bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }

// Both devices' views mirror each other: one's player1 is the other's player2.
void ExpectSameMatch(CricketDevices& t) {
    // Each device counts itself as player1, so the scores are compared crosswise. The innings
    // count is the one value that is the same in both views.
    const auto& a = t.C(0).innings();
    const auto& b = t.C(1).innings();
    EXPECT_EQ(a.p1_final_score(), b.p2_final_score());
    EXPECT_EQ(a.p2_final_score(), b.p1_final_score());
    EXPECT_EQ(a.inningscount(), b.inningscount());
    // The flag is relative to the device that holds it, so equal values would mean both think they
    // bat, or both think they bowl. Callers first wait until the match has started on both sides.
    EXPECT_NE(a.isplayer1batting(), b.isplayer1batting()) << "one bats while the other bowls";
}

TEST(HandCricketTwoDevices, TheTossGivesComplementaryRolesWhateverTheMasterDraws) {
    // Four rounds with seeds 100 to 103 let the draw vary while a failing round stays repeatable.
    // Each round has fresh devices, so nothing carries over from the last one.
    for (int round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        CricketDevices t(2);
        // The seed has to be set before MatchTwo, because the toss is drawn on the way to the
        // match start. Device 0 alone is seeded, as it is the master and makes the draw.
        t.C(0).SeedBot(100 + round);
        t.MatchTwo();
        ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
        ExpectSameMatch(t);
        // The two toss values must complement each other: 1 on one device needs 2 on the other,
        // and equal values could not add up to 3.
        EXPECT_EQ(t.C(0).toss + t.C(1).toss, 3);
    }
}

TEST(HandCricketTwoDevices, AWholeMatchIsTheSameMatchOnBothAndPaysTheWinnerOnce) {
    CricketDevices t(2);
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
    // The toss decides who bats first, so the rest of the test speaks of batter and bowler and
    // maps them back to device numbers.
    const int firstBatter = t.C(0).innings().isplayer1batting() ? 0 : 1;
    const int firstBowler = 1 - firstBatter;
    // Turns a batter's and a bowler's pick into the device order PlayBall takes. With device 1
    // batting, picks(1, 4, 2) gives {2, 4}: device 0 bowls 2 and device 1 bats 4.
    const auto picks = [&](int batter, int batterPick, int bowlerPick) {
        return batter == 0 ? std::pair{batterPick, bowlerPick} : std::pair{bowlerPick, batterPick};
    };
    // First innings: six balls of 4 against 2 (only two 4s and two 2s are offered, the rest vary).
    const int batterPicks[] = {4, 4, 6, 6, 5, 5};
    // No entry equals the batter's pick at the same index, so nobody is out and all six balls
    // score: 4 + 4 + 6 + 6 + 5 + 5 = 30.
    const int bowlerPicks[] = {2, 2, 1, 1, 3, 3};
    for (int i = 0; i < 6; ++i) {
        const auto [p0, p1] = picks(firstBatter, batterPicks[i], bowlerPicks[i]);
        // A ball that fails stops the test here, since each later ball builds on the score and
        // ball number before it.
        ASSERT_TRUE(t.PlayBall(p0, p1)) << "ball " << i + 1;
        ExpectSameMatch(t);
    }
    // Read on the batter's own device, where the batter is player1. ExpectSameMatch has already
    // tied this to player2 on the other device.
    EXPECT_EQ(t.C(firstBatter).innings().p1_final_score(), 30);
    // The roles switch 3 s after the sixth ball; the chaser is out on the first ball.
    ASSERT_TRUE(t.RunUntil([&] { return t.C(firstBowler).innings().isplayer1batting(); }));
    // Each device fills the text for its new role: the first bowler now reads the batting label
    // and the first batter the bowling label, both with the target of 30.
    EXPECT_EQ(t.C(firstBowler).BattinAniText->text(), "You need defeat 30 runs to win");
    EXPECT_EQ(t.C(firstBatter).BallingAniText->text(), "You need 30 runs to win");
    // Equal picks put the chaser out for 0. As this is the second innings, the out also ends the
    // match, 30 to 0.
    const auto [p0, p1] = picks(firstBowler, 3, 3);
    ASSERT_TRUE(t.PlayBall(p0, p1));
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown() && t.C(1).resultShown(); }));
    // The extra second lets the requests that follow the result reach the recorded list before
    // they are counted.
    t.RunFor(1);

    ExpectSameMatch(t);
    EXPECT_EQ(t.C(firstBowler).ResultText->text(), "You Lost!");
    EXPECT_TRUE(Shown(t.C(firstBatter).WinObjetc));
    EXPECT_EQ(t.C(firstBatter).r_1_score->text(), "30 runs");
    // The entry fee is taken from both players, whoever wins, and exactly one request per device
    // guards against charging twice.
    for (int i = 0; i < 2; ++i) {
        auto charges = t.Http(i).RequestsTo("api/join/handgame");
        ASSERT_EQ(charges.size(), 1u) << "device " << i << " is charged once";
        EXPECT_EQ(Field(charges[0], "bidamount"), "10");
        EXPECT_EQ(Field(charges[0], "status"), "Played Head to Head");
        // The token shows that each device charges its own player and not the opponent.
        EXPECT_EQ(Header(charges[0], "Authorization"), i == 0 ? "Bearer jwt-alice" : "Bearer jwt-bob");
    }
    auto credits = t.Http(firstBatter).RequestsTo("api/gameplay/handstatus");
    ASSERT_EQ(credits.size(), 1u);
    EXPECT_EQ(Field(credits[0], "entrycoin"), "10");
    // The credit carries the net gain: the prize of 18 less the fee of 10 is 8. The history entry
    // further down carries the full 18 instead.
    EXPECT_EQ(Field(credits[0], "winamount"), "8");
    EXPECT_EQ(t.Http(firstBowler).Count("POST", "api/gameplay/handstatus"), 0) << "the loser is paid nothing";
    auto won = t.Http(firstBatter).RequestsTo("api/player/playerhistory");
    ASSERT_EQ(won.size(), 1u);
    EXPECT_EQ(Field(won[0], "status"), "win");
    EXPECT_EQ(Field(won[0], "Win_amount"), "18");
    EXPECT_EQ(Field(won[0], "loss_amount"), "0");
    EXPECT_EQ(Field(won[0], "game_name"), "Hand Cricket");
    EXPECT_EQ(Field(won[0], "isOpponentBot"), "0");
    // The history names the opponent as seen from the winner's device, so the expected name
    // depends on the toss.
    EXPECT_EQ(Field(won[0], "oppo1"), firstBatter == 0 ? "Bob" : "Alice");
    auto lost = t.Http(firstBowler).RequestsTo("api/player/playerhistory");
    ASSERT_EQ(lost.size(), 1u);
    EXPECT_EQ(Field(lost[0], "status"), "loss");
    EXPECT_EQ(Field(lost[0], "Win_amount"), "0");
    // The loser's loss is the entry fee, and it is reported through the history alone, with no
    // credit request beside it.
    EXPECT_EQ(Field(lost[0], "loss_amount"), "10");
    // Read inside On so that the winner's own prefs are used. The default of -1 makes a missing
    // key fail instead of passing for a balance.
    EXPECT_EQ(t.On(firstBatter, [] { return engine::Prefs::GetInt("Coins", -1); }), 108);
}

TEST(HandCricketTwoDevices, APickThatReachesTheMasterAfterTheBallEndedCountsOnNeitherDevice) {
    CricketDevices t(2);
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
    // The delay is added after both matches have started, so it affects the balls but not the
    // matchmaking or the toss.
    t.d.hub->SetLatency(0.5);
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).ballOpen() && t.C(1).ballOpen(); }));
    // The master's own pick is made early and is therefore held when its timer runs out.
    t.On(0, [&] { t.C(0).Selectrun(2); });
    // The other device's clock runs half a second behind the master's.
    ASSERT_TRUE(t.RunUntil([&] { return t.C(1).timer < 0.6f; }));
    // With about 0.6 s left on device 1, the master has about 0.1 s left. A pick sent now needs
    // 0.5 s to travel and arrives after the ball has closed. This check proves that the ball was
    // still open at the moment of sending.
    ASSERT_TRUE(t.C(0).ballOpen()) << "sent before the master's timer ran out, arriving after it";
    t.On(1, [&] { t.C(1).Selectrun(5); });
    ASSERT_TRUE(t.RunUntil([&] { return !t.C(0).ballOpen() && !t.C(1).ballOpen(); }));
    // A second is longer than the half-second delay, so the late pick has arrived and had its
    // chance to be counted wrongly.
    t.RunFor(1);
    ExpectSameMatch(t);
    // A pick of 2 against none is no out, so the first innings goes on and the batting flag still
    // tells who batted. If device 0 batted, its 2 counts; if it bowled, the batter's missing pick
    // scores 0.
    const auto& view = t.C(0).innings();
    // The master held 2 against no pick: the late 5 is on neither scorecard.
    EXPECT_EQ(view.p1_final_score() + view.p2_final_score(), view.isplayer1batting() ? 2 : 0);
    // On device 1 the master is player2, so the master's 2 stands there, while the device's own
    // late 5 must leave player1_score at 0.
    EXPECT_EQ(t.C(1).player2_score, 2);
    EXPECT_EQ(t.C(1).player1_score, 0);
}

TEST(HandCricketTwoDevices, BallCallsFromTheDeviceThatIsNotMasterAreIgnored) {
    CricketDevices t(2);
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).ballOpen() && t.C(1).ballOpen(); }));
    // Capture starts once the ball is open, so the log holds what the forged call causes and not
    // the match set-up.
    engine::LogCapture log;
    // The number of the ball now open is used so that the call is not turned down for being stale.
    // The sender is then the one thing wrong with it.
    const int ball = t.C(1).ballNumber();
    // Equal picks of 6 would be an out and would close the ball if a device obeyed. The target All
    // sends the call to the sender too, so both devices have to refuse it.
    t.d.Relay(1).Rpc(HandCricketController::kViewId, relay::rpc::kShowResult, platform::RpcTarget::All,
                     {platform::RelayValue(ball), platform::RelayValue(6), platform::RelayValue(6)});
    t.d.Settle();
    EXPECT_TRUE(t.C(0).ballOpen());
    EXPECT_TRUE(t.C(1).ballOpen());
    // Actor 2 is device 1, the second to enter the room.
    EXPECT_TRUE(log.Contains("[CRICKET] RPC_ShowResult from actor 2 ignored: only the master client sends it."));
}

TEST(HandCricketTwoDevices, AnOpponentLeavingBeforeTheFirstBallIsATiePaidAsHalfThePrize) {
    CricketDevices t(2);
    t.MatchTwo();
    // The start window still being up proves that the opponent leaves before any ball was opened.
    ASSERT_TRUE(Shown(t.C(0).StaringWindow));
    t.On(1, [&] { t.C(1).GoHome(); });
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown(); }));
    t.RunFor(1);
    EXPECT_EQ(t.C(0).ResultText->text(), "It's a tie!");
    auto credits = t.Http(0).RequestsTo("api/gameplay/handstatus");
    ASSERT_EQ(credits.size(), 1u);
    // Half the prize of 18 is 9, and 9 less the fee of 10 is -1, which is sent as 0. The credit
    // request itself still goes out.
    EXPECT_EQ(Field(credits[0], "winamount"), "0") << "half of 18 is no gain on a fee of 10";
    auto history = t.Http(0).RequestsTo("api/player/playerhistory");
    ASSERT_EQ(history.size(), 1u);
    // The history carries the gross share of 9, not the net gain that the credit uses.
    EXPECT_EQ(Field(history[0], "Win_amount"), "9");
}

TEST(HandCricketTwoDevices, AnOpponentLeavingMidMatchEndsItOnTheRunsReached) {
    CricketDevices t(2);
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
    const bool zeroBats = t.C(0).innings().isplayer1batting();
    // The batter picks 5 and the bowler 1, whichever device bats, so the score is 5 to 0 when the
    // opponent leaves.
    ASSERT_TRUE(zeroBats ? t.PlayBall(5, 1) : t.PlayBall(1, 5));
    t.On(1, [&] { t.C(1).GoHome(); });
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown(); }));
    t.RunFor(1);
    // Device 1 is the one that leaves in both cases. Leaving is no forfeit: device 0 wins 5 to 0
    // if it batted and loses 0 to 5 if it bowled.
    if (zeroBats) {
        EXPECT_EQ(t.Http(0).Count("POST", "api/gameplay/handstatus"), 1) << "5 runs to none: a win";
    } else {
        EXPECT_EQ(t.C(0).ResultText->text(), "You Lost!");
        EXPECT_EQ(t.Http(0).Count("POST", "api/gameplay/handstatus"), 0);
    }
    // This holds even when the leaver was ahead with 5 runs.
    EXPECT_EQ(t.Http(1).Count("POST", "api/gameplay/handstatus"), 0) << "the leaver settles nothing";
}

TEST(HandCricketTwoDevices, ARefusedEntryChargeStopsTheMatchOnThatDevice) {
    CricketDevices t(2);
    // The refusal arrives as a successful HTTP reply whose body carries a notice, so the status
    // code alone does not tell it from a charge. The route must be in place before MatchTwo, which
    // leads to the charge.
    t.Http(1).Route("POST", "api/join/handgame", Reply::Ok(R"({"notice":"Insufficient balance"})"));
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown() && t.C(1).resultShown(); }));
    // Five more seconds give a match that wrongly went on the time to open a ball or settle.
    t.RunFor(5);
    // Passes if either part is false: the started flag may be set, as long as no ball is open with
    // it.
    EXPECT_FALSE(t.C(1).matchStarted() && t.C(1).ballOpen());
    EXPECT_FALSE(Shown(t.C(1).matchScreen));
    // The search includes inactive children, so the text is found whether or not the notice is
    // showing.
    EXPECT_EQ(t.C(1).botNotice->GetComponentInChildren<engine::Text>(true)->text(),
              HandCricketController::EntryRefusedNotice);
    EXPECT_EQ(t.Http(1).Count("POST", "api/gameplay/handstatus"), 0);
    EXPECT_EQ(t.Http(1).Count("POST", "api/player/playerhistory"), 0);
    // The refused device also leaves the room, so it does not stay behind as a silent opponent.
    EXPECT_FALSE(t.d.Relay(1).InRoom());
}

TEST(HandCricketTwoDevices, TheMasterStartsNothingUntilItsOwnFeeIsCharged) {
    CricketDevices t(2);
    // Only the master's charge fails here. Device 1 has to stay idle as well, because the master
    // is the one that starts the match.
    t.Http(0).Route("POST", "api/join/handgame", Reply::ConnectionFailure());
    t.MatchTwo();
    t.RunFor(8);
    EXPECT_FALSE(t.C(0).matchStarted());
    EXPECT_FALSE(t.C(1).matchStarted());
    EXPECT_EQ(t.Http(0).Count("POST", "api/gameplay/handstatus"), 0);
}

TEST(HandCricketAgainstTheBot, TheBotTakesTheSeatAfterTheWaitAndTheMatchPlaysToAResult) {
    // The room flow's bot carries the roster's back-end id, or a fallback id without one.
    for (const char* backEndId : {"", "77"}) {
        SCOPED_TRACE(backEndId);
        CricketDevices t(1);
        t.On(0, [&] {
            // The id is set before StartGame, as the bot's seat is filled from it later in the
            // search.
            if (*backEndId) GameManager::Instance().botid = {OptionalText(backEndId)};
            t.C(0).StartGame();
        });
        // Five seconds is short of the bot's waiting time, so the search must still be open. This
        // keeps the bot from taking the seat at once.
        t.RunFor(5);
        EXPECT_TRUE(t.C(0).searching());
        ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted(); }));
        EXPECT_TRUE(t.C(0).OpponentIsBot());
        // The id is read from opponentsIDs, the same list a human opponent would fill, with a
        // fallback text if the entry has no value.
        EXPECT_EQ(t.On(0, [] { return GameManager::Instance().opponentsIDs[0].value_or(""); }),
                  *backEndId ? backEndId : "BOT_FALLBACK_0");
        EXPECT_EQ(t.C(0).opponent_name->text(), "Rohan");
        // The player never picks: the bot's picks (1..6) never match 0, so the
        // player scores nothing and the bot scores every ball it bats.
        ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown(); }, 40000));
        t.RunFor(1);
        const auto& view = t.C(0).innings();
        // Having made no pick, the player scores 0 without being out, so the innings runs its full
        // six balls.
        EXPECT_EQ(view.p1_final_score(), 0);
        // The lowest possible total is 12. It needs all six balls even when the bot bats second,
        // because passing the target does not end an innings.
        EXPECT_GE(view.p2_final_score(), 1 + 1 + 2 + 2 + 3 + 3) << "six balls, no value more than twice";
        EXPECT_EQ(t.C(0).ResultText->text(), "You Lost!");
        auto history = t.Http(0).RequestsTo("api/player/playerhistory");
        ASSERT_EQ(history.size(), 1u);
        // The bot's id looks like a player's to the back-end, so this flag is what sets the match
        // apart in the history.
        EXPECT_EQ(Field(history[0], "isOpponentBot"), "1");
        EXPECT_EQ(Field(history[0], "oppo1"), "Rohan");
        EXPECT_EQ(t.Http(0).Count("POST", "api/gameplay/handstatus"), 0);
    }
}

TEST(HandCricketTwoDevices, ADeviceWhoseConnectionDropsEndsTheMatchAsTheOtherDoesAndRejoinsItsRoom) {
    CricketDevices t(2);
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
    const bool zeroBats = t.C(0).innings().isplayer1batting();
    ASSERT_TRUE(zeroBats ? t.PlayBall(5, 1) : t.PlayBall(1, 5));
    // The name is copied out before the drop, because the room object may not outlive the
    // connection.
    const std::string room = t.d.Relay(1).CurrentRoom()->name;
    // Unlike GoHome, this cuts the connection without the player choosing to leave, so device 1
    // must reach its own result while the seat is kept for it.
    t.d.hub->Drop(1);
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown() && t.C(1).resultShown(); }));
    // The dropped device ends on the same 5 runs as the other, although no message can reach it at
    // that point.
    ExpectSameMatch(t);
    ASSERT_TRUE(t.RunUntil([&] { return t.d.Relay(1).InRoom(); }));
    EXPECT_EQ(t.d.Relay(1).CurrentRoom()->name, room) << "the relay client took its seat back";
    t.RunFor(1);
    // 5 runs to none: the batter's device wins, and only it is credited.
    EXPECT_EQ(t.Http(0).Count("POST", "api/gameplay/handstatus"), zeroBats ? 1 : 0);
    // A dropped device that was ahead is credited for its win, unlike one that left through
    // GoHome.
    EXPECT_EQ(t.Http(1).Count("POST", "api/gameplay/handstatus"), zeroBats ? 0 : 1);
}

}  // namespace
}  // namespace orvistar
