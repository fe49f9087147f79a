#pragma once
// The board controller of the Ludo scene, on the object named "GameSpecific".
// It is the running game in GameManager::miniGame: it fits the board to its
// frame, holds the length of the next animated move (`steps`), lights up
// the pawns the server lets the local player move (moving at once when only
// one may move) and arms or disarms the dice on the match controller's word.
#include <string>
#include <vector>

#include "app/ludo/mini_game.h"
#include "engine/core/object.h"

namespace orvistar {

class GameGUIController;
class LudoPawnController;

class LudoGameController : public IMiniGame {
public:
    static constexpr const char* kObjectName = "GameSpecific";

    std::vector<engine::Ref<engine::GameObject>> dice;  // the dice of the board's seat slots
    engine::Ref<engine::GameObject> GameGui;  // carries the match controller
    engine::Ref<GameGUIController> gUIController;
    std::vector<engine::Ref<engine::GameObject>> Pawns1, Pawns2, Pawns3, Pawns4;
    engine::Ref<engine::GameObject> gameBoard;
    engine::Ref<engine::GameObject> gameBoardScaler;
    int steps = 5;  // length of the move the next MakeMovePC plays
    std::vector<engine::Ref<engine::GameObject>> botPawns;  // last highlighted set
    int trackedTurnPlayerIndex = -1;

    // Lights up the listed pawns of the seat at `playerObjectIndex` (a local
    // slot) for a roll of `steps`; exactly one collected pawn moves at once.
    // A null list is "absent" (the server sent none).
    void HighlightServerMovablePawnsFor(int playerObjectIndex, int steps, const std::vector<int>* pawnIndices);
    void HighlightServerMovablePawnsFor(int playerObjectIndex, int steps, const std::vector<int>& pawnIndices) {
        HighlightServerMovablePawnsFor(playerObjectIndex, steps, &pawnIndices);
    }
    // The same for the match controller's current seat.
    void HighlightServerMovablePawns(int steps, const std::vector<int>* pawnIndices);
    void HighlightServerMovablePawns(int steps, const std::vector<int>& pawnIndices) {
        HighlightServerMovablePawns(steps, &pawnIndices);
    }
    void Unhighlight();
    void NotifyTurnChanged(int newPlayerIndex);
    // The board's frame fitting: scale gameBoard so its width matches gameBoardScaler's.
    void FitBoard();

    // IMiniGame
    void setMyTurn() override;
    void setOpponentTurn() override;
    void CheckShot() override;
    void BotTurn(bool first) override;

    void Awake() override;
    void Start() override;

private:
    bool autoMoving_ = false;  // inside the automatic move of a single movable pawn
};

}  // namespace orvistar
