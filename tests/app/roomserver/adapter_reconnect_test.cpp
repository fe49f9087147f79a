// Interruptions of a running match: the player's own dropped connection and
// the library's reconnection, another seat's drop and return, eliminations,
// and the return from the background. After each the board, the dice and
// the highlights must be what the server's state says.
#include <string>
#include <vector>

#include "app/roomserver/ludo_reconnect_presenter.h"
#include "app/roomserver/reconnect_overlay.h"
#include "tests/app/roomserver/finish_fixture.h"

namespace orvistar::adapter_testing {
namespace {

using zandoro::ui::ZandoroReconnect;

// Seats: me (0), zed (1); my turn to roll.
class ReconnectTest : public FinishTest {
protected:
    // Every test starts in a running match with seat 0 as the player. The 0.6 seconds let the
    // board settle, and the adapter is looked up last because it is wanted only once the scene has
    // loaded.
    void SetUp() override {
        FinishTest::SetUp();
        JoinAndLoad(MakeState({{"me", false, "Me"}, {"zed", false, "Zed"}}, "playing", 0));
        h.RunFor(0.6);
        a = Adapter();
    }
    // The overlay resource is set through a static call, so a test that used WithoutOverlay would
    // pass its setting on to the next one if it were not reset here.
    void TearDown() override { LudoReconnectPresenter::ResetOverlayResource(); }

    static void WithoutOverlay() { LudoReconnectPresenter::SetOverlayResource(nullptr); }

    // One delivery brings the drop to the adapter. The return gets three, because the overlay is
    // still up after the first while the state is re-applied.
    void DropAndReturn() {
        room->DropConnections();
        Deliver();
        room->RestoreConnections();
        Deliver(3);
    }
    // Sends both signals of a return, the end of the pause and then the focus, which the adapter
    // must count as one. The last frames let the resume run to its log line.
    void BackgroundAndReturn() {
        h.engine().SetApplicationPause(true);
        h.Step();
        h.engine().SetApplicationPause(false);
        h.engine().SetApplicationFocus(true);
        h.Frames(4);
    }

    // Null means the seat never had a badge. A hidden badge stays in the map, so a non-null result
    // does not mean that it is visible; ask BadgeShown for that.
    engine::GameObject* BadgeOf(int seat) const {
        auto it = a->reconnectBadges.find(seat);
        return it == a->reconnectBadges.end() ? nullptr : it->second.get();
    }
    // The placeholder turns a missing object or text component into a failed comparison with a
    // readable message instead of a null dereference.
    static std::string TextOf(engine::GameObject* go) {
        auto* t = go ? go->GetComponent<engine::Text>() : nullptr;
        return t ? t->text() : "<none>";
    }
    bool BadgeShown(engine::GameObject* go) const { return go && go->activeSelf(); }
    // False also when no overlay was ever created, as in the runs that use the badge instead.
    bool OverlayShown() const { return a->reconnectOverlay && a->reconnectOverlay->gameObject()->activeSelf(); }

    // The whole board against the server's state: every pawn's cell, the
    // dice armed exactly when the server waits for my roll, and exactly the
    // movable pawns lit when it waits for my move.
    void ExpectBoardMatchesServer() {
        // The state keeps the pawns in one flat list, four to a seat, so pawn 2 of seat 1 is entry
        // 1 * 4 + 2 = 6.
        for (int s = 0; s < 2; ++s)
            for (int p = 0; p < 4; ++p)
                EXPECT_EQ(Position(s, p), static_cast<int>(state.pawns[s * 4 + p].pos))
                    << "seat " << s << " pawn " << p;
        const bool myTurn = static_cast<int>(state.turnSeat) == 0;
        EXPECT_EQ(DiceOfSeat(0)->InputEnabled(), myTurn && !state.waitingForMove);
        std::vector<int> lit;
        // In every other situation the list stays empty, so the comparison below also proves that
        // none of my pawns is lit when no move is due. The vectors are compared in order, so
        // movable must be in the order Lit reports.
        if (myTurn && state.waitingForMove)
            for (double m : state.seats[0].movable) lit.push_back(static_cast<int>(m));
        EXPECT_EQ(Lit(0), lit);
        EXPECT_TRUE(Lit(1).empty());
    }

    // Counts the entries, where Logged only tells whether there is one; the tests need this to see
    // that a return was not handled twice.
    int ResumesLogged() const {
        int n = 0;
        for (const auto& e : logs.entries())
            n += e.text.find("[COLYSEUS] resumed from background") != std::string::npos;
        return n;
    }

