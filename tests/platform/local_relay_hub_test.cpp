#include "platform/local_relay_hub.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"

using namespace orvistar::platform;

namespace {

// Writes what a client is told as short lines.
struct Recorder : RelayCallbacks {
    std::vector<std::string> lines;
    std::vector<RelayEvent> events;
    void OnConnectedToMaster() override { lines.push_back("master server"); }
    void OnDisconnected(RelayDisconnectCause c) override {
        lines.push_back(std::string("disconnected ") + RelayDisconnectCauseName(c));
    }
    void OnJoinedLobby() override { lines.push_back("lobby"); }
    void OnCreatedRoom() override { lines.push_back("created"); }
    void OnJoinedRoom() override { lines.push_back("joined"); }
    void OnCreateRoomFailed(int code, const std::string& m) override {
        lines.push_back("create failed " + std::to_string(code) + " " + m);
    }
    void OnJoinRoomFailed(int code, const std::string& m) override {
        lines.push_back("join failed " + std::to_string(code) + " " + m);
    }
    void OnJoinRandomFailed(int code, const std::string& m) override {
        lines.push_back("random failed " + std::to_string(code) + " " + m);
    }
    void OnLeftRoom() override { lines.push_back("left room"); }
    void OnPlayerEnteredRoom(const RelayPlayer& p) override { lines.push_back("entered " + std::to_string(p.actorNumber)); }
    void OnPlayerLeftRoom(const RelayPlayer& p) override {
        lines.push_back("gone " + std::to_string(p.actorNumber) + (p.isInactive ? " inactive" : " for good"));
    }
    void OnMasterClientSwitched(const RelayPlayer& p) override { lines.push_back("new master " + std::to_string(p.actorNumber)); }
    void OnRoomPropertiesUpdate(const RelayProps& changed) override {
        lines.push_back("room props " + RelayValue(changed).ToString());
    }
    void OnPlayerPropertiesUpdate(const RelayPlayer& p, const RelayProps& changed) override {
        lines.push_back("player " + std::to_string(p.actorNumber) + " props " + RelayValue(changed).ToString());
    }
    void OnEvent(const RelayEvent& e) override {
        events.push_back(e);
        lines.push_back("event " + std::to_string(e.code) + " from " + std::to_string(e.sender));
    }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

RelayRoomOptions Seats(int n, int playerTtlMs = 180000, int emptyTtlMs = 180000) {
    RelayRoomOptions o;
    o.maxPlayers = static_cast<std::uint8_t>(n);
    o.playerTtlMs = playerTtlMs;
    o.emptyRoomTtlMs = emptyTtlMs;
    return o;
}

class RelayHubTest : public ::testing::Test {
protected:
    explicit RelayHubTest(int count = 3) : devices(count) {
        hub = devices[0].On([] { return LocalRelayHub::Create(); });
        recorders.resize(static_cast<size_t>(count));
        for (int i = 0; i < count; ++i)
            devices[i].On([&, i] {
                hub->Install();
                auto& c = RelayClientOfRuntime();
                c.SetUserId("u" + std::to_string(i));
                c.SetNickName("n" + std::to_string(i));
                c.AddCallbackTarget(&recorders[static_cast<size_t>(i)]);
            });
    }
    RelayClient& C(int i) {
        return devices[i].On([]() -> RelayClient& { return RelayClientOfRuntime(); });
    }
    Recorder& R(int i) { return recorders[static_cast<size_t>(i)]; }
    void Settle(int frames = 3) { devices.Frames(frames); }
    void ConnectAll() {
        for (int i = 0; i < devices.size(); ++i) C(i).Connect();
        Settle();
    }
    // Device 0 creates "r" with `options`, the others join it, in order.
    void SeatAll(RelayRoomOptions options = Seats(4)) {
        ConnectAll();
        ASSERT_TRUE(C(0).CreateRoom("r", options));
        Settle();
        for (int i = 1; i < devices.size(); ++i) {
            ASSERT_TRUE(C(i).JoinRoom("r"));
            Settle();
        }
        for (auto& r : recorders) r.lines.clear();
    }

