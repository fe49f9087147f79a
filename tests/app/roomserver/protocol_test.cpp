/*
 * Pins down what the client and the room server exchange: the join options, the accepted endpoint
 * addresses, and the JSON form of room state and messages. Decoding runs through Decode, which
 * parses text and hands the tree to FromJson. Decoded numbers stay floating point until ToInt or
 * ToInts converts them, and kMin then marks a value that was no usable int. Encoded text is
 * compared character by character, so field order is part of what the tests hold fixed.
 * Preferences, GameManager and the endpoint setting are shared by the whole process, so tests that
 * use them create a testsupport::Harness beforehand.
 */
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/join_options.h"
#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/ludo_state.h"
#include "app/roomserver/protocol_values.h"
#include "engine/core/log.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

namespace orvistar::colyseus {
namespace {

// Serves both as the lower range limit and as the mark ToInt returns for a bad number, so a
// genuine -2147483648 cannot be told from a bad value.
constexpr int kMin = std::numeric_limits<int>::min();
constexpr int kMax = std::numeric_limits<int>::max();

// Uses EXPECT because gtest's ASSERT macros need a function returning void. After a parse error
// the failure is recorded, but the caller still goes on with whatever value the result holds.
engine::json::Value MustParse(std::string_view text) {
    auto r = engine::json::Parse(text);
    EXPECT_TRUE(r.ok) << text << ": " << r.error;
    return r.value;
}

// T appears only in the return type, so callers must name it. Text that is not JSON fails in
// MustParse; JSON of the wrong shape goes on to FromJson, whose handling of it is what the
// decoding tests examine.
template <class T>
T Decode(std::string_view text) {
    return FromJson<T>(MustParse(text));
}

// ---- the number rule ----

TEST(ToInt, TruncatesTowardZeroAndGivesTheFallbackForWhatIsNoInt) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        double in;
        int out;
    };
    // The range applies after truncation: 2147483647.9 becomes kMax and is kept, while
    // 2147483648.0 is one too large and gives the fallback. The same holds at the lower end for
    // -2147483648.9 and -2147483649.0. Converting an out-of-range double to int is undefined in
    // C++, so the range has to be settled before the cast. The fallback -7 is no row's truncated
    // value, so it cannot be mistaken for one.
    const Case cases[] = {
        {0.0, 0},
        {-0.0, 0},
        {2.9, 2},
        {-2.9, -2},
        {-0.5, 0},
        {5.0, 5},
        {1e-300, 0},
        {2147483647.0, kMax},
        {2147483647.9, kMax},
        {-2147483648.0, kMin},
        {-2147483648.9, kMin},
        {2147483648.0, -7},
        {-2147483649.0, -7},
        {1e300, -7},
        {-1e300, -7},
        {inf, -7},
        {-inf, -7},
        {nan, -7},
    };
    for (const auto& c : cases) EXPECT_EQ(ToInt(c.in, -7), c.out) << c.in;

    // Without a fallback the most negative int stands for "not a number".
    EXPECT_EQ(ToInt(nan), kMin);
    EXPECT_EQ(ToInt(inf), kMin);
    EXPECT_EQ(ToInt(3e9), kMin);
    // A bad element becomes kMin instead of being dropped, so the elements after it keep their
    // index: -1 is still the fourth.
    EXPECT_EQ(ToInts({0, 3.5, nan, -1}), (std::vector<int>{0, 3, kMin, -1}));
}

// ---- join options ----

std::vector<std::string> Keys(const FieldList& fields) {
    // Keeps the order of the field list, so comparing the result checks order and presence at
    // once.
    std::vector<std::string> keys;
    for (const auto& [k, v] : fields) keys.push_back(k);
    return keys;
}

