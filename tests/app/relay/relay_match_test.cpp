// Relay matches played on two devices (two runtimes) from the search to the
// reported result, bot-filled rooms, and drops with rejoins.
#include <gtest/gtest.h>

#include "app/backend/fcm_push.h"
#include "engine/core/log.h"
#include "tests/app/relay/relay_match_fixture.h"

using namespace orvistar;
using engine::Prefs;
using Kind = platform::LocalRelayHub::Kind;
using relaytest::MatchDevices;

namespace {

// Plays a match between two devices that share one hub. Device 0 is alice, actor 1 and at first
// the master; device 1 is bob, actor 2. The tests rely on this seating when they name winners and
// losers by actor number.
class TwoDeviceMatch : public ::testing::Test {
protected:
    // Both devices search a two-seat carrom room and start it together.
    void MatchAndStart() {
        m.WakePair(true);
        m.Search(0);
        // Device 0 must be seated in its room before device 1 searches. This order makes device 0
        // the master and lets the second search find a room instead of opening another.
        m.d.Settle();
        m.Search(1);
        // Half a second is far below the 12 seconds that `Prepare` sets for human players to
        // arrive, so no bot can take the second seat.
        m.d.devices.RunFor(0.5);
    }
    MatchDevices m{2};
};

TEST_F(TwoDeviceMatch, IsMatchedStartedTogetherAndItsResultReportedOnce) {
    MatchAndStart();
    for (int i = 0; i < 2; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(m.Scene(i), "carrom") << "the master loads the scene for the room";
        EXPECT_TRUE(m.Game(i).matchStarted);
        EXPECT_EQ(m.Pref(i, "IN_MATCH"), 1);
        // Both devices are compared with device 0's room name, which also proves that they ended
        // up in the same room.
        EXPECT_EQ(m.PrefText(i, "LAST_ROOM"), m.d.Relay(0).CurrentRoom()->name);
        EXPECT_EQ(m.PrefText(i, "LAST_GAME_SCENE"), "carrom");
        EXPECT_FALSE(m.Game(i).isBotMatch);
    }
    EXPECT_FALSE(m.d.hub->Room(m.d.Relay(0).CurrentRoom()->name)->isOpen) << "a started room takes nobody else";
    // One load request from the master moves both devices; the other follows the room and asks for
    // nothing itself.
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::LoadLevel).size(), 1u);
    EXPECT_TRUE(m.d.hub->RequestsBy(1, Kind::LoadLevel).empty());

    // Bob gives up; the master declares Alice the winner.
    m.d.On(1, [&] { m.Flow(1)->RequestVoluntaryCarromQuit(); });
    m.d.devices.RunFor(1);
    for (int i = 0; i < 2; ++i) {
        ASSERT_EQ(m.Carrom(i)->forced.size(), 1u) << i;
        EXPECT_EQ(m.Carrom(i)->forced[0].winner, 1);
        EXPECT_EQ(m.Carrom(i)->forced[0].loser, 2);
        EXPECT_EQ(m.Carrom(i)->forced[0].reason, "voluntary_quit");
    }
    const auto room = m.d.hub->Room(m.d.Relay(0).CurrentRoom()->name);
    EXPECT_EQ(room->properties.at("matchEnded"), platform::RelayValue(true));
    EXPECT_EQ(room->properties.at("winnerActor"), platform::RelayValue(1));
    // The 3 is the fixed `ScorePlayer` value of the recording match.
    EXPECT_EQ(room->properties.at("carromScoreSeatOne"), platform::RelayValue(3));

    // One report in all, whichever path claimed it: the game's own or the relay client's.
    const int reports = static_cast<int>(m.Reports(0).size()) + m.Carrom(0)->ownReports;
    EXPECT_EQ(reports, 1);
    EXPECT_TRUE(m.Reports(1).empty()) << "the loser reports nothing";

    // A second declaration changes nothing.
    m.d.On(0, [] { MatchStateManager::Instance()->DeclareWinnerExcept(1, "hard_quit"); });
    m.d.devices.RunFor(1);
    EXPECT_EQ(m.Raised(0, EnumPhoton::MatchResult).size(), 1u);
    EXPECT_EQ(m.Carrom(1)->forced.size(), 1u);
}

