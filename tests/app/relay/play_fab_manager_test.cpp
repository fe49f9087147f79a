/*
 * Runs the relay connection manager on one simulated device against a local hub, from signing in
 * to closing a game. Each test arranges preferences or hub failures, wakes the manager, lets the
 * device settle and then checks the hub's request list, the relay client and the stored
 * preferences. Code passed to `d.On(0, ...)` runs inside that device's runtime, so the singletons
 * and preferences it reaches are the device's own. The hub's list keeps growing through a test
 * unless it is cleared, so the counts cover everything since the start or the last clearing.
 */
#include "app/relay/play_fab_manager.h"

#include <gtest/gtest.h>

#include "app/relay/matchmaking_panel.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/log.h"
#include "tests/support/relay_devices.h"

using namespace orvistar;
using engine::Prefs;
using Kind = platform::LocalRelayHub::Kind;

namespace {

class PlayFabManagerTest : public ::testing::Test {
protected:
    relaytest::RelayDevices d{1};
};

TEST_F(PlayFabManagerTest, WakesConnectsUnderThePlayerAndSitsInTheLobby) {
    // The spaces around the id are deliberate: the connection, `PlayFabId()` and the "pid"
    // property all have to carry the trimmed "42".
    d.Wake(0, " 42 ");
    d.Settle();
    EXPECT_EQ(d.hub->ConnectionUserId(0), "42");
    EXPECT_TRUE(d.Relay(0).InLobby());
    EXPECT_TRUE(d.Manager(0)->isInLobby);
    EXPECT_EQ(d.Manager(0)->PlayFabId(), "42");
    const auto& local = d.Relay(0).LocalPlayer();
    EXPECT_EQ(local.nickName, "Player|42") << "no name anywhere: \"Player\"";
    EXPECT_EQ(local.customProperties.at("uname"), platform::RelayValue("Player"));
    EXPECT_EQ(local.customProperties.at("pid"), platform::RelayValue("42"));
    EXPECT_TRUE(d.Relay(0).AutomaticallySyncScene());
    EXPECT_EQ(d.On(0, [] { return GameManager::Instance().playfabManager.get(); }), d.Manager(0));
}

TEST_F(PlayFabManagerTest, TheNameComesFromTheSharedStateThenThePreference) {
    d.On(0, [] { Prefs::SetString("PlayerName", "Stored"); });
    d.Wake(0, "7", "Asha");
    d.Settle();
    EXPECT_EQ(d.Relay(0).LocalPlayer().nickName, "Asha|7");
    // An empty shared name counts as no name. `ApplyIdentity` then falls back to the preference,
    // and the nickname changes from "Asha|7" to "Stored|7" without a new connection being made by
    // the test.
    d.On(0, [] { GameManager::Instance().nameMy = std::string(); });
    d.Manager(0)->ApplyIdentity();
    EXPECT_EQ(d.Relay(0).LocalPlayer().nickName, "Stored|7");
}

// The relay seats only a signed-in player: without a player id nothing
// connects, not even later by itself, until a player signs in.
TEST_F(PlayFabManagerTest, WithoutAPlayerIdNothingConnectsUntilAPlayerSignsIn) {
    engine::LogCapture log;
    d.Wake(0, "  ");
    // Forty seconds is longer than the longest retry gap of 30 seconds, so a retry still running
    // in the background would show up as a connect request.
    d.devices.RunFor(40);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "No player id stored"));
    EXPECT_TRUE(d.Relay(0).UserId().empty());
    EXPECT_FALSE(d.hub->Connected(0));
    EXPECT_TRUE(d.hub->Requests(Kind::Connect).empty());

    d.Manager(0)->ConnectOnceSignedIn();
    d.Settle();
    EXPECT_TRUE(d.hub->Requests(Kind::Connect).empty()) << "still no player id";
    // The id goes into the preference first because `ConnectOnceSignedIn` looks for it at the time
    // of the call; the call just before found none and sent nothing.
    d.On(0, [] { Prefs::SetString("PID", "9"); });
    d.Manager(0)->ConnectOnceSignedIn();
    d.Settle();
    EXPECT_EQ(d.hub->ConnectionUserId(0), "9");
    EXPECT_TRUE(d.Relay(0).InLobby());
    d.Manager(0)->ConnectOnceSignedIn();
    d.Settle();
    EXPECT_EQ(d.hub->Requests(Kind::Connect).size(), 1u) << "a connected client is left alone";
}

TEST_F(PlayFabManagerTest, ASecondCopyDestroysItselfAndTheFirstStaysInCharge) {
    auto* first = d.Wake(0, "1");
    d.Settle();
    engine::LogCapture log;
    // Waking the same device again adds a second manager to a runtime that already has one. The
    // newcomer must give way, so the pointer stays `first` and the connect count stays at 1.
    d.Wake(0, "1");
    d.Settle();
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "[PlayFabManager] Duplicate instance found. Destroying this one."));
    EXPECT_EQ(d.Manager(0), first);
    EXPECT_EQ(d.hub->Requests(Kind::Connect).size(), 1u);
}

