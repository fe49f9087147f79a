// Searches into relay rooms on real devices (one hub, several runtimes).
#include <gtest/gtest.h>

#include "app/relay/control_avatars.h"
#include "engine/core/log.h"
#include "tests/app/relay/relay_match_fixture.h"

using namespace orvistar;
using engine::Prefs;
using Kind = platform::LocalRelayHub::Kind;
using relaytest::MatchDevices;

namespace {

// Two devices share one hub; index 0 is alice and index 1 is bob unless a test renames them. A
// test acts on a device by index, moves the simulated clock with Settle or RunFor, and then reads
// the result. Each device has its own GameManager and Prefs, which is why both are reached through
// m.d.On, Game, Pref or PrefText with an index.
class Matching : public ::testing::Test {
protected:
    void SetUp() override { m.WakePair(true); }
    MatchDevices m{2};
};

TEST_F(Matching, TheSecondSearchIsMatchedIntoTheFirstRoomByKey) {
    m.Search(0);
    m.d.Settle();
    ASSERT_TRUE(m.d.Relay(0).InRoom()) << "a miss creates a room";
    // Read from the hub while one player is inside, so the properties checked are those the
    // creating search gave the room. The name is kept for comparison after the second search.
    const auto room = m.d.hub->Room(m.d.Relay(0).CurrentRoom()->name);
    // The key joins room type, fee and mode word with no separator: TwoPlayer, 10, Carrom. Two
    // searches meet when their keys are equal.
    EXPECT_EQ(room->properties.at("m"), platform::RelayValue("TwoPlayer10Carrom"));
    EXPECT_EQ(room->options.maxPlayers, 2);
    EXPECT_EQ(room->properties.at("matchMode"), platform::RelayValue("human"));
    EXPECT_EQ(m.Pref(0, "MATCHMAKING_ACTIVE"), 1);

    m.Search(1);
    m.d.Settle();
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    EXPECT_EQ(m.d.Relay(1).CurrentRoom()->name, room->name) << "a hit joins it";
    // Slot 0 is the first opponent, not the local player. Both directions are checked because they
    // run by different routes: the joiner finds alice already seated, while device 0 must react to
    // bob coming in later.
    EXPECT_EQ(m.Game(1).opponentsIDs[0], OptionalText("alice"));
    EXPECT_EQ(m.Game(1).opponentsNames[0], OptionalText("Alice"));
    EXPECT_EQ(m.Game(0).opponentsIDs[0], OptionalText("bob")) << "the one already there registers the entering player";
    EXPECT_EQ(m.Game(1).payoutCoins, 10);
    EXPECT_EQ(m.Game(1).firstplaceprize, 18);
    EXPECT_EQ(m.Game(0).Name1, "Bob");
    EXPECT_EQ(m.Game(0).Name2, "") << "one opponent fills one history name";
    // Details are asked for each opponent with the player's token.
    const auto details = m.Http(1).RequestsTo("api/player/details");
    // One opponent gives one lookup. ASSERT stops the test on a wrong count, which keeps
    // details[0] within bounds.
    ASSERT_EQ(details.size(), 1u);
    EXPECT_EQ(relaytest::Field(details[0], "playerid"), "alice");
}

TEST_F(Matching, ARequestWhileSearchingChangesNothingAndAKeyOfAnotherFeeIsNotMatched) {
    // The delay keeps the first search open, so the second call on device 0 arrives in the middle
    // of it. Without that overlap the refusal branch would not be reached.
    m.d.hub->SetLatency(0.2);
    m.Search(0);
    engine::LogCapture log;
    m.Search(0);
    EXPECT_TRUE(log.Contains("⚠ Already searching for match"));
    m.d.devices.RunFor(1);
    // A count of one shows that the second call was neither queued nor sent after the first had
    // finished.
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::JoinRandom).size(), 1u);

    // Device 1 now asks with a fee of 20 against device 0's 10. The fee is part of the key, so
    // device 0's room is a miss even though it has a free seat.
    m.Prepare(1, true, 2, 20);
    m.Search(1);
    m.d.devices.RunFor(1);
    EXPECT_NE(m.d.Relay(1).CurrentRoom()->name, m.d.Relay(0).CurrentRoom()->name);
}

