/*
 * Checks the shared match state in GameManager, the PlayerObject seat record and the helpers that
 * choose a game mode or name a game type. Tests that use the manager or engine objects create a
 * Harness first, because the manager's instance belongs to that runtime and starts afresh with the
 * next one. The reset test drives a table of setters and checks through one resetAllData call,
 * which separates the fields of a single match from those that must survive it. Another test loads
 * and leaves a scene to show which references go absent and which plain records stay.
 */
#include "app/ludo/game_manager.h"

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;

// An entry counts as present as soon as it holds a value, even an empty string. An empty list
// passes too, so callers check the size separately.
bool AllAbsent(const std::vector<OptionalText>& list) {
    for (const auto& e : list)
        if (e) return false;
    return true;
}

// Passes for an empty list as well, so the size needs its own check.
bool AllNull(const std::vector<SpriteRef>& list) {
    for (const auto& e : list)
        if (e) return false;
    return true;
}

// Smallest board that can be attached to a game object, so miniGame can be filled without building
// a real one. Apart from counting the local turns, its methods do nothing.
class BoardStub : public IMiniGame {
public:
    int myTurns = 0;
    void setMyTurn() override { ++myTurns; }
    void setOpponentTurn() override {}
    void CheckShot() override {}
    void BotTurn(bool) override {}
};

TEST(GameManager, FirstAccessCreatesTheDefaults) {
    testsupport::Harness h;
    auto& gm = GameManager::Instance();
    // Comparing addresses shows that repeated access returns the same object and not an equal
    // copy.
    EXPECT_EQ(&gm, &GameManager::Instance());

    EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
    EXPECT_EQ(gm.mode, MyGameMode::Classic);
    EXPECT_EQ(gm.Subtype, MyGameSubType::PrivateTwoPlayer);
    EXPECT_EQ(gm.totalTurnCount, 12);
    EXPECT_EQ(gm.readyPlayersCount, 1);
    EXPECT_EQ(gm.requiredPlayers, 4);
    EXPECT_FLOAT_EQ(gm.playerTime, 20.0f);
    EXPECT_EQ(gm.GameScene, "SoccerScene");
    // These texts start empty but present, unlike nameMy, which starts absent. Code that tests for
    // a value must not treat the two alike.
    EXPECT_EQ(gm.Name1, "");
    EXPECT_EQ(gm.Name2, "");
    EXPECT_EQ(gm.Name3, "");
    EXPECT_EQ(gm.invitationID, "");
    // The three slots exist from the start even though they hold nothing, so an index from 0 to 2
    // can be written without growing the list. The size is asserted first because AllAbsent would
    // accept an empty list.
    ASSERT_EQ(gm.opponentsIDs.size(), 3u);
    ASSERT_EQ(gm.opponentsNames.size(), 3u);
    ASSERT_EQ(gm.opponentsAvatars.size(), 3u);
    EXPECT_TRUE(AllAbsent(gm.opponentsIDs));
    EXPECT_TRUE(AllAbsent(gm.opponentsNames));
    EXPECT_TRUE(AllNull(gm.opponentsAvatars));
    // Unlike the three lists above, this one has no entries until something fills it; resetAllData
    // gives it three false ones.
    EXPECT_TRUE(gm.opponentsIsBot.empty());
    EXPECT_FALSE(gm.nameMy.has_value());
    EXPECT_TRUE(gm.playerObjects.empty());
    EXPECT_FALSE(gm.currentPlayer);
    EXPECT_FALSE(gm.miniGame);
    EXPECT_NE(gm.myPlayerData, nullptr);
}

TEST(GameManager, EachRuntimeStartsWithAFreshInstance) {
    {
        // The inner block ends this runtime before the next Harness is created, so the two never
        // overlap.
        testsupport::Harness h;
        GameManager::Instance().payoutCoins = 50;
        GameManager::Instance().opponentTurncount = 9;
    }
    testsupport::Harness h;
    // Neither of these two fields is cleared by resetAllData, so the zeros show a new instance and
    // not a reset old one.
    EXPECT_EQ(GameManager::Instance().payoutCoins, 0);
    EXPECT_EQ(GameManager::Instance().opponentTurncount, 0);
}

