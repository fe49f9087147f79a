#pragma once
// A seat's dice: the roll button, the turn marker and the roll animation.
// The dice never picks a number: a tap asks the room-server adapter for a
// roll, the server's value starts the animation (RollDiceStart), and the
// animation's end shows the face and tells the adapter (SetDiceValue).
#include <functional>
#include <memory>
#include <vector>

#include "engine/core/object.h"
#include "engine/graphics/texture.h"

namespace engine {
class Button;
}

namespace orvistar {

class LudoGameController;

class GameDiceController : public engine::Component {
public:
    static constexpr const char* kRollState = "RollDiceAnimation";

    std::vector<std::shared_ptr<engine::Sprite>> diceValueSprites;  // faces 1..6 in order
    engine::Ref<engine::GameObject> diceValueObject;  // the still face (an image)
    engine::Ref<engine::GameObject> diceAnim;  // the rolling animation (an animator)
    engine::Ref<engine::GameObject> arrowObject;  // shown while armed
    engine::Ref<engine::GameObject> notInteractable;  // the shadow, shown while not armed
    engine::Ref<engine::GameObject> LudoController;  // carries the board controller
    engine::Ref<LudoGameController> controller;
    engine::Ref<engine::Button> button;
    int steps = 0;  // the value being shown

    void SetInputEnabled(bool enabled);
    bool InputEnabled();
    // Arms the dice for the local player's roll (arrow, button, vibration,
    // "my turn" sound); does nothing more when it is already armed.
    void EnableShot();
    void DisableShot();
    void EnableDiceShadow();
    void DisableDiceShadow();
    // Tap handler.
    void RollDice();
    // Starts the roll animation for the server's value.
    void RollDiceStart(int value);
    // End of the animation: the face, button off, the adapter told.
    void SetDiceValue();

    void Awake() override;

private:
    engine::Button* FindButton();
    LudoGameController* Controller();
};

// On the animation object: the animation's end event "FinishAnim" comes
// here and goes on to the dice on `mainDice`.
class DiceController2 : public engine::Component {
public:
    static constexpr const char* kFinishEvent = "FinishAnim";

    engine::Ref<engine::GameObject> mainDice;

    void FinishAnim();
    // Binds the animator's "FinishAnim" event on this object to FinishAnim.
    void Awake() override;
};

// The device's vibrator as the dice uses it, per runtime. The platform
// layer installs the real one in `vibrate`; until then a request is only
// counted.
struct DiceVibration {
    std::function<void()> vibrate;
    int requests = 0;

    static DiceVibration& Current();
    static void Once();
};

}  // namespace orvistar
