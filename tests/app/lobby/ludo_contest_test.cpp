// Joining a Ludo or timer-Ludo contest on scene "Home": the match set-up
// written, the balance and maintenance checks, unreadable contest values,
// the hand-over to the room-server client, and the search countdown and
// notice that follow the client's search events.
#include "app/lobby/ludo_contest.h"

#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/game_modes_gate.h"
#include "app/backend/remote_config.h"
#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"
#include "tests/support/reply_sequence.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;

// The Home scene is loaded for real and its contest list is looked up in it. Joins go through
// StartGame, and search events are raised by hand on the room-server client's static events, so no
// server has to answer. The list tests further down extend this fixture.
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
        // Enough for the fees of 10 and 25 used here, so the balance check passes unless a test
        // lowers it.
        GameManager::Instance().TotalCoins = 1000;
    }

    // The flag is static and outlives a single join. A test that joins twice resets it first,
    // otherwise a search left over from the earlier join would satisfy this check.
    static bool Searching() { return ColyseusNetworkManager::matchFlowActive(); }
    // Looks at the whole parent chain, so an object that is active itself but sits under a hidden
    // parent counts as not shown.
    static bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeInHierarchy(); }
    static std::string TextOf(const engine::Ref<engine::GameObject>& go) {
        auto* t = go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
        return t ? t->text() : "<none>";
    }
    std::string Countdown() const { return TextOf(contest->botTimer); }
};

TEST_F(ContestTest, JoinWritesTheMatchSetUp) {
    // Each row gives the seat type and the two stored variant choices, followed by what the join
    // must derive from them. Classic wins when both choices are set: the mode is Classic although
    // the skill flag is on too. With neither set the mode is Quick.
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
        // The previous row left its search running, so the flag is cleared to make the last check
        // of the loop speak for this join.
        ColyseusNetworkManager::matchFlowActive() = false;
        auto& gm = GameManager::Instance();
        // Left over from the previous match: cleared by the join.
        gm.isBotMatch = true;
        gm.roomOwner = true;
        gm.allowBotFallback = false;
        gm.opponentsIDs[0] = "old-opponent";
        // Set to the opposite of the expected value, so the join has to write the field for the
        // check to pass.
        gm.classicLudoMode = !c.classic;
        Prefs::SetInt("IS_LUDO_CLASSIC", c.classicPref);
        Prefs::SetInt("IS_LUDO_SKILL", c.skillPref);

        // The order is entry fee, first prize, second prize, seat type and contest id. The fee
        // ends up in EN and payoutCoins, the prizes in WINAMT and WINAMT2 and in the matching
        // prize fields.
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
        // The default of -1 tells a key that was never written from one stored with a real amount.
        EXPECT_EQ(Prefs::GetInt("EN", -1), 25);
        EXPECT_EQ(Prefs::GetInt("WINAMT", -1), 45);
        EXPECT_EQ(Prefs::GetInt("WINAMT2", -1), 5);
        EXPECT_EQ(gm.payoutCoins, 25);
        EXPECT_EQ(gm.firstplaceprize, 45);
        EXPECT_EQ(gm.secondplaceprize, 5);
        EXPECT_TRUE(Searching());
    }
    // These two lines come from the first and second rows. The variant is cleared together with
    // the previous match, so it has to be restored afterwards from the stored choice.
    EXPECT_TRUE(logs.Contains("✅ Mode restored after resetAllData => Classic: True Skill: False Mode: Classic"));
    EXPECT_TRUE(logs.Contains("✅ Mode restored after resetAllData => Classic: False Skill: True Mode: Master"));
}