TEST_F(Matching, ASearchAfterALostConnectionConnectsJoinsTheLobbyAndSearchesHalfASecondLater) {
    m.d.hub->RefuseConnects(1);  // the reconnect at once fails; the next is a second away
    m.d.hub->Drop(0);
    m.d.Settle();
    ASSERT_FALSE(m.d.Relay(0).IsConnected());
    // Emptying the record here means the wait for a JoinRandom below can be met only by a request
    // sent after the connection was lost.
    m.d.hub->ClearRequests();
    m.Search(0);
    // This flag carries the player's request across the reconnect; the search itself cannot be
    // sent until the device is back in the lobby.
    EXPECT_TRUE(m.d.Manager(0)->retryMatchmakingAfterReconnect);
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.d.Relay(0).InLobby(); }, 120));
    const double lobbyAt = m.d.devices.clock().Now();
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return !m.d.hub->RequestsBy(0, Kind::JoinRandom).empty(); }, 120));
    // lobbyAt is the first step at which the lobby was seen, so the measured gap depends on the
    // step size. The tolerance accepts 0.4 to 0.6 seconds.
    EXPECT_NEAR(m.d.devices.clock().Now() - lobbyAt, 0.5, 0.1);
}

TEST_F(Matching, CancelAtEachStageLeavesNoSearchAndNoRoom) {
    struct Case {
        const char* name;
        double latency;
        double cancelAfter;  // seconds after the search starts
    };
    // Latency and cancel time together choose the stage. With 0.5 and 0.0 no time passes between
    // search and cancel; with 0.5 and 0.3 the cancel falls before the reply; with 0.0 and 1.0 the
    // room has been entered.
    const Case cases[] = {
        {"before the request reaches the relay", 0.5, 0.0},
        {"while the join is in flight", 0.5, 0.3},
        {"in the room", 0.0, 1.0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A new single device and hub per row, so a room or flag left by one stage cannot affect
        // the next. The fixture's own pair stays idle.
        MatchDevices n(1);
        n.Wake(0, "alice", "Alice");
        n.d.Settle();
        n.Prepare(0, true);
        n.d.hub->SetLatency(c.latency);
        n.Search(0);
        n.d.devices.RunFor(c.cancelAfter);
        n.d.On(0, [&] { n.d.Manager(0)->CancelMatchmakingFromUI(); });
        // Three seconds is well beyond the 0.5 second latency, so a join reply that arrives after
        // the cancel is also handled before the checks. Checking at once would miss a device
        // pulled into a room late.
        n.d.devices.RunFor(3);
        EXPECT_FALSE(n.d.Relay(0).InRoom());
        EXPECT_EQ(n.Pref(0, "MATCHMAKING_ACTIVE"), 0);
        EXPECT_EQ(n.Pref(0, "IN_MATCH"), 0);
        // The text <absent> stands for a key that is not stored at all, which differs from a key
        // holding an empty text.
        EXPECT_EQ(n.PrefText(0, "LAST_ROOM"), "<absent>");
        EXPECT_FALSE(n.d.Manager(0)->isSearchingMatch);
        EXPECT_TRUE(n.d.Relay(0).InLobby()) << "back in the lobby";
        EXPECT_TRUE(n.Raised(0, EnumPhoton::AddBot).empty()) << "a cancelled search fills no bots";
    }
}

TEST_F(Matching, ARefusedRandomJoinEndsTheSearch) {
    // The refusal covers one join, so the second search below meets a relay that accepts again. If
    // the first had left isSearchingMatch set, that second call would be turned away as a repeat.
    m.d.hub->RefuseJoins(1);
    m.Search(0);
    m.d.Settle();
    EXPECT_FALSE(m.d.Manager(0)->isSearchingMatch);
    EXPECT_EQ(m.Pref(0, "MATCHMAKING_ACTIVE"), 0);
    m.Search(0);
    m.d.Settle();
    EXPECT_TRUE(m.d.Relay(0).InRoom()) << "the next request searches instead of reporting a search";
}

TEST_F(Matching, AFailedRandomCreateIsRetriedAsARandomRoomAFewTimesThenEnds) {
    // JoinRandom also creates the room on a miss, so a refused create is retried by sending
    // JoinRandom again. Two refusals followed by one success make the three requests counted
    // below, with no CreateRoom among them.
    m.d.hub->RefuseCreates(2);
    m.Search(0);
    m.d.devices.RunFor(1);
    ASSERT_TRUE(m.d.Relay(0).InRoom());
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::CreateRoom).size(), 0u) << "never a private room";
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::JoinRandom).size(), 3u);
    EXPECT_TRUE(m.d.Relay(0).CurrentRoom()->isVisible);

    m.d.On(0, [&] { m.d.Manager(0)->CancelMatchmakingFromUI(); });
    m.d.devices.RunFor(1);
    // Drops the three requests of the first half, so the count below starts from zero.
    m.d.hub->ClearRequests();
    // A hundred refusals outnumber the retries, so the search ends at its own limit and not
    // because the relay began to accept.
    m.d.hub->RefuseCreates(100);
    m.Prepare(0, true, 2, 20);  // not the room left behind, which holds this player's own session
    m.Search(0);
    m.d.devices.RunFor(2);
    // The first attempt is not a retry, hence the 1 added to kMaxCreateRetries.
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::JoinRandom).size(), 1u + PlayFabManager::kMaxCreateRetries);
    EXPECT_FALSE(m.d.Relay(0).InRoom());
    EXPECT_EQ(m.Pref(0, "MATCHMAKING_ACTIVE"), 0);
    EXPECT_FALSE(m.d.Manager(0)->userRequestedMatchmaking);
}

