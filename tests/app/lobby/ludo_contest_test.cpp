// Joining a Ludo or timer-Ludo contest on scene "Home": the match set-up
// written, the balance and maintenance checks, unreadable contest values,
// the hand-over to the room-server client, and the search countdown and
// notice that follow the client's search events.
#include "app/lobby/ludo_contest.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/remote_config.h"
#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/scenes/home_scene.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;

class ContestTest : public ::testing::Test {
protected:
    testsupport::Harness h;
    LogCapture logs;
    LudoContest* contest = nullptr;

    void SetUp() override {
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
        contest = engine::FindObjectOfType<LudoContest>();
        ASSERT_NE(contest, nullptr);
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "me");
        GameManager::Instance().TotalCoins = 1000;
    }

    static bool Searching() { return ColyseusNetworkManager::matchFlowActive(); }
    static bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
    static std::string TextOf(const engine::Ref<engine::GameObject>& go) {
        auto* t = go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
        return t ? t->text() : "<none>";
    }
    std::string Countdown() const { return TextOf(contest->botTimer); }
};

TEST_F(ContestTest, JoinWritesTheMatchSetUp) {
    struct Case {
        std::string gamemode;
        int classicPref, skillPref;
        MyGameType type;
        int required;
        bool classic, skill;
        MyGameMode mode;
    };
    const std::vector<Case> cases = {
        {"1", 1, 0, MyGameType::TwoPlayer, 2, true, false, MyGameMode::Classic},
        {"3", 0, 1, MyGameType::FourPlayer, 4, false, true, MyGameMode::Master},
        {"3", 0, 0, MyGameType::FourPlayer, 4, false, false, MyGameMode::Quick},
        {"1", 1, 1, MyGameType::TwoPlayer, 2, true, true, MyGameMode::Classic},
        // Any seat type other than "1" is one against three.
        {"2", 0, 0, MyGameType::FourPlayer, 4, false, false, MyGameMode::Quick},
    };
    int id = 100;
    for (const auto& c : cases) {
        SCOPED_TRACE("gamemode " + c.gamemode + " classic " + std::to_string(c.classicPref) + " skill " +
                     std::to_string(c.skillPref));
        ColyseusNetworkManager::matchFlowActive() = false;
        auto& gm = GameManager::Instance();
        // Left over from the previous match: cleared by the join.
        gm.isBotMatch = true;
        gm.roomOwner = true;
        gm.allowBotFallback = false;
        gm.opponentsIDs[0] = "old-opponent";
        gm.classicLudoMode = !c.classic;
        Prefs::SetInt("IS_LUDO_CLASSIC", c.classicPref);
        Prefs::SetInt("IS_LUDO_SKILL", c.skillPref);

        contest->StartGame("25", "45", "5", c.gamemode, ++id);

        EXPECT_EQ(gm.type, c.type);
        EXPECT_EQ(gm.requiredPlayers, c.required);
        EXPECT_EQ(gm.matchID, id);
        EXPECT_EQ(gm.classicLudoMode, c.classic);
        EXPECT_EQ(gm.classicMode, c.classic);
        EXPECT_EQ(gm.isSkillMode, c.skill);
        EXPECT_EQ(gm.mode, c.mode);
        EXPECT_FALSE(gm.isBotMatch);
        EXPECT_FALSE(gm.roomOwner);
        EXPECT_TRUE(gm.allowBotFallback);
        EXPECT_FALSE(gm.opponentsIDs[0].has_value());
        EXPECT_EQ(Prefs::GetInt("EN", -1), 25);
        EXPECT_EQ(Prefs::GetInt("WINAMT", -1), 45);
        EXPECT_EQ(Prefs::GetInt("WINAMT2", -1), 5);
        EXPECT_EQ(gm.payoutCoins, 25);
        EXPECT_EQ(gm.firstplaceprize, 45);
        EXPECT_EQ(gm.secondplaceprize, 5);
        EXPECT_TRUE(Searching());
    }
    EXPECT_TRUE(logs.Contains("✅ Mode restored after resetAllData => Classic: True Skill: False Mode: Classic"));
    EXPECT_TRUE(logs.Contains("✅ Mode restored after resetAllData => Classic: False Skill: True Mode: Master"));
}