TEST_F(ContestTest, TimerListPlaysTheTimerVariantWhateverWasChosenBefore) {
    auto* timer = engine::FindObjectOfType<TimerLudoContest>(true);
    ASSERT_NE(timer, nullptr);
    auto& gm = GameManager::Instance();
    // Everything points to Skill beforehand, in the fields and in the stored key, so each of the
    // Quick values expected below must come from the timer join itself.
    gm.classicLudoMode = gm.classicMode = false;
    gm.isSkillMode = true;
    gm.mode = MyGameMode::Master;
    Prefs::SetInt("IS_LUDO_SKILL", 1);  // a Skill choice made before
    gm.isBotMatch = true;

    timer->StartGame("10", "18", "0", "1", 7);

    EXPECT_FALSE(gm.classicLudoMode);
    EXPECT_FALSE(gm.isSkillMode);
    EXPECT_EQ(gm.mode, MyGameMode::Quick);
    // The room server reads the variant from the stored choice.
    EXPECT_EQ(Prefs::GetInt("IS_LUDO_CLASSIC", -1), 0);
    EXPECT_EQ(Prefs::GetInt("IS_LUDO_SKILL", -1), 0);
    EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
    EXPECT_EQ(gm.requiredPlayers, 2);
    EXPECT_EQ(gm.matchID, 7);
    EXPECT_FALSE(gm.isBotMatch);
    EXPECT_EQ(gm.payoutCoins, 10);
    EXPECT_TRUE(Searching());
}

TEST_F(ContestTest, BalanceEqualToTheFeeJoinsOneBelowOpensThePopup) {
    auto& gm = GameManager::Instance();
    // One coin short of the fee of 10. The second join has exactly 10 and goes through, so the
    // comparison must let an equal balance pass.
    gm.TotalCoins = 9;
    contest->StartGame("10", "18", "0", "1", 1);
    EXPECT_TRUE(Shown(contest->NotEnoughMoneyDialog));
    EXPECT_FALSE(Searching());
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    // What was written before the check stays written.
    EXPECT_EQ(gm.payoutCoins, 10);
    EXPECT_EQ(Prefs::GetInt("EN", -1), 10);

    // Closed by hand, because otherwise the popup of the first attempt would still be open when
    // the second one is checked.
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
    // Shown beforehand, so that the refused join has to hide the countdown and not merely leave it
    // closed.
    contest->botTimer->SetActive(true);

    contest->StartGame("10", "18", "0", "3", 1);

    EXPECT_FALSE(Searching());
    EXPECT_TRUE(Shown(contest->botNotice));
    EXPECT_EQ(TextOf(contest->botNotice), "Back at five");
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    // Maintenance is checked before the hand-over, so the room-server client is not even created.
    EXPECT_FALSE(ColyseusNetworkManager::Instance());
}

