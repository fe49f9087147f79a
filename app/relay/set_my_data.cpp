/*
 * Fills the player's side of the search panel and blanks the opponent's side, skipping references
 * that are not set.
 */
#include "app/relay/set_my_data.h"

#include "app/ludo/game_manager.h"
#include "app/relay/control_avatars.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

void SetMyData::MatchPlayer() {
    auto& gm = GameManager::Instance();
    // Without an avatarMy the image keeps the sprite it already shows, unlike the opponent images
    // below, which are cleared.
    if (auto* image = avatar.get(); image && gm.avatarMy) image->SetSprite(gm.avatarMy);
    if (auto* text = playerName.get()) text->SetText(engine::Prefs::GetString("N"));
    for (auto& slot : opponentAvatars)
        if (auto* image = slot.get()) image->SetSprite(nullptr);
    for (auto& slot : opponentNames)
        if (auto* text = slot.get()) text->SetText("");
    if (auto* panel = controlAvatars.get()) panel->Reset();
}

void SetMyData::setBackButton(bool active) {
    if (backButton) backButton->SetActive(active);
}

}  // namespace orvistar
