/*
 * Runs the shared relay suite against an in-process hub, then checks what is particular to the
 * hub: its request records, scripted faults and timeouts. HubBackend creates one hub on the first
 * device and installs it on each device, so the clients meet in the same object. The fixture keeps
 * its own pointer to that hub, through which a test cuts a network or scripts a refusal while the
 * clients act as usual. Tests act, advance virtual time and then read the recorders, whose lists
 * grow throughout a test. Clients count from zero and actors from one, so client 1 appears as
 * actor 2.
 */
#include "platform/local_relay_hub.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"
#include "tests/support/relay_semantics.h"

using namespace orvistar::platform;
using relaytest::RelaySemantics;

namespace {

using relaytest::Recorder;
using relaytest::Seats;

// The hub in virtual time: frames are all it needs.
class HubBackend final : public relaytest::RelayBackend {
public:
    explicit HubBackend(testsupport::Devices& devices) {
        hub_ = devices[0].On([] { return LocalRelayHub::Create(); });
    }
    void Install(testsupport::Devices& devices) override {
        // Installation runs on each device in turn, because every device has its own runtime that
        // must be pointed at the shared hub.
        for (int i = 0; i < devices.size(); ++i) devices[i].On([&] { hub_->Install(); });
    }
    void Settle(testsupport::Devices& devices, int frames, const std::function<size_t()>&) override {
        devices.Frames(frames);
    }
    void RunFor(testsupport::Devices& devices, double seconds) override { devices.RunFor(seconds); }
    const std::shared_ptr<LocalRelayHub>& hub() const { return hub_; }

private:
    std::shared_ptr<LocalRelayHub> hub_;
};

INSTANTIATE_TEST_SUITE_P(Hub, RelaySemantics,
                         ::testing::Values(relaytest::Backend{
                             "Hub", [](testsupport::Devices& d) { return std::make_unique<HubBackend>(d); }}),
                         relaytest::BackendName);

// The hub's own faults and records, on the same three devices.
class RelayHubTest : public ::testing::Test, protected relaytest::RelayClients {
protected:
    RelayHubTest() {
        auto backend = std::make_unique<HubBackend>(devices);
        // The pointer has to be taken before the backend is moved into Start, since the local is
        // null afterwards.
        hub = backend->hub();
        std::string why;
        Start(std::move(backend), why);
    }
    // Stopping in the destructor body means the clients shut down while the hub member is still
    // held.
    ~RelayHubTest() override { Stop(); }

    std::shared_ptr<LocalRelayHub> hub;
};

TEST_F(RelayHubTest, RecordsEveryRequestWithItsSenderAndReceivers) {
    SeatAll();
    C(1).RaiseEvent(42, RelayValue(7), {RelayReceivers::Others, {}, true});
    C(1).RaiseEvent(42, RelayValue(), {RelayReceivers::All, {}, true});
    C(2).RaiseEvent(42, RelayValue(), {RelayReceivers::MasterClient, {}, true});
    // An explicit target list wins over the receiver group: All is passed together with actor 3,
    // and the record reads "target:3".
    C(0).RaiseEvent(42, RelayValue(), {RelayReceivers::All, {3}, true});
    C(0).Rpc(7, "SetTurn", RpcTarget::AllBuffered, {RelayValue(2)});
    Settle();
    auto raised = hub->Requests(LocalRelayHub::Kind::Event);
    // The RPC is kept under its own kind, so five requests give four events and one RPC.
    ASSERT_EQ(raised.size(), 4u);
    EXPECT_EQ(raised[0].to, "others");
    EXPECT_EQ(raised[0].content, RelayValue(7));
    EXPECT_EQ(raised[1].to, "all");
    EXPECT_EQ(raised[2].actor, 3);
    EXPECT_EQ(raised[2].to, "master");
    EXPECT_EQ(raised[3].to, "target:3");
    auto rpcs = hub->Requests(LocalRelayHub::Kind::Rpc);
    ASSERT_EQ(rpcs.size(), 1u);
    EXPECT_EQ(rpcs[0].to, "AllBuffered");
    EXPECT_EQ(hub->Room("r")->bufferedRpcs, 1);
}

TEST_F(RelayHubTest, TheBackgroundKeepsTheConnectionOnlyForTheKeepAlive) {
    SeatAll();
    C(1).SetKeepAliveInBackground(30);
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(true); });
    // 29 seconds stays inside the 30 second keep-alive, so after resuming, client 1 has seen no
    // callback at all. The second pause lasts 30.1 seconds and crosses the limit.
    devices.RunFor(29);
    EXPECT_TRUE(hub->Connected(1));
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(false); });
    Settle();
    EXPECT_TRUE(R(1).lines.empty());

    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(true); });
    devices.RunFor(30.1);
    EXPECT_FALSE(hub->Connected(1));
    // The others see actor 2 as inactive as soon as the limit passes, while the paused client
    // learns of its own disconnect only after it resumes.
    EXPECT_EQ(R(0).lines, (std::vector<std::string>{"gone 2 inactive"}));
    EXPECT_TRUE(R(1).lines.empty()) << "nothing is delivered while the app is paused";
    devices[1].On([] { engine::Runtime::Current().engine().SetApplicationPause(false); });
    Settle();
    EXPECT_EQ(R(1).lines, (std::vector<std::string>{"disconnected BackgroundTimeout"}));
    EXPECT_FALSE(C(1).InRoom());
}

