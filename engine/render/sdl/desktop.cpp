/*
 * Gives the frame loop an SDL2 window to show frames in and take input from, or no window when
 * running headless. Run opens the window first and starts the loop only if that worked. Open
 * builds the SDL objects in the order they depend on each other, and the destructor releases them
 * in reverse. Input goes from Poll to Translate, which turns an SDL event into at most one
 * WindowEvent and uses the remembered mouse position, button and minimised state to decide what to
 * report.
 */
#include "engine/render/sdl/desktop.h"

#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "engine/core/log.h"
#include "engine/frame/desktop_loop.h"

namespace engine::desktop {
namespace {

// The SDL2 window: shows frames scaled (letterboxed) to the window and
// reports input in frame pixels.
class SdlWindow final : public WindowBackend {
public:
    // Also cleans up after an Open that stopped half way, since a handle stays null until its step
    // succeeds. The texture belongs to the renderer and the renderer to the window, hence the
    // order.
    ~SdlWindow() override {
        if (texture_) SDL_DestroyTexture(texture_);
        if (renderer_) SDL_DestroyRenderer(renderer_);
        if (window_) SDL_DestroyWindow(window_);
        if (started_) {
            SDL_StopTextInput();
            SDL_QuitSubSystem(SDL_INIT_VIDEO);
        }
    }

    // Returns false at the first step that fails and leaves the earlier handles set; the
    // destructor frees them. Width and height are the frame's size, while scale only sets the
    // window's initial size.
    bool Open(int width, int height, double scale) {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return Fail("video");
        started_ = true;
        // A 1280 x 720 frame at scale 0.5 opens a 640 x 360 window. The lower bound of 1 keeps a
        // tiny scale from rounding a side to 0.
        int ww = std::max(1, static_cast<int>(std::lround(width * scale)));
        int wh = std::max(1, static_cast<int>(std::lround(height * scale)));
        window_ = SDL_CreateWindow("Orvistar", SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, ww, wh,
                                   SDL_WINDOW_RESIZABLE | SDL_WINDOW_ALLOW_HIGHDPI);
        if (!window_) return Fail("window");
        // SDL reads this hint when a texture is created, so it has to be set before the
        // SDL_CreateTexture call below.
        SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
        renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED | SDL_RENDERER_PRESENTVSYNC);
        // Without an accelerated renderer the software one still shows the picture, but it is
        // requested without vsync.
        if (!renderer_) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
        if (!renderer_) return Fail("renderer");
        // Letterboxes the frame in the window and reports the mouse in frame
        // pixels, which undoes the window scale.
        SDL_RenderSetLogicalSize(renderer_, width, height);
        // Streaming, because Present uploads new pixels into it each time. Its size is fixed here
        // to the frame's.
        texture_ = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STREAMING, width, height);
        if (!texture_) return Fail("texture");
        SDL_StartTextInput();
        SDL_DisplayMode mode;
        int display = SDL_GetWindowDisplayIndex(window_);
        // A display may report a rate of 0 when it does not know it. The default of 60 then stays,
        // and FrameInterval does not divide by zero.
        if (display >= 0 && SDL_GetCurrentDisplayMode(display, &mode) == 0 && mode.refresh_rate > 0)
            refreshRate_ = mode.refresh_rate;
        return true;
    }

    // Empties SDL's queue in arrival order. Events are appended to out; what it already holds is
    // kept.
    void Poll(std::vector<WindowEvent>& out) override {
        SDL_Event ev;
        while (SDL_PollEvent(&ev)) Translate(ev, out);
    }

    // The frame must have the width and height given to Open: the upload covers the whole texture,
    // and the row pitch is the frame's width times 4 bytes of RGBA.
    void Present(const Texture& frame) override {
        SDL_UpdateTexture(texture_, nullptr, frame.pixels().data(), frame.width() * 4);
        SDL_SetRenderDrawColor(renderer_, 0, 0, 0, 255);
        // Clears the whole window, so the bars beside the letterboxed picture are black and hold
        // nothing from earlier frames.
        SDL_RenderClear(renderer_);
        SDL_RenderCopy(renderer_, texture_, nullptr, nullptr);
        SDL_RenderPresent(renderer_);
    }

    // With vsync the present takes the whole interval and the loop does not
    // wait; without it the loop sleeps out the rest.
    double FrameInterval() const override { return 1.0 / refreshRate_; }

private:
    using T = WindowEvent::Type;

    // Moves a whole pixel coordinate to the middle of that pixel: (0, 0) becomes (0.5, 0.5).
    static Vector2 Centre(int x, int y) { return {static_cast<float>(x) + 0.5f, static_cast<float>(y) + 0.5f}; }

