// The Carrom contest list on scene "Home": its list request and rows, the
// join's checks and set-up, the local search countdown and its cancel, and
// a join that the relay client matches into scene "carrom".
#include "app/lobby/carrom_contest.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/game_modes_gate.h"
#include "app/ludo/game_manager.h"
#include "app/relay/control_avatars.h"
#include "app/relay/match_state_manager.h"
#include "app/scenes/home_scene.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/relay_devices.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;

// Runs the contest list inside a whole Home scene on one simulated relay device. SetUp routes the
// back-end replies, loads the scene and switches Carrom on; the tests then open the list from its
// card and join by a row's button. A join starts two things that run side by side: the relay
// client's search, driven by MatchStateManager, and the contest's own 60-second countdown. One
// test removes the MatchStateManager so that the countdown can be watched to its end. Scenes are
// stood in for by marker objects, which show where a match led.
constexpr const char* kList = "api/player/getludocontest";

// Builds two contests, 31 with fee 10 and prize 18, and 32 with fee 20 and prize 36. Both carry
// the given seats as their game type.
std::string Rows(const std::string& seats) {
    return R"({"status":true,"ludobidlist":[)"
           R"({"id":31,"entry_fee":"10","first_prize":"18","second_prize":"0","game_type":")" +
           seats + R"("},{"id":32,"entry_fee":"20","first_prize":"36","second_prize":"0","game_type":")" + seats +
           R"("}]})";
}

class CarromContestTest : public ::testing::Test {
protected:
    relaytest::RelayDevices d{1};
    // Captures from before SetUp runs, so the log checks also cover what happens while the scene
    // loads.
    engine::LogCapture logs;
    CarromContest* contest = nullptr;

    void SetUp() override {
        auto& http = d.devices[0].http();
        // The reply is built from the type in the request, so the rows always match the list that
        // was asked for.
        http.Route("POST", kList,
                   [](const engine::http::Request& r) { return Reply::Ok(Rows(r.Field("type").value_or(""))); });
        http.Route("POST", "api/player/details", Reply::Status(404, "{}"));
        d.Wake(0, "alice", "Alice");
        d.On(0, [&] {
            // The token is stored before the scene loads, so that it is there for the requests
            // that carry it.
            Prefs::SetString("JWT", "jwt-abc");
            // The room flow is created by hand, apart from the Home scene, and the countdown test
            // relies on being able to destroy it.
            engine::GameObject::Create("MatchState")->AddComponent<MatchStateManager>();
            auto& engine = engine::Runtime::Current().engine();
            RegisterHomeScene(engine);
            engine.RegisterScene("carrom", [] { engine::GameObject::Create("CarromSceneMark"); });
            // The Ludo scene is registered as well, so that a join leading to the wrong game
            // leaves a mark the test can find.
            engine.RegisterScene("LudoGame", [] { engine::GameObject::Create("LudoSceneMark"); });
            engine::SceneManager::LoadScene("Home");
        });
        // The scene has to finish loading before the contest can be looked up in the next step.
        d.Settle();
        d.On(0, [&] {
            // The current switches are read, changed and applied as a whole, so those of the other
            // games keep their values.
            auto switches = GameModesGate::Current();
            switches.carrom = true;  // off until the back-end says otherwise
            GameModesGate::Apply(switches);
            // 100 coins cover either contest's fee, so a join is short of money only in the test
            // that lowers the balance.
            GameManager::Instance().TotalCoins = 100;
            // Inactive objects are included, because the list is still closed at this point.
            contest = engine::FindObjectOfType<CarromContest>(true);
        });
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test runs with a
        // null contest.
        ASSERT_NE(contest, nullptr);
    }

