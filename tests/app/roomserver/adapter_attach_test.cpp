// Attaching the adapter to a room: one subscription per room however often
// the attachment is asked for, nothing of an earlier room reaching the next
// one, the player's id read for every match, the ticket and reconnection
// token, and the late join into a running match.
#include <string>

#include "engine/http/fake_client.h"

#include "tests/app/roomserver/adapter_fixture.h"

namespace orvistar::adapter_testing {
namespace {

using AttachTest = AdapterTest;

// Counts the entries that contain the text, one per entry however often it occurs inside.
// Contains() could not tell one handler run from two, and that difference is what a double
// subscription would show.
int CountLines(const LogCapture& log, std::string_view text) {
    int n = 0;
    for (const auto& e : log.entries()) n += e.text.find(text) != std::string::npos;
    return n;
}

TEST_F(AttachTest, AnAttachmentAskedForAgainWhileItWaitsSubscribesOnce) {
    // The room has no state yet, so the first attachment waits for it.
    Setup(2);
    // Accepted without a state, unlike in the fixture's Join(), so the join completes while the
    // attachment still has to wait.
    server->QueueJoin(JoinOutcome::Accept());
    auto join = net->JoinLudoAsync("jwt-abc", "k", "classic", 2, 10, 12, "", false);
    ASSERT_TRUE(h.RunUntil([&] { return join.IsCompleted(); }, 30));
    // Push() and Deliver() work on the fixture's room pointer, which has to be set by hand here
    // because Join() was not used.
    room = server->LastRoom();
    h.LoadScene(kLudoGameScene);  // attaches through the client's scene hook
    h.Frames(3);  // the adapter's own start asks again
    LudoColyseusAdapter::EnsureAttached(join.Result());
    h.Frames(2);
    // Three requests have been made by now and none may have finished, since the room has sent no
    // state.
    ASSERT_FALSE(Adapter()->attached);

    state = MakeState({{"me"}, {"zed"}}, "playing", 1);
    Push();
    ASSERT_TRUE(h.RunUntil([&] { return Adapter()->attached; }, 30));
    // Ten is the full set of one attachment. A second one running alongside would have added its
    // own handlers to the list.
    EXPECT_EQ(Adapter()->unsubscribers.size(), 10u);
    h.Frames(2);
    // Cleared after attaching, so the counts below cover only what the single turn message causes:
    // one handled turn and no further attachment.
    logs.Clear();
    Advance(0);
    Deliver();
    EXPECT_EQ(CountLines(logs, "[COLYSEUS] turn_advanced seat=0"), 1);
    EXPECT_EQ(CountLines(logs, "[COLYSEUS] attached room="), 0);
    EXPECT_EQ(engine::FindObjectsOfType<LudoColyseusAdapter>(true).size(), 1u);
}

TEST_F(AttachTest, TheSameRoomAttachedTwiceDoesNothingTheSecondTime) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    // Drops the lines of the first attachment, so one found below could only come from the second
    // request.
    logs.Clear();
    LudoColyseusAdapter::EnsureAttached(clientRoom);
    h.Frames(3);
    EXPECT_FALSE(Logged("[COLYSEUS] attached room="));
    EXPECT_EQ(Adapter()->unsubscribers.size(), 10u);
}

TEST_F(AttachTest, ANewRoomLeavesNothingOfTheOldOneBehind) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    ServerRoom* old = room;
    // The old room never answers the leave, so its connection stays open
    // while the next room is joined: its late events must not reach us.
    old->SetLeaveMode(ServerRoom::LeaveMode::Never);
    // Puts the adapter into a state worth losing: socketDown is true for the old room and has to
    // be false again after the next attachment.
    old->DropConnections();
    Deliver();
    ASSERT_TRUE(Adapter()->socketDown);

    // The seats are swapped, so a mySeat of 1 proves that the seat was worked out anew and not
    // kept from the old match, where it was 0. This join can take longer, since the client first
    // waits for a leave that is never answered.
    JoinAndLoad(MakeState({{"zed"}, {"me"}}, "playing", 0));
    ASSERT_NE(room, old);
    auto* a = Adapter();
    EXPECT_EQ(a->room, clientRoom);
    EXPECT_FALSE(a->socketDown);
    EXPECT_EQ(a->mySeat, 1);

    logs.Clear();
    // Seat 1 is the player's own seat in the new room, so a leaked message would be taken for the
    // player's turn and dice and would show up in the checks below.
    old->Broadcast("turn_advanced", R"({"seat":1,"extraTurn":false})");
    old->Broadcast("dice_rolled", R"({"seat":1,"value":6,"movable":[0]})");
    // The old connection comes back and drops again, so that its late events of both kinds are
    // tried, not only its messages.
    old->RestoreConnections();
    Deliver(2);
    old->DropConnections();
    Deliver(2);
    EXPECT_FALSE(Logged("[COLYSEUS] turn_advanced"));
    EXPECT_FALSE(Logged("[COLYSEUS] reconnected"));
    EXPECT_FALSE(Logged("[COLYSEUS] connection dropped"));
    EXPECT_EQ(a->pendingDiceSeat, -1);
    EXPECT_FALSE(a->socketDown);
    // Lets the held leave finish as well, with two more frames for whatever it sets off, before
    // the fixture is torn down.
    old->CompleteHeldLeaves();
    Deliver(2);
}

