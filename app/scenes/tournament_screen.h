#pragma once
// The tournament screen of scene "Home", a full page in the screens layer:
// the header with BACK, the three tabs, the list of tournament cards (title,
// prize pool, entry fee, first prize, rounds, countdown, fill bar, spots,
// JOIN or DETAILS), the join confirmation, the message popup, and the
// details window with its countdown, prizes, players and play button.
namespace engine {
class GameObject;
}

namespace orvistar {

class TournamentController;

struct TournamentScreenObjects {
    engine::GameObject* screen = nullptr;  // hidden until opened
    TournamentController* controller = nullptr;
};

TournamentScreenObjects BuildTournamentScreen(engine::GameObject* layer);

}  // namespace orvistar
