#pragma once
// The board's bookkeeping: seat scores, the pieces pocketed in the current
// shot, each seat's own pocketed coins, the foul and queen flags. Process-
// wide (kept across scene loads in the runtime); ResetAll clears it when a
// match starts.
#include <string>
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class BoardScript : public engine::Component {
public:
    struct PottedCoinData {
        engine::Ref<engine::GameObject> coin;
        std::string tag;  // the object's tag when it was pocketed
    };
    struct State {
        int scorePlayer = 0;  // seat one
        int scoreEnemy = 0;  // seat two, or the bot
        std::vector<PottedCoinData> coinsPottedThisTurn;
        std::vector<engine::Ref<engine::GameObject>> playerPocketedCoins;
        std::vector<engine::Ref<engine::GameObject>> enemyPocketedCoins;
        bool strikerFoul = false;
        bool queenPottedThisTurn = false;
        bool coinPottedThisTurn = false;
        bool queenNeedsCover = false;
        engine::Ref<engine::GameObject> queenObject;
        int queenOwnerActor = -1;
        bool queenCoveredSuccessfully = false;
    };
    // The process-wide board state of the current runtime.
    static State& S();
    static void ResetAll();
    // Appends a pocketed piece unless the same object is listed already.
    static void AddPotted(engine::GameObject* piece);
    static void ClearShotFlags();

    engine::Text* popUpText = nullptr;

    void Start() override;
};

}  // namespace orvistar
