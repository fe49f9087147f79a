#pragma once
// The device screen as the UI sees it: size in pixels and the safe area
// (the part not covered by notches and rounded corners). Per runtime, so a
// test can set it; default portrait 1080 x 1920 with a full-screen safe area.
// The desktop runner sets the frame resolution it renders at.
#include "engine/core/math.h"

namespace engine {

struct Screen {
    static int width();
    static int height();
    // Pixels, origin bottom-left.
    static Rect safeArea();
    static float dpi();

    // Also resets the safe area to the whole screen.
    static void SetResolution(int width, int height);
    static void SetSafeArea(Rect area);
    static void SetDpi(float dpi);
};

}  // namespace engine
