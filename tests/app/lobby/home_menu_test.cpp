// Scene "Home" as other code finds it (cards and panels by name, the seat
// tabs by their handler names, the popup's named parts, the older menu), the
// older menu's list opening and its log-out.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/game_modes_gate.h"
#include "app/lobby/init_menu_script.h"
#include "app/lobby/ludo_contest.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_data.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;

// Loads the real Home scene and checks what other code relies on in it: object names, handler
// names, the money popup, the older menu's list and its log-out. The first fixture loads the scene
// at once, and its tests act by clicking buttons or calling the controllers directly. The second
// leaves loading to the test, because the admin switches have to be in the preferences before the
// scene is built. Outcomes are read from the shared GameManager, the contest controller and the
// preferences.
class HomeTest : public ::testing::Test {
protected:
    testsupport::Harness h;

    void SetUp() override {
        // A scene has to be registered under its name before it can be loaded by that name.
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
    }

    // The buttons of the scene bound to a handler of that name.
    static std::vector<engine::Button*> BoundTo(std::string_view handler) {
        std::vector<engine::Button*> out;
        // Matches on the name stored with the listener, so a button bound to the right function
        // under another name is not found.
        for (auto* b : engine::FindObjectsOfType<engine::Button>(true))
            if (b->onClick.HasListenerNamed(handler)) out.push_back(b);
        return out;
    }
    static void Click(engine::Button* button) {
        // A default event is enough because the button is called directly. No position or hit test
        // is involved, but the click still goes through the button's own handling instead of
        // firing onClick by hand.
        engine::PointerEventData tap;
        button->OnPointerClick(tap);
    }
};

TEST_F(HomeTest, ObjectsOtherCodeFindsByName) {
    // "Ludo" stands in this list and not in the next one: it has to exist by name, but no Button
    // is asked of it.
    for (const char* name :
         {"ClassicLudo", "TimerClassicLudo", "LudoSkillMode", "CarromClassic", "Ludo", "PoolballClassic"})
        EXPECT_NE(GameObject::FindIncludingInactive(name), nullptr) << name;
    for (const char* card : {"ClassicLudo", "TimerClassicLudo", "LudoSkillMode", "CarromClassic", "PoolballClassic"})
        EXPECT_NE(GameObject::Find(card)->GetComponent<engine::Button>(), nullptr) << card;
    // The badge is copied from this direct child.
    EXPECT_NE(GameObject::Find("PoolballClassic")->FindChild("Image"), nullptr);

    auto* popup = GameObject::FindIncludingInactive("NotEnoughMoneyDialog");
    ASSERT_NE(popup, nullptr);
    // Collects the names of the objects that carry texts, not the words they show, since the
    // popup's parts are looked up by name.
    std::vector<std::string> texts;
    for (auto* t : popup->GetComponentsInChildren<engine::Text>(true)) texts.push_back(t->gameObject()->name());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "TitleTextDialog (1)"), texts.end());
    EXPECT_NE(std::find(texts.begin(), texts.end(), "TextDialog"), texts.end());
    bool hasButton = false;
    // One match is enough, and the result does not depend on the order or number of the other
    // buttons.
    for (auto* b : popup->GetComponentsInChildren<engine::Button>(true))
        hasButton |= b->gameObject()->name() == "Button";
    EXPECT_TRUE(hasButton);

    EXPECT_NE(engine::FindObjectOfType<InitMenuScript>(), nullptr);
}

TEST_F(HomeTest, SeatTabsAreBoundByTheirHandlerNames) {
    auto* contest = engine::FindObjectOfType<LudoContest>();
    ASSERT_NE(contest, nullptr);
    // One pair of tabs per list: Ludo, timer-Ludo and Carrom.
    auto onThisList = [contest](std::vector<engine::Button*> buttons) {
        std::vector<engine::Button*> out;
        for (auto* b : buttons)
            if (b->gameObject()->parent() == contest->gameObject()) out.push_back(b);
        return out;
    };
    // Counts over the whole scene first: three lists with one tab of each kind. The filter then
    // picks the tab that sits directly under this contest's object, and exactly one may remain.
    ASSERT_EQ(BoundTo("V1Conterst").size(), 3u);
    ASSERT_EQ(BoundTo("V3Conterst").size(), 3u);
    const auto one = onThisList(BoundTo("V1Conterst"));
    const auto three = onThisList(BoundTo("V3Conterst"));
    ASSERT_EQ(one.size(), 1u);
    ASSERT_EQ(three.size(), 1u);

    auto& gm = GameManager::Instance();
    // The four-player tab is clicked first and the two-player tab after it, so the second click
    // has to change both values back and cannot pass on what was already set.
    Click(three[0]);
    EXPECT_EQ(gm.type, MyGameType::FourPlayer);
    EXPECT_EQ(contest->type, "3");
    Click(one[0]);
    EXPECT_EQ(gm.type, MyGameType::TwoPlayer);
    EXPECT_EQ(contest->type, "1");
}

TEST_F(HomeTest, PopupButtonClosesThePopup) {
    auto* contest = engine::FindObjectOfType<LudoContest>();
    // With no coins, an entry of "10" cannot be paid, which is what brings up the popup.
    GameManager::Instance().TotalCoins = 0;
    contest->StartGame("10", "18", "0", "1", 1);
    auto* popup = contest->NotEnoughMoneyDialog.get();
    // Stops here if the popup never opened, because the last check would then hold without any
    // click.
    ASSERT_TRUE(popup->activeSelf());
    for (auto* b : popup->GetComponentsInChildren<engine::Button>(true))
        if (b->gameObject()->name() == "Button") Click(b);
    EXPECT_FALSE(popup->activeSelf());
}

