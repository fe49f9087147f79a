#pragma once
// Prepares the matchmaking panel for a search: the player's avatar and name,
// then the panel's reset (ControlAvatars::Reset). The back button is the
// search screens' cancel; they show it while their search runs. It never
// shows or hides the panel itself.
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class ControlAvatars;

class SetMyData : public engine::Component {
public:
    engine::Ref<engine::Image> avatar;
    // The player's name (`name` is the component's object name).
    engine::Ref<engine::Text> playerName;
    engine::Ref<engine::GameObject> matchCanvas;  // not used by code
    engine::Ref<ControlAvatars> controlAvatars;
    engine::Ref<engine::GameObject> backButton;  // may be missing
    // A panel without ControlAvatars shows its opponent here; emptied by MatchPlayer.
    std::vector<engine::Ref<engine::Image>> opponentAvatars;
    std::vector<engine::Ref<engine::Text>> opponentNames;

    // The player's avatar (GameManager.avatarMy when set) and name
    // (preference "N"), the plain opponent slots emptied, then the panel's reset.
    void MatchPlayer();
    void setBackButton(bool active);
};

}  // namespace orvistar