TEST_F(Matching, APrivateRoomIsCreatedWithAnEightDigitCodeAndJoinedByIt) {
    // The subtype decides the number of seats: PrivateTwoPlayer gives the maxPlayers of 2 checked
    // below. Both fields are set before CreatePrivateRoom is called.
    m.d.On(0, [] {
        auto& gm = GameManager::Instance();
        gm.type = MyGameType::Private;
        gm.Subtype = MyGameSubType::PrivateTwoPlayer;
    });
    m.d.hub->RefuseCreates(1, "Name taken.");  // a name collision or refusal: a new name
    engine::LogCapture log;
    m.d.On(0, [&] { m.d.Manager(0)->CreatePrivateRoom(); });
    m.d.devices.RunFor(1);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error, "Failed to create room: Name taken."));
    ASSERT_TRUE(m.d.Relay(0).InRoom());
    // The code is held as text because it may begin with zeros, which a number would lose.
    const std::string code = m.d.Relay(0).CurrentRoom()->name;
    EXPECT_EQ(code.size(), 8u);
    EXPECT_EQ(code.find_first_not_of("0123456789"), std::string::npos);
    EXPECT_EQ(m.Game(0).privateRoomID, OptionalText(code));
    // One request was refused and one succeeded; the retry stays a CreateRoom here, unlike the
    // random search.
    EXPECT_EQ(m.d.hub->RequestsBy(0, Kind::CreateRoom).size(), 2u);
    EXPECT_EQ(m.d.Relay(0).CurrentRoom()->maxPlayers, 2);
    EXPECT_TRUE(m.d.Relay(1).RoomList().empty()) << "the code is not listed";

    // A code the relay refuses is logged, and the device goes back to the lobby.
    m.d.hub->RefuseJoins(1, "No room of that code.");
    m.d.Relay(1).JoinRoom(code);
    m.d.Settle();
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[Matchmaking] JoinRoomFailed: No room of that code."));
    EXPECT_FALSE(m.d.Relay(1).InRoom());
    EXPECT_TRUE(m.d.Relay(1).InLobby());

    // The same code works once the single refusal is used up, so the failed try left nothing on
    // device 1 that stops another.
    m.d.Relay(1).JoinRoom(code);
    m.d.Settle();
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    EXPECT_EQ(m.Game(1).opponentsIDs[0], OptionalText("alice"));
    EXPECT_EQ(m.Game(1).payoutCoins, 10);
}

TEST_F(Matching, AFailedIdentityStepLeavesNoSearchFlagSet) {
    // One space is a stored but blank id, enough to make the identity step fail. The search must
    // then undo its flags and stop before it sends anything to the relay.
    m.d.On(0, [] { Prefs::SetString("PID", " "); });
    m.Search(0);
    m.d.Settle();
    EXPECT_EQ(m.Pref(0, "MATCHMAKING_ACTIVE"), 0);
    EXPECT_FALSE(m.d.Manager(0)->userRequestedMatchmaking);
    EXPECT_TRUE(m.d.hub->RequestsBy(0, Kind::JoinRandom).empty());
}

