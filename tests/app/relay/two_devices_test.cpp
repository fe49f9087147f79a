// Two phones in one process: each is a whole app with its own runtime, and
// both are joined to one in-process relay hub.
#include <gtest/gtest.h>

#include "app/relay/relay_event_gate.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "tests/support/relay_devices.h"

using namespace orvistar;
using platform::RelayEvent;
using platform::RelayEventOptions;
using platform::RelayValue;

namespace {

// What the app on one device is handed through the event gate.
struct Inbox {
    std::vector<RelayEvent> events;
    // Compares each stored code with the number relay::Code gives for the enum value, so a test
    // can name events by EnumPhoton while the inbox keeps them raw.
    int Count(EnumPhoton code) const {
        int n = 0;
        for (const auto& e : events) n += e.code == relay::Code(code);
        return n;
    }
};

// Starts every test with both devices seated in the same two-seat room and with an inbox listening
// on each, so a test only has to raise events and look at what got past the gate.
class TwoDevices : public ::testing::Test {
protected:
    void SetUp() override {
        d.Wake(0, "alice", "Alice");
        d.Wake(1, "bob", "Bob");
        d.Settle();
        // Subscribe runs inside d.On(i), because RelayEventGate::Current() has to resolve to the
        // gate of device i and not to that of the other app in this process. Subscribing before
        // the join means that nothing raised in the room can be missed.
        for (int i = 0; i < 2; ++i)
            subscriptions[i] = d.On(i, [&, i] {
                return relay::RelayEventGate::Current().Subscribe(
                    [this, i](const RelayEvent& e) { inbox[i].events.push_back(e); });
            });
        // A two-seat carrom room: the first device creates it, the second is matched into it.
        const std::string key = relay::MatchKey(MyGameType::TwoPlayer, 10, true, false);
        // Each join is settled before the next one starts, so the room of device 0 already exists
        // when device 1 looks for a match. This order also fixes the actor numbers the tests rely
        // on: device 0 is actor 1 and master, device 1 is actor 2.
        for (int i = 0; i < 2; ++i) {
            ASSERT_TRUE(d.Relay(i).JoinRandomOrCreateRoom({{relay::room_key::kMatchKey, RelayValue(key)}}, 2, "",
                                                          relay::RandomRoomOptions(2, key, 10, 18, 0)));
            d.Settle();
        }
    }
    // Settles after sending, so the inboxes can be checked as soon as this returns. With the
    // default target the event comes back to its sender too, which is why tests also look at the
    // sender's own inbox. A failed ASSERT leaves only this helper; the test body goes on.
    void Raise(int device, EnumPhoton code, RelayValue content, RelayEventOptions to = relay::ToAll()) {
        ASSERT_TRUE(d.Relay(device).RaiseEvent(relay::Code(code), std::move(content), to));
        d.Settle();
    }