TEST_F(ContestTest, TimerListLeavesTheVariantAsItIs) {
    auto* timer = contest->gameObject()->AddComponent<TimerLudoContest>();
    auto& gm = GameManager::Instance();
    gm.classicLudoMode = gm.classicMode = false;
    gm.isSkillMode = true;
    gm.mode = MyGameMode::Master;
    Prefs::SetInt("IS_LUDO_CLASSIC", 1);  // not read by this list
    gm.isBotMatch = true;

    timer->StartGame("10", "18", "0", "1", 7);

    EXPECT_FALSE(gm.classicLudoMode);
    EXPECT_TRUE(gm.isSkillMode);
    EXPECT_EQ(gm.mode, MyGameMode::Master);
    EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
    EXPECT_EQ(gm.requiredPlayers, 2);
    EXPECT_EQ(gm.matchID, 7);
    EXPECT_FALSE(gm.isBotMatch);
    EXPECT_EQ(gm.payoutCoins, 10);
    EXPECT_TRUE(Searching());
}

TEST_F(ContestTest, BalanceEqualToTheFeeJoinsOneBelowOpensThePopup) {
    auto& gm = GameManager::Instance();
    gm.TotalCoins = 9;
    contest->StartGame("10", "18", "0", "1", 1);
    EXPECT_TRUE(Shown(contest->NotEnoughMoneyDialog));
    EXPECT_FALSE(Searching());
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    // What was written before the check stays written.
    EXPECT_EQ(gm.payoutCoins, 10);
    EXPECT_EQ(Prefs::GetInt("EN", -1), 10);

    contest->NotEnoughMoneyDialog->SetActive(false);
    gm.TotalCoins = 10;
    contest->StartGame("10", "18", "0", "1", 1);
    EXPECT_FALSE(Shown(contest->NotEnoughMoneyDialog));
    EXPECT_TRUE(Searching());
    EXPECT_TRUE(Shown(contest->botTimer));
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 60s");
    EXPECT_TRUE(Shown(contest->MatchPlayerObject));
    EXPECT_FALSE(Shown(contest->botNotice));
}

TEST_F(ContestTest, MaintenanceShowsItsMessageAndStartsNoSearch) {
    content::RemoteConfigDto config;
    config.maintenance = true;
    config.message = "Back at five";
    content::RemoteConfig::Apply(&config, "v2");
    contest->botTimer->SetActive(true);

    contest->StartGame("10", "18", "0", "3", 1);

    EXPECT_FALSE(Searching());
    EXPECT_TRUE(Shown(contest->botNotice));
    EXPECT_EQ(TextOf(contest->botNotice), "Back at five");
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    EXPECT_FALSE(ColyseusNetworkManager::Instance());
}

TEST_F(ContestTest, UnreadableContestValuesNeverReachTheEntryCharge) {
    const std::vector<std::vector<std::string>> bad = {
        {"10.5", "18", "0"}, {"", "18", "0"}, {"ten", "18", "0"}, {"99999999999", "18", "0"},
        {"10", "18x", "0"},  {"10", "18", ""}, {"-5", "18", "0"},
    };
    for (const auto& values : bad) {
        SCOPED_TRACE(values[0] + "/" + values[1] + "/" + values[2]);
        Prefs::DeleteKey("EN");
        logs.Clear();
        contest->StartGame(values[0], values[1], values[2], "1", 1);
        EXPECT_FALSE(Searching());
        EXPECT_FALSE(Prefs::HasKey("EN"));
        EXPECT_TRUE(logs.Contains(LogLevel::Error, "join stopped"));
    }
    // Blanks around a whole number are fine.
    contest->StartGame(" 10 ", "18", "0", "1", 1);
    EXPECT_TRUE(Searching());
    EXPECT_EQ(GameManager::Instance().payoutCoins, 10);
}

