// Admin game-mode switches: the reply read into the switches and the cache,
// the start-up defaults, the Home cards' badge and taps, the seat tabs and
// the bounce out of a disabled Carrom scene.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/game_modes_gate.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Filled by position throughout the tests, so the field order must match the one in Now(). The
// defaulted comparison lets a single EXPECT_EQ check all six switches.
struct Switches {
    bool classic, skill, timer, carrom, one, three;
    bool operator==(const Switches&) const = default;
};

Switches Now() {
    return {GameModesGate::LudoClassic(), GameModesGate::LudoSkill(), GameModesGate::LudoTimer(),
            GameModesGate::Carrom(),      GameModesGate::OneVsOne(),  GameModesGate::OneVsThree()};
}

GameObject* Card(const char* name, GameObject* parent) {
    auto* card = engine::CreateUiObject(name, parent);
    card->AddComponent<engine::Image>();
    card->AddComponent<engine::Button>();
    return card;
}

// The listener does nothing; what counts is the handler name stored with it. Two tabs below share
// "V3Conterst" under different object names, and both enter the gate's 1v3 count.
engine::Button* Tab(const char* name, GameObject* parent, const char* handler) {
    auto* button = engine::CreateUiObject(name, parent)->AddComponent<engine::Button>();
    button->onClick.AddListener([] {}, handler);
    return button;
}

class GameModes : public ::testing::Test {
protected:
    // The scene builders run on each load, not here. Loading Home again therefore creates new
    // objects and points the tab members at them, and withTemplate is read at that moment.
    GameModes() {
        h.engine().RegisterScene("Home", [this] {
            auto* canvas = engine::CreateUiObject("Canvas");
            canvas->AddComponent<engine::Canvas>();
            for (const char* name : {"ClassicLudo", "TimerClassicLudo", "LudoSkillMode", "CarromClassic"})
                Card(name, canvas);
            if (withTemplate) {
                auto* pool = Card("PoolballClassic", canvas);
                auto* image = engine::CreateUiObject("Image", pool)->AddComponent<engine::Image>();
                // Colour and size are unusual on purpose of the checks: a badge showing blue 0.6
                // and width 77 must have been copied from this picture.
                image->color = engine::Color{0.2f, 0.4f, 0.6f, 1};
                engine::GetRectTransform(image->gameObject())->SetSizeDelta({77, 33});
            }
            auto* ludo = engine::CreateUiObject("Ludo", canvas);
            // Starts hidden, so a test that finds it active after booting knows that the gate
            // switched it on.
            ludo->SetActive(false);
            tab1 = Tab("1v1", canvas, "V1Conterst");
            tab3 = Tab("1v3", canvas, "V3Conterst");
            // Off from the start, to check that re-enabling 1v3 does not switch on a tab the scene
            // itself had hidden.
            keptOff = Tab("1v3 spare", canvas, "V3Conterst");
            keptOff->gameObject()->SetActive(false);
        });
        h.engine().RegisterScene("carrom", [] { GameObject::Create("Board"); });
        h.engine().RegisterScene("Other", [] { GameObject::Create("Thing"); });
    }

    // A later call for the same path takes over from the earlier one, which lets a test change the
    // admin's answer midway.
    void Settings(Reply reply) { h.http().Route("GET", "/api/game-settings", std::move(reply)); }
    // Takes the inner object alone: {"carrom":0} is sent as {"games":{"carrom":0}}.
    void Games(const std::string& games) { Settings(Reply::Ok(R"({"games":)" + games + "}")); }

    // Boots on "Home" and lets the fetch end.
    void BootOnHome() {
        // Home is loaded before Boot(), so the gate has to deal with a scene that is already
        // active instead of waiting for a load event.
        h.LoadScene("Home");
        GameModesGate::Boot();
        h.Frames(3);
    }

