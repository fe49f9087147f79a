#pragma once
// The player-info panel as the Ludo match and the profile screen use it:
// the window that opens when an opponent's avatar is tapped, and the log-out
// button of the profile.
#include <memory>
#include <string>

#include "app/ludo/match_adapter_port.h"
#include "engine/core/object.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class PlayerInfoController : public engine::Component, public IPlayerInfoView {
public:
    engine::Ref<engine::GameObject> window;
    engine::Ref<engine::GameObject> avatar;  // carries an Image
    engine::Ref<engine::Text> playername;
    engine::Ref<engine::GameObject> addFriendButton;
    engine::Ref<engine::GameObject> editProfileButton;
    std::shared_ptr<engine::Sprite> defaultAvatar;  // the avatar image as the scene set it

    // Opens the window for another player: no edit button, an add-friend
    // button, and that player's name and avatar (the default avatar when
    // the player has none). `data` is not shown.
    void ShowPlayerInfo(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                        MyPlayerData* data) override;
    // Log-out button: the relay client ends the session and returns to the
    // sign-in splash.
    void logout();

    void Start() override;
};

// What log-out does while no relay client exists: the session's
// preferences are deleted, the match state is reset and the sign-in splash loads.
void LogOutWithoutRelayClient();

}  // namespace orvistar