    testsupport::Devices devices;
    std::shared_ptr<LocalRelayHub> hub;
    std::vector<Recorder> recorders;
};

TEST_F(RelayHubTest, ConnectsUnderTheUserIdAndAnswersOnlyOnALaterFrame) {
    ASSERT_TRUE(C(0).Connect());
    EXPECT_FALSE(C(0).IsConnectedAndReady());
    EXPECT_TRUE(R(0).lines.empty());
    Settle(1);
    EXPECT_TRUE(C(0).IsConnectedAndReady());
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"master server"}));
    EXPECT_EQ(C(0).ConnectionUserId(), "u0");
    EXPECT_EQ(hub->ConnectionUserId(0), "u0");
    EXPECT_FALSE(C(0).Connect()) << "already connected";
}

TEST_F(RelayHubTest, EventsReachTheReceiversTheSenderChose) {
    SeatAll();
    struct Case {
        const char* what;
        int from;
        RelayEventOptions options;
        std::set<int> devicesReached;
    };
    const Case cases[] = {
        {"others", 1, {RelayReceivers::Others, {}, true}, {0, 2}},
        {"all, the sender included", 1, {RelayReceivers::All, {}, true}, {0, 1, 2}},
        {"master from a member", 2, {RelayReceivers::MasterClient, {}, true}, {0}},
        {"master from the master", 0, {RelayReceivers::MasterClient, {}, true}, {0}},
        {"listed actors", 0, {RelayReceivers::All, {3}, true}, {2}},
    };
    for (const auto& c : cases) {
        for (auto& r : recorders) r.events.clear();
        ASSERT_TRUE(C(c.from).RaiseEvent(42, RelayValue(RelayArray{std::string("x"), 7}), c.options)) << c.what;
        Settle();
        std::set<int> reached;
        for (int i = 0; i < devices.size(); ++i)
            if (!R(i).events.empty()) {
                reached.insert(i);
                EXPECT_EQ(R(i).events.size(), 1u) << c.what;
                EXPECT_EQ(R(i).events[0].sender, c.from + 1) << c.what << ": the sender's actor is stamped";
                EXPECT_EQ(R(i).events[0].content.ToString(), "[\"x\", 7]") << c.what;
            }
        EXPECT_EQ(reached, c.devicesReached) << c.what;
    }
    auto raised = hub->Requests(LocalRelayHub::Kind::Event);
    ASSERT_EQ(raised.size(), 5u);
    EXPECT_EQ(raised[1].to, "all");
    EXPECT_EQ(raised[4].to, "target:3");
    EXPECT_EQ(raised[2].actor, 3);
}

TEST_F(RelayHubTest, RandomJoinsFillTheOldestMatchingOpenRoomElseCreate) {
    ConnectAll();
    auto keyed = [](const char* key, int seats) {
        RelayRoomOptions o = Seats(seats);
        o.customRoomProperties = {{"m", RelayValue(key)}};
        return o;
    };
    ASSERT_TRUE(C(0).CreateRoom("old", keyed("K", 2)));
    Settle();
    ASSERT_TRUE(C(1).CreateRoom("new", keyed("K", 2)));
    Settle();
    struct Case {
        const char* what;
        RelayProps expected;
        int seats;
        std::string joined;
    };
    const Case cases[] = {
        {"other key", {{"m", RelayValue("L")}}, 2, "room-1"},
        {"other seat count", {{"m", RelayValue("K")}}, 4, "room-2"},
        {"match: the oldest", {{"m", RelayValue("K")}}, 2, "old"},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(C(2).JoinRandomOrCreateRoom(c.expected, static_cast<std::uint8_t>(c.seats), "", keyed("Z", c.seats)))
            << c.what;
        Settle();
        ASSERT_TRUE(C(2).InRoom()) << c.what;
        EXPECT_EQ(C(2).CurrentRoom()->name, c.joined) << c.what;
        C(2).LeaveRoom(false);
        Settle();
    }
    // A closed room is passed over.
    C(0).SetRoomOpen(false);
    Settle();
    C(2).JoinRandomOrCreateRoom({{"m", RelayValue("K")}}, 2, "", keyed("K", 2));
    Settle();
    EXPECT_EQ(C(2).CurrentRoom()->name, "new");
}

