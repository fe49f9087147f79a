/*
 * Keeps the match's pocketing record in one State owned by the engine runtime, which the static
 * methods reach through S().
 */
#include "app/carrom/board_script.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace orvistar {

BoardScript::State& BoardScript::S() { return engine::Runtime::Current().State<State>(); }

void BoardScript::ResetAll() { S() = State{}; }

void BoardScript::AddPotted(engine::GameObject* piece) {
    auto& list = S().coinsPottedThisTurn;
    if (std::any_of(list.begin(), list.end(), [&](const PottedCoinData& d) { return d.coin.get() == piece; })) return;
    list.push_back({piece, piece->tag()});
}

// Clears only what belongs to one shot; scores, each seat's coins and the queen's cover state
// carry over to the next.
void BoardScript::ClearShotFlags() {
    auto& s = S();
    s.coinsPottedThisTurn.clear();
    s.strikerFoul = false;
    s.queenPottedThisTurn = false;
    s.coinPottedThisTurn = false;
}

void BoardScript::Start() {
    if (auto* g = engine::GameObject::FindIncludingInactive("UpdatesText")) popUpText = g->GetComponent<engine::Text>();
}

}  // namespace orvistar