TEST(JoinOptions, OrderAndPresenceWithAndWithoutTicketAndBotFlag) {
    const std::vector<std::string> base = {"jwt", "matchKey", "variant", "maxPlayers", "entryFee", "totalTurns"};
    struct Case {
        const char* ticket;
        bool forceBot;
        std::vector<std::string> extra;
    };
    // An empty ticket or a false flag leaves its key out altogether; it is not sent as an empty
    // text or as false. When both are present, matchTicket comes before forceBot.
    const Case cases[] = {
        {"", false, {}},
        {"T-1", false, {"matchTicket"}},
        {"", true, {"forceBot"}},
        {"T-1", true, {"matchTicket", "forceBot"}},
    };
    for (const auto& c : cases) {
        auto options = BuildJoinOptions("J", "TwoPlayer10classicLudoMode", "classic", 2, 10, 12, c.ticket, c.forceBot);
        auto expected = base;
        expected.insert(expected.end(), c.extra.begin(), c.extra.end());
        EXPECT_EQ(Keys(options), expected) << "ticket=" << c.ticket << " forceBot=" << c.forceBot;
        // FindField gives null for an absent key, so these value checks run only in rows that have
        // it. A key that is wrongly absent is already caught by the comparison of keys above.
        if (const auto* bot = FindField(options, "forceBot")) {
            EXPECT_EQ(*bot, FieldValue(true));
        }
        if (const auto* ticket = FindField(options, "matchTicket")) {
            // The explicit std::string selects the text alternative of the variant; a bare char
            // pointer can also convert to bool.
            EXPECT_EQ(*ticket, FieldValue(std::string(c.ticket)));
        }
    }

    // Numbers go out as integers, texts as strings.
    auto options = BuildJoinOptions("J", "FourPlayer25Ludo", "quick", 4, 25, 12, "T-9", true);
    EXPECT_EQ(EncodeFields(options),
              R"({"jwt":"J","matchKey":"FourPlayer25Ludo","variant":"quick","maxPlayers":4,"entryFee":25,)"
              R"("totalTurns":12,"matchTicket":"T-9","forceBot":true})");
    // The encoded text shows only the digits, so the stored alternative is checked separately.
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(*FindField(options, "maxPlayers")));
    EXPECT_EQ(FindField(options, "missing"), nullptr);
}

TEST(JoinOptions, MatchKeyFromTheContestChoice) {
    testsupport::Harness h;
    auto& gm = GameManager::Instance();
    struct Case {
        MyGameType type;
        int fee;
        bool skill, classic;
        const char* key;
    };
    // The key is the game type, the fee and a suffix joined without separators: TwoPlayer, 10 and
    // classicLudoMode give the first row. Skill mode is decided before classic mode, so the last
    // row, with both set, ends in Carrom. A fee of 0 is still written out.
    const Case cases[] = {
        {MyGameType::TwoPlayer, 10, false, true, "TwoPlayer10classicLudoMode"},
        {MyGameType::FourPlayer, 25, false, false, "FourPlayer25Ludo"},
        {MyGameType::TwoPlayer, 5, true, false, "TwoPlayer5Carrom"},
        {MyGameType::Private, 0, true, true, "Private0Carrom"},
    };
    for (const auto& c : cases) {
        // GameManager is a single shared object, so each row sets all four fields and inherits
        // nothing from the row before.
        gm.type = c.type;
        gm.payoutCoins = c.fee;
        gm.isSkillMode = c.skill;
        gm.classicLudoMode = c.classic;
        EXPECT_EQ(MatchKey(gm), c.key);
    }
}

TEST(JoinOptions, VariantAndTokenFromThePreferences) {
    struct VariantCase {
        // nullopt leaves the preference unset, which is a different case from storing 0.
        std::optional<int> classic, skill;
        const char* variant;
    };
    // Only the value 1 switches a preference on, so a classic value of 2 with skill 0 falls
    // through to quick. Classic wins when both are 1, the reverse of the precedence in MatchKey.
    const VariantCase variants[] = {
        {std::nullopt, std::nullopt, "quick"},
        {1, std::nullopt, "classic"},
        {0, 1, "skill"},
        {1, 1, "classic"},
        {2, 0, "quick"},
    };
    for (const auto& c : variants) {
        // Each row gets its own harness because a nullopt row needs the preference to be absent,
        // not left over from an earlier row.
        testsupport::Harness h;
        if (c.classic) engine::Prefs::SetInt("IS_LUDO_CLASSIC", *c.classic);
        if (c.skill) engine::Prefs::SetInt("IS_LUDO_SKILL", *c.skill);
        EXPECT_EQ(VariantFromPrefs(), c.variant);
    }
    {
        testsupport::Harness h;
        engine::Prefs::SetString("IS_LUDO_CLASSIC", "1");  // not an integer preference
        EXPECT_EQ(VariantFromPrefs(), "quick");
    }

    // These steps build on each other within one harness. The JWT preference takes precedence over
    // token, but an empty JWT counts as missing, so "legacy" is still returned until a non-empty
    // JWT is stored. With neither set the result is an empty string.
    testsupport::Harness h;
    EXPECT_EQ(JoinAccessToken(), "");
    engine::Prefs::SetString("token", "legacy");
    EXPECT_EQ(JoinAccessToken(), "legacy");
    engine::Prefs::SetString("JWT", "");
    EXPECT_EQ(JoinAccessToken(), "legacy");
    engine::Prefs::SetString("JWT", "current");
    EXPECT_EQ(JoinAccessToken(), "current");
}

