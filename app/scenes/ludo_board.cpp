/*
 * Turns board geometry into a painted picture, a tree of UI objects and wired controllers. One
 * listed quarter of the track, turned about the centre, gives the squares for both the texture and
 * the cells laid over it, so the two line up. BuildLudoBoard assembles the tree while it is
 * switched off and gives each pawn its route. BuildDice makes a die separately, and AttachSeatDice
 * joins the two, so it comes after both. Sprites and tones come from one art object held by the
 * current runtime.
 */
#include "app/scenes/ludo_board.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_path_object_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/set_real_board_pos.h"
#include "app/scenes/board_painter.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/runtime.h"
#include "engine/graphics/texture.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Vector2;

namespace ludoboard {
namespace {

// Turns a square a quarter clockwise about the board's centre: the quarter
// of screen position p + 1 is the quarter of p turned once.
Square Turn(Square s, int times) {
    // Each step maps (col, row) to (row, 14 - col), so the start square (6, 1) goes to (1, 8),
    // then (8, 13), then (13, 6). The double modulo keeps the count in 0..3 for negative turns
    // too: -1 becomes 3.
    for (int i = 0; i < ((times % 4) + 4) % 4; ++i) s = {s.row, kGrid - 1 - s.col};
    return s;
}

// The first quarter of the track, from the start cell of screen position 0
// (bottom-left) in playing order: up the bottom arm, out along the left
// arm's lower row, across its end and back to the corner of its upper row.
const std::array<Square, 13>& FirstQuarter() {
    // The list must join its own turned copy: the last square, (0, 8), is followed by (6, 1)
    // turned once, which is (1, 8). The step from (6, 5) to (5, 6) is diagonal because it rounds
    // the corner of the centre.
    static const std::array<Square, 13> q = {
        {{6, 1}, {6, 2}, {6, 3}, {6, 4}, {6, 5}, {5, 6}, {4, 6}, {3, 6}, {2, 6}, {1, 6}, {0, 6}, {0, 7}, {0, 8}}};
    return q;
}

// Square of loop index j (0 = the start cell of screen position 0).
Square LoopSquare(int j) {
    // Adding the length before the second modulo brings negative indices into 0..51; TrackSquare
    // passes them for numbers below 28.
    j = ((j % kTrackCells) + kTrackCells) % kTrackCells;
    return Turn(FirstQuarter()[j % 13], j / 13);
}

// The start cell of position 0 is number 28, so loop index j carries
// number (27 + j) mod 52 + 1.
constexpr int kFirstStartOffset = 27;

}  // namespace

// Number 2 gives loop index -26, which wraps to 26: entry 0 turned twice, the square (8, 13),
// where position 2 starts.
Square TrackSquare(int boardPos) { return LoopSquare(boardPos - 1 - kFirstStartOffset); }

Square HomeColumnSquare(int screenPosition, int k) { return Turn({7, 1 + k}, screenPosition); }

// Counts along the loop from the position's start cell. Position 2 at index 0 gives (27 + 26) % 52
// + 1 = 2; position 0 at index 50 gives 77 % 52 + 1 = 26, the square just below its home column.
int TrackNumberAt(int screenPosition, int pathIndex) {
    // A pawn turns off one cell short of a full lap, so the last index is 50. Position 0 thus
    // never steps on cell 27, the one before its own start.
    if (pathIndex < 0 || pathIndex > kTrackCells - 2) return 0;
    return (kFirstStartOffset + 13 * screenPosition + pathIndex) % kTrackCells + 1;
}

namespace {
constexpr auto kQuarterColor = palette::kSeatColour;
}  // namespace

Color QuarterColor(int screenPosition) { return kQuarterColor[((screenPosition % 4) + 4) % 4]; }

}  // namespace ludoboard