    GameObject* Find(const char* name) {
        return GameModesGate::FindInScene(engine::SceneManager::GetActiveScene(), name);
    }
    GameObject* Badge(const char* card) {
        // Looks at direct children and also finds a hidden badge, so null means none was ever
        // made, not that it is switched off. The card must exist, since the result of Find is used
        // unchecked.
        for (auto* c : Find(card)->children())
            if (c->name() == "ComingSoon") return c;
        return nullptr;
    }
    bool TakesTaps(const char* card) {
        // Card() adds no CanvasGroup, so true also proves that the gate put one on the card and
        // left it open. A card without a group counts as not taking taps.
        auto* group = Find(card)->GetComponent<engine::CanvasGroup>();
        return group && group->blocksRaycasts && group->interactable;
    }

    // Declared before the log capture, so it is built first and destroyed last.
    testsupport::Harness h;
    engine::LogCapture log;
    // Has to be changed before Home is loaded, because the builder reads it then.
    bool withTemplate = true;
    engine::Button *tab1 = nullptr, *tab3 = nullptr, *keptOff = nullptr;
};

TEST_F(GameModes, SwitchValuesAsATable) {
    struct Case {
        const char* value;
        bool expected;
    };
    // Text is off when it is empty, "0", or "false" in any letter case; other text such as "yes"
    // is on. Numbers are on unless zero, and an object counts as on.
    const Case cases[] = {
        {"true", true}, {"false", false}, {R"("TRUE")", true}, {R"("False")", false}, {R"("")", false}, {"0", false},
        {"1", true},    {"2.5", true},    {R"("0")", false},   {R"("yes")", true},    {"{}", true},
    };
    for (const auto& c : cases) {
        auto parsed = engine::json::Parse(c.value);
        ASSERT_TRUE(parsed.ok) << c.value;
        EXPECT_EQ(GameModesGate::ReadSwitch(parsed.value), c.expected) << c.value;
    }
}

TEST_F(GameModes, EachGameOnAndOffMissingKeysAndNullKeepTheirValue) {
    GameModesGate::LoadCache();
    // With nothing cached, every switch starts on except Carrom.
    EXPECT_EQ(Now(), (Switches{true, true, true, false, true, true}));
    EXPECT_FALSE(GameModesGate::HasCache());

    struct Case {
        const char* games;
        Switches expected;
    };
    // Rows build on each other, since a missing key or null keeps the value left by the row
    // before. After the first row turns all but Carrom off, the second sets classic on and Carrom
    // off, leaving classic as the one switch on; in the third, null leaves oneVsOne off.
    const Case cases[] = {
        {R"({"ludoClassic":false,"ludoSkill":false,"ludoTimer":false,"carrom":true,"oneVsOne":false,"oneVsThree":false})",
         {false, false, false, true, false, false}},
        {R"({"ludoClassic":true,"carrom":0})", {true, false, false, false, false, false}},
        {R"({"ludoSkill":"TRUE","ludoTimer":1,"oneVsOne":null})", {true, true, true, false, false, false}},
        {R"({"carrom":"on","oneVsOne":"true","oneVsThree":"false"})", {true, true, true, true, true, false}},
    };
    for (const auto& c : cases) {
        Games(c.games);
        // A scene without Home cards keeps this to the switches and the cache; Fetch is run
        // directly, without Boot().
        h.runtime().engine().LoadScene("Other");
        h.Step();
        GameModesGate::EnsureRunner()->StartCoroutine(GameModesGate::Fetch());
        h.Frames(2);
        EXPECT_EQ(Now(), c.expected) << c.games;
    }
    // The cache holds the last reply, read back on the next start.
    EXPECT_EQ(Prefs::GetInt(GameModesGate::CarromKey, -1), 1);
    // The fallback of -1 tells a stored 0 from a key that was never written.
    EXPECT_EQ(Prefs::GetInt(GameModesGate::OneVsThreeKey, -1), 0);
    GameModesGate::LoadCache();
    EXPECT_EQ(Now(), (Switches{true, true, true, true, true, false}));
}

