// Relay matches over the network: two app runtimes, each with the network
// relay client, on the real server on loopback. A carrom match whose master
// loses its network mid-shot (the other device takes over and the first
// comes back to its seat), a hand-cricket match to its result, and a
// dropped seat taken back within its time-out and refused after it.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "app/relay/relay_protocol.h"
#include "engine/http/curl_client.h"
#include "platform/net/network_relay_client.h"
#include "tests/app/carrom/match_fixture.h"
#include "tests/app/cricket/cricket_fixture.h"
#include "tests/integration/server_fixture.h"
#include "tests/integration/tcp_cutter.h"
#include "tests/support/relay_clients.h"

namespace orvistar::integration {
namespace {

using platform::RelayValue;

// Device i's relay goes to endpoints[i], with an HTTP client of its own (the
// device's back-end stays the test's fake).
relaytest::Transport Network(std::vector<std::string> endpoints) {
    // The endpoint list is captured by value, because the install function runs after Network has
    // returned. The list needs an entry for each device index, since at() throws on a missing one.
    relaytest::Transport t;
    t.install = [endpoints](int i) {
        platform::net::NetworkRelayOptions options = SignedInRelayOptions();
        options.http = std::make_shared<engine::http::CurlClient>();
        platform::net::NetworkRelayService::Install(endpoints.at(static_cast<size_t>(i)), options);
    };
    return t;
}

// An address built here leads to the cutter's port instead of the server's, so a CutAll drops the
// connections made with it and leaves those made with server.endpoint() alone.
std::string Through(const TcpCutter& cutter) { return "ws://127.0.0.1:" + std::to_string(cutter.port()); }

// The board is read inside On, so the lookup runs as device i. Positions keep the order of
// board.coins, which the callers rely on when they compare by index.
std::vector<engine::Vector2> Coins(carromtest::CarromMatch& m, int i) {
    return m.d.On(i, [&] {
        std::vector<engine::Vector2> out;
        for (auto* c : m.scene[i].board.coins) out.push_back(c->position());
        return out;
    });
}

// Coins are paired by index, so both boards must list the same coins in the same order. One coin
// out of place is enough to raise the result, where an average would hide it.
float WorstGap(carromtest::CarromMatch& m) {
    auto a = Coins(m, 0), b = Coins(m, 1);
    float worst = 0;
    for (size_t k = 0; k < a.size(); ++k) worst = std::max(worst, engine::Vector2::Distance(a[k], b[k]));
    return worst;
}

std::string Title(carromtest::CarromMatch& m, int i) {
    return m.d.On(i, [&] { return m.Gm(i)->resultMessageText->text(); });
}

TEST(NetworkRelayCarrom, TheMastersDropMidShotHandsTheBoardOverAndTheMatchEndsWithAResult) {
    ServerProcess server({}, {});
    ASSERT_TRUE(server.ok()) << "the server did not start";
    TcpCutter cutter(server.port());
    // Device 0 alone goes through the cutter, so cutting it takes Alice off the network while Bob
    // stays connected.
    carromtest::CarromMatch m(false, false, carromtest::CarromMatch::kFeeCharged, false,
                              Network({Through(cutter), server.endpoint()}));
    auto& alice = m.d.Relay(0);
    auto& bob = m.d.Relay(1);
    ASSERT_TRUE(m.Gm(0) && m.Gm(1)) << "both devices are in the carrom scene; in rooms: " << alice.InRoom()
                                    << bob.InRoom() << " scenes: "
                                    << m.d.On(0, [] { return engine::SceneManager::GetActiveScene().name(); }) << ", "
                                    << m.d.On(1, [] { return engine::SceneManager::GetActiveScene().name(); });
    ASSERT_TRUE(alice.IsMasterClient());
    const std::string room = alice.CurrentRoom()->name;
    EXPECT_EQ(bob.CurrentRoom()->name, room);

    // The master simulates the break; the other device's board follows.
    m.Drag(0, {0, -600});
    m.RunFor(0.4);
    // Nothing is dragged on device 1, so a coin more than 0.2 away from its opening place there
    // was moved by what the master sent.
    int moved = 0;
    const auto rack = carrom::OpeningRack();
    const auto followed = Coins(m, 1);
    for (size_t k = 0; k < followed.size(); ++k)
        moved += engine::Vector2::Distance(followed[k], rack[k].position) > 0.2f;
    EXPECT_GE(moved, 5) << "the other device's board moves with the master's";

    // Mid-shot the master's network goes: the other device becomes master.
    cutter.CutAll();
    // Both halves matter: Bob must have been promoted and Alice must have noticed her loss.
    // Without the second, the later wait for alice.InRoom() could pass on her state from before
    // the cut.
    ASSERT_TRUE(m.d.SettleUntil([&] { return bob.IsMasterClient() && !alice.IsConnected(); }, 1, 20));
    EXPECT_TRUE(bob.CurrentRoom()->Player(1)->isInactive) << "the dropped seat is kept";

    // The relay client object reconnects by itself and takes its seat back
    // within the player time-out, following the new master.
    ASSERT_TRUE(m.d.SettleUntil([&] { return alice.InRoom(); }, 1, 20));
    // Actor number 1 is the seat Bob's room kept as inactive, so Alice is back in her old place.
    // The master role does not return with it and stays with actor 2.
    EXPECT_EQ(alice.LocalPlayer().actorNumber, 1);
    EXPECT_FALSE(alice.IsMasterClient());
    EXPECT_EQ(alice.CurrentRoom()->masterClientId, 2);
    m.RunFor(8);
    EXPECT_LT(WorstGap(m), 0.05f) << "the returned device shows the new master's board";

    // The result comes from the master alone: the same declaration from the
    // other device is ignored everywhere.
    const auto result = relay::MatchResultEvent{2, 1, "voluntary_quit"}.Encode();
    alice.RaiseEvent(182, result, relay::ToAll());
    // That nothing happens can't be waited for as a condition, so a fixed number of frames gives
    // the event time to arrive and be ignored.
    m.Frames(20);
    EXPECT_FALSE(m.Gm(0)->gameOver);
    EXPECT_FALSE(m.Gm(1)->gameOver);
    bob.RaiseEvent(182, result, relay::ToAll());
    ASSERT_TRUE(m.d.SettleUntil([&] { return m.Gm(0)->gameOver && m.Gm(1)->gameOver; }));
    // Frames run on after both games are over, so that a second credit would have a chance to show
    // up in the counts below.
    m.Frames(10);
    EXPECT_EQ(Title(m, 1), "Congratulations");
    EXPECT_EQ(Title(m, 0), "Better luck next time");
    EXPECT_EQ(m.d.devices[1].http().Count("POST", "api/gameplay/status"), 1) << "the winner is credited once";
    EXPECT_EQ(m.d.devices[0].http().Count("POST", "api/gameplay/status"), 0);
}

TEST(NetworkRelayCricket, AWholeMatchOverTheServerIsTheSameOnBothAndPaysTheWinnerOnce) {
    ServerProcess server({}, {});
    ASSERT_TRUE(server.ok()) << "the server did not start";
    crickettest::CricketDevices t(2, Network({server.endpoint(), server.endpoint()}));
    t.MatchTwo();
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).matchStarted() && t.C(1).matchStarted(); }));
    EXPECT_EQ(t.d.Relay(0).CurrentRoom()->name, t.d.Relay(1).CurrentRoom()->name);
    // Each device's innings counts its own player as player 1, so device 0's flag tells which
    // device bats first. The test works for either outcome.
    const int batter = t.C(0).innings().isplayer1batting() ? 0 : 1;
    const int bowler = 1 - batter;
    // PlayBall takes device 0's pick first. With device 1 batting, picks(4, 2) gives {2, 4}: the
    // bowler's 2 for device 0 and the batter's 4 for device 1.
    auto picks = [&](int bat, int bowl) { return batter == 0 ? std::pair{bat, bowl} : std::pair{bowl, bat}; };
    // No ball has equal picks, as those would put the batter out. The batter scores its own picks:
    // 4 + 4 + 6 + 6 + 5 + 5 = 30.
    const int batterPicks[] = {4, 4, 6, 6, 5, 5};
    const int bowlerPicks[] = {2, 2, 1, 1, 3, 3};
    for (int ball = 0; ball < 6; ++ball) {
        const auto [p0, p1] = picks(batterPicks[ball], bowlerPicks[ball]);
        ASSERT_TRUE(t.PlayBall(p0, p1)) << "ball " << ball + 1;
        // The same score is player 1's on device 0 and player 2's on device 1, hence the crossed
        // comparison.
        EXPECT_EQ(t.C(0).innings().p1_final_score(), t.C(1).innings().p2_final_score()) << "ball " << ball + 1;
    }
    EXPECT_EQ(t.C(batter).innings().p1_final_score(), 30);
    // The innings change has to reach the bowler's device before the next ball is played.
    ASSERT_TRUE(t.RunUntil([&] { return t.C(bowler).innings().isplayer1batting(); }));
    // The chaser is out on the first ball.
    ASSERT_TRUE(t.PlayBall(3, 3));
    ASSERT_TRUE(t.RunUntil([&] { return t.C(0).resultShown() && t.C(1).resultShown(); }));
    t.RunFor(1);
    EXPECT_EQ(t.C(bowler).ResultText->text(), "You Lost!");
    EXPECT_EQ(t.Http(batter).Count("POST", "api/gameplay/handstatus"), 1);
    EXPECT_EQ(t.Http(bowler).Count("POST", "api/gameplay/handstatus"), 0);
}

