#pragma once
// The player's side of the matchmaking panel: the player's avatar and name,
// the opponent slots (emptied before a search) and the back button. It
// never shows or hides the panel itself.
#include <vector>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class SetMyData : public engine::Component {
public:
    engine::Ref<engine::Image> avatar;
    engine::Ref<engine::Text> playerName;
    std::vector<engine::Ref<engine::Image>> opponentAvatars;
    std::vector<engine::Ref<engine::Text>> opponentNames;
    engine::Ref<engine::GameObject> backButton;  // may be missing

    // The player's avatar (GameManager.avatarMy when set) and name
    // (preference "N"); opponent slots reset to empty.
    void MatchPlayer();
    void setBackButton(bool active);
};

}  // namespace orvistar