TEST_F(RelayHubTest, ACutNetworkEndsAfterTheDisconnectTimeoutUnlessItReturns) {
    SeatAll();
    // The timeout is in milliseconds: a cut of 3 seconds is survived, one of 4.1 seconds is not.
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
    // Connect returning true means only that the attempt has started. Its failure comes later as a
    // callback, here within the same 4 second timeout.
    EXPECT_TRUE(C(1).Connect());
    devices.RunFor(4.1);
    EXPECT_TRUE(R(1).Has("disconnected ConnectFailed")) << "no network, no connection";
}

TEST_F(RelayHubTest, ScriptedFaults) {
    ConnectAll();
    // The refusal covers one request, so the identical CreateRoom that follows succeeds and gives
    // the later joins a room to enter.
    hub->RefuseCreates(1, "no rooms today");
    C(0).CreateRoom("r", Seats(3));
    Settle();
    EXPECT_TRUE(R(0).Has("create failed 7 no rooms today"));
    C(0).CreateRoom("r", Seats(3));
    Settle();
    hub->RefuseJoins(1, "go away");
    // A refused random join does not fall back to creating a room; the client stays connected and
    // can join "r" by name next.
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
    // The delay is 2 seconds: nothing has arrived at 1.9, and both events are there at 2.1. The
    // second event was not delayed itself but may not overtake the first.
    devices.RunFor(1.9);
    EXPECT_TRUE(R(1).events.empty());
    devices.RunFor(0.2);
    ASSERT_EQ(R(1).events.size(), 2u);
    EXPECT_EQ(R(1).events[0].code, 1);
    EXPECT_EQ(R(1).events[1].code, 2);

    // Two losses use up both sends below. The reliable event is sent again after kResendDelay and
    // the unreliable one is not, so the count goes from 2 to 3 and not to 4.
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
    // Dropping connection 2 shows up for the others as actor 3 going inactive.
    EXPECT_TRUE(R(0).Has("gone 3 inactive"));

    hub->RefuseConnects(1);
    C(2).Connect();
    Settle();
    EXPECT_TRUE(R(2).Has("disconnected ConnectFailed"));
}

TEST(RelayClientWithoutService, FailsEveryConnectClearly) {
    testsupport::Harness h;
    auto& client = RelayClientOfRuntime();
    Recorder r;
    client.AddCallbackTarget(&r);
    // Even without a service the attempt is accepted and fails through the disconnect callback on
    // the next step, so callers handle one failure path. JoinLobby, by contrast, returns false at
    // once.
    ASSERT_TRUE(client.Connect());
    h.Step();
    EXPECT_EQ(r.lines, (std::vector<std::string>{"disconnected NoService"}));
    EXPECT_FALSE(client.IsConnected());
    EXPECT_FALSE(client.JoinLobby());
}

}  // namespace
