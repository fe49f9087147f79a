// A hand-cricket match without the screen: innings as tables of picks,
// the role switch, the result and the bot's picks.
#include "app/cricket/hand_cricket_rules.h"

#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

namespace orvistar::cricket {
namespace {

// Feeds tables of picks to the match rules and compares score, innings count and result, with no
// screen or network. Innings plays one ball at a time and reports when an innings is over, but the
// caller has to call SwitchRoles before the second one. The innings count is 1 during the first
// innings, 2 from its end and 3 once the match is over. The bot's picks and the tie payment are
// checked through free functions.
struct Case {
    const char* what;
    bool player1BatsFirst;
    std::vector<std::pair<int, int>> balls;  // (player1's pick, player2's pick) per ball
    // Scores are by player, not by batting order, so p1 stays player1's total when player2 bats
    // first.
    int p1, p2;  // runs after the balls
    int innings;  // innings count after the balls
    bool matchOver;  // the last ball ended the match
    // Seen from player1's side. It is compared in unfinished matches too, where it reflects the
    // runs so far: 4 to 0 in the first innings already reads as Win.
    Outcome result;
};

TEST(HandCricketInnings, PicksPlayOutAsTheRulesSay) {
    // An innings ends on equal picks or after six balls. In the six-ball case player1 makes 1 + 2
    // + 3 + 4 + 5 + 6 = 21 and the count goes to 2 without an out.
    const std::vector<Case> cases = {
        {"equal picks put the batter out at once", true, {{3, 3}}, 0, 0, 2, false, Outcome::Tie},
        {"neither picks: out", true, {{0, 0}}, 0, 0, 2, false, Outcome::Tie},
        {"the batter's pick counts when the bowler did not pick", true, {{4, 0}}, 4, 0, 1, false, Outcome::Win},
        {"the bowler's pick never scores", false, {{5, 2}}, 0, 2, 1, false, Outcome::Loss},
        {"six balls end the innings without an out",
         true,
         {{1, 2}, {2, 1}, {3, 1}, {4, 1}, {5, 1}, {6, 1}},
         21,
         0,
         2,
         false,
         Outcome::Win},
        {"an out after runs keeps the runs", true, {{6, 1}, {6, 2}, {1, 1}}, 12, 0, 2, false, Outcome::Win},
        {"second innings: a chase won on the last ball",
         true,
         {{1, 2},
          {1, 3},
          {1, 3},
          {1, 1},  // player1 makes 3, then out
          {1, 2},
          {2, 1},
          {1, 2},
          {2, 3},
          {1, 2},
          {3, 5}},  // player2 makes 2+1+2+3+2+5 = 15 in six balls
         3,
         15,
         3,
         true,
         Outcome::Loss},
        {"second innings goes on after the target is passed, until the out",
         false,
         {{2, 1},
          {2, 2},  // player2 makes 1, then out
          {6, 1},
          {6, 2},
          {3, 3}},  // player1 passes 1 on the first ball, out on the third
         12,
         1,
         3,
         true,
         Outcome::Win},
        {"a tie after both innings",
         true,
         {{4, 1},
          {2, 2},  // player1 4
          {1, 4},
          {5, 5}},  // player2 4
         4,
         4,
         3,
         true,
         Outcome::Tie},
        {"nothing is scored once the match is over", true, {{1, 1}, {2, 2}, {6, 1}}, 0, 0, 3, true, Outcome::Tie},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Innings innings;
        innings.Start(c.player1BatsFirst);
        // Holds the last ball that counted, which is the one whose matchOver flag is checked.
        BallResult last;
        for (const auto& [one, two] : c.balls) {
            // Picks are passed in player order whoever bats, and Innings works out which of them
            // is the batter's.
            const auto result = innings.Ball(one, two);
            // A ball after the end comes back unscored and must not replace the one that ended the
            // match. In the last case {1, 1} and {2, 2} are the two outs, and {6, 1} is skipped
            // here.
            if (result.scored) last = result;
            // The count is 2 just after the first innings, which is the time to switch. After the
            // second it is 3, so the roles stay as they are.
            if (result.inningsOver && innings.inningscount() == 2) innings.SwitchRoles();
        }
        EXPECT_EQ(innings.p1_final_score(), c.p1);
        EXPECT_EQ(innings.p2_final_score(), c.p2);
        EXPECT_EQ(innings.inningscount(), c.innings);
        EXPECT_EQ(last.matchOver, c.matchOver);
        EXPECT_EQ(innings.Result(), c.result);
    }
}

TEST(HandCricketInnings, AnOutLeavesTheBallCountAndMarksTheCurrentBall) {
    Innings innings;
    innings.Start(true);
    // Two runs on the first ball bring the ball count to 1, so the out falls on the second ball.
    innings.Ball(2, 1);
    const auto out = innings.Ball(5, 5);
    EXPECT_TRUE(out.out);
    // The index counts from zero, so 1 is the second ball. The count also stays at 1, because a
    // ball with an out does not advance it.
    EXPECT_EQ(out.ballIndex, 1);
    EXPECT_EQ(out.marker, Marker::Wicket);
    EXPECT_EQ(innings.ballCount(), 1);
    innings.SwitchRoles();
    // The second innings starts from ball 0, so no count is carried over from the first batter.
    EXPECT_EQ(innings.ballCount(), 0);
    EXPECT_FALSE(innings.isplayer1batting());
}

TEST(HandCricketInnings, MarkersShowBoundariesAndTheBattersColour) {
    // 4 and 6 give the boundary marker whoever bats; with other runs the flag chooses between the
    // two players' markers.
    EXPECT_EQ(RunsMarker(4, true), Marker::Boundary);
    EXPECT_EQ(RunsMarker(6, false), Marker::Boundary);
    EXPECT_EQ(RunsMarker(5, true), Marker::Player1Runs);
    EXPECT_EQ(RunsMarker(1, false), Marker::Player2Runs);
}

TEST(HandCricketBot, NeverPicksAValueMoreThanTwiceInAnInnings) {
    // Many fixed seeds cover many pick sequences, and a failure names the seed that repeats it.
    for (std::uint32_t seed = 0; seed < 200; ++seed) {
        std::mt19937 rng(seed);
        // The counters start at zero and live through all six balls, since the limit applies to
        // the innings as a whole. A new innings needs fresh ones.
        std::array<int, kMaxPick> counters{};
        for (int ball = 0; ball < kBallsPerInnings; ++ball) {
            const int pick = BotPick(counters, rng);
            ASSERT_GE(pick, 1);
            ASSERT_LE(pick, 6);
        }
        for (int count : counters) EXPECT_LE(count, kPicksPerValue) << "seed " << seed;
    }
}

TEST(HandCricketPay, ATiePaysEachSideHalfTheFirstPrize) {
    EXPECT_EQ(TieShare(18), 9);
    // An odd prize is halved downwards: 19 gives 9, and the last coin is paid to neither side.
    EXPECT_EQ(TieShare(19), 9);
    EXPECT_EQ(TieShare(0), 0);
    // A negative prize is held at 0, so a tie cannot take coins away.
    EXPECT_EQ(TieShare(-5), 0);
}

}  // namespace
}  // namespace orvistar::cricket