TEST_F(RelayHubTest, JoinFailuresAreReportedWithACode) {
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
    const Case cases[] = {
        {"full", [](RelayClient& c) { return c.JoinRoom("r"); }, "join failed 2 Room r is full."},
        {"missing", [](RelayClient& c) { return c.JoinRoom("nope"); }, "join failed 4 No room named nope."},
        {"name taken", [](RelayClient& c) { return c.CreateRoom("r", Seats(2)); }, "create failed 1 A room named r exists."},
        {"no seat to take back", [](RelayClient& c) { return c.RejoinRoom("r"); }, "join failed 6 No inactive seat of u2 in r."},
    };
    for (const auto& c : cases) {
        R(2).lines.clear();
        ASSERT_TRUE(c.request(C(2))) << c.what;
        Settle();
        EXPECT_EQ(R(2).lines, (std::vector<std::string>{c.line})) << c.what;
        EXPECT_TRUE(C(2).IsConnectedAndReady()) << c.what << ": back on the master server";
    }
}

TEST_F(RelayHubTest, TheMasterLeavingHandsTheRoomToTheLowestActivePlayer) {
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
    EXPECT_FALSE(C(0).IsMasterClient());
    EXPECT_TRUE(R(1).Has("entered 1"));
    EXPECT_FALSE(C(1).CurrentRoom()->Player(1)->isInactive);
}

TEST_F(RelayHubTest, InactiveSeatsAndEmptyRoomsLiveForTheirTimeToLive) {
    SeatAll(Seats(4, 5000, 8000));
    C(2).LeaveRoom(true);
    Settle();
    devices.RunFor(5.1);
    EXPECT_TRUE(R(0).Has("gone 3 for good"));
    ASSERT_TRUE(C(2).RejoinRoom("r"));
    Settle();
    EXPECT_TRUE(R(2).Has("join failed 6 No inactive seat of u2 in r."));

    C(0).LeaveRoom(true);
    C(1).LeaveRoom(true);
    Settle();
    devices.RunFor(7.5);
    EXPECT_TRUE(hub->Room("r"));
    devices.RunFor(1.0);
    EXPECT_FALSE(hub->Room("r")) << "gone once empty for 8 s";
    C(0).RejoinRoom("r");
    Settle();
    EXPECT_TRUE(R(0).Has("join failed 4 No room named r."));
}

TEST_F(RelayHubTest, PropertiesReachEveryMemberWithWhatChanged) {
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

    C(1).SetRoomProperties({{"pc", RelayValue(20)}, {"keep", RelayValue()}, {"new", RelayValue("x")}});
    EXPECT_EQ(C(1).CurrentRoom()->customProperties.at("pc"), RelayValue(10)) << "applied when echoed";
    Settle();
    const std::string line = "room props {keep: null, new: \"x\", pc: 20}";
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{line}));
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{line}));
    EXPECT_FALSE(C(0).CurrentRoom()->customProperties.contains("keep"));

    C(0).SetPlayerProperties(2, {{"inactive_ludo", RelayValue(true)}});
    Settle();
    EXPECT_TRUE(R(1).Has("player 2 props {inactive_ludo: true}"));
    EXPECT_EQ(C(1).LocalPlayer().customProperties.at("inactive_ludo"), RelayValue(true));
}

