/*
 * Runs the network manager against a local room server and checks what it leaves behind: the held
 * room, the stored keys, the log and the messages the server received. A typical test queues a
 * join outcome, starts an asynchronous call and steps frames until its task completes, since
 * replies and queued actions are handled as frames pass. The held room and the reconnect keys are
 * the state most tests turn on: joining, leaving, cancelling, a server close and reconnecting each
 * change one or both. An outcome has to be queued before the join that is to use it, and a direct
 * join stores no reconnect keys, so tests that need them store them afterwards. The thread-safe
 * search event is tested on its own.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/roomserver/search_event.h"
#include "engine/core/singleton.h"
#include "engine/input/input.h"
#include "engine/ui/event_system.h"
#include "tests/app/roomserver/room_client_fixture.h"

namespace orvistar::testing {
namespace {

using Net = ColyseusNetworkManager;

// Real time does not depend on the time scale, so the waits measured with it are the ones a player
// would feel.
double Now() { return engine::Time::realtimeSinceStartup(); }

using NetworkManagerTest = RoomClientTest;

// Joins a room outside a search, as the core does for every join.
colyseus::LudoRoomPtr JoinDirect(testsupport::Harness& h, Net* net, JoinOutcome outcome,
                                 std::shared_ptr<LocalRoomServer> server) {
    // The outcome has to be queued before the join starts, as the server uses it to answer. The
    // arguments after the match key are the variant, 2 players, an entry fee of 10, 12 turns, no
    // ticket and no forced bot.
    server->QueueJoin(std::move(outcome));
    auto t = net->JoinLudoAsync("jwt-abc", "TwoPlayer10classicLudoMode", "classic", 2, 10, 12, "", false);
    EXPECT_TRUE(h.RunUntil([&] { return t.IsCompleted(); }, 30));
    // The result is read only after success. A refused or unfinished join gives null, which the
    // callers check for.
    return t.IsCompletedSuccessfully() ? t.Result() : nullptr;
}

// Stores the reconnect keys of a room as the search does.
void StoreKeys(const colyseus::LudoRoomPtr& room) {
    Prefs::SetString(ColyseusMode::PrefsReconnectRoom, room->Id());
    Prefs::SetString(ColyseusMode::PrefsReconnectToken, room->ReconnectionToken()->token);
}

// ---- the singleton ----

TEST_F(NetworkManagerTest, TheFirstInstanceWinsAndSurvivesSceneLoads) {
    EXPECT_EQ(Net::Ensure(), net);
    EXPECT_EQ(Net::Instance(), net);
    auto* second = engine::GameObject::Create("Another");
    second->AddComponent<Net>();
    // The scene loads show both halves of the rule: the first manager outlives them, and the
    // object that carried the second one is gone.
    h.LoadScene("LudoGame");
    h.LoadScene("Home");
    EXPECT_EQ(Net::Instance(), net);
    EXPECT_TRUE(engine::Ref<Net>(net));
    EXPECT_EQ(engine::GameObject::Find("Another"), nullptr);
    EXPECT_EQ(engine::FindObjectsOfType<Net>().size(), 1u);
    EXPECT_EQ(net->gameObject()->name(), "ColyseusNetworkManager");
}

// ---- the client and the join ----

TEST_F(NetworkManagerTest, OneClientPerRunWhoseTokenFollowsEachJoin) {
    auto a = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(a);
    auto* client = net->Client.get();
    // The empty token must replace the earlier one on the same client, or the second join would
    // still be sent as "jwt-abc". No outcome is queued for it, and the server accepts it all the
    // same.
    auto b = net->JoinLudoAsync("", "k", "quick", 4, 5, 0, "T-9", true);
    ASSERT_TRUE(h.RunUntil([&] { return b.IsCompleted(); }, 30));
    ASSERT_TRUE(b.IsCompletedSuccessfully());
    EXPECT_EQ(net->Client.get(), client);
    // The server notes an endpoint for each client made, so a single entry after two joins proves
    // that the client was reused.
    EXPECT_EQ(server->clientEndpoints(), std::vector<std::string>{ColyseusMode::ServerUrl()});
    ASSERT_EQ(server->joins().size(), 2u);
    EXPECT_EQ(server->joins()[0].authToken, "jwt-abc");
    EXPECT_EQ(server->joins()[1].authToken, "");
    EXPECT_EQ(server->joins()[1].options, (platform::RoomFields{{"jwt", std::string("")},
                                                                {"matchKey", std::string("k")},
                                                                {"variant", std::string("quick")},
                                                                {"maxPlayers", 4},
                                                                {"entryFee", 5},
                                                                {"totalTurns", 0},
                                                                {"matchTicket", std::string("T-9")},
                                                                {"forceBot", true}}));
    // The held room was left before the new join.
    auto* first = server->Room(a->Id());
    ASSERT_EQ(first->leaves().size(), 1u);
    EXPECT_EQ(first->liveConnections(), 0);
    EXPECT_EQ(net->LudoRoom, b.Result());
}

TEST_F(NetworkManagerTest, AFailedJoinFailsTheTaskAndLeavesNoRoom) {
    server->QueueJoin(JoinOutcome::Refuse("bad ticket"));
    auto t = net->JoinLudoAsync("jwt-abc", "k", "classic", 2, 10, 12, "T", false);
    ASSERT_TRUE(h.RunUntil([&] { return t.IsCompleted(); }, 30));
    ASSERT_TRUE(t.IsFaulted());
    EXPECT_EQ(t.Error(), "bad ticket");
    EXPECT_EQ(net->LudoRoom, nullptr);
}

TEST_F(NetworkManagerTest, SendsGoToTheHeldRoomOrAreDroppedWithAWarning) {
    auto quit = net->SendQuit();
    auto roll = net->SendRoll();
    // Without a room the sends complete at once and successfully. A button pressed after the match
    // thus causes a warning and not a failed task.
    EXPECT_TRUE(quit.IsCompletedSuccessfully());
    EXPECT_TRUE(roll.IsCompletedSuccessfully());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[COLYSEUS] SendQuit dropped: not in a Ludo room."));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[COLYSEUS] SendRoll dropped: not in a Ludo room."));

    auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(room);
    auto sent = net->SendQuit();
    net->SendRoll();
    h.Step();
    EXPECT_TRUE(sent.IsCompletedSuccessfully());
    auto* sr = server->LastRoom();
    ASSERT_EQ(sr->received().size(), 2u);
    EXPECT_EQ(sr->received()[0].type, "quit");
    EXPECT_FALSE(sr->received()[0].payload.has_value());
    EXPECT_EQ(sr->received()[1].type, "roll");

    auto leave = net->LeaveLudoAsync();
    h.Frames(3);
    // The same warning was logged at the start of the test. Without clearing the log, the check
    // below would pass on that old line.
    logs.Clear();
    EXPECT_TRUE(net->SendQuit().IsCompletedSuccessfully());
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[COLYSEUS] SendQuit dropped: not in a Ludo room."));
    EXPECT_EQ(sr->Count("quit"), 1);
}

// ---- the main-thread queue ----

TEST_F(NetworkManagerTest, TheQueueRunsEverythingInOneDrainPastAThrowingAction) {
    std::vector<int> ran;
    net->EnqueueMainThread([&] { ran.push_back(1); });
    net->EnqueueMainThread(nullptr);
    // This action queues another and then throws. The new one goes behind those already waiting,
    // and the exception is logged without stopping the drain.
    net->EnqueueMainThread([&] {
        ran.push_back(2);
        net->EnqueueMainThread([&] { ran.push_back(4); });  // queued while draining: same drain
        throw std::runtime_error("kaput");
    });
    net->EnqueueMainThread([&] { ran.push_back(3); });
    std::thread worker([&] { net->EnqueueMainThread([&] { ran.push_back(5); }); });
    // The worker is joined before the frame, which fixes its place in the queue after 3. Action 4
    // is queued only during the drain, so the order is 1, 2, 3, 5, 4.
    worker.join();
    EXPECT_TRUE(ran.empty());
    h.Step();
    EXPECT_EQ(ran, (std::vector<int>{1, 2, 3, 5, 4}));
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Error, "[COLYSEUS] main-thread action error: kaput"));

    auto ok = net->RunOnMainThreadAsync([&] { ran.push_back(6); });
    // Here the exception goes to the returned task, so the caller learns of it. Even when called
    // on the main thread, the action waits for the next frame's drain.
    auto bad = net->RunOnMainThreadAsync([] { throw std::runtime_error("nope"); });
    auto none = net->RunOnMainThreadAsync(nullptr);
    EXPECT_FALSE(ok.IsCompleted());
    h.Step();
    EXPECT_TRUE(ok.IsCompletedSuccessfully());
    EXPECT_EQ(ran.back(), 6);
    ASSERT_TRUE(bad.IsFaulted());
    EXPECT_EQ(bad.Error(), "nope");
    EXPECT_TRUE(none.IsCompletedSuccessfully());
}

TEST(SearchEventTest, HandlersMayBeAddedAndEndedFromManyThreadsAndThrowingOnesAreSkipped) {
    colyseus::SearchEvent<int> event;
    std::atomic<int> sum{0};
    std::vector<std::thread> threads;
    // The vector has its full size before the threads start, so each writes to its own element and
    // nothing is moved while they run.
    std::vector<engine::Subscription> firsts(8);
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&, t] {
            for (int i = 0; i < 50; ++i) {
                if (i == 0)
                    firsts[static_cast<size_t>(t)] = event.Subscribe([&](int v) { sum += v; });
                else
                    event.Add([&](int v) { sum += v; });
            }
        });
    for (auto& t : threads) t.join();
    // Eight threads add 50 handlers each, 400 in all. Each thread keeps a subscription to its
    // first, so ending those leaves 392; the throwing handler makes 393 but adds nothing to the
    // sum.
    EXPECT_EQ(event.size(), 400u);
    threads.clear();
    for (int t = 0; t < 8; ++t) threads.emplace_back([&, t] { firsts[static_cast<size_t>(t)].Reset(); });
    for (auto& t : threads) t.join();
    event.Add([](int) { throw std::runtime_error("subscriber bug"); });
    event.Raise(1);
    EXPECT_EQ(sum.load(), 392);
    EXPECT_FALSE(event.Subscribe(nullptr));
    EXPECT_EQ(event.size(), 393u);
}

// ---- the frame: Back key and scene hand-over ----

TEST_F(NetworkManagerTest, BackCancelsASearchOutsideTheMatchSceneOnly) {
    RouteCharge(ChargeBody());
    // The join is held open so that the Back key arrives while the search is still running.
    server->QueueJoin(JoinOutcome::Hold());
    net->StartColyseusMatchFlow();
    h.Frames(3);
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Step();
    EXPECT_TRUE(logs.Contains("[COLYSEUS] hardware Back pressed during search; cancelling."));
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
    EXPECT_FALSE(Net::matchFlowActive());

    // In "LudoGame" the key belongs to the match, room or not.
    server->ReleaseHeldJoin(JoinOutcome::Refuse());
    auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(room);
    h.LoadScene("LudoGame");
    logs.Clear();
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Frames(2);
    EXPECT_FALSE(logs.Contains("hardware Back pressed"));
    EXPECT_EQ(net->LudoRoom, room);
}

// The hand-over needs both conditions at once. "LudoGame" without a room and "Home" with one are
// each tried first, and neither may attach anything.
TEST_F(NetworkManagerTest, LudoGameHandsTheHeldRoomToTheAdapterAndNothingWithoutARoom) {
    h.LoadScene("LudoGame");
    EXPECT_TRUE(attached.empty());
    h.LoadScene("Home");
    auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(room);
    h.LoadScene("Home");
    EXPECT_TRUE(attached.empty());
    h.LoadScene("LudoGame");
    ASSERT_EQ(attached.size(), 1u);
    EXPECT_EQ(attached[0], room);
}

TEST_F(NetworkManagerTest, FocusAndReturnFromTheBackgroundRestoreInput) {
    engine::Time::SetTimeScale(0);
    engine::EventSystem::current().enabled = false;
    h.engine().SetApplicationFocus(false);
    EXPECT_EQ(engine::Time::timeScale(), 0);
    h.engine().SetApplicationFocus(true);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_TRUE(engine::EventSystem::current().enabled);

    // The time scale is stopped again so that the return from the background has to restore it by
    // itself, apart from what regaining focus did.
    engine::Time::SetTimeScale(0);
    h.engine().SetApplicationPause(true);
    EXPECT_EQ(engine::Time::timeScale(), 0);
    h.engine().SetApplicationPause(false);
    EXPECT_EQ(engine::Time::timeScale(), 1);
}

// ---- cancel, leave, exit ----

TEST_F(NetworkManagerTest, CancelWhoseLeaveNeverCompletesGivesUpAfterThreeSeconds) {
    auto* sr = SearchIntoWaitingRoom();
    ASSERT_TRUE(sr);
    sr->SetLeaveMode(ServerRoom::LeaveMode::Never);
    const double t0 = Now();
    net->CancelMatchmaking();
    EXPECT_EQ(net->LudoRoom, nullptr);  // dropped at once
    EXPECT_EQ(Without("tick"), std::vector<std::string>{"ended"});
    const char* line = "[COLYSEUS] matchmaking cancelled by the player; sessions purged.";
    // The limit of 300 frames is 5 s, longer than the 3 s the manager waits, so a missing time-out
    // fails the test and does not hang it.
    ASSERT_TRUE(h.RunUntil([&] { return logs.Contains(line); }, 60 * 5));
    EXPECT_NEAR(Now() - t0, 3.0, 0.05);
    EXPECT_TRUE(SessionKeysGone());

    // Pressed again: purged and ended again, nothing fails.
    net->CancelMatchmaking();
    h.RunFor(1);
    EXPECT_EQ(Count("ended"), 3);  // the cancel, the second cancel, the waiting stage (its own 3 s)
}

TEST_F(NetworkManagerTest, LeaveForgetsTheRoomAndItsKeysWhateverTheLeaveDoes) {
    struct Case {
        ServerRoom::LeaveMode mode;
        double takes;
        const char* warning;
    };
    // The times are compared to within 0.05 s. The first two rows thus allow up to 0.1 s, and only
    // the leave that gets no answer may take the full 3 s.
    const std::vector<Case> cases = {
        {ServerRoom::LeaveMode::Complete, 0.05, nullptr},
        {ServerRoom::LeaveMode::Fail, 0.05, "[COLYSEUS] leave: no ack"},
        {ServerRoom::LeaveMode::Never, 3.0, "[COLYSEUS] leave: no answer from the room server; the room is dropped."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.mode));
        auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
        ASSERT_TRUE(room);
        StoreKeys(room);
        Prefs::SetString(ColyseusMode::PrefsMatchTicket, "T-1");
        Prefs::SetInt("MATCHMAKING_ACTIVE", 1);
        server->LastRoom()->SetLeaveMode(c.mode, "no ack");
        logs.Clear();
        const double t0 = Now();
        auto leave = net->LeaveLudoAsync();
        // This flag is cleared within the call itself, before a frame has passed, so nothing takes
        // the player to be searching while the leave is still waiting.
        EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 0);
        ASSERT_TRUE(h.RunUntil([&] { return leave.IsCompleted(); }, 60 * 5));
        // The task succeeds however the leave went, so code that awaits it can go on. Failure
        // shows only as a warning.
        EXPECT_TRUE(leave.IsCompletedSuccessfully());
        EXPECT_NEAR(Now() - t0, c.takes, 0.05);
        EXPECT_EQ(net->LudoRoom, nullptr);
        EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
        EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectToken));
        EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchTicket), "T-1");  // not touched here
        if (c.warning) {
            EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, c.warning));
        }
    }
    // Without a room: the keys stay.
    Prefs::SetString(ColyseusMode::PrefsReconnectRoom, "r");
    auto leave = net->LeaveLudoAsync();
    EXPECT_TRUE(leave.IsCompletedSuccessfully());
    EXPECT_TRUE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
}

TEST_F(NetworkManagerTest, ExitResetsTheRelayKeysAndGoesHomeEvenWithoutARoom) {
    for (bool withRoom : {false, true}) {
        SCOPED_TRACE(withRoom);
        h.LoadScene("LudoGame");
        // Loading "LudoGame" is itself recorded. The list is cleared so that the only entry left
        // to find is the one made by the exit.
        scenesLoaded.clear();
        if (withRoom) {
            auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
            ASSERT_TRUE(room);
            // A failing leave is the harder case: the player must still reach "Home" and the keys
            // must still be reset.
            server->LastRoom()->SetLeaveMode(ServerRoom::LeaveMode::Fail);
        }
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetInt("RECONNECT_REQUESTED", 1);
        Prefs::SetString("LAST_ROOM", "relay-7");
        Prefs::SetString("LAST_GAME_SCENE", "carrom");
        auto exit = net->ExitToHomeAsync();
        ASSERT_TRUE(h.RunUntil([&] { return exit.IsCompleted() && !scenesLoaded.empty(); }, 60));
        EXPECT_EQ(scenesLoaded, std::vector<std::string>{"Home"});
        // The default of -1 tells a key that was set to 0 from one that was deleted, which would
        // read as -1.
        EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
        EXPECT_EQ(Prefs::GetInt("RECONNECT_REQUESTED", -1), 0);
        EXPECT_FALSE(Prefs::HasKey("LAST_ROOM"));
        EXPECT_FALSE(Prefs::HasKey("LAST_GAME_SCENE"));
        EXPECT_EQ(net->LudoRoom, nullptr);
    }
}

TEST_F(NetworkManagerTest, AServerCloseDuringTheMatchClearsTheRoomOnTheNextFrame) {
    auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(room);
    StoreKeys(room);
    Prefs::SetString(ColyseusMode::PrefsMatchTicket, "T-1");
    Prefs::SetInt("IN_MATCH", 1);
    server->LastRoom()->Close(4002);
    // The close only queues the clean-up, so until the next frame the room is still held.
    EXPECT_EQ(net->LudoRoom, room);
    h.Step();  // the leave event queues the clean-up; the frame's drain runs it
    EXPECT_EQ(net->LudoRoom, nullptr);
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectToken));
    EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
    EXPECT_EQ(Prefs::GetString(ColyseusMode::PrefsMatchTicket), "T-1");
}

TEST_F(NetworkManagerTest, ALeftRoomThatIsNoLongerHeldChangesNothing) {
    auto old = JoinDirect(h, net, JoinOutcome::Accept(), server);
    auto* oldServerRoom = server->LastRoom();
    // A join leaves the held room first, as an earlier test shows. Dropping the old room by hand
    // keeps it open on the server, so that its close can arrive after the new room is held.
    net->LudoRoom = nullptr;  // as a cancel does before it leaves
    auto current = JoinDirect(h, net, JoinOutcome::Accept(), server);
    StoreKeys(current);
    Prefs::SetInt("MATCHMAKING_ACTIVE", 1);
    // The late close belongs to the old room. If the handler did not compare it with the held one,
    // it would drop the current room and delete its keys.
    oldServerRoom->Close();
    h.Frames(2);
    EXPECT_EQ(net->LudoRoom, current);
    EXPECT_TRUE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE"), 1);
}

// ---- reconnect ----

TEST_F(NetworkManagerTest, ReconnectWithTheStoredRoomAndToken) {
    auto room = JoinDirect(h, net, JoinOutcome::Accept().WithState(R"({"phase":"playing","turnSeat":1})"), server);
    ASSERT_TRUE(room);
    StoreKeys(room);
    auto* sr = server->LastRoom();
    // Dropping the connections, unlike leaving or closing the room, keeps the seat open to the
    // stored token.
    sr->DropConnections();
    h.Step();
    net->LudoRoom = nullptr;  // the match scene started without a room

    auto t = net->ReconnectLudoAsync();
    ASSERT_TRUE(h.RunUntil([&] { return t.IsCompleted(); }, 30));
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    auto back = t.Result();
    ASSERT_TRUE(back);
    EXPECT_EQ(net->LudoRoom, back);
    EXPECT_EQ(back->Id(), room->Id());
    ASSERT_TRUE(back->State());
    EXPECT_EQ(back->State()->turnSeat, 1);
    ASSERT_EQ(server->reconnects().size(), 1u);
    EXPECT_EQ(server->reconnects()[0].token,
              (platform::ReconnectionToken{room->Id(), room->ReconnectionToken()->token}));
    // The reconnect sends the token the client was given at the earlier join, as no new one is
    // passed in.
    EXPECT_EQ(server->reconnects()[0].authToken, "jwt-abc");

    // The rejoined room is watched like a joined one.
    sr->Close();
    h.Frames(2);
    EXPECT_EQ(net->LudoRoom, nullptr);
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
}

TEST_F(NetworkManagerTest, ReconnectGivesNothingWithoutAClientOrAKeyAndFailsOnARefusedToken) {
    // A fresh run with keys from an earlier one: no client, no attempt.
    Prefs::SetString(ColyseusMode::PrefsReconnectRoom, "room-x");
    Prefs::SetString(ColyseusMode::PrefsReconnectToken, "tok-x");
    auto early = net->ReconnectLudoAsync();
    ASSERT_TRUE(early.IsCompletedSuccessfully());
    EXPECT_EQ(early.Result(), nullptr);

    // This join creates the client, so from here on only the missing token can be what prevents an
    // attempt. The room key stored above is still there.
    auto room = JoinDirect(h, net, JoinOutcome::Accept(), server);
    ASSERT_TRUE(room);
    Prefs::DeleteKey(ColyseusMode::PrefsReconnectToken);
    auto idOnly = net->ReconnectLudoAsync();
    ASSERT_TRUE(idOnly.IsCompletedSuccessfully());
    EXPECT_EQ(idOnly.Result(), nullptr);
    EXPECT_TRUE(server->reconnects().empty());
    EXPECT_EQ(net->LudoRoom, room);  // untouched

    // With a room held it is left first; its token is then spent.
    StoreKeys(room);
    // Leaving the held room uses up the token that was just stored, so the server refuses it. The
    // task fails with the server's words, and no room is held afterwards.
    auto refused = net->ReconnectLudoAsync();
    ASSERT_TRUE(h.RunUntil([&] { return refused.IsCompleted(); }, 30));
    ASSERT_TRUE(refused.IsFaulted());
    EXPECT_EQ(refused.Error(), "Reconnection token is invalid or expired.");
    EXPECT_EQ(server->LastRoom()->leaves().size(), 1u);
    EXPECT_EQ(net->LudoRoom, nullptr);
}

}  // namespace
}  // namespace orvistar::testing