TEST_F(GameModes, RepliesThatChangeNothing) {
    GameModesGate::LoadCache();
    // An object under "games" writes the cache even when it is empty. A missing key, null or a
    // bare array is ignored without a warning, while unreadable text and failed requests warn. The
    // 500 row carries a valid body to show that a failed status keeps it from being read.
    const struct {
        Reply reply;
        bool writesCache;
        const char* warning;
    } cases[] = {
        {Reply::Ok(R"({"games":{}})"), true, nullptr},
        {Reply::Ok(R"({"other":1})"), false, nullptr},
        {Reply::Ok(R"({"games":null})"), false, nullptr},
        {Reply::Ok(R"([1,2])"), false, nullptr},
        {Reply::Ok("not json"), false, "[GAMEMODES] unreadable payload; keeping current flags."},
        {Reply::Status(500, R"({"games":{"carrom":true}})"), false,
         "[GAMEMODES] fetch failed (500) — keeping all-enabled flags."},
        {Reply::ConnectionFailure(), false, "[GAMEMODES] fetch failed (0) — keeping all-enabled flags."},
    };
    for (const auto& c : cases) {
        // Cache and log are emptied for every row, so HasCache() and the warnings reflect this
        // reply and not an earlier one.
        Prefs::DeleteAll();
        log.Clear();
        Settings(c.reply);
        GameModesGate::EnsureRunner()->StartCoroutine(GameModesGate::Fetch());
        h.Frames(2);
        EXPECT_EQ(Now(), (Switches{true, true, true, false, true, true}));
        EXPECT_EQ(GameModesGate::HasCache(), c.writesCache);
        if (c.warning) {
            EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, c.warning)) << c.warning;
        } else if (!c.writesCache) {
            EXPECT_FALSE(log.Contains("[GAMEMODES] ludoClassic="));
        }
    }
    // The request: no authorisation, 8 s.
    const auto sent = h.http().RequestsTo("/api/game-settings");
    ASSERT_FALSE(sent.empty());
    for (const auto& [name, value] : sent.back().headers) EXPECT_NE(name, "Authorization");
    EXPECT_EQ(sent.back().timeoutSeconds, 8);
}

TEST_F(GameModes, FirstStartOfflineBadgesCarromAndBouncesOutOfItsScene) {
    Settings(Reply::ConnectionFailure());
    BootOnHome();
    EXPECT_TRUE(Find("Ludo")->activeSelf());
    ASSERT_NE(Badge("CarromClassic"), nullptr);
    EXPECT_TRUE(Badge("CarromClassic")->activeSelf());
    EXPECT_FALSE(TakesTaps("CarromClassic"));
    // Taps are stopped by the CanvasGroup; the button's own flag stays on.
    EXPECT_TRUE(Find("CarromClassic")->GetComponent<engine::Button>()->interactable());
    // A card that was never switched off gets no badge at all, just an open CanvasGroup.
    for (const char* card : {"ClassicLudo", "TimerClassicLudo", "LudoSkillMode"}) {
        EXPECT_EQ(Badge(card), nullptr) << card;
        EXPECT_TRUE(TakesTaps(card)) << card;
    }
    // The badge is the template's picture, with its layout, not catching taps.
    auto* image = Badge("CarromClassic")->GetComponent<engine::Image>();
    ASSERT_NE(image, nullptr);
    EXPECT_FLOAT_EQ(image->color.b, 0.6f);
    EXPECT_FALSE(image->raycastTarget);
    EXPECT_FLOAT_EQ(engine::GetRectTransform(Badge("CarromClassic"))->sizeDelta().x, 77);

    h.engine().LoadScene("carrom");
    h.Step();
    // After one step the warning is out but the scene is still active; the change to Home takes
    // effect within the next frames.
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "carrom");
    EXPECT_TRUE(
        log.Contains(engine::LogLevel::Warning, "[GAMEMODES] Carrom is disabled in admin — leaving the scene."));
    h.Frames(3);
    EXPECT_EQ(engine::SceneManager::GetActiveScene().name(), "Home");
}

TEST_F(GameModes, WithoutATemplateTheCardGetsTheRedChip) {
    withTemplate = false;
    Settings(Reply::ConnectionFailure());
    BootOnHome();
    auto* chip = Badge("CarromClassic");
    ASSERT_NE(chip, nullptr);
    // A width of 126 sets the built-in chip apart from a copy of the 77 wide template.
    EXPECT_FLOAT_EQ(engine::GetRectTransform(chip)->sizeDelta().x, 126);
    auto* label = chip->GetComponentInChildren<engine::Text>(true);
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), "COMING SOON");
}