TEST_F(TwoDeviceMatch, AResultWrittenIntoTheRoomByTheOtherPlayerEndsNothing) {
    MatchAndStart();
    const std::string name = m.d.Relay(0).CurrentRoom()->name;
    m.d.On(1, [&] {
        // Device 1 is not the master. It writes itself in as the winner and then tries to raise
        // the stake and the prize.
        m.d.Relay(1).SetRoomProperties({{"matchEnded", platform::RelayValue(true)},
                                        {"winnerActor", platform::RelayValue(2)},
                                        {"loserActor", platform::RelayValue(1)},
                                        {"resultReason", platform::RelayValue("hard_quit")}});
        m.d.Relay(1).SetRoomProperties(
            {{"pc", platform::RelayValue(1000)}, {"firstPrize", platform::RelayValue(5000)}});
    });
    m.d.devices.RunFor(1);
    const auto room = m.d.hub->Room(name);
    // The forged result is gone, and the stake and prize are back at the 10 and 18 that `Prepare`
    // set.
    EXPECT_FALSE(room->properties.contains("matchEnded"));
    EXPECT_EQ(room->properties.at("pc"), platform::RelayValue(10));
    EXPECT_EQ(room->properties.at("firstPrize"), platform::RelayValue(18));
    for (int i = 0; i < 2; ++i) EXPECT_TRUE(m.Carrom(i)->forced.empty()) << i;

    // The master's own result still goes through.
    m.d.On(1, [&] { m.Flow(1)->RequestVoluntaryCarromQuit(); });
    m.d.devices.RunFor(1);
    ASSERT_EQ(m.Carrom(1)->forced.size(), 1u);
    EXPECT_EQ(m.Carrom(1)->forced[0].winner, 1);
}

TEST_F(TwoDeviceMatch, TheRelaysReportCarriesTheGainAndIsSentOnceWhenTheGameDoesNot) {
    struct Case {
        int fee, prize;
        const char* winamount;
    };
    // The reported gain is the prize less the fee, and not below zero: 18 - 10 gives "8", while 5
    // - 10 would be -5 and is sent as "0".
    for (const Case c : {Case{10, 18, "8"}, Case{10, 5, "0"}}) {
        SCOPED_TRACE(c.prize);
        // Each case gets its own devices and hub, so reports and claims from the first case cannot
        // count in the second.
        MatchDevices n(2);
        n.Wake(0, "alice", "Alice");
        n.Wake(1, "bob", "Bob");
        n.d.Settle();
        // A Ludo-mode room: the master's relay client starts it when full.
        for (int i = 0; i < 2; ++i) {
            // With carrom off, the scene is "LudoGame" and holds no recording match. Nothing there
            // claims the report, so the relay client has to send it.
            n.Prepare(i, false, 2, c.fee, c.prize);
            n.d.On(i, [] { Prefs::SetString("JWT", "t0k"); });
        }
        n.Search(0);
        n.d.Settle();
        n.Search(1);
        n.d.devices.RunFor(0.5);
        ASSERT_EQ(n.Scene(1), "LudoGame");
        EXPECT_EQ(n.d.hub->Room(n.d.Relay(0).CurrentRoom()->name)->properties.at("started"), platform::RelayValue("1"));
        n.d.On(0, [] { MatchStateManager::Instance()->DeclareWinnerExcept(2, "hard_quit"); });
        n.d.devices.RunFor(1);
        // Raised twice, handled once.
        n.d.Relay(0).RaiseEvent(relay::Code(EnumPhoton::MatchResult),
                                relay::MatchResultEvent{1, 2, "hard_quit"}.Encode(), relay::ToAll());
        // Leaves time for a late second report before the requests are counted.
        n.d.devices.RunFor(20);
        const auto reports = n.Reports(0);
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_EQ(relaytest::Field(reports[0], "winamount"), c.winamount);
        EXPECT_EQ(relaytest::Field(reports[0], "entrycoin"), std::to_string(c.fee));
        EXPECT_EQ(relaytest::Field(reports[0], "status"), "win");
        EXPECT_EQ(relaytest::Field(reports[0], "wintype"), "twoplayerwin");
        EXPECT_EQ(relaytest::Field(reports[0], "playerid"), "alice");
        EXPECT_TRUE(n.Reports(1).empty());
        EXPECT_EQ(engine::Time::timeScale(), 1) << "no scene freezes without a carrom match";
    }
}