// One row per field: how to move it off its default, how to tell that it
// still is, and whether resetAllData clears it.
struct ResetRow {
    // Printed on failure, since all rows share the same checks.
    const char* field;
    // True when resetAllData must put the field back, false when the value has to survive the
    // reset.
    bool cleared;
    // Has to write a value that differs from the cleared state, or the row could not show any
    // change.
    std::function<void(GameManager&)> set;
    // Must answer false once the field is cleared. For the opponent lists it is true for anything
    // but three empty slots, so a reset that leaves the wrong length also counts as not cleared.
    std::function<bool(const GameManager&)> isSet;
};

// Puts a non-default value into every listed field, resets once, and then asks each row whether
// its value is still there. A field added to GameManager is covered only when it gets a row, with
// the cleared flag stating whether it belongs to a single match.
TEST(GameManager, ResetAllDataClearsExactlyThePerMatchPart) {
    testsupport::Harness h;
    // These objects are captured by reference in the rows below, so they have to be declared
    // before the table and live as long as it does.
    auto* dialog = GameObject::Create("dialog");
    auto* board = GameObject::Create("GameSpecific")->AddComponent<BoardStub>();
    auto avatar = std::make_shared<engine::Sprite>();
    auto seat = std::make_shared<PlayerObject>("Me", "P1", nullptr);

    const std::vector<ResetRow> rows = {
        // cleared
        {"readyPlayersCount", true, [](auto& g) { g.readyPlayersCount = 3; },
         [](auto& g) { return g.readyPlayersCount == 3; }},
        {"gameSceneStarted", true, [](auto& g) { g.gameSceneStarted = true; },
         [](auto& g) { return g.gameSceneStarted; }},
        {"opponentsIsBot", true, [](auto& g) { g.opponentsIsBot = {true}; },
         [](auto& g) { return g.opponentsIsBot != std::vector<bool>(3, false); }},
        {"opponentsIDs", true,
         [](auto& g) {
             // Two entries, one fewer than the three slots, so the reset has to restore the length
             // as well as empty the values.
             g.opponentsIDs = {"a", "b"};
         },
         [](auto& g) { return g.opponentsIDs.size() != 3 || !AllAbsent(g.opponentsIDs); }},
        {"opponentsAvatars", true,
         [&](auto& g) {
             // Four entries, one more than the slots, so the reset has to cut the list back to
             // three.
             g.opponentsAvatars = {avatar, avatar, avatar, avatar};
         },
         [](auto& g) { return g.opponentsAvatars.size() != 3 || !AllNull(g.opponentsAvatars); }},
        {"opponentsNames", true,
         [](auto& g) {
             // The gap in the middle shows that a partly filled list counts as set.
             g.opponentsNames = {"x", std::nullopt, "z"};
         },
         [](auto& g) { return g.opponentsNames.size() != 3 || !AllAbsent(g.opponentsNames); }},
        {"currentPlayersCount", true, [](auto& g) { g.currentPlayersCount = 2; },
         [](auto& g) { return g.currentPlayersCount == 2; }},
        {"offlineMode", true, [](auto& g) { g.offlineMode = true; }, [](auto& g) { return g.offlineMode; }},
        {"isBotMatch", true, [](auto& g) { g.isBotMatch = true; }, [](auto& g) { return g.isBotMatch; }},
        {"isLocalMultiplayer", true, [](auto& g) { g.isLocalMultiplayer = true; },
         [](auto& g) { return g.isLocalMultiplayer; }},
        {"isPlayingWithComputer", true, [](auto& g) { g.isPlayingWithComputer = true; },
         [](auto& g) { return g.isPlayingWithComputer; }},
        // kept: set-up
        {"type", false, [](auto& g) { g.type = MyGameType::FourPlayer; },
         [](auto& g) { return g.type == MyGameType::FourPlayer; }},
        {"mode", false, [](auto& g) { g.mode = MyGameMode::Quick; },
         [](auto& g) { return g.mode == MyGameMode::Quick; }},
        {"Subtype", false, [](auto& g) { g.Subtype = MyGameSubType::PrivateFourPlayer; },
         [](auto& g) { return g.Subtype == MyGameSubType::PrivateFourPlayer; }},
        {"classicLudoMode", false, [](auto& g) { g.classicLudoMode = true; },
         [](auto& g) { return g.classicLudoMode; }},
        {"classicMode", false, [](auto& g) { g.classicMode = true; }, [](auto& g) { return g.classicMode; }},
        {"isSkillMode", false, [](auto& g) { g.isSkillMode = true; }, [](auto& g) { return g.isSkillMode; }},
        {"payoutCoins", false, [](auto& g) { g.payoutCoins = 10; }, [](auto& g) { return g.payoutCoins == 10; }},
        {"firstplaceprize", false, [](auto& g) { g.firstplaceprize = 18; },
         [](auto& g) { return g.firstplaceprize == 18; }},
        {"secondplaceprize", false, [](auto& g) { g.secondplaceprize = 6; },
         [](auto& g) { return g.secondplaceprize == 6; }},
        {"requiredPlayers", false, [](auto& g) { g.requiredPlayers = 2; },
         [](auto& g) { return g.requiredPlayers == 2; }},
        {"totalTurnCount", false, [](auto& g) { g.totalTurnCount = 20; },
         [](auto& g) { return g.totalTurnCount == 20; }},
        {"playerTime", false, [](auto& g) { g.playerTime = 15; }, [](auto& g) { return g.playerTime == 15; }},
        {"isLocalPLay", false, [](auto& g) { g.isLocalPLay = true; }, [](auto& g) { return g.isLocalPLay; }},
        {"roomOwner", false, [](auto& g) { g.roomOwner = true; }, [](auto& g) { return g.roomOwner; }},
        {"JoinedByID", false, [](auto& g) { g.JoinedByID = true; }, [](auto& g) { return g.JoinedByID; }},
        {"quickmodeMode", false, [](auto& g) { g.quickmodeMode = true; }, [](auto& g) { return g.quickmodeMode; }},
        {"matchStarted", false, [](auto& g) { g.matchStarted = true; }, [](auto& g) { return g.matchStarted; }},
        {"GameScene", false, [](auto& g) { g.GameScene = "carrom"; }, [](auto& g) { return g.GameScene == "carrom"; }},
        // kept: roster extras, local player, leagues
        {"Name1", false, [](auto& g) { g.Name1 = "Ravi"; }, [](auto& g) { return g.Name1 == "Ravi"; }},
        {"botid", false, [](auto& g) { g.botid = {"b1_BOT"}; }, [](auto& g) { return g.botid.size() == 1; }},
        {"nameMy", false, [](auto& g) { g.nameMy = "Me"; }, [](auto& g) { return g.nameMy == "Me"; }},
        {"avatarMy", false, [&](auto& g) { g.avatarMy = avatar; }, [&](auto& g) { return g.avatarMy == avatar; }},
        {"TotalCoins", false, [](auto& g) { g.TotalCoins = 120.5; }, [](auto& g) { return g.TotalCoins == 120.5; }},
        {"ac_no", false, [](auto& g) { g.ac_no = "0001"; }, [](auto& g) { return g.ac_no == "0001"; }},
        {"Historycalled", false, [](auto& g) { g.Historycalled = true; }, [](auto& g) { return g.Historycalled; }},
        {"isLeague", false, [](auto& g) { g.isLeague = true; }, [](auto& g) { return g.isLeague; }},
        {"league_id", false, [](auto& g) { g.league_id = "L7"; }, [](auto& g) { return g.league_id == "L7"; }},
        {"leagechances", false, [](auto& g) { g.leagechances = 3; }, [](auto& g) { return g.leagechances == 3; }},
        {"previousprizepool", false, [](auto& g) { g.previousprizepool = 40; },
         [](auto& g) { return g.previousprizepool == 40; }},
        // kept: running match and references
        {"playerObjects", false, [&](auto& g) { g.playerObjects = {seat}; },
         [](auto& g) { return g.playerObjects.size() == 1; }},
        {"currentPlayer", false, [&](auto& g) { g.currentPlayer = seat; },
         [&](auto& g) { return g.currentPlayer == seat; }},
        {"miniGame", false, [&](auto& g) { g.miniGame = board; }, [&](auto& g) { return g.miniGame == board; }},
        {"myPlayerIndex", false, [](auto& g) { g.myPlayerIndex = 2; }, [](auto& g) { return g.myPlayerIndex == 2; }},
        {"isMyTurn", false, [](auto& g) { g.isMyTurn = true; }, [](auto& g) { return g.isMyTurn; }},
        {"myTurnCount", false, [](auto& g) { g.myTurnCount = 4; }, [](auto& g) { return g.myTurnCount == 4; }},
        {"opponentTurncount", false, [](auto& g) { g.opponentTurncount = 5; },
         [](auto& g) { return g.opponentTurncount == 5; }},
        {"dialog", false, [&](auto& g) { g.dialog = dialog; }, [&](auto& g) { return g.dialog == dialog; }},
    };

    auto& gm = GameManager::Instance();
    // All rows are written before the first check, so a setter that disturbs another row's field
    // is caught by the assertion below.
    for (const auto& row : rows) row.set(gm);
    // Without this check a setter that did nothing would let a cleared row pass for the wrong
    // reason.
    for (const auto& row : rows) ASSERT_TRUE(row.isSet(gm)) << row.field << " was not set by its row";

    gm.resetAllData();

    // A cleared row must now answer false and a kept row true, which is what comparing with the
    // negated flag says.
    for (const auto& row : rows) EXPECT_EQ(row.isSet(gm), !row.cleared) << row.field;
    // The row above only shows that the count is no longer 3. This fixes the value it returns to,
    // the same 1 that a new instance has.
    EXPECT_EQ(gm.readyPlayersCount, 1);
    EXPECT_EQ(gm.opponentsIsBot, std::vector<bool>(3, false));
}

