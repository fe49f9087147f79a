/*
 * Builds the carrom match scene in code: the board and its pieces, the players' striker, the bot's
 * striker, the HUD and the match controller. The physical pieces come from BuildBoardPieces; the
 * code here adds sprites, sounds and behaviour to them. Widgets and striker parts are collected in
 * plain structs, which the wiring functions then copy into the fields of the controller and the
 * strikers. Order matters: the strikers need the board, the players' striker also needs the HUD's
 * slider, and the controller is activated last, when its references are in place.
 */
#include "app/scenes/carrom_scene.h"

#include <functional>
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

// Generated sprites and the click sound, shared by everything drawn here. The strikers and the two
// coin sprites have their colour baked in and are drawn with a white tint. The plain disc and ring
// take their colour from the tint instead, and the coins on the board use the disc that way.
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

// The art is kept as state of the current runtime rather than in a global, so it must be asked for
// while a runtime is current.
CarromArt& Art() { return engine::Runtime::Current().State<CarromArt>(); }

// Adds a sprite to an object that already exists. The layers used here are 0 frame, 1 field, 2
// printed lines, 3 pockets, 5 coins, 6 strikers, 7 highlight rings and 8 the aim arrow; a new
// piece has to fit into that order.
WorldSprite* Draw(GameObject* g, std::shared_ptr<engine::Sprite> sprite, Vector2 size, Color colour, int order) {
    auto* s = g->AddComponent<WorldSprite>();
    s->sprite = std::move(sprite);
    s->size = size;
    s->color = colour;
    s->order = order;
    return s;
}

// Creates a child object just to carry a sprite. The position is in world space, not relative to
// the parent: the arrow parts repeat their parent's (0, -4.75) to lie on it. Frame, field and
// straight lines pass no sprite; round marks pass the disc or the ring.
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
    // The board constants are half extents measured from the centre, hence the doubling for a full
    // size.
    Mark("Frame", board, {}, {2 * kFrameHalf, 2 * kFrameHalf}, kFrameWood, 0);
    Mark("Field", board, {}, {2 * kWallInner, 2 * kWallInner}, kFieldWood, 1);
    // The two lines of a baseline lie at 5.05 and 4.45 from the centre. The end circles are 0.6
    // across and centred at 4.75, so they just touch both lines; changing the 0.3 means changing
    // that size too.
    const float outer = 4.75f + 0.3f, inner = 4.75f - 0.3f, half = kBaselineHalfWidth;
    // Sides 0 to 3 are bottom, left, top and right. Even sides are horizontal and vary y, odd ones
    // are vertical and vary x, and the first two take the negative sign.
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
    // i runs through the four sign pairs (+,+), (-,+), (+,-), (-,-). Where the signs agree the
    // line is turned by 45 degrees, otherwise by -45, so each one points at the centre: the mark
    // at (-3.1, 3.1) gets -45.
    for (int i = 0; i < 4; ++i) {
        float sx = i % 2 == 0 ? 1.0f : -1.0f, sy = i < 2 ? 1.0f : -1.0f;
        auto* g = Mark("Diagonal", board, {sx * 3.1f, sy * 3.1f}, {2.2f, 0.04f}, kLine, 2);
        g->transform()->SetRotation(sx * sy > 0 ? 45.0f : -45.0f);
    }
}

