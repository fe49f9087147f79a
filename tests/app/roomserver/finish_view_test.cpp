// Which end the player sees: the ranked finish window or the result sheet,
// by who won and whose reason the finish carries; the ranking handed to the
// window; one sheet at a time; the window replacing a sheet.
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "app/ludo/game_gui_controller.h"
#include "tests/app/roomserver/finish_fixture.h"

namespace orvistar::adapter_testing {
namespace {

struct ViewCase {
    const char* label;
    bool fourSeats;
    int winner;
    std::string reason;
    int eliminated;  // seat the state marks out of the match, -1 none
    bool quitHere;  // the player gave up on this device first
    bool sheet;  // else the ranked window
    std::string subtitle;
};

void PrintTo(const ViewCase& c, std::ostream* os) { *os << c.label; }

class FinishViewTest : public FinishTest, public ::testing::WithParamInterface<ViewCase> {};

TEST_P(FinishViewTest, TheViewFollowsWhoWonAndWhoseReasonItIs) {
    const auto& c = GetParam();
    JoinAndLoad(c.fourSeats ? FourSeats() : TwoSeats());
    ASSERT_EQ(Adapter()->mySeat, 1);
    if (c.quitHere) Gui()->LeaveGame(false);

    Finish(c.winner, c.reason, c.eliminated);

    if (c.sheet) {
        ASSERT_NE(Sheet(), nullptr);
        EXPECT_EQ(Subtitle(), c.subtitle);
        EXPECT_FALSE(WindowOpen());
    } else {
        EXPECT_EQ(Sheet(), nullptr) << Subtitle();
        EXPECT_TRUE(WindowOpen());
        ASSERT_FALSE(Gui()->playersFinished.empty());
        EXPECT_EQ(Gui()->playersFinished.front().get(), SeatObject(c.winner));
    }
    ExpectNoErrorLogged();
}

INSTANTIATE_TEST_SUITE_P(Ends, FinishViewTest,
                         ::testing::Values(
                             // The opponent quit: the player won.
                             ViewCase{"won_opponent_quit", false, 1, "quit", 0, false, false, ""},
                             ViewCase{"won_normally", false, 1, "completed", -1, false, false, ""},
                             ViewCase{"lost_normally", false, 0, "completed", -1, false, false, ""},
                             ViewCase{"lost_no_reason", false, 0, "", -1, false, false, ""},
                             ViewCase{"lost_inactive_any_case", false, 0, "INACTIVE", 1, false, true, kInactive},
                             ViewCase{"lost_dropped", false, 0, "abandoned", 1, false, true, kDropped},
                             ViewCase{"lost_after_quitting_here", false, 0, "quit", -1, true, true, kQuit},
                             // Someone else's quit or inactivity is no reason to tell this player
                             // they left or were inactive.
                             ViewCase{"four_seats_another_quit", true, 0, "quit", 2, false, false, ""},
                             ViewCase{"four_seats_another_inactive", true, 3, "inactive", 2, false, false, ""},
                             ViewCase{"four_seats_player_inactive", true, 0, "inactive", 1, false, true, kInactive}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(FinishTest, WinnerFirstThenTheOthersByTheServersScore) {
    JoinAndLoad(FourSeats());
    const std::vector<int> scores{10, 40, 40, 5};
    for (int s = 0; s < 4; ++s) state.seats[s].score = scores[s];
    Finish(3, "completed");

    const auto& ranked = Gui()->playersFinished;
    ASSERT_EQ(ranked.size(), 4u);
    EXPECT_EQ(ranked[0].get(), SeatObject(3));
    EXPECT_EQ(std::set<PlayerObject*>({ranked[1].get(), ranked[2].get()}),
              std::set<PlayerObject*>({SeatObject(1), SeatObject(2)}));
    EXPECT_EQ(ranked[3].get(), SeatObject(0));
    EXPECT_TRUE(Logged("[COLYSEUS] standard finish winner=3 ranked=4 reason=completed"));
}

TEST_F(FinishTest, OneSheetAtATimeAndTheRankedWindowReplacesIt) {
    JoinAndLoad(FourSeats());
    Eliminate(1, "inactive");
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_EQ(Subtitle(), kInactive);
    EXPECT_FALSE(GameManager::Instance().isMyTurn);

    // A second elimination of the player's seat shows no second sheet.
    Eliminate(1, "abandoned");
    EXPECT_EQ(SheetObjects(), 1);
    EXPECT_EQ(Subtitle(), kInactive);
    // Another seat's elimination changes nothing.
    Eliminate(2, "quit");
    EXPECT_EQ(SheetObjects(), 1);

    // The others play on; the server's final ranking replaces the sheet.
    Finish(0, "completed");
    EXPECT_EQ(Sheet(), nullptr);
    EXPECT_TRUE(WindowOpen());
    h.RunFor(0.5);
    EXPECT_EQ(SheetObjects(), 0);
    EXPECT_EQ(Adapter()->resultSheet, nullptr);
}

TEST_F(FinishTest, TheSheetStopsTheTurnOnTheBoard) {
    JoinAndLoad(TwoSeats());
    // The player's turn, rolled a six with two pawns to choose from.
    Advance(1);
    Deliver();
    h.RunFor(0.6);
    auto* gui = Gui();
    ASSERT_TRUE(GameManager::Instance().isMyTurn);
    Roll(1, 6, {0, 1});
    Deliver();
    SettleDice();
    ASSERT_EQ(Lit(1), (std::vector<int>{0, 1}));

    Finish(0, "inactive", 1);

    ASSERT_NE(Sheet(), nullptr);
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    ASSERT_TRUE(gui->MyDice);
    EXPECT_FALSE(gui->MyDice->activeSelf());
    for (const auto& po : gui->playerObjects) {
        ASSERT_TRUE(po && po->timer);
        EXPECT_FALSE(po->timer->activeSelf()) << po->id;
    }
    EXPECT_TRUE(Lit(1).empty());
}

TEST_F(FinishTest, AMatchThatEndedBeforeTheJoinStillShowsItsRanking) {
    auto s = TwoSeats();
    s.phase = "finished";
    s.winnerSeat = 1;
    s.finishReason = "completed";
    s.seats[0].score = 12;
    s.seats[1].score = 30;
    JoinAndLoad(s);

    EXPECT_TRUE(WindowOpen());
    EXPECT_EQ(Sheet(), nullptr);
    ASSERT_EQ(Gui()->playersFinished.size(), 2u);
    EXPECT_EQ(Gui()->playersFinished[0]->id, "me");
}

TEST_F(FinishTest, WithoutTheMatchScreenTheSheetStandsIn) {
    JoinAndLoad(TwoSeats());
    state.phase = "finished";
    state.winnerSeat = 0;
    state.finishReason = "abandoned";
    state.seats[1].eliminated = true;
    Push();
    Deliver();
    // The match screen is gone (the adapter keeps its room).
    engine::Destroy(Gui()->gameObject());
    h.Step();
    ASSERT_FALSE(Adapter()->gui);

    Adapter()->ShowStandardFinish(0);
    ASSERT_NE(Sheet(), nullptr);
    EXPECT_EQ(Subtitle(), kDropped);
}

}  // namespace
}  // namespace orvistar::adapter_testing
