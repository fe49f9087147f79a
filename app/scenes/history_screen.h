#pragma once
// The history screen of scene "Home": a full page in the screens layer with
// three tabs (games, deposits, withdrawals), one list each, and the game
// detail popup. OpenHistoryScreen shows it on the games tab; a tab reloads
// its list, and a later opening reloads the games.
#include "engine/core/object.h"

namespace orvistar {

class HistoryController;

struct HistoryScreenObjects {
    HistoryController* controller = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* popup = nullptr;
};

inline constexpr const char* kHistoryScreenName = "HistoryScreen";

// Builds the screen, hidden, into `layer`.
HistoryScreenObjects BuildHistoryScreen(engine::GameObject* layer);

// Shows the history screen of the loaded Home scene; false when there is none.
bool OpenHistoryScreen();

}  // namespace orvistar