TEST_F(TwoDeviceMatch, AFailedWinReportTimesOutAndIsShown) {
    m.Wake(0, "alice", "Alice");
    m.Wake(1, "bob", "Bob");
    m.d.Settle();
    // Replaces the fixture's successful answer with one that does not come, so the client's own
    // timeout is what ends the request.
    m.Http(0).Route("POST", "api/gameplay/status", engine::http::Reply::Never());
    // Ludo mode again, so that the report goes out over HTTP instead of being claimed by a carrom
    // match.
    for (int i = 0; i < 2; ++i) m.Prepare(i, false);
    m.Search(0);
    m.d.Settle();
    m.Search(1);
    m.d.devices.RunFor(0.5);
    engine::LogCapture log;
    m.d.On(0, [] { MatchStateManager::Instance()->DeclareWinnerExcept(2, "hard_quit"); });
    // Two seconds beyond the timeout give the error and the dialog time to appear.
    m.d.devices.RunFor(PlayFabManager::kWinReportTimeoutSeconds + 2);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "[Backend] Game status failed"));
    EXPECT_NE(m.d.On(0, [] { return FcmPush::activeDialog(); }), nullptr) << "the player is told";
}

TEST(BotFilledRoom, OneHumanGetsBotsAfterTheWaitAndLosesAQuitToThem) {
    MatchDevices m(1);
    m.Wake(0, "alice", "Alice");
    m.d.Settle();
    // Shortens the wait for humans to 2 seconds. The check after 1 second falls inside the wait
    // and the one after 3 seconds falls beyond it.
    m.Prepare(0, true, 2, 10, 18, 2);
    m.d.On(0, [] {
        // The three lists belong together by index: entry 0 gives the bot's name, picture and id,
        // which all appear in the AddBot event.
        auto& gm = GameManager::Instance();
        gm.botsName = {std::string("Rita")};
        gm.botsImage = {std::string("")};
        gm.botid = {std::string("b9")};
    });
    m.Search(0);
    m.d.devices.RunFor(1);
    EXPECT_TRUE(m.Raised(0, EnumPhoton::AddBot).empty()) << "still waiting for humans";
    m.d.devices.RunFor(2);
    ASSERT_EQ(m.Raised(0, EnumPhoton::AddBot).size(), 1u);
    EXPECT_EQ(m.Raised(0, EnumPhoton::AddBot)[0].content, (relay::AddBotEvent{"Rita", "b9", ""}.Encode()));
    EXPECT_EQ(m.Raised(0, EnumPhoton::StartGame).size(), 1u);
    EXPECT_TRUE(m.Raised(0, EnumPhoton::StartGame)[0].content.isNull()) << "a start after bots has no content";
    EXPECT_EQ(m.Game(0).opponentsIDs[0], OptionalText("b9"));
    EXPECT_TRUE(m.Game(0).isBotMatch);
    EXPECT_EQ(m.Scene(0), "carrom");

    m.d.On(0, [&] { m.Flow(0)->RequestVoluntaryCarromQuit(); });
    m.d.devices.RunFor(1);
    // When a bot wins, the match gets `ShowMatchResultPanel` with false instead of a forced
    // result, and no win is reported.
    ASSERT_EQ(m.Carrom(0)->shown.size(), 1u) << "a result is declared";
    EXPECT_EQ(m.Carrom(0)->shown[0], std::make_pair(false, std::string("Bot match ended")));
    EXPECT_TRUE(m.Reports(0).empty());
}

