/*
 * Keeps six on/off switches in memory and makes the Home scene match them. Boot fills them from
 * the preferences and subscribes to scene events; a load of Home first applies what is known, then
 * Refresh fetches newer values and applies again, so the scene never waits for the network.
 * ApplyReply is the step that both changes the switches from a reply and saves them. The switches,
 * subscriptions, runner and seat-tab memory share one GateState per Runtime, and the routines run
 * on the runner because it outlives scene changes.
 */
#include "app/backend/game_modes_gate.h"

#include <functional>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "app/backend/api_request.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Prefs;
using engine::TrueFalse;

namespace {

struct GateState {
    GameModeSwitches on;
    engine::Subscription loaded, unloaded;
    engine::Ref<GameModesGate::Runner> runner;
    // Seat-tab memory for one life of the Home scene.
    std::unordered_map<const engine::Button*, bool> seatDefaultActive;
    // Tabs that this gate itself switched off. Only these are restored later, so a tab that was
    // inactive for another reason stays as it was.
    std::unordered_set<const engine::Button*> seatHiddenByGate;
};

GateState& State() { return engine::Runtime::Current().State<GateState>(); }

// Only a stored 1 reads as on; the caller's default counts solely when the key does not exist. A
// stored 0 therefore stays off even where the default is on.
bool ReadCached(std::string_view key, bool missing) {
    return Prefs::HasKey(key) ? Prefs::GetInt(key, 0) == 1 : missing;
}

void WriteCached(std::string_view key, bool on) { Prefs::SetInt(key, on ? 1 : 0); }

// The flag is shared by reference through the recursion, so a visit that returns false also ends
// the walk in the parents' remaining children and in later roots.
void ForEachObject(GameObject* g, const std::function<bool(GameObject*)>& visit, bool& go) {
    if (!go) return;
    if (!visit(g)) {
        go = false;
        return;
    }
    for (auto* child : g->children()) ForEachObject(child, visit, go);
}

// Every object of the loaded scenes named like `scene`, depth first, until visit gives false.
void ForEachInScene(const engine::Scene& scene, const std::function<bool(GameObject*)>& visit) {
    bool go = true;
    for (auto* loaded : engine::Runtime::Current().engine().loadedScenes()) {
        // Scenes are matched by name, so two loaded scenes with the same name are both walked.
        if (loaded->name() != scene.name()) continue;
        for (auto* root : loaded->GetRootGameObjects()) ForEachObject(root, visit, go);
    }
}

GameObject* DirectChild(const GameObject* parent, std::string_view name) {
    if (!parent) return nullptr;
    for (auto* child : parent->children())
        if (child->name() == name) return child;
    return nullptr;
}

// The font of the first text in a loaded "Home" scene that names one.
std::string FindSceneFont() {
    std::string font;
    for (auto* loaded : engine::Runtime::Current().engine().loadedScenes()) {
        // Once a font is found the remaining scenes are skipped; the inner walk has its own stop
        // flag and cannot end this loop. The result is empty when no text names a font, and the
        // chip then keeps its label's own font.
        if (loaded->name() != GameModesGate::HomeScene || !font.empty()) continue;
        ForEachInScene(*loaded, [&](GameObject* g) {
            for (auto* text : g->GetComponents<engine::Text>())
                if (!text->font().empty()) {
                    font = text->font();
                    return false;
                }
            return true;
        });
    }
    return font;
}

// The red "COMING SOON" chip at the card's top-right corner.
GameObject* CreateChip(GameObject* card) {
    auto* chip = engine::CreateUiObject(std::string(GameModesGate::BadgeName), card);
    kit::Place(chip, {1, 1}, {1, 1}, {1, 1}, {-6, -6}, {126, 32});
    kit::Paint(chip, engine::Color{0.78f, 0.09f, 0.09f, 0.96f});
    auto* label = kit::Label(kit::Fill("Label", chip), "COMING SOON", 14, engine::Color::white(),
                             engine::TextAnchor::MiddleCenter, true);
    label->SetWordWrap(false);
    if (auto font = FindSceneFont(); !font.empty()) label->SetFont(font);
    return chip;
}

// A copy of the "PoolballClassic" card's picture ("Image") under the card, keeping
// its local layout; the red chip when the template is missing.
GameObject* CreateBadge(GameObject* card) {
    auto& active = engine::SceneManager::GetActiveScene();
    // The template is looked up in the active scene, and only a direct child called "Image"
    // counts; a deeper one does not, and the chip is used instead.
    GameObject* templ = DirectChild(GameModesGate::FindInScene(active, "PoolballClassic"), "Image");
    if (!templ) return CreateChip(card);

    auto* badge = engine::CreateUiObject(std::string(GameModesGate::BadgeName), card);
    if (auto* from = engine::GetRectTransform(templ)) {
        auto* to = engine::GetRectTransform(badge);
        to->SetAnchors(from->anchorMin(), from->anchorMax());
        to->SetPivot(from->pivot());
        to->SetAnchoredPosition(from->anchoredPosition());
        to->SetSizeDelta(from->sizeDelta());
    }
    if (auto* source = templ->GetComponent<engine::Image>()) {
        auto* image = badge->AddComponent<engine::Image>();
        image->SetSprite(source->sprite());
        image->type = source->type;
        image->preserveAspect = source->preserveAspect;
        image->color = source->color;
        // The picture is decoration only, so it must not take taps itself.
        image->raycastTarget = false;
    }
    badge->SetActive(true);
    return badge;
}

}  // namespace