TEST_F(PlayFabManagerTest, TheLogStaysOnForTheWholeProgram) {
    engine::LogCapture log;
    d.Wake(0, "1");
    d.Settle();
    EXPECT_TRUE(engine::LogEnabled());
    engine::LogError("[COLYSEUS] join failed");
    EXPECT_TRUE(log.Contains("[COLYSEUS] join failed")) << "written, not suppressed";
}

TEST_F(PlayFabManagerTest, AFreshStartClearsAMatchSavedByAnEarlierRun) {
    // These values are stored before the wake because the manager clears them as it starts.
    // Written afterwards they would count as a match of the current run and be rejoined after a
    // drop.
    d.On(0, [] {
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetString("LAST_ROOM", "r1");
        Prefs::SetString("LAST_GAME_SCENE", "carrom");
        Prefs::SetInt("RECONNECT_REQUESTED", 1);
        Prefs::SetInt("MATCHMAKING_ACTIVE", 1);
    });
    d.Wake(0, "1");
    d.Settle();
    d.On(0, [] {
        // The room and scene keys are removed, while the flags are written as 0. The default of -1
        // tells a flag stored as 0 from a missing one.
        EXPECT_FALSE(Prefs::HasKey("LAST_ROOM"));
        EXPECT_FALSE(Prefs::HasKey("LAST_GAME_SCENE"));
        EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
        EXPECT_EQ(Prefs::GetInt("RECONNECT_REQUESTED", -1), 0);
        EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE", -1), 0);
    });
    EXPECT_TRUE(d.hub->Requests(Kind::RejoinRoom).empty());
}

TEST_F(PlayFabManagerTest, ADropReconnectsAtOnceThenBacksOffUpToALimit) {
    d.Wake(0, "1");
    d.Settle();
    // Removes the connect request made while waking, so that the list holds just the attempts that
    // follow the drop.
    d.hub->ClearRequests();
    // Far more refusals than the attempts allowed, so it is the manager's own limit that ends the
    // series and not a successful connection.
    d.hub->RefuseConnects(100);
    d.hub->Drop(0);
    std::vector<double> at;
    // The expected gaps add up to 151 seconds. The loop has to run well past that, or an attempt
    // beyond the limit would go unseen.
    for (int frame = 0; frame < 60 * 200; ++frame) {
        d.devices.Step();
        const auto n = d.hub->Requests(Kind::Connect).size();
        // A longer request list means that an attempt was made in this step, and the clock is read
        // at once, so each time is exact to about a step.
        if (n > at.size()) at.push_back(d.devices.clock().Now());
    }
    ASSERT_EQ(at.size(), static_cast<size_t>(PlayFabManager::kMaxReconnectAttempts)) << "a limit, not a loop";
    std::vector<double> gaps;
    for (size_t i = 1; i < at.size(); ++i) gaps.push_back(at[i] - at[i - 1]);
    // The wait doubles from one second and is capped at 30, since the step after 16 would be 32.
    // Nine gaps belong to ten attempts, the first of which follows the drop at once.
    const double expected[] = {1, 2, 4, 8, 16, 30, 30, 30, 30};
    for (size_t i = 0; i < gaps.size(); ++i) EXPECT_NEAR(gaps[i], expected[i], 0.1) << "gap " << i;
    EXPECT_FALSE(d.hub->Connected(0));
}

TEST(PlayFabManagerWithoutService, SaysSoOnceAndDoesNotRetry) {
    testsupport::Harness h;
    engine::LogCapture log;
    // A player id is stored so that the absent relay service, and not an absent player, is what
    // stops the connection.
    Prefs::SetString("PID", "1");
    engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>();
    h.RunFor(120);
    int errors = 0;
    // Adds 1 for each log entry that contains the text. A retry within the 120 seconds would log
    // it again and push the sum above 1.
    for (const auto& e : log.entries()) errors += e.text.find("No relay service") != std::string::npos;
    EXPECT_EQ(errors, 1);
    EXPECT_FALSE(platform::RelayClientOfRuntime().IsConnected());
}