// The camera and the board, drawn first: the printed board, the pockets and
// the coins with their sounds.
void BuildBoard(CarromSceneObjects& out) {
    // Later steps depend on what this function leaves in `out`: DrawStriker takes the striker body
    // from out.board, and AddBotStriker is given its root.
    auto& art = Art();
    auto* camera = GameObject::Create("Main Camera");
    camera->SetTag("MainCamera");
    // An orthographic size is half the visible height, so this starts with 21.4 world units from
    // top to bottom.
    camera->AddComponent<engine::Camera>()->orthographicSize = 10.7f;

    auto* boardCanvas = engine::CreateUiObject("BoardCanvas");
    // Order -1 sorts this canvas below those at 0 or above, which lets the HUD lie over the board.
    boardCanvas->AddComponent<engine::Canvas>()->SetSortingOrder(-1);
    kit::Paint(kit::Fill("Backdrop", boardCanvas), palette::kBackground);
    out.view = boardCanvas->AddComponent<CarromBoardView>();

    out.board = BuildBoardPieces();
    auto* root = out.board.root;
    root->AddComponent<BoardScript>();
    // No graphic is added to this object. It gives CameraScript a rectangle as large as the whole
    // frame, so it has to follow kFrameHalf just as the drawn frame does.
    auto* boardImage = engine::CreateUiObject("BoardImage", root);
    engine::GetRectTransform(boardImage)->SetSizeDelta({2 * kFrameHalf, 2 * kFrameHalf});
    auto* fit = root->AddComponent<CameraScript>();
    fit->boardImage = engine::GetRectTransform(boardImage);
    DrawBoardArt(root);
    // The drawn hole is 0.12 wider than the pocket's diameter, so it reaches 0.06 past
    // kPocketRadius all round.
    for (auto* p : out.board.pockets)
        Draw(p, art.disc, {2 * kPocketRadius + 0.12f, 2 * kPocketRadius + 0.12f}, kPocket, 3);
    out.board.walls->AddComponent<engine::AudioSource>()->SetClip(art.click);
    out.board.walls->AddComponent<CollisionSoundManager>();

    // The coins' bodies exist already; each gets its look, its sound and its Coin component here.
    for (size_t i = 0; i < out.board.coins.size(); ++i) {
        auto* g = out.board.coins[i]->gameObject();
        // The colour comes from the tag, and a coin with neither the queen's nor the white tag is
        // drawn black.
        Color colour = g->CompareTag(kQueenTag) ? kQueenCoin : g->CompareTag(kWhiteTag) ? kWhiteCoin : kBlackCoin;
        Draw(g, art.disc, {2 * kCoinRadius, 2 * kCoinRadius}, colour, 5);
        g->AddComponent<engine::AudioSource>()->SetClip(art.click);
        auto* coin = g->AddComponent<Coin>();
        // The id follows the coin's place in out.board.coins: the first gets kFirstCoinView, the
        // next one more. Reordering that list changes which coin an id stands for.
        coin->viewId = kFirstCoinView + static_cast<int>(i);
    }
}

// The players' striker as drawn: its disc, its ring and its aim arrow.
struct StrikerParts {
    GameObject* body;
    WorldSprite* sprite;
    GameObject* ring;
    GameObject* arrowRoot;
    GameObject* shaft;
    GameObject* dotted;
    GameObject* head;
};

// Dresses the existing striker body but adds no controller yet, because that needs the slider and
// meter BuildHud makes later. The parts are returned so that AddStriker can connect them.
StrikerParts DrawStriker(const CarromSceneObjects& out) {
    auto& art = Art();
    StrikerParts s;
    s.body = out.board.striker->gameObject();
    // As a trigger the collider reports overlaps without pushing anything; the striker starts out
    // this way.
    s.body->GetComponent<engine::CircleCollider2D>()->SetTrigger(true);
    s.sprite = Draw(s.body, art.striker, {2 * kStrikerRadius, 2 * kStrikerRadius}, Color::white(), 6);
    s.ring = Mark("HighlightRing", s.body, {0, -4.75f}, {0.86f, 0.86f}, kRingColour, 7, art.ring);
    // The shaft, the dotted tail and the head are children of this node, so moving or turning it
    // carries the whole arrow.
    s.arrowRoot = GameObject::Create("StrikerForceField", s.body);
    s.arrowRoot->transform()->SetPosition({0, -4.75f, 0});
    s.shaft = Mark("ArrowTail", s.arrowRoot, {0, -4.75f}, {0.4f, 0.18f}, kArrowColour, 8);
    s.dotted = Mark("DottedTail", s.arrowRoot, {0, -4.75f}, {0.25f, 0.18f}, Color{1, 1, 1, 0.5f}, 8);
    s.head = Mark("ArrowHead", s.arrowRoot, {0, -4.75f}, {0.36f, 0.36f}, kArrowColour, 8, art.disc);
    return s;
}