    relaytest::RelayDevices d{2};
    Inbox inbox[2];
    // Declared last and therefore destroyed first: the callbacks write into inbox and belong to
    // apps inside d, so both must outlive the subscriptions.
    engine::Subscription subscriptions[2];
};

TEST_F(TwoDevices, JoinOneRoomAndExchangeEvents) {
    ASSERT_TRUE(d.Relay(0).InRoom());
    ASSERT_TRUE(d.Relay(1).InRoom());
    EXPECT_EQ(d.Relay(1).CurrentRoom()->name, d.Relay(0).CurrentRoom()->name);
    EXPECT_TRUE(d.Relay(0).IsMasterClient());
    // Player() takes an actor number, not a device index: actor 2 is device 1. Each side is asked
    // about the other, which shows that names and ids travelled through the room.
    EXPECT_EQ(relay::PlayerNameOf(*d.Relay(0).CurrentRoom()->Player(2)), "Bob");
    EXPECT_EQ(relay::PlayerIdOf(*d.Relay(1).CurrentRoom()->Player(1)), "alice");

    Raise(1, EnumPhoton::RequestSync, RelayValue(), relay::ToMaster());
    Raise(0, EnumPhoton::ReconnectCountdown, relay::ReconnectCountdownEvent{"Bob", 59}.Encode());
    Raise(0, EnumPhoton::SyncState, RelayValue(platform::RelayArray{2}), relay::ToActor(2));
    EXPECT_EQ(inbox[1].Count(EnumPhoton::SyncState), 1);
    EXPECT_EQ(inbox[0].Count(EnumPhoton::SyncState), 0) << "to the one actor that asked";
    ASSERT_EQ(inbox[0].Count(EnumPhoton::RequestSync), 1);
    // The sync request was the first event raised towards device 0, so it sits at index 0. Its
    // sender is the actor number 2, not the device index 1.
    EXPECT_EQ(inbox[0].events[0].sender, 2);
    EXPECT_EQ(inbox[1].Count(EnumPhoton::RequestSync), 0) << "sent to the master only";
    for (auto& box : inbox) {
        ASSERT_EQ(box.Count(EnumPhoton::ReconnectCountdown), 1);
        EXPECT_EQ(relay::ReconnectCountdownEvent::Decode(box.events.back().content)->secondsLeft, 59);
    }
}

TEST_F(TwoDevices, AForgedResultFromANonMasterIsIgnoredOnEveryDevice) {
    // The capture has to exist before the event is raised, or the line about the ignored event
    // would be missed.
    engine::LogCapture log;
    // Device 1 is actor 2 and not the master. The event goes to everyone, so the gate of the
    // sender itself has to drop it as well.
    Raise(1, EnumPhoton::MatchResult, relay::MatchResultEvent{2, 1, relay::reason::kVoluntaryQuit}.Encode());
    for (auto& box : inbox) EXPECT_EQ(box.Count(EnumPhoton::MatchResult), 0);
    EXPECT_TRUE(log.Contains("[RELAY] Event 182 from actor 2 ignored: only the master client sends it."));

    // The same kind of event from device 0 gets through, so it is the sender that decides and not
    // the event code.
    Raise(0, EnumPhoton::MatchResult, relay::MatchResultEvent{1, 2, relay::reason::kHardQuit}.Encode());
    for (auto& box : inbox) EXPECT_EQ(box.Count(EnumPhoton::MatchResult), 1) << "the master's result arrives";
}

TEST_F(TwoDevices, BotsStartsAndNoticesComeOnlyFromTheMaster) {
    Raise(1, EnumPhoton::AddBot, relay::AddBotEvent{"Zed", "b1", ""}.Encode());
    Raise(1, EnumPhoton::StartGame, relay::EncodeStartGame(false));
    Raise(1, EnumPhoton::PlayerReconnecting, relay::PlayerReconnectingEvent{"Alice", true, 60}.Encode());
    // Three different events were raised by the non-master, and neither inbox holds anything, the
    // sender's own included.
    for (auto& box : inbox) EXPECT_TRUE(box.events.empty());
    Raise(0, EnumPhoton::StartGame, relay::EncodeStartGame(false));
    for (auto& box : inbox) EXPECT_EQ(box.Count(EnumPhoton::StartGame), 1);
}

TEST_F(TwoDevices, AForfeitCountsOnlyForItsSenderAndReadyOncePerSender) {
    // The content names actor 1 while the sender is actor 2. A quit is accepted only when both are
    // the same, as in the second call, which names 2.
    Raise(1, EnumPhoton::CarromVoluntaryQuit, relay::EncodeVoluntaryQuit(1), relay::ToMaster());
    EXPECT_EQ(inbox[0].Count(EnumPhoton::CarromVoluntaryQuit), 0) << "naming the master as the quitter";
    Raise(1, EnumPhoton::CarromVoluntaryQuit, relay::EncodeVoluntaryQuit(2), relay::ToMaster());
    EXPECT_EQ(inbox[0].Count(EnumPhoton::CarromVoluntaryQuit), 1);

    // Three from device 1 and one from the master make four events, but the inbox ends with two
    // because repeats of one sender are dropped. The master's own event to the master counts like
    // that of another sender.
    for (int i = 0; i < 3; ++i) Raise(1, EnumPhoton::ReadyToPlay, RelayValue(), relay::ToMaster());
    Raise(0, EnumPhoton::ReadyToPlay, RelayValue(), relay::ToMaster());
    EXPECT_EQ(inbox[0].Count(EnumPhoton::ReadyToPlay), 2) << "one per sender";
}

TEST_F(TwoDevices, AfterTheMasterLeavesTheNewMastersResultIsTheOneAccepted) {
    // The departure has to be settled before device 1 can know that it is the master now.
    d.Relay(0).LeaveRoom(true);
    d.Settle();
    ASSERT_TRUE(d.Relay(1).IsMasterClient());
    // The sender is still actor 2, whose result was refused while actor 1 was master. The gate
    // therefore has to follow the current master and not a fixed actor number.
    Raise(1, EnumPhoton::MatchResult, relay::MatchResultEvent{2, 1, relay::reason::kReconnectTimeout}.Encode());
    EXPECT_EQ(inbox[1].Count(EnumPhoton::MatchResult), 1);
}

TEST_F(TwoDevices, EachDeviceKeepsItsOwnPreferencesAndSingletons) {
    EXPECT_NE(d.Manager(0), d.Manager(1));
    EXPECT_EQ(d.Manager(0)->PlayFabId(), "alice");
    EXPECT_EQ(d.Manager(1)->PlayFabId(), "bob");
    // The preference is read inside d.On(1), since the lookup depends on which device is current.
    // Both apps use the key "PID" and still get different values.
    EXPECT_EQ(d.On(1, [] { return engine::Prefs::GetString("PID"); }), "bob");
    EXPECT_EQ(d.hub->ConnectionUserId(0), "alice");
    EXPECT_EQ(d.hub->ConnectionUserId(1), "bob");
}

}  // namespace