// ---- endpoint setting ----

class ServerUrlTest : public ::testing::Test {
protected:
    // Clears the variable so that the environment the tests are started in cannot change the
    // results. The value is copied into a string first, because the pointer from getenv may become
    // invalid once the environment is modified.
    void SetUp() override {
        if (const char* v = std::getenv(ColyseusMode::kServerUrlEnv)) saved_ = v;
        unsetenv(ColyseusMode::kServerUrlEnv);
    }
    // Puts the variable back as it was, keeping "not set" apart from "set to an empty string".
    // gtest runs this even after a failed assertion in the test body.
    void TearDown() override {
        if (saved_) {
            setenv(ColyseusMode::kServerUrlEnv, saved_->c_str(), 1);
        } else {
            unsetenv(ColyseusMode::kServerUrlEnv);
        }
    }
    // Empty when the variable was not set before the test.
    std::optional<std::string> saved_;
};

TEST_F(ServerUrlTest, DefaultEnvironmentOverrideAndRefusalOfInsecureAddresses) {
    {
        testsupport::Harness h;
        EXPECT_EQ(ColyseusMode::ServerUrl(), ColyseusMode::kDefaultServerUrl);
    }
    {
        // The variable is set before the first ServerUrl call of this block, because that call
        // reads it and the result is then kept.
        setenv(ColyseusMode::kServerUrlEnv, "wss://rooms.example.test:443", 1);
        testsupport::Harness h;
        EXPECT_EQ(ColyseusMode::ServerUrl(), "wss://rooms.example.test:443");
        // Read once per run.
        setenv(ColyseusMode::kServerUrlEnv, "wss://other.example.test", 1);
        EXPECT_EQ(ColyseusMode::ServerUrl(), "wss://rooms.example.test:443");
    }
    {
        setenv(ColyseusMode::kServerUrlEnv, "ws://rooms.example.test", 1);
        // A new harness makes the setting be read again; otherwise the address kept from the block
        // above would be returned. The log capture has to exist before ServerUrl runs, since the
        // refusal is logged during that call.
        testsupport::Harness h;
        engine::LogCapture log;
        EXPECT_EQ(ColyseusMode::ServerUrl(), ColyseusMode::kDefaultServerUrl);
        // The warning must name the variable, so that whoever set it can see which setting was
        // ignored in favour of the default.
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, ColyseusMode::kServerUrlEnv));
    }
    testsupport::Harness h;
    EXPECT_FALSE(ColyseusMode::SetServerUrl("https://rooms.example.test"));
    EXPECT_TRUE(ColyseusMode::SetServerUrl("wss://set.example.test/ludo"));
    EXPECT_EQ(ColyseusMode::ServerUrl(), "wss://set.example.test/ludo");

    struct Case {
        const char* url;
        bool ok;
    };
    const Case cases[] = {
        {"wss://a", true},   {"WSS://Host:1/p", true}, {"ws://a", false}, {"wss://", false},
        {"wss:///x", false}, {"wss://a b", false},     {"", false},       {"wss:a", false},
    };
    for (const auto& c : cases) EXPECT_EQ(ColyseusMode::IsSecureWebSocketUrl(c.url), c.ok) << c.url;

    // Plain ws:// only to this machine: a local server for trying the app.
    const Case accepted[] = {
        {"wss://a", true},
        {"ws://127.0.0.1:2567", true},
        {"WS://LOCALHOST:1/p", true},
        {"ws://[::1]:9", true},
        {"ws://127.0.0.1.example.test", false},
        {"ws://localhostile", false},
        {"ws://rooms.example.test", false},
        {"ws://127.0.0.1:1 x", false},
    };
    // The whole host has to match, not just its beginning: "127.0.0.1.example.test" and
    // "localhostile" start like local names but are other hosts. The IPv6 form keeps its brackets,
    // which separate the colons of the address from the one before the port.
    for (const auto& c : accepted) EXPECT_EQ(ColyseusMode::IsAcceptedServerUrl(c.url), c.ok) << c.url;
    EXPECT_TRUE(ColyseusMode::SetServerUrl("ws://127.0.0.1:2567"));
}

