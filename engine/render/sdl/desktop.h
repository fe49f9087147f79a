#pragma once
// The desktop runner: ticks the engine at the display rate, renders every
// frame, shows it in an SDL2 window scaled to the window, and feeds the
// mouse (as the first touch), the keyboard (Escape is Back, typed text) and
// window focus and minimising (application focus and pause) to the engine.
#include <string>

#include "engine/core/engine.h"

namespace engine::desktop {

struct RunOptions {
    bool headless = false;          // no window; frames still render
    int width = 1080, height = 1920;  // frame size in pixels
    double windowScale = 0.4;       // window size = frame size * scale
    std::string screenshotPath;     // with screenshotAfter >= 0: save a PNG then stop
    double screenshotAfter = -1;    // seconds of running
    double maxSeconds = -1;         // stop after this long; < 0 runs until closed
};

// Runs until the window is closed, the engine asks to quit, the screenshot
// is taken or maxSeconds pass. Returns 0, or 1 when the window cannot be
// opened or the screenshot cannot be saved.
int Run(Engine& engine, const RunOptions& options);

}  // namespace engine::desktop
