/*
 * Turns queued input events into per-frame state that game code polls, and into calls on UI
 * handlers. Inject appends to a queue kept in the runtime's state; once per frame the Input hook
 * clears the one-frame flags, ages the touches and handles the queued events in order. Each event
 * updates the polled state and, where it concerns the UI, is routed in the same step. Polling sees
 * every touch, while routing follows a single pointer, so the two can differ for extra fingers and
 * for touches that end in the frame they began.
 */
#include "engine/input/input.h"

#include <algorithm>
#include <array>
#include <vector>

#include "engine/core/engine.h"
#include "engine/ui/event_system.h"
#include "engine/ui/ui_system.h"

namespace engine {
namespace {

// One queued event. Which fields count depends on kind; the Inject helpers fill kind, pointerId
// and position by position in the braces, so those three must stay first and in this order.
struct InputEvent {
    enum class Kind { Down, Move, Up, Cancel, Scroll, KeyDown, KeyUp, Text };
    Kind kind;
    int pointerId = 0;
    Vector2 position;
    Vector2 delta;
    KeyCode key = KeyCode::None;
    std::string text;
};

// A polled touch plus the bookkeeping that keeps its Began phase visible for one whole frame.
struct TouchState {
    Touch touch;
    bool beganThisFrame = false;
    bool pendingEnd = false;  // went up in the frame it went down
    bool pendingCancel = false;
};

// Routing state of the first touch.
struct Pointer {
    bool active = false;
    int id = -1;
    PointerEventData data;
    // Refs, because handlers may destroy these objects between two events; the raw pointers in
    // data are refilled from them by Refresh.
    Ref<GameObject> press, rawPress, drag;
};

constexpr size_t kKeys = static_cast<size_t>(KeyCode::Count);

struct InputState {
    bool installed = false;
    std::vector<InputEvent> queue;
    std::vector<TouchState> touches;
    // held lasts across frames until the key goes up; down and up are cleared at the start of each
    // frame.
    std::array<bool, kKeys> held{}, down{}, up{};
    std::string text;
    Pointer pointer;
    Vector2 lastPosition;  // of the first touch, kept after it ends
};

void RunFrame();

// The first access from anywhere, even a polling call, installs the frame hook; the flag keeps it
// from being added twice, which would run the frame step twice.
InputState& S() {
    Runtime& rt = Runtime::Current();
    auto& s = rt.State<InputState>();
    if (!s.installed) {
        s.installed = true;
        rt.hooks().Add(HookPoint::Input, [] { RunFrame(); });
    }
    return s;
}

void Push(InputEvent e) { S().queue.push_back(std::move(e)); }

// Asked anew for each event, so switching the event system off stops UI calls while polling goes
// on.
bool Routing() { return EventSystem::current().enabled; }

// ---- UI routing of the first touch ----

void Refresh(Pointer& p) {
    // Copies what the Refs still hold, so that handlers see null for a destroyed object instead of
    // a stale address.
    p.data.pointerPress = p.press.get();
    p.data.rawPointerPress = p.rawPress.get();
    p.data.pointerDrag = p.drag.get();
}

void RoutePress(Pointer& p, int id, Vector2 pos) {
    p = {};
    // Claimed even with routing off, so that a second finger can't become the routed one while
    // this one is down.
    p.active = true;
    p.id = id;
    p.data.pointerId = id;
    p.data.position = pos;
    p.data.pressPosition = pos;
    if (!Routing()) return;
    RaycastResult hit = ui::Raycast(pos);
    p.data.pointerCurrentRaycast = hit;
    p.data.pointerPressRaycast = hit;
    GameObject* go = hit.gameObject;
    EventSystem& es = EventSystem::current();
    es.SetPointerOver(go);
    p.data.eligibleForClick = true;
    p.data.clickCount = 1;
    p.data.clickTime = Time::unscaledTime();

    Ref<GameObject> goRef(go);
    GameObject* selectHandler = ExecuteEvents::GetEventHandler<ISelectHandler>(go);
    // Done before the down handler runs, so that a selection made by that handler is not wiped
    // again.
    if (selectHandler != es.currentSelectedGameObject()) es.SetSelectedGameObject(nullptr);
    go = goRef.get();  // a deselect handler may have removed it

    // Held as a Ref: the down handler may destroy its own object at once.
    Ref<GameObject> pressed(ExecuteEvents::GetEventHandler<IPointerDownHandler>(go));
    if (pressed)
        ExecuteEvents::Execute<IPointerDownHandler>(pressed.get(),
                                                    [&](IPointerDownHandler& h) { h.OnPointerDown(p.data); });
    else
        pressed = Ref<GameObject>(ExecuteEvents::GetEventHandler<IPointerClickHandler>(go));
    go = goRef.get();
    p.press = pressed;
    p.rawPress = Ref<GameObject>(go);
    // Looked up apart from the press, so a button inside a draggable list can be pressed while the
    // list is what a drag would move.
    p.drag = Ref<GameObject>(ExecuteEvents::GetEventHandler<IDragHandler>(go));
    Refresh(p);
    if (GameObject* drag = p.drag.get())
        ExecuteEvents::Execute<IInitializePotentialDragHandler>(
            drag, [&](IInitializePotentialDragHandler& h) { h.OnInitializePotentialDrag(p.data); });
}

void RouteMove(Pointer& p, Vector2 pos) {
    // The step since the last routed event, not since the last frame: moves from x 10 to 14 to 20
    // in one frame give 4, then 6, while the polled touch shows 10.
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    if (!Routing()) return;
    Refresh(p);
    GameObject* drag = p.drag.get();
    if (!drag) return;
    if (!p.data.dragging) {
        // Measured from the press point, so slow moves add up. With a threshold of 10 and steps of
        // 4 along one line, the distances are 4, 8 and 12, and the third move starts the drag.
        float moved = (pos - p.data.pressPosition).magnitude();
        if (p.data.useDragThreshold && moved < EventSystem::current().pixelDragThreshold) return;
        ExecuteEvents::Execute<IBeginDragHandler>(drag, [&](IBeginDragHandler& h) { h.OnBeginDrag(p.data); });
        // Set after OnBeginDrag, which therefore still sees dragging as false. The same move then
        // goes on to OnDrag below.
        p.data.dragging = true;
        // Dragging something else than what was pressed releases the press: no click.
        if (GameObject* press = p.press.get(); press && press != p.drag.get()) {
            ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
            p.data.eligibleForClick = false;
            p.press.reset();
            p.rawPress.reset();
        }
        Refresh(p);
    }
    // Read again from the Ref, since the begin or up handler may have destroyed the dragged
    // object.
    if (GameObject* d = p.drag.get())
        ExecuteEvents::Execute<IDragHandler>(d, [&](IDragHandler& h) { h.OnDrag(p.data); });
}

// Runs pointer up, then click, then end drag. A cancelled touch skips the raycast and the click,
// but up and end drag still run so that handlers can leave their pressed or dragging state.
void RouteRelease(Pointer& p, Vector2 pos, bool cancelled) {
    p.data.delta = pos - p.data.position;
    p.data.position = pos;
    if (Routing()) {
        Refresh(p);
        GameObject* over = nullptr;
        if (!cancelled) {
            RaycastResult hit = ui::Raycast(pos);
            p.data.pointerCurrentRaycast = hit;
            over = hit.gameObject;
        }
        // Guards the object under the pointer while the up handler runs, as that handler may
        // destroy it.
        Ref<GameObject> overRef(over);
        if (GameObject* press = p.press.get())
            ExecuteEvents::Execute<IPointerUpHandler>(press, [&](IPointerUpHandler& h) { h.OnPointerUp(p.data); });
        over = overRef.get();
        Refresh(p);
        GameObject* clickHandler = ExecuteEvents::GetEventHandler<IPointerClickHandler>(over);
        // The click needs the pressed object to be the nearest click handler under the release
        // point. Dragging the pressed object itself leaves eligibleForClick set, so such a drag
        // can still end in a click.
        if (GameObject* press = p.press.get(); !cancelled && press && press == clickHandler && p.data.eligibleForClick)
            ExecuteEvents::Execute<IPointerClickHandler>(press,
                                                         [&](IPointerClickHandler& h) { h.OnPointerClick(p.data); });
        Refresh(p);
        if (GameObject* drag = p.drag.get(); drag && p.data.dragging)
            ExecuteEvents::Execute<IEndDragHandler>(drag, [&](IEndDragHandler& h) { h.OnEndDrag(p.data); });
        EventSystem::current().SetPointerOver(nullptr);
    }
    // Outside the routing check, so the pointer is freed even when routing is off; otherwise no
    // later touch could be routed. Fingers already down don't take over, as only a Down event
    // claims it.
    p = {};
}

// Uses event data of its own, so a wheel turn during a drag leaves the pointer's state alone.
void RouteScroll(Vector2 pos, Vector2 delta) {
    if (!Routing()) return;
    PointerEventData data;
    data.position = pos;
    data.scrollDelta = delta;
    RaycastResult hit = ui::Raycast(pos);
    data.pointerCurrentRaycast = hit;
    ExecuteEvents::ExecuteHierarchy<IScrollHandler>(hit.gameObject, [&](IScrollHandler& h) { h.OnScroll(data); });
}

void RouteKey(KeyCode key) {
    if (!Routing()) return;
    if (GameObject* sel = EventSystem::current().currentSelectedGameObject())
        ExecuteEvents::Execute<ITextInputHandler>(sel, [&](ITextInputHandler& h) { h.OnKeyDown(key); });
}

void RouteText(const std::string& text) {
    if (!Routing()) return;
    if (GameObject* sel = EventSystem::current().currentSelectedGameObject())
        ExecuteEvents::Execute<ITextInputHandler>(sel, [&](ITextInputHandler& h) { h.OnTextInput(text); });
}

// ---- the frame ----

TouchState* Find(InputState& s, int id) {
    // Ended touches stay listed until the next frame; skipping them lets the same id go down again
    // meanwhile. A touch with a pending end still matches, so callers check those flags
    // themselves.
    for (auto& t : s.touches)
        if (t.touch.fingerId == id && t.touch.phase != TouchPhase::Ended && t.touch.phase != TouchPhase::Canceled)
            return &t;
    return nullptr;
}

void BeginFrame(InputState& s) {
    s.down.fill(false);
    s.up.fill(false);
    s.text.clear();
    // Saved before the erase below, which may remove this touch; mousePosition falls back on it.
    if (!s.touches.empty()) s.lastPosition = s.touches.front().touch.position;
    // Must come before pending ends are applied, or those touches would vanish unseen. A tap shows
    // Began in frame 1, Ended in frame 2 and is gone in frame 3.
    std::erase_if(s.touches, [](const TouchState& t) {
        return t.touch.phase == TouchPhase::Ended || t.touch.phase == TouchPhase::Canceled;
    });
    for (auto& t : s.touches) {
        t.beganThisFrame = false;
        t.touch.deltaPosition = {};
        if (t.pendingEnd || t.pendingCancel) {
            t.touch.phase = t.pendingCancel ? TouchPhase::Canceled : TouchPhase::Ended;
            t.pendingEnd = t.pendingCancel = false;
        } else {
            t.touch.phase = TouchPhase::Stationary;
        }
    }
}

void Handle(InputState& s, InputEvent& e) {
    switch (e.kind) {
        case InputEvent::Kind::Down: {
            if (Find(s, e.pointerId)) break;  // already down
            TouchState t;
            t.touch.fingerId = e.pointerId;
            t.touch.position = t.touch.rawPosition = e.position;
            t.touch.phase = TouchPhase::Began;
            t.touch.tapCount = 1;
            t.beganThisFrame = true;
            // Listed before routing, so a down handler that polls Input already finds the touch.
            s.touches.push_back(t);
            // First-touch rule: a finger that goes down while another is routed is only polled.
            if (!s.pointer.active) RoutePress(s.pointer, e.pointerId, e.position);
            break;
        }
        case InputEvent::Kind::Move: {
            TouchState* t = Find(s, e.pointerId);
            if (!t || t->pendingEnd || t->pendingCancel) break;
            // Summed, as several moves can arrive in one frame.
            t->touch.deltaPosition += e.position - t->touch.position;
            t->touch.position = e.position;
            // Began wins over Moved for the whole frame, so polling code doesn't miss the start.
            if (t->touch.phase != TouchPhase::Began) t->touch.phase = TouchPhase::Moved;
            if (s.pointer.active && s.pointer.id == e.pointerId) RouteMove(s.pointer, e.position);
            break;
        }
        case InputEvent::Kind::Up:
        case InputEvent::Kind::Cancel: {
            const bool cancel = e.kind == InputEvent::Kind::Cancel;
            TouchState* t = Find(s, e.pointerId);
            if (!t || t->pendingEnd || t->pendingCancel) break;
            // A cancel event carries no position; the last known one is kept so that the touch
            // doesn't jump to the origin.
            Vector2 pos = cancel ? t->touch.position : e.position;
            t->touch.deltaPosition += pos - t->touch.position;
            t->touch.position = pos;
            // Polling gets the end one frame later, but the release below is routed at once, so
            // the click of a tap runs in the frame it began.
            if (t->beganThisFrame) {
                (cancel ? t->pendingCancel : t->pendingEnd) = true;
            } else {
                t->touch.phase = cancel ? TouchPhase::Canceled : TouchPhase::Ended;
            }
            if (s.pointer.active && s.pointer.id == e.pointerId) RouteRelease(s.pointer, pos, cancel);
            break;
        }
        case InputEvent::Kind::Scroll: RouteScroll(e.position, e.delta); break;
        case InputEvent::Kind::KeyDown: {
            size_t k = static_cast<size_t>(e.key);
            // Codes beyond the arrays are ignored rather than used as an index.
            if (k >= kKeys) break;
            // Repeats of a held key don't set down again, yet each one still reaches the selected
            // text handler through RouteKey.
            if (!s.held[k]) s.down[k] = true;
            s.held[k] = true;
            RouteKey(e.key);
            break;
        }
        case InputEvent::Kind::KeyUp: {
            size_t k = static_cast<size_t>(e.key);
            if (k >= kKeys) break;
            // Down and up in one frame leave both flags true and held false, so GetKey misses such
            // a key while GetKeyDown and GetKeyUp report it.
            if (s.held[k]) s.up[k] = true;
            s.held[k] = false;
            break;
        }
        case InputEvent::Kind::Text:
            // Pieces join up for polling: "a" then "b" reads as "ab", while the text handler gets
            // two calls.
            s.text += e.text;
            RouteText(e.text);
            break;
    }
}

void RunFrame() {
    InputState& s = S();
    BeginFrame(s);
    // Events queued by handlers wait for the next frame.
    auto events = std::move(s.queue);
    s.queue.clear();
    for (auto& e : events) Handle(s, e);
}

Touch NoTouch() { return {}; }

}  // namespace

// ---- polling ----

int Input::touchCount() { return static_cast<int>(S().touches.size()); }

// Returns a copy. Indices shift when an older touch is removed, so follow a finger across frames
// by fingerId.
Touch Input::GetTouch(int index) {
    auto& s = S();
    if (index < 0 || index >= static_cast<int>(s.touches.size())) return NoTouch();
    return s.touches[index].touch;
}

bool Input::GetKeyDown(KeyCode key) {
    size_t k = static_cast<size_t>(key);
    return k < kKeys && S().down[k];
}
bool Input::GetKey(KeyCode key) {
    size_t k = static_cast<size_t>(key);
    return k < kKeys && S().held[k];
}
bool Input::GetKeyUp(KeyCode key) {
    size_t k = static_cast<size_t>(key);
    return k < kKeys && S().up[k];
}
// Looks at keys only; a touch or mouse press doesn't count.
bool Input::anyKeyDown() {
    auto& s = S();
    return std::any_of(s.down.begin(), s.down.end(), [](bool b) { return b; });
}
std::string Input::inputString() { return S().text; }

namespace {
// Points into the touch list, so use it at once and don't keep it across frames. When the oldest
// touch goes, the next one moves into its place here, though UI routing doesn't pick it up.
const Touch* FirstTouch() {
    auto& s = S();
    return s.touches.empty() ? nullptr : &s.touches.front().touch;
}
}  // namespace

bool Input::GetMouseButtonDown(int button) {
    const Touch* t = FirstTouch();
    return button == 0 && t && t->phase == TouchPhase::Began;
}
bool Input::GetMouseButton(int button) {
    const Touch* t = FirstTouch();
    // True from the Began frame on, and false in the frame where GetMouseButtonUp turns true.
    return button == 0 && t && t->phase != TouchPhase::Ended && t->phase != TouchPhase::Canceled;
}
bool Input::GetMouseButtonUp(int button) {
    const Touch* t = FirstTouch();
    return button == 0 && t && (t->phase == TouchPhase::Ended || t->phase == TouchPhase::Canceled);
}
Vector2 Input::mousePosition() {
    const Touch* t = FirstTouch();
    return t ? t->position : S().lastPosition;
}

// ---- injection ----

namespace input {

void Inject::PointerDown(Vector2 p, int id) { Push({InputEvent::Kind::Down, id, p}); }
void Inject::PointerMove(Vector2 p, int id) { Push({InputEvent::Kind::Move, id, p}); }
void Inject::PointerUp(Vector2 p, int id) { Push({InputEvent::Kind::Up, id, p}); }
void Inject::PointerCancel(int id) { Push({InputEvent::Kind::Cancel, id, {}}); }
void Inject::Tap(Vector2 p, int id) {
    PointerDown(p, id);
    PointerUp(p, id);
}
void Inject::Scroll(Vector2 p, Vector2 delta) {
    InputEvent e{InputEvent::Kind::Scroll, 0, p};
    e.delta = delta;
    Push(std::move(e));
}
void Inject::KeyDown(KeyCode key) {
    InputEvent e{InputEvent::Kind::KeyDown};
    e.key = key;
    Push(std::move(e));
}
void Inject::KeyUp(KeyCode key) {
    InputEvent e{InputEvent::Kind::KeyUp};
    e.key = key;
    Push(std::move(e));
}
void Inject::Key(KeyCode key) {
    KeyDown(key);
    KeyUp(key);
}
void Inject::Text(std::string_view utf8) {
    // Empty text queues nothing, so pending() stays unchanged.
    if (utf8.empty()) return;
    InputEvent e{InputEvent::Kind::Text};
    e.text = std::string(utf8);
    Push(std::move(e));
}
// Bypasses the queue, so it takes effect before events that were injected earlier and still wait.
void Inject::ApplicationPause(bool paused) { Runtime::Current().engine().SetApplicationPause(paused); }
void Inject::ApplicationFocus(bool focused) { Runtime::Current().engine().SetApplicationFocus(focused); }
// Counts single events: one Tap or Key adds two.
size_t Inject::pending() { return S().queue.size(); }

}  // namespace input
}  // namespace engine