    // Returns None for a key the engine is not told about, and Translate then drops the event.
    static KeyCode MapKey(SDL_Keycode k) {
        // The digits and F1 to F12 are mapped by offset, so KeyCode must list them consecutively
        // as SDL does: SDLK_3 gives Alpha0 + 3.
        if (k >= SDLK_0 && k <= SDLK_9) return static_cast<KeyCode>(static_cast<int>(KeyCode::Alpha0) + (k - SDLK_0));
        if (k >= SDLK_F1 && k <= SDLK_F12) return static_cast<KeyCode>(static_cast<int>(KeyCode::F1) + (k - SDLK_F1));
        switch (k) {
            case SDLK_ESCAPE:
            case SDLK_AC_BACK: return KeyCode::Escape;
            case SDLK_RETURN: return KeyCode::Return;
            case SDLK_KP_ENTER: return KeyCode::KeypadEnter;
            case SDLK_BACKSPACE: return KeyCode::Backspace;
            case SDLK_DELETE: return KeyCode::Delete;
            case SDLK_TAB: return KeyCode::Tab;
            case SDLK_LEFT: return KeyCode::LeftArrow;
            case SDLK_RIGHT: return KeyCode::RightArrow;
            case SDLK_UP: return KeyCode::UpArrow;
            case SDLK_DOWN: return KeyCode::DownArrow;
            case SDLK_HOME: return KeyCode::Home;
            case SDLK_END: return KeyCode::End;
            case SDLK_SPACE: return KeyCode::Space;
            case SDLK_LSHIFT: return KeyCode::LeftShift;
            case SDLK_RSHIFT: return KeyCode::RightShift;
            case SDLK_LCTRL: return KeyCode::LeftControl;
            case SDLK_RCTRL: return KeyCode::RightControl;
            case SDLK_a: return KeyCode::A;
            case SDLK_c: return KeyCode::C;
            case SDLK_v: return KeyCode::V;
            case SDLK_x: return KeyCode::X;
            case SDLK_z: return KeyCode::Z;
            default: return KeyCode::None;
        }
    }

    // The mouse position is stored for every button and motion event, even unreported ones,
    // because a wheel event is placed at the last known position.
    void Translate(const SDL_Event& ev, std::vector<WindowEvent>& out) {
        switch (ev.type) {
            case SDL_QUIT: out.push_back({T::Close}); break;
            case SDL_WINDOWEVENT:
                switch (ev.window.event) {
                    case SDL_WINDOWEVENT_FOCUS_GAINED: out.push_back(WindowEvent::Flag(T::Focus, true)); break;
                    case SDL_WINDOWEVENT_FOCUS_LOST: out.push_back(WindowEvent::Flag(T::Focus, false)); break;
                    case SDL_WINDOWEVENT_MINIMIZED:
                    case SDL_WINDOWEVENT_RESTORED:
                    case SDL_WINDOWEVENT_SHOWN: {
                        // Only changes count: a restore from maximised is no resume.
                        bool minimised = ev.window.event == SDL_WINDOWEVENT_MINIMIZED;
                        if (minimised != minimised_) out.push_back(WindowEvent::Flag(T::Minimise, minimised));
                        minimised_ = minimised;
                        break;
                    }
                    case SDL_WINDOWEVENT_CLOSE: out.push_back({T::Close}); break;
                    default: break;
                }
                break;
            case SDL_MOUSEBUTTONDOWN:
                mouse_ = Centre(ev.button.x, ev.button.y);
                if (ev.button.button == SDL_BUTTON_LEFT) {
                    pressed_ = true;
                    out.push_back(WindowEvent::Pointer(T::PointerDown, mouse_));
                }
                break;
            case SDL_MOUSEMOTION:
                mouse_ = Centre(ev.motion.x, ev.motion.y);
                // Motion counts only while the left button is held, as a finger that is not
                // touching has no position to report.
                if (pressed_) out.push_back(WindowEvent::Pointer(T::PointerMove, mouse_));
                break;
            case SDL_MOUSEBUTTONUP:
                mouse_ = Centre(ev.button.x, ev.button.y);
                // A release is reported only after a press seen here, so PointerDown and PointerUp
                // stay paired.
                if (ev.button.button == SDL_BUTTON_LEFT && pressed_) {
                    pressed_ = false;
                    out.push_back(WindowEvent::Pointer(T::PointerUp, mouse_));
                }
                break;
            case SDL_MOUSEWHEEL: {
                float dy = ev.wheel.preciseY, dx = ev.wheel.preciseX;
                // Flipped means the system reports the wheel with reversed signs; negating both
                // axes gives one direction convention everywhere.
                if (ev.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) {
                    dx = -dx;
                    dy = -dy;
                }
                out.push_back(WindowEvent::Wheel(mouse_, {dx, dy}));
                break;
            }
            case SDL_KEYDOWN:
            case SDL_KEYUP: {
                // Auto-repeat is dropped, so a held key gives one KeyDown. Repeated characters
                // still arrive as text input.
                if (ev.key.repeat) break;
                KeyCode k = MapKey(ev.key.keysym.sym);
                if (k != KeyCode::None)
                    out.push_back(WindowEvent::KeyEvent(ev.type == SDL_KEYDOWN ? T::KeyDown : T::KeyUp, k));
                break;
            }
            case SDL_TEXTINPUT: out.push_back(WindowEvent::Typed(ev.text.text)); break;
            default: break;
        }
    }

    // Returns false so that Open can log and leave in one statement. It must run right after the
    // failing call, before another SDL call replaces the error text.
    bool Fail(const char* what) {
        LogError(std::string("Cannot open the window (") + what + "): " + SDL_GetError());
        return false;
    }

    bool started_ = false;
    bool pressed_ = false;
    // The last state reported, so a restore or show that does not follow a minimise sends nothing.
    bool minimised_ = false;
    Vector2 mouse_;
    SDL_Window* window_ = nullptr;
    SDL_Renderer* renderer_ = nullptr;
    SDL_Texture* texture_ = nullptr;
    double refreshRate_ = 60;
};

}  // namespace

// Headless runs never touch SDL and pass a null window. Otherwise the loop borrows the window,
// which lives on this stack frame until RunLoop has returned.
int Run(Engine& engine, const RunOptions& options) {
    if (options.headless) return RunLoop(engine, options, nullptr);
    SdlWindow window;
    // Sizes below 1 become 1, and a scale of 0 or less means unscaled.
    if (!window.Open(std::max(1, options.width), std::max(1, options.height),
                     options.windowScale > 0 ? options.windowScale : 1))
        return 1;
    return RunLoop(engine, options, &window);
}

}  // namespace engine::desktop
