#pragma once
// The challenge screen of scene "Home", a full page in the screens layer:
// the header with BACK, the form (game mode, entry fee, the win amount it
// gives, DROP CHALLENGE), the list of open challenges, the message popup and
// the accepted-challenge popup.
namespace engine {
class GameObject;
}

namespace orvistar {

class ChallangeManager;

struct ChallengeScreenObjects {
    engine::GameObject* screen = nullptr;  // hidden until opened
    ChallangeManager* manager = nullptr;
    engine::GameObject* acceptedPopup = nullptr;
};

ChallengeScreenObjects BuildChallengeScreen(engine::GameObject* layer);

}  // namespace orvistar
