#pragma once
// One square of the Ludo board: an invisible anchor laid over the board
// picture. It knows the pawns standing on it (in arrival order), whether it
// is a safe square and its number on the shared track.
#include <vector>

#include "engine/core/object.h"

namespace orvistar {

class LudoPawnController;

class LudoPathObjectController : public engine::Component {
public:
    // Number given to cells outside the numbered track (home columns, final cells).
    static constexpr int kUnnumbered = 150;

    std::vector<engine::Ref<LudoPawnController>> pawns;
    bool isProtectedPlace = false;  // safe square: a pawn ending its move here captures nothing
    int BoardPos = kUnnumbered;

    // Appends the pawn unless it is already there and copies BoardPos into it.
    // An absent pawn is ignored.
    void AddPawn(LudoPawnController* pawn);
    // Removes the pawn when present; an absent pawn is ignored.
    void RemovePawn(LudoPawnController* pawn);
    // Pawns still alive, in arrival order (destroyed ones are dropped first).
    int PawnCount();
    bool Contains(const LudoPawnController* pawn) const;
    // The cell's index among its siblings.
    int SiblingIndex() const;
    void SetBoardPos(int value) { BoardPos = value; }

    // Cells are never drawn: the board picture shows the squares.
    void Start() override;

private:
    void DropDestroyed();
};

}  // namespace orvistar
