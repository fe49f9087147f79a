/*
 * Gives the track cells their board positions from their child order.
 */
#include "app/ludo/set_real_board_pos.h"

#include <string>

#include "app/ludo/ludo_path_object_controller.h"
#include "engine/core/log.h"

namespace orvistar {

void SetRealBoardPos::Start() { Number(); }

void SetRealBoardPos::Number() {
    auto* holder = gameObject();
    // A child without a cell still uses up its number: if child 1 lacks one, children 0 and 2 get
    // 1 and 3.
    for (int i = 0; i < holder->childCount(); ++i) {
        auto* child = holder->GetChild(i);
        if (auto* cell = child->GetComponent<LudoPathObjectController>())
            cell->SetBoardPos(i + 1);
        else
            engine::LogError("[BOARD] track child " + std::to_string(i) + " (" + child->name() +
                             ") has no cell component");
    }
}

}  // namespace orvistar
