/*
 * Keeps the list of pawns standing on a square as references that read as empty once a pawn is
 * destroyed. Adding, removing and counting purge such entries, while Contains is const and merely
 * skips them.
 */
#include "app/ludo/ludo_path_object_controller.h"

#include <algorithm>

#include "app/ludo/ludo_pawn_controller.h"
#include "engine/ui/graphic.h"

namespace orvistar {

void LudoPathObjectController::DropDestroyed() {
    std::erase_if(pawns, [](const engine::Ref<LudoPawnController>& p) { return !p; });
}

void LudoPathObjectController::AddPawn(LudoPawnController* pawn) {
    if (!pawn) return;
    DropDestroyed();
    if (!Contains(pawn)) pawns.emplace_back(pawn);
    // Runs for a pawn already listed too, so adding it again refreshes its number; SetBoardPos
    // alone does not update the pawns standing here.
    pawn->setBoardPos(BoardPos);
}

void LudoPathObjectController::RemovePawn(LudoPawnController* pawn) {
    if (!pawn) return;
    std::erase_if(pawns, [pawn](const engine::Ref<LudoPawnController>& p) { return !p || p.get() == pawn; });
}

int LudoPathObjectController::PawnCount() {
    DropDestroyed();
    return static_cast<int>(pawns.size());
}

bool LudoPathObjectController::Contains(const LudoPawnController* pawn) const {
    return std::any_of(pawns.begin(), pawns.end(),
                       [pawn](const engine::Ref<LudoPawnController>& p) { return p && p.get() == pawn; });
}

int LudoPathObjectController::SiblingIndex() const { return gameObject()->siblingIndex(); }

void LudoPathObjectController::Start() {
    if (auto* image = GetComponent<engine::Image>()) image->SetEnabled(false);
}

}  // namespace orvistar