// ---- room state ----

TEST(LudoStateDecoding, MissingFieldsKeepTheirDefaults) {
    // With "{}" both lists are empty and the inner loops do not run, so the seat and pawn defaults
    // are checked only by the second text.
    for (const char* text : {"{}", R"({"seats":[{}],"pawns":[{}]})"}) {
        auto s = Decode<LudoState>(text);
        EXPECT_EQ(s.phase, "waiting");
        EXPECT_EQ(s.variant, "quick");
        EXPECT_EQ(s.turnSeat, 0);
        EXPECT_FALSE(s.waitingForMove);
        // The default is -1 because 0 would name the first seat as winner.
        EXPECT_EQ(ToInt(s.winnerSeat), -1);
        EXPECT_EQ(s.finishReason, "");
        for (const auto& seat : s.seats) {
            EXPECT_TRUE(seat.connected);
            EXPECT_FALSE(seat.isBot);
            EXPECT_TRUE(seat.movable.empty());
            EXPECT_EQ(seat.playerRef, "");
        }
        for (const auto& pawn : s.pawns) EXPECT_EQ(ToInt(pawn.pos), -1);
    }
    // No state at all reads like an empty one.
    EXPECT_EQ(ToInt(FromJson<LudoState>(engine::json::Value()).winnerSeat), -1);
}

TEST(LudoStateDecoding, ReadsAFullState) {
    auto s = Decode<LudoState>(R"({
        "phase":"playing","variant":"skill","turnSeat":1,"diceValue":6,"waitingForMove":true,
        "sixStreak":1,"turnDeadline":1700000000123,"matchDeadline":0,"winnerSeat":-1,
        "matchId":"m-1","finishReason":"",
        "seats":[
          {"playerRef":"P1","isBot":false,"score":12,"eliminated":false,"connected":true,
           "movable":[0,2],"displayName":"Asha","avatar":"/img/a.png"},
          {"playerRef":"B_BOT","isBot":true,"score":3.0,"eliminated":true,"connected":false,
           "movable":[],"displayName":"Bot","avatar":"https://cdn.test/b.png"}],
        "pawns":[{"pos":17,"finished":false,"joint":true},{"pos":-1}]})");
    EXPECT_EQ(s.phase, "playing");
    EXPECT_EQ(s.variant, "skill");
    EXPECT_EQ(ToInt(s.turnSeat), 1);
    EXPECT_EQ(ToInt(s.diceValue), 6);
    EXPECT_TRUE(s.waitingForMove);
    // Compared as a double because the value is far beyond the int range; ToInt would turn it into
    // kMin.
    EXPECT_EQ(s.turnDeadline, 1700000000123.0);
    EXPECT_EQ(s.matchId, "m-1");
    // ASSERT stops the test here, since indexing a shorter list below would be undefined
    // behaviour.
    ASSERT_EQ(s.seats.size(), 2u);
    EXPECT_EQ(s.seats[0].playerRef, "P1");
    EXPECT_EQ(ToInts(s.seats[0].movable), (std::vector<int>{0, 2}));
    EXPECT_EQ(s.seats[0].displayName, "Asha");
    EXPECT_EQ(s.seats[0].avatar, "/img/a.png");
    EXPECT_TRUE(s.seats[1].isBot);
    EXPECT_TRUE(s.seats[1].eliminated);
    EXPECT_FALSE(s.seats[1].connected);
    EXPECT_EQ(ToInt(s.seats[1].score), 3);
    ASSERT_EQ(s.pawns.size(), 2u);
    EXPECT_EQ(ToInt(s.pawns[0].pos), 17);
    EXPECT_TRUE(s.pawns[0].joint);
    EXPECT_EQ(ToInt(s.pawns[1].pos), -1);
}