TEST(GameManager, OpponentSlotsAreThreeAfterResetEvenForTwoSeats) {
    testsupport::Harness h;
    auto& gm = GameManager::Instance();
    // A match for two needs one opponent, but the reset does not size the lists from this field.
    gm.requiredPlayers = 2;
    gm.opponentsIDs = {"P2"};
    // One list is too short and this one too long: 1 and 5 entries must both become 3.
    gm.opponentsNames = {"Asha", "B", "C", "D", "E"};
    gm.resetAllData();
    EXPECT_EQ(gm.opponentsIDs.size(), 3u);
    EXPECT_EQ(gm.opponentsNames.size(), 3u);
    EXPECT_EQ(gm.opponentsAvatars.size(), 3u);
    EXPECT_EQ(gm.opponentsIsBot.size(), 3u);
    // A second reset hands out fresh lists, not ones a caller still edits.
    gm.opponentsIDs[0] = "P9";
    gm.resetAllData();
    // The id written after the first reset is gone, so the second reset did not reuse the edited
    // list.
    EXPECT_FALSE(gm.opponentsIDs[0].has_value());
}

TEST(GameManager, SceneReferencesReadAbsentOnceTheSceneUnloads) {
    testsupport::Harness h;
    auto& gm = GameManager::Instance();
    // The builder runs when LoadScene is called, not here. It writes into the manager, which stays
    // the same instance across both scene loads.
    h.engine().RegisterScene("LudoGame", [&] {
        auto* board = GameObject::Create("GameSpecific")->AddComponent<BoardStub>();
        gm.miniGame = board;
        // The seat record is shared and kept alive by the manager, while its dice and pawn are
        // objects of the scene. That difference decides what is left after the scene change.
        auto seat = std::make_shared<PlayerObject>("Me", "P1", nullptr);
        seat->dice = GameObject::Create("Dice");
        seat->pawns[0] = GameObject::Create("Pawn0");
        gm.playerObjects = {seat};
        gm.currentPlayer = seat;
        gm.matchPlayerObject = GameObject::Create("MatchPlayers");
    });
    // An empty scene is enough, because loading it unloads the board scene.
    h.engine().RegisterScene("Home", [] {});
    h.LoadScene("LudoGame");
    // Shows that the references were live first; otherwise the absent results below would prove
    // nothing.
    ASSERT_TRUE(gm.miniGame);
    gm.miniGame->setMyTurn();
    ASSERT_TRUE(gm.currentPlayer->dice);

    h.LoadScene("Home");

    // No code resets these references. They read as absent because the objects they point to went
    // away with the scene, so users must test them after a scene change.
    EXPECT_FALSE(gm.miniGame);
    EXPECT_FALSE(gm.matchPlayerObject);
    // The record stays (nothing clears it), but what it points at is gone.
    ASSERT_EQ(gm.playerObjects.size(), 1u);
    // Both still share one record, so a change made through currentPlayer is also seen in the
    // list.
    EXPECT_EQ(gm.currentPlayer, gm.playerObjects[0]);
    EXPECT_FALSE(gm.currentPlayer->dice);
    EXPECT_FALSE(gm.currentPlayer->pawns[0]);
    // Plain values in the record do not depend on the scene and stay readable.
    EXPECT_EQ(gm.currentPlayer->id, "P1");
}