TEST_F(RelayHubTest, TheLobbyListsVisibleRoomsWithOnlyTheirListedProperties) {
    ConnectAll();
    RelayRoomOptions listed = Seats(2);
    listed.customRoomProperties = {{"m", RelayValue("K")}, {"pc", RelayValue(5)}};
    listed.propertiesListedInLobby = {"m"};
    RelayRoomOptions hidden = Seats(2);
    hidden.isVisible = false;
    C(0).CreateRoom("listed", listed);
    C(1).CreateRoom("hidden", hidden);
    C(2).JoinLobby();
    Settle();
    ASSERT_EQ(C(2).RoomList().size(), 1u);
    EXPECT_EQ(C(2).RoomList()[0], (RelayRoomListing{"listed", 1, 2, true, {{"m", RelayValue("K")}}}));

    C(0).SetRoomOpen(false);
    Settle();
    EXPECT_FALSE(C(2).RoomList()[0].isOpen) << "the lobby hears of changes";
    C(2).JoinRoom("hidden");
    Settle();
    EXPECT_EQ(C(2).CurrentRoom()->name, "hidden") << "a hidden room is joined by its name";
    EXPECT_FALSE(C(2).InLobby());
}

TEST_F(RelayHubTest, TheBackgroundKeepsTheConnectionOnlyForTheKeepAlive) {
    SeatAll();
    C(1).SetKeepAliveInBackground(30);
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(true); });
    devices.RunFor(29);
    EXPECT_TRUE(hub->Connected(1));
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(false); });
    Settle();
    EXPECT_TRUE(R(1).lines.empty());

    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(true); });
    devices.RunFor(30.1);
    EXPECT_FALSE(hub->Connected(1));
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"gone 2 inactive"}));
    EXPECT_TRUE(R(1).lines.empty()) << "nothing is delivered while the app is paused";
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(false); });
    Settle();
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{"disconnected BackgroundTimeout"}));
    EXPECT_FALSE(C(1).InRoom());
}

TEST_F(RelayHubTest, ACutNetworkEndsAfterTheDisconnectTimeoutUnlessItReturns) {
    SeatAll();
    C(1).SetDisconnectTimeout(4000);
    hub->CutNetwork(1);
    C(1).RaiseEvent(9, RelayValue(), {RelayReceivers::Others, {}, true});
    devices.RunFor(3);
    EXPECT_TRUE(R(0).events.empty());
    hub->RestoreNetwork(1);
    Settle();
    EXPECT_EQ(R(0).events.size(), 1u) << "sent once the network returned";

    hub->CutNetwork(1);
    C(1).RaiseEvent(9, RelayValue(), {RelayReceivers::Others, {}, true});
    devices.RunFor(4.1);
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{"disconnected ClientTimeout"}));
    EXPECT_TRUE(R(0).Has("gone 2 inactive"));
    EXPECT_EQ(R(0).events.size(), 1u) << "the request made during the cut is lost";
    EXPECT_TRUE(C(1).Connect());
    devices.RunFor(4.1);
    EXPECT_TRUE(R(1).Has("disconnected ConnectFailed")) << "no network, no connection";
}

TEST_F(RelayHubTest, ScriptedFaults) {
    ConnectAll();
    hub->RefuseCreates(1, "no rooms today");
    C(0).CreateRoom("r", Seats(3));
    Settle();
    EXPECT_TRUE(R(0).Has("create failed 7 no rooms today"));
    C(0).CreateRoom("r", Seats(3));
    Settle();
    hub->RefuseJoins(1, "go away");
    C(1).JoinRandomOrCreateRoom({}, 0, "", Seats(3));
    Settle();
    EXPECT_TRUE(R(1).Has("random failed 7 go away"));
    C(1).JoinRoom("r");
    C(2).JoinRoom("r");
    Settle();

    // A slow event holds back what the same client sends after it.
    hub->DelayEvents(1, 2.0);
    C(0).RaiseEvent(1, RelayValue(), {RelayReceivers::Others, {}, true});
    C(0).RaiseEvent(2, RelayValue(), {RelayReceivers::Others, {}, true});
    devices.RunFor(1.9);
    EXPECT_TRUE(R(1).events.empty());
    devices.RunFor(0.2);
    ASSERT_EQ(R(1).events.size(), 2u);
    EXPECT_EQ(R(1).events[0].code, 1);
    EXPECT_EQ(R(1).events[1].code, 2);

    hub->LoseEvents(3, 2);
    C(0).RaiseEvent(3, RelayValue(), {RelayReceivers::Others, {}, false});
    C(0).RaiseEvent(3, RelayValue(), {RelayReceivers::Others, {}, true});
    Settle();
    EXPECT_EQ(R(1).events.size(), 2u) << "the resent reliable event is late";
    devices.RunFor(LocalRelayHub::kResendDelay);
    EXPECT_EQ(R(1).events.size(), 3u) << "the unreliable one never comes";

    hub->Drop(2);
    Settle();
    EXPECT_TRUE(R(2).Has("disconnected ByServer"));
    EXPECT_TRUE(R(0).Has("gone 3 inactive"));

    hub->RefuseConnects(1);
    C(2).Connect();
    Settle();
    EXPECT_TRUE(R(2).Has("disconnected ConnectFailed"));
}

