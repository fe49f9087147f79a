#include "app/screens/player_info_controller.h"

#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

void PlayerInfoController::Start() {
    if (!defaultAvatar && avatar)
        if (auto* image = avatar->GetComponent<engine::Image>()) defaultAvatar = image->sprite();
}

void PlayerInfoController::ShowPlayerInfo(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                                          MyPlayerData* /*data*/) {
    if (editProfileButton) editProfileButton->SetActive(false);
    if (addFriendButton) addFriendButton->SetActive(true);
    // The window shows the player whose avatar was tapped, never the one
    // shown the time before.
    if (playername) playername->SetText(name);
    if (avatar)
        if (auto* image = avatar->GetComponent<engine::Image>())
            image->SetSprite(avatarSprite ? std::move(avatarSprite) : defaultAvatar);
    if (window) window->SetActive(true);
}

void PlayerInfoController::logout() {
    if (auto* relay = CurrentRelayClient()) {
        relay->switchUser();
        return;
    }
    engine::LogWarning("[LOGOUT] No relay client; logging out locally.");
    LogOutWithoutRelayClient();
}

void LogOutWithoutRelayClient() {
    auto& gm = GameManager::Instance();
    gm.avatarMy = nullptr;
    gm.logged = false;
    gm.resetAllData();
    engine::Prefs::DeleteAll();
    engine::Prefs::Save();
    engine::SceneManager::LoadScene("LoginSplash");
}

}  // namespace orvistar
