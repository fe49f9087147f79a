/*
 * Exercises the room client against an in-process server through joins, state, messages, sends,
 * leaves, drops and reconnection. A test scripts the server, makes a client call and then steps
 * the harness, because answers and events are queued and not delivered inside the call. Queued
 * join outcomes are used up in request order, and a join without one is accepted. State updates
 * and broadcasts share one ordered stream, so a handler sees the state that was current when its
 * message was sent. Reconnection depends on a token that is replaced on each successful use and is
 * worthless once the session has ended.
 */
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/task.h"
#include "platform/local_room_server.h"
#include "platform/room_client.h"
#include "tests/support/harness.h"

using namespace orvistar::platform;
using engine::TaskStatus;

namespace {

class LocalRoomServerTest : public ::testing::Test {
protected:
    // Members are built in this order and released in reverse: the server is installed before the
    // client is created, and the harness outlasts both handles.
    testsupport::Harness h;
    std::shared_ptr<LocalRoomServer> server = LocalRoomServer::Install();
    std::shared_ptr<RoomClient> client = CreateRoomClient("wss://rooms.test");

    // Joins and steps until the join is answered.
    RoomPtr Join(RoomFields options = {}) {
        auto t = client->JoinOrCreate("ludo", std::move(options));
        EXPECT_TRUE(h.RunUntil([&] { return t.IsCompleted(); }, 10));
        // A refused or failed join gives null, so tests assert on the room before they use it.
        return t.IsCompletedSuccessfully() ? t.Result() : nullptr;
    }
};

TEST_F(LocalRoomServerTest, JoinRecordsNameOptionsInOrderAndAuthToken) {
    client->SetAuthToken("jwt-1");
    RoomFields options{{"jwt", std::string("jwt-1")}, {"maxPlayers", 2}, {"forceBot", true}};
    auto t = client->JoinOrCreate("ludo", options);
    EXPECT_FALSE(t.IsCompleted());  // never answered inside the call
    h.Step();
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    auto room = t.Result();

    ASSERT_EQ(server->joins().size(), 1u);
    const auto& rec = server->joins()[0];
    EXPECT_EQ(rec.endpoint, "wss://rooms.test");
    EXPECT_EQ(rec.authToken, "jwt-1");
    EXPECT_EQ(rec.roomName, "ludo");
    EXPECT_EQ(rec.options, options);
    // The fields keep the order in which they were given; sorted keys would have put "forceBot"
    // first.
    EXPECT_EQ(RoomFieldsToJson(rec.options), R"({"jwt":"jwt-1","maxPlayers":2,"forceBot":true})");
    EXPECT_TRUE(rec.accepted);
    EXPECT_EQ(rec.roomId, room->Id());
    EXPECT_TRUE(room->Connected());
    ASSERT_TRUE(room->GetReconnectionToken());
    EXPECT_EQ(room->GetReconnectionToken()->roomId, room->Id());
    EXPECT_FALSE(room->GetReconnectionToken()->token.empty());
    // An accepted join carries no state unless the outcome was given one, so State is null until
    // the first update arrives.
    EXPECT_EQ(room->State(), nullptr);
}

TEST_F(LocalRoomServerTest, JoinOutcomesRefuseFailDelayHoldAndNoToken) {
    // Outcomes pair up with joins by position: the first join is refused, the second fails to
    // connect, the third is accepted after two seconds without a token, and the fourth stays open.
    server->QueueJoin(JoinOutcome::Refuse("room is full"));
    server->QueueJoin(JoinOutcome::Fail());
    server->QueueJoin(JoinOutcome::Accept().After(2.0).WithoutToken());
    server->QueueJoin(JoinOutcome::Hold());

    auto refused = client->JoinOrCreate("ludo", {});
    auto failed = client->JoinOrCreate("ludo", {});
    auto delayed = client->JoinOrCreate("ludo", {});
    auto held = client->JoinOrCreate("ludo", {});
    h.Step();
    // A refusal carries the server's own reason, while a connection failure gets the client's
    // general message. Both arrive in the first step.
    ASSERT_TRUE(refused.IsFaulted());
    EXPECT_EQ(refused.Error(), "room is full");
    ASSERT_TRUE(failed.IsFaulted());
    EXPECT_EQ(failed.Error(), "Could not connect to the room server.");
    EXPECT_FALSE(delayed.IsCompleted());

    // The third join is still open after 1.9 seconds and answered by 2.1.
    h.RunFor(1.9);
    EXPECT_FALSE(delayed.IsCompleted());
    h.RunFor(0.2);
    ASSERT_TRUE(delayed.IsCompletedSuccessfully());
    EXPECT_FALSE(delayed.Result()->GetReconnectionToken().has_value());

    h.RunFor(30);
    EXPECT_FALSE(held.IsCompleted());
    EXPECT_EQ(server->HeldJoins(), 1u);
    // A held join has no time limit of its own, as the 30 seconds above show; it ends only when
    // the test supplies an outcome.
    server->ReleaseHeldJoin(JoinOutcome::Refuse("late refusal"));
    h.Step();
    ASSERT_TRUE(held.IsFaulted());
    EXPECT_EQ(held.Error(), "late refusal");
    // Refused joins are recorded too, so the indices follow the order of the requests and not of
    // the successes.
    EXPECT_FALSE(server->joins()[0].accepted);
    EXPECT_TRUE(server->joins()[2].accepted);
}

TEST_F(LocalRoomServerTest, InitialStateIsThereWhenTheJoinCompletes) {
    server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"playing"})"));
    auto room = Join();
    ASSERT_TRUE(room);
    ASSERT_TRUE(room->State());
    EXPECT_EQ((*room->State())["phase"].AsString(), "playing");
    // The state came with the join, so the wait is already complete and needs no step.
    EXPECT_TRUE(room->WaitForFirstState().IsCompletedSuccessfully());
}

