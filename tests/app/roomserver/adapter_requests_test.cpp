// The player's roll and move requests: what the guards let through, the
// in-flight flags and their time-outs (also when a newer request follows),
// failed sends, the stuck-turn repair, the periodic re-arming and the ping.
#include <algorithm>
#include <set>
#include <string>

#include "engine/core/engine.h"
#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {
namespace {

int CountLines(const LogCapture& log, std::string_view text) {
    int n = 0;
    for (const auto& e : log.entries()) n += !e.suppressed && e.text.find(text) != std::string::npos;
    return n;
}

// Me in seat 0 against zed in seat 1; it is my turn to roll.
class RequestTest : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
        h.RunFor(0.6);
        ASSERT_TRUE(DiceOfSeat(0)->InputEnabled());
        a = Adapter();
    }
    // My roll answered with `value` and `movable`, the dice animation played.
    void MyDice(int value, const std::vector<int>& movable) {
        TapDice(0);
        Roll(0, value, movable);
        Deliver();
        SettleDice();
    }
    LudoColyseusAdapter* a = nullptr;
};

// ---- rolls ----

TEST_F(RequestTest, ATapRollsOnceAndASecondTapWhileInFlightIsRefused) {
    TapDice(0);
    EXPECT_EQ(Rolls(), 1);
    EXPECT_TRUE(a->rollPending);
    h.RunFor(1.0);
    TapDice(0);
    EXPECT_EQ(Rolls(), 1);
    EXPECT_TRUE(Logged("[COLYSEUS] roll ignored: turn=0 mine=0 diceSeat=-1 isMyTurn=True"));
}

TEST_F(RequestTest, AStaleRollIsRepairedByTheNextTapAndItsOldTimeOutLeavesTheNewOneAlone) {
    TapDice(0);
    h.RunFor(2.5);
    TapDice(0);  // 2.5 s without an answer: the stuck turn is repaired
    EXPECT_EQ(Rolls(), 2);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] recovered a stuck turn locally (seat 0)"));
    // The first roll's time-out comes due now; it belongs to that roll only.
    h.RunFor(1.0);
    EXPECT_TRUE(a->rollPending);
    EXPECT_FALSE(Logged("[COLYSEUS] no dice_rolled within"));
    // The second roll's own time-out frees the dice.
    h.RunFor(2.2);
    EXPECT_FALSE(a->rollPending);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] no dice_rolled within 3s; re-arming the dice."));
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
}

TEST_F(RequestTest, TimeOutsStandStillWhileTheGameIsPaused) {
    engine::Time::SetTimeScale(0);
    TapDice(0);
    h.RunFor(5);
    EXPECT_TRUE(a->rollPending);
    engine::Time::SetTimeScale(1);
    h.RunFor(3.1);
    EXPECT_FALSE(a->rollPending);
}

TEST_F(RequestTest, ARollThatCannotBeSentGivesTheDiceBack) {
    room->SetSendMode(ServerRoom::SendMode::FailLater, "socket closed");
    TapDice(0);
    Deliver(2);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] roll send failed: socket closed"));
    EXPECT_FALSE(a->rollPending);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
    room->SetSendMode(ServerRoom::SendMode::Deliver);
    TapDice(0);
    EXPECT_TRUE(a->rollPending);
}

TEST_F(RequestTest, ASendFailureReportedFromAnotherThreadIsHandledOnTheMainThread) {
    server->SetOffThreadCompletions(true);
    room->SetSendMode(ServerRoom::SendMode::FailLater, "socket closed");
    TapDice(0);
    Deliver(3);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] roll send failed: socket closed"));
    EXPECT_FALSE(a->rollPending);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
}

TEST_F(RequestTest, TheDiceIsReArmedWithinHalfASecondOfALocalDisarm) {
    DiceOfSeat(0)->SetInputEnabled(false);
    GameManager::Instance().isMyTurn = false;
    h.RunFor(0.6);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
}

// ---- moves ----

TEST_F(RequestTest, OnlyThePawnsTheServerAllowsAreSent) {
    MyDice(4, {0, 2});
    EXPECT_EQ(Lit(0), (std::vector<int>{0, 2}));
    a->RequestMove(1);
    EXPECT_TRUE(Logged("[COLYSEUS] move ignored: pawn 1 is not legal this roll."));
    EXPECT_EQ(Lit(0), (std::vector<int>{0, 2}));
    TapPawn(0, 2);
    EXPECT_EQ(MovesSent(), std::vector<int>{2});
    EXPECT_TRUE(Lit(0).empty());
    a->RequestMove(0);
    EXPECT_TRUE(Logged("[COLYSEUS] move ignored: one is already in flight."));
    EXPECT_EQ(MovesSent(), std::vector<int>{2});
}

TEST_F(RequestTest, AMoveOnAnotherSeatsDiceOrWithoutALegalPawnIsRefused) {
    Advance(1);
    Roll(1, 3, {0});
    Deliver();
    SettleDice();
    a->RequestMove(0);
    EXPECT_TRUE(Logged("[COLYSEUS] move ignored: last roll was seat 1, mine is 0."));
    Advance(0);
    Deliver();
    h.RunFor(0.6);
    MyDice(2, {});
    EXPECT_TRUE(Lit(0).empty());
    a->RequestMove(3);
    EXPECT_TRUE(Logged("[COLYSEUS] move ignored: no pawn may move with this roll."));
    EXPECT_TRUE(MovesSent().empty());
}