TEST_F(GameModes, SwitchingBackOnHidesTheBadgeAndRestoresTaps) {
    // This first run also caches classic as off, which is what the second load of Home starts
    // from.
    Games(R"({"ludoClassic":false})");
    BootOnHome();
    EXPECT_TRUE(Badge("ClassicLudo")->activeSelf());
    EXPECT_FALSE(TakesTaps("ClassicLudo"));

    Games(R"({"ludoClassic":true})");
    // Boot() is not called again: loading Home is enough to apply the cached switches and to start
    // another fetch.
    h.LoadScene("Home");
    h.Frames(3);
    // Applied off at load (cached switches), then on after the fetch: the badge stays, hidden.
    ASSERT_NE(Badge("ClassicLudo"), nullptr);
    EXPECT_FALSE(Badge("ClassicLudo")->activeSelf());
    EXPECT_TRUE(TakesTaps("ClassicLudo"));
}

TEST_F(GameModes, SeatTabsHideAndComeBackAsTheSceneHadThem) {
    Games(R"({"oneVsOne":false,"oneVsThree":false})");
    BootOnHome();
    EXPECT_FALSE(tab1->gameObject()->activeSelf());
    EXPECT_FALSE(tab3->gameObject()->activeSelf());
    // Four players are preferred when 1v3 is on and 1v1 is off; with both off the answer is no.
    EXPECT_FALSE(GameModesGate::PreferFourPlayer());
    // The 1v3 count is 2 because the spare tab is matched too, although it was already hidden.
    EXPECT_TRUE(log.Contains("[GAMEMODES] seat tabs hidden — 1v1=1 1v3=2"));

    // Back on within the same Home life: the tabs the gate hid come back, the spare stays off.
    Games(R"({"oneVsOne":false,"oneVsThree":true})");
    // Refreshing without a reload keeps the same tab objects. Loading Home would rebuild them
    // visible and prove nothing about restoring.
    GameModesGate::EnsureRunner()->StartCoroutine(GameModesGate::Refresh());
    h.Frames(3);
    EXPECT_FALSE(tab1->gameObject()->activeSelf());
    EXPECT_TRUE(tab3->gameObject()->activeSelf());
    EXPECT_FALSE(keptOff->gameObject()->activeSelf());
    EXPECT_TRUE(GameModesGate::PreferFourPlayer());
}

TEST_F(GameModes, LeavingHomeBeforeTheReplyTouchesNoSceneObject) {
    // The delay of 2 outlasts the three frames of BootOnHome(), so the reply arrives during
    // RunFor(3), when Other is active.
    Settings(Reply::Ok(R"({"games":{"ludoTimer":false}})").After(2));
    BootOnHome();
    h.LoadScene("Other");
    log.Clear();
    h.RunFor(3);
    // The late reply still updates the switch and the cache; what is skipped is applying them to a
    // scene.
    EXPECT_FALSE(GameModesGate::LudoTimer());
    EXPECT_EQ(Prefs::GetInt(GameModesGate::LudoTimerKey, -1), 0);
    EXPECT_FALSE(log.Contains("[GAMEMODES] applied"));
}

TEST_F(GameModes, BootingTwiceRegistersTheSceneHandlersOnce) {
    Settings(Reply::Ok(R"({"games":{}})"));
    BootOnHome();
    GameModesGate::Boot();
    h.Frames(3);
    // Drops the lines from both boots, so the count covers one load of Home. Handlers registered
    // twice would push it above 2.
    log.Clear();
    h.LoadScene("Home");
    h.Frames(3);
    int applied = 0;
    for (const auto& e : log.entries()) applied += e.text.find("[GAMEMODES] applied") != std::string::npos;
    EXPECT_EQ(applied, 2);  // once at load, once after the fetch
}

}  // namespace
}  // namespace orvistar