namespace {

using namespace ludoboard;
constexpr Color kTrackLine = Color::Rgb(90, 90, 90);
constexpr Color kBoardEdge = Color::Rgb(40, 40, 40);

// Board units: origin at the board's centre, y up.
Vector2 SquareCenter(Square s) { return {(s.col - 7) * kCellSize, (s.row - 7) * kCellSize}; }

// The same clockwise turn as Turn, in centred coordinates: bottom-left (-180, -180) moves to
// top-left (-180, 180). The two must agree, or bases and final cells would part from their track.
Vector2 TurnPoint(Vector2 p, int times) {
    for (int i = 0; i < ((times % 4) + 4) % 4; ++i) p = {p.y, -p.x};
    return p;
}

// Where the final cell and the base spots of screen position p lie.
Vector2 FinalCellCenter(int p) { return TurnPoint({0, -0.75f * kCellSize}, p); }
Vector2 BaseCenter(int p) { return TurnPoint({-4.5f * kCellSize, -4.5f * kCellSize}, p); }
// The offset of 45 units is added after the turn, so pawn 0 is lower-left and pawn 3 upper-right
// in every base. The painted circles use this function too, which keeps resting pawns on them.
Vector2 BaseSpot(int p, int i) {
    const float d = 1.125f * kCellSize;
    Vector2 offset{(i % 2 == 0) ? -d : d, (i < 2) ? -d : d};
    return BaseCenter(p) + offset;
}

Color Lighter(Color c, float t) { return Color::Lerp(c, Color::white(), t); }
Color Darker(Color c, float t) { return Color::Lerp(c, Color::black(), t); }

// Paints one texel per board unit, 600 by 600, fills first and lines last, since a later fill
// would cover the lines beside it. Board units are centred while the painter counts from a corner,
// hence the half of 300 added throughout.
std::shared_ptr<engine::Texture> DrawBoardPicture() {
    const int px = static_cast<int>(kBoardSize);
    auto tex = std::make_shared<engine::Texture>(px, px, engine::PackRgba(Color::white()));
    tex->name = "LudoBoard";
    BoardPainter p(*tex);
    const float half = kBoardSize / 2;
    // Hands a square's edges to `draw` in texture coordinates: (6, 1) is centred on (-40, -240)
    // and so spans x 240..280, y 40..80.
    auto squareRect = [&](Square s, auto&& draw) {
        Vector2 c = SquareCenter(s);
        draw(c.x + half - kCellSize / 2, c.y + half - kCellSize / 2, c.x + half + kCellSize / 2,
             c.y + half + kCellSize / 2);
    };

    for (int q = 0; q < 4; ++q) {
        const Color colour = kQuarterColor[q];
        // Base: a coloured quarter with a white yard and four pawn spots.
        Vector2 bc = BaseCenter(q) + Vector2{half, half};
        p.Rect(bc.x - 3 * kCellSize, bc.y - 3 * kCellSize, bc.x + 3 * kCellSize, bc.y + 3 * kCellSize, colour);
        p.Rect(bc.x - 2.25f * kCellSize, bc.y - 2.25f * kCellSize, bc.x + 2.25f * kCellSize, bc.y + 2.25f * kCellSize,
               Color::white());
        for (int i = 0; i < 4; ++i) {
            Vector2 s = BaseSpot(q, i) + Vector2{half, half};
            p.Circle(s.x, s.y, 0.6f * kCellSize, Darker(colour, 0.15f));
            p.Circle(s.x, s.y, 0.5f * kCellSize, Lighter(colour, 0.55f));
        }
        // Start cell and home column in the quarter's colour.
        squareRect(TrackSquare(kStartCell[q]),
                   [&](float x0, float y0, float x1, float y1) { p.Rect(x0, y0, x1, y1, colour); });
        for (int k = 0; k < kHomeColumn; ++k)
            squareRect(HomeColumnSquare(q, k),
                       [&](float x0, float y0, float x1, float y1) { p.Rect(x0, y0, x1, y1, colour); });
        // The centre triangle the home column leads into.
        Vector2 a = TurnPoint({-1.5f * kCellSize, -1.5f * kCellSize}, q) + Vector2{half, half};
        Vector2 b = TurnPoint({1.5f * kCellSize, -1.5f * kCellSize}, q) + Vector2{half, half};
        // For position 0 the corners are (240, 240), (360, 240) and the centre (300, 300); the
        // four triangles together fill the three-by-three middle.
        p.Polygon({a, b, {half, half}}, colour);
    }
    // Safe stars (the start cells are safe too and show their colour).
    for (int n : kSafeCells) {
        if (std::find(kStartCell.begin(), kStartCell.end(), n) != kStartCell.end()) continue;
        squareRect(TrackSquare(n), [&](float x0, float y0, float x1, float y1) {
            p.Star((x0 + x1) / 2, (y0 + y1) / 2, 0.38f * kCellSize, 0.16f * kCellSize, Color::Rgb(150, 150, 150));
        });
    }
    // Grid lines of every square a pawn can stand on.
    auto outline = [&](float x0, float y0, float x1, float y1) { p.Frame(x0, y0, x1, y1, 1, kTrackLine); };
    for (int n = 1; n <= kTrackCells; ++n) squareRect(TrackSquare(n), outline);
    for (int q = 0; q < 4; ++q)
        for (int k = 0; k < kHomeColumn; ++k) squareRect(HomeColumnSquare(q, k), outline);
    p.Frame(0, 0, kBoardSize, kBoardSize, 4, kBoardEdge);
    return tex;
}

// The value must be 1..6, as it indexes the pip table unchecked. Pips step 25 from the middle at
// 48, so they fall on 23, 48 or 73.
std::shared_ptr<engine::Texture> DrawDiceFace(int value) {
    constexpr int size = 96;
    auto tex = engine::procedural::RoundedRect(size, size, 18, Color::white());
    tex->name = "DiceFace" + std::to_string(value);
    BoardPainter p(*tex);
    static const std::array<std::vector<Vector2>, 6> pips = {{
        {{0, 0}},
        {{-1, 1}, {1, -1}},
        {{-1, 1}, {0, 0}, {1, -1}},
        {{-1, 1}, {1, 1}, {-1, -1}, {1, -1}},
        {{-1, 1}, {1, 1}, {0, 0}, {-1, -1}, {1, -1}},
        {{-1, 1}, {1, 1}, {-1, 0}, {1, 0}, {-1, -1}, {1, -1}},
    }};
    const Color pipColour = value == 1 ? Color::Rgb(210, 30, 30) : Color::Rgb(30, 30, 30);
    for (auto pip : pips[value - 1]) p.Circle(size / 2.0f + pip.x * 25, size / 2.0f + pip.y * 25, 9, pipColour);
    return tex;
}

// Pictures and sounds shared by every board of the runtime, drawn once.
struct LudoBoardArt {
    std::shared_ptr<engine::Sprite> board;
    std::shared_ptr<engine::Sprite> disc;
    std::shared_ptr<engine::Sprite> ring;
    std::shared_ptr<engine::Sprite> lock;
    std::shared_ptr<engine::Sprite> diceBody;
    std::shared_ptr<engine::Sprite> arrow;
    std::vector<std::shared_ptr<engine::Sprite>> faces;
    std::vector<std::shared_ptr<engine::AudioClip>> steps;
    std::shared_ptr<engine::AudioClip> capture, home, roll;

