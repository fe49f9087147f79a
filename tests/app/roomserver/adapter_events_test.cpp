// The server's messages onto the board: dice, pawn moves with captures and
// start-cell repair, turns, timer skips, scores; bad numbers, repeated and
// out-of-order messages, and a connection that drops during a move.
#include <string>
#include <vector>

#include "engine/ui/graphic.h"
#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {
namespace {

// Seats: me (0), zed (1), a bot (2), amy (3); my turn to roll.
class EventTest : public AdapterTest {
protected:
    // The base class has to run first, since it signs the player in and creates the network
    // manager that JoinAndLoad() uses. The 0.6 s let the opening turn take effect, after which the
    // player's dice accept a tap. The adapter is fetched last, once the scene has brought it up.
    void SetUp() override {
        AdapterTest::SetUp();
        JoinAndLoad(MakeState({{"me"}, {"zed"}, {"bot_a", true}, {"amy"}}, "playing", 0));
        h.RunFor(0.6);
        a = Adapter();
    }
    // Plays one whole roll of the player: the tap asks for it, the server answers with state and
    // message, one frame delivers them and the animation runs out. On return the movable pawns are
    // lit and a tap on one is a valid move.
    void MyDice(int value, const std::vector<int>& movable) {
        TapDice(0);
        Roll(0, value, movable);
        Deliver();
        SettleDice();
    }
    // Returns the sprite now on the dice, so a test compares what the player sees and not only a
    // stored number.
    std::shared_ptr<engine::Sprite> FaceOf(int seat) const {
        auto* dice = DiceOfSeat(seat);
        return dice->diceValueObject->GetComponent<engine::Image>()->sprite();
    }
    LudoColyseusAdapter* a = nullptr;
};

// ---- dice ----

TEST_F(EventTest, AnOpponentsDiceLandsOnTheServersValueAndLightsNothing) {
    Advance(1);
    Roll(1, 5, {0, 1});
    Deliver();
    SettleDice();
    // The sprites are indexed from zero, so the value 5 is the sprite at index 4.
    EXPECT_EQ(FaceOf(1), DiceOfSeat(1)->diceValueSprites[4]);
    EXPECT_EQ(Board()->steps, 5);
    // The message did list pawns 0 and 1 as movable, but for seat 1. Nothing may light up on any
    // seat, as only the player's own dice offers a choice.
    for (int s = 0; s < 4; ++s) EXPECT_TRUE(Lit(s).empty()) << s;
    EXPECT_TRUE(Logged("[COLYSEUS] dice was for seat 1, mine is 0"));
}

TEST_F(EventTest, MyDiceWithoutAMovableListLightsNothing) {
    TapDice(0);
    // Sent by hand, because Roll() writes a list into the message even when it is empty, and the
    // case here is a missing one.
    Send("dice_rolled", R"({"seat":0,"value":3})");
    Deliver();
    SettleDice();
    // The roll still counts as the player's own; only the choice is empty.
    EXPECT_EQ(a->pendingDiceSeat, 0);
    EXPECT_TRUE(a->pendingMovablePawnIds.empty());
    EXPECT_TRUE(Lit(0).empty());
    EXPECT_TRUE(MovesSent().empty());
}

TEST_F(EventTest, BadDiceNumbersAreRefusedBeforeTheyReachTheDice) {
    // Values below 1 and above 6, one far beyond an int, a text instead of a number, seats outside
    // the four in the room, and an array where an object is expected. Each has to be refused with
    // a warning and leave no pending dice.
    for (const char* payload : {R"({"seat":0,"value":0,"movable":[0]})", R"({"seat":0,"value":7,"movable":[0]})",
                                R"({"seat":0,"value":-3,"movable":[0]})", R"({"seat":0,"value":1e300,"movable":[0]})",
                                R"({"seat":0,"value":"six","movable":[0]})", R"({"seat":9,"value":4,"movable":[0]})",
                                R"({"seat":-1,"value":4,"movable":[0]})", R"([4])"}) {
        SCOPED_TRACE(payload);
        logs.Clear();
        Send("dice_rolled", payload);
        Deliver();
        SettleDice();
        EXPECT_EQ(a->pendingDiceSeat, -1);
        EXPECT_TRUE(Lit(0).empty());
        EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] dice_rolled "));
    }
    EXPECT_TRUE(MovesSent().empty());
    // Pawn numbers outside 0..3 are dropped from the choice.
    MyDice(4, {5, 1, -2});
    // Of 5, 1 and -2 only 1 is a pawn number. The roll itself is good and stays usable, so one bad
    // entry does not void the message.
    EXPECT_EQ(a->pendingMovablePawnIds, std::vector<int>{1});
}

// ---- moves ----