TEST(PlayerObject, StoresItsValuesAndMarksBotsByCaseSensitiveId) {
    testsupport::Harness h;
    struct Case {
        const char* id;
        bool bot;
    };
    // An id marks a bot when "_BOT" stands anywhere in it, in capitals and with the underscore in
    // front. So "x_BOTy" counts, while "BOT_1" lacks the leading underscore and "P_Bot" has the
    // wrong case.
    const Case cases[] = {
        {"P_BOT_17", true}, {"_BOT", true},   {"x_BOTy", true}, {"abc_bot_1", false},
        {"BOT_1", false},   {"P_Bot", false}, {"", false},      {"12345", false},
    };
    auto avatar = std::make_shared<engine::Sprite>();
    for (const auto& c : cases) {
        PlayerObject seat("Asha", c.id, avatar);
        EXPECT_EQ(seat.isBot, c.bot) << c.id;
        EXPECT_EQ(seat.id, c.id);
        EXPECT_EQ(seat.name, "Asha");
        // Compares the pointers, so the seat must share the sprite it was given.
        EXPECT_EQ(seat.avatar, avatar);
        // A new seat takes part at once, but entering home has to be granted later.
        EXPECT_TRUE(seat.isActive);
        EXPECT_FALSE(seat.canEnterHome);
    }
}

TEST(GameTypes, ModeChoiceAndTypeNames) {
    struct ModeCase {
        bool classic, skill;
        MyGameMode mode;
    };
    // Classic is decided first, so it wins when both switches are on. With neither on the mode is
    // Quick.
    const ModeCase modes[] = {
        {false, false, MyGameMode::Quick},
        {true, false, MyGameMode::Classic},
        {false, true, MyGameMode::Master},
        {true, true, MyGameMode::Classic},
    };
    for (const auto& c : modes) EXPECT_EQ(LudoModeFor(c.classic, c.skill), c.mode) << c.classic << c.skill;

    EXPECT_EQ(MyGameTypeName(MyGameType::TwoPlayer), "TwoPlayer");
    EXPECT_EQ(MyGameTypeName(MyGameType::FourPlayer), "FourPlayer");
    EXPECT_EQ(MyGameTypeName(MyGameType::Private), "Private");
    // A number without a matching name is written as digits, so an unknown type still gives
    // readable text.
    EXPECT_EQ(MyGameTypeName(static_cast<MyGameType>(7)), "7");
}

}  // namespace
}  // namespace orvistar