    // The disc, ring, die body and arrow get their colour from the Image that shows them, so one
    // disc serves as rim, body and top of a pawn in any seat colour. The board and die faces carry
    // their own colours and are shown with a white tint.
    LudoBoardArt() {
        board = engine::Sprite::FromTexture(DrawBoardPicture());
        disc = engine::Sprite::FromTexture(engine::procedural::Circle(64));
        ring = engine::Sprite::FromTexture(engine::procedural::Ring(64, 6));
        auto lockTex = engine::procedural::RoundedRect(48, 48, 8, Color::white());
        {
            BoardPainter p(*lockTex);
            p.Circle(24, 24, 7, Color::Rgb(40, 40, 40));
            p.Rect(21, 10, 27, 24, Color::Rgb(40, 40, 40));
        }
        lock = engine::Sprite::FromTexture(lockTex);
        diceBody = engine::Sprite::FromTexture(engine::procedural::RoundedRect(96, 96, 18, Color::white()));
        auto arrowTex = std::make_shared<engine::Texture>(48, 48, 0u);
        BoardPainter(*arrowTex).Polygon({{4, 44}, {44, 44}, {24, 6}}, Color::white());
        arrow = engine::Sprite::FromTexture(arrowTex);
        for (int v = 1; v <= 6; ++v) faces.push_back(engine::Sprite::FromTexture(DrawDiceFace(v)));
        steps = {engine::AudioClip::Tone("PawnStep1", 660, 0.06), engine::AudioClip::Tone("PawnStep2", 740, 0.06)};
        capture = engine::AudioClip::Tone("PawnCapture", 220, 0.35);
        home = engine::AudioClip::Tone("PawnHome", 988, 0.4);
        roll = engine::AudioClip::Tone("DiceRoll", 330, 0.3);
    }
};

LudoBoardArt& Art() { return engine::Runtime::Current().State<LudoBoardArt>(); }

using kit::Sized;
constexpr auto Layer = kit::Fill;

engine::Image* AddImage(GameObject* go, std::shared_ptr<engine::Sprite> sprite, Color colour, bool taps) {
    return kit::Paint(go, std::move(sprite), colour, taps);
}

LudoPathObjectController* Cell(std::string name, GameObject* parent, Vector2 at) {
    auto* go = Sized(std::move(name), parent, {kCellSize, kCellSize}, at);
    go->AddComponent<engine::Image>()->raycastTarget = false;
    return go->AddComponent<LudoPathObjectController>();
}

engine::AudioSource* Sound(GameObject* parent, std::string name, std::shared_ptr<engine::AudioClip> clip) {
    auto* go = engine::CreateUiObject(std::move(name), parent);
    auto* source = go->AddComponent<engine::AudioSource>();
    source->SetClip(std::move(clip));
    return source;
}

// `number` runs 0..3 and picks both the base spot and the pawn's index. Discs are stacked from the
// bottom up at 36, 30 and 22 units, so each leaves a border of the one below. Only the lowest
// takes taps, making it the single target for the button. The layer must be inactive here, because
// the references are set after the component is added.
LudoPawnController* Pawn(GameObject* layer, int position, int number, const std::vector<GameObject*>& path) {
    auto& art = Art();
    const Color colour = kQuarterColor[position];
    // A white rim, a dark body and a top in the seat's colour, so a pawn
    // stands out on squares of its own colour too.
    auto* go = Sized("Pawn " + std::to_string(position) + "." + std::to_string(number), layer, {36, 36},
                     BaseSpot(position, number));
    AddImage(go, art.disc, Color::white(), true);
    auto* button = go->AddComponent<engine::Button>();
    auto* pawn = go->AddComponent<LudoPawnController>();
    engine::Ref<LudoPawnController> self(pawn);
    // The listener holds a checked reference instead of the raw pointer, so a tap after the pawn
    // is destroyed does nothing.
    button->onClick.AddListener(
        [self] {
            if (self) self->MakeMove();
        },
        "MakeMove");

    AddImage(Sized("Body", go, {30, 30}), art.disc, Darker(colour, 0.35f), false);
    auto* top = Sized("PawnTop", go, {22, 22});
    AddImage(top, art.disc, colour, false);
    auto* multiple = Sized("PawnTopMultiple", go, {16, 16});
    AddImage(multiple, art.disc, Lighter(colour, 0.3f), false);
    multiple->SetActive(false);
    auto* ring = Sized("Highlight", go, {46, 46});
    AddImage(ring, art.ring, Color::white(), false);
    ring->SetActive(false);

    pawn->index = number;
    pawn->playerIndex = position;
    pawn->highlight = ring;
    pawn->pawnTop = top;
    pawn->pawnTopMultiple = multiple;
    for (size_t i = 0; i < art.steps.size(); ++i)
        pawn->sound.emplace_back(Sound(go, "StepSound" + std::to_string(i), art.steps[i]));
    pawn->killedPawnSound = Sound(go, "KillSound", art.capture);
    pawn->inHomeSound = Sound(go, "HomeSound", art.home);
    for (auto* cell : path) pawn->path.emplace_back(cell);
    return pawn;
}

}  // namespace

