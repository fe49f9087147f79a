// The master's room flow on devices in one room: who comes, who goes, who
// takes over, and what the room starts with.
#include <gtest/gtest.h>

#include "tests/app/relay/relay_match_fixture.h"

using namespace orvistar;
using engine::Prefs;
using relaytest::MatchDevices;

namespace {

// `n` devices search one carrom room of `seats` seats, each waiting `wait` s for humans.
struct Room {
    MatchDevices m;
    // Searches go one after the other, with the network settled in between, so the room fills in a
    // known order: device 0 enters first and is its master, and device i becomes actor i + 1. The
    // expected winners and losers depend on this numbering.
    Room(int n, int seats, float wait) : m(n) {
        const char* ids[] = {"p1", "p2", "p3", "p4"};
        for (int i = 0; i < n; ++i) m.Wake(i, ids[i], std::string("P") + std::to_string(i + 1));
        m.d.Settle();
        for (int i = 0; i < n; ++i) m.Prepare(i, true, seats, 10, 30, wait);
        for (int i = 0; i < n; ++i) {
            m.Search(i);
            m.d.Settle();
        }
    }
    // Device 0 may have left by the time a test asks, so the name then comes from device 1. One of
    // the two has to be in the room.
    std::string Name() {
        return m.d.Relay(0).InRoom() ? m.d.Relay(0).CurrentRoom()->name : m.d.Relay(1).CurrentRoom()->name;
    }
    size_t Bots(int i) { return m.Raised(i, EnumPhoton::AddBot).size(); }
    size_t Starts(int i) { return m.Raised(i, EnumPhoton::StartGame).size(); }
};

TEST(MasterFlow, AHumanWhoLeavesBeforeTheStartIsReplacedByABotAfterTheWait) {
    Room r(2, 4, 2);
    r.m.d.Relay(1).LeaveRoom(false);  // for good
    r.m.d.devices.RunFor(1);
    // One second is inside the 2 s wait, so there are no bots yet. At 2.5 s the wait is over and
    // the three seats beside the master's are filled.
    EXPECT_EQ(r.Bots(0), 0u);
    r.m.d.devices.RunFor(1.5);
    EXPECT_EQ(r.Bots(0), 3u) << "every empty seat";
    EXPECT_EQ(r.Starts(0), 1u);
    EXPECT_EQ(r.m.d.hub->Room(r.Name())->properties.at("matchMode"), platform::RelayValue("bot"));
    EXPECT_EQ(r.m.Scene(0), "carrom");
}

TEST(MasterFlow, AFullRoomStartsAtOnceAndALateReadyStartsItAgain) {
    Room r(2, 2, 12);
    EXPECT_EQ(r.Starts(0), 1u);
    EXPECT_EQ(r.Bots(0), 0u);
    EXPECT_EQ(r.m.d.hub->Room(r.Name())->properties.at("matchMode"), platform::RelayValue("human"));
    // Sent by hand from the second device to the master, after the room has already started. The
    // start event goes out again, but the scene must not be loaded twice.
    r.m.d.Relay(1).RaiseEvent(relay::Code(EnumPhoton::ReadyToPlay), platform::RelayValue(), relay::ToMaster());
    r.m.d.Settle();
    EXPECT_EQ(r.Starts(0), 2u) << "the start is repeatable";
    EXPECT_EQ(r.m.d.hub->RequestsBy(0, platform::LocalRelayHub::Kind::LoadLevel).size(), 1u) << "loaded once";
}

TEST(MasterFlow, WithTheSearchCancelledMeanwhileTheRoomGetsNoBotsAndNoStart) {
    Room r(1, 2, 1);
    // Changed on device 0 while its 1 s wait is running, so the flag has to be read again when the
    // wait ends and not just when it begins.
    r.m.d.On(0, [] { Prefs::SetInt("MATCHMAKING_ACTIVE", 0); });
    r.m.d.devices.RunFor(2);
    EXPECT_EQ(r.Bots(0), 0u);
    EXPECT_EQ(r.Starts(0), 0u);
    EXPECT_TRUE(r.m.d.hub->Room(r.Name())->isOpen);
}

TEST(MasterFlow, AMasterHandOverBeforeTheStartKeepsTheWaitGoingOnTheNewMaster) {
    Room r(2, 4, 2);
    r.m.d.Relay(0).LeaveRoom(false);
    r.m.d.devices.RunFor(3);
    EXPECT_TRUE(r.m.d.Relay(1).IsMasterClient());
    // The old master's seat is empty now too, so the new one adds three bots for four seats.
    EXPECT_EQ(r.Bots(1), 3u);
    EXPECT_EQ(r.Starts(1), 1u);
}

TEST(MasterFlow, AMasterWhoLeavesMidMatchLosesAndTheNewMasterDeclaresIt) {
    Room r(2, 2, 12);
    // Taken before the master leaves, while device 0 can still answer.
    const std::string room = r.Name();
    ASSERT_EQ(r.m.Scene(1), "carrom");
    r.m.d.Relay(0).LeaveRoom(false);
    r.m.d.devices.RunFor(1);
    ASSERT_EQ(r.m.Carrom(1)->forced.size(), 1u);
    EXPECT_EQ(r.m.Carrom(1)->forced[0].loser, 1);
    EXPECT_EQ(r.m.Carrom(1)->forced[0].reason, "hard_quit");
    EXPECT_EQ(r.m.Carrom(1)->forced[0].winner, 2);
    // The result may go out through the flow's report or through the match's own. The sum must be
    // 1, so that it is neither lost nor sent twice.
    EXPECT_EQ(static_cast<int>(r.m.Reports(1).size()) + r.m.Carrom(1)->ownReports, 1);
}

TEST(MasterFlow, AForfeitInAFourSeatRoomGoesToTheLowestActiveOtherPlayer) {
    Room r(4, 4, 12);
    ASSERT_EQ(r.Starts(0), 1u);
    // Connections are refused before the drop, otherwise the device could come straight back and
    // count as active.
    r.m.d.hub->RefuseConnects(1000);
    r.m.d.hub->Drop(1);  // actor 2 is away
    r.m.d.Settle();
    r.m.d.On(3, [&] { r.m.Flow(3)->RequestVoluntaryCarromQuit(); });
    r.m.d.devices.RunFor(1);
    ASSERT_EQ(r.m.Carrom(0)->forced.size(), 1u);
    EXPECT_EQ(r.m.Carrom(0)->forced[0].loser, 4);
    EXPECT_EQ(r.m.Carrom(0)->forced[0].winner, 1) << "actor 2 is inactive; 1 is the lowest active";
}

TEST(MasterFlow, AWindowCountsFromThePauseTheCarromMatchRecorded) {
    Room r(2, 2, 12);
    const double now = r.m.d.Relay(0).ServerTime();
    // Records a pause of actor 2 that began 50 s ago. After the drop, 9 s make 59 s and are still
    // within the 60 s window, while a further 2.5 s make 61.5 s and end it.
    r.m.d.Relay(0).SetRoomProperties({{relay::room_key::kCarromPauseActor, platform::RelayValue(2)},
                                      {relay::room_key::kCarromPauseStartedAt, platform::RelayValue(now - 50.0)}});
    r.m.d.Settle();
    r.m.d.hub->RefuseConnects(1000);
    r.m.d.hub->Drop(1);
    r.m.d.devices.RunFor(9);
    EXPECT_TRUE(r.m.Carrom(0)->forced.empty());
    r.m.d.devices.RunFor(2.5);
    ASSERT_EQ(r.m.Carrom(0)->forced.size(), 1u) << "60 s from the pause, not from the drop";
    EXPECT_EQ(r.m.Carrom(0)->forced[0].reason, "reconnect_timeout");
}

}  // namespace
