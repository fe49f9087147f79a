#pragma once
// The Ludo board drawn in code: the board picture (four coloured quarters, a
// 52-cell shared track, four home columns, safe squares, four bases), the
// cells laid over it, the track numbering, the 16 pawns with their paths and
// the board controller on "GameSpecific"; and the dice prefab that the seat
// panels carry.
//
// Screen positions 0..3 are the four quarters, 0 being the local player's:
// 0 bottom-left, 1 top-left, 2 top-right, 3 bottom-right. Play runs
// clockwise, so each position enters the track 13 cells after the one
// before it: the start cells are 28, 41, 2 and 15. In a two-seat match the
// opponent sits at position 2 (start 2), opposite the local player (28).
#include <array>
#include <string>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace orvistar {

class LudoGameController;
class LudoPawnController;
class LudoPathObjectController;
class GameDiceController;

namespace ludoboard {

inline constexpr int kGrid = 15;  // squares per side
inline constexpr int kTrackCells = 52;  // shared track, four quarters of 13
inline constexpr int kHomeColumn = 5;  // home-column squares per seat
inline constexpr int kPathLength = 57;  // 51 track cells, 5 home-column cells, the final cell
inline constexpr float kCellSize = 40;  // board units per square
inline constexpr float kBoardSize = kGrid * kCellSize;
inline constexpr std::array<int, 4> kStartCell = {28, 41, 2, 15};  // by screen position
// Safe squares: the four start cells and the star eight cells after each.
inline constexpr std::array<int, 8> kSafeCells = {2, 10, 15, 23, 28, 36, 41, 49};

// The colour of a screen position's quarter, base, home column and pawns.
engine::Color QuarterColor(int screenPosition);

// Grid square (column from the left, row from the bottom) of a track cell
// numbered 1..52.
struct Square {
    int col = 0;
    int row = 0;
    bool operator==(const Square&) const = default;
};
Square TrackSquare(int boardPos);
// Home-column square k (0 nearest the track) of a screen position.
Square HomeColumnSquare(int screenPosition, int k);
// The track number a pawn of `screenPosition` stands on at path index `pathIndex`
// (0..50), or 0 for the home column and the final cell.
int TrackNumberAt(int screenPosition, int pathIndex);

}  // namespace ludoboard

struct LudoBoardOptions {
    // The board is kBoardSize units square until the controller fits it.
    // The frame the board controller fits the board into (gameBoardScaler);
    // none leaves the board at its size.
    engine::GameObject* scaler = nullptr;
    // The object carrying the match controller (the controller's GameGui).
    engine::GameObject* gameGui = nullptr;
};

struct LudoBoard {
    engine::GameObject* gameSpecific = nullptr;  // carries the board controller
    LudoGameController* controller = nullptr;
    engine::GameObject* board = nullptr;  // gameBoard: the picture, cells and pawns
    engine::GameObject* track = nullptr;  // numbering object, children = track cells 1..52
    std::array<LudoPathObjectController*, ludoboard::kTrackCells> trackCells{};  // [BoardPos - 1]
    // [screen position][k]: home column, nearest the track first.
    std::array<std::array<LudoPathObjectController*, ludoboard::kHomeColumn>, 4> homeColumns{};
    std::array<LudoPathObjectController*, 4> finalCells{};  // by screen position
    std::array<engine::GameObject*, 4> bases{};  // by screen position
    std::array<engine::GameObject*, 4> homeLocks{};  // home-column locks, hidden, by screen position
    // [screen position][pawn 0..3]; each pawn object carries a LudoPawnController.
    std::array<std::array<engine::GameObject*, 4>, 4> pawns{};
    std::array<std::array<LudoPawnController*, 4>, 4> pawnControllers{};
};

// Builds the board under `parent` (a UI object; the board is centred in it).
// The board is finished before it becomes active, so every component wakes
// with its references in place.
LudoBoard BuildLudoBoard(engine::GameObject* parent, const LudoBoardOptions& options = {});

// Ties a seat slot's dice to the board: the board controller's `dice` entry
// and the `dice` of that position's four pawns (their seat panel is the
// dice's parent).
void AttachSeatDice(LudoBoard& board, int screenPosition, engine::GameObject* dice);

// A dice under `parent` (normally a seat panel): button and face image,
// the roll animation with its end event, the turn arrow, the shadow and the
// roll sound. `ludoController` is the object carrying the board controller.
GameDiceController* BuildDice(engine::GameObject* parent, std::string name, engine::GameObject* ludoController,
                              float size = 64);

}  // namespace orvistar