TEST(LudoStateDecoding, BadNumbersNeverReadAsAValidIndex) {
    // An absent field and a field of the wrong kind differ for numbers: the absent one keeps its
    // default, the wrong one becomes NaN-like and reads as kMin. Texts and flags keep their
    // defaults in both cases, so "isBot":1 is not true and "connected":0 is not false.
    auto s = Decode<LudoState>(R"({
        "turnSeat":"1","diceValue":3.7,"winnerSeat":null,"sixStreak":1e300,
        "waitingForMove":"true","phase":7,
        "seats":[{"score":-2.5,"movable":[0,"1",2.9,null,-1e12,true],"isBot":1,"connected":0,"displayName":5},
                 7,
                 {"playerRef":"P3"}]})");
    EXPECT_EQ(ToInt(s.turnSeat), kMin);  // a text is not a number
    EXPECT_EQ(ToInt(s.diceValue), 3);  // truncated
    EXPECT_EQ(ToInt(s.winnerSeat), kMin);  // null is not "no winner"
    EXPECT_EQ(ToInt(s.sixStreak), kMin);  // out of range
    EXPECT_FALSE(s.waitingForMove);  // wrong kinds keep the default
    EXPECT_EQ(s.phase, "waiting");
    ASSERT_EQ(s.seats.size(), 3u);  // a malformed seat keeps its place in the list
    EXPECT_EQ(ToInt(s.seats[0].score), -2);
    // Element by element: 0 stays, "1" is a text, 2.9 is cut to 2, null is no number, -1e12 is out
    // of range, and true does not count as 1.
    EXPECT_EQ(ToInts(s.seats[0].movable), (std::vector<int>{0, kMin, 2, kMin, kMin, kMin}));
    EXPECT_FALSE(s.seats[0].isBot);
    EXPECT_TRUE(s.seats[0].connected);
    EXPECT_EQ(s.seats[0].displayName, "");
    // The entry 7 is not a record, so its score is a bad number and not the default 0, while its
    // texts are simply empty.
    EXPECT_EQ(ToInt(s.seats[1].score), kMin);
    EXPECT_EQ(s.seats[1].playerRef, "");
    EXPECT_EQ(s.seats[2].playerRef, "P3");
}

TEST(LudoStateEncoding, FieldsGoOutInSchemaOrderAndReadBack) {
    EXPECT_EQ(ToJson(LudoState{}),
              R"({"phase":"waiting","variant":"quick","seats":[],"pawns":[],"turnSeat":0,"diceValue":0,)"
              R"("waitingForMove":false,"sixStreak":0,"turnDeadline":0,"matchDeadline":0,"winnerSeat":-1,)"
              R"("matchId":"","finishReason":""})");
    EXPECT_EQ(ToJson(LudoSeatState{}),
              R"({"playerRef":"","isBot":false,"score":0,"finishedPawns":0,"skipCount":0,"turnsTaken":0,)"
              R"("eliminated":false,"connected":true,"movable":[],"canEnterHome":false,"displayName":"","avatar":""})");
    EXPECT_EQ(ToJson(LudoPawnState{}), R"({"pos":-1,"finished":false,"joint":false})");

    LudoState s;
    s.phase = "finished";
    s.winnerSeat = 1;
    s.finishReason = "Quit";
    // The fraction shows that the number is carried through without being rounded to a whole one.
    s.turnDeadline = 1700000000123.5;
    LudoSeatState seat;
    // The quote has to be escaped on the way out and restored on the way in.
    seat.playerRef = "P\"1";
    seat.movable = {1, 3};
    seat.score = 42;
    s.seats = {seat, LudoSeatState{}};
    s.pawns = {LudoPawnState{5, true, false}};
    const std::string text = ToJson(s);
    // Comparing text with text needs no equality operator on the structs, and a field lost or
    // moved in either direction shows up as a difference.
    EXPECT_EQ(ToJson(Decode<LudoState>(text)), text);
}

// ---- server messages ----