TEST_F(ContestTest, HandOverClearsTheRelayReconnectKeysAndStartsTheSearch) {
    Prefs::SetString("LAST_ROOM", "relay-room");
    Prefs::SetString("LAST_GAME_SCENE", "carrom");
    Prefs::SetInt("IN_MATCH", 1);
    Prefs::SetInt("RECONNECT_REQUESTED", 1);

    contest->StartGame("10", "18", "0", "1", 1);

    EXPECT_FALSE(Prefs::HasKey("LAST_ROOM"));
    EXPECT_FALSE(Prefs::HasKey("LAST_GAME_SCENE"));
    EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
    EXPECT_EQ(Prefs::GetInt("RECONNECT_REQUESTED", -1), 0);
    EXPECT_EQ(Prefs::GetInt("MATCHMAKING_ACTIVE", -1), 1);
    ASSERT_NE(ColyseusNetworkManager::Instance(), nullptr);
    EXPECT_TRUE(Searching());
}

TEST_F(ContestTest, CountdownFollowsTheClientsTicks) {
    contest->StartGame("10", "18", "0", "1", 1);
    ASSERT_EQ(Countdown(), "SEARCHING PLAYERS... 60s");
    struct Tick {
        float remaining;
        std::string shown;
    };
    const std::vector<Tick> ticks = {
        {60.f, "SEARCHING PLAYERS... 60s"}, {59.2f, "SEARCHING PLAYERS... 60s"}, {58.9f, "SEARCHING PLAYERS... 59s"},
        {0.4f, "SEARCHING PLAYERS... 1s"},  {0.f, "SEARCHING PLAYERS... 0s"},
    };
    for (const auto& t : ticks) {
        ColyseusNetworkManager::OnSearchTick().Raise(t.remaining);
        EXPECT_EQ(Countdown(), t.shown) << t.remaining;
    }
    // After the display has closed, ticks change nothing.
    contest->StopSearchUI();
    ColyseusNetworkManager::OnSearchTick().Raise(30.f);
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 0s");
}

TEST_F(ContestTest, AFailedSearchLeavesItsNoticeThroughTheEndThatFollows) {
    contest->StartGame("10", "18", "0", "1", 1);
    ColyseusNetworkManager::OnSearchFailed().Raise("timeout");
    ColyseusNetworkManager::OnSearchEnded().Raise();

    EXPECT_TRUE(Shown(contest->botNotice));
    EXPECT_EQ(TextOf(contest->botNotice), "No players found. Please try again.");
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    EXPECT_FALSE(contest->serverDriven);
    EXPECT_TRUE(logs.Contains("[COLYSEUS] search ended (timeout); back on the contest lobby."));

    // A later closing hides it.
    contest->StopSearchUI();
    EXPECT_FALSE(Shown(contest->botNotice));

    // So does the next search.
    ColyseusNetworkManager::OnSearchFailed().Raise("entry");
    ColyseusNetworkManager::OnSearchEnded().Raise();
    ASSERT_TRUE(Shown(contest->botNotice));
    ColyseusNetworkManager::matchFlowActive() = false;
    contest->StartGame("10", "18", "0", "1", 1);
    EXPECT_FALSE(Shown(contest->botNotice));
    EXPECT_TRUE(Shown(contest->botTimer));
}

TEST_F(ContestTest, SearchEndedClosesTheDisplayAndADisabledListHearsNothing) {
    contest->StartGame("10", "18", "0", "1", 1);
    ColyseusNetworkManager::OnSearchEnded().Raise();
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    EXPECT_FALSE(Shown(contest->botNotice));

    contest->SetEnabled(false);
    ColyseusNetworkManager::OnSearchFailed().Raise("entry");
    EXPECT_FALSE(Shown(contest->botNotice));
}

TEST(ContestValues, WholeThirtyTwoBitNumbersOnly) {
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    const std::vector<Case> cases = {
        {"0", 0},           {"25", 25},          {" 7\t", 7},   {"+3", 3},       {"-4", -4},
        {"2147483647", 2147483647}, {"2147483648", std::nullopt}, {"1e3", std::nullopt},
        {"12.0", std::nullopt},     {"", std::nullopt},           {" ", std::nullopt}, {"5 5", std::nullopt},
    };
    for (const auto& c : cases) {
        int out = -99;
        const bool ok = ParseContestInt(c.text, out);
        EXPECT_EQ(ok, c.value.has_value()) << "'" << c.text << "'";
        if (c.value) {
            EXPECT_EQ(out, *c.value) << "'" << c.text << "'";
        }
    }
}

}  // namespace
}  // namespace orvistar
