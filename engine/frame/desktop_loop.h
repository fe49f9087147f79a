#pragma once
// The frame loop of the desktop runner without SDL: the window sits behind
// WindowBackend (engine/render/sdl/ implements it with SDL2), so the loop,
// the input mapping and the screenshot exit run headless under tests.
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/math.h"
#include "engine/graphics/texture.h"
#include "engine/input/input.h"
#include "engine/ui/event_data.h"

namespace engine::desktop {

// How Run (engine/render/sdl/desktop.h) and RunLoop run the app.
struct RunOptions {
    bool headless = false;  // no window; frames still render
    int width = 1080, height = 1920;  // frame size in pixels
    double windowScale = 0.4;  // window size = frame size * scale
    std::string screenshotPath;  // with screenshotAfter >= 0: save a PNG then stop
    double screenshotAfter = -1;  // seconds of running
    double maxSeconds = -1;  // stop after this long; < 0 runs until closed
};

// What the window reports, already in frame pixels (origin top-left, y
// down): the letterboxing and window scale are undone by the backend.
struct WindowEvent {
    enum class Type {
        PointerDown,  // left button (the first touch)
        PointerMove,
        PointerUp,
        Scroll,  // wheel over position; delta.y > 0 scrolls up
        KeyDown,  // Escape is the phone's Back key
        KeyUp,
        TextInput,  // typed text, UTF-8
        Focus,  // flag: focused
        Minimise,  // flag: minimised (pause) or restored
        Close,
    };
    Type type = Type::Close;
    Vector2 position;
    Vector2 delta;
    KeyCode key = KeyCode::None;
    std::string text;
    bool flag = false;

    static WindowEvent Pointer(Type type, Vector2 position) { return {type, position}; }
    static WindowEvent Wheel(Vector2 position, Vector2 delta) { return {Type::Scroll, position, delta}; }
    static WindowEvent KeyEvent(Type type, KeyCode key) { return {type, {}, {}, key}; }
    static WindowEvent Typed(std::string text) { return {Type::TextInput, {}, {}, KeyCode::None, std::move(text)}; }
    static WindowEvent Flag(Type type, bool flag) { return {type, {}, {}, KeyCode::None, {}, flag}; }
};

class WindowBackend {
public:
    virtual ~WindowBackend() = default;
    virtual void Poll(std::vector<WindowEvent>& out) = 0;
    virtual void Present(const Texture& frame) = 0;
    // Seconds to wait between frames when presenting does not (no vsync);
    // 0 for none.
    virtual double FrameInterval() const = 0;
};

// Feeds one window event to the input module: pointer positions flipped to
// the UI's bottom-left origin, keys and text, and focus and minimising as
// application focus and pause. Close asks the engine to quit.
//
// Inline on purpose: engine_render must not need engine_input at link time
// (it links before it); the runner and the tests that pass it to RunLoop
// compile it where the input module is linked.
inline void Dispatch(Engine& engine, const WindowEvent& e, int frameHeight) {
    using T = WindowEvent::Type;
    const Vector2 p{e.position.x, static_cast<float>(frameHeight) - e.position.y};
    switch (e.type) {
        case T::PointerDown: input::Inject::PointerDown(p); break;
        case T::PointerMove: input::Inject::PointerMove(p); break;
        case T::PointerUp: input::Inject::PointerUp(p); break;
        case T::Scroll: input::Inject::Scroll(p, e.delta); break;
        case T::KeyDown: input::Inject::KeyDown(e.key); break;
        case T::KeyUp: input::Inject::KeyUp(e.key); break;
        case T::TextInput: input::Inject::Text(e.text); break;
        case T::Focus: input::Inject::ApplicationFocus(e.flag); break;
        case T::Minimise: input::Inject::ApplicationPause(e.flag); break;
        case T::Close: engine.RequestQuit(); break;
    }
}

using EventDispatcher = void (*)(Engine& engine, const WindowEvent& event, int frameHeight);

// The loop of Run: polls the window, hands its events to dispatch, ticks
// the engine with the runtime clock's time since the last frame, presents
// the rendered frame, and stops on a quit request, after maxSeconds, or
// once the screenshot is saved. With a null window it runs headless at
// about 60 frames a second.
int RunLoop(Engine& engine, const RunOptions& options, WindowBackend* window, EventDispatcher dispatch = Dispatch);

}  // namespace engine::desktop
