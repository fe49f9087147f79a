// The entry points through which the turn clock and the seat panels end a
// match. The finish flow (ranking, finish window, result requests) builds
// on them; until it is in place they record the end in the log and stop the
// match screen's own timers.
#include <string>

#include "app/ludo/game_gui_controller.h"
#include "engine/core/log.h"

namespace orvistar {

void GameGUIController::GameOver() {
    engine::Log("[GAMEOVER] Game clock ended the match.");
    StopTimers();
    CancelInvoke("Clock");
}

void GameGUIController::CheckPlayersIfShouldFinishGame(bool won) {
    engine::Log("Check Player should finish game called");
    (void)won;
}

}  // namespace orvistar