    // Not owned. The test that walks through all the moments fetches it again after each
    // JoinAndLoad.
    LudoColyseusAdapter* a = nullptr;
};

// ---- the player's own indicator ----

TEST_F(ReconnectTest, ADropShowsTheOverlayAtTheTopOfTheCanvasAndTheReturnHidesIt) {
    room->DropConnections();
    Deliver();
    ASSERT_TRUE(OverlayShown());
    auto* go = a->reconnectOverlay->gameObject();
    EXPECT_EQ(go->name(), "ZandoroReconnect");
    auto* rect = engine::GetRectTransform(go);
    EXPECT_EQ(rect->anchorMin(), (engine::Vector2{0.5f, 1}));
    // With anchor and pivot both at the top centre, the -28 below places the overlay's top edge 28
    // units under the top of its parent.
    EXPECT_EQ(rect->pivot(), (engine::Vector2{0.5f, 1}));
    EXPECT_EQ(rect->anchoredPosition(), (engine::Vector2{0, -28}));
    // The last sibling is drawn after the others, so nothing in the same parent covers the
    // overlay.
    EXPECT_EQ(go->transform()->GetSiblingIndex(), go->transform()->parent()->childCount() - 1);
    // The badge is only a substitute: it must not be created when the overlay could be shown.
    EXPECT_FALSE(a->localReconnectBadge);

    room->RestoreConnections();
    Deliver();
    EXPECT_TRUE(OverlayShown());  // shown while the state is re-applied
    h.Frames(3);
    EXPECT_FALSE(OverlayShown());
}

TEST_F(ReconnectTest, WithoutTheOverlayAnAmberBadgeUnderMyAvatarStaysOneToThreeSeconds) {
    // Has to come before the drop, which is when the choice between overlay and badge shows.
    WithoutOverlay();
    room->DropConnections();
    Deliver();
    // The raw pointer is kept to look at the same object after the return, when it must be hidden
    // but still exist.
    auto* badge = a->localReconnectBadge.get();
    ASSERT_TRUE(BadgeShown(badge));
    EXPECT_EQ(badge->name(), "ReconnectBadge");
    EXPECT_EQ(badge->transform()->parent()->gameObject(), SeatObject(0)->AvatarObject.get());
    EXPECT_EQ(TextOf(badge), "Reconnecting...");
    auto* text = badge->GetComponent<engine::Text>();
    EXPECT_EQ(text->fontSize(), 20);
    EXPECT_EQ(text->alignment(), engine::TextAnchor::MiddleCenter);
    EXPECT_FLOAT_EQ(text->color.g, 0.68f);
    EXPECT_FALSE(text->raycastTarget);
    EXPECT_EQ(engine::GetRectTransform(badge)->sizeDelta(), (engine::Vector2{220, 30}));
    EXPECT_FALSE(a->reconnectOverlay);

    room->RestoreConnections();
    Deliver();
    // The badge has a minimum stay even when the connection returns at once: still up about 0.8
    // seconds after the return, gone at about 1.2.
    h.RunFor(0.8);
    EXPECT_TRUE(BadgeShown(badge));
    h.RunFor(0.4);
    EXPECT_FALSE(BadgeShown(badge));
}

TEST_F(ReconnectTest, ADropThatNeverComesBackEndsWithTheLostConnectionSheet) {
    struct Case {
        const char* what;
        bool libraryGivesUp;  // else the connection simply never returns
    };
    // Both ways must end in the same sheet: the first on the library's word, the second only
    // through the presenter's own time limit.
    for (const Case c : {Case{"the library gives up", true}, Case{"no answer at all", false}}) {
        SCOPED_TRACE(c.what);
        JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
        h.RunFor(0.6);
        room->DropConnections();
        Deliver();
        if (c.libraryGivesUp) {
            room->FailReconnections();
            Deliver(2);
        } else {
            // Stops one second short of the limit, where no sheet may be open yet, then runs 1.5
            // seconds more and so passes it by about half a second.
            h.RunFor(LudoReconnectPresenter::DropGiveUpSeconds - 1);
            EXPECT_FALSE(Sheet());
            h.RunFor(1.5);
        }
        EXPECT_EQ(Subtitle(), kDropped);
        EXPECT_FALSE(OverlayShown());
        // The second case expects no sheet before its limit, so the one from the first case must
        // be closed.
        Sheet()->Hide();
        h.RunFor(0.5);
    }
}

// ---- other seats ----

TEST_F(ReconnectTest, AnotherSeatsBadgeShowsTheServersSecondsUntilItReturns) {
    EXPECT_FALSE(BadgeOf(1));
    Send("seat_reconnected", R"({"seat":1})");
    Deliver();
    EXPECT_FALSE(BadgeOf(1)) << "no badge for a seat that never had one";

    Send("seat_reconnecting", R"({"seat":1,"seconds":30})");
    Deliver();
    auto* badge = BadgeOf(1);
    ASSERT_TRUE(BadgeShown(badge));
    EXPECT_EQ(badge->transform()->parent()->gameObject(), SeatObject(1)->AvatarObject.get());
    EXPECT_EQ(TextOf(badge), "Reconnecting 30s");
    h.RunFor(2);
    EXPECT_EQ(TextOf(badge), "Reconnecting 30s") << "the badge does not count by itself";
    // Zero seconds gives the text without a number, not "0s".
    Send("seat_reconnecting", R"({"seat":1,"seconds":0})");
    Deliver();
    EXPECT_EQ(TextOf(badge), "Reconnecting...");

    Send("seat_reconnected", R"({"seat":1})");
    Deliver();
    EXPECT_FALSE(BadgeShown(badge));
    Send("seat_reconnecting", R"({"seat":1,"seconds":12})");
    Deliver();
    EXPECT_EQ(BadgeOf(1), badge) << "one badge per seat, reused";
    EXPECT_EQ(TextOf(badge), "Reconnecting 12s");

    // A two-seat match has no seat 7, so the message must be ignored without leaving an entry in
    // the map.
    Send("seat_reconnecting", R"({"seat":7,"seconds":5})");
    Deliver();
    EXPECT_FALSE(BadgeOf(7));
}

TEST_F(ReconnectTest, AnEliminationShowsMySheetOnlyWhenTheSeatIsMine) {
    // Another seat's elimination is only logged; the sheet check comes before my own elimination,
    // which would open it.
    Eliminate(1, "abandoned");
    EXPECT_TRUE(Logged("[COLYSEUS] seat eliminated: 1 (abandoned)"));
    EXPECT_FALSE(Sheet());
    Eliminate(0, "inactive");
    EXPECT_EQ(Subtitle(), kInactive);
}

// ---- the reconnection re-applies the state ----

TEST_F(ReconnectTest, AReconnectionIntoAFinishedOrWaitingMatch) {
    room->DropConnections();
    Deliver();
    // The finish is written into the state during the drop and no match_finished message is sent
    // by the test, so the window has to open from the state applied on the return.
    state.phase = "finished";
    state.winnerSeat = 1;
    state.finishReason = "completed";
    Push();
    room->RestoreConnections();
    Deliver(3);
    EXPECT_TRUE(WindowOpen());
    EXPECT_FALSE(OverlayShown());

    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    h.RunFor(0.6);
    Eliminate(0, "inactive");
    ASSERT_TRUE(Sheet());
    room->DropConnections();
    Deliver();
    // The opposite direction: the sheet of my elimination is open when the room goes back to
    // waiting, and applying that state must close it.
    state.phase = "waiting";
    state.seats[0].eliminated = false;
    Push();
    room->RestoreConnections();
    Deliver(3);
    h.RunFor(0.5);
    EXPECT_FALSE(Sheet());
    EXPECT_FALSE(OverlayShown());
}

// Interruption x moment: each ends with the board as the server has it, and
// the next step of the match goes out.
TEST_F(ReconnectTest, EveryInterruptionAtEveryMomentLeavesTheBoardAsTheServerHasIt) {
    enum class Moment { MyRollDue, MyMoveDue, TheirTurn, DuringAWalk };
    enum class Interruption { MyDrop, Background, BackgroundWhileDown };
    const std::vector<std::pair<Moment, const char*>> moments = {{Moment::MyRollDue, "my roll due"},
                                                                 {Moment::MyMoveDue, "my move due"},
                                                                 {Moment::TheirTurn, "their turn"},
                                                                 {Moment::DuringAWalk, "during a walk"}};
    const std::vector<std::pair<Interruption, const char*>> interruptions = {
        {Interruption::MyDrop, "my drop"},
        {Interruption::Background, "background"},
        {Interruption::BackgroundWhileDown, "background while down"}};
    for (const auto& [moment, momentName] : moments) {
        for (const auto& [interruption, interruptionName] : interruptions) {
            SCOPED_TRACE(std::string(interruptionName) + " / " + momentName);
            // Each of the twelve combinations gets a new match, so dice, walks or a dropped
            // connection from one cannot colour the next.
            JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
            h.RunFor(0.6);
            a = Adapter();
            switch (moment) {
                case Moment::MyRollDue: break;
                case Moment::MyMoveDue:
                    TapDice(0);
                    // Two movable pawns leave a real choice, so the move stays open until the tap
                    // at the end of the loop.
                    Roll(0, 6, {0, 2});
                    Deliver();
                    SettleDice();
                    break;
                case Moment::TheirTurn:
                    Advance(1);
                    Deliver();
                    break;
                case Moment::DuringAWalk:
                    Advance(1);
                    Roll(1, 6, {0});
                    Deliver();
                    SettleDice();
                    // Entry 4 is pawn 0 of seat 1. The state already holds the end cell while the
                    // pawn is still walking there, so after the interruption the board must show
                    // cell 0 wherever the walk was cut.
                    state.pawns[4].pos = 0;
                    state.waitingForMove = false;
                    state.seats[1].movable.clear();
                    Push();
                    Moved(1, 0, 6, -1, 0);
                    Deliver(3);
                    // Guards the case itself: if the walk were already over, the interruption
                    // would hit a resting board and prove nothing about walks.
                    ASSERT_TRUE(Walking(1));
                    break;
            }
            switch (interruption) {
                case Interruption::MyDrop: DropAndReturn(); break;
                case Interruption::Background: BackgroundAndReturn(); break;
                case Interruption::BackgroundWhileDown:
                    room->DropConnections();
                    Deliver();
                    BackgroundAndReturn();
                    // Coming back to the foreground does not bring the connection back, so the
                    // overlay must stay until the restore.
                    EXPECT_TRUE(OverlayShown());
                    room->RestoreConnections();
                    Deliver(3);
                    break;
            }
            SettleWalks();
            h.RunFor(0.6);
            ExpectBoardMatchesServer();
            // Counted after the interruption, because my move due has already sent one roll; only
            // the difference shows that the next tap goes out.
            const int rolls = Rolls();
            const size_t moves = MovesSent().size();
            if (moment == Moment::MyRollDue) {
                TapDice(0);
                EXPECT_EQ(Rolls(), rolls + 1);
            } else if (moment == Moment::MyMoveDue) {
                // Pawn 2 rather than 0, so that the request must carry the tapped pawn's index and
                // not a default.
                TapPawn(0, 2);
                EXPECT_EQ(MovesSent().size(), moves + 1);
                EXPECT_EQ(MovesSent().back(), 2);
            }
        }
    }
}

TEST_F(ReconnectTest, MovesTheServerMadeWhileIWasAwayAreOnTheBoardAfterTheReturn) {
    room->DropConnections();
    Deliver();
    // Lost while the connection is down.
    state.pawns[4].pos = 3;
    state.pawns[0].pos = 5;
    state.seats[1].score = 4;
    state.turnSeat = 1;
    // No move or turn message accompanies these changes, so the board can learn the new cells,
    // score and turn only from the state applied on the return.
    Push();
    room->RestoreConnections();
    Deliver(3);
    h.RunFor(0.6);
    ExpectBoardMatchesServer();
    EXPECT_EQ(PanelOfSeat(1)->Score, 4);
}

// ---- the return from the background ----

TEST_F(ReconnectTest, AReturnRestoresTheServersDiceAndHighlightsAndATapGoesOut) {
    TapDice(0);
    Roll(0, 5, {1, 3});
    Deliver();
    SettleDice();
    // The stored dice goes stale in the background.
    h.RunFor(2);
    BackgroundAndReturn();
    // The roll is still owed a move, so seat 0 and value 5 must be there again after the return.
    EXPECT_EQ(a->pendingDiceSeat, 0);
    EXPECT_EQ(a->pendingDiceValue, 5);
    EXPECT_EQ(Lit(0), (std::vector<int>{1, 3}));
    TapPawn(0, 1);
    // Compares the whole list, so the tap must send exactly one move and the resume none of its
    // own.
    EXPECT_EQ(MovesSent(), std::vector<int>{1});
    EXPECT_TRUE(Logged("[COLYSEUS] resumed from background (turn 0)."));
}

TEST_F(ReconnectTest, AReturnDropsARollUnansweredForMoreThanTwoSeconds) {
    TapDice(0);
    ASSERT_EQ(Rolls(), 1);
    ASSERT_TRUE(a->rollPending);
    // Game time stands still in the background; the roll's own time-out
    // has not run.
    engine::Time::SetTimeScale(0);
    // With the scale at zero only real time passes, so the 2.5 seconds exceed the two-second limit
    // that the return checks.
    h.RunFor(2.5);
    BackgroundAndReturn();
    EXPECT_FALSE(a->rollPending);
    h.RunFor(0.6);
    TapDice(0);
    // With the unanswered roll dropped, the dice accept a tap again and a second request goes out.
    EXPECT_EQ(Rolls(), 2);
}

TEST_F(ReconnectTest, OneReturnCountsOnceAndANewerResumeTakesOverAnOlderOne) {
    logs.Clear();
    h.engine().SetApplicationPause(true);
    h.Step();
    h.engine().SetApplicationPause(false);
    // The two signals of one return may come apart; 0.1 seconds between them must still give a
    // single resume.
    h.RunFor(0.1);
    h.engine().SetApplicationFocus(true);
    h.Frames(4);
    EXPECT_EQ(a->resumeGeneration, 1);
    EXPECT_EQ(ResumesLogged(), 1);

    h.RunFor(0.5);
    // Half a second later a resume counts as a new one, so the generation goes from 1 to 2.
    a->OnAppResumed();
    EXPECT_EQ(a->resumeGeneration, 2);
    // Overlapping resumes: only the newest finishes.
    logs.Clear();
    // Moves the last resume far enough back that the next call is not taken for a repeat of it.
    // Both calls count, 3 and then 4, but the older one finds a newer generation and ends without
    // its log line.
    a->lastResumeAt = -1;
    a->OnAppResumed();
    a->lastResumeAt = -1;
    a->OnAppResumed();
    h.Frames(4);
    EXPECT_EQ(a->resumeGeneration, 4);
    EXPECT_EQ(ResumesLogged(), 1);
}

// ---- two matches in one run ----

TEST_F(ReconnectTest, AfterPlayAgainFromAMatchWithADropTheNextMatchResumesNormally) {
    room->DropConnections();
    Deliver();
    room->RestoreConnections();
    Deliver(3);
    Finish(1, "completed");
    a->HandlePlayAgain();
    h.RunFor(0.5);

    // The seats are swapped, so a seat number left over from the first match would arm the wrong
    // dice or light the wrong pawns.
    JoinAndLoad(MakeState({{"zed"}, {"me"}}, "playing", 1));
    h.RunFor(0.6);
    EXPECT_FALSE(a->socketDown);
    TapDice(1);
    Roll(1, 4, {0, 1});
    Deliver();
    SettleDice();
    h.RunFor(2);
    BackgroundAndReturn();
    EXPECT_EQ(Lit(1), (std::vector<int>{0, 1}));
    EXPECT_FALSE(OverlayShown());
}

}  // namespace
}  // namespace orvistar::adapter_testing

