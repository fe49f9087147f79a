#pragma once
// The player-info panel in its two uses: the window the Ludo match opens
// when an opponent's avatar is tapped, and the own-profile panel with the
// player's statistics, bank status, editable name, e-mail and phone, the
// profile update and log-out.
//
// The statistics come as the Home data strings: index 1 games played, 3
// one-against-one wins, 4 one-against-three wins, 5 games counted for the
// win rate. A missing entry, "null" or any text that is not a whole number
// counts as 0; the shown texts are as received. The profile update is a
// form post to "api/player/updateprofile" with the bearer. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ludo/match_adapter_port.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"

namespace orvistar {

class PlayerInfoController : public engine::Component, public IPlayerInfoView {
public:
    static constexpr std::string_view UpdatePath = "api/player/updateprofile";
    static constexpr std::string_view FillAllDetails = "Please fill all details";
    static constexpr std::string_view NoBank = "Please fill your bank details";
    static constexpr engine::Color Verified{0, 1, 0, 1};
    static constexpr engine::Color Unverified{1, 0, 0, 1};
    static constexpr int UpdateTimeoutSeconds = 15;

    engine::Ref<engine::GameObject> window;
    engine::Ref<engine::GameObject> AlertDialog;
    engine::Ref<engine::Text> alertdialogtext;
    engine::Ref<engine::GameObject> avatar;  // carries an Image
    std::shared_ptr<engine::Sprite> defaultAvatar;  // the avatar image as the scene set it
    engine::Ref<engine::Text> playername;
    engine::Ref<engine::Text> playername2;
    engine::Ref<engine::Text> bank_ac_no;
    engine::Ref<engine::Text> bankstatustext;
    engine::Ref<engine::InputField> username, useremail, userphone;
    // Each value object carries a text.
    engine::Ref<engine::GameObject> GamesPlayedValue, GamesWonValue, WinRateValue, TwoPlayerWinsValue,
        FourPlayerWinsValue;
    engine::Ref<engine::GameObject> FourPlayerWinsText;
    engine::Ref<engine::GameObject> addFriendButton;
    engine::Ref<engine::GameObject> editProfileButton;

    // Opens the window for another player: no edit button, an add-friend
    // button, and that player's name and avatar (the default avatar when
    // the player has none). `data` is not shown.
    void ShowPlayerInfo(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                        MyPlayerData* data) override;
    // Fills the own-profile panel from the Home data strings.
    void FillProfileData(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                         const std::vector<std::string>& data);
    void UpdateProfile();
    // Log-out button: the relay client ends the session and returns to the
    // sign-in splash.
    void logout();

    // An account number of 8 or more characters keeps its first 3 and last
    // 4, the others shown as "X".
    static std::string MaskAccount(std::string_view number);
    // Whole number of a statistics string; 0 for "null", empty or anything else.
    static int StatValue(std::string_view text);
    // wins ÷ games × 100 rounded half to even, with "%"; "0%" when either is 0.
    static std::string WinRate(int wins, int games);

    void Start() override;
    void Update() override;

private:
    engine::Routine PostUpdate(std::string name, std::string email, std::string phone);
    void Alert(const std::string& message);
};

// What log-out does while no relay client exists: the session's
// preferences are deleted, the match state is reset and the sign-in splash loads.
void LogOutWithoutRelayClient();

}  // namespace orvistar
