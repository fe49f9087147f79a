/*
 * Draws the UI tree into a pair of textures kept per runtime, and serves the finished one to the
 * window and to screen captures. RenderNow does the drawing, either called directly or through the
 * Render hook that EnableFrameRendering subscribes. Callers receive shared pointers, and the
 * reference counts decide whether a texture may be drawn over or must be left alone.
 */
#include "engine/frame/frame.h"

#include <algorithm>
#include <filesystem>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/render/font.h"
#include "engine/render/font_metrics.h"
#include "engine/render/image_io.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/screen.h"
#include "engine/ui/text_metrics.h"

namespace engine {
namespace {

struct RenderState {
    // The renderer and the item list live on between frames, since drawing only what changed
    // depends on what was drawn before.
    Renderer renderer;
    gfx::DrawList items;
    // `front` is the last finished frame, `back` the spare; both stay null until needed.
    std::shared_ptr<Texture> front, back;
    Subscription hook;
    bool enabled = false;
    bool metricsInstalled = false;
    int width = 1080, height = 1920;
};

RenderState& State() { return Runtime::Current().State<RenderState>(); }

void EnsureMetrics(RenderState& st) {
    if (st.metricsInstalled) return;
    InstallFontTextMetrics();
    st.metricsInstalled = true;
}

void Draw(RenderState& st, Texture& frame) {
    ui::BuildDrawList(st.items);
    st.renderer.Render(st.items, frame, Screen::width(), Screen::height());
}

}  // namespace

void InstallFontTextMetrics() { SetTextMetrics(std::make_shared<FontTextMetrics>()); }

namespace render {

void RenderTree(Renderer& renderer, Texture& frame) {
    gfx::DrawList items;
    ui::BuildDrawList(items);
    renderer.Render(items, frame, Screen::width(), Screen::height());
}

Renderer& CurrentRenderer() { return State().renderer; }

void EnableFrameRendering(int width, int height) {
    RenderState& st = State();
    st.width = std::max(1, width);
    st.height = std::max(1, height);
    // Size and metrics are settled before the early return, so a second call resizes without
    // subscribing a second hook.
    EnsureMetrics(st);
    if (st.enabled) return;
    st.enabled = true;
    st.hook = Runtime::Current().hooks().Subscribe(HookPoint::Render, [] { RenderNow(); });
}

void DisableFrameRendering() {
    RenderState& st = State();
    if (!st.enabled) return;
    // Ends the subscription; `front` stays, so LastFrame still returns the old picture.
    st.hook.Reset();
    st.enabled = false;
}

bool FrameRenderingEnabled() { return State().enabled; }

std::shared_ptr<const Texture> LastFrame() { return State().front; }

std::shared_ptr<const Texture> RenderNow() {
    RenderState& st = State();
    EnsureMetrics(st);
    FontLibrary::Shared().NextFrame();
    int w = st.enabled ? st.width : Screen::width();
    int h = st.enabled ? st.height : Screen::height();
    auto free = [&](const std::shared_ptr<Texture>& t) {
        // A count of 1 means that only RenderState holds the texture, so no caller can see it
        // change.
        return t && t.use_count() == 1 && t->width() == w && t->height() == h;
    };
    // Draw over the last frame when nobody holds it any more, changing only
    // what changed; else into the spare buffer, made a copy of the last
    // frame first so that drawing stays partial.
    if (free(st.front)) {
        Draw(st, *st.front);
        return st.front;
    }
    if (!free(st.back)) st.back = std::make_shared<Texture>(w, h);
    if (st.front && st.front->width() == w && st.front->height() == h) {
        // The copy makes the spare match the last frame, and Adopt tells the renderer to treat it
        // as the texture it drew last. After a size change both steps are skipped.
        st.back->pixels() = st.front->pixels();
        st.renderer.Adopt(*st.back);
    }
    Draw(st, *st.back);
    std::swap(st.front, st.back);
    return st.front;
}

}  // namespace render

std::shared_ptr<Texture> ScreenCapture::CaptureScreenshotAsTexture() {
    auto frame = render::FrameRenderingEnabled() ? render::LastFrame() : nullptr;
    if (!frame) frame = render::RenderNow();
    // Copied because the next render may draw over the shared frame once it is released.
    auto copy = std::make_shared<Texture>(*frame);
    copy->name = "Screenshot";
    return copy;
}

bool ScreenCapture::CaptureScreenshot(const std::string& path) {
    if (path.empty()) {
        LogWarning("Screenshot not saved: no file name");
        return false;
    }
    std::filesystem::path target(path);
    if (target.is_relative()) target = Runtime::Current().dataDir() / target;
    auto frame = CaptureScreenshotAsTexture();
    std::string error;
    if (!SavePNG(*frame, target, &error)) {
        LogWarning("Screenshot not saved: " + error);
        return false;
    }
    return true;
}

}  // namespace engine