TEST_F(AttachTest, TheLeftRoomOfAnEarlierMatchDoesNotMarkTheNextOneDown) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    ServerRoom* old = room;
    // Here the server closes the room, where the test above only cut its connections. The adapter
    // marks the socket as down in both cases, and the next attachment has to clear the mark.
    old->Close();
    Deliver(2);
    EXPECT_TRUE(Adapter()->socketDown);
    JoinAndLoad(MakeState({{"me"}, {"bot_2", true}}, "playing", 0));
    EXPECT_FALSE(Adapter()->socketDown);
}

TEST_F(AttachTest, ThePlayersIdIsReadAgainForEveryMatch) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "playing", 0));
    EXPECT_EQ(Adapter()->mySeat, 0);
    // Signed out and in as another player within the same run.
    Prefs::SetString("PID", "you");
    h.LoadScene("Home");
    // "me" is not in this room at all. An id kept from the first match would find no seat, while
    // the fresh one finds seat 1.
    JoinAndLoad(MakeState({{"bot_3", true}, {"you"}}, "playing", 0));
    EXPECT_EQ(Adapter()->myPid, "you");
    EXPECT_EQ(Adapter()->mySeat, 1);
    EXPECT_EQ(SeatObject(1)->id, "you");
}

TEST_F(AttachTest, TheTicketAndTheReconnectionTokenGoOutOnAttachment) {
    // Stored before the join, because the ticket goes out while attaching.
    Prefs::SetString(ColyseusMode::PrefsMatchTicket, "T-9");
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "waiting", 0));
    ASSERT_EQ(room->Count("ticket"), 1);
    // The ticket is the first message the server receives from this client, ahead of any game
    // message.
    const auto& ticket = room->received().front();
    ASSERT_TRUE(ticket.payload);
    EXPECT_EQ(std::get<std::string>(*platform::FindRoomField(*ticket.payload, "jwt")), "T-9");
    // The room id and the token are saved under separate keys, and both have to match the live
    // connection, since either one alone would be no use for a return.
    auto token = clientRoom->ReconnectionToken();
    ASSERT_TRUE(token);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectRoom, ""), token->roomId);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsReconnectToken, ""), token->token);
}

TEST_F(AttachTest, NoTicketStoredSendsNoTicket) {
    // The same waiting room as in the test above, only without the stored ticket, so the ticket
    // preference alone makes the difference.
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "waiting", 0));
    EXPECT_EQ(room->Count("ticket"), 0);
}

TEST_F(AttachTest, ARoomLeftBeforeItsFirstStateIsNotAttached) {
    Setup(2);
    server->QueueJoin(JoinOutcome::Accept());
    auto join = net->JoinLudoAsync("jwt-abc", "k", "classic", 2, 10, 12, "", false);
    ASSERT_TRUE(h.RunUntil([&] { return join.IsCompleted(); }, 30));
    room = server->LastRoom();
    h.LoadScene(kLudoGameScene);
    h.Frames(3);
    // The attachment is still waiting for the first state at this point. Closing the room has to
    // end that wait with an error instead of leaving it hanging.
    room->Close();
    h.Frames(3);
    EXPECT_TRUE(Logged(LogLevel::Error, "[COLYSEUS] first state failed: "));
    EXPECT_FALSE(Adapter()->attached);
    // No handlers may remain from an attachment that never completed.
    EXPECT_TRUE(Adapter()->unsubscribers.empty());
}

TEST_F(AttachTest, WithoutAMatchControllerTheAttachmentGivesUp) {
    // Join() does not load the match scene, so "Home" stays active and there is no controller to
    // find.
    auto r = Join(MakeState({{"me"}, {"zed"}}));
    ASSERT_TRUE(r);
    LudoColyseusAdapter::EnsureAttached(r);  // still on "Home"
    h.Frames(20);
    EXPECT_TRUE(Logged(LogLevel::Error, "[COLYSEUS] GameGUIController not found in LudoGame scene (active=Home)."));
    EXPECT_FALSE(Adapter()->attached);
    // A later attempt for the same room runs again in full.
    h.LoadScene(kLudoGameScene);
    // The failed attempt must not count as "this room is already attached", or loading the right
    // scene would have no effect.
    ASSERT_TRUE(h.RunUntil([&] { return Adapter()->attached; }, 30));
}

