/*
 * Drives three relay clients, one per device, through connecting, joining rooms, properties,
 * events, remote calls and scene loads, and compares what each one saw with exact expectations.
 * The tests share one rhythm: make a request, call Settle so that frames pass and the answers
 * arrive, then check the recorded lines and events or the client's own view of its room. A request
 * that returns true has only been accepted; its outcome shows after the Settle. Device i connects
 * as user "u" plus i, and in a room seated in device order it is actor i + 1, so device 0 starts
 * as the master. Since the expected texts, codes and generated room names are compared literally,
 * a backend has to match them to the letter.
 */
#pragma once
// The relay's semantics as a table of tests that any relay service must
// pass: the in-process hub (tests/platform) and the network relay against
// the real server (tests/integration) instantiate it with their backend.
// Include from exactly one file of a test program, then:
//
//   INSTANTIATE_TEST_SUITE_P(Hub, RelaySemantics, ::testing::Values(relaytest::Backend{"Hub", MakeHub}),
//                            relaytest::BackendName);
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/relay_client.h"
#include "tests/support/harness.h"
#include "tests/support/relay_clients.h"

namespace relaytest {

// A new fixture object is built for each test and backend, so no room or recorded line carries
// over from one test to the next. The protected base lets the test bodies use C, R, Settle and the
// other helpers unqualified.
class RelaySemantics : public ::testing::TestWithParam<Backend>, protected RelayClients {
protected:
    void SetUp() override {
        std::string why;
        // A backend that cannot start skips the test with its reason instead of failing it;
        // GTEST_SKIP in SetUp also keeps the body from running.
        if (!Start(GetParam().make(devices), why)) GTEST_SKIP() << why;
    }
    // GoogleTest calls TearDown after a skipped SetUp too, so Stop has to cope with a Start that
    // returned false.
    void TearDown() override { Stop(); }
};

// The state is checked before any frame has passed and again after one: Connect must not report
// back from inside the call, so callers can finish their own setup first.
TEST_P(RelaySemantics, ConnectsUnderTheUserIdAndAnswersOnlyOnALaterFrame) {
    ASSERT_TRUE(C(0).Connect());
    EXPECT_FALSE(C(0).IsConnectedAndReady());
    EXPECT_TRUE(R(0).lines.empty());
    Settle(1);
    EXPECT_TRUE(C(0).IsConnectedAndReady());
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"master server"}));
    EXPECT_EQ(C(0).ConnectionUserId(), "u0");
    EXPECT_FALSE(C(0).Connect()) << "already connected";
    EXPECT_GT(C(0).ServerTime(), 0.0);
}

TEST_P(RelaySemantics, EventsReachTheReceiversTheSenderChose) {
    SeatAll();
    struct Case {
        const char* what;
        int from;
        RelayEventOptions options;
        std::set<int> devicesReached;
    };
    // Actor numbers are one above device indices. In the last row device 0 lists actor 3, so only
    // device 2 is reached, although the receivers say All: the list takes precedence over the
    // group.
    const Case cases[] = {
        {"others", 1, {RelayReceivers::Others, {}, true}, {0, 2}},
        {"all, the sender included", 1, {RelayReceivers::All, {}, true}, {0, 1, 2}},
        {"master from a member", 2, {RelayReceivers::MasterClient, {}, true}, {0}},
        {"master from the master", 0, {RelayReceivers::MasterClient, {}, true}, {0}},
        {"listed actors", 0, {RelayReceivers::All, {3}, true}, {2}},
    };
    // One value of each of several kinds, nested, so the comparison below covers the whole round
    // trip. The fractions 1.5, 0.25 and -2.0 are exact in binary, which makes plain equality
    // sound.
    const RelayValue content(RelayArray{std::string("x"), 7, 1.5f, engine::Vector2{0.25f, -2.0f},
                                        std::vector<std::int32_t>{1, 2}, RelayProps{{"k", RelayValue(true)}}});
    for (const auto& c : cases) {
        // Without this, events of the previous case would count as reached devices here.
        for (auto& r : recorders) r.events.clear();
        ASSERT_TRUE(C(c.from).RaiseEvent(42, content, c.options)) << c.what;
        Settle();
        std::set<int> reached;
        for (int i = 0; i < devices.size(); ++i)
            if (!R(i).events.empty()) {
                reached.insert(i);
                EXPECT_EQ(R(i).events.size(), 1u) << c.what;
                EXPECT_EQ(R(i).events[0].sender, c.from + 1) << c.what << ": the sender's actor is stamped";
                EXPECT_EQ(R(i).events[0].content, content) << c.what << ": " << R(i).events[0].content.ToString();
            }
        EXPECT_EQ(reached, c.devicesReached) << c.what;
    }
}

