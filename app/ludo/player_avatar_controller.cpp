/*
 * Keeps a seat panel's skip markers, finishing badge and departure look in step with the seat's
 * state. Start sets the markers to green, and later changes to skipsCOunt reach the screen through
 * ForceUpdateSkipUI. A departure also touches the match controller, whose seat counts are lowered
 * before it checks whether the match should finish.
 */
#include "app/ludo/player_avatar_controller.h"

#include <string>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"

namespace orvistar {

using engine::GameObject;
using engine::Image;
using engine::Text;

// The bot flag is read from the name label, so the label must be filled before this runs, and the
// result replaces an earlier SetBot.
void PlayerAvatarController::Start() {
    isBot = NameText().find("_BOT") != std::string::npos;
    if (Skips) Skips->SetActive(true);
    skipsCOunt = 0;
    if (Skips) {
        for (int i = 0; i < 3 && i < Skips->childCount(); ++i) {
            GameObject* marker = Skips->GetChild(i);
            if (auto* image = marker->GetComponent<Image>()) image->color = kSkipLeft;
            marker->SetActive(true);
        }
    }
    auto& gm = GameManager::Instance();
    if ((gm.isLocalPLay || gm.isLocalMultiplayer) && Skips) Skips->SetActive(false);
}

void PlayerAvatarController::SetBot(bool bot) {
    isBot = bot;
    if (bot) skipsCOunt = 0;
}

void PlayerAvatarController::ForceUpdateSkipUI() {
    if (Skips) Skips->SetActive(skipsCOunt > 0);
    RedrawSkipMarkers();
}

// With skipsCOunt at 2, markers 0 and 1 turn red and marker 2 green; a count above 3 turns them
// all red.
void PlayerAvatarController::RedrawSkipMarkers() {
    if (!Skips) return;
    for (int i = 0; i < 3 && i < Skips->childCount(); ++i) {
        GameObject* marker = Skips->GetChild(i);
        if (auto* image = marker->GetComponent<Image>()) image->color = i < skipsCOunt ? kSkipMissed : kSkipLeft;
        marker->SetActive(true);
    }
}

void PlayerAvatarController::Hide() {
    if (Skips) Skips->SetActive(false);
}

void PlayerAvatarController::setPositionSprite(int place) {
    if (!Position) return;
    // The badge pictures start at place 1; a place without one shows no badge
    // rather than a picture of another place.
    if (place < 1 || place > static_cast<int>(PositionSprites.size()) || !PositionSprites[place - 1]) {
        engine::LogWarning("[SEAT] no badge for place " + std::to_string(place));
        Position->SetActive(false);
        return;
    }
    Position->SetActive(true);
    if (auto* image = Position->GetComponent<Image>()) image->SetSprite(PositionSprites[place - 1]);
}

void PlayerAvatarController::PlayerLeftRoom(bool won) {
    if (!finished) {
        if (PlayerLeftRoomAudio) PlayerLeftRoomAudio->Play();
        if (MainObject) MainObject->transform()->SetLocalScale({0.8f, 0.8f, 0});
        if (leftRoomObject) leftRoomObject->SetActive(true);
    }
    auto* gui = engine::FindObjectOfType<GameGUIController>();
    if (!gui) return;
    // A seat leaves the count of playing seats once: a finisher was already
    // taken off when it finished, and a second leave notice for the same
    // seat must not take it off again.
    if (!finished && !leftRoomCounted_) {
        // Set only once a controller is found, so a notice that arrives without one does not use
        // up the seat's single deduction.
        leftRoomCounted_ = true;
        if (gui->requiredToStart > 0) gui->requiredToStart -= 1;
        if (gui->ActivePlayersInRoom > 0) gui->ActivePlayersInRoom -= 1;
    }
    gui->CheckPlayersIfShouldFinishGame(won);
}

void PlayerAvatarController::RedrawScore() {
    if (ScoreText) ScoreText->SetText(std::to_string(Score));
}

std::string PlayerAvatarController::NameText() const {
    if (!Name) return {};
    if (auto* text = Name->GetComponent<Text>()) return text->text();
    return {};
}

}  // namespace orvistar
