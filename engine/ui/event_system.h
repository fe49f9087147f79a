#pragma once
// The current runtime's event system: which object is selected (the input
// field that receives typing), whether pointer and key events are routed at
// all, and whether the pointer is over the UI. The router that feeds it is
// engine/input/input.h.
#include "engine/core/object.h"

namespace engine {

class EventSystem {
public:
    static EventSystem& current();

    // Off: pointer, key and text events reach no component (polling still works).
    bool enabled = true;
    // Pixels the pointer must move before a press becomes a drag.
    float pixelDragThreshold = 10;

    GameObject* currentSelectedGameObject() const { return selected_.get(); }
    // Deselects the old object (IDeselectHandler), then selects the new one
    // (ISelectHandler). Null clears the selection.
    void SetSelectedGameObject(GameObject* go);
    bool alreadySelecting() const { return selecting_; }

    // Whether the primary pointer is down or was last seen over a raycast target.
    bool IsPointerOverGameObject() const { return pointerOver_.get() != nullptr; }
    GameObject* pointerOverObject() const { return pointerOver_.get(); }
    // Set by the input router.
    void SetPointerOver(GameObject* go) { pointerOver_ = Ref<GameObject>(go); }

private:
    Ref<GameObject> selected_;
    Ref<GameObject> pointerOver_;
    bool selecting_ = false;
};

}  // namespace engine