TEST_F(PlayFabManagerTest, AfterADropTheClientComesBackAndASavedMatchIsRejoined) {
    d.Wake(0, "1");
    d.Settle();
    d.Relay(0).CreateRoom("r1", relay::RandomRoomOptions(2, "TwoPlayer0Carrom", 0, 0, 0));
    d.Settle();
    // The saved match is written after the wake, because a fresh start would clear it.
    d.On(0, [] {
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetString("LAST_ROOM", "r1");
    });
    // The attempts fall at 0, 1 and 3 seconds after the drop. The first two are refused and the
    // third succeeds, which leaves half a second of the 3.5 for the rejoin.
    d.hub->RefuseConnects(2);
    d.hub->Drop(0);
    d.devices.RunFor(3.5);  // at once, +1 s, +2 s
    ASSERT_TRUE(d.Relay(0).InRoom());
    EXPECT_EQ(d.Relay(0).CurrentRoom()->name, "r1");
    EXPECT_EQ(d.Relay(0).LocalPlayer().actorNumber, 1) << "the same seat";
    EXPECT_EQ(d.On(0, [] { return Prefs::GetInt("RECONNECT_REQUESTED", 0); }), 1);
    // A successful connection sets the failure count back to zero, so a later drop starts again
    // with the short waits.
    EXPECT_EQ(d.Manager(0)->failedReconnects(), 0);
    // The one lobby request dates from the first connection, as the list was not cleared before
    // the drop.
    EXPECT_TRUE(d.hub->Requests(Kind::JoinLobby).size() == 1u) << "a rejoin does not pass the lobby";
}

TEST_F(PlayFabManagerTest, ASwitchOfUserReconnectsUnderTheNewPlayer) {
    d.Wake(0, "alice");
    d.Settle();
    ASSERT_EQ(d.hub->ConnectionUserId(0), "alice");
    // The login scene brings its own manager, so after the switch `d.Manager(0)` is looked up
    // again instead of being kept in a variable.
    d.On(0, [] {
        engine::SceneManager::RegisterScene(
            "LoginSplash", [] { engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>(); });
    });
    // Creates the dialog beforehand, so that the null check after the switch proves it was
    // removed.
    d.On(0, [] { EnsureConnectionLostDialog(); });
    d.Manager(0)->switchUser();
    d.Settle();
    EXPECT_EQ(d.On(0, [] { return engine::SceneManager::GetActiveScene().name(); }), "LoginSplash");
    EXPECT_EQ(d.On(0, [] { return GameManager::Instance().connectionLost.get(); }), nullptr) << "the dialog goes too";
    EXPECT_FALSE(d.On(0, [] { return Prefs::HasKey("PID"); }));
    EXPECT_NE(d.hub->ConnectionUserId(0), "alice") << "the old player's connection is closed";
    // Compares with the count after the switch, because the list still holds alice's connect.
    // Forty seconds again outlasts the longest retry gap.
    const size_t connects = d.hub->Requests(Kind::Connect).size();
    d.devices.RunFor(40);
    EXPECT_EQ(d.hub->Requests(Kind::Connect).size(), connects) << "no connection without a player";

    // The new player signs in; the splash's relay client connects under the new id.
    d.On(0, [] { Prefs::SetString("PID", "bob"); });
    d.Manager(0)->ConnectOnceSignedIn();
    d.Settle();
    EXPECT_EQ(d.hub->ConnectionUserId(0), "bob");
    EXPECT_EQ(d.hub->Requests(Kind::Connect).back().userId, "bob");
    EXPECT_TRUE(d.Relay(0).InLobby());
}

TEST_F(PlayFabManagerTest, CloseGameCountsTheGameLeavesTheRoomAndGoesHome) {
    d.Wake(0, "1");
    d.Settle();
    d.Relay(0).CreateRoom("r1", relay::RandomRoomOptions(2, "k", 0, 0, 0));
    d.Settle();
    // Set by hand so that the check for false further down shows a real reset.
    d.Manager(0)->roomOwner = true;
    d.Manager(0)->CloseGame();
    d.Settle();
    EXPECT_EQ(d.On(0, [] { return Prefs::GetInt("GamesPlayed", 0); }), 2);
    EXPECT_EQ(d.Relay(0).DisconnectTimeout(), 180000);
    EXPECT_FALSE(d.Manager(0)->roomOwner);
    EXPECT_TRUE(d.hub->Room("r1")->players[0].isInactive) << "left, staying an inactive member";
    EXPECT_EQ(d.On(0, [] { return engine::SceneManager::GetActiveScene().name(); }), "Home");
}

TEST_F(PlayFabManagerTest, GoingToTheBackgroundInARoomSavesTheMatch) {
    d.On(0, [] { engine::SceneManager::RegisterScene("carrom", [] {}); });
    d.Wake(0, "1");
    d.Settle();
    d.Relay(0).CreateRoom("r1", relay::RandomRoomOptions(2, "k", 0, 0, 0));
    d.Settle();
    // The saved scene name is that of the active scene, so "carrom" has to be loaded before the
    // application is paused.
    d.On(0, [] { engine::SceneManager::LoadScene("carrom"); });
    d.Settle();
    d.On(0, [] { engine::Runtime::Current().engine().SetApplicationPause(true); });
    d.On(0, [] {
        EXPECT_EQ(Prefs::GetInt("IN_MATCH", 0), 1);
        EXPECT_EQ(Prefs::GetString("LAST_ROOM"), "r1");
        EXPECT_EQ(Prefs::GetString("LAST_GAME_SCENE"), "carrom");
    });
}

}  // namespace