TEST_F(ContestTest, UnreadableContestValuesNeverReachTheEntryCharge) {
    // The rows cover a fraction, an empty text, a word, a number beyond 32 bits, a trailing
    // letter, an empty second prize and a negative fee. ParseContestInt does accept a minus sign,
    // so "-5" has to be turned away by the join itself.
    const std::vector<std::vector<std::string>> bad = {
        {"10.5", "18", "0"}, {"", "18", "0"},  {"ten", "18", "0"}, {"99999999999", "18", "0"},
        {"10", "18x", "0"},  {"10", "18", ""}, {"-5", "18", "0"},
    };
    for (const auto& values : bad) {
        SCOPED_TRACE(values[0] + "/" + values[1] + "/" + values[2]);
        // Key and log are cleared for every row, so both the absent EN and the error line belong
        // to the values just tried.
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
    // Values as an earlier relay match would leave them. The join deletes the two texts but keeps
    // the two flags as 0, which is why the checks below differ: HasKey for the former, a default
    // of -1 for the latter.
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
    // Seconds are rounded up: 59.2 still reads 60s, 58.9 reads 59s and 0.4 reads 1s, so 0s appears
    // only when no time is left.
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
    // The failure comes first and the general end right after it. The end closes the countdown and
    // the match panel but must leave the notice, or the player would never see why the search
    // stopped.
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
    // The events were raised by hand, without the client ending its own search, so its flag is
    // reset here before the next join.
    ColyseusNetworkManager::matchFlowActive() = false;
    contest->StartGame("10", "18", "0", "1", 1);
    EXPECT_FALSE(Shown(contest->botNotice));
    EXPECT_TRUE(Shown(contest->botTimer));
}

TEST_F(ContestTest, SearchEndedClosesTheDisplayAndADisabledListHearsNothing) {
    contest->StartGame("10", "18", "0", "1", 1);
    // An end with no failure before it closes the display and shows no notice.
    ColyseusNetworkManager::OnSearchEnded().Raise();
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    EXPECT_FALSE(Shown(contest->botNotice));

    // A disabled list must not react to the static events, since they reach whoever is subscribed,
    // whichever list started the search.
    contest->SetEnabled(false);
    ColyseusNetworkManager::OnSearchFailed().Raise("entry");
    EXPECT_FALSE(Shown(contest->botNotice));
}

TEST(ContestValues, WholeThirtyTwoBitNumbersOnly) {
    struct Case {
        std::string text;
        std::optional<int> value;
    };
    // Blanks around the number and a leading sign are accepted, while blanks inside, exponents and
    // decimals are not. 2147483647 is the largest 32-bit value; one more is refused and not
    // wrapped.
    const std::vector<Case> cases = {
        {"0", 0},
        {"25", 25},
        {" 7\t", 7},
        {"+3", 3},
        {"-4", -4},
        {"2147483647", 2147483647},
        {"2147483648", std::nullopt},
        {"1e3", std::nullopt},
        {"12.0", std::nullopt},
        {"", std::nullopt},
        {" ", std::nullopt},
        {"5 5", std::nullopt},
    };
    for (const auto& c : cases) {
        // No case expects -99, so a parser that reported success without writing the value would
        // be caught.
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

namespace orvistar {
namespace {

using engine::http::Reply;

// The list as the back-end answers it, and joins from its rows.
class ContestListTest : public ContestTest {
protected:
    static constexpr const char* kList = "api/player/getludocontest";
    // Both rows get the same seat type but differ in id, fee and prizes, so a test can tell which
    // row was used and which tab's reply it came from.
    static std::string Rows(const std::string& seats) {
        return R"({"status":true,"ludobidlist":[)"
               R"({"id":11,"entry_fee":"10","first_prize":"18","second_prize":"0","game_type":")" +
               seats + R"("},{"id":12,"entry_fee":"25","first_prize":"45","second_prize":"5","game_type":")" + seats +
               R"("}]})";
    }
    // The sign-in scene is registered empty, so that a session that ends has a scene to load.
    void SetUp() override {
        ContestTest::SetUp();
        h.engine().RegisterScene("Authentication", [] {});
    }
    engine::GameObject* Holder() const { return contest->ludolistitemHolder.get(); }
    // Relies on the row layout: child 0 holds the first prize, child 1 the entry fee and child 2
    // the join button, with each text on the first child below. Reordering the row's children
    // breaks this helper and the clicks.
    std::string RowText(int row, int child) const {
        auto* r = Holder()->GetChild(row);
        return r->GetChild(child)->GetChild(0)->GetComponent<engine::Text>()->text();
    }
    static void Click(engine::GameObject* go) { go->GetComponent<engine::Button>()->onClick.Invoke(); }
};

TEST_F(ContestListTest, RowsShowTheContestsAndJoinWithTheirValues) {
    h.http().Route("POST", kList,
                   [](const engine::http::Request& r) { return Reply::Ok(Rows(r.Field("type").value_or(""))); });
    // Loading the Home scene already asks for the list, so that request is dropped before the
    // tab's own is counted.
    h.http().ClearRequests();
    contest->V3Conterst();
    h.Frames(3);
    const auto sent = h.http().RequestsTo(kList);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Field("type"), "3");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer jwt-abc");
    EXPECT_EQ(sent[0].timeoutSeconds, 10);

    ASSERT_EQ(Holder()->childCount(), 2);
    EXPECT_EQ(RowText(1, 1), "25");  // entry fee
    EXPECT_EQ(RowText(1, 0), "45");  // first prize
    EXPECT_EQ(Holder()->GetChild(1)->FindChild("Players")->GetComponentInChildren<engine::Text>()->text(), "1 VS 3");
    EXPECT_FALSE(Shown(contest->noDataFound));

    // The second row's button must join with that row's values: id 12, fee 25 and second prize 5.
    // Its seat type "3" gives four players.
    Click(Holder()->GetChild(1)->GetChild(2));
    auto& gm = GameManager::Instance();
    EXPECT_EQ(gm.matchID, 12);
    EXPECT_EQ(gm.payoutCoins, 25);
    EXPECT_EQ(gm.secondplaceprize, 5);
    EXPECT_EQ(gm.type, MyGameType::FourPlayer);
    EXPECT_TRUE(Searching());

    // An empty list shows its mark and no row.
    h.http().Route("POST", kList, Reply::Ok(R"({"ludobidlist":[]})"));
    // The two rows of the earlier list must be gone as well, which is why the holder is counted
    // and not just the mark.
    contest->V1Conterst();
    h.Frames(3);
    EXPECT_EQ(Holder()->childCount(), 0);
    EXPECT_TRUE(Shown(contest->noDataFound));
}