TEST(ServerMessages, DecodeEveryTypeByFieldName) {
    // The keys are in the opposite order to the struct's use elsewhere, so a decoder relying on
    // position would fail.
    auto taken = Decode<SeatTakenMessage>(R"({"bot":true,"seat":2})");
    EXPECT_EQ(ToInt(taken.seat), 2);
    EXPECT_TRUE(taken.bot);

    auto started = Decode<MatchStartedMessage>(R"({"turn":1,"names":["Asha","Bot 7",3]})");
    EXPECT_EQ(ToInt(started.turn), 1);
    // The 3 is not a text and becomes an empty name, which keeps the list at its original length.
    EXPECT_EQ(started.names, (std::vector<std::string>{"Asha", "Bot 7", ""}));

    auto moved = Decode<PawnMovedMessage>(
        R"({"seat":0,"pawn":3,"steps":6,"from":-1,"to":0,"captures":[{"seat":1,"pawn":2},9],"extraTurn":true})");
    EXPECT_EQ(ToInt(moved.pawn), 3);
    EXPECT_EQ(ToInt(moved.steps), 6);
    EXPECT_EQ(ToInt(moved.from), -1);
    EXPECT_EQ(ToInt(moved.to), 0);
    EXPECT_TRUE(moved.extraTurn);
    ASSERT_EQ(moved.captures.size(), 2u);
    EXPECT_EQ(ToInt(moved.captures[0].seat), 1);
    EXPECT_EQ(ToInt(moved.captures[0].pawn), 2);
    // A capture that is not a record does not turn into "seat 0, pawn 0".
    EXPECT_EQ(ToInt(moved.captures[1].seat), kMin);
    EXPECT_EQ(ToInt(moved.captures[1].pawn), kMin);

    auto turn = Decode<TurnAdvancedMessage>(R"({"seat":3,"extraTurn":false})");
    EXPECT_EQ(ToInt(turn.seat), 3);
    auto skip = Decode<TimerSkipMessage>(R"({"seat":1,"skips":2})");
    EXPECT_EQ(ToInt(skip.skips), 2);
    auto away = Decode<SeatReconnectingMessage>(R"({"seat":1,"seconds":29.9})");
    EXPECT_EQ(ToInt(away.seconds), 29);
    EXPECT_EQ(ToInt(Decode<SeatReconnectedMessage>(R"({"seat":1})").seat), 1);
    auto out = Decode<SeatEliminatedMessage>(R"({"seat":2,"reason":"inactive"})");
    EXPECT_EQ(out.reason, "inactive");

    auto finished = Decode<MatchFinishedMessage>(
        R"({"winner":0,"reason":"normal","scores":[{"seat":0,"playerRef":"P1","score":30,"isBot":false,"eliminated":false},)"
        R"({"seat":1,"playerRef":"X_BOT","score":12,"isBot":true,"eliminated":true}]})");
    EXPECT_EQ(ToInt(finished.winner), 0);
    ASSERT_EQ(finished.scores.size(), 2u);
    EXPECT_EQ(finished.scores[1].playerRef, "X_BOT");
    EXPECT_TRUE(finished.scores[1].isBot);
    EXPECT_TRUE(finished.scores[1].eliminated);
    EXPECT_EQ(ToInt(finished.scores[1].score), 12);
}

TEST(ServerMessages, MissingAndMalformedPayloads) {
    // Missing or empty "movable": the roll has no legal move.
    for (const char* text : {R"({"seat":0,"value":4})", R"({"seat":0,"value":4,"movable":[]})",
                             R"({"seat":0,"value":4,"movable":{"0":1}})"}) {
        // The third text holds an object where a list belongs, and it reads as an empty list just
        // like an absent one.
        EXPECT_TRUE(Decode<DiceRolledMessage>(text).movable.empty()) << text;
    }
    // Missing fields keep their defaults.
    auto bare = Decode<PawnMovedMessage>("{}");
    EXPECT_EQ(ToInt(bare.seat), 0);
    // A missing "from" reads as 0, not -1; the value -1 arrives only when the server sends it.
    EXPECT_EQ(ToInt(bare.from), 0);
    EXPECT_TRUE(bare.captures.empty());
    EXPECT_FALSE(bare.extraTurn);
    EXPECT_EQ(Decode<MatchFinishedMessage>("{}").reason, "");

    // A payload that is not a record reads as bad numbers, not as seat 0.
    for (const char* text : {"null", "3", R"("seat")", "[1]"}) {
        // Each of these texts is valid JSON, so MustParse passes and only the shape is wrong.
        // "[1]" shows that a list is not read as fields by position.
        EXPECT_EQ(ToInt(Decode<SeatReconnectedMessage>(text).seat), kMin) << text;
        auto roll = Decode<DiceRolledMessage>(text);
        EXPECT_EQ(ToInt(roll.value), kMin) << text;
        EXPECT_TRUE(roll.movable.empty());
    }
    // Bad numbers inside a record.
    auto roll = Decode<DiceRolledMessage>(R"({"seat":-0.9,"value":1e10,"movable":[1.9,"2"]})");
    // -0.9 is truncated toward zero and so gives 0, whereas 1e10 does not fit an int and gives
    // kMin.
    EXPECT_EQ(ToInt(roll.seat), 0);
    EXPECT_EQ(ToInt(roll.value), kMin);
    EXPECT_EQ(ToInts(roll.movable), (std::vector<int>{1, kMin}));
}

