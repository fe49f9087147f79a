/*
 * Checks the functions that turn match settings into room options and relay payloads into typed
 * events, with no device, hub or clock running. Most tests are tables whose rows carry a label
 * that is printed when the row fails. The decoders share one rule: a payload of the wrong shape
 * gives an empty optional, though some absent parts are filled with defaults. Encoders are tested
 * against their decoders, so both sides of a format must change together. The last test covers the
 * sender check, which works on the raw event code and content together with the room's master.
 */
#include "app/relay/relay_protocol.h"

#include <gtest/gtest.h>

#include <limits>

using namespace orvistar;
using namespace orvistar::relay;

namespace {

// The skill flag is looked at before the classic one: with both set the word is Carrom, with
// classic alone classicLudoMode, with neither Ludo. The fee is written even when it is 0, as in
// FourPlayer0Carrom.
TEST(RelayProtocol, MatchKeyIsTypeFeeAndModeWord) {
    struct Case {
        MyGameType type;
        int fee;
        bool skill, classic;
        const char* key;
    } cases[] = {
        {MyGameType::TwoPlayer, 10, true, false, "TwoPlayer10Carrom"},
        {MyGameType::FourPlayer, 0, true, true, "FourPlayer0Carrom"},
        {MyGameType::TwoPlayer, 25, false, true, "TwoPlayer25classicLudoMode"},
        {MyGameType::Private, 5, false, false, "Private5Ludo"},
    };
    for (const auto& c : cases) EXPECT_EQ(MatchKey(c.type, c.fee, c.skill, c.classic), c.key);
}

TEST(RelayProtocol, RandomRoomsAreListedAndMatchedOnTheirKey) {
    auto o = RandomRoomOptions(4, "FourPlayer10Carrom", 10, 18, 0);
    EXPECT_EQ(o.maxPlayers, 4);
    EXPECT_TRUE(o.isVisible);
    EXPECT_TRUE(o.isOpen);
    // 180000 ms is three minutes, both for the seat of a player who dropped out and for a room
    // with nobody in it.
    EXPECT_EQ(o.playerTtlMs, 180000);
    EXPECT_EQ(o.emptyRoomTtlMs, 180000);
    EXPECT_FALSE(o.cleanupCacheOnLeave);
    // The key is the one property shown to the lobby; fee and prizes can be read after joining.
    EXPECT_EQ(o.propertiesListedInLobby, std::vector<std::string>{"m"});
    // Comparing the whole map as text makes an added, lost or retyped property fail. The arguments
    // 10, 18 and 0 become pc, firstPrize and secondPrize, and started is the text "0", not a
    // number.
    EXPECT_EQ(RelayValue(o.customRoomProperties).ToString(),
              "{firstPrize: 18, fp: 0, m: \"FourPlayer10Carrom\", matchMode: \"human\", pc: 10, secondPrize: 0, "
              "started: \"0\"}");
}

TEST(RelayProtocol, PrivateRoomsAreNeverListedAndSeatTwoOrFour) {
    auto two = PrivateRoomOptions(MyGameSubType::PrivateTwoPlayer, 5, 9, 0);
    auto four = PrivateRoomOptions(MyGameSubType::PrivateFourPlayer, 5, 9, 0);
    EXPECT_EQ(two.maxPlayers, 2);
    EXPECT_EQ(four.maxPlayers, 4);
    EXPECT_FALSE(two.isVisible);
    EXPECT_TRUE(two.isOpen);
    // 1800000 ms is thirty minutes, ten times the random room's wait, which gives a shared code
    // time to be used.
    EXPECT_EQ(two.emptyRoomTtlMs, 1800000);
    EXPECT_TRUE(two.cleanupCacheOnLeave);
    EXPECT_EQ(two.propertiesListedInLobby, (std::vector<std::string>{"pc", "entryFee", "firstPrize", "secondPrize"}));
    // The fee of 5 is stored under pc, and entryFee appears just among the listed names.
    EXPECT_FALSE(two.customRoomProperties.contains("entryFee"));
    EXPECT_EQ(RelayValue(two.customRoomProperties).ToString(), "{firstPrize: 9, pc: 5, secondPrize: 0}");
}

TEST(RelayProtocol, PrivateRoomNamesAreEightDigitsLeadingZerosKept) {
    // A fixed seed repeats the same names on each run. With even digits about 20 of 200 begin with
    // zero, so a run without one would mean that leading zeros are being lost.
    std::mt19937 rng(7);
    bool leadingZero = false;
    for (int i = 0; i < 200; ++i) {
        auto name = PrivateRoomName(rng);
        ASSERT_EQ(name.size(), 8u) << name;
        for (char c : name) ASSERT_TRUE(c >= '0' && c <= '9') << name;
        leadingZero |= name[0] == '0';
    }
    EXPECT_TRUE(leadingZero);
}

// The id is taken from the user id, then pid, then the part of the nickname after the bar, then
// the actor number. The name comes from uname, then the part before the bar, then the word Player.
// So "Ravi|77" without properties gives 77 and Ravi.
TEST(RelayProtocol, PlayerIdAndNameFallBackInOrder) {
    struct Case {
        const char* what;
        RelayPlayer player;
        const char* id;
        const char* name;
    } cases[] = {
        // A "pid" or nickname claiming another player never wins over the checked user id.
        {"user id", {3, "Nick|n1", "u1", {{"pid", RelayValue("p1")}, {"uname", RelayValue("Asha")}}}, "u1", "Asha"},
        {"properties", {3, "Nick|n1", "", {{"pid", RelayValue("p1")}}}, "p1", "Nick"},
        {"nickname", {3, "Ravi|77", "", {}}, "77", "Ravi"},
        {"actor number", {3, "", "", {}}, "3", "Player"},
        {"numeric pid", {3, "", "", {{"pid", RelayValue(42)}}}, "42", "Player"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PlayerIdOf(c.player), c.id) << c.what;
        EXPECT_EQ(PlayerNameOf(c.player), c.name) << c.what;
    }
    // Builds the same name|id form that the nickname fallback splits, so the two must agree on the
    // bar.
    EXPECT_EQ(Nickname("Player", "42"), "Player|42");
}

TEST(RelayProtocol, AddBotContents) {
    struct Case {
        const char* what;
        RelayValue content;
        std::optional<std::string> decoded;  // name/id/avatar
    } cases[] = {
        {"all three", RelayArray{"Zed", "b7", "https://x/a.png"}, "Zed/b7/https://x/a.png"},
        {"name only", RelayArray{"Zed"}, "Zed//"},
        {"empty array", RelayArray{}, "Bot//"},
        {"not an array", RelayValue("Zed"), std::nullopt},
        {"a map in place of a text", RelayArray{RelayProps{}}, std::nullopt},
    };
    for (const auto& c : cases) {
        // Missing elements take defaults, Bot for the name and empty text for the rest, so an
        // empty array is still a bot. An element that is present but cannot be read as text
        // rejects the whole payload.
        auto bot = AddBotEvent::Decode(c.content);
        std::optional<std::string> got;
        if (bot) got = bot->name + "/" + bot->botId + "/" + bot->avatar;
        EXPECT_EQ(got, c.decoded) << c.what;
    }
    AddBotEvent bot{"Zed", "b7", "a"};
    EXPECT_EQ(AddBotEvent::Decode(bot.Encode())->avatar, "a");
}

// An array needs at least winner, loser and reason; a fourth element is ignored, and two elements
// are refused. A single number is read as the winner, with loser -1 and reason normal. 1e12 does
// not fit an int, so it is refused and not cut down to some other actor.
TEST(RelayProtocol, MatchResultContents) {
    struct Case {
        const char* what;
        RelayValue content;
        std::optional<std::string> decoded;
    } cases[] = {
        {"array", RelayArray{2, 1, "hard_quit"}, "2/1/hard_quit"},
        {"numbers as texts and doubles", RelayArray{"2", 1.0, "voluntary_quit", 9}, "2/1/voluntary_quit"},
        {"bare winner", RelayValue(3), "3/-1/normal"},
        {"short array reads as a bare winner, which it is not", RelayArray{2, 1}, std::nullopt},
        {"winner out of range", RelayArray{1e12, 1, "x"}, std::nullopt},
        {"no winner", RelayValue(), std::nullopt},
        {"text that is no number", RelayValue("abc"), std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = MatchResultEvent::Decode(c.content);
        std::optional<std::string> got;
        if (r) got = std::to_string(r->winnerActor) + "/" + std::to_string(r->loserActor) + "/" + r->reason;
        EXPECT_EQ(got, c.decoded) << c.what;
    }
}

TEST(RelayProtocol, ReconnectNoticesAndForfeitRoundTrip) {
    auto notice = PlayerReconnectingEvent::Decode(PlayerReconnectingEvent{"Ravi", true, 60.f}.Encode());
    ASSERT_TRUE(notice);
    EXPECT_EQ(notice->playerName, "Ravi");
    EXPECT_TRUE(notice->show);
    EXPECT_EQ(notice->timeoutSeconds, 60.f);
    // The number 1 is not accepted for show, although ToInt does turn true into 1; the conversion
    // is not made in this direction.
    EXPECT_FALSE(PlayerReconnectingEvent::Decode(RelayArray{"Ravi", 1, 60.f})) << "show must be a bool";
    auto countdown = ReconnectCountdownEvent::Decode(ReconnectCountdownEvent{"Ravi", 41}.Encode());
    ASSERT_TRUE(countdown);
    EXPECT_EQ(countdown->secondsLeft, 41);
    EXPECT_EQ(DecodeVoluntaryQuit(EncodeVoluntaryQuit(4)), 4);
    // The start event carries its flag by presence: null for false, the number 1 for true.
    EXPECT_TRUE(EncodeStartGame(false).isNull());
    EXPECT_EQ(EncodeStartGame(true), RelayValue(1));
}

TEST(RelayProtocol, ConversionsOfUntypedValues) {
    // A tie goes to the even neighbour, so 2.5 gives 2 and 3.5 gives 4; rounding halves up would
    // give 3 for the first.
    EXPECT_EQ(ToInt(RelayValue(2.5)), 2) << "half to even";
    EXPECT_EQ(ToInt(RelayValue(3.5f)), 4);
    EXPECT_EQ(ToInt(RelayValue(" 12 ")), 12);
    EXPECT_EQ(ToInt(RelayValue(true)), 1);
    EXPECT_FALSE(ToInt(RelayValue(std::numeric_limits<double>::quiet_NaN())));
    // Outer spaces are accepted, but one stray character spoils the whole text: 12a gives no
    // number, not 12.
    EXPECT_FALSE(ToInt(RelayValue("12a")));
    EXPECT_EQ(ToText(RelayValue(false)), "False");
    EXPECT_EQ(ToText(RelayValue(7)), "7");
    EXPECT_FALSE(ToText(RelayValue()));
}

TEST(RelayProtocol, OnlyTheAllowedSenderMaySendResultsBotsStartsNoticesAndForfeits) {
    RelayRoom room;
    // Actor 1 is the master, so sender 1 in the table is the master and sender 2 an ordinary
    // player. A forfeit follows another rule: its content must be the sender's own actor number,
    // so 2 sending 2 passes and 2 sending 1 is refused.
    room.masterClientId = 1;
    struct Case {
        const char* what;
        EnumPhoton code;
        int sender;
        RelayValue content;
        bool refused;
    } cases[] = {
        {"result from the master", EnumPhoton::MatchResult, 1, RelayArray{1, 2, "hard_quit"}, false},
        {"result from another player", EnumPhoton::MatchResult, 2, RelayArray{2, 1, "hard_quit"}, true},
        {"bot from another player", EnumPhoton::AddBot, 2, RelayArray{"Zed"}, true},
        {"start from another player", EnumPhoton::StartGame, 2, RelayValue(), true},
        {"reconnect panel from another player", EnumPhoton::PlayerReconnecting, 2, RelayArray{"x", true, 1.f}, true},
        {"countdown from another player", EnumPhoton::ReconnectCountdown, 2, RelayArray{"x", 3}, true},
        {"countdown from the master", EnumPhoton::ReconnectCountdown, 1, RelayArray{"x", 3}, false},
        {"forfeit for oneself", EnumPhoton::CarromVoluntaryQuit, 2, RelayValue(2), false},
        {"forfeit for someone else", EnumPhoton::CarromVoluntaryQuit, 2, RelayValue(1), true},
        {"ready from anyone", EnumPhoton::ReadyToPlay, 2, RelayValue(), false},
        {"sync request from anyone", EnumPhoton::RequestSync, 2, RelayValue(), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(RefusedSender(Code(c.code), c.sender, c.content, &room).has_value(), c.refused) << c.what;
    // Without a room nobody can be shown to be the master, so even actor 1 is refused.
    EXPECT_TRUE(RefusedSender(Code(EnumPhoton::MatchResult), 1, RelayValue(1), nullptr)) << "no room, no master";
}

}  // namespace