// Two plain relay clients, the first one's connection through a cutter.
class NetworkRelayRejoin : public ::testing::Test, protected relaytest::RelayClients {
protected:
    class Backend final : public relaytest::RelayBackend {
    public:
        explicit Backend(NetworkRelayRejoin& owner) : owner_(owner) {}
        bool Ready(std::string& why) override {
            if (!owner_.server_.ok()) why = "the server did not start";
            return owner_.server_.ok();
        }
        void Install(testsupport::Devices& devices) override {
            for (int i = 0; i < devices.size(); ++i)
                devices[i].On([&, i] {
                    platform::net::NetworkRelayOptions options = SignedInRelayOptions();
                    options.http = std::make_shared<engine::http::CurlClient>();
                    platform::net::NetworkRelayService::Install(
                        i == 0 ? Through(owner_.cutter_) : owner_.server_.endpoint(), options);
                });
        }
        // Waits up to 0.3 seconds for a first change in activity, then always runs 0.2 more for
        // whatever follows it. A step that causes no activity therefore takes about half a second.
        void Settle(testsupport::Devices& devices, int, const std::function<size_t()>& activity) override {
            const size_t before = activity();
            PumpUntil(
                devices, [&] { return activity() != before; }, 0.3);
            PumpUntil(
                devices, [] { return false; }, 0.2);
        }
        // The condition never holds, so PumpUntil serves as a timer that keeps the devices
        // running.
        void RunFor(testsupport::Devices& devices, double seconds) override {
            PumpUntil(
                devices, [] { return false; }, seconds);
        }