// Device 2 does the random joins while devices 0 and 1 stay in "old" and "new", each with one of
// its two seats free.
TEST_P(RelaySemantics, RandomJoinsFillTheOldestMatchingOpenRoomElseCreate) {
    ConnectAll();
    auto keyed = [](const char* key, int seats) {
        RelayRoomOptions o = Seats(seats);
        o.customRoomProperties = {{"m", RelayValue(key)}};
        return o;
    };
    ASSERT_TRUE(C(0).CreateRoom("old", keyed("K", 2)));
    // Settling between the two creations fixes which room is the older one, which the third case
    // depends on.
    Settle();
    ASSERT_TRUE(C(1).CreateRoom("new", keyed("K", 2)));
    Settle();
    struct Case {
        const char* what;
        RelayProps expected;
        int seats;
        std::string joined;
    };
    // The first two cases match nothing and create a room, named by a running count, so their
    // order matters. Key K with 4 seats misses both K rooms because those have 2: the seat count
    // has to match as well as the properties.
    const Case cases[] = {
        {"other key", {{"m", RelayValue("L")}}, 2, "room-1"},
        {"other seat count", {{"m", RelayValue("K")}}, 4, "room-2"},
        {"match: the oldest", {{"m", RelayValue("K")}}, 2, "old"},
    };
    for (const auto& c : cases) {
        // Rooms created on a miss carry the key "Z", so they cannot match the K or L asked for by
        // another case.
        ASSERT_TRUE(
            C(2).JoinRandomOrCreateRoom(c.expected, static_cast<std::uint8_t>(c.seats), "", keyed("Z", c.seats)))
            << c.what;
        Settle();
        ASSERT_TRUE(C(2).InRoom()) << c.what;
        EXPECT_EQ(C(2).CurrentRoom()->name, c.joined) << c.what;
        // Leaving for good frees the seat. After the third case "old" again has one free, so below
        // it can be passed over only because it is closed.
        C(2).LeaveRoom(false);
        Settle();
    }
    // A closed room is passed over.
    C(0).SetRoomOpen(false);
    Settle();
    C(2).JoinRandomOrCreateRoom({{"m", RelayValue("K")}}, 2, "", keyed("K", 2));
    Settle();
    ASSERT_TRUE(C(2).InRoom());
    EXPECT_EQ(C(2).CurrentRoom()->name, "new");
}

// Device 1 takes the second of two seats, so the room is full for device 2, which makes all the
// failing requests.
TEST_P(RelaySemantics, JoinFailuresAreReportedWithACode) {
    ConnectAll();
    C(0).CreateRoom("r", Seats(2));
    Settle();
    C(1).JoinRoom("r");
    Settle();
    struct Case {
        const char* what;
        std::function<bool(RelayClient&)> request;
        std::string line;
    };
    // The last row differs from a full room: a rejoin looks for an inactive seat held for this
    // user, and u2 never had one in "r".
    const Case cases[] = {
        {"full", [](RelayClient& c) { return c.JoinRoom("r"); }, "join failed 2 Room r is full."},
        {"missing", [](RelayClient& c) { return c.JoinRoom("nope"); }, "join failed 4 No room named nope."},
        {"name taken", [](RelayClient& c) { return c.CreateRoom("r", Seats(2)); },
         "create failed 1 A room named r exists."},
        {"no seat to take back", [](RelayClient& c) { return c.RejoinRoom("r"); },
         "join failed 6 No inactive seat of u2 in r."},
    };
    for (const auto& c : cases) {
        R(2).lines.clear();
        ASSERT_TRUE(c.request(C(2))) << c.what;
        Settle();
        // The whole list is compared, so a failure must give exactly one line and no second report
        // of reaching the master server.
        EXPECT_EQ(R(2).lines, (std::vector<std::string>{c.line})) << c.what;
        EXPECT_TRUE(C(2).IsConnectedAndReady()) << c.what << ": back on the master server";
    }
}

