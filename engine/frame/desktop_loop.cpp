/*
 * Runs the engine one frame at a time: window events go in, the engine ticks by the measured time,
 * and the newest rendered frame is presented or saved as the screenshot. Pictures come from
 * render::LastFrame, so frame rendering is switched on before the first tick. A quit request or
 * the time limit ends with 0; a screenshot that cannot be saved ends with 1.
 */
#include "engine/frame/desktop_loop.h"

#include <algorithm>
#include <chrono>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/ui/screen.h"

namespace engine::desktop {

int RunLoop(Engine& engine, const RunOptions& options, WindowBackend* window, EventDispatcher dispatch) {
    Clock& clock = Runtime::Current().clock();
    const int width = std::max(1, options.width), height = std::max(1, options.height);
    const bool wantShot = options.screenshotAfter >= 0;
    if (wantShot && options.screenshotPath.empty()) {
        LogError("Screenshot not saved: no file name");
        return 1;
    }
    Screen::SetResolution(width, height);
    render::EnableFrameRendering(width, height);
    const double interval = window ? window->FrameInterval() : 1.0 / 60.0;

    std::vector<WindowEvent> events;
    const double start = clock.Now();
    double last = start;
    while (true) {
        if (window) {
            events.clear();
            window->Poll(events);
            for (const auto& e : events)
                if (dispatch) dispatch(engine, e, height);
            // Checked before the tick too, so a Close event does not run one more frame.
            if (engine.quitRequested()) break;
        }
        const double now = clock.Now();
        engine.Tick(now - last);
        last = now;
        if (engine.quitRequested()) break;

        // Holding this pointer keeps the renderer from drawing over the frame while it is
        // presented or saved; it is let go before the next tick.
        auto frame = render::LastFrame();
        if (window && frame) window->Present(*frame);

        const double elapsed = clock.Now() - start;
        if (wantShot && elapsed >= options.screenshotAfter) {
            std::string error = "no frame rendered";
            if (frame && SavePNG(*frame, options.screenshotPath, &error)) {
                Log("Screenshot saved: " + options.screenshotPath);
                return 0;
            }
            LogError("Screenshot not saved: " + error);
            return 1;
        }
        if (options.maxSeconds >= 0 && elapsed >= options.maxSeconds) break;

        // Sleeps only for what the frame left over: at 1/60 s, 10 ms of work leaves about 6.7 ms.
        // A remainder under 1 ms is skipped.
        const double spent = clock.Now() - now;
        if (interval > 0 && spent < interval - 0.001)
            std::this_thread::sleep_for(std::chrono::duration<double>(interval - spent));
    }
    return 0;
}

}  // namespace engine::desktop