    template <class F>
    decltype(auto) On(F&& f) {
        // Runs the call in device 0's context and passes its result on unchanged, references
        // included. Singletons and scene objects are reached through here.
        return d.On(0, std::forward<F>(f));
    }
    void OpenList() {
        On([] { engine::GameObject::Find("CarromClassic")->GetComponent<engine::Button>()->onClick.Invoke(); });
        d.Settle(3);
    }
    engine::GameObject* Row(int i) {
        return On([&] { return contest->ludolistitemHolder->GetChild(i); });
    }
    std::string Countdown() {
        return On([&] { return contest->botTimer->GetComponentInChildren<engine::Text>(true)->text(); });
    }
    bool Shown(const engine::Ref<engine::GameObject>& g) {
        return On([&] { return g && g->activeInHierarchy(); });
    }
    void Join(int row) {
        // A row's children are in a fixed order: prize, entry fee, then the join button at index
        // 2.
        On([&] { Row(row)->GetChild(2)->GetComponent<engine::Button>()->onClick.Invoke(); });
        d.Settle(2);
    }
    std::string Scene() {
        return On([] { return engine::SceneManager::GetActiveScene().name(); });
    }
};

TEST_F(CarromContestTest, TheCardOpensTheOneAgainstOneListOfCarromContests) {
    // Drops whatever the scene sent while loading, so the count of one covers the tap on the card
    // alone.
    d.devices[0].http().ClearRequests();
    OpenList();
    const auto sent = d.devices[0].http().RequestsTo(kList);
    ASSERT_EQ(sent.size(), 1u);
    EXPECT_EQ(sent[0].Field("type"), "1");
    EXPECT_EQ(sent[0].Field("game_name"), "Carrom");
    EXPECT_EQ(sent[0].Header("Authorization"), "Bearer jwt-abc");
    // A plain Find may miss an inactive object, so both panels are looked up with inactive ones
    // included and then asked whether they show.
    EXPECT_TRUE(On([] { return engine::GameObject::FindIncludingInactive("Carrom")->activeInHierarchy(); }));
    EXPECT_FALSE(On([] { return engine::GameObject::FindIncludingInactive("Ludo")->activeInHierarchy(); }));
    // Two rows for two contests also shows that no template or earlier row is left in the holder.
    ASSERT_EQ(On([&] { return contest->ludolistitemHolder->childCount(); }), 2);
    On([&] {
        auto text = [](engine::GameObject* g) { return g->GetComponentInChildren<engine::Text>(true)->text(); };
        EXPECT_EQ(text(Row(1)->GetChild(1)->GetChild(0)), "20") << "the bare entry fee";
        EXPECT_EQ(text(Row(1)->GetChild(0)->GetChild(0)), "36");
        EXPECT_EQ(text(Row(1)->FindChild("Players")->GetChild(0)), "1 VS 1");
    });
    // No row has been tapped yet: this line is logged while the list is opened, and here it names
    // the second contest.
    EXPECT_TRUE(logs.Contains("SELECTED MATCH => entry=20 firstPrize=36 secondPrize=0 gameMode=1 matchID=32"));
}

TEST_F(CarromContestTest, AJoinIsRefusedByTheSwitchOrAShortBalanceBeforeAnySearch) {
    OpenList();
    On([] {
        auto switches = GameModesGate::Current();
        switches.carrom = false;
        GameModesGate::Apply(switches);
        // Private is a value that a successful join would replace with TwoPlayer, so finding it
        // again proves that the refusal came before any set-up.
        GameManager::Instance().type = MyGameType::Private;
    });
    Join(0);
    EXPECT_TRUE(logs.Contains(engine::LogLevel::Warning, "[GAMEMODES] Carrom is disabled in admin — start blocked."));
    EXPECT_EQ(On([] { return GameManager::Instance().type; }), MyGameType::Private) << "nothing changed";
    // A join stores the entry fee under this key, so its absence shows that the refused one stored
    // nothing.
    EXPECT_FALSE(On([] { return Prefs::HasKey("EN"); }));
    EXPECT_FALSE(Shown(contest->botTimer));

    On([] {
        auto switches = GameModesGate::Current();
        switches.carrom = true;
        GameModesGate::Apply(switches);
        // 15 coins would pay the first contest's 10 but not the second's 20, so it is the tapped
        // row's own fee that is compared.
        GameManager::Instance().TotalCoins = 15;
    });
    Join(1);
    EXPECT_TRUE(Shown(contest->NotEnoughMoneyDialog));
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_TRUE(d.hub->Requests(platform::LocalRelayHub::Kind::JoinRandom).empty()) << "no search";
}