TEST_F(LocalRoomServerTest, StateUpdateIsAppliedWholeBeforeTheMessagesThatFollowIt) {
    auto room = Join();
    ASSERT_TRUE(room);
    auto first = room->WaitForFirstState();
    EXPECT_FALSE(first.IsCompleted());

    std::vector<std::string> seen;
    room->OnMessage("dice_rolled", [&](const engine::json::Value& payload) {
        // The handler reads the state while the message is being handled, and each entry reads
        // value@diceValue/turnSeat. If both updates were applied before the messages, the first
        // entry would be "4@6/0" instead of "4@4/1".
        auto s = room->State();
        seen.push_back(payload["value"].AsString() + "@" + (s ? (*s)["diceValue"].AsString() : "none") + "/" +
                       (s ? (*s)["turnSeat"].AsString() : "none"));
    });
    auto* sr = server->LastRoom();
    ASSERT_TRUE(sr->SetState(R"({"diceValue":4,"turnSeat":1})"));
    sr->Broadcast("dice_rolled", R"({"value":4})");
    ASSERT_TRUE(sr->SetState(R"({"diceValue":6,"turnSeat":0})"));
    sr->Broadcast("dice_rolled", R"({"value":6})");
    EXPECT_FALSE(sr->SetState("[1,2]"));  // not an object: nothing sent
    EXPECT_TRUE(seen.empty());  // nothing inside the call
    h.Step();
    EXPECT_EQ(seen, (std::vector<std::string>{"4@4/1", "6@6/0"}));
    EXPECT_TRUE(first.IsCompletedSuccessfully());
    // The version counts applied updates: two objects were accepted, and the rejected array adds
    // nothing.
    EXPECT_EQ(room->StateVersion(), 2u);
}

TEST_F(LocalRoomServerTest, HandlersAreRemovableAndAThrowingHandlerDoesNotStopTheOthers) {
    engine::LogCapture logs;
    auto room = Join();
    ASSERT_TRUE(room);
    int a = 0, b = 0;
    // OnMessage returns a function that removes just this handler; the others for the same type
    // stay registered.
    auto removeA = room->OnMessage("seat_taken", [&](const engine::json::Value&) { ++a; });
    room->OnMessage("seat_taken", [&](const engine::json::Value&) { throw std::runtime_error("boom"); });
    room->OnMessage("seat_taken", [&](const engine::json::Value&) { ++b; });
    room->OnMessage("other", [&](const engine::json::Value&) { ADD_FAILURE() << "wrong type"; });
    server->LastRoom()->Broadcast("seat_taken");
    h.Step();
    // The throwing handler sits between the two counters, so b reaching 1 shows that delivery went
    // on past the exception, which ends up in the error log.
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 1);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "boom"));

    removeA();
    removeA();  // twice is harmless
    // The payload is parsed on the receiving side, so text that is not JSON goes out but is
    // dropped with a warning. Of these two broadcasts only the second reaches b, which goes from 1
    // to 2.
    server->LastRoom()->Broadcast("seat_taken", "{not json");
    server->LastRoom()->Broadcast("seat_taken", R"({"seat":1})");
    h.Step();
    EXPECT_EQ(a, 1);
    EXPECT_EQ(b, 2);  // the unreadable one is dropped
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "unreadable message \"seat_taken\""));

    room.reset();
    removeA();  // after the room handle is gone
}