// Builds in order of need: cells, then the pawns that take them as a route, then the controller
// that lists the pawns. The result holds plain pointers into the tree. The dice entries are still
// empty on return.
LudoBoard BuildLudoBoard(GameObject* parent, const LudoBoardOptions& options) {
    auto& art = Art();
    LudoBoard out;

    // Built inactive and switched on at the end, so that every component
    // wakes with its references in place.
    out.gameSpecific = engine::CreateUiObject(LudoGameController::kObjectName, parent);
    out.gameSpecific->SetActive(false);
    out.board = Sized("GameBoard", parent, {kBoardSize, kBoardSize});
    out.board->SetActive(false);
    AddImage(out.board, art.board, Color::white(), false);

    // Every layer covers the board exactly, so a cell's anchored position is
    // also the anchored position of a pawn standing on it.
    out.track = Layer("Track", out.board);
    auto* columns = Layer("HomeColumns", out.board);
    auto* finals = Layer("FinalCells", out.board);
    auto* basesLayer = Layer("Bases", out.board);
    auto* locks = Layer("HomeLocks", out.board);
    auto* pawnLayer = Layer("Pawns", out.board);

    for (int n = 1; n <= kTrackCells; ++n) {
        auto* cell = Cell("Cell " + std::to_string(n), out.track, SquareCenter(TrackSquare(n)));
        cell->isProtectedPlace = std::find(kSafeCells.begin(), kSafeCells.end(), n) != kSafeCells.end();
        out.trackCells[n - 1] = cell;
    }
    // Called after the loop, when all 52 cells are children of the track in number order.
    out.track->AddComponent<SetRealBoardPos>()->Number();

    for (int q = 0; q < 4; ++q) {
        for (int k = 0; k < kHomeColumn; ++k)
            out.homeColumns[q][k] = Cell("Home " + std::to_string(q) + "." + std::to_string(k), columns,
                                         SquareCenter(HomeColumnSquare(q, k)));
        out.finalCells[q] = Cell("Final " + std::to_string(q), finals, FinalCellCenter(q));
        out.bases[q] = Sized("Base " + std::to_string(q), basesLayer, {6 * kCellSize, 6 * kCellSize}, BaseCenter(q));
        out.homeLocks[q] =
            Sized("HomeLock " + std::to_string(q), locks, {28, 28}, SquareCenter(HomeColumnSquare(q, 0)));
        AddImage(out.homeLocks[q], art.lock, Color::white(), false);
        out.homeLocks[q]->SetActive(false);
    }

    for (int q = 0; q < 4; ++q) {
        std::vector<GameObject*> path;
        // 51 loop cells, five home squares and the final cell make 57 steps. Position 1 starts on
        // cell 41, reaches 52 at index 11, goes on with 1 and leaves the loop after 39.
        // TrackNumberAt gives 0 only outside 0..50, so the array index here stays valid.
        for (int i = 0; i < kTrackCells - 1; ++i) path.push_back(out.trackCells[TrackNumberAt(q, i) - 1]->gameObject());
        for (int k = 0; k < kHomeColumn; ++k) path.push_back(out.homeColumns[q][k]->gameObject());
        path.push_back(out.finalCells[q]->gameObject());
        for (int i = 0; i < 4; ++i) {
            out.pawnControllers[q][i] = Pawn(pawnLayer, q, i, path);
            out.pawns[q][i] = out.pawnControllers[q][i]->gameObject();
        }
    }

    auto* controller = out.gameSpecific->AddComponent<LudoGameController>();
    controller->gameBoard = out.board;
    controller->gameBoardScaler = options.scaler;
    controller->GameGui = options.gameGui;
    controller->dice.resize(4);
    std::vector<engine::Ref<GameObject>>* lists[4] = {&controller->Pawns1, &controller->Pawns2, &controller->Pawns3,
                                                      &controller->Pawns4};
    for (int q = 0; q < 4; ++q)
        for (auto* pawn : out.pawns[q]) lists[q]->emplace_back(pawn);
    out.controller = controller;

    // The board goes first, so under an active parent the cells and pawns are awake before the
    // controller that refers to them.
    out.board->SetActive(true);
    out.gameSpecific->SetActive(true);
    return out;
}