TEST_F(CarromContestTest, AJoinSetsTheMatchUpCountsDownAndEndsInTheCarromScene) {
    OpenList();
    // The second row is used, so the values below must come from the tapped contest: fee 20, prize
    // 36 and id 32.
    Join(1);
    On([] {
        auto& gm = GameManager::Instance();
        EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
        EXPECT_EQ(gm.requiredPlayers, 2);
        EXPECT_EQ(gm.matchID, 32);
        EXPECT_EQ(gm.payoutCoins, 20);
        EXPECT_EQ(gm.firstplaceprize, 36);
        EXPECT_TRUE(gm.isSkillMode) << "the relay client's mark of a Carrom match";
        EXPECT_EQ(Prefs::GetInt("EN", -1), 20);
        EXPECT_EQ(Prefs::GetInt("WINAMT", -1), 36);
        // The bot's wait is well below the countdown's 60 s, so a search with no human ends long
        // before the count does.
        const float wait = MatchStateManager::Instance()->humanWaitTime;
        EXPECT_GE(wait, 10.0f);
        EXPECT_LE(wait, 15.0f);
    });
    EXPECT_TRUE(Shown(contest->MatchPlayerObject));
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 60s");
    d.devices.RunFor(1.0);
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 59s");
    Join(1);  // a second join keeps counting
    d.devices.RunFor(1.0);
    // Two seconds after the first join the count is at 58. A restart by the second join would show
    // 59 here.
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 58s");
    // The search may begin by joining a random room or by creating one, so a single request of
    // either kind is enough.
    EXPECT_FALSE(d.hub->Requests(platform::LocalRelayHub::Kind::JoinRandom).empty() &&
                 d.hub->Requests(platform::LocalRelayHub::Kind::CreateRoom).empty())
        << "the relay client searches";
    // Nobody comes: the master seats a bot after 10 to 15 s and the match starts.
    ASSERT_TRUE(d.devices.RunUntil([&] { return Scene() == "carrom"; }, 60 * 20));
    // The relay client picks the scene from the match's mark, so the Ludo scene must not have been
    // loaded in passing.
    EXPECT_FALSE(On([] { return engine::GameObject::Find("LudoSceneMark") != nullptr; }));
}

TEST_F(CarromContestTest, TheCountdownEndsInTheNoticeAndACancelClosesTheSearch) {
    // No room flow: no bot fills the room and the search stays open.
    On([] { engine::Destroy(MatchStateManager::Instance()->gameObject()); });
    // The list and the countdown work without the room flow, so opening and joining go as usual.
    OpenList();
    Join(0);
    d.devices.RunFor(60.0);
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 0s");
    // At zero the contest shows the notice and logs, but starts no match itself; that is left to
    // MatchStateManager.
    EXPECT_TRUE(Shown(contest->botNotice));
    EXPECT_TRUE(logs.Contains("[UI Timer] 60 sec completed. Bot match should now start from MatchStateManager."));
    d.devices.RunFor(2.0);
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 0s") << "the count stops at 0";

    // A new search, cancelled from the matchmaking panel.
    Join(0);
    // A join after a finished count starts again from 60, while a join during a running one leaves
    // it alone.
    EXPECT_EQ(Countdown(), "SEARCHING PLAYERS... 60s");
    // The cancel comes from another component on the matchmaking panel, and it has to reset the
    // contest's own windows and countdown too.
    On([] { engine::FindObjectOfType<ControlAvatars>(true)->CancelWaitingForPlayer(); });
    d.Settle(3);
    EXPECT_TRUE(logs.Contains("[Cancel] Matchmaking cancelled and interface control restored."));
    EXPECT_FALSE(Shown(contest->botTimer));
    EXPECT_FALSE(Shown(contest->botNotice));
    EXPECT_FALSE(Shown(contest->MatchPlayerObject));
    // Hiding the timer is not enough: a count still running underneath would bring up the notice
    // later, after the cancel.
    EXPECT_FALSE(contest->countdownRunning());
}

}  // namespace
}  // namespace orvistar