TEST_F(LocalRoomServerTest, SendsAreRecordedAndCanFailAtOnceOrLater) {
    auto room = Join();
    ASSERT_TRUE(room);
    auto* sr = server->LastRoom();
    auto roll = room->Send("roll");
    auto move = room->Send("move", {{"pawn", 2}});
    EXPECT_FALSE(roll.IsCompleted());
    h.Step();
    EXPECT_TRUE(roll.IsCompletedSuccessfully());
    EXPECT_TRUE(move.IsCompletedSuccessfully());
    ASSERT_EQ(sr->received().size(), 2u);
    EXPECT_EQ(sr->received()[0].type, "roll");
    // A send without a payload is recorded as having none, which is distinct from an empty set of
    // fields.
    EXPECT_FALSE(sr->received()[0].payload.has_value());
    ASSERT_TRUE(sr->received()[1].payload.has_value());
    EXPECT_EQ(*sr->received()[1].payload, (RoomFields{{"pawn", 2}}));

    // FailNow returns a task that has already faulted, while FailLater faults on a later step.
    // Callers have to cope with both.
    sr->SetSendMode(ServerRoom::SendMode::FailNow, "socket closed");
    auto now = room->Send("roll");
    EXPECT_TRUE(now.IsFaulted());
    EXPECT_EQ(now.Error(), "socket closed");
    sr->SetSendMode(ServerRoom::SendMode::FailLater, "timed out");
    auto later = room->Send("roll");
    EXPECT_FALSE(later.IsCompleted());
    h.Step();
    EXPECT_TRUE(later.IsFaulted());
    // "roll" was sent three times, but the count stays at 1.
    EXPECT_EQ(sr->Count("roll"), 1);  // failed sends never reached the server
}

TEST_F(LocalRoomServerTest, ConsentedLeaveFiresLeftAndStopsDelivery) {
    auto room = Join();
    ASSERT_TRUE(room);
    std::vector<int> codes;
    int messages = 0;
    room->OnLeave([&](int code) { codes.push_back(code); });
    room->OnMessage("seat_taken", [&](const engine::json::Value&) { ++messages; });
    // No state is ever sent in this test, so this wait would stay open for good if leaving did not
    // fault it.
    auto first = room->WaitForFirstState();
    auto leave = room->Leave(true);
    // The second call joins the leave already under way, so the server records one leave and
    // OnLeave fires once.
    EXPECT_EQ(room->Leave(true).IsCompleted(), false);  // the same pending leave
    h.Step();
    EXPECT_TRUE(leave.IsCompletedSuccessfully());
    EXPECT_EQ(codes, std::vector<int>{kCloseConsented});
    EXPECT_FALSE(room->Connected());
    EXPECT_TRUE(first.IsFaulted());
    ASSERT_EQ(server->LastRoom()->leaves().size(), 1u);
    EXPECT_TRUE(server->LastRoom()->leaves()[0].consented);

    const int before = messages;
    server->LastRoom()->Broadcast("seat_taken");
    h.Step();
    EXPECT_EQ(messages, before);
    // Once the room is left, a send fails straight away without a step, whereas another leave
    // simply succeeds.
    EXPECT_TRUE(room->Send("roll").IsFaulted());
    EXPECT_TRUE(room->Leave(true).IsCompletedSuccessfully());  // leaving again is a no-op
    EXPECT_EQ(codes.size(), 1u);
}

TEST_F(LocalRoomServerTest, LeaveCanFailOrNeverComplete) {
    auto room = Join();
    ASSERT_TRUE(room);
    auto* sr = server->LastRoom();
    sr->SetLeaveMode(ServerRoom::LeaveMode::Fail, "no ack");
    auto failed = room->Leave(true);
    h.Step();
    ASSERT_TRUE(failed.IsFaulted());
    EXPECT_EQ(failed.Error(), "no ack");
    // A failed leave keeps the connection up, so the caller still has a live room and may try
    // again, as the next part does.
    EXPECT_TRUE(room->Connected());

    sr->SetLeaveMode(ServerRoom::LeaveMode::Never);
    bool left = false;
    room->OnLeave([&](int) { left = true; });
    auto hung = room->Leave(true);
    // Neither the client nor the server ends the leave by a timeout. OnLeave fires only once the
    // held leave is completed.
    h.RunFor(60);
    EXPECT_FALSE(hung.IsCompleted());
    EXPECT_EQ(sr->HeldLeaves(), 1u);
    sr->CompleteHeldLeaves();
    h.Step();
    EXPECT_TRUE(hung.IsCompletedSuccessfully());
    EXPECT_TRUE(left);
}

