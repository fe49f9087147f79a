#pragma once
// The leaderboard screen of scene "Home": a panel "Leaderboard" in the
// screens layer below Home's top bar (which stays shown with it), with the
// heading, the refresh button, the achievement banner, the podium and the
// live feed. OpenLeaderboardScreen shows it, and each showing fetches.
#include "engine/core/object.h"

namespace orvistar {

class LeaderboardData;

struct LeaderboardScreenObjects {
    LeaderboardData* controller = nullptr;
    engine::GameObject* panel = nullptr;
};

inline constexpr const char* kLeaderboardScreenName = "Leaderboard";

// Builds the screen, hidden, into `layer`; `topBar` and `homeRoot` drive the
// shared top bar's rule (either may be null).
LeaderboardScreenObjects BuildLeaderboardScreen(engine::GameObject* layer, engine::GameObject* topBar,
                                                engine::GameObject* homeRoot);

// Shows the leaderboard of the loaded Home scene; false when there is none.
bool OpenLeaderboardScreen();

}  // namespace orvistar