// Leaving with true keeps the seat as inactive. Actor 1 goes, and of the active actors 2 and 3 the
// lower becomes master; members hear of the departure before they hear of the new master.
TEST_P(RelaySemantics, TheMasterLeavingHandsTheRoomToTheLowestActivePlayer) {
    SeatAll();
    EXPECT_TRUE(C(0).IsMasterClient());
    ASSERT_TRUE(C(0).LeaveRoom(true));
    Settle();
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"left room", "master server"}));
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{"gone 1 inactive", "new master 2"}));
    EXPECT_EQ(R(2).lines, (std::vector<std::string>{"gone 1 inactive", "new master 2"}));
    EXPECT_TRUE(C(1).IsMasterClient());
    ASSERT_EQ(C(1).CurrentRoom()->playerCount(), 3) << "an inactive seat still counts";
    EXPECT_TRUE(C(1).CurrentRoom()->Player(1)->isInactive);

    ASSERT_TRUE(C(0).RejoinRoom("r"));
    Settle();
    EXPECT_EQ(C(0).LocalPlayer().actorNumber, 1) << "the same actor number comes back";
    // Coming back restores the seat but not the role: device 1 stays master even though actor 1 is
    // the lower number.
    EXPECT_FALSE(C(0).IsMasterClient());
    EXPECT_TRUE(R(1).Has("entered 1"));
    EXPECT_FALSE(C(1).CurrentRoom()->Player(1)->isInactive);
}

TEST_P(RelaySemantics, InactiveSeatsAndEmptyRoomsLiveForTheirTimeToLive) {
    // Times with room for a busy machine when the clock is real.
    SeatAll(Seats(4, 2500, 4000));
    C(2).LeaveRoom(true);
    Settle();
    // 3.0 seconds outlast the 2500 ms an inactive seat is kept, so the seat is given up and the
    // rejoin fails with code 6, while the room itself lives on.
    RunFor(3.0);
    Settle();
    EXPECT_TRUE(R(0).Has("gone 3 for good"));
    ASSERT_TRUE(C(2).RejoinRoom("r"));
    Settle();
    EXPECT_TRUE(R(2).Has("join failed 6 No inactive seat of u2 in r."));

    // Both remaining players go inactive. A room counts as empty when nobody in it is active, even
    // while seats are still held.
    C(0).LeaveRoom(true);
    C(1).LeaveRoom(true);
    Settle();
    // 0.3 seconds are well inside both the seat's 2500 ms and the empty room's 4000 ms.
    RunFor(0.3);
    ASSERT_TRUE(C(0).RejoinRoom("r"));
    Settle();
    EXPECT_TRUE(C(0).InRoom()) << "the room outlives its players for a while";
    C(0).LeaveRoom(true);
    Settle();
    // 4.8 seconds pass the room's 4000 ms. The expected code is 4, no such room, rather than 6,
    // which would mean that only the seat had expired.
    RunFor(4.8);
    C(0).RejoinRoom("r");
    Settle();
    EXPECT_TRUE(R(0).Has("join failed 4 No room named r.")) << "gone once empty for its time";
}