TEST_F(LocalRoomServerTest, DropThenRestoreOrGiveUp) {
    auto a = Join();
    ASSERT_TRUE(a);
    std::vector<std::string> events;
    a->OnDrop([&](int code) { events.push_back("drop " + std::to_string(code)); });
    a->OnReconnect([&] { events.push_back("back"); });
    a->OnLeave([&](int code) { events.push_back("left " + std::to_string(code)); });
    auto* sr = server->LastRoom();

    sr->DropConnections();
    h.Step();
    EXPECT_TRUE(a->Send("roll").IsFaulted());  // nothing goes out while down
    sr->SetState(R"({"phase":"playing"})");  // missed while down ...
    // The same room handle comes back: OnReconnect fires, and the state set during the gap is
    // delivered in full.
    sr->RestoreConnections();
    h.Step();
    ASSERT_TRUE(a->State());  // ... and resynchronised on return
    EXPECT_EQ((*a->State())["phase"].AsString(), "playing");

    // Both calls are made before the step, and the events still arrive in order: the drop with
    // 4002, then the final leave with 4010. The earlier drop had no code given and reported 1006.
    sr->DropConnections(4002);
    sr->FailReconnections();
    h.Step();
    EXPECT_EQ(events, (std::vector<std::string>{"drop 1006", "back", "drop 4002", "left 4010"}));
    EXPECT_FALSE(a->Connected());
}

TEST_F(LocalRoomServerTest, ServerCloseLeavesEveryClientAndKillsTokens) {
    auto a = Join();
    ASSERT_TRUE(a);
    // Without InRoom the second join would not be tied to the first one's room. Both sessions come
    // from one client object yet have separate tokens.
    server->QueueJoin(JoinOutcome::Accept().InRoom(a->Id()));
    auto b = Join();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->Id(), a->Id());
    EXPECT_NE(a->GetReconnectionToken()->token, b->GetReconnectionToken()->token);
    int left = 0;
    // Only a leave with the normal close code adds one, so a total of 2 proves both the number of
    // leaves and their code.
    a->OnLeave([&](int code) { left += code == kCloseNormal; });
    b->OnLeave([&](int code) { left += code == kCloseNormal; });
    server->LastRoom()->Close();
    h.Step();
    EXPECT_EQ(left, 2);
    EXPECT_TRUE(server->LastRoom()->closed());
    EXPECT_EQ(server->LastRoom()->liveConnections(), 0);

    // The token can still be read from the room handle after the close, but the server no longer
    // honours it.
    auto again = client->Reconnect(*a->GetReconnectionToken());
    h.Step();
    ASSERT_TRUE(again.IsFaulted());
    EXPECT_EQ(again.Error(), "Reconnection token is invalid or expired.");
}

TEST_F(LocalRoomServerTest, ReconnectWithAValidTokenGetsTheRoomBackWithItsState) {
    client->SetAuthToken("jwt-9");
    auto room = Join();
    ASSERT_TRUE(room);
    auto* sr = server->LastRoom();
    sr->SetState(R"({"phase":"playing","turnSeat":1})");
    h.Step();
    // This is a copy, so the test can present the old token again after the reconnect has issued a
    // new one.
    auto token = *room->GetReconnectionToken();
    sr->DropConnections();
    h.Step();

    auto other = CreateRoomClient("wss://rooms.test");  // as after losing the old client object
    other->SetAuthToken("jwt-9");
    auto t = other->Reconnect(token);
    h.Step();
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    auto back = t.Result();
    EXPECT_EQ(back->Id(), room->Id());
    ASSERT_TRUE(back->State());
    EXPECT_EQ((*back->State())["turnSeat"].AsInt(), 1);
    EXPECT_NE(back->GetReconnectionToken()->token, token.token);  // a fresh token
    // A successful reconnect moves the seat to the new handle. Code that still holds the old room
    // must switch over, since that one stays disconnected.
    EXPECT_FALSE(room->Connected());  // the old session is replaced
    ASSERT_EQ(server->reconnects().size(), 1u);
    EXPECT_EQ(server->reconnects()[0].token, token);
    EXPECT_EQ(server->reconnects()[0].authToken, "jwt-9");
    EXPECT_TRUE(server->reconnects()[0].accepted);

    // The used token is spent; a consented leave spends the new one.
    auto reused = other->Reconnect(token);
    // This leave and the reuse of the old token are answered in the same step. The new token is
    // tried only afterwards, when the consented leave has ended the session.
    auto leave = back->Leave(true);
    h.Step();
    EXPECT_TRUE(reused.IsFaulted());
    auto afterLeave = other->Reconnect(*back->GetReconnectionToken());
    h.Step();
    EXPECT_TRUE(afterLeave.IsFaulted());
    // The two connections are the first join and the one successful reconnect; refused attempts
    // open none.
    EXPECT_EQ(sr->connectionCount(), 2);
}

