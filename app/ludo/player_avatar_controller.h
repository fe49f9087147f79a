#pragma once
// The seat panel of the Ludo board: name, avatar, score, three skip markers,
// finishing-place badge, crown and the look of a player who left the room.
// It only shows what the server and the match controller tell it.
#include <memory>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class PlayerAvatarController : public engine::Component {
public:
    // ---- scene references ----
    engine::Ref<engine::GameObject> Name;  // carries a Text
    engine::Ref<engine::GameObject> Avatar;  // carries an Image
    engine::Ref<engine::Text> ScoreText;
    engine::Ref<engine::GameObject> Skips;  // children 0..2 are the markers, each with an Image
    engine::Ref<engine::GameObject> Crown;
    engine::Ref<engine::GameObject> Position;  // carries an Image
    std::vector<std::shared_ptr<engine::Sprite>> PositionSprites;  // places 1, 2, ... in order
    engine::Ref<engine::GameObject> MainObject;
    engine::Ref<engine::GameObject> leftRoomObject;
    engine::Ref<engine::AudioSource> PlayerLeftRoomAudio;

    // ---- state ----
    int Score = 0;
    int skipsCOunt = -1;  // 0 once the panel has started
    bool isBot = false;
    bool Active = true;
    bool finished = false;

    static constexpr engine::Color kSkipMissed{1, 0, 0, 1};
    static constexpr engine::Color kSkipLeft{0, 1, 0, 1};

    void Start() override;

    void SetBot(bool bot);
    // Shows the markers' holder only while a turn has been missed, then redraws them.
    void ForceUpdateSkipUI();
    void Hide();
    // Badge of the finishing place (1 for the first). A place without a
    // badge picture hides the badge and logs a warning.
    void setPositionSprite(int place);
    // The player left the room: the panel shrinks and shows the left marker
    // (unless the seat had already finished); the match controller is asked
    // whether the match should end.
    void PlayerLeftRoom(bool won);

    // Writes Score into ScoreText.
    void RedrawScore();
    // The name label's text ("" without one).
    std::string NameText() const;
    // Whether PlayerLeftRoom has lowered the match controller's counts for this seat.
    bool leftRoomCounted() const { return leftRoomCounted_; }

private:
    void RedrawSkipMarkers();
    bool leftRoomCounted_ = false;
};

}  // namespace orvistar