TEST_P(RelaySemantics, PropertiesReachEveryMemberWithWhatChanged) {
    ConnectAll();
    C(0).SetLocalPlayerProperties({{"pid", RelayValue("p0")}});
    RelayRoomOptions o = Seats(4);
    o.customRoomProperties = {{"pc", RelayValue(10)}, {"keep", RelayValue(true)}};
    C(0).CreateRoom("r", o);
    Settle();
    C(1).JoinRoom("r");
    Settle();
    EXPECT_EQ(C(1).CurrentRoom()->Player(1)->customProperties.at("pid"), RelayValue("p0"))
        << "properties set before the join were sent with it";
    R(0).lines.clear();
    R(1).lines.clear();

    // One write changes a key, removes one and adds one: a null value deletes its key, but is
    // still reported as null to the members.
    C(1).SetRoomProperties({{"pc", RelayValue(20)}, {"keep", RelayValue()}, {"new", RelayValue("x")}});
    EXPECT_EQ(C(1).CurrentRoom()->customProperties.at("pc"), RelayValue(10)) << "applied when echoed";
    Settle();
    // The keys appear in sorted order, not in the order of the write.
    const std::string line = "room props {keep: null, new: \"x\", pc: 20}";
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{line}));
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{line}));
    EXPECT_FALSE(C(0).CurrentRoom()->customProperties.contains("keep"));

    // Device 0 writes to actor 2, which is device 1: a member may set another player's properties,
    // and the owner sees them as its own.
    C(0).SetPlayerProperties(2, {{"inactive_ludo", RelayValue(true)}});
    Settle();
    EXPECT_TRUE(R(1).Has("player 2 props {inactive_ludo: true}"));
    EXPECT_EQ(C(1).LocalPlayer().customProperties.at("inactive_ludo"), RelayValue(true));
}

TEST_P(RelaySemantics, MasterOnlyRoomPropertiesAreTakenFromTheMasterAlone) {
    ConnectAll();
    RelayRoomOptions o = Seats(4);
    o.masterOnlyProperties = {"matchEnded"};
    C(0).CreateRoom("r", o);
    Settle();
    C(1).JoinRoom("r");
    Settle();
    R(0).lines.clear();
    // A write naming a master-only key is dropped whole; the next one, in
    // the same order from the same sender, shows the first was handled.
    C(1).SetRoomProperties({{"matchEnded", RelayValue(true)}, {"pause", RelayValue(2)}});
    C(1).SetRoomProperties({{"pause", RelayValue(1)}});
    Settle();
    // Filtering out just the forbidden key would have left a line with pause: 2 before this one.
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"room props {pause: 1}"}));
    EXPECT_FALSE(C(0).CurrentRoom()->customProperties.contains("matchEnded"));

    C(0).SetRoomProperties({{"matchEnded", RelayValue(true)}});
    Settle();
    EXPECT_TRUE(R(1).Has("room props {matchEnded: true}"));
    // The master's successor may write them.
    C(0).LeaveRoom(true);
    Settle();
    ASSERT_TRUE(C(1).IsMasterClient());
    C(1).SetRoomProperties({{"matchEnded", RelayValue(false)}});
    Settle();
    EXPECT_EQ(C(1).CurrentRoom()->customProperties.at("matchEnded"), RelayValue(false));
}

TEST_P(RelaySemantics, TheLobbyListsVisibleRoomsWithOnlyTheirListedProperties) {
    ConnectAll();
    RelayRoomOptions listed = Seats(2);
    listed.customRoomProperties = {{"m", RelayValue("K")}, {"pc", RelayValue(5)}};
    listed.propertiesListedInLobby = {"m"};
    RelayRoomOptions hidden = Seats(2);
    hidden.isVisible = false;
    C(0).CreateRoom("listed", listed);
    C(1).CreateRoom("hidden", hidden);
    Settle();
    C(2).JoinLobby();
    Settle();
    EXPECT_TRUE(R(2).Has("lobby"));
    ASSERT_EQ(C(2).RoomList().size(), 1u);
    // One player of two seats, open, and only "m": "pc" was not named for the lobby and must not
    // appear.
    EXPECT_EQ(C(2).RoomList()[0], (RelayRoomListing{"listed", 1, 2, true, {{"m", RelayValue("K")}}}));

    C(0).SetRoomOpen(false);
    Settle();
    ASSERT_EQ(C(2).RoomList().size(), 1u);
    EXPECT_FALSE(C(2).RoomList()[0].isOpen) << "the lobby hears of changes";
    C(2).JoinRoom("hidden");
    Settle();
    ASSERT_TRUE(C(2).InRoom());
    EXPECT_EQ(C(2).CurrentRoom()->name, "hidden") << "a hidden room is joined by its name";
    // Entering a room ends the lobby membership.
    EXPECT_FALSE(C(2).InLobby());
}