TEST_F(RequestTest, AnUnansweredMoveLightsThePawnsAgainWhileTheServerWaitsForIt) {
    MyDice(5, {1, 3});
    TapPawn(0, 1);
    h.RunFor(1.6);
    EXPECT_FALSE(a->movePending);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] no pawn_moved for pawn 1 within 1.5s; unblocking input."));
    EXPECT_EQ(Lit(0), (std::vector<int>{1, 3}));
    TapPawn(0, 3);
    EXPECT_EQ(MovesSent(), (std::vector<int>{1, 3}));
}

TEST_F(RequestTest, AnUnansweredMoveAfterTheServerMovedOnReArmsTheDice) {
    MyDice(5, {1, 3});
    TapPawn(0, 1);
    // The server took the move and wants the next roll, but its messages
    // were lost.
    SetTurn(0, false);
    h.RunFor(1.6);
    EXPECT_EQ(a->pendingDiceSeat, -1);
    EXPECT_TRUE(a->pendingMovablePawnIds.empty());
    EXPECT_TRUE(Lit(0).empty());
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
    TapDice(0);
    EXPECT_EQ(Rolls(), 2);
}

TEST_F(RequestTest, AnEarlierMovesTimeOutNeverTouchesTheNextMove) {
    MyDice(6, {0, 1});
    TapPawn(0, 0);  // move A
    Moved(0, 0, 6, -1, 5);
    Advance(0, true);
    Deliver();
    h.RunFor(0.3);
    MyDice(3, {0});  // the only pawn moves by itself: move B
    ASSERT_EQ(MovesSent(), (std::vector<int>{0, 0}));
    ASSERT_TRUE(a->movePending);
    // Move A's time-out comes due while B is still in flight.
    h.RunFor(0.6);
    EXPECT_TRUE(a->movePending);
    EXPECT_EQ(MovesSent(), (std::vector<int>{0, 0}));
    EXPECT_FALSE(Logged("[COLYSEUS] no pawn_moved for pawn 0 within 1.5s"));
}

TEST_F(RequestTest, ASingleMoveThatFailsAtOnceIsRetriedAFewTimesWithoutReentering) {
    room->SetSendMode(ServerRoom::SendMode::FailNow, "not connected");
    logs.Clear();
    MyDice(4, {2});
    h.Frames(10);
    EXPECT_EQ(CountLines(logs, "[COLYSEUS] move send failed: not connected"),
              LudoColyseusAdapter::MoveSendRetryLimit + 1);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] move of pawn 2 failed 4 times in a row; no automatic retry."));
    // Every retry came from a fresh frame, never from inside the failed send.
    EXPECT_FALSE(Logged("automatic move already in progress"));
    EXPECT_FALSE(a->movePending);
    EXPECT_TRUE(MovesSent().empty());
    // The next dice starts afresh.
    room->SetSendMode(ServerRoom::SendMode::Deliver);
    Advance(0, true);
    Deliver();
    h.RunFor(0.3);
    MyDice(1, {2});
    EXPECT_EQ(MovesSent(), std::vector<int>{2});
}

TEST_F(RequestTest, AFailedSendWithSeveralChoicesLightsThemAgainForATap) {
    room->SetSendMode(ServerRoom::SendMode::FailNow, "not connected");
    MyDice(6, {0, 3});
    TapPawn(0, 3);
    EXPECT_TRUE(Lit(0).empty());
    h.Step();
    EXPECT_EQ(Lit(0), (std::vector<int>{0, 3}));
    room->SetSendMode(ServerRoom::SendMode::Deliver);
    TapPawn(0, 0);
    EXPECT_EQ(MovesSent(), std::vector<int>{0});
}

// ---- round trip and ping ----

TEST_F(RequestTest, TheRoundTripIsMeasuredFromTheRollToItsDiceAndHeldInBounds) {
    struct Case {
        double after;
        int stored;
    };
    int turn = 0;
    for (const Case& c : {Case{0.01, 22}, Case{0.3, 220}, Case{0.1, 100}, Case{0.05, 50}}) {
        SCOPED_TRACE(c.after);
        TapDice(0);
        Roll(0, 6, {});
        h.Step(c.after);
        EXPECT_EQ(a->measuredRttMs, c.stored);
        Advance(0, true);
        Deliver();
        // The dice's own animation end disarms it; the periodic check arms it again.
        ASSERT_TRUE(h.RunUntil([&] { return DiceOfSeat(0)->InputEnabled() && !a->rollPending; }, 120));
        ++turn;
    }
    EXPECT_EQ(Rolls(), turn);
}

TEST_F(RequestTest, ThePingFigureJittersAroundTheMeasurementAtMostEveryTwoSeconds) {
    struct Case {
        int measured;
        int low, high;
    };
    for (const Case& c : {Case{42, 36, 50}, Case{220, 174, 180}, Case{24, 22, 32}, Case{0, 36, 50}}) {
        SCOPED_TRACE(c.measured);
        a->measuredRttMs = c.measured;
        std::set<int> seen;
        for (int i = 0; i < 300; ++i) {
            h.clock().Advance(2.0);
            const int ping = a->CurrentPingMs();
            seen.insert(ping);
            EXPECT_EQ(a->CurrentPingMs(), ping);  // unchanged within the 2 s
        }
        EXPECT_EQ(*seen.begin(), c.low);
        EXPECT_EQ(*seen.rbegin(), c.high);
    }
}

}  // namespace
}  // namespace orvistar::adapter_testing
