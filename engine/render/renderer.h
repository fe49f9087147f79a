#pragma once
// The software renderer: draws the laid-out UI tree of the loaded scenes
// into an RGBA frame, and keeps the current runtime's last frame for screen
// captures and the desktop window.
//
// The UI lays out for Screen::width() x Screen::height(); a frame of another
// size is the same picture scaled to it.
#include <memory>
#include <string>

#include "engine/core/math.h"
#include "engine/render/texture.h"

namespace engine {

class Renderer {
public:
    Color clearColor = Color::black();

    // Lays out and draws every visible graphic into the frame.
    void Render(Texture& frame);
};

namespace render {

// The runtime's renderer (its clear colour can be changed).
Renderer& CurrentRenderer();
// From now on every frame ends with a render of width x height pixels
// (installs the real font metrics too). Calling again changes the size.
void EnableFrameRendering(int width = 1080, int height = 1920);
void DisableFrameRendering();
bool FrameRenderingEnabled();
// The last frame drawn; null before the first.
std::shared_ptr<const Texture> LastFrame();
// Draws the tree now at the frame-rendering size (the screen size when
// frame rendering is off) and keeps it as the last frame.
std::shared_ptr<const Texture> RenderNow();

}  // namespace render

struct ScreenCapture {
    // A copy of the last rendered frame while frames are being rendered
    // (the desktop runner); otherwise (tests, tools) the tree rendered now.
    static std::shared_ptr<Texture> CaptureScreenshotAsTexture();
    // Saves that frame as PNG. A relative path is taken inside the app's data
    // folder. False (with a warning logged) when it cannot be written.
    static bool CaptureScreenshot(const std::string& path);
};

}  // namespace engine
