#pragma once
// The small widgets of the lobby screens: a share button for a text, the
// keypad that shows when an input field is selected, and a button that
// plays a two-second spin.
#include <string>

#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"

namespace orvistar {

// Opens the system share chooser ("Share Via") for a text.
class ShareController : public engine::Component {
public:
    static constexpr const char* kChooserTitle = "Share Via";
    void ShareString(const std::string& textToShare);
};

// Sits on an input field: selecting it shows `keyboard`; deselecting it
// leaves the keypad as it is.
class InputFieldFocusListener : public engine::Component {
public:
    engine::Ref<engine::GameObject> keyboard;

    void OnSelect();
    void OnDeselect();

    void Start() override;

private:
    engine::Subscription select_, deselect_;
};

// OnClick shows `animation`, plays the "Spin" state of the animator on
// `anim` and hides `animation` 2 s after that click.
class SpinButton : public engine::Component {
public:
    static constexpr double kSpinSeconds = 2;
    engine::Ref<engine::GameObject> anim;
    engine::Ref<engine::GameObject> animation;

    void OnClick();
    engine::Routine Spin();
};

}  // namespace orvistar
