#include "app/scenes/home_scene.h"

#include <memory>
#include <string>
#include <utility>

#include "app/lobby/init_menu_script.h"
#include "app/lobby/ludo_contest.h"
#include "app/scenes/scene_builders.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;
using engine::TextAnchor;

namespace {

constexpr float kWidth = 1080;
constexpr float kHeight = 1920;
constexpr Color kBackground = Color::Rgb(18, 32, 64);
constexpr Color kCard = Color::Rgb(36, 60, 120);
constexpr Color kWindow = Color::Rgb(28, 44, 84);
constexpr Color kTab = Color::Rgb(52, 92, 180);
constexpr Color kGold = Color::Rgb(255, 204, 0);
constexpr Color kShade{0, 0, 0, 0.6f};

struct HomeArt {
    std::shared_ptr<engine::Sprite> rounded =
        engine::procedural::SlicedSprite(engine::procedural::RoundedRect(64, 64, 20), 22);
};

HomeArt& Art() { return engine::Runtime::Current().State<HomeArt>(); }

using scenes::Box;
using scenes::Fill;

Image* Paint(GameObject* go, Color colour, bool taps = false, bool rounded = true) {
    auto* image = go->AddComponent<Image>();
    if (rounded) {
        image->SetSprite(Art().rounded);
        image->type = Image::Type::Sliced;
    }
    image->color = colour;
    image->raycastTarget = taps;
    return image;
}

Text* Label(GameObject* go, std::string text, int size, Color colour = Color::white(), bool bold = false) {
    auto* label = go->AddComponent<Text>();
    label->SetText(std::move(text));
    label->SetFontSize(size);
    label->color = colour;
    label->SetAlignment(TextAnchor::MiddleCenter);
    label->SetBold(bold);
    label->raycastTarget = false;
    return label;
}

engine::Button* TextButton(std::string name, GameObject* parent, float x, float y, float w, float h, std::string text,
                           Color colour) {
    auto* go = Box(std::move(name), parent, x, y, w, h);
    Paint(go, colour, true);
    auto* button = go->AddComponent<engine::Button>();
    Label(Fill("Label", go), std::move(text), 34, Color::white(), true);
    return button;
}

// A game card: picture, caption and a button.
GameObject* Card(std::string name, GameObject* parent, float x, float y, std::string caption) {
    auto* card = Box(std::move(name), parent, x, y, 320, 220);
    Paint(card, kCard, true);
    card->AddComponent<engine::Button>();
    Paint(Box("Image", card, 20, 20, 280, 130), Color::Lerp(kCard, Color::white(), 0.25f));
    Label(Box("Caption", card, 10, 160, 300, 50), std::move(caption), 30, Color::white(), true);
    return card;
}

// The Ludo contest window: seat tabs, countdown, notice, matchmaking panel
// and the insufficient-balance popup.
LudoContest* BuildLudoWindow(GameObject* page) {
    auto* window = Box("Ludo", page, 40, 820, kWidth - 80, 1040);
    Paint(window, kWindow);
    auto* contestObject = Fill("LudoContest", window);
    auto* contest = contestObject->AddComponent<LudoContest>();

    engine::Ref<LudoContest> self(contest);
    auto* one = TextButton("1v1", contestObject, 40, 40, 300, 100, "1 VS 1", kTab);
    one->onClick.AddListener([self] { if (self) self->V1Conterst(); }, std::string(LudoContestBase::V1HandlerName));
    auto* three = TextButton("1v3", contestObject, 380, 40, 300, 100, "1 VS 3", kTab);
    three->onClick.AddListener([self] { if (self) self->V3Conterst(); }, std::string(LudoContestBase::V3HandlerName));

    // Drawn over the list while a search runs; the countdown sits above it.
    auto* panel = Fill("MatchPlayer", contestObject);
    Paint(panel, kShade, true, false);
    panel->SetActive(false);
    contest->MatchPlayerObject = panel;

    auto* timer = Box("BotTimer", contestObject, 40, 460, kWidth - 160, 120);
    Label(timer, LudoContestBase::CountdownText(LudoContestBase::SearchWindowSeconds), 44, kGold, true);
    timer->SetActive(false);
    contest->botTimer = timer;

    auto* notice = Box("BotNotice", contestObject, 40, 600, kWidth - 160, 160);
    Paint(notice, Color::Rgb(120, 30, 30));
    Label(Fill("Text", notice), "", 34);
    notice->SetActive(false);
    contest->botNotice = notice;

    auto* popup = Fill("NotEnoughMoneyDialog", page);
    Paint(popup, kShade, true, false);
    auto* body = Box("Body", popup, (kWidth - 700) / 2, (kHeight - 420) / 2, 700, 420);
    Paint(body, kWindow, true);
    Label(Box("TitleTextDialog (1)", body, 20, 30, 660, 70), "Insufficient Balance", 44, Color::white(), true);
    Label(Box("TextDialog", body, 20, 110, 660, 160), "Add funds to join this match.", 34);
    auto* buttons = Box("Buttons", body, 0, 300, 700, 100);
    auto* ok = TextButton("Button", buttons, 250, 0, 200, 90, "OK", kTab);
    engine::Ref<GameObject> popupRef(popup);
    ok->onClick.AddListener([popupRef] { if (popupRef) popupRef->SetActive(false); });
    popup->SetActive(false);
    contest->NotEnoughMoneyDialog = popup;
    return contest;
}

}  // namespace

HomeSceneObjects BuildHomeScene() {
    HomeSceneObjects out;
    auto [canvas, page] = scenes::MakePortraitPage(kWidth, kHeight);
    out.canvas = canvas;

    Paint(Fill("Background", page), kBackground, false, false);

    // The game cards, found by name by the game-mode switches.
    auto* games = Box("Games", page, 40, 60, kWidth - 80, 740);
    Card("ClassicLudo", games, 0, 0, "Ludo Classic");
    Card("LudoSkillMode", games, 340, 0, "Ludo Skill");
    Card("TimerClassicLudo", games, 680, 0, "Ludo Timer");
    Card("CarromClassic", games, 0, 260, "Carrom");
    Card("PoolballClassic", games, 340, 260, "Pool");

    out.ludoContest = BuildLudoWindow(page);

    // The older menu and its table list, reopened by PLAY AGAIN.
    auto* menu = engine::CreateUiObject("InitMenu", page);
    out.initMenu = menu->AddComponent<InitMenuScript>();
    auto* list = Fill("List", page);
    Paint(list, kWindow, true, false);
    list->SetActive(false);
    out.initMenu->List = list;

    // The popup is drawn over everything.
    if (auto* popup = out.ludoContest->NotEnoughMoneyDialog.get()) popup->transform()->SetAsLastSibling();
    return out;
}

void RegisterHomeScene(engine::Engine& engine) {
    engine.RegisterScene(kHomeScene, [] { BuildHomeScene(); });
}

}  // namespace orvistar