namespace orvistar::adapter_testing {
namespace {

TEST_F(FinishTest, AReconnectionTheServerNeverAnswersEndsWithTheLostConnectionSheet) {
    // A match screen that opens without its room rejoins by the stored token.
    auto joined = Join(MakeState({{"me"}, {"zed"}}, "playing", 0));
    ASSERT_TRUE(joined);
    // Stores the room and token, then clears the room in hand, which leaves the token as the only
    // way back into the match.
    Prefs::SetString(ColyseusMode::PrefsReconnectRoom, joined->Id());
    Prefs::SetString(ColyseusMode::PrefsReconnectToken, joined->ReconnectionToken()->token);
    net->LudoRoom = nullptr;
    // Queued before the adapter exists, so that its rejoin request meets the held answer.
    server->QueueReconnect(JoinOutcome::Hold());
    h.LoadScene(kLudoGameScene);
    auto* go = engine::GameObject::Create(LudoColyseusAdapter::kObjectName);
    engine::DontDestroyOnLoad(go);
    go->AddComponent<LudoColyseusAdapter>();

    // Again one second short of the limit and then half a second past it, so the sheet can come
    // only from the wait running out.
    h.RunFor(ColyseusNetworkManager::ReconnectWaitSeconds - 1);
    EXPECT_FALSE(Sheet());
    h.RunFor(1.5);
    EXPECT_EQ(Subtitle(), kDropped);
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] reconnect failed: "));
    EXPECT_FALSE(Adapter()->attached);

    // The answer that comes after all is left at once.
    const size_t leavesBefore = room->leaves().size();
    server->ReleaseHeldReconnect();
    h.RunFor(1);
    // Exactly one more leave: the late room is given up, and LudoRoom stays empty instead of
    // taking it over behind the sheet.
    EXPECT_EQ(room->leaves().size(), leavesBefore + 1);
    EXPECT_FALSE(net->LudoRoom);
}

}  // namespace
}  // namespace orvistar::adapter_testing