TEST_F(ContestListTest, OverlappingRequestsLeaveOnlyTheLastListsRows) {
    h.http().Route("POST", kList, [](const engine::http::Request& r) {
        const std::string seats = r.Field("type").value_or("");
        // The first tab's reply is the slower one.
        return Reply::Ok(Rows(seats)).After(seats == "1" ? 1.0 : 0.2);
    });
    contest->V1Conterst();
    // Two frames let the first tab's request go out before the second tab is chosen, so that the
    // replies really overlap.
    h.Frames(2);
    contest->V3Conterst();
    // Asking twice for the same tab would give four rows if both replies were added, where two are
    // expected.
    contest->V3Conterst();
    // Long enough for the slow reply at one second to arrive after the fast ones. It belongs to a
    // tab already left, so its rows must not replace "1 VS 3".
    h.RunFor(2.0);
    ASSERT_EQ(Holder()->childCount(), 2);
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(Holder()->GetChild(i)->FindChild("Players")->GetComponentInChildren<engine::Text>()->text(),
                  "1 VS 3");
    EXPECT_FALSE(contest->listInProgress());
}

TEST_F(ContestListTest, SessionEndsOnAFalseStatusOrASecondRejection) {
    // Replies are served in order, one per list request, and refreshOk decides how the token
    // refresh answers. listRequests shows whether the list was asked for again: twice after a
    // refreshed 401, once otherwise.
    struct Case {
        std::string name;
        std::vector<Reply> replies;  // list replies in order
        bool refreshOk;
        bool sessionEnds;
        int listRequests;
    };
    // The texts "FALSE" and "" both count as a false status and end the session, whereas null is
    // treated like no status at all. A second 401 after a successful refresh ends it too, so there
    // is one retry and no loop. The row with the failing refresh is answered with 403.
    const std::vector<Case> cases = {
        {"status false", {Reply::Ok(R"({"status":"FALSE","ludobidlist":[{"id":1}]})")}, true, true, 1},
        {"status empty text", {Reply::Ok(R"({"status":"","ludobidlist":[]})")}, true, true, 1},
        {"status null is absent", {Reply::Ok(R"({"status":null,"ludobidlist":[]})")}, true, false, 1},
        {"401 refreshed then served", {Reply::Status(401), Reply::Ok(Rows("1"))}, true, false, 2},
        {"401 refresh fails", {Reply::Status(403)}, false, true, 1},
        {"401 twice", {Reply::Status(401), Reply::Status(401)}, true, true, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A device of its own per case, so stored keys, routes and the active scene do not carry
        // over from the case before.
        testsupport::Harness device;
        device.On([&] {
            RegisterHomeScene(device.engine());
            device.engine().RegisterScene("Authentication", [] {});
            Prefs::SetString("JWT", "jwt-abc");
            Prefs::SetString("REFRESH", "refresh-1");
            // A key that has nothing to do with the session. It disappears when the session ends,
            // which shows that the stored values are wiped as a whole and not just the tokens.
            Prefs::SetString("Settings", "kept?");
            device.http().Route("POST", kList, testsupport::ReplySequence(c.replies));
            device.http().Route("POST", "api/auth/refresh",
                                c.refreshOk ? Reply::Ok(R"({"status":true,"token":"jwt-new","refresh_token":"r2"})")
                                            : Reply::Status(500));
            // No tab is tapped here: the list request comes from loading the scene, so token and
            // routes must be set before this line.
            device.LoadScene(kHomeScene);
            device.RunFor(1.0);
            EXPECT_EQ(engine::SceneManager::GetActiveScene().name() == "Authentication", c.sessionEnds);
            EXPECT_EQ(Prefs::HasKey("Settings"), !c.sessionEnds);
            EXPECT_EQ(static_cast<int>(device.http().RequestsTo(kList).size()), c.listRequests);
        });
    }
}

// Every way a join can go, from the same row.
TEST_F(ContestListTest, JoinPaths) {
    // popup and searching describe the moment right after the tap, notice the state a few frames
    // later. A refused charge needs both, because the search starts and is then called off by the
    // back-end's answer.
    struct Case {
        std::string name;
        double balance;
        bool maintenance;
        bool oneVsOneOn;
        std::string chargeNotice;  // the back-end's answer to the entry charge
        bool popup, searching;  // right after the tap
        std::string notice;  // once the search has had its answer; "" for hidden
    };
    // The tapped row costs 25, so 25 and 25.5 join while 24.99 does not: the balance is compared
    // with its decimals. Maintenance and a disabled mode stop the join before any search, although
    // the balance would be enough.
    const std::vector<Case> cases = {
        {"enough", 100, false, true, "", false, true, ""},
        {"equal", 25, false, true, "", false, true, ""},
        {"decimal just enough", 25.5, false, true, "", false, true, ""},
        {"too little", 24.99, false, true, "", true, false, ""},
        {"maintenance", 100, true, true, "", false, false, "The game is under maintenance. Please try again shortly."},
        {"disabled game", 100, false, false, "", false, false, std::string(LudoContestBase::ModeDisabledNotice)},
        {"charge refused", 100, false, true, "Insufficient Balance", false, true,
         std::string(LudoContestBase::EntryRefusedNotice)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        testsupport::Harness device;
        device.On([&] {
            RegisterHomeScene(device.engine());
            Prefs::SetString("JWT", "jwt-abc");
            Prefs::SetString("PID", "me");
            device.http().Route("POST", kList, Reply::Ok(Rows("1")));
            // The reply carries a ticket and a match id in every case, so only the notice text
            // tells an accepted charge from a refused one.
            device.http().Route(
                "POST", "api/join/game",
                Reply::Ok(R"({"notice":")" + (c.chargeNotice.empty() ? "Coins Updated" : c.chargeNotice) +
                          R"(","match_ticket":"t1","match_id":"m1"})"));
            content::RemoteConfigDto config;
            config.maintenance = c.maintenance;
            content::RemoteConfig::Apply(&config, "v1");
            GameModeSwitches switches;
            switches.oneVsOne = c.oneVsOneOn;
            GameModesGate::Apply(switches);
            device.LoadScene(kHomeScene);
            device.Frames(3);
            auto* list = engine::FindObjectOfType<LudoContest>();
            // Written after the scene has loaded and run, just before the tap, so the join sees
            // this balance.
            GameManager::Instance().TotalCoins = c.balance;
            list->ludolistitemHolder->GetChild(1)->GetChild(2)->GetComponent<engine::Button>()->onClick.Invoke();
            // No frame has run since the tap, so these three checks see what the join did by
            // itself, before the charge is answered.
            EXPECT_EQ(Shown(list->NotEnoughMoneyDialog), c.popup);
            EXPECT_EQ(Searching(), c.searching);
            EXPECT_EQ(Shown(list->MatchPlayerObject), c.searching);
            // Five frames give the entry charge time to be answered and its outcome to reach the
            // display.
            device.Frames(5);
            if (!c.notice.empty()) {
                EXPECT_TRUE(Shown(list->botNotice));
                EXPECT_EQ(TextOf(list->botNotice), c.notice);
                EXPECT_FALSE(Searching());
            } else if (!c.searching) {
                EXPECT_FALSE(Shown(list->botNotice));
            }
            if (c.popup) {
                const auto* body =
                    engine::GameObject::FindIncludingInactive("TextDialog")->GetComponent<engine::Text>();
                // The balance of 24.99 is rounded for display, so the popup shows the same 25 for
                // balance and fee although the exact amounts differ.
                EXPECT_EQ(body->text(), "Balance: Rs 25\nEntry fee: Rs 25\n\nAdd funds to join this match.");
            }
        });
    }
}

}  // namespace
}  // namespace orvistar
