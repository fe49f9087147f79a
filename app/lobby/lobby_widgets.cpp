/*
 * Ties small lobby controls to their effects: sharing a text, showing a keypad on selection and
 * running a timed spin. The input listener subscribes in Start, while the spin runs as a coroutine
 * on its button.
 */
#include "app/lobby/lobby_widgets.h"

#include "engine/anim/animator.h"
#include "engine/core/log.h"
#include "engine/ui/input_field.h"
#include "platform/share_sheet.h"

namespace orvistar {

void ShareController::ShareString(const std::string& textToShare) {
    platform::CurrentShareSheet().Share({.text = textToShare, .subject = kChooserTitle, .image = nullptr});
}

void InputFieldFocusListener::Start() {
    auto* field = GetComponent<engine::InputField>();
    if (!field) {
        engine::LogWarning("[INPUT] InputFieldFocusListener without an input field on " + gameObject()->name());
        return;
    }
    // The handlers hold a Ref instead of a bare `this`, so an event that arrives after the
    // listener is gone does nothing.
    engine::Ref<InputFieldFocusListener> self(this);
    select_ = field->onSelect.Subscribe([self](std::string) {
        if (self) self->OnSelect();
    });
    deselect_ = field->onDeselect.Subscribe([self](std::string) {
        if (self) self->OnDeselect();
    });
}

void InputFieldFocusListener::OnSelect() {
    if (keyboard) keyboard->SetActive(true);
    engine::Log("Input Field selected!");
}

void InputFieldFocusListener::OnDeselect() { engine::Log("Input Field deselected!"); }

void SpinButton::OnClick() { StartCoroutine(Spin()); }

engine::Routine SpinButton::Spin() {
    if (animation) animation->SetActive(true);
    // Both objects are optional: without an animator the spin still shows and hides `animation`.
    if (anim)
        if (auto* animator = anim->GetComponent<engine::Animator>()) animator->Play("Spin");
    co_await engine::WaitForSeconds(kSpinSeconds);
    if (animation) animation->SetActive(false);
}

}  // namespace orvistar
