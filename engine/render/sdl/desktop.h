#pragma once
// The desktop runner: ticks the engine at the display rate, renders every
// frame, shows it in an SDL2 window scaled to the window, and feeds the
// mouse (as the first touch), the keyboard (Escape is Back, typed text) and
// window focus and minimising (application focus and pause) to the engine.
#include "engine/core/engine.h"
#include "engine/frame/desktop_loop.h"

namespace engine::desktop {

// Runs until the window is closed, the engine asks to quit, the screenshot
// is taken or maxSeconds pass. Returns 0, or 1 when the window cannot be
// opened or the screenshot cannot be saved.
int Run(Engine& engine, const RunOptions& options);

}  // namespace engine::desktop
