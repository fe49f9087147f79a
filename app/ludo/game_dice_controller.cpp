/*
 * Carries a tap to the room-server side and shows the value that comes back. RollDice goes to the
 * registered adapter, or to the room client's direct roll when there is none. RollDiceStart keeps
 * the value in `steps` and plays the animation, whose finish event reaches SetDiceValue through
 * DiceController2. SetDiceValue then shows the face and reports to the adapter. Arming is held in
 * the scene objects themselves (button, shadow, arrow), not in a flag.
 */
#include "app/ludo/game_dice_controller.h"

#include <algorithm>
#include <string>

#include "app/ludo/board_adapter_port.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {
namespace {

// Overlay and arrow never catch a tap, so a tap on them reaches the button.
void IgnoreTaps(engine::GameObject* object, const engine::GameObject* self) {
    // The dice's own object is skipped: switching off its graphics would take the button's taps
    // away too.
    if (!object || object == self) return;
    for (auto* graphic : object->GetComponentsInChildren<engine::Graphic>(true)) graphic->raycastTarget = false;
}

}  // namespace

DiceVibration& DiceVibration::Current() { return engine::Runtime::Current().State<DiceVibration>(); }

void DiceVibration::Once() {
    auto& v = Current();
    ++v.requests;
    if (v.vibrate) v.vibrate();
}

// ---- GameDiceController ----

void GameDiceController::Awake() {
    button = GetComponent<engine::Button>();
    Controller();
    if (button) {
        // Removing by name first keeps one RollDice listener if Awake runs again, so one tap sends
        // one roll.
        button->onClick.RemoveListener(std::string_view("RollDice"));
        button->onClick.AddListener([this] { RollDice(); }, "RollDice");
        button->SetInteractable(false);
    }
    IgnoreTaps(notInteractable.get(), gameObject());
    IgnoreTaps(arrowObject.get(), gameObject());
}

engine::Button* GameDiceController::FindButton() {
    // Looked up on demand, so the dice can be armed or disarmed before its Awake has run.
    if (!button) button = GetComponent<engine::Button>();
    return button.get();
}

LudoGameController* GameDiceController::Controller() {
    if (!controller && LudoController) controller = LudoController->GetComponent<LudoGameController>();
    return controller.get();
}

void GameDiceController::SetInputEnabled(bool enabled) {
    if (notInteractable) notInteractable->SetActive(!enabled);
    if (auto* b = FindButton()) b->SetInteractable(enabled);
    if (arrowObject) arrowObject->SetActive(enabled);
}

bool GameDiceController::InputEnabled() {
    // Armed needs the button on and the shadow off. DisableDiceShadow alone therefore does not arm
    // the dice.
    auto* b = FindButton();
    return b && b->interactable() && (!notInteractable || !notInteractable->activeSelf());
}

void GameDiceController::EnableShot() {
    if (!GameManager::Instance().currentPlayer) return;
    // Read before SetInputEnabled changes it; read afterwards, a repeated call could not be told
    // from a fresh arming, and sound and vibration would be wrong.
    const bool wasArmed = InputEnabled();
    SetInputEnabled(true);
    if (wasArmed) return;
    engine::Log("\xE2\x9C\x85 EnableShot armed the dice: " + gameObject()->name());
    // A "VIB" that was never stored reads as 0, so vibration is on by default.
    if (engine::Prefs::GetInt("VIB", 0) == 0) DiceVibration::Once();
    if (auto* board = Controller())
        if (auto* gui = board->gUIController.get())
            if (auto* myTurn = gui->myTurnSource.get()) {
                myTurn->Stop();
                myTurn->Play();
            }
}

void GameDiceController::DisableShot() { SetInputEnabled(false); }

void GameDiceController::EnableDiceShadow() { SetInputEnabled(false); }

void GameDiceController::DisableDiceShadow() {
    if (notInteractable) notInteractable->SetActive(false);
}

void GameDiceController::RollDice() {
    if (auto* adapter = CurrentBoardAdapter()) {
        adapter->RequestRoll();
        return;
    }
    if (!SendRollWithoutAdapter()) engine::LogError("[COLYSEUS] dice tapped but no room-server client is available.");
}

void GameDiceController::RollDiceStart(int value) {
    if (auto* rollSound = GetComponent<engine::AudioSource>()) rollSound->Play();
    // Stored before the animation starts, because SetDiceValue takes no argument and reads the
    // value from here.
    steps = value;
    if (diceValueObject) diceValueObject->SetActive(false);
    engine::Animator* animator = nullptr;
    if (diceAnim) {
        diceAnim->SetActive(true);
        animator = diceAnim->GetComponent<engine::Animator>();
    }
    if (!animator || !animator->FindState(kRollState)) {
        // Without the animation the face is shown at once, so the adapter
        // still hears that the roll has been shown.
        engine::LogWarning("[DICE] no roll animation on " + gameObject()->name() + "; showing the face at once.");
        SetDiceValue();
        return;
    }
    animator->Play(kRollState);
}

void GameDiceController::SetDiceValue() {
    if (auto* face = diceValueObject.get()) {
        const int count = static_cast<int>(diceValueSprites.size());
        if (count > 0) {
            int shown = steps;
            // With six sprites, a value of 7 shows face 6 and a value of 0 shows face 1. The count
            // is above zero here, which std::clamp needs for a valid range.
            if (steps < 1 || steps > count) {
                shown = std::clamp(steps, 1, count);
                engine::LogError("[DICE] value " + std::to_string(steps) + " has no face on " + gameObject()->name() +
                                 "; showing " + std::to_string(shown) + ".");
            }
            if (auto* image = face->GetComponent<engine::Image>()) image->SetSprite(diceValueSprites[shown - 1]);
        }
        face->SetActive(true);
    }
    if (diceAnim) diceAnim->SetActive(false);
    // Turning the button off makes InputEnabled false, so EnableShot for an extra roll counts as a
    // fresh arming and plays its sound again.
    if (auto* b = FindButton()) b->SetInteractable(false);
    // The roller's ring refills: the time to choose a pawn starts now, also
    // after an extra roll, whose ring stayed paused by the previous move.
    if (auto* board = Controller())
        if (auto* gui = board->gUIController.get()) gui->restartTimer();
    // Told last, when the face is already visible and the ring restarted, so whatever the adapter
    // does next starts from a finished roll.
    if (auto* adapter = CurrentBoardAdapter()) adapter->OnDiceAnimationCompleted();
}

// ---- DiceController2 ----

void DiceController2::Awake() {
    auto* animator = GetComponent<engine::Animator>();
    if (!animator) return;
    engine::Ref<DiceController2> self(this);
    // The handler checks its reference first, so an event that arrives after this component is
    // gone does nothing.
    animator->SetHandler(kFinishEvent, [self] {
        if (self) self->FinishAnim();
    });
}

void DiceController2::FinishAnim() {
    if (!mainDice) return;
    if (auto* dice = mainDice->GetComponent<GameDiceController>()) dice->SetDiceValue();
}

}  // namespace orvistar
