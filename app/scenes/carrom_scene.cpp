#include "app/scenes/carrom_scene.h"

#include <memory>
#include <string>

#include "app/carrom/board_pieces.h"
#include "app/carrom/board_script.h"
#include "app/carrom/board_view.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/enemy_striker_controller.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/carrom/striker_controller.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/render/procedural.h"
#include "engine/ui/camera.h"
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
using engine::Vector2;
using namespace carrom;

namespace {

constexpr Color kFrameWood = Color::Rgb(96, 52, 24);
constexpr Color kFieldWood = Color::Rgb(238, 206, 150);
constexpr Color kLine = Color::Rgb(120, 62, 30);
constexpr Color kLineRed = Color::Rgb(190, 40, 40);
constexpr Color kPocket = Color::Rgb(24, 18, 14);
constexpr Color kWhiteCoin = Color::Rgb(250, 244, 226);
constexpr Color kBlackCoin = Color::Rgb(40, 36, 34);
constexpr Color kQueenCoin = Color::Rgb(214, 30, 60);
constexpr Color kStrikerColour = Color::Rgb(120, 196, 240);
constexpr Color kBotStrikerColour = Color::Rgb(240, 150, 96);
constexpr Color kRingColour = Color::Rgb(255, 220, 60);
constexpr Color kArrowColour = Color::Rgb(255, 255, 255);

struct CarromArt {
    std::shared_ptr<engine::Sprite> disc = engine::Sprite::FromTexture(engine::procedural::Circle(128));
    std::shared_ptr<engine::Sprite> ring = engine::Sprite::FromTexture(engine::procedural::Ring(160, 10));
    std::shared_ptr<engine::Sprite> striker =
        engine::Sprite::FromTexture(engine::procedural::Circle(128, kStrikerColour));
    std::shared_ptr<engine::Sprite> botStriker =
        engine::Sprite::FromTexture(engine::procedural::Circle(128, kBotStrikerColour));
    std::shared_ptr<engine::Sprite> coinWhite = engine::Sprite::FromTexture(engine::procedural::Circle(96, kWhiteCoin));
    std::shared_ptr<engine::Sprite> coinBlack = engine::Sprite::FromTexture(engine::procedural::Circle(96, kBlackCoin));
    std::shared_ptr<engine::Sprite> avatar =
        engine::Sprite::FromTexture(engine::procedural::Circle(128, Color::Rgb(90, 120, 170)));
    std::shared_ptr<engine::AudioClip> click = engine::AudioClip::Tone("click", 1800, 0.04);
};

CarromArt& Art() { return engine::Runtime::Current().State<CarromArt>(); }

WorldSprite* Draw(GameObject* g, std::shared_ptr<engine::Sprite> sprite, Vector2 size, Color colour, int order) {
    auto* s = g->AddComponent<WorldSprite>();
    s->sprite = std::move(sprite);
    s->size = size;
    s->color = colour;
    s->order = order;
    return s;
}

GameObject* Mark(const std::string& name, GameObject* parent, Vector2 at, Vector2 size, Color colour, int order,
                 std::shared_ptr<engine::Sprite> sprite = nullptr) {
    auto* g = GameObject::Create(name, parent);
    g->transform()->SetPosition({at.x, at.y, 0});
    Draw(g, std::move(sprite), size, colour, order);
    return g;
}

// The printed lines: two baselines per side with a red circle at each end,
// the centre circles and the corner arrows' diagonals.
void DrawBoardArt(GameObject* board) {
    auto& art = Art();
    Mark("Frame", board, {}, {2 * kFrameHalf, 2 * kFrameHalf}, kFrameWood, 0);
    Mark("Field", board, {}, {2 * kWallInner, 2 * kWallInner}, kFieldWood, 1);
    const float outer = 4.75f + 0.3f, inner = 4.75f - 0.3f, half = kBaselineHalfWidth;
    for (int side = 0; side < 4; ++side) {
        for (float d : {outer, inner}) {
            bool horizontal = side % 2 == 0;
            float s = side < 2 ? -1.0f : 1.0f;
            Vector2 at = horizontal ? Vector2{0, s * d} : Vector2{s * d, 0};
            Vector2 size = horizontal ? Vector2{2 * half, 0.04f} : Vector2{0.04f, 2 * half};
            Mark("Baseline", board, at, size, kLine, 2);
        }
        for (float e : {-half, half}) {
            bool horizontal = side % 2 == 0;
            float s = side < 2 ? -1.0f : 1.0f;
            Vector2 at = horizontal ? Vector2{e, s * 4.75f} : Vector2{s * 4.75f, e};
            Mark("BaselineEnd", board, at, {0.6f, 0.6f}, kLineRed, 2, art.disc);
        }
    }
    Mark("CentreRing", board, {}, {3.0f, 3.0f}, kLine, 2, art.ring);
    Mark("CentreDot", board, {}, {0.9f, 0.9f}, kLineRed, 2, art.ring);
    for (int i = 0; i < 4; ++i) {
        float sx = i % 2 == 0 ? 1.0f : -1.0f, sy = i < 2 ? 1.0f : -1.0f;
        auto* g = Mark("Diagonal", board, {sx * 3.1f, sy * 3.1f}, {2.2f, 0.04f}, kLine, 2);
        g->transform()->SetRotation(sx * sy > 0 ? 45.0f : -45.0f);
    }
}

}  // namespace