namespace {

TEST(RelayDevicesOfOneTest, APrivateRoomIsJoinedByItsCodeAndNeverListed) {
    relaytest::RelayDevices d(2);
    d.Wake(0, "alice");
    d.Wake(1, "bob");
    d.Settle();
    // A fixed seed gives the same room code on every run.
    std::mt19937 rng(3);
    const std::string code = relay::PrivateRoomName(rng);
    ASSERT_TRUE(d.Relay(0).CreateRoom(code, relay::PrivateRoomOptions(MyGameSubType::PrivateTwoPlayer, 10, 18, 0)));
    d.Settle();
    // Being in the lobby is asserted first; otherwise an empty room list could simply mean that no
    // list had been received.
    ASSERT_TRUE(d.Relay(1).InLobby());
    EXPECT_TRUE(d.Relay(1).RoomList().empty()) << "the code is not shown to the lobby";
    EXPECT_TRUE(d.hub->Listing().empty());
    ASSERT_TRUE(d.Relay(1).JoinRoom(code));
    d.Settle();
    ASSERT_TRUE(d.Relay(1).InRoom());
    // "pc" carries the 10 passed to PrivateRoomOptions above, so the joining device learns it from
    // the room and not from its own settings.
    EXPECT_EQ(d.Relay(1).CurrentRoom()->customProperties.at("pc"), RelayValue(10));
}

TEST(RelayDevicesOfOneTest, FourDevicesShareAFourSeatRoomAndItsMasterHandOver) {
    relaytest::RelayDevices d(4);
    const char* ids[] = {"p1", "p2", "p3", "p4"};
    for (int i = 0; i < 4; ++i) d.Wake(i, ids[i]);
    d.Settle();
    const std::string key = relay::MatchKey(MyGameType::FourPlayer, 5, true, false);
    for (int i = 0; i < 4; ++i) {
        d.Relay(i).JoinRandomOrCreateRoom({{relay::room_key::kMatchKey, RelayValue(key)}}, 4, "",
                                          relay::RandomRoomOptions(4, key, 5, 15, 5));
        // Settling after each request lets the later devices find the room of the first one; the
        // check for four players in every room below depends on it.
        d.Settle();
    }
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(d.Relay(i).InRoom()) << i;
        EXPECT_EQ(d.Relay(i).CurrentRoom()->playerCount(), 4) << i;
    }
    // Cuts the connection from the hub's side instead of leaving through the client. The role
    // moves to actor 2, the next to have joined, which is device 1. The loop starts at 1 because
    // device 0 is gone.
    d.hub->Drop(0);
    d.Settle();
    for (int i = 1; i < 4; ++i) EXPECT_EQ(d.Relay(i).CurrentRoom()->masterClientId, 2) << i;
    EXPECT_TRUE(d.Relay(1).IsMasterClient());
}

}  // namespace