// A seat panel: the turn timer round the avatar, the name, the colour and
// the score.
struct SeatPanel {
    Text* name;
    Image* avatar;
    Image* timer;
    Image* coin;
    Text* score;
};

// Used for both seats, which differ only in name and height on the page. The name starts empty and
// the score at 0.
SeatPanel BuildSeatPanel(GameObject* hud, const std::string& name, float y) {
    auto& art = Art();
    auto* box = kit::Box(name, hud, 20, y, 1040, 200);
    kit::PaintRounded(box, palette::kCard);
    // The timer is 170 square and the avatar 140, offset by 15 each way, so a rim of 15 stays
    // visible around the picture.
    auto* timer = kit::Paint(kit::Box("TurnTimer", box, 20, 15, 170, 170), art.ring, Color{0, 1, 0, 1});
    timer->type = Image::Type::Filled;
    timer->fillMethod = Image::FillMethod::Radial360;
    // A filled image with amount 0 shows nothing, so the ring stays invisible until a turn sets an
    // amount.
    timer->SetFillAmount(0);
    auto* avatar = kit::Paint(kit::Box("Avatar", box, 35, 30, 140, 140), art.avatar, Color::white());
    auto* label =
        kit::Label(kit::Box("Name", box, 210, 30, 520, 70), "", 40, Color::white(), TextAnchor::MiddleLeft, true);
    // Both seats start with the white coin; the controller is given the white and the black sprite
    // to set the real colour.
    auto* coin = kit::Paint(kit::Box("CoinColour", box, 210, 110, 64, 64), art.coinWhite, Color::white());
    auto* score =
        kit::Label(kit::Box("Score", box, 760, 40, 260, 120), "0", 72, palette::kGold, TextAnchor::MiddleRight, true);
    return SeatPanel{label, avatar, timer, coin, score};
}

// The portrait canvas over the board, top to bottom and then the windows
// over it, each built hidden.
struct Hud {
    Text* prize;
    engine::Button* pauseButton;
    SeatPanel opponent, mine;
    GameObject* turnText;
    engine::Slider* slider;
    GameObject* meter;
    Image* meterFill;
    GameObject* pauseMenu;
    engine::Button *resume, *quit;
    GameObject* instructions;
    Text* pageText;
    engine::Button* next;
    GameObject* reconnect;
    Text* reconnectText;
    GameObject* choice;
    Text* choiceText;
    engine::Button *keepPlaying, *leave;
    GameObject* finish;
    Text* resultTitle;
    GameObject* resultList;
    engine::Button* home;
};

// The opponent's panel ends at 170 + 200 = 370 and the player's starts at 1530, which leaves 1160
// units of the page between them for the board.
void BuildHeaderAndSeats(GameObject* hud, Hud& h) {
    auto* header = kit::Box("Header", hud, 0, 0, kit::kCanvasWidth, 150);
    kit::Paint(header, palette::kHeader);
    h.prize = kit::Label(kit::Box("FirstPlaceAmt", header, 300, 30, 480, 90), "0", 44, palette::kGold,
                         TextAnchor::MiddleCenter, true);
    kit::Label(kit::Box("PrizeCaption", header, 300, 0, 480, 40), "WIN", 26, Color::white());
    h.pauseButton = kit::TextButton("PauseButton", header, 900, 35, 150, 80, "II", palette::kAction, 40);
    h.opponent = BuildSeatPanel(hud, "OpponentPanel", 170);
    h.mine = BuildSeatPanel(hud, "PlayerPanel", 1530);
}