TEST_F(Matching, AStaleRejoinBlocksAFreshSearchOutsideHomeAndIsDiscardedOnHome) {
    // The three values together describe a rejoin still pending: one was asked for, a match was
    // running, and a room name is stored.
    auto stale = [&] {
        m.d.On(0, [] {
            Prefs::SetInt("RECONNECT_REQUESTED", 1);
            Prefs::SetInt("IN_MATCH", 1);
            Prefs::SetString("LAST_ROOM", "old");
        });
    };
    stale();
    m.d.On(0, [] { engine::SceneManager::LoadScene("carrom"); });
    m.d.Settle();
    engine::LogCapture log;
    m.Search(0);
    m.d.Settle();
    EXPECT_TRUE(log.Contains("[MATCH] Reconnect is active. Blocking fresh matchmaking."));
    EXPECT_TRUE(m.d.hub->RequestsBy(0, Kind::JoinRandom).empty());

    m.d.On(0, [] { engine::SceneManager::LoadScene("Home"); });
    m.d.Settle();
    // Set again after Home has loaded, so it is the search that meets the stale values and not the
    // scene change.
    stale();
    m.Search(0);
    m.d.Settle();
    EXPECT_EQ(m.PrefText(0, "LAST_ROOM"), "<absent>");
    EXPECT_EQ(m.Pref(0, "RECONNECT_REQUESTED"), 0);
    // One call both discards the stale rejoin and goes on to a room; the player need not ask
    // twice.
    EXPECT_TRUE(m.d.Relay(0).InRoom());
}

TEST_F(Matching, MeetingTheOwnEarlierSessionClosesThatRoomAndSearchesAgain) {
    // Device 1 is the same player as device 0's earlier, now inactive session.
    MatchDevices n(2);
    n.WakePair(true, "carol");
    n.Search(1);
    n.d.Settle();
    const std::string first = n.d.Relay(1).CurrentRoom()->name;
    n.d.On(1, [] { Prefs::SetString("PID", "alice"); });  // the same player on a second phone
    n.d.On(0, [] { Prefs::SetString("PID", "carol"); });
    // The stored PID has to change first, since ApplyIdentity takes it up. Both come before the
    // search, because the own session is recognised by comparing ids once inside the room.
    n.d.On(0, [&] { n.d.Manager(0)->ApplyIdentity(); });
    n.d.Settle();
    n.Search(0);
    // Long enough for two rounds: the match into the first room, then leaving it and searching
    // again.
    n.d.devices.RunFor(3);
    ASSERT_TRUE(n.d.Relay(0).InRoom());
    EXPECT_NE(n.d.Relay(0).CurrentRoom()->name, first) << "searched again elsewhere";
    // The earlier room is closed and hidden, so the second search cannot be matched into it once
    // more.
    EXPECT_FALSE(n.d.hub->Room(first)->isOpen);
    EXPECT_FALSE(n.d.hub->Room(first)->isVisible);
}

// The relay's user id outranks the pid property, so Bob stays bob whatever his pid says. If pid
// were believed, Alice would take him for her own earlier session, close his room and search
// elsewhere, as in the test above.
TEST_F(Matching, APlayerWhoseIdPropertyClaimsTheOwnIdIsAnOpponentNotTheOwnEarlierSession) {
    m.Search(1);
    m.d.Settle();
    ASSERT_TRUE(m.d.Relay(1).InRoom());
    const std::string room = m.d.Relay(1).CurrentRoom()->name;
    // Bob's client writes Alice's id into his own "pid".
    m.d.On(1, [&] {
        m.d.Relay(1).SetPlayerProperties(m.d.Relay(1).LocalPlayer().actorNumber,
                                         {{relay::player_key::kPlayerId, platform::RelayValue("alice")}});
    });
    m.d.Settle();
    m.Search(0);
    m.d.devices.RunFor(2);
    ASSERT_TRUE(m.d.Relay(0).InRoom());
    EXPECT_EQ(m.d.Relay(0).CurrentRoom()->name, room) << "Alice stays in the room she was matched into";
    EXPECT_EQ(m.Game(0).opponentsIDs[0], OptionalText("bob"));
}

// ---- opponent slots ----

class Slots : public Matching {
protected:
    // Device 0 alone in a room, as the other devices of a bot match see it.
    void InRoom() {
        m.Search(0);
        m.d.Settle();
        ASSERT_TRUE(m.d.Relay(0).InRoom());
    }
    // The details reply for player `id`, then a bot with that id joins.
    void BotLookedUp(const std::string& player, const std::string& name, const std::string& photo) {
        // The route is set before the bot joins, because taking the slot is what sends the lookup.
        m.Http(0).Route(
            "POST", "api/player/details",
            engine::http::Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"playerid":")" +
                                    player + R"(","username":")" + name + R"(","photo":")" + photo + R"("}]})"));
        InRoom();
        // The bot is Zed with id b7 and no picture in both uses; the arguments change only the
        // reply. A `player` other than b7 therefore makes a reply that does not belong to the
        // slot.
        AddBot({"Zed", "b7", ""});
        m.d.devices.RunFor(0.5);
    }
    void AddBot(relay::AddBotEvent bot) {
        // Device 0 is alone and so is the master, the one sender from whom AddBot is accepted.
        // ToAll includes the sender, which is how the event gets back to device 0.
        m.d.Relay(0).RaiseEvent(relay::Code(EnumPhoton::AddBot), bot.Encode(), relay::ToAll());
        m.d.Settle();
    }
};