TEST(ServerMessages, EncodeFieldsInOrderAndReadBack) {
    PawnMovedMessage m;
    m.seat = 1;
    m.pawn = 2;
    m.steps = 5;
    m.from = -1;
    m.to = 4;
    // Both members are numbers filled by position, seat first and then pawn, so swapping them in
    // the struct would still compile; the exact text below would catch it.
    m.captures = {CaptureMessage{0, 3}};
    m.extraTurn = true;
    const std::string text = ToJson(m);
    EXPECT_EQ(text,
              R"({"seat":1,"pawn":2,"steps":5,"from":-1,"to":4,"captures":[{"seat":0,"pawn":3}],"extraTurn":true})");
    EXPECT_EQ(ToJson(Decode<PawnMovedMessage>(text)), text);

    MatchFinishedMessage f;
    f.winner = 2;
    f.reason = "abandoned";
    f.scores = {SeatScoreMessage{2, "P2", 40, false, false}};
    EXPECT_EQ(ToJson(Decode<MatchFinishedMessage>(ToJson(f))), ToJson(f));

    MatchStartedMessage s{0, {"A", "B"}};
    EXPECT_EQ(ToJson(s), R"({"turn":0,"names":["A","B"]})");

    SeatTakenMessage t;
    // ParseRecord takes raw text and reports a syntax error through its return value, unlike
    // Decode, which records a test failure.
    EXPECT_FALSE(ParseRecord("{not json", t));
    EXPECT_TRUE(ParseRecord(R"({"seat":3,"bot":true})", t));
    EXPECT_EQ(ToInt(t.seat), 3);
}

TEST(Reasons, ThreeReasonsRegardlessOfCaseEverythingElseNormal) {
    struct Case {
        const char* text;
        FinishReason reason;
    };
    // The whole text must match apart from case. Nothing is trimmed, so "quit " with a trailing
    // space is Normal, and neither is a prefix enough, as "quitting" shows. An unknown reason
    // gives Normal instead of an error.
    const Case cases[] = {
        {"inactive", FinishReason::Inactive},
        {"INACTIVE", FinishReason::Inactive},
        {"Abandoned", FinishReason::Abandoned},
        {"quit", FinishReason::Quit},
        {"Quit", FinishReason::Quit},
        {"quit ", FinishReason::Normal},
        {"", FinishReason::Normal},
        {"normal", FinishReason::Normal},
        {"timeout", FinishReason::Normal},
        {"quitting", FinishReason::Normal},
    };
    for (const auto& c : cases) EXPECT_EQ(ParseFinishReason(c.text), c.reason) << '"' << c.text << '"';
}

// ---- client messages ----

TEST(ClientMessages, TypesAndPayloads) {
    struct Case {
        ClientMessage message;
        const char* type;
        const char* payload;
    };
    // An empty payload column means the message carries no payload at all, not an empty record.
    // The ticket contains a quote to check escaping.
    const Case cases[] = {
        {RollMessage(), "roll", ""},
        {QuitMessage(), "quit", ""},
        {ForceBotMatchMessage(), "force_bot_match", ""},
        {MoveMessage(2), "move", R"({"pawn":2})"},
        {TicketMessage("tk\"1"), "ticket", R"({"jwt":"tk\"1"})"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.message.type, c.type);
        // Checks the optional itself, because PayloadJson returning an empty string would not show
        // whether a payload was stored.
        EXPECT_EQ(c.message.payload.has_value(), *c.payload != '\0') << c.type;
        EXPECT_EQ(c.message.PayloadJson(), c.payload) << c.type;
    }
    // The temporary message lives until the end of this full expression, so the pointer from
    // FindField is still valid when it is dereferenced; keeping it for a later statement would
    // leave it dangling.
    EXPECT_TRUE(std::holds_alternative<std::int32_t>(*FindField(*MoveMessage(3).payload, "pawn")));
}

}  // namespace
}  // namespace orvistar::colyseus
