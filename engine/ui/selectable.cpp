/*
 * Turns pointer and selection events into tinted visual states, and builds the click, on/off and
 * sliding controls on top of them. Event handlers only set flags; EvaluateAndTransition ranks the
 * flags into one state and starts a colour fade when that differs from the state last shown. A
 * toggle and its group call each other: the toggle marks itself on first, then the group switches
 * the rest off through the same setter. A slider funnels its value changes through one clamping
 * setter, then derives the fill and handle anchors from the normalized value.
 */
#include "engine/ui/selectable.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"

namespace engine {

// ---- Selectable ----

void Selectable::Awake() {
    UIBehaviour::Awake();
    // Skipped once SetTargetGraphic has been called, even with null, so a deliberate choice made
    // before Awake survives.
    if (!targetChosen_) targetGraphic_ = Ref<Graphic>(GetComponent<Graphic>());
}

void Selectable::OnEnable() {
    UIBehaviour::OnEnable();
    EvaluateAndTransition();
}

void Selectable::OnDisable() {
    UIBehaviour::OnDisable();
    pressed_ = hovered_ = false;
    // Gives up the selection only if the event system still points here, so disabling this object
    // does not clear a selection that has moved elsewhere.
    if (selected_ && EventSystem::current().currentSelectedGameObject() == gameObject())
        EventSystem::current().SetSelectedGameObject(nullptr);
    selected_ = false;
    // Called directly because EvaluateAndTransition returns early on a disabled component. The
    // tint is reset at once, and shown_ is set to match so the next enable compares against what
    // is really displayed.
    DoStateTransition(SelectionState::Normal, true);
    shown_ = SelectionState::Normal;
}

void Selectable::LateUpdate() { EvaluateAndTransition(); }

void Selectable::SetInteractable(bool value) {
    if (value == interactable_) return;
    interactable_ = value;
    // Only the press is dropped. hovered_ stays, so a pointer still resting here brings the
    // highlight back when the control is made interactable again.
    if (!value) pressed_ = false;
    if (!value && selected_ && EventSystem::current().currentSelectedGameObject() == gameObject())
        EventSystem::current().SetSelectedGameObject(nullptr);
    EvaluateAndTransition();
}

void Selectable::SetTargetGraphic(Graphic* g) {
    targetChosen_ = true;
    targetGraphic_ = Ref<Graphic>(g);
    // Forces the next evaluation to apply the tint even if the state is unchanged, since the new
    // graphic has not received it yet.
    shownOnce_ = false;
    EvaluateAndTransition();
}

bool Selectable::IsInteractable() const {
    return interactable_ && isActiveAndEnabled() && ui::GroupsInteractable(gameObject());
}

void Selectable::Select() {
    if (!IsInteractable()) return;
    EventSystem::current().SetSelectedGameObject(gameObject());
}

// The order of the checks is the priority: a control both selected and hovered shows Selected, and
// a press covers either until it is released.
Selectable::SelectionState Selectable::currentSelectionState() const {
    if (!IsInteractable()) return SelectionState::Disabled;
    if (pressed_) return SelectionState::Pressed;
    if (selected_) return SelectionState::Selected;
    if (hovered_) return SelectionState::Highlighted;
    return SelectionState::Normal;
}

void Selectable::EvaluateAndTransition() {
    if (!isActiveAndEnabled()) return;
    SelectionState s = currentSelectionState();
    // This makes the per-frame call from LateUpdate cheap and keeps a running fade from being
    // restarted. shownOnce_ lets the very first Normal state through, which would otherwise equal
    // the initial shown_.
    if (shownOnce_ && s == shown_) return;
    shown_ = s;
    shownOnce_ = true;
    DoStateTransition(s, false);
}

void Selectable::DoStateTransition(SelectionState state, bool instant) {
    if (transition != Transition::ColorTint) return;
    Graphic* g = targetGraphic();
    if (!g) return;
    Color c;
    switch (state) {
        case SelectionState::Normal: c = colors.normalColor; break;
        case SelectionState::Highlighted: c = colors.highlightedColor; break;
        case SelectionState::Pressed: c = colors.pressedColor; break;
        case SelectionState::Selected: c = colors.selectedColor; break;
        case SelectionState::Disabled: c = colors.disabledColor; break;
    }
    // The multiplier scales alpha too: a disabled alpha of 0.5 with a multiplier of 2 gives 1.
    float m = colors.colorMultiplier;
    g->CrossFadeColor({c.r * m, c.g * m, c.b * m, c.a * m}, instant ? 0 : colors.fadeDuration, true, true);
}

void Selectable::OnPointerDown(PointerEventData&) {
    if (!IsInteractable()) return;
    Ref<Selectable> self(this);
    Select();
    if (!self) return;  // a select or deselect handler destroyed it
    pressed_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerUp(PointerEventData&) {
    // Cleared without an interactable check, so a press that began before the control was disabled
    // cannot stay stuck.
    pressed_ = false;
    EvaluateAndTransition();
}

void Selectable::OnPointerEnter(PointerEventData&) {
    hovered_ = true;
    EvaluateAndTransition();
}

void Selectable::OnPointerExit(PointerEventData&) {
    hovered_ = false;
    EvaluateAndTransition();
}

void Selectable::OnSelect() {
    selected_ = true;
    EvaluateAndTransition();
}

void Selectable::OnDeselect() {
    selected_ = false;
    EvaluateAndTransition();
}

// ---- Button ----

void Button::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    onClick.Invoke();
}

// ---- Toggle ----

void Toggle::SetIsOn(bool value) { Set(value, true); }
void Toggle::SetIsOnWithoutNotify(bool value) { Set(value, false); }

void Toggle::Set(bool value, bool sendCallback) {
    if (isOn_ == value) return;
    isOn_ = value;
    ToggleGroup* g = group();
    if (g && g->isActiveAndEnabled() && IsActive()) {
        // Switching off is refused when it would leave the group with none on: isOn_ is already
        // false here, so AnyTogglesOn looks at the other toggles, and if they are off too this one
        // goes back on.
        if (isOn_ || (!g->AnyTogglesOn() && !g->allowSwitchOff)) {
            isOn_ = true;
            Ref<Toggle> self(this);
            g->NotifyToggleOn(this, sendCallback);
            if (!self) return;  // another toggle's handler destroyed this one
        }
    }
    PlayEffect();
    if (sendCallback) onValueChanged.Invoke(isOn_);
}

void Toggle::PlayEffect() {
    if (Graphic* g = graphic())
        g->CrossFadeAlpha(isOn_ ? 1.0f : 0.0f, toggleTransition == ToggleTransition::None ? 0 : 0.1f);
}

void Toggle::SetGraphic(Graphic* g) {
    graphic_ = Ref<Graphic>(g);
    PlayEffect();
}

void Toggle::SetGroup(ToggleGroup* g) {
    // Leaves the old group before joining the new one, so a toggle is not listed in both. An
    // inactive toggle registers later, in OnEnable.
    if (ToggleGroup* old = group()) old->UnregisterToggle(this);
    group_ = Ref<ToggleGroup>(g);
    if (g && IsActive()) {
        g->RegisterToggle(this);
        // A toggle that joins while on wins over the one already on in the group.
        if (isOn_) g->NotifyToggleOn(this);
    }
}

void Toggle::OnEnable() {
    Selectable::OnEnable();
    if (ToggleGroup* g = group()) g->RegisterToggle(this);
    PlayEffect();
}

void Toggle::OnDisable() {
    Selectable::OnDisable();
    if (ToggleGroup* g = group()) g->UnregisterToggle(this);
}

void Toggle::OnDestroy() {
    Selectable::OnDestroy();
    if (ToggleGroup* g = group()) g->UnregisterToggle(this);
}

void Toggle::OnPointerClick(PointerEventData&) {
    if (!IsActive() || !IsInteractable()) return;
    SetIsOn(!isOn_);
}

// ---- ToggleGroup ----

void ToggleGroup::RegisterToggle(Toggle* t) {
    // Duplicates are ignored because both SetGroup and OnEnable may register the same toggle.
    for (auto& r : toggles_)
        if (r.get() == t) return;
    toggles_.emplace_back(t);
}

void ToggleGroup::UnregisterToggle(Toggle* t) {
    std::erase_if(toggles_, [&](const Ref<Toggle>& r) { return !r || r.get() == t; });
}

// The toggle t must be registered and already on. Otherwise, without allowSwitchOff, the last
// other toggle would find none on in its Set and refuse to switch off.
void ToggleGroup::NotifyToggleOn(Toggle* t, bool sendCallback) {
    // Iterates over a copy because onValueChanged handlers may register or unregister toggles; the
    // Ref check skips those destroyed on the way.
    auto list = toggles_;
    for (auto& r : list) {
        Toggle* other = r.get();
        if (!other || other == t) continue;
        if (sendCallback)
            other->SetIsOn(false);
        else
            other->SetIsOnWithoutNotify(false);
    }
}

bool ToggleGroup::AnyTogglesOn() const {
    for (auto& r : toggles_)
        if (r && r->isOn()) return true;
    return false;
}

// Active here means on, not enabled. The result follows registration order, which decides what
// GetFirstActiveToggle returns.
std::vector<Toggle*> ToggleGroup::ActiveToggles() const {
    std::vector<Toggle*> out;
    for (auto& r : toggles_)
        if (r && r->isOn()) out.push_back(r.get());
    return out;
}

Toggle* ToggleGroup::GetFirstActiveToggle() const {
    auto on = ActiveToggles();
    return on.empty() ? nullptr : on.front();
}

void ToggleGroup::SetAllTogglesOff(bool sendCallback) {
    bool old = allowSwitchOff;
    // Lifted for the duration of the loop, or the last toggle on would refuse to switch off.
    allowSwitchOff = true;
    auto list = toggles_;
    for (auto& r : list) {
        if (!r) continue;
        if (sendCallback)
            r->SetIsOn(false);
        else
            r->SetIsOnWithoutNotify(false);
    }
    allowSwitchOff = old;
}

void ToggleGroup::EnsureValidState() {
    std::erase_if(toggles_, [](const Ref<Toggle>& r) { return !r; });
    if (!allowSwitchOff && !AnyTogglesOn() && !toggles_.empty()) {
        toggles_.front()->SetIsOn(true);
        // Repeated here because Set skips the group when the toggle or the group is inactive.
        NotifyToggleOn(toggles_.front().get());
    }
    // More than one on: keep the first.
    auto on = ActiveToggles();
    if (on.size() > 1) NotifyToggleOn(on.front());
}

void ToggleGroup::Start() { EnsureValidState(); }

// ---- Slider ----

float Slider::ClampValue(float v) const {
    float lo = std::min(minValue_, maxValue_), hi = std::max(minValue_, maxValue_);
    // NaN would pass through std::clamp unchanged and, never equal to value_, would notify on each
    // call. The bounds are sorted above because std::clamp needs lo <= hi.
    if (std::isnan(v)) v = lo;
    v = std::clamp(v, lo, hi);
    if (wholeNumbers_) v = std::round(v);
    return v;
}

void Slider::Set(float v, bool sendCallback) {
    float nv = ClampValue(v);
    if (nv == value_) return;
    value_ = nv;
    UpdateVisuals();
    if (sendCallback) onValueChanged.Invoke(nv);
}

void Slider::SetValue(float v) { Set(v, true); }
void Slider::SetValueWithoutNotify(float v) { Set(v, false); }

float Slider::normalizedValue() const {
    // Avoids dividing by zero on an empty range. A reversed range works: min 10, max 0, value 7.5
    // gives -2.5 / -10 = 0.25.
    if (minValue_ == maxValue_) return 0;
    return mathf::Clamp01((value_ - minValue_) / (maxValue_ - minValue_));
}

// Goes through SetValue, so rounding applies: on 0..10 with whole numbers, 0.26 becomes 2.6 and
// then 3.
void Slider::SetNormalizedValue(float v) { SetValue(minValue_ + (maxValue_ - minValue_) * mathf::Clamp01(v)); }

void Slider::SetMinValue(float v) {
    if (v == minValue_) return;
    minValue_ = v;
    Set(value_, true);
    // Needed even when the value survives the clamp, because Set then returns before drawing. The
    // same holds for the other bound: value 5 moves from 0.5 to 0.25 when the maximum goes from 10
    // to 20.
    UpdateVisuals();
}
void Slider::SetMaxValue(float v) {
    if (v == maxValue_) return;
    maxValue_ = v;
    Set(value_, true);
    UpdateVisuals();
}
void Slider::SetWholeNumbers(bool v) {
    if (v == wholeNumbers_) return;
    wholeNumbers_ = v;
    Set(value_, true);
    UpdateVisuals();
}
void Slider::SetDirection(Direction d) {
    direction_ = d;
    UpdateVisuals();
}

void Slider::SetFillRect(RectTransform* r) {
    fillRect_ = Ref<RectTransform>(r);
    UpdateVisuals();
}
void Slider::SetHandleRect(RectTransform* r) {
    handleRect_ = Ref<RectTransform>(r);
    UpdateVisuals();
}

void Slider::OnEnable() {
    Selectable::OnEnable();
    // Brings the stored value into range without notifying listeners; the visuals are refreshed
    // separately since an unchanged value makes Set return early.
    Set(value_, false);
    UpdateVisuals();
}

void Slider::UpdateVisuals() {
    float nv = normalizedValue();
    int ax = axis();
    if (RectTransform* fill = fillRect()) {
        Image* img = fill->gameObject()->GetComponent<Image>();
        if (img && img->type == Image::Type::Filled) {
            img->SetFillAmount(nv);
        } else {
            // Anchors are fractions of the parent. At 0.25 a left-to-right fill spans 0 to 0.25, a
            // reversed one 0.75 to 1; the other axis stays fully stretched.
            Vector2 amin{0, 0}, amax{1, 1};
            if (reverse())
                (ax == 0 ? amin.x : amin.y) = 1 - nv;
            else
                (ax == 0 ? amax.x : amax.y) = nv;
            fill->SetAnchors(amin, amax);
        }
    }
    if (RectTransform* handle = handleRect()) {
        Vector2 amin{0, 0}, amax{1, 1};
        // Both anchors on the sliding axis get the same fraction, so the handle is pinned to a
        // point there.
        float p = reverse() ? 1 - nv : nv;
        (ax == 0 ? amin.x : amin.y) = p;
        (ax == 0 ? amax.x : amax.y) = p;
        handle->SetAnchors(amin, amax);
    }
}

void Slider::UpdateDrag(const PointerEventData& eventData) {
    // Measures against the parent of the handle, else of the fill, because UpdateVisuals places
    // them by anchors within that parent. The slider's own rect is the last resort.
    RectTransform* area = nullptr;
    if (RectTransform* h = handleRect()) area = h->parentRect();
    if (!area)
        if (RectTransform* f = fillRect()) area = f->parentRect();
    if (!area) area = rectTransform();
    Vector2 local;
    if (!RectTransformUtility::ScreenPointToLocalPointInRectangle(area, eventData.position, local)) return;
    Rect r = area->rect();
    int ax = axis();
    float size = ax == 0 ? r.width : r.height;
    if (size <= 0) return;
    // Subtracting the rect's origin makes the result independent of the pivot: with x -50, width
    // 200 and a local x of 0, t is 50 / 200 = 0.25, or 0.75 after reversal.
    float t = mathf::Clamp01(((ax == 0 ? local.x - r.x : local.y - r.y)) / size);
    SetNormalizedValue(reverse() ? 1 - t : t);
}

void Slider::OnPointerDown(PointerEventData& eventData) {
    Selectable::OnPointerDown(eventData);
    if (!IsInteractable()) return;
    UpdateDrag(eventData);
}

void Slider::OnDrag(PointerEventData& eventData) {
    if (!IsInteractable()) return;
    UpdateDrag(eventData);
}

// Lets a drag start without first covering the threshold distance, so the handle follows small
// movements.
void Slider::OnInitializePotentialDrag(PointerEventData& eventData) { eventData.useDragThreshold = false; }

}  // namespace engine
