#pragma once
// Input: touches, keys and typed text, and their routing into the UI.
//
// Everything arrives through Inject (tests call it directly; the desktop
// runner calls it from window events: mouse button = touch 0, Escape = the
// phone's Back key, typed text, the wheel, window minimise / focus).
// Injected pointer, key and text events are queued and handled at the start
// of the next frame (the Input phase), in order; pause and focus changes go
// to the engine at once.
//
// Positions are screen pixels, origin bottom-left, y up (the UI's world
// space under an overlay canvas).
//
// Polling for game code, valid for the frame being run:
//   Input::touchCount(), Input::GetTouch(i)   phases Began, Moved, Stationary,
//       Ended, Canceled; a touch that went down and up within one frame shows
//       Began in that frame and Ended in the next. Index 0 is the oldest touch.
//   Input::GetKeyDown / GetKey / GetKeyUp(KeyCode), Input::inputString()
//   Input::GetMouseButtonDown / GetMouseButton / GetMouseButtonUp(0) and
//       Input::mousePosition() follow the first touch.
//
// UI routing (EventSystem::current().enabled): only the first touch (the
// one that went down while no other was down) is routed. Down: the top-most
// raycast target under the point is hit (ui::Raycast: draw order, CanvasGroup
// blocksRaycasts, masks, hidden parents), the selection is cleared unless
// the hit belongs to the selected object, IPointerDownHandler runs on the
// first object upwards that has one. Moving more than
// EventSystem::pixelDragThreshold starts a drag (IBeginDragHandler, then
// IDragHandler per move, IEndDragHandler on release) on the first object
// upwards with an IDragHandler; a drag of another object cancels the click.
// Up: IPointerUpHandler on the pressed object, then IPointerClickHandler
// when the release is over the same handler. Keys and text go to the
// selected object's ITextInputHandler (an InputField).
#include <string>
#include <string_view>

#include "engine/core/math.h"
#include "engine/ui/event_data.h"

namespace engine {

enum class TouchPhase { Began, Moved, Stationary, Ended, Canceled };

struct Touch {
    int fingerId = 0;
    Vector2 position;
    Vector2 deltaPosition;  // since the last frame
    Vector2 rawPosition;  // where it went down
    TouchPhase phase = TouchPhase::Canceled;
    int tapCount = 0;
};

struct Input {
    static int touchCount();
    // Out of range: a default Touch (phase Canceled).
    static Touch GetTouch(int index);
    static bool touchSupported() { return true; }

    static bool GetKeyDown(KeyCode key);
    static bool GetKey(KeyCode key);
    static bool GetKeyUp(KeyCode key);
    static bool anyKeyDown();
    // Text typed this frame.
    static std::string inputString();

    // The first touch, read as the left mouse button (button 0 only).
    static bool GetMouseButtonDown(int button);
    static bool GetMouseButton(int button);
    static bool GetMouseButtonUp(int button);
    static Vector2 mousePosition();
};

namespace input {

struct Inject {
    static void PointerDown(Vector2 screenPoint, int pointerId = 0);
    static void PointerMove(Vector2 screenPoint, int pointerId = 0);
    static void PointerUp(Vector2 screenPoint, int pointerId = 0);
    // The touch ends without a click (the system took it).
    static void PointerCancel(int pointerId = 0);
    // Down and up at one point within one frame.
    static void Tap(Vector2 screenPoint, int pointerId = 0);
    // Mouse wheel over a point; positive y scrolls up.
    static void Scroll(Vector2 screenPoint, Vector2 delta);

    static void KeyDown(KeyCode key);
    static void KeyUp(KeyCode key);
    // Down and up within one frame (GetKeyDown and GetKeyUp are true for it).
    static void Key(KeyCode key);
    // UTF-8 text typed.
    static void Text(std::string_view utf8);

    // Forwarded to Engine::SetApplicationPause / SetApplicationFocus at once.
    static void ApplicationPause(bool paused);
    static void ApplicationFocus(bool focused);

    // Events waiting for the next frame.
    static size_t pending();
};

}  // namespace input
}  // namespace engine