// The turn text, the baseline slider and the power meter.
void BuildControls(GameObject* hud, Hud& h) {
    // The object is kept rather than its label, so the whole line can be switched on and off.
    h.turnText = kit::Box("TurnText", hud, 0, 1740, kit::kCanvasWidth, 50);
    kit::Label(h.turnText, "Your turn: place the striker, then drag back and let go", 30, Color::white());
    auto* sliderGo = kit::Box("StrikerSlider", hud, 90, 1800, 900, 60);
    kit::PaintRounded(sliderGo, palette::kWindow, true);
    auto* handle = kit::Box("Handle", sliderGo, 0, 0, 80, 60);
    kit::PaintRounded(handle, palette::kGold);
    h.slider = sliderGo->AddComponent<engine::Slider>();
    // The slider's range is in board units and equals the extent of the drawn baselines, with 0 in
    // the middle. Widening the baseline constant therefore changes the drawing and the slider
    // together.
    h.slider->SetMinValue(-kBaselineHalfWidth);
    h.slider->SetMaxValue(kBaselineHalfWidth);
    h.slider->SetValueWithoutNotify(0);
    h.slider->SetHandleRect(engine::GetRectTransform(handle));
    engine::GetRectTransform(handle)->SetSizeDelta({80, 0});  // the slider stretches it to its height
    h.meter = kit::Box("PowerMeter", hud, 90, 1870, 900, 30);
    kit::Paint(h.meter, palette::kHeader);
    h.meterFill = kit::Paint(kit::Fill("Fill", h.meter), palette::kAlert);
    h.meterFill->type = Image::Type::Filled;
    h.meterFill->fillMethod = Image::FillMethod::Horizontal;
    h.meterFill->SetFillAmount(0);
}

// The pause menu and the instruction pages.
void BuildMenus(GameObject* hud, Hud& h) {
    // The shade fills the page behind the window, and hiding pauseMenu hides both along with the
    // two buttons.
    h.pauseMenu = kit::Fill("PauseMenu", hud);
    kit::Paint(h.pauseMenu, palette::kShade, true);
    auto* pauseWindow = kit::Box("Window", h.pauseMenu, 240, 700, 600, 480);
    kit::PaintRounded(pauseWindow, palette::kWindow);
    kit::Label(kit::Box("Title", pauseWindow, 0, 30, 600, 80), "Paused", 50, Color::white(), TextAnchor::MiddleCenter,
               true);
    h.resume = kit::TextButton("Resume", pauseWindow, 100, 150, 400, 110, "Resume", palette::kConfirm);
    h.quit = kit::TextButton("Quit", pauseWindow, 100, 300, 400, 110, "Give up", palette::kAlert);
    h.pauseMenu->SetActive(false);

    // Unlike the other windows, this one is left active here; BuildCarromScene decides at its end
    // whether it stays up.
    h.instructions = kit::Fill("InstructionsMenu", hud);
    kit::Paint(h.instructions, palette::kShade, true);
    auto* instructionsWindow = kit::Box("Window", h.instructions, 120, 560, 840, 760);
    kit::PaintRounded(instructionsWindow, palette::kWindow);
    h.pageText = kit::Label(kit::Box("Page", instructionsWindow, 40, 40, 760, 520), "", 36, Color::white());
    h.next = kit::TextButton("Next", instructionsWindow, 220, 600, 400, 110, "Next", palette::kAction);
}

// The reconnect panel and the continue-or-leave popup.
void BuildReconnectPopups(GameObject* hud, Hud& h) {
    // This notice covers only its own box, whereas the choice popup below it lays a shade over the
    // full page.
    h.reconnect = kit::Box("ReconnectPanel", hud, 140, 820, 800, 240);
    kit::PaintRounded(h.reconnect, palette::kWindow);
    h.reconnectText =
        kit::Label(kit::Fill("ReconnectText", h.reconnect), "", 40, Color::white(), TextAnchor::MiddleCenter, true);
    h.reconnect->SetActive(false);
    h.choice = kit::Fill("ReconnectChoicePopup", hud);
    kit::Paint(h.choice, palette::kShade, true);
    auto* choiceWindow = kit::Box("Window", h.choice, 120, 660, 840, 600);
    kit::PaintRounded(choiceWindow, palette::kWindow);
    h.choiceText = kit::Label(kit::Box("Message", choiceWindow, 40, 40, 760, 260), "", 40, Color::white());
    h.keepPlaying = kit::TextButton("Continue", choiceWindow, 60, 380, 340, 120, "CONTINUE", palette::kConfirm);
    h.leave = kit::TextButton("Leave", choiceWindow, 440, 380, 340, 120, "LEAVE", palette::kAlert);
    h.choice->SetActive(false);
}

