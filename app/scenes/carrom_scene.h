#pragma once
// Scene "carrom": the board drawn in code under the main camera (frame,
// playing field, baselines, centre circles, pockets, the 19 pieces, the
// striker with its ring and aim arrow), and a portrait canvas over it with
// the two seat panels (avatar, turn timer, name, colour, score), the prize,
// the baseline slider, the turn text, the power meter and the pause and
// instruction menus.
#include "app/carrom/carrom_board.h"
#include "engine/core/engine.h"

namespace orvistar {

class GameManagerZudezev;
class StrikerController;
class CarromBoardView;
class EnemyStrikerController;

inline constexpr const char* kCarromScene = "carrom";

struct CarromSceneObjects {
    GameManagerZudezev* controller = nullptr;
    StrikerController* striker = nullptr;
    EnemyStrikerController* bot = nullptr;
    CarromBoardView* view = nullptr;
    carrom::BoardPieces board;
    engine::GameObject* hud = nullptr;
};

CarromSceneObjects BuildCarromScene();
void RegisterCarromScene(engine::Engine& engine);

}  // namespace orvistar