TEST_F(Slots, ABotWhoseIdIsAPictureAddressGetsTheFallbackIdAndNoRequest) {
    InRoom();
    // Entering the room may send requests of its own; clearing them leaves the final check to
    // cover the bot alone.
    m.Http(0).ClearRequests();
    AddBot({"Zed", "https://cdn/x/Avatar/7.png", ""});
    auto& gm = m.Game(0);
    // The number at the end is the slot index, so the ids of several such bots differ.
    EXPECT_EQ(gm.opponentsIDs[0], OptionalText("BOT_FALLBACK_0"));
    EXPECT_EQ(gm.opponentsNames[0], OptionalText("Zed"));
    EXPECT_TRUE(gm.opponentsIsBot[0]);
    EXPECT_TRUE(gm.isBotMatch);
    EXPECT_TRUE(m.Http(0).requests().empty());
}

TEST_F(Slots, ABotWithABackEndIdAndNoPictureIsLookedUpAndARenamingReplyApplies) {
    BotLookedUp("b7", "Ravi", "http://localhost:8080/img/r.png?v=2");
    auto& gm = m.Game(0);
    EXPECT_EQ(gm.opponentsNames[0], OptionalText("Ravi")) << "the back-end's name replaces the bot's";
    const auto pictures = m.Http(0).RequestsTo("/img/r.png");
    ASSERT_EQ(pictures.size(), 1u);
    EXPECT_EQ(pictures[0].url.find("localhost"), std::string::npos) << "moved onto the back-end address";
    EXPECT_NE(pictures[0].url.find("/img/r.png?v=2"), std::string::npos);
}

TEST_F(Slots, AReplyForAnotherPlayerNeverChangesTheSlot) {
    // The reply names someone while the slot holds b7, so its username is dropped and Zed stays.
    BotLookedUp("someone", "Mallory", "");
    EXPECT_EQ(m.Game(0).opponentsNames[0], OptionalText("Zed"));
}

TEST_F(Slots, BotsTakeTheFreeSlotsInOrderAndAFourthIsIgnored) {
    InRoom();
    engine::LogCapture log;
    // AddBot settles after each event, so the bots arrive in this order. A, B and C take slots 0,
    // 1 and 2; D finds none, and GetFirstFreeSlot answers -1.
    for (const char* name : {"A", "B", "C", "D"}) AddBot({name, "", ""});
    auto& gm = m.Game(0);
    EXPECT_EQ(gm.opponentsNames[0], OptionalText("A"));
    EXPECT_EQ(gm.opponentsNames[1], OptionalText("B"));
    EXPECT_EQ(gm.opponentsNames[2], OptionalText("C"));
    EXPECT_EQ(gm.opponentsIDs[2], OptionalText("BOT_FALLBACK_2"));
    EXPECT_TRUE(log.Contains("[Bot] No free slot available"));
    EXPECT_EQ(m.d.On(0, [&] { return m.d.Manager(0)->GetFirstFreeSlot(); }), -1);
}

TEST_F(Slots, WithoutBotPicturesAndWithANonArrayContentNothingBreaks) {
    InRoom();
    // With no sprites to choose from, a bot without a picture keeps a null avatar, and the slot is
    // still filled.
    m.d.Manager(0)->avatarSprites.clear();
    m.d.Relay(0).RaiseEvent(relay::Code(EnumPhoton::AddBot), platform::RelayValue(5), relay::ToAll());
    m.d.Settle();
    EXPECT_EQ(m.d.On(0, [&] { return m.d.Manager(0)->GetFirstFreeSlot(); }), 0)
        << "a content of the wrong shape is dropped";
    AddBot({"Zed", "", ""});
    EXPECT_EQ(m.Game(0).opponentsAvatars[0], nullptr);
}

TEST(BackendIds, PictureAddressesAndEmptyTextsAreNotIds) {
    const std::pair<const char*, bool> cases[] = {
        {"b7", true},        {"", false},         {"  ", false},    {"HTTP://x", false}, {"a/Avatar/b", false},
        {"face.PNG", false}, {" x.jpeg ", false}, {"x.jpg", false}, {"123", true},
    };
    for (const auto& [id, valid] : cases) EXPECT_EQ(PlayFabManager::ValidBackendId(id), valid) << id;
}

}  // namespace