void BuildFinishPanel(GameObject* hud, Hud& h) {
    h.finish = kit::Fill("GameFinishPanel", hud);
    kit::Paint(h.finish, palette::kShade, true);
    // The group gives the panel a single alpha for everything in it, so the window can be faded as
    // one.
    h.finish->AddComponent<engine::CanvasGroup>();
    auto* finishWindow = kit::Box("Window", h.finish, 90, 520, 900, 880);
    kit::PaintRounded(finishWindow, palette::kWindow);
    h.resultTitle = kit::Label(kit::Box("ResultMessage", finishWindow, 0, 40, 900, 100), "", 56, palette::kResultGold,
                               TextAnchor::MiddleCenter, true);
    // The list has room for two rows: they take 0 to 220 and 240 to 460 of its 500 units. A third
    // would start at 480 and run out of the list towards the HOME button.
    h.resultList = kit::Box("ResultList", finishWindow, 40, 170, 820, 500);
    h.home = kit::TextButton("HomeButton", finishWindow, 250, 720, 400, 120, "HOME", palette::kConfirm);
    h.finish->SetActive(false);
}

// The builders run in drawing order, since later children of the page lie over earlier ones; the
// finish panel is last and so on top.
Hud BuildHud(CarromSceneObjects& out) {
    auto page = kit::MakePortraitPage();
    out.hud = page.canvas;
    // The struct's pointers have no initial values. The five builders between them set each field,
    // so a new field must be assigned in one of them before anything reads it.
    Hud h;
    BuildHeaderAndSeats(page.page, h);
    BuildControls(page.page, h);
    BuildMenus(page.page, h);
    BuildReconnectPopups(page.page, h);
    BuildFinishPanel(page.page, h);
    return h;
}

// A row of the result list, the winner's (`first`) or another's, stacked
// under the rows already in `parent`.
std::function<GameObject*(GameObject*)> ResultRowPrefab(bool first) {
    // Returns a function, not a row: each call builds a fresh row under the given parent. Only
    // `first` is captured, and the art is looked up at call time.
    return [first](GameObject* parent) {
        auto& a = Art();
        // Counted before the new row is added, so the first row lands at 0 and the second at 240,
        // leaving a gap of 20. Rows left over from an earlier list would push new ones down.
        int index = parent->childCount();
        auto* row = kit::Box(first ? "FirstPlace" : "OtherPlace", parent, 0, index * 240.0f, 820, 220);
        kit::PaintRounded(row, first ? palette::kResultExitFill : palette::kResultDarkFill);
        auto* pos = kit::Fill("Position", row);
        // The rank, name, score and winnings are created empty, for whoever requests the row to
        // fill in.
        kit::Label(kit::Box("Rank", pos, 20, 60, 80, 100), "", 60, palette::kResultGold, TextAnchor::MiddleCenter,
                   true);
        auto* pic = kit::Box("Pic", pos, 110, 40, 140, 140);
        auto* mask = kit::Fill("Mask", pic);
        kit::Paint(kit::Fill("Avatar", mask), a.avatar, Color::white());
        kit::Label(kit::Box("Name", pos, 270, 30, 330, 80), "", 40, Color::white(), TextAnchor::MiddleLeft, true);
        auto* prize = kit::Box("Prize", pos, 270, 110, 530, 80);
        kit::Label(kit::Box("ScoreText", prize, 0, 0, 250, 80), "", 36, Color::white(), TextAnchor::MiddleLeft);
        kit::Label(kit::Box("WinText", prize, 260, 0, 270, 80), "", 40, palette::kResultGold, TextAnchor::MiddleRight,
                   true);
        // Both kinds of row carry the crown, so a row that should not show it needs it switched
        // off after building.
        kit::Paint(kit::Box("Crown", pos, 700, 20, 90, 60), palette::kGold);
        return row;
    };
}