TEST(BotWinner, AWinnerSeatedUnderABotIdEndsTheMatchAsLostWithoutAReport) {
    struct Case {
        const char* pid;
        const char* name;
        bool bot;
    };
    // The player id decides, not the name. "BOT_7" matches at the start and "b9_BOT" at the end,
    // while "ROBOT" has no underscore before BOT and stays human.
    const Case cases[] = {
        {"BOT_7", "Rita", true},
        {"b9_BOT", "Rita", true},
        {"bob", "BOT_Sam", false},  // a player may pick any name
        {"ROBOT", "Rob", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pid);
        MatchDevices m(2);
        m.Wake(0, "alice", "Alice");
        m.Wake(1, c.pid, c.name);
        m.d.Settle();
        for (int i = 0; i < 2; ++i) m.Prepare(i, true);
        m.Search(0);
        m.d.Settle();
        m.Search(1);
        m.d.devices.RunFor(0.5);
        ASSERT_EQ(m.Scene(1), "carrom");
        // The master gives up: device 1 wins.
        m.d.On(0, [&] { m.Flow(0)->RequestVoluntaryCarromQuit(); });
        m.d.devices.RunFor(1);
        const auto* winner = m.Carrom(1);
        // The same sum as for a human match: a report counts whether the relay client sent it or
        // the game claimed it.
        const int reports = static_cast<int>(m.Reports(1).size()) + winner->ownReports;
        if (c.bot) {
            ASSERT_EQ(winner->shown.size(), 1u);
            // Device 1 holds the winning seat, yet it is shown a loss, because its id marks it as
            // a bot.
            EXPECT_EQ(winner->shown[0], std::make_pair(false, std::string("Bot match ended")));
            EXPECT_TRUE(winner->forced.empty());
            EXPECT_EQ(reports, 0);
        } else {
            EXPECT_TRUE(winner->shown.empty());
            ASSERT_EQ(winner->forced.size(), 1u);
            EXPECT_EQ(winner->forced[0].reason, "voluntary_quit");
            EXPECT_EQ(reports, 1);
        }
        EXPECT_TRUE(m.Reports(0).empty()) << "the loser reports nothing";
    }
}

TEST(BotFilledRoom, AnEmptyBotListStillFillsTheSeat) {
    MatchDevices m(1);
    m.Wake(0, "alice", "Alice");
    m.d.Settle();
    // No bot lists are filled in here, so once the half second is over the room has to make up an
    // opponent.
    m.Prepare(0, true, 2, 10, 18, 0.5);
    m.Search(0);
    m.d.devices.RunFor(2);
    ASSERT_EQ(m.Raised(0, EnumPhoton::AddBot).size(), 1u);
    EXPECT_EQ(m.Game(0).opponentsNames[0], OptionalText("Bot"));
    // The made-up id starts with "BOT_", so it falls under the same id rule as a listed bot such
    // as "BOT_7".
    EXPECT_EQ(m.Game(0).opponentsIDs[0], OptionalText("BOT_FALLBACK_0"));
}

// ---- drop and rejoin ----

class DropAndRejoin : public TwoDeviceMatch, public ::testing::WithParamInterface<int> {};

TEST_P(DropAndRejoin, TheDroppedDeviceIsBroughtBackIntoItsSeat) {
    const int dropped = GetParam();
    const int other = 1 - dropped;
    MatchAndStart();
    // Room name and actor number are read before the drop, as device 0 may be the one that loses
    // its room.
    const std::string room = m.d.Relay(0).CurrentRoom()->name;
    const int actor = m.d.Relay(dropped).LocalPlayer().actorNumber;
    // The master has already raised StartGame for this match, so the test compares with the
    // earlier count rather than with zero.
    const size_t startsBefore = m.Raised(dropped, EnumPhoton::StartGame).size();
    m.d.hub->RefuseConnects(1);  // the first attempt fails, the next one works
    m.d.hub->Drop(dropped);
    // The refused attempt comes at once and the next a second later. At 0.2 seconds the device is
    // therefore still away and the other one's reconnect window can be seen open.
    m.d.devices.RunFor(0.2);
    EXPECT_EQ(m.Pref(dropped, "RECONNECT_REQUESTED"), 1);
    EXPECT_TRUE(m.d.Relay(other).IsMasterClient()) << "the remaining device is (or becomes) the master";
    EXPECT_TRUE(m.Flow(other)->IsReconnectWindowOpen());
    const auto notices = m.Raised(other, EnumPhoton::PlayerReconnecting);
    ASSERT_FALSE(notices.empty());
    EXPECT_EQ(relay::PlayerReconnectingEvent::Decode(notices.back().content)->show, true);

    // Passes the second attempt, due about one second after the drop, and leaves time for the
    // rejoin.
    m.d.devices.RunFor(2);
    ASSERT_TRUE(m.d.Relay(dropped).InRoom());
    EXPECT_EQ(m.d.Relay(dropped).CurrentRoom()->name, room);
    EXPECT_EQ(m.d.Relay(dropped).LocalPlayer().actorNumber, actor) << "the same seat";
    // The single random join is the search that began the match; a second would mean that the
    // device had looked for a new room.
    EXPECT_TRUE(m.d.hub->RequestsBy(dropped, Kind::JoinRandom).size() == 1u) << "a rejoin, not a new search";
    EXPECT_EQ(m.Raised(dropped, EnumPhoton::StartGame).size(), startsBefore) << "a rejoiner never starts the room";

    // The carrom match asks for the board; the master answers once and resumes.
    m.d.On(dropped, [&] { m.Flow(dropped)->RequestStateSync(); });
    m.d.On(dropped, [&] { m.Flow(dropped)->RequestStateSync(); });
    m.d.devices.RunFor(0.5);
    EXPECT_EQ(m.Raised(other, EnumPhoton::SyncState).size(), 1u) << "one snapshot in the cool-down";
    // Answering the returned player also closes the window, so the countdown can no longer end in
    // a loss.
    EXPECT_FALSE(m.Flow(other)->IsReconnectWindowOpen());
    EXPECT_EQ(m.Carrom(other)->resumed, 1);
    EXPECT_TRUE(m.Carrom(dropped)->forced.empty()) << "nobody lost";
}