bool GameModesGate::LudoClassic() { return State().on.ludoClassic; }
bool GameModesGate::LudoSkill() { return State().on.ludoSkill; }
bool GameModesGate::LudoTimer() { return State().on.ludoTimer; }
bool GameModesGate::Carrom() { return State().on.carrom; }
bool GameModesGate::OneVsOne() { return State().on.oneVsOne; }
bool GameModesGate::OneVsThree() { return State().on.oneVsThree; }
const GameModeSwitches& GameModesGate::Current() { return State().on; }
void GameModesGate::Apply(const GameModeSwitches& switches) { State().on = switches; }
// With both seat counts on, or both off, this gives false.
bool GameModesGate::PreferFourPlayer() { return !OneVsOne() && OneVsThree(); }
// One key is enough to ask for, because SaveCache writes the six together.
bool GameModesGate::HasCache() { return Prefs::HasKey(LudoClassicKey); }

// ---------------------------------------------------------------- cache

void GameModesGate::LoadCache() {
    auto& s = State().on;
    // The defaults for missing keys match those of GameModeSwitches: on, except Carrom. Keep the
    // two in step, or a first run would differ from a run without LoadCache.
    s.ludoClassic = ReadCached(LudoClassicKey, true);
    s.ludoSkill = ReadCached(LudoSkillKey, true);
    s.ludoTimer = ReadCached(LudoTimerKey, true);
    s.carrom = ReadCached(CarromKey, false);
    s.oneVsOne = ReadCached(OneVsOneKey, true);
    s.oneVsThree = ReadCached(OneVsThreeKey, true);
}

void GameModesGate::SaveCache() {
    const auto& s = State().on;
    WriteCached(LudoClassicKey, s.ludoClassic);
    WriteCached(LudoSkillKey, s.ludoSkill);
    WriteCached(LudoTimerKey, s.ludoTimer);
    WriteCached(CarromKey, s.carrom);
    WriteCached(OneVsOneKey, s.oneVsOne);
    WriteCached(OneVsThreeKey, s.oneVsThree);
    // Saved once after the six writes rather than after each one.
    Prefs::Save();
}

// ---------------------------------------------------------------- start-up and scenes

GameModesGate::Runner* GameModesGate::EnsureRunner() {
    auto& s = State();
    // A reference can still be set while its object is being destroyed. A routine started on such
    // a runner would be lost, so a new one is made in that case as well.
    if (!s.runner || s.runner->gameObject()->isDestroying()) {
        auto* object = GameObject::Create(std::string(RunnerName));
        engine::DontDestroyOnLoad(object);
        s.runner = object->AddComponent<Runner>();
    }
    return s.runner.get();
}

namespace {

engine::Routine BounceHome() {
    // Waiting a frame lets the handling of the current scene load finish before another load is
    // asked for.
    co_await engine::NextFrame{};
    engine::SceneManager::LoadScene(GameModesGate::HomeScene);
}

void OnSceneLoaded(engine::Scene& scene) {
    if (scene.name() == GameModesGate::CarromScene) {
        if (GameModesGate::Carrom()) return;
        engine::LogWarning("[GAMEMODES] Carrom is disabled in admin — leaving the scene.");
        // Started on the runner, not on an object of the Carrom scene, which goes away with the
        // very load this routine requests.
        GameModesGate::EnsureRunner()->StartCoroutine(BounceHome());
    } else if (scene.name() == GameModesGate::HomeScene) {
        GameModesGate::EnsureRunner();
        // The cached switches are applied at once, so a disabled card does not look open while the
        // fetch is running.
        GameModesGate::ApplyNow(scene);
        GameModesGate::EnsureRunner()->StartCoroutine(GameModesGate::Refresh());
    }
}

void OnSceneUnloaded(engine::Scene& scene) {
    if (scene.name() != GameModesGate::HomeScene) return;
    auto& s = State();
    // The keys are plain button pointers, which mean nothing once the scene is gone. A button of
    // the next Home could get the same address and inherit the wrong memory.
    s.seatDefaultActive.clear();
    s.seatHiddenByGate.clear();
}

}  // namespace