struct MoveCase {
    const char* label;
    int shownAt;  // where the board shows pawn 0 of seat 0 first (-1 base)
    // Only the part of the message that differs between cases; the loop puts the seat and pawn in
    // front and closes the object.
    std::string payload;
    int endsOn;
    const char* warning;  // expected warning, or null for none
};

TEST_F(EventTest, AMoveStartsFromTheServersCellAndEndsOnItsDestination) {
    // The server's numbers win over the board, and "to" wins over "steps". ShownBehind shows 10
    // while the server starts from 12, so the pawn ends on 15 and not on 13. ToDisagreesWithSteps
    // would reach 4 + 3 = 7 but ends on 9. Base is -1, so six steps from there lead to 5. Without
    // "from" the shown cell is the start, as in 7 + 3 = 10, and with nothing usable the pawn stays
    // at 4.
    const std::vector<MoveCase> cases = {
        {"FromBase", -1, R"("steps":6,"from":-1,"to":5)", 5, nullptr},
        {"ShownBehind", 10, R"("steps":3,"from":12,"to":15)", 15,
         "[COLYSEUS] resync seat=0 pawn=0 local=10 serverFrom=12 serverTo=15"},
        {"ShownOnTheBoardButInBase", 7, R"("steps":2,"from":-1,"to":1)", 1, "[COLYSEUS] resync seat=0 pawn=0 local=7"},
        {"ToDisagreesWithSteps", 4, R"("steps":3,"from":4,"to":9)", 9, "disagrees with to=9; ending on to."},
        {"LeavesBaseOntoTheStartCell", -1, R"("steps":6,"from":-1,"to":0)", 0, "disagrees with to=0"},
        {"BadStepsGoodTo", 4, R"("steps":0,"from":4,"to":6)", 6, "disagrees with to=6"},
        {"HugeSteps", 4, R"("steps":1e300,"from":4,"to":8)", 8, "disagrees with to=8"},
        {"NothingUsable", 4, R"("steps":99,"from":4,"to":999)", 4, "has neither valid steps"},
        {"ToBehindFrom", 10, R"("steps":2,"from":10,"to":8)", 8, "disagrees with to=8"},
        {"FromOffThePath", 4, R"("steps":2,"from":500,"to":6)", 6, "from 500 is off the path"},
        // Missing numbers are not read as cell 0.
        {"NoTo", 4, R"("steps":2,"from":4)", 6, nullptr},
        {"NoFrom", 7, R"("steps":2,"to":9)", 9, nullptr},
        {"NoFromNoTo", 7, R"("steps":3)", 10, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        auto* pawn = PawnOfSeat(0, 0);
        // Every case reuses the same pawn, so it is set to its shown cell first and does not
        // depend on where the case before ended.
        pawn->SnapToPosition(c.shownAt);
        logs.Clear();
        Send("pawn_moved", std::string(R"({"seat":0,"pawn":0,)") + c.payload + "}");
        Deliver();
        SettleWalks();
        EXPECT_EQ(pawn->currentPosition, c.endsOn);
        EXPECT_FALSE(pawn->IsWalking());
        // A case without an expected warning must log no warning of the adapter at all, so a
        // needless resync would fail it too.
        if (c.warning)
            EXPECT_TRUE(Logged(LogLevel::Warning, c.warning));
        else
            EXPECT_FALSE(logs.Contains(LogLevel::Warning, "[COLYSEUS]"));
    }
}

TEST_F(EventTest, AMoveOfAPawnThatIsNotOneIsIgnored) {
    // Pawns are numbered 0 to 3 and the room has seats 0 to 3, so each payload names one that does
    // not exist. All sixteen pawns are checked, because a wrong index could move somebody else's.
    for (const char* payload :
         {R"({"seat":0,"pawn":4,"steps":2,"from":-1,"to":1})", R"({"seat":0,"pawn":-1,"steps":2,"from":-1,"to":1})",
          R"({"seat":7,"pawn":0,"steps":2,"from":-1,"to":1})"}) {
        SCOPED_TRACE(payload);
        Send("pawn_moved", payload);
        Deliver();
        SettleWalks();
        for (int s = 0; s < 4; ++s)
            for (int j = 0; j < 4; ++j) EXPECT_EQ(Position(s, j), -1) << s << "/" << j;
    }
}

TEST_F(EventTest, CapturedPawnsOfTwoSeatsAreHomeBeforeTheCapturerArrives) {
    // The victims show 20 and 30 although the move ends on 9. They go home because the message
    // lists them, not because the board finds them on the same number.
    PawnOfSeat(1, 1)->SnapToPosition(20);
    PawnOfSeat(3, 2)->SnapToPosition(30);
    PawnOfSeat(0, 3)->SnapToPosition(3);
    Moved(0, 3, 6, 3, 9, R"([{"seat":1,"pawn":1},{"seat":3,"pawn":2}])");
    Deliver();
    // After a single frame the capturer is still on its way from 3 to 9, and the captured pawns
    // are already at -1. This is the order the test is about.
    EXPECT_TRUE(PawnOfSeat(0, 3)->IsWalking());
    EXPECT_EQ(Position(1, 1), -1);
    EXPECT_EQ(Position(3, 2), -1);
    EXPECT_TRUE(PawnOfSeat(1, 1)->isInHome);
    EXPECT_TRUE(Logged("[COLYSEUS] pawn_moved captured 2 pawn(s) on cell 9"));
    SettleWalks();
    EXPECT_EQ(Position(0, 3), 9);
    // A capture entry that names no pawn is skipped on its own.
    PawnOfSeat(1, 0)->SnapToPosition(12);
    // The first entry names pawn 9 and is passed over; the second still sends pawn 0 home.
    Moved(0, 3, 2, 9, 11, R"([{"seat":1,"pawn":9},{"seat":1,"pawn":0}])");
    Deliver();
    EXPECT_EQ(Position(1, 0), -1);
}

TEST_F(EventTest, ScoresFollowTheRoomStateWhenAWalkEnds) {
    state.seats[0].score = 17;
    state.seats[1].score = 4;
    state.seats[3].score = 9;
    // The scores travel in the state and not in the move message. The move only provides the end
    // of a walk, after which the panels are read.
    Push();
    Moved(0, 0, 6, -1, 5);
    Deliver();
    SettleWalks();
    EXPECT_EQ(PanelOfSeat(0)->Score, 17);
    EXPECT_EQ(PanelOfSeat(0)->ScoreText->text(), "17");
    // Seat 1 did not move, yet its panel is up to date: the refresh covers more than the seat that
    // walked.
    EXPECT_EQ(PanelOfSeat(1)->Score, 4);
    EXPECT_EQ(PanelOfSeat(3)->ScoreText->text(), "9");
}

// ---- turns and skips ----

TEST_F(EventTest, AnExtraTurnReArmsMyDiceOrShowsTheOpponentAgain) {
    MyDice(6, {0});
    Moved(0, 0, 6, -1, 5);
    // The turn stays with seat 0, so the adapter cannot treat it as unchanged: the dice have to be
    // armed again or the player could not use the extra roll.
    Advance(0, true);
    Deliver();
    h.RunFor(0.6);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
    TapDice(0);
    // The first roll came from MyDice() and the second from the tap after the extra turn; Rolls()
    // counts both.
    EXPECT_EQ(Rolls(), 2);

    // First an ordinary turn for seat 1, then an extra one for the same seat. The player's dice
    // have to stay locked through both.
    Advance(1, false);
    Deliver();
    Advance(1, true);
    Deliver();
    h.RunFor(0.6);
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    EXPECT_EQ(Gui()->currentPlayerIndex, SlotOf(1));
    EXPECT_FALSE(DiceOfSeat(0)->InputEnabled());
    EXPECT_TRUE(
        Logged("[COLYSEUS] turn_advanced seat=1 -> po=" + std::to_string(SlotOf(1)) + " id=zed mySeat=0 extra=True"));
}

TEST_F(EventTest, ATimerSkipDrawsTheSeatsSkipMarkers) {
    Send("timer_skip", R"({"seat":3,"skips":2})");
    Deliver();
    auto* panel = PanelOfSeat(3);
    EXPECT_EQ(panel->skipsCOunt, 2);
    EXPECT_TRUE(panel->Skips->activeSelf());
    // With two skips the markers 0 and 1 take the missed colour and marker 2 keeps the colour of a
    // skip still left.
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(panel->Skips->GetChild(i)->GetComponent<engine::Image>()->color,
                  i < 2 ? PlayerAvatarController::kSkipMissed : PlayerAvatarController::kSkipLeft);
    // A negative count is not applied, so the two skips drawn before remain.
    Send("timer_skip", R"({"seat":3,"skips":-5})");
    Deliver();
    EXPECT_EQ(panel->skipsCOunt, 2);
}

// ---- repeated and out-of-order messages ----

TEST_F(EventTest, ARepeatedMoveEndsWhereTheServerSaid) {
    // Both copies are delivered in the same frame. Adding the steps twice would carry the pawn
    // past 5, the cell the server named.
    Moved(0, 1, 6, -1, 5);
    Moved(0, 1, 6, -1, 5);
    Deliver();
    SettleWalks();
    EXPECT_EQ(Position(0, 1), 5);
    logs.Clear();
    // The next move of a pawn still walking starts from where that walk ends.
    Moved(0, 1, 4, 5, 9);
    Deliver();
    h.Frames(2);
    // Two frames into the walk from 5 to 9 the pawn has not arrived, but the new move starts from
    // 9. It has to be compared with the end of the walk and not with the cell shown now, or a
    // needless resync would be logged.
    Moved(0, 1, 2, 9, 11);
    Deliver();
    SettleWalks();
    EXPECT_EQ(Position(0, 1), 11);
    EXPECT_FALSE(Logged("[COLYSEUS] resync"));
}

TEST_F(EventTest, ATurnHandedOnBeforeMyDiceStopsLeavesNothingLit) {
    TapDice(0);
    // The dice and the next turn arrive in one frame, while the animation still runs. What the
    // dice would light at its end has to be cancelled by the turn.
    Roll(0, 4, {0, 1});
    Advance(1);
    Deliver();
    SettleDice();
    EXPECT_TRUE(Lit(0).empty());
    EXPECT_EQ(a->pendingDiceSeat, -1);
    EXPECT_TRUE(MovesSent().empty());
}

TEST_F(EventTest, MyDiceArrivingAfterTheTurnPassedLightsNothing) {
    TapDice(0);
    Advance(1);
    Deliver();
    Roll(0, 3, {2});  // late: the turn is zed's
    // Roll() also writes seat 0 as the turn into the state, so the turn is handed back to seat 1
    // before the frame is delivered.
    SetTurn(1);
    Deliver();
    SettleDice();
    EXPECT_TRUE(Lit(0).empty());
    EXPECT_TRUE(MovesSent().empty());
    EXPECT_TRUE(Logged("[COLYSEUS] dice of seat 0 came after the turn passed to seat 1; nothing lights up."));
}

TEST_F(EventTest, AnOpponentsLateDiceDoesNotBlockMyRoll) {
    Advance(1);
    Deliver();
    Advance(0);  // zed's roll and move were answered out of order:
    Roll(1, 2, {});  // the dice comes after the turn already passed to me
    // Undoes the turn that Roll() wrote for seat 1, so the last state again says that the turn is
    // the player's.
    SetTurn(0);
    Deliver();
    SettleDice();
    h.RunFor(0.6);
    TapDice(0);
    // The roll has to reach the server: a leftover of the opponent's late dice would otherwise
    // hold the player's tap back.
    EXPECT_EQ(Rolls(), 1);
}

TEST_F(EventTest, ARepeatedTurnOrStartChangesNothing) {
    // Seat 0 already has the turn, so none of these messages brings news. Four player objects
    // afterwards show that there was no second layout.
    Advance(0);
    Advance(0);
    Send("match_started", R"({"turn":0})");
    Deliver();
    h.RunFor(0.6);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
    EXPECT_EQ(Gui()->playerObjects.size(), 4u);
    TapDice(0);
    // A second tap before the answer must not ask for another roll.
    TapDice(0);
    EXPECT_EQ(Rolls(), 1);
}

// ---- a dropped connection during a move ----

TEST_F(EventTest, ADropDuringAMoveFreesTheInputAndTheMoveGoesOutAfterTheReturn) {
    MyDice(5, {0, 2});
    TapPawn(0, 0);
    // The first move did go out before the connection broke; only its answer is lost.
    ASSERT_EQ(MovesSent(), std::vector<int>{0});
    room->DropConnections();
    Deliver();
    EXPECT_TRUE(a->socketDown);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] connection dropped, auto-retrying (1006)"));
    // The token has to be in the preferences while the connection is down, since that is when a
    // return would need it.
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectToken, ""), clientRoom->ReconnectionToken()->token);

    // No answer comes while the connection is down; the input comes back.
    h.RunFor(1.6);
    // No answer clears this flag here; it is released by the time that has passed, and the earlier
    // choice of pawns is offered again.
    EXPECT_FALSE(a->movePending);
    EXPECT_EQ(Lit(0), (std::vector<int>{0, 2}));
    // A tap meanwhile cannot go out and lights the pawns again.
    TapPawn(0, 2);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] move send failed: The connection to the room server is down."));
    // The pawns light up again only after a further frame, so the check needs this step.
    h.Step();
    EXPECT_EQ(Lit(0), (std::vector<int>{0, 2}));

    room->RestoreConnections();
    Deliver();
    EXPECT_FALSE(a->socketDown);
    EXPECT_TRUE(Logged("[COLYSEUS] reconnected, state re-synced."));
    TapPawn(0, 2);
    // The server holds the move sent before the drop and the one after the return. The tap in
    // between left no trace, so it was neither delivered nor queued.
    EXPECT_EQ(MovesSent(), (std::vector<int>{0, 2}));
    // A start from base: -1 plus 5 steps is cell 4.
    Moved(0, 2, 5, -1, 4);
    Advance(1);
    Deliver();
    SettleWalks();
    EXPECT_EQ(Position(0, 2), 4);
    EXPECT_FALSE(a->movePending);
}

}  // namespace
}  // namespace orvistar::adapter_testing