// The match controller's scene references.
void WireController(GameManagerZudezev* gm, const CarromSceneObjects& out, const Hud& h) {
    // Copies the references that exist once the board and HUD are built. The four striker fields
    // are not among them: BuildCarromScene sets those after the strikers have been made.
    auto& art = Art();
    gm->coinBodies = out.board.coins;
    gm->slider = h.slider;
    gm->turnText = h.turnText;
    gm->powerMeter = h.meter;
    gm->myTurnTimerImage = h.mine.timer;
    gm->enemyTurnTimerImage = h.opponent.timer;
    gm->PlayerName = h.mine.name;
    gm->OpponentName = h.opponent.name;
    gm->playerImg = h.mine.avatar;
    gm->EnemyImg = h.opponent.avatar;
    gm->defaultAvatar = art.avatar;
    gm->myPlayerCoinImage = h.mine.coin;
    gm->opponentPlayerCoinImage = h.opponent.coin;
    gm->whiteCoinSprite = art.coinWhite;
    gm->blackCoinSprite = art.coinBlack;
    gm->scoreTextPlayer = h.mine.score;
    gm->scoreTextEnemy = h.opponent.score;
    gm->FirstPlaceAmt = h.prize;
    gm->pauseMenu = h.pauseMenu;
    gm->gameFinishPanel = h.finish;
    gm->resultListParent = h.resultList->transform();
    // These two are functions that make a row when called, so no hidden template rows sit in the
    // scene.
    gm->firstPlacePrefab = ResultRowPrefab(true);
    gm->otherPlacePrefab = ResultRowPrefab(false);
    gm->resultMessageText = h.resultTitle;
    gm->reconnectPanel = h.reconnect;
    gm->reconnectText = h.reconnectText;
    gm->reconnectChoicePopup = h.choice;
    gm->reconnectChoiceText = h.choiceText;
    gm->instructionsMenu = h.instructions;
    // The page label was built with empty text; it is handed over together with the three pages it
    // has to show.
    gm->instructionsText = {h.pageText,
                            {"Place the striker on your baseline with the slider.",
                             "Press on the striker, drag back and let go: the further the drag, the harder the shot.",
                             "Pocket your colour, then the queen with a cover. Each turn lasts 20 seconds."},
                            1};
}

// The players' striker, with its scene parts, made on an inactive object so
// that it wakes with them in place.
StrikerController* AddStriker(const StrikerParts& s, const Hud& h) {
    s.body->SetActive(false);
    auto* striker = s.body->AddComponent<StrikerController>();
    // The arrow's root and head are passed as transforms, to be moved and turned, while the two
    // tails are passed as sprites.
    striker->strikerForceField = s.arrowRoot->transform();
    striker->arrowTailRenderer = s.shaft->GetComponent<WorldSprite>();
    striker->dottedTailRenderer = s.dotted->GetComponent<WorldSprite>();
    striker->arrowHead = s.head->transform();
    // The striker gets the slider here, and BindButtons adds the link back, from the slider's
    // change event to the striker.
    striker->strikerSlider = h.slider;
    striker->powerMeter = h.meterFill;
    striker->strikerHighlightRing = s.ring->transform();
    striker->strikerRenderer = s.sprite;
    s.body->SetActive(true);
    return striker;
}