    private:
        NetworkRelayRejoin& owner_;
    };

    void SetUp() override {
        std::string why;
        // A failed Start skips the test with its reason, where the match tests above fail if the
        // server is not up.
        if (!Start(std::make_unique<Backend>(*this), why)) GTEST_SKIP() << why;
    }
    void TearDown() override { Stop(); }

    bool Until(const std::function<bool()>& done) { return PumpUntil(devices, done, 20); }

    // Must stay declared before cutter_, whose initializer reads the server's port.
    ServerProcess server_{{}, {}};
    TcpCutter cutter_{server_.port()};
};

TEST_F(NetworkRelayRejoin, ADroppedSeatIsTakenBackWithinItsTimeOutAndRefusedAfterIt) {
    ConnectAll();
    ASSERT_TRUE(C(0).CreateRoom("r", relaytest::Seats(3, 2000)));
    ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
    ASSERT_TRUE(C(1).JoinRoom("r"));
    ASSERT_TRUE(Until([&] { return C(1).InRoom() && R(0).Has("entered 2"); }));

    cutter_.CutAll();
    // Device 0 reports its own loss and device 1 hears of the new master separately, so both are
    // awaited.
    ASSERT_TRUE(Until([&] { return R(0).Has("disconnected ClientTimeout") && R(1).Has("new master 2"); }));
    EXPECT_TRUE(R(1).Has("gone 1 inactive"));
    // The test reconnects by hand here: Connect has to reach the ready state before RejoinRoom is
    // called.
    C(0).Connect();
    ASSERT_TRUE(Until([&] { return C(0).IsConnectedAndReady(); }));
    C(0).RejoinRoom("r");
    ASSERT_TRUE(Until([&] { return C(0).InRoom(); }));
    EXPECT_EQ(C(0).LocalPlayer().actorNumber, 1) << "the same seat";
    EXPECT_TRUE(Until([&] { return R(1).Has("entered 1"); }));
    // An event from the other seat shows that the regained one receives room traffic again, beyond
    // being listed.
    C(1).RaiseEvent(9, RelayValue("back"), {platform::RelayReceivers::Others, {}, true});
    ASSERT_TRUE(Until([&] { return !R(0).events.empty(); }));
    EXPECT_EQ(R(0).events.back().content, RelayValue("back"));

    // Old lines are cleared because the first drop already recorded "disconnected ClientTimeout",
    // which would satisfy the next wait at once.
    for (auto& r : recorders) r.lines.clear();
    cutter_.CutAll();
    ASSERT_TRUE(Until([&] { return R(0).Has("disconnected ClientTimeout"); }));
    // Device 0 stays away until device 1 hears that the seat is gone, so the rejoin below can't
    // arrive in time by chance.
    ASSERT_TRUE(Until([&] { return R(1).Has("gone 1 for good"); })) << "the seat goes after its time-out";
    C(0).Connect();
    ASSERT_TRUE(Until([&] { return C(0).IsConnectedAndReady(); }));
    C(0).RejoinRoom("r");
    ASSERT_TRUE(Until([&] { return R(0).Has("join failed 6 No inactive seat of u0 in r."); }));
    // The refusal concerns the room alone; the client keeps its connection and could go on to
    // another room.
    EXPECT_TRUE(C(0).IsConnectedAndReady());
}

}  // namespace
}  // namespace orvistar::integration