void GameModesGate::Boot() {
    // The cache comes first, since the scene handlers and the ApplyNow below read the switches.
    LoadCache();
    auto& s = State();
    // Assigning over a subscription ends the earlier one: never registered twice.
    s.loaded = engine::SceneManager::sceneLoaded().Subscribe(OnSceneLoaded);
    s.unloaded = engine::SceneManager::sceneUnloaded().Subscribe(OnSceneUnloaded);
    EnsureRunner();
    auto& active = engine::SceneManager::GetActiveScene();
    // If Home is already active, its load event came before the subscription, so the same two
    // steps are done here by hand.
    if (active.name() == HomeScene) {
        ApplyNow(active);
        EnsureRunner()->StartCoroutine(Refresh());
    }
}

engine::Routine GameModesGate::Refresh() {
    co_await Fetch();
    // The active scene is asked for after the wait, because the player may have moved on
    // meanwhile; ApplyNow ignores a scene that is not Home. It also runs after a failed fetch,
    // which simply applies the unchanged switches again.
    ApplyNow(engine::SceneManager::GetActiveScene());
}

// ---------------------------------------------------------------- fetch

bool GameModesGate::ReadSwitch(const json::Value& value) {
    if (value.IsNumber()) return value.AsDouble(1) != 0;
    // Number texts are tested before the loose reading so that "0" turns a switch off: " 0 " is
    // trimmed for the test and compares equal to 0, while "2" gives on. The argument 1 makes a
    // number that cannot be read count as on.
    if (value.IsString() && json::IsNumberText(engine::Trim(value.AsString()))) return value.AsDouble(1) != 0;
    return value.AsLooseBool();
}

void GameModesGate::ApplyReply(const json::Value& games) {
    auto& s = State().on;
    const auto read = [&](std::string_view key, bool& into) {
        const auto& v = games[key];
        // A missing or null key keeps the present value. A reply of {"carrom": 1} turns Carrom on
        // and leaves the other five alone, and SaveCache then stores the resulting six.
        if (v.IsAbsent() || v.IsNull()) return;
        into = ReadSwitch(v);
    };
    read("ludoClassic", s.ludoClassic);
    read("ludoSkill", s.ludoSkill);
    read("ludoTimer", s.ludoTimer);
    read("carrom", s.carrom);
    read("oneVsOne", s.oneVsOne);
    read("oneVsThree", s.oneVsThree);
    SaveCache();
    engine::Log("[GAMEMODES] ludoClassic=" + TrueFalse(s.ludoClassic) + " ludoSkill=" + TrueFalse(s.ludoSkill) +
                " ludoTimer=" + TrueFalse(s.ludoTimer) + " carrom=" + TrueFalse(s.carrom) +
                " oneVsOne=" + TrueFalse(s.oneVsOne) + " oneVsThree=" + TrueFalse(s.oneVsThree));
}