// The bot's striker with its ring; it wakes hidden and shows on its turns.
EnemyStrikerController* AddBotStriker(GameObject* root) {
    // The bot has no slider, meter or arrow, so its ring and sprite are all that must be connected
    // before it wakes.
    auto& art = Art();
    auto* botGo = BuildBotStrikerBody(root)->gameObject();
    botGo->SetActive(false);
    auto* botSprite = Draw(botGo, art.botStriker, {2 * kStrikerRadius, 2 * kStrikerRadius}, Color::white(), 6);
    auto* botRing = Mark("HighlightRing", botGo, {0, 3.9f}, {0.86f, 0.86f}, kRingColour, 7, art.ring);
    auto* bot = botGo->AddComponent<EnemyStrikerController>();
    bot->strikerHighlightRing = botRing->transform();
    bot->spriteRenderer = botSprite;
    botGo->SetActive(true);
    return bot;
}

void BindButtons(GameManagerZudezev* gm, StrikerController* striker, const Hud& h) {
    // The listener holds a checked reference instead of a bare pointer, so a slider change after
    // the striker is gone does nothing.
    engine::Ref<StrikerController> strikerRef(striker);
    // The new value is ignored by the listener, since SetSliderX takes no argument and the striker
    // has the slider itself.
    h.slider->onValueChanged.AddListener(
        [strikerRef](float) {
            if (strikerRef) strikerRef->SetSliderX();
        },
        "SetSliderX");
    using G = GameManagerZudezev;
    // The buttons all act on the controller, so it must exist by now, though it is still inactive
    // at this point.
    kit::Bind(h.pauseButton, gm, "PauseGame", [](G& g) { g.PauseGame(); });
    kit::Bind(h.resume, gm, "ResumeGame", [](G& g) { g.ResumeGame(); });
    kit::Bind(h.quit, gm, "OnConfirmQuit", [](G& g) { g.OnConfirmQuit(); });
    kit::Bind(h.home, gm, "GoHomeAfterResult", [](G& g) { g.GoHomeAfterResult(); });
    kit::Bind(h.next, gm, "NextPage", [](G& g) { g.NextPage(); });
    kit::Bind(h.keepPlaying, gm, "OnCarromReconnectContinueClicked",
              [](G& g) { g.OnCarromReconnectContinueClicked(); });
    kit::Bind(h.leave, gm, "OnCarromReconnectLeaveClicked", [](G& g) { g.OnCarromReconnectLeaveClicked(); });
}

}  // namespace

// Puts the scene together and returns pointers to its main parts, which the scene itself keeps.
CarromSceneObjects BuildCarromScene() {
    CarromSceneObjects out;
    BuildBoard(out);
    const StrikerParts strikerParts = DrawStriker(out);
    const Hud hud = BuildHud(out);

    // The controller, wired before it wakes.
    auto* controllerGo = GameObject::Create("GameManager");
    // Inactive from the start, so adding the two components below does not wake them with empty
    // fields.
    controllerGo->SetActive(false);
    auto* timer = controllerGo->AddComponent<TimerScript>();
    auto* gm = controllerGo->AddComponent<GameManagerZudezev>();
    WireController(gm, out, hud);
    out.striker = AddStriker(strikerParts, hud);
    // Set here and not in WireController because the strikers are made after that call.
    gm->striker = out.striker;
    gm->playerStriker = strikerParts.body;
    out.bot = AddBotStriker(out.board.root);
    gm->enemyStriker = out.bot->gameObject();
    gm->botStriker = out.bot;
    BindButtons(gm, out.striker, hud);

    // The strikers were activated earlier, so they wake before the controller and cannot count on
    // it during their own waking. The timer's flag is read after this line, so it includes
    // whatever waking the timer has changed.
    controllerGo->SetActive(true);
    // The instructions stay up on a device's first match only.
    hud.instructions->SetActive(timer->isTimerRunning == false);
    out.controller = gm;
    return out;
}

// The engine calls this builder when it loads the scene, and the returned struct is dropped.
void RegisterCarromScene(engine::Engine& engine) {
    engine.RegisterScene(kCarromScene, [] { BuildCarromScene(); });
}

}  // namespace orvistar