TEST_F(RelayHubTest, RemoteCallsRunOnTheirViewAndBufferedOnesReachLaterJoiners) {
    ConnectAll();
    std::vector<std::vector<std::string>> calls(3);
    std::vector<engine::Subscription> views;
    for (int i = 0; i < 3; ++i)
        views.push_back(C(i).RegisterView(7, [&calls, i](const RelayRpc& rpc) {
            calls[static_cast<size_t>(i)].push_back(rpc.method + " " + RelayValue(rpc.args).ToString() + " by " +
                                                    std::to_string(rpc.sender));
        }));
    C(0).CreateRoom("r", Seats(3));
    Settle();
    C(1).JoinRoom("r");
    Settle();
    ASSERT_TRUE(C(0).Rpc(7, "SetTurn", RpcTarget::AllBuffered, {RelayValue(2)}));
    EXPECT_EQ(calls[0], (std::vector<std::string>{"SetTurn [2] by 1"})) << "runs on the sender at once";
    EXPECT_TRUE(calls[1].empty());
    Settle();
    EXPECT_EQ(calls[1], calls[0]);
    C(0).Rpc(7, "SyncScore", RpcTarget::Others, {RelayValue(1), RelayValue(0)});
    C(1).Rpc(7, "RequestState", RpcTarget::MasterClient, {RelayValue(2)});
    Settle();
    EXPECT_EQ(calls[0].back(), "RequestState [2] by 2");
    EXPECT_EQ(calls[1].back(), "SyncScore [1, 0] by 1");

    C(2).JoinRoom("r");
    Settle();
    EXPECT_EQ(calls[2], (std::vector<std::string>{"SetTurn [2] by 1"})) << "only the buffered call is replayed";
    C(0).RemoveOwnBufferedRpcs();
    Settle();
    EXPECT_EQ(hub->Room("r")->bufferedRpcs, 0);

    views[1].Reset();
    engine::LogCapture log;
    C(0).Rpc(7, "SetTurn", RpcTarget::Others, {RelayValue(1)});
    Settle();
    EXPECT_EQ(calls[1].size(), 2u);
    EXPECT_TRUE(log.Contains("unknown view 7"));
}

TEST_F(RelayHubTest, TheMastersSceneLoadReachesMembersAndLaterJoinersBeforeWhatFollows) {
    std::vector<std::vector<std::string>> seen(3);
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
    ASSERT_TRUE(C(0).LoadLevel("carrom"));
    C(0).RaiseEvent(174, RelayValue(), {RelayReceivers::All, {}, true});
    Settle();
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(devices[i].On([] { return engine::SceneManager::GetActiveScene().name(); }), "carrom") << i;
    EXPECT_EQ(R(1).events.size(), 1u) << "the event after the load waited for the new scene";
    C(2).JoinRoom("r");
    Settle();
    EXPECT_EQ(devices[2].On([] { return engine::SceneManager::GetActiveScene().name(); }), "carrom");
}

TEST(RelayClientWithoutService, FailsEveryConnectClearly) {
    testsupport::Harness h;
    auto& client = RelayClientOfRuntime();
    Recorder r;
    client.AddCallbackTarget(&r);
    ASSERT_TRUE(client.Connect());
    h.Step();
    EXPECT_EQ(r.lines, (std::vector<std::string>{"disconnected NoService"}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.JoinLobby());
}

}  // namespace