TEST_F(HomeTest, ShowGameConfigurationSetsTheTypeAndOpensTheList) {
    auto* menu = engine::FindObjectOfType<InitMenuScript>();
    ASSERT_NE(menu, nullptr);
    // One row gives the index, the state before the call and the state expected after it. For the
    // indexes 0 to 3 both values differ before and after, so a call that did nothing would fail.
    // For the others they are equal, so a call that changed anything would fail.
    struct Case {
        int index;
        MyGameType before;
        bool quickBefore;
        MyGameType type;
        bool quick;
    };
    const std::vector<Case> cases = {
        {0, MyGameType::FourPlayer, true, MyGameType::TwoPlayer, false},
        {1, MyGameType::TwoPlayer, true, MyGameType::FourPlayer, false},
        {2, MyGameType::TwoPlayer, true, MyGameType::Private, false},
        {3, MyGameType::FourPlayer, false, MyGameType::TwoPlayer, true},
        // Any other index only opens the list.
        {7, MyGameType::FourPlayer, true, MyGameType::FourPlayer, true},
        {-1, MyGameType::Private, false, MyGameType::Private, false},
    };
    auto& gm = GameManager::Instance();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.index);
        // Hidden again for each row, so the list being open is the result of this call and not of
        // the one before.
        menu->List->SetActive(false);
        gm.type = c.before;
        gm.quickmodeMode = c.quickBefore;
        menu->ShowGameConfiguration(c.index);
        EXPECT_EQ(gm.type, c.type);
        EXPECT_EQ(gm.quickmodeMode, c.quick);
        EXPECT_TRUE(menu->List->activeInHierarchy());
    }
}

TEST_F(HomeTest, SwitchUserDeletesEveryPreferenceAndLoadsTheSplash) {
    engine::SceneManager::RegisterScene("LoginSplash", [] { GameObject::Create("SplashMark"); });
    Prefs::SetString("JWT", "jwt-abc");
    Prefs::SetString("PID", "me");
    // An integer beside the two texts shows that the deletion does not depend on the kind of value
    // or on a list of session keys.
    Prefs::SetInt("Coins", 40);
    engine::FindObjectOfType<InitMenuScript>()->switchUser();
    // The scene change is looked at only after the engine has taken a step.
    h.Step();
    EXPECT_FALSE(Prefs::HasKey("JWT"));
    EXPECT_FALSE(Prefs::HasKey("PID"));
    EXPECT_FALSE(Prefs::HasKey("Coins"));
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "LoginSplash");
    EXPECT_NE(GameObject::Find("SplashMark"), nullptr);
}

}  // namespace
}  // namespace orvistar

namespace orvistar {
namespace {

// The Ludo lists with the admin switches: refused joins stop before the
// match set-up, and the list opens on 1v3 when only four-player is on.
class HomeWithSwitches : public ::testing::Test {
protected:
    testsupport::Harness h;

    // Writes a switch where the gate will look for it. It has to be called before Open.
    void Cached(std::string_view key, int value) { engine::Prefs::SetInt(key, value); }
    LudoContest* Open() {
        // The cache is read before the scene is built, because the contest picks the list it opens
        // on while the scene starts.
        GameModesGate::LoadCache();
        RegisterHomeScene(h.engine());
        h.LoadScene(kHomeScene);
        h.Step();
        return engine::FindObjectOfType<LudoContest>();
    }
};

TEST_F(HomeWithSwitches, RefusedJoinsLeaveTheMatchSetUpAlone) {
    Cached(GameModesGate::LudoClassicKey, 0);
    Cached(GameModesGate::OneVsOneKey, 0);
    auto* contest = Open();
    ASSERT_NE(contest, nullptr);
    EXPECT_EQ(contest->type, "3");  // 1v1 off, 1v3 on
    auto& gm = GameManager::Instance();
    // Far more than the entry of 10, so a refusal below cannot come from the money check.
    gm.TotalCoins = 1000;

    const struct {
        int classic, skill;
        const char* seats;
    } refused[] = {{1, 0, "3"}, {0, 1, "1"}};
    // Each row breaks one rule only. The first asks for classic Ludo, which is off, with seats
    // that are allowed. The second asks for skill mode, which is not switched off, with
    // one-against-one seats, which are.
    for (const auto& c : refused) {
        engine::Prefs::SetInt("IS_LUDO_CLASSIC", c.classic);
        engine::Prefs::SetInt("IS_LUDO_SKILL", c.skill);
        // Removed before each attempt, so finding the key afterwards would mean that StartGame had
        // got as far as the match set-up.
        engine::Prefs::DeleteKey("EN");
        contest->StartGame("10", "18", "0", c.seats, 7);
        EXPECT_FALSE(engine::Prefs::HasKey("EN")) << c.seats;
    }
    engine::Prefs::SetInt("IS_LUDO_CLASSIC", 0);
    engine::Prefs::SetInt("IS_LUDO_SKILL", 1);
    // The control case: skill mode with three opponents breaks neither rule, and the entry of 10
    // is stored. It shows that the refusals above came from the switches and not from the other
    // arguments.
    contest->StartGame("10", "18", "0", "3", 7);
    EXPECT_EQ(engine::Prefs::GetInt("EN", -1), 10);
}

}  // namespace
}  // namespace orvistar
