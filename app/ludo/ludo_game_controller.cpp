/*
 * Runs the board side of a Ludo turn: it lights the pawns on offer, plays a lone candidate at once
 * and enables or disables dice as the turn passes. Awake publishes the object as the running mini
 * game, and Start then sizes the board and looks up the match controller. A highlight request
 * finds its seat among the player objects shared through GameManager, stores the roll in steps and
 * rebuilds botPawns. Lighting and moving themselves are left to each pawn's own controller.
 */
#include "app/ludo/ludo_game_controller.h"

#include <string>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {

void LudoGameController::Awake() { GameManager::Instance().miniGame = this; }

void LudoGameController::Start() {
    FitBoard();
    if (GameGui) gUIController = GameGui->GetComponent<GameGUIController>();
}

void LudoGameController::FitBoard() {
    if (!gameBoard || !gameBoardScaler) return;
    auto* board = engine::GetRectTransform(gameBoard.get());
    auto* frame = engine::GetRectTransform(gameBoardScaler.get());
    if (!board || !frame) return;
    const float boardWidth = board->rect().width;
    if (boardWidth <= 0) {
        engine::LogWarning("[BOARD] board has no width; not fitted to its frame.");
        return;
    }
    // A frame 900 wide around a board 600 wide gives 1.5. The same factor goes to x and y to keep
    // the proportions, so only the width is sure to match.
    const float factor = frame->rect().width / boardWidth;
    // z stays 1: a zero depth scale would make the board's transform impossible to invert.
    board->SetLocalScale({factor, factor, 1});
}

void LudoGameController::Unhighlight() {
    // Walks all four pawn lists rather than botPawns, so a ring is cleared even if its pawn was
    // not in the last offer.
    for (auto* list : {&Pawns1, &Pawns2, &Pawns3, &Pawns4})
        for (auto& pawn : *list)
            if (pawn)
                if (auto* c = pawn->GetComponent<LudoPawnController>()) c->Highlight(false);
}

void LudoGameController::HighlightServerMovablePawnsFor(int playerObjectIndex, int stepsValue,
                                                        const std::vector<int>* pawnIndices) {
    // This reset comes before any check, so a refused offer also leaves no old ring lit and no old
    // pawn collected.
    Unhighlight();
    steps = stepsValue;
    botPawns.clear();

    auto& gm = GameManager::Instance();
    PlayerObject* seat = nullptr;
    if (playerObjectIndex >= 0 && playerObjectIndex < static_cast<int>(gm.playerObjects.size()))
        seat = gm.playerObjects[playerObjectIndex].get();
    bool hasPawns = false;
    if (seat)
        for (auto& p : seat->pawns) hasPawns = hasPawns || static_cast<bool>(p);

    if (seat && !seat->isBot && pawnIndices && hasPawns) {
        // A choice offered again (a failed send, a resume) gets a full ring.
        if (gUIController) gUIController->restartTimer();
        const int pawnCount = static_cast<int>(seat->pawns.size());
        for (int entry : *pawnIndices) {
            // An index outside the seat's list or pointing at an absent pawn is passed over. With
            // 4 pawns, {1, 4} collects just pawn 1, which then moves by itself.
            if (entry < 0 || entry >= pawnCount || !seat->pawns[entry]) continue;
            auto& pawn = seat->pawns[entry];
            if (auto* c = pawn->GetComponent<LudoPawnController>()) c->Highlight(true);
            botPawns.push_back(pawn);
        }
        engine::Log("[COLYSEUS] highlighted " + std::to_string(botPawns.size()) + " pawn(s) for " + seat->id +
                    " dice=" + std::to_string(steps));
        // Counts the pawns collected, not the indices received, so skipped entries cannot hold
        // back the automatic move.
        if (botPawns.size() == 1) {
            auto* only = botPawns.front()->GetComponent<LudoPawnController>();
            if (!only) return;
            // The move request may offer the choice again from inside this
            // call (a send that fails at once); that second offer waits for a tap.
            if (autoMoving_) {
                engine::LogWarning("[COLYSEUS] automatic move already in progress; waiting for a tap.");
                return;
            }
            // Must be set before MakeMove, because a nested offer tests it, and cleared
            // afterwards, or later single choices would wait for a tap.
            autoMoving_ = true;
            only->MakeMove();
            autoMoving_ = false;
        }
        return;
    }
    // Here ids=-1 means the list was null. An empty list is not refused by itself: it takes the
    // branch above and lights nothing.
    engine::LogWarning(std::string("[COLYSEUS] highlight skipped: player=") + (seat ? seat->id : "null") + " isBot=" +
                       engine::TrueFalse(seat && seat->isBot) + " pawns=" + engine::TrueFalse(seat && hasPawns) +
                       " ids=" + std::to_string(pawnIndices ? static_cast<int>(pawnIndices->size()) : -1));
}

void LudoGameController::HighlightServerMovablePawns(int stepsValue, const std::vector<int>* pawnIndices) {
    // Without a match controller the index is -1, which matches no seat and ends in the skip
    // warning.
    const int current = gUIController ? gUIController->currentPlayerIndex : -1;
    HighlightServerMovablePawnsFor(current, stepsValue, pawnIndices);
}

void LudoGameController::NotifyTurnChanged(int newPlayerIndex) {
    if (newPlayerIndex == trackedTurnPlayerIndex) return;
    engine::Log("[TURN GUARD] Turn changed from " + std::to_string(trackedTurnPlayerIndex) + " to " +
                std::to_string(newPlayerIndex));
    trackedTurnPlayerIndex = newPlayerIndex;
}

void LudoGameController::setMyTurn() {
    auto& current = GameManager::Instance().currentPlayer;
    if (!current || !current->dice) return;
    if (auto* d = current->dice->GetComponent<GameDiceController>()) d->EnableShot();
}

void LudoGameController::setOpponentTurn() {
    // Disables the dice of every slot, not just the current player's; a missing one is logged and
    // passed over so the rest are still reached.
    for (size_t i = 0; i < dice.size(); ++i) {
        if (!dice[i]) {
            engine::LogWarning("\xE2\x9A\xA0 Dice object missing at index: " + std::to_string(i));
            continue;
        }
        auto* d = dice[i]->GetComponent<GameDiceController>();
        if (!d) {
            engine::LogWarning("\xE2\x9A\xA0 GameDiceController missing on dice: " + dice[i]->name());
            continue;
        }
        d->DisableShot();
    }
    Unhighlight();
}

void LudoGameController::CheckShot() {
    // Shots belong to other board games; reported, never thrown across the frame loop.
    engine::LogError("[LUDO] CheckShot is not supported by the Ludo board.");
}

void LudoGameController::BotTurn(bool /*first*/) {}

}  // namespace orvistar
