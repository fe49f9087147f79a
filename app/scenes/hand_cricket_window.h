#pragma once
// The hand-cricket part of scene "Home": the window Home's Hand Cricket card
// opens (contest and league tabs, the entry confirmation, the search
// countdown and matchmaking panel), the league details screen, and the
// full-page match screen with its result window. The controller sits on an
// object of its own that stays active, so a search or a match goes on
// whichever window is shown.
namespace engine {
class GameObject;
}

namespace orvistar {

class HandCricketController;
class Cricket_Contest;
class CricketLeague;
class MatchDetails;

struct HandCricketObjects {
    engine::GameObject* window = nullptr;  // what Home's card opens
    HandCricketController* controller = nullptr;
    Cricket_Contest* contests = nullptr;
    CricketLeague* leagues = nullptr;
    MatchDetails* details = nullptr;
};

// Builds the window, the league details and the match screen on `page`;
// `lowBalance` is the scene's insufficient-balance popup.
HandCricketObjects BuildHandCricket(engine::GameObject* page, engine::GameObject* lowBalance);
// Puts the match screen, league details, confirmation and search display
// over whatever the scene built after them.
void RaiseHandCricketLayers(const HandCricketObjects& objects);

}  // namespace orvistar