CarromSceneObjects BuildCarromScene() {
    auto& art = Art();
    CarromSceneObjects out;

    auto* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    camera->AddComponent<engine::Camera>()->orthographicSize = 10.7f;

    // ---- the board, drawn first ----
    auto* boardCanvas = engine::CreateUiObject("BoardCanvas");
    boardCanvas->AddComponent<engine::Canvas>()->SetSortingOrder(-1);
    kit::Paint(kit::Fill("Backdrop", boardCanvas), palette::kBackground);
    out.view = boardCanvas->AddComponent<CarromBoardView>();

    out.board = BuildBoardPieces();
    auto* root = out.board.root;
    root->AddComponent<BoardScript>();
    auto* boardImage = engine::CreateUiObject("BoardImage", root);
    engine::GetRectTransform(boardImage)->SetSizeDelta({2 * kFrameHalf, 2 * kFrameHalf});
    auto* fit = root->AddComponent<CameraScript>();
    fit->boardImage = engine::GetRectTransform(boardImage);
    DrawBoardArt(root);
    for (auto* p : out.board.pockets)
        Draw(p, art.disc, {2 * kPocketRadius + 0.12f, 2 * kPocketRadius + 0.12f}, kPocket, 3);
    out.board.walls->AddComponent<engine::AudioSource>()->SetClip(art.click);
    out.board.walls->AddComponent<CollisionSoundManager>();

    for (size_t i = 0; i < out.board.coins.size(); ++i) {
        auto* g = out.board.coins[i]->gameObject();
        Color colour = g->CompareTag(kQueenTag) ? kQueenCoin : g->CompareTag(kWhiteTag) ? kWhiteCoin : kBlackCoin;
        Draw(g, art.disc, {2 * kCoinRadius, 2 * kCoinRadius}, colour, 5);
        g->AddComponent<engine::AudioSource>()->SetClip(art.click);
        auto* coin = g->AddComponent<Coin>();
        coin->viewId = kFirstCoinView + static_cast<int>(i);
    }

    // ---- the striker, its ring and its aim arrow ----
    auto* strikerGo = out.board.striker->gameObject();
    strikerGo->GetComponent<engine::CircleCollider2D>()->SetTrigger(true);
    auto* strikerSprite = Draw(strikerGo, art.striker, {2 * kStrikerRadius, 2 * kStrikerRadius}, Color::white(), 6);
    auto* ring = Mark("HighlightRing", strikerGo, {0, -4.75f}, {0.86f, 0.86f}, kRingColour, 7, art.ring);
    auto* arrowRoot = GameObject::Create("StrikerForceField", strikerGo);
    arrowRoot->transform()->SetPosition({0, -4.75f, 0});
    auto* shaft = Mark("ArrowTail", arrowRoot, {0, -4.75f}, {0.4f, 0.18f}, kArrowColour, 8);
    auto* dotted = Mark("DottedTail", arrowRoot, {0, -4.75f}, {0.25f, 0.18f}, Color{1, 1, 1, 0.5f}, 8);
    auto* head = Mark("ArrowHead", arrowRoot, {0, -4.75f}, {0.36f, 0.36f}, kArrowColour, 8, art.disc);

    // ---- the portrait canvas ----
    auto page = kit::MakePortraitPage();
    out.hud = page.canvas;
    auto* hud = page.page;
    auto* header = kit::Box("Header", hud, 0, 0, kit::kCanvasWidth, 150);
    kit::Paint(header, palette::kHeader);
    auto* prize = kit::Label(kit::Box("FirstPlaceAmt", header, 300, 30, 480, 90), "0", 44, palette::kGold,
                             TextAnchor::MiddleCenter, true);
    kit::Label(kit::Box("PrizeCaption", header, 300, 0, 480, 40), "WIN", 26, Color::white());
    auto* pauseButton = kit::TextButton("PauseButton", header, 900, 35, 150, 80, "II", palette::kAction, 40);

    struct Panel {
        Text* name;
        Image* avatar;
        Image* timer;
        Image* coin;
        Text* score;
    };
    auto panel = [&](const std::string& name, float y) {
        auto* box = kit::Box(name, hud, 20, y, 1040, 200);
        kit::PaintRounded(box, palette::kCard);
        auto* timer = kit::Paint(kit::Box("TurnTimer", box, 20, 15, 170, 170), art.ring, Color{0, 1, 0, 1});
        timer->type = Image::Type::Filled;
        timer->fillMethod = Image::FillMethod::Radial360;
        timer->SetFillAmount(0);
        auto* avatar = kit::Paint(kit::Box("Avatar", box, 35, 30, 140, 140), art.avatar, Color::white());
        auto* label =
            kit::Label(kit::Box("Name", box, 210, 30, 520, 70), "", 40, Color::white(), TextAnchor::MiddleLeft, true);
        auto* coin = kit::Paint(kit::Box("CoinColour", box, 210, 110, 64, 64), art.coinWhite, Color::white());
        auto* score = kit::Label(kit::Box("Score", box, 760, 40, 260, 120), "0", 72, palette::kGold,
                                 TextAnchor::MiddleRight, true);
        return Panel{label, avatar, timer, coin, score};
    };
    Panel opponent = panel("OpponentPanel", 170);
    Panel mine = panel("PlayerPanel", 1530);

    auto* turnText = kit::Box("TurnText", hud, 0, 1740, kit::kCanvasWidth, 50);
    kit::Label(turnText, "Your turn: place the striker, then drag back and let go", 30, Color::white());
    auto* sliderGo = kit::Box("StrikerSlider", hud, 90, 1800, 900, 60);
    kit::PaintRounded(sliderGo, palette::kWindow, true);
    auto* handle = kit::Box("Handle", sliderGo, 0, 0, 80, 60);
    kit::PaintRounded(handle, palette::kGold);
    auto* slider = sliderGo->AddComponent<engine::Slider>();
    slider->SetMinValue(-kBaselineHalfWidth);
    slider->SetMaxValue(kBaselineHalfWidth);
    slider->SetValueWithoutNotify(0);
    slider->SetHandleRect(engine::GetRectTransform(handle));
    engine::GetRectTransform(handle)->SetSizeDelta({80, 0});  // the slider stretches it to its height
    auto* meterGo = kit::Box("PowerMeter", hud, 90, 1870, 900, 30);
    kit::Paint(meterGo, palette::kHeader);
    auto* meterFill = kit::Paint(kit::Fill("Fill", meterGo), palette::kAlert);
    meterFill->type = Image::Type::Filled;
    meterFill->fillMethod = Image::FillMethod::Horizontal;
    meterFill->SetFillAmount(0);

    auto* pauseMenu = kit::Fill("PauseMenu", hud);
    kit::Paint(pauseMenu, palette::kShade, true);
    auto* pauseWindow = kit::Box("Window", pauseMenu, 240, 700, 600, 480);
    kit::PaintRounded(pauseWindow, palette::kWindow);
    kit::Label(kit::Box("Title", pauseWindow, 0, 30, 600, 80), "Paused", 50, Color::white(), TextAnchor::MiddleCenter,
               true);
    auto* resume = kit::TextButton("Resume", pauseWindow, 100, 150, 400, 110, "Resume", palette::kConfirm);
    auto* quit = kit::TextButton("Quit", pauseWindow, 100, 300, 400, 110, "Give up", palette::kAlert);
    pauseMenu->SetActive(false);

    auto* instructions = kit::Fill("InstructionsMenu", hud);
    kit::Paint(instructions, palette::kShade, true);
    auto* instructionsWindow = kit::Box("Window", instructions, 120, 560, 840, 760);
    kit::PaintRounded(instructionsWindow, palette::kWindow);
    auto* pageText = kit::Label(kit::Box("Page", instructionsWindow, 40, 40, 760, 520), "", 36, Color::white());
    auto* next = kit::TextButton("Next", instructionsWindow, 220, 600, 400, 110, "Next", palette::kAction);

    // ---- the reconnect panel and the continue-or-leave popup ----
    auto* reconnect = kit::Box("ReconnectPanel", hud, 140, 820, 800, 240);
    kit::PaintRounded(reconnect, palette::kWindow);
    auto* reconnectText =
        kit::Label(kit::Fill("ReconnectText", reconnect), "", 40, Color::white(), TextAnchor::MiddleCenter, true);
    reconnect->SetActive(false);
    auto* choice = kit::Fill("ReconnectChoicePopup", hud);
    kit::Paint(choice, palette::kShade, true);
    auto* choiceWindow = kit::Box("Window", choice, 120, 660, 840, 600);
    kit::PaintRounded(choiceWindow, palette::kWindow);
    auto* choiceText = kit::Label(kit::Box("Message", choiceWindow, 40, 40, 760, 260), "", 40, Color::white());
    auto* keepPlaying = kit::TextButton("Continue", choiceWindow, 60, 380, 340, 120, "CONTINUE", palette::kConfirm);
    auto* leave = kit::TextButton("Leave", choiceWindow, 440, 380, 340, 120, "LEAVE", palette::kAlert);
    choice->SetActive(false);

    // ---- the finish panel ----
    auto* finish = kit::Fill("GameFinishPanel", hud);
    kit::Paint(finish, palette::kShade, true);
    finish->AddComponent<engine::CanvasGroup>();
    auto* finishWindow = kit::Box("Window", finish, 90, 520, 900, 880);
    kit::PaintRounded(finishWindow, palette::kWindow);
    auto* resultTitle = kit::Label(kit::Box("ResultMessage", finishWindow, 0, 40, 900, 100), "", 56,
                                   palette::kResultGold, TextAnchor::MiddleCenter, true);
    auto* resultList = kit::Box("ResultList", finishWindow, 40, 170, 820, 500);
    auto* home = kit::TextButton("HomeButton", finishWindow, 250, 720, 400, 120, "HOME", palette::kConfirm);
    finish->SetActive(false);
    auto rowPrefab = [](bool first) {
        return [first](GameObject* parent) {
            auto& a = Art();
            int index = parent->childCount();
            auto* row = kit::Box(first ? "FirstPlace" : "OtherPlace", parent, 0, index * 240.0f, 820, 220);
            kit::PaintRounded(row, first ? palette::kResultExitFill : palette::kResultDarkFill);
            auto* pos = kit::Fill("Position", row);
            kit::Label(kit::Box("Rank", pos, 20, 60, 80, 100), "", 60, palette::kResultGold, TextAnchor::MiddleCenter,
                       true);
            auto* pic = kit::Box("Pic", pos, 110, 40, 140, 140);
            auto* mask = kit::Fill("Mask", pic);
            kit::Paint(kit::Fill("Avatar", mask), a.avatar, Color::white());
            kit::Label(kit::Box("Name", pos, 270, 30, 330, 80), "", 40, Color::white(), TextAnchor::MiddleLeft, true);
            auto* prize = kit::Box("Prize", pos, 270, 110, 530, 80);
            kit::Label(kit::Box("ScoreText", prize, 0, 0, 250, 80), "", 36, Color::white(), TextAnchor::MiddleLeft);
            kit::Label(kit::Box("WinText", prize, 260, 0, 270, 80), "", 40, palette::kResultGold,
                       TextAnchor::MiddleRight, true);
            kit::Paint(kit::Box("Crown", pos, 700, 20, 90, 60), palette::kGold);
            return row;
        };
    };

    // ---- the controller, wired before it wakes ----
    auto* controllerGo = GameObject::Create("GameManager");
    controllerGo->SetActive(false);
    auto* timer = controllerGo->AddComponent<TimerScript>();
    auto* gm = controllerGo->AddComponent<GameManagerZudezev>();
    gm->coinBodies = out.board.coins;
    gm->slider = slider;
    gm->turnText = turnText;
    gm->powerMeter = meterGo;
    gm->myTurnTimerImage = mine.timer;
    gm->enemyTurnTimerImage = opponent.timer;
    gm->PlayerName = mine.name;
    gm->OpponentName = opponent.name;
    gm->playerImg = mine.avatar;
    gm->EnemyImg = opponent.avatar;
    gm->defaultAvatar = art.avatar;
    gm->myPlayerCoinImage = mine.coin;
    gm->opponentPlayerCoinImage = opponent.coin;
    gm->whiteCoinSprite = art.coinWhite;
    gm->blackCoinSprite = art.coinBlack;
    gm->scoreTextPlayer = mine.score;
    gm->scoreTextEnemy = opponent.score;
    gm->FirstPlaceAmt = prize;
    gm->pauseMenu = pauseMenu;
    gm->gameFinishPanel = finish;
    gm->resultListParent = resultList->transform();
    gm->firstPlacePrefab = rowPrefab(true);
    gm->otherPlacePrefab = rowPrefab(false);
    gm->resultMessageText = resultTitle;
    gm->reconnectPanel = reconnect;
    gm->reconnectText = reconnectText;
    gm->reconnectChoicePopup = choice;
    gm->reconnectChoiceText = choiceText;
    gm->instructionsMenu = instructions;
    gm->instructionsText = {pageText,
                            {"Place the striker on your baseline with the slider.",
                             "Press on the striker, drag back and let go: the further the drag, the harder the shot.",
                             "Pocket your colour, then the queen with a cover. Each turn lasts 20 seconds."},
                            1};

    // The striker, with its scene parts, made on an inactive object so that
    // it wakes with them in place.
    strikerGo->SetActive(false);
    auto* striker = strikerGo->AddComponent<StrikerController>();
    striker->strikerForceField = arrowRoot->transform();
    striker->arrowTailRenderer = shaft->GetComponent<WorldSprite>();
    striker->dottedTailRenderer = dotted->GetComponent<WorldSprite>();
    striker->arrowHead = head->transform();
    striker->strikerSlider = slider;
    striker->powerMeter = meterFill;
    striker->strikerHighlightRing = ring->transform();
    striker->strikerRenderer = strikerSprite;
    strikerGo->SetActive(true);
    gm->striker = striker;
    gm->playerStriker = strikerGo;
    out.striker = striker;

    // The bot's striker with its ring; it wakes hidden and shows on its turns.
    auto* botGo = BuildBotStrikerBody(root)->gameObject();
    botGo->SetActive(false);
    auto* botSprite = Draw(botGo, art.botStriker, {2 * kStrikerRadius, 2 * kStrikerRadius}, Color::white(), 6);
    auto* botRing = Mark("HighlightRing", botGo, {0, 3.9f}, {0.86f, 0.86f}, kRingColour, 7, art.ring);
    auto* bot = botGo->AddComponent<EnemyStrikerController>();
    bot->strikerHighlightRing = botRing->transform();
    bot->spriteRenderer = botSprite;
    botGo->SetActive(true);
    gm->enemyStriker = botGo;
    gm->botStriker = bot;
    out.bot = bot;

    engine::Ref<GameManagerZudezev> self(gm);
    engine::Ref<StrikerController> strikerRef(striker);
    slider->onValueChanged.AddListener(
        [strikerRef](float) {
            if (strikerRef) strikerRef->SetSliderX();
        },
        "SetSliderX");
    pauseButton->onClick.AddListener(
        [self] {
            if (self) self->PauseGame();
        },
        "PauseGame");
    resume->onClick.AddListener(
        [self] {
            if (self) self->ResumeGame();
        },
        "ResumeGame");
    quit->onClick.AddListener(
        [self] {
            if (self) self->OnConfirmQuit();
        },
        "OnConfirmQuit");
    home->onClick.AddListener(
        [self] {
            if (self) self->GoHomeAfterResult();
        },
        "GoHomeAfterResult");
    next->onClick.AddListener(
        [self] {
            if (self) self->NextPage();
        },
        "NextPage");
    keepPlaying->onClick.AddListener(
        [self] {
            if (self) self->OnCarromReconnectContinueClicked();
        },
        "OnCarromReconnectContinueClicked");
    leave->onClick.AddListener(
        [self] {
            if (self) self->OnCarromReconnectLeaveClicked();
        },
        "OnCarromReconnectLeaveClicked");

    controllerGo->SetActive(true);
    // The instructions stay up on a device's first match only.
    instructions->SetActive(timer->isTimerRunning == false);
    out.controller = gm;
    return out;
}

void RegisterCarromScene(engine::Engine& engine) {
    engine.RegisterScene(kCarromScene, [] { BuildCarromScene(); });
}

}  // namespace orvistar