// Positions outside 0..3 are ignored. The die is recorded in two places, the controller's list and
// the four pawns, so a replaced die has to come through here again.
void AttachSeatDice(LudoBoard& board, int screenPosition, GameObject* dice) {
    if (screenPosition < 0 || screenPosition > 3) return;
    if (board.controller) {
        if (board.controller->dice.size() < 4) board.controller->dice.resize(4);
        board.controller->dice[screenPosition] = dice;
    }
    for (auto* pawn : board.pawnControllers[screenPosition])
        if (pawn) pawn->dice = dice;
}

// Built switched off, like the board, so it wakes fully wired. Parts scale with `size`: at 110 the
// arrow is 55 wide and centred 93.5 above the middle, so its lower edge at 66 clears the die's top
// at 55.
GameDiceController* BuildDice(GameObject* parent, std::string name, GameObject* ludoController, float size) {
    auto& art = Art();
    auto* go = Sized(std::move(name), parent, {size, size});
    go->SetActive(false);
    AddImage(go, art.diceBody, Color::white(), true);
    go->AddComponent<engine::Button>();
    go->AddComponent<engine::AudioSource>()->SetClip(art.roll);
    auto* dice = go->AddComponent<GameDiceController>();

    auto* face = Sized("DiceValue", go, {size * 0.9f, size * 0.9f});
    AddImage(face, art.faces[0], Color::white(), false);

    auto* anim = Sized("DiceAnim", go, {size * 0.9f, size * 0.9f});
    AddImage(anim, art.faces[0], Color::white(), false);
    auto* animator = anim->AddComponent<engine::Animator>();
    animator->AddState(
        "Idle", 1, [](const engine::AnimationSample&) {}, true);
    auto faces = art.faces;
    // Two full turns, with the face picked from the normalised time: at 0.5 the index is 7 % 6 =
    // 1, the face for 2. These faces are passing pictures; the rolled value has its own image,
    // DiceValue. The sprites are captured by value and so stay alive with the state.
    auto& roll = animator->AddState(GameDiceController::kRollState, 0.6, [faces](const engine::AnimationSample& s) {
        s.object.transform()->SetLocalRotation(720 * s.normalizedTime);
        if (auto* image = s.object.GetComponent<engine::Image>())
            image->SetSprite(faces[static_cast<size_t>(s.normalizedTime * 14) % faces.size()]);
    });
    roll.next = "Idle";
    // The event carries DiceController2's own name for it; that component sits on the animated
    // object and points back to the die through mainDice.
    animator->AddEndEvent(GameDiceController::kRollState, DiceController2::kFinishEvent);
    anim->AddComponent<DiceController2>()->mainDice = go;
    anim->SetActive(false);

    auto* shadow = Sized("Shadow", go, {size, size});
    AddImage(shadow, art.diceBody, Color(0, 0, 0, 0.45f), true);
    auto* arrow = Sized("Arrow", go, {size * 0.5f, size * 0.5f}, {0, size * 0.85f});
    AddImage(arrow, art.arrow, Color::Rgb(255, 215, 0), true);
    arrow->SetActive(false);

    dice->diceValueSprites = art.faces;
    dice->diceValueObject = face;
    dice->diceAnim = anim;
    dice->arrowObject = arrow;
    dice->notInteractable = shadow;
    dice->LudoController = ludoController;

    go->SetActive(true);
    return dice;
}

}  // namespace orvistar