TEST_F(AttachTest, AWaitingRoomIsLaidOutByTheStartMessageWithItsNames) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "waiting", 0));
    auto* gui = Gui();
    // Attaching and laying out are separate steps: in a waiting room the adapter is attached, yet
    // no player objects exist until the match starts.
    EXPECT_FALSE(Adapter()->rosterBuilt);
    EXPECT_TRUE(gui->playerObjects.empty());
    state.phase = "playing";
    state.turnSeat = 1;
    Push();
    Send("match_started", R"({"turn":1,"names":["Mia Wallace","Zed Lee"]})");
    Deliver();
    ASSERT_TRUE(Adapter()->rosterBuilt);
    // Only the first word of "Zed Lee" is shown. The name comes from the start message, as the
    // seats in the state have none.
    EXPECT_EQ(SeatObject(1)->name, "Zed");
    EXPECT_EQ(Adapter()->lastTurnSeat, 1);
    // The board counts in slots and the server in seats, so the expected index goes through
    // SlotOf() and is not simply 1.
    EXPECT_EQ(gui->currentPlayerIndex, SlotOf(1));
    EXPECT_FALSE(GameManager::Instance().isMyTurn);

    // A repeated start re-applies the turn without a second layout.
    logs.Clear();
    Send("match_started", R"({"turn":1,"names":["Mia Wallace","Zed Lee"]})");
    Deliver();
    // The layout logs this line when it runs, so its absence shows that the second start skipped
    // it, while the turn line shows that the rest was still applied.
    EXPECT_FALSE(Logged("[PROCEED] Running once"));
    EXPECT_TRUE(Logged("[COLYSEUS] apply turn seat=1 mine=False"));
}

TEST_F(AttachTest, APlayingRoomWhoseStartWentByIsLaidOutFromTheState) {
    JoinAndLoad(MakeState({{"me"}, {"zed"}}, "waiting", 0));
    // The start message passed before the state said "playing".
    state.phase = "playing";
    Push();
    Deliver();
    // No start message is ever sent here. The adapter has to notice by itself that the state says
    // "playing" without a layout, and it gets up to 60 frames for that.
    ASSERT_TRUE(h.RunUntil([&] { return Adapter()->rosterBuilt; }, 60));
    EXPECT_TRUE(Logged(LogLevel::Warning, "[COLYSEUS] room is playing but the match start was not seen"));
    EXPECT_EQ(Gui()->playerObjects.size(), 2u);
    h.RunFor(0.6);
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
    EXPECT_TRUE(DiceOfSeat(0)->InputEnabled());
}

TEST_F(AttachTest, ALateJoinRestoresTheTurnWithoutAStartMessage) {
    // The player sits in seat 1 and the first state already gives the turn to seat 1, so
    // everything checked below comes from that state alone.
    JoinAndLoad(MakeState({{"zed"}, {"me"}}, "playing", 1));
    EXPECT_TRUE(Adapter()->rosterBuilt);
    EXPECT_EQ(Adapter()->lastTurnSeat, 1);
    h.RunFor(0.6);
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
    EXPECT_TRUE(DiceOfSeat(1)->InputEnabled());
    EXPECT_FALSE(DiceOfSeat(0)->InputEnabled());
}

TEST_F(AttachTest, TheSearchHandsItsRoomToTheAdapterWhenTheMatchScreenLoads) {
    Setup(2);
    GameManager::Instance().classicLudoMode = true;
    // A canned answer for the request that opens the search. It carries the match ticket, which
    // this test does not store itself.
    h.http().Route("POST", "api/join/game",
                   engine::http::Reply::Ok(R"({"notice":"Coins Updated","totalcoin":"90","wincoin":"0",)"
                                           R"("matchId":"M-1","matchTicket":"T-1",)"
                                           R"("serverTime":1000,"searchDeadline":0})"));
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
    net->StartColyseusMatchFlow();
    // The search runs over several frames: first the request, then the join. The room pointer is
    // set only after that, as in the tests that do without Join().
    ASSERT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 120));
    room = server->LastRoom();

    state = MakeState({{"bot_9", true, "Robo Cop"}, {"me", false, "Me"}}, "playing", 1);
    Push();
    Send("match_started", R"({"turn":1,"names":["Robo Cop","Me"]})");
    // The adapter may not exist before the match scene has loaded, hence the null check ahead of
    // rosterBuilt.
    ASSERT_TRUE(h.RunUntil([&] { return Adapter() && Adapter()->rosterBuilt; }, 300));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), kLudoGameScene);
    EXPECT_EQ(Adapter()->room, net->LudoRoom);
    EXPECT_EQ(Adapter()->mySeat, 1);
    EXPECT_EQ(SeatObject(0)->name, "Robo");
    // The test stored no ticket, so the one sent shows that the ticket from the answer reached the
    // room.
    EXPECT_EQ(room->Count("ticket"), 1);
    h.RunFor(0.6);
    EXPECT_TRUE(DiceOfSeat(1)->InputEnabled());
    // Ends the path at the server: the tap has to come out as one roll in the room that the search
    // joined.
    TapDice(1);
    EXPECT_EQ(Rolls(), 1);
}

}  // namespace
}  // namespace orvistar::adapter_testing