engine::Routine GameModesGate::Fetch() {
    auto request = api::WithTimeout(http::Request::Get(api::Url(Url)), TimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    // A failed request, an unreadable body and a reply without a "games" object each return before
    // ApplyReply, so neither the switches nor the cache change.
    if (!api::Succeeded(reply)) {
        engine::LogWarning("[GAMEMODES] fetch failed (" + std::to_string(reply.status) + ") — keeping " +
                           (HasCache() ? "cached" : "all-enabled") + " flags.");
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    if (!parsed.ok) {
        engine::LogWarning("[GAMEMODES] unreadable payload; keeping current flags.");
        co_return;
    }
    const auto& games = parsed.value["games"];
    if (!games.IsObject()) co_return;
    ApplyReply(games);
}

// ---------------------------------------------------------------- applying to Home

GameObject* GameModesGate::FindInScene(const engine::Scene& scene, std::string_view name) {
    GameObject* found = nullptr;
    ForEachInScene(scene, [&](GameObject* g) {
        if (g->name() != name) return true;
        found = g;
        return false;
    });
    return found;
}

void GameModesGate::ApplyNow(engine::Scene& scene) {
    // This guard lets callers pass whatever scene they have, including one that is unloaded or not
    // Home.
    if (!scene.IsValid() || !scene.isLoaded() || scene.name() != HomeScene) return;
    auto* classic = FindInScene(scene, "ClassicLudo");
    auto* timer = FindInScene(scene, "TimerClassicLudo");
    auto* skill = FindInScene(scene, "LudoSkillMode");
    // The skill card goes by either of two object names; the second is tried only when the first
    // is absent. Cards that are not found are skipped below.
    if (!skill) skill = FindInScene(scene, "SkillLudoList");
    auto* ludo = FindInScene(scene, "Ludo");
    auto* carrom = FindInScene(scene, "CarromClassic");

    if (classic) ApplyComingSoon(classic, !LudoClassic());
    if (timer) ApplyComingSoon(timer, !LudoTimer());
    if (skill) ApplyComingSoon(skill, !LudoSkill());
    if (carrom) ApplyComingSoon(carrom, !Carrom());
    if (ludo) ludo->SetActive(true);
    ApplySeatToggles(scene);
    engine::Log("[GAMEMODES] applied — classic=" + TrueFalse(LudoClassic()) + " timer=" + TrueFalse(LudoTimer()) +
                " skill=" + TrueFalse(LudoSkill()) + " carrom=" + TrueFalse(Carrom()));
}

void GameModesGate::ApplyComingSoon(GameObject* card, bool disabled) {
    if (!card) return;
    GameObject* badge = DirectChild(card, BadgeName);
    // The badge is found by name on later passes, so a card gets at most one from here. It is
    // created only on the first disabled pass, and an enabled card without one stays untouched.
    if (!badge && disabled) badge = CreateBadge(card);
    if (badge) badge->SetActive(disabled);

    auto* group = card->GetComponent<engine::CanvasGroup>();
    if (!group) group = card->AddComponent<engine::CanvasGroup>();
    // Both flags are written on each pass in either direction, so a card that is switched on again
    // loses the block an earlier pass put on it.
    group->interactable = !disabled;
    group->blocksRaycasts = !disabled;
    // The card keeps its normal colours under the badge.
    if (auto* button = card->GetComponent<engine::Button>()) button->SetInteractable(true);
}

void GameModesGate::ApplySeatToggles(engine::Scene& scene) {
    auto& s = State();
    int hidden1v1 = 0, hidden1v3 = 0;
    ForEachInScene(scene, [&](GameObject* g) {
        for (auto* button : g->GetComponents<engine::Button>()) {
            // Tabs are recognised by the name of the method their button calls, not by object
            // name. Buttons without persistent listeners are passed over early.
            if (button->onClick.GetPersistentEventCount() == 0) continue;
            const bool oneVsOne = button->onClick.HasListenerNamed("V1Conterst");
            if (!oneVsOne && !button->onClick.HasListenerNamed("V3Conterst")) continue;
            // try_emplace keeps the first state seen. For a tab that starts active, a pass with
            // its seat count off stores true, hides it and adds it to the set; a second such pass
            // finds it inactive but does not overwrite true. When the count is on again, erase
            // succeeds and the stored true shows the tab.
            s.seatDefaultActive.try_emplace(button, g->activeSelf());
            const bool on = oneVsOne ? OneVsOne() : OneVsThree();
            if (!on) {
                if (g->activeSelf()) {
                    g->SetActive(false);
                    s.seatHiddenByGate.insert(button);
                }
                // Counts each matching tab of a disabled seat count, also those already inactive,
                // so the log line repeats on later passes.
                ++(oneVsOne ? hidden1v1 : hidden1v3);
            } else if (s.seatHiddenByGate.erase(button)) {
                const bool wasActive = s.seatDefaultActive[button];
                if (g->activeSelf() != wasActive) g->SetActive(wasActive);
            }
        }
        // Always going on is needed because a scene can hold several tabs for the same seat count.
        return true;
    });
    if (hidden1v1 > 0 || hidden1v3 > 0)
        engine::Log("[GAMEMODES] seat tabs hidden — 1v1=" + std::to_string(hidden1v1) +
                    " 1v3=" + std::to_string(hidden1v3));
}

}  // namespace orvistar
