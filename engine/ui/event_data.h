#pragma once
// What the input router (engine/input/input.h) hands to components: pointer
// event data, keys, and the handler interfaces a component implements to
// receive pointer, drag, selection and keyboard events.
//
// A component receives an event when it implements the interface, is
// enabled and its object is active. Events go to the first object, walking
// up from the one hit, that has a handler for them (ExecuteEvents::GetEventHandler).
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

namespace engine {

enum class KeyCode {
    None,
    Escape,  // also the phone's Back key
    Return,
    KeypadEnter,
    Backspace,
    Delete,
    Tab,
    LeftArrow,
    RightArrow,
    UpArrow,
    DownArrow,
    Home,
    End,
    Space,
    LeftShift,
    RightShift,
    LeftControl,
    RightControl,
    A,
    C,
    V,
    X,
    Z,
    Alpha0,
    Alpha1,
    Alpha2,
    Alpha3,
    Alpha4,
    Alpha5,
    Alpha6,
    Alpha7,
    Alpha8,
    Alpha9,
    F1,
    F2,
    F3,
    F4,
    F5,
    F6,
    F7,
    F8,
    F9,
    F10,
    F11,
    F12,
    Count
};

// The raycast result a pointer event carries.
struct RaycastResult {
    GameObject* gameObject = nullptr;  // the graphic's object that was hit
    Vector2 screenPosition;
    int depth = 0;  // draw position, higher is on top
    bool isValid() const { return gameObject != nullptr; }
};

struct PointerEventData {
    int pointerId = 0;
    Vector2 position;  // screen pixels, origin bottom-left, y up
    Vector2 delta;  // since the last event of this pointer
    Vector2 pressPosition;  // where the pointer went down
    Vector2 scrollDelta;  // wheel, for IScrollHandler
    RaycastResult pointerCurrentRaycast;
    RaycastResult pointerPressRaycast;
    GameObject* pointerEnter = nullptr;
    GameObject* pointerPress = nullptr;  // receives up and click
    GameObject* rawPointerPress = nullptr;  // the object hit at press, handler or not
    GameObject* pointerDrag = nullptr;  // receives drag events
    bool eligibleForClick = false;
    bool dragging = false;
    bool useDragThreshold = true;
    int clickCount = 0;
    double clickTime = 0;
    bool used = false;
    void Use() { used = true; }
};

// ---- handler interfaces ----

struct IEventSystemHandler {
    virtual ~IEventSystemHandler() = default;
};
struct IPointerDownHandler : virtual IEventSystemHandler {
    virtual void OnPointerDown(PointerEventData& eventData) = 0;
};
struct IPointerUpHandler : virtual IEventSystemHandler {
    virtual void OnPointerUp(PointerEventData& eventData) = 0;
};
struct IPointerClickHandler : virtual IEventSystemHandler {
    virtual void OnPointerClick(PointerEventData& eventData) = 0;
};
struct IPointerEnterHandler : virtual IEventSystemHandler {
    virtual void OnPointerEnter(PointerEventData& eventData) = 0;
};
struct IPointerExitHandler : virtual IEventSystemHandler {
    virtual void OnPointerExit(PointerEventData& eventData) = 0;
};
struct IInitializePotentialDragHandler : virtual IEventSystemHandler {
    virtual void OnInitializePotentialDrag(PointerEventData& eventData) = 0;
};
struct IBeginDragHandler : virtual IEventSystemHandler {
    virtual void OnBeginDrag(PointerEventData& eventData) = 0;
};
struct IDragHandler : virtual IEventSystemHandler {
    virtual void OnDrag(PointerEventData& eventData) = 0;
};
struct IEndDragHandler : virtual IEventSystemHandler {
    virtual void OnEndDrag(PointerEventData& eventData) = 0;
};
struct IScrollHandler : virtual IEventSystemHandler {
    virtual void OnScroll(PointerEventData& eventData) = 0;
};
struct ISelectHandler : virtual IEventSystemHandler {
    virtual void OnSelect() = 0;
};
struct IDeselectHandler : virtual IEventSystemHandler {
    virtual void OnDeselect() = 0;
};
// Keyboard input for the selected object (input fields).
struct ITextInputHandler : virtual IEventSystemHandler {
    virtual void OnTextInput(std::string_view utf8) = 0;
    virtual void OnKeyDown(KeyCode key) = 0;
};

namespace ExecuteEvents {

// The enabled components of `go` implementing T, in component order.
template <class T>
std::vector<T*> HandlersOn(GameObject* go) {
    std::vector<T*> out;
    if (!go || !go->activeInHierarchy() || go->isDestroying()) return out;
    for (const auto& c : go->components()) {
        if (c->isDestroying() || !c->enabled()) continue;
        if (auto* h = dynamic_cast<T*>(c.get())) out.push_back(h);
    }
    return out;
}

template <class T>
bool CanHandle(GameObject* go) {
    if (!go || !go->activeInHierarchy() || go->isDestroying()) return false;
    for (const auto& c : go->components())
        if (!c->isDestroying() && c->enabled() && dynamic_cast<T*>(c.get())) return true;
    return false;
}

// The first object from `go` upwards that has a handler of T.
template <class T>
GameObject* GetEventHandler(GameObject* go) {
    for (GameObject* g = go; g; g = g->parent())
        if (CanHandle<T>(g)) return g;
    return nullptr;
}

// Calls `fn` on every handler of T on `go`; false when there was none.
// Handlers may destroy or deactivate the object; later ones are then skipped.
template <class T, class Fn>
bool Execute(GameObject* go, Fn&& fn) {
    if (!go || !go->activeInHierarchy() || go->isDestroying()) return false;
    std::vector<Ref<Component>> targets;
    for (const auto& c : go->components())
        if (!c->isDestroying() && c->enabled() && dynamic_cast<T*>(c.get())) targets.emplace_back(c.get());
    if (targets.empty()) return false;
    Ref<GameObject> alive(go);
    for (auto& ref : targets) {
        if (!alive || !alive->activeInHierarchy()) break;
        Component* c = ref.get();
        if (!c || c->isDestroying() || !c->enabled()) continue;
        fn(*dynamic_cast<T*>(c));
    }
    return true;
}

// Execute on the first object upwards from `go` that handles T; returns it.
template <class T, class Fn>
GameObject* ExecuteHierarchy(GameObject* go, Fn&& fn) {
    GameObject* target = GetEventHandler<T>(go);
    if (target) Execute<T>(target, std::forward<Fn>(fn));
    return target;
}

}  // namespace ExecuteEvents

}  // namespace engine
