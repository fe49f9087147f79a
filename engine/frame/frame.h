#pragma once
// The frame: the UI tree of the loaded scenes drawn by the software
// renderer, once per engine frame while frame rendering is on, and the
// runtime's last frame for screen captures and the desktop window.
//
// The UI lays out for Screen::width() x Screen::height(); a frame of another
// size is the same picture scaled to it.
#include <memory>
#include <string>

#include "engine/graphics/texture.h"
#include "engine/render/renderer.h"

namespace engine {

namespace render {

// Lays out the tree and draws it into the frame with the given renderer.
void RenderTree(Renderer& renderer, Texture& frame);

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

// Makes the current runtime's UI measure text with the real fonts.
void InstallFontTextMetrics();

struct ScreenCapture {
    // A copy of the last rendered frame while frames are being rendered
    // (the desktop runner); otherwise (tests, tools) the tree rendered now.
    static std::shared_ptr<Texture> CaptureScreenshotAsTexture();
    // Saves that frame as PNG. A relative path is taken inside the app's data
    // folder. False (with a warning logged) when it cannot be written.
    static bool CaptureScreenshot(const std::string& path);
};

}  // namespace engine