TEST_P(RelaySemantics, RemoteCallsRunOnTheirViewAndBufferedOnesReachLaterJoiners) {
    ConnectAll();
    // Declared before the subscriptions so that it outlives them, since their handlers write into
    // it by reference.
    std::vector<std::vector<std::string>> seen(3);
    std::vector<engine::Subscription> views;
    for (int i = 0; i < 3; ++i)
        views.push_back(C(i).RegisterView(7, [this, &seen, i](const RelayRpc& rpc) {
            ++calls;
            seen[static_cast<size_t>(i)].push_back(rpc.method + " " + RelayValue(rpc.args).ToString() + " by " +
                                                   std::to_string(rpc.sender));
        }));
    C(0).CreateRoom("r", Seats(3));
    Settle();
    C(1).JoinRoom("r");
    Settle();
    // AllBuffered does three things checked in turn: it runs on the sender inside the call, on the
    // others after a Settle, and on later joiners as a replay that still names actor 1 as sender.
    ASSERT_TRUE(C(0).Rpc(7, "SetTurn", RpcTarget::AllBuffered, {RelayValue(2)}));
    EXPECT_EQ(seen[0], (std::vector<std::string>{"SetTurn [2] by 1"})) << "runs on the sender at once";
    EXPECT_TRUE(seen[1].empty());
    Settle();
    EXPECT_EQ(seen[1], seen[0]);
    C(0).Rpc(7, "SyncScore", RpcTarget::Others, {RelayValue(1), RelayValue(0)});
    C(1).Rpc(7, "RequestState", RpcTarget::MasterClient, {RelayValue(2)});
    Settle();
    EXPECT_EQ(seen[0].back(), "RequestState [2] by 2");
    EXPECT_EQ(seen[1].back(), "SyncScore [1, 0] by 1");

    C(2).JoinRoom("r");
    Settle();
    EXPECT_EQ(seen[2], (std::vector<std::string>{"SetTurn [2] by 1"})) << "only the buffered call is replayed";
    C(0).RemoveOwnBufferedRpcs();
    // The removal has to reach the relay before device 2 joins again, or the call could still be
    // replayed.
    Settle();
    C(2).LeaveRoom(false);
    Settle();
    C(2).JoinRoom("r");
    Settle();
    EXPECT_EQ(seen[2].size(), 1u) << "a removed call is not replayed";

    // With its view gone, device 1 must drop the call and log it. Its count stays at 2, SetTurn
    // and SyncScore from before.
    views[1].Reset();
    engine::LogCapture log;
    C(0).Rpc(7, "SetTurn", RpcTarget::Others, {RelayValue(1)});
    Settle();
    EXPECT_EQ(seen[1].size(), 2u);
    EXPECT_TRUE(log.Contains("unknown view 7"));
}

TEST_P(RelaySemantics, TheMastersSceneLoadReachesMembersAndLaterJoinersBeforeWhatFollows) {
    // Scenes are registered per device, and syncing is switched on before connecting, so it
    // already holds when the first room is joined.
    for (int i = 0; i < 3; ++i)
        devices[i].On([&, i] {
            engine::SceneManager::RegisterScene("carrom", [] {});
            C(i).SetAutomaticallySyncScene(true);
        });
    ConnectAll();
    C(0).CreateRoom("r", Seats(3));
    Settle();
    C(1).JoinRoom("r");
    Settle();
    // The load and the event go out without a frame between them, so members have to handle them
    // in the order sent.
    ASSERT_TRUE(C(0).LoadLevel("carrom"));
    C(0).RaiseEvent(174, RelayValue(), {RelayReceivers::All, {}, true});
    Settle();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(devices[i].On([] { return engine::SceneManager::GetActiveScene().name(); }), "carrom") << i;
    EXPECT_EQ(R(1).events.size(), 1u) << "the event after the load waited for the new scene";
    C(2).JoinRoom("r");
    Settle();
    // Device 2 was not in the room when the load was sent, so the scene must come to it with the
    // join. The active scene is read inside On because it belongs to that device's runtime.
    EXPECT_EQ(devices[2].On([] { return engine::SceneManager::GetActiveScene().name(); }), "carrom");
}

}  // namespace relaytest