// Runs the test once with the master dropped, where the other device has to take over that role,
// and once with the other device dropped.
INSTANTIATE_TEST_SUITE_P(EitherDevice, DropAndRejoin, ::testing::Values(0, 1),
                         [](const auto& info) { return info.param == 0 ? "TheMaster" : "TheOther"; });

TEST_F(TwoDeviceMatch, APlayerWhoNeverComesBackLosesWhenTheWindowEnds) {
    MatchAndStart();
    // Enough refusals to keep device 1 out for the whole window.
    m.d.hub->RefuseConnects(1000);
    m.d.hub->Drop(1);
    m.d.devices.RunFor(30);
    EXPECT_TRUE(m.Carrom(0)->forced.empty());
    // 30 + 31 makes 61 seconds, just past the 60-second window; halfway through, no result may
    // have been declared.
    m.d.devices.RunFor(31);
    ASSERT_EQ(m.Carrom(0)->forced.size(), 1u);
    EXPECT_EQ(m.Carrom(0)->forced[0].reason, "reconnect_timeout");
    EXPECT_EQ(m.Carrom(0)->forced[0].loser, 2);
    const auto countdown = m.Raised(0, EnumPhoton::ReconnectCountdown);
    // Counting down from 60 to 0 in whole seconds gives 61 events; the check asks for at least 60
    // and then looks at both ends.
    ASSERT_GE(countdown.size(), 60u);
    EXPECT_EQ(relay::ReconnectCountdownEvent::Decode(countdown.front().content)->secondsLeft, 60);
    EXPECT_EQ(relay::ReconnectCountdownEvent::Decode(countdown.back().content)->secondsLeft, 0);
}

TEST_F(TwoDeviceMatch, ARejoinAfterThePlayersTimeToLiveIsRefusedAndKeepsTheSavedMatch) {
    MatchAndStart();
    // The first connect fails and the retry a second later succeeds, but the rejoin that follows
    // is refused. Five seconds cover the whole sequence.
    m.d.hub->RefuseConnects(1);
    m.d.hub->RefuseJoins(1, "The seat is gone.");
    m.d.hub->Drop(1);
    m.d.devices.RunFor(5);
    EXPECT_FALSE(m.d.Relay(1).InRoom());
    // The refusal withdraws the reconnect request but leaves IN_MATCH set, so the saved match
    // outlives the failed attempt.
    EXPECT_EQ(m.Pref(1, "RECONNECT_REQUESTED"), 0);
    EXPECT_EQ(m.Pref(1, "IN_MATCH"), 1);
}

TEST(FreshStart, AMatchSavedByAnEarlierRunIsNotRejoined) {
    MatchDevices m(1);
    m.d.On(0, [] {
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetString("LAST_ROOM", "r1");
        Prefs::SetInt("RECONNECT_REQUESTED", 1);
    });
    m.Wake(0, "alice", "Alice");
    m.d.Settle();
    EXPECT_TRUE(m.d.hub->Requests(Kind::RejoinRoom).empty());
    // Being in the lobby proves that the client did connect, so the missing rejoin request is not
    // merely due to a missing connection.
    EXPECT_TRUE(m.d.Relay(0).InLobby());
}

}  // namespace