TEST_F(LocalRoomServerTest, CompletionsCanComeFromAnotherThreadWhileEventsStayOnTheMainThread) {
    server->SetOffThreadCompletions(true);
    auto mainId = std::this_thread::get_id();
    std::thread::id continuedOn;
    std::thread::id handlerOn;
    // The lambda captures nothing and takes what it needs as parameters, because parameters are
    // copied into the coroutine frame while captures stay in the lambda object.
    auto body = [](engine::Task<RoomPtr> join, std::thread::id* where) -> engine::Task<RoomPtr> {
        auto r = co_await join;
        *where = std::this_thread::get_id();
        co_return r;
    };
    auto t = body(client->JoinOrCreate("ludo", {}), &continuedOn);
    h.Step();  // answered off the main thread ...
    EXPECT_FALSE(t.IsCompleted());  // ... so the continuation waits for the queue
    h.Step();
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    // Although the answer came from another thread, code after co_await runs on the main thread
    // and may touch main-thread state.
    EXPECT_EQ(continuedOn, mainId);
    auto room = t.Result();
    room->OnMessage("seat_taken", [&](const engine::json::Value&) { handlerOn = std::this_thread::get_id(); });
    server->LastRoom()->Broadcast("seat_taken");
    h.Step();
    EXPECT_EQ(handlerOn, mainId);
}

TEST_F(LocalRoomServerTest, LatencyDelaysDeliveriesInOrder) {
    server->SetLatency(0.5);
    auto t = client->JoinOrCreate("ludo", {});
    // With half a second of latency the join is open at 0.4 and answered by 0.6. The broadcasts
    // below follow the same timing and keep their order.
    h.RunFor(0.4);
    EXPECT_FALSE(t.IsCompleted());
    h.RunFor(0.2);
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    auto room = t.Result();
    std::vector<std::string> order;
    room->OnMessage("a", [&](const engine::json::Value&) { order.push_back("a"); });
    room->OnMessage("b", [&](const engine::json::Value&) { order.push_back("b"); });
    server->LastRoom()->Broadcast("a");
    server->LastRoom()->Broadcast("b");
    h.RunFor(0.4);
    EXPECT_TRUE(order.empty());
    h.RunFor(0.2);
    EXPECT_EQ(order, (std::vector<std::string>{"a", "b"}));
}

TEST(RoomServiceTest, WithoutAServerEveryJoinFailsWithAClearMessage) {
    testsupport::Harness h;
    auto client = CreateRoomClient("wss://nowhere.test");
    auto t = client->JoinOrCreate("ludo", {});
    // No step is needed: without a service the task comes back already faulted, unlike joins on an
    // installed server.
    ASSERT_TRUE(t.IsFaulted());
    EXPECT_EQ(t.Error(), kNoRoomServerMessage);
    EXPECT_TRUE(client->Reconnect({"r", "t"}).IsFaulted());
}

TEST(RoomServiceTest, ClientsOutlivingTheServerFailInsteadOfCrashing) {
    testsupport::Harness h;
    auto server = LocalRoomServer::Install();
    auto client = CreateRoomClient("wss://rooms.test");
    auto join = client->JoinOrCreate("ludo", {});
    h.Step();
    auto room = join.Result();
    // Clearing the service and then resetting the local pointer lets go of the server while the
    // client and room are still held. Each later call must therefore report a fault instead of
    // relying on it.
    SetRoomService(nullptr);
    server.reset();
    EXPECT_TRUE(room->Send("roll").IsFaulted());
    EXPECT_TRUE(room->Leave(true).IsFaulted());
    EXPECT_TRUE(client->JoinOrCreate("ludo", {}).IsFaulted());
    // One more step gives anything still queued a chance to run with the server gone.
    h.Step();
}

}  // namespace
