#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/render/font.h"
#include "engine/render/font_metrics.h"
#include "engine/render/image_io.h"
#include "engine/render/raster.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_system.h"

namespace engine {
namespace {

using raster::IntRect;
using raster::Quad;

// Screen pixels (origin bottom-left, y up) to frame pixels (origin
// top-left, y down).
struct FrameMap {
    float sx = 1, sy = 1, screenHeight = 0;
    Vector2 Point(Vector3 p) const { return {p.x * sx, (screenHeight - p.y) * sy}; }
    Rect Area(const Rect& r) const { return {r.x * sx, (screenHeight - r.yMax()) * sy, r.width * sx, r.height * sy}; }
};

// The part of a quad that a sub-rectangle of its local rect covers (local
// rects are y up, quads t down).
Quad SubQuad(const Quad& q, const Rect& whole, const Rect& part) {
    if (whole.width <= 0 || whole.height <= 0) return q;
    float s0 = (part.x - whole.x) / whole.width, s1 = (part.xMax() - whole.x) / whole.width;
    float t0 = (whole.yMax() - part.yMax()) / whole.height, t1 = (whole.yMax() - part.y) / whole.height;
    return q.Sub(s0, t0, s1, t1);
}

raster::RadialOrigin Origin360(int o) {
    switch (static_cast<Image::Origin360>(o)) {
        case Image::Origin360::Bottom: return raster::RadialOrigin::Bottom;
        case Image::Origin360::Right: return raster::RadialOrigin::Right;
        case Image::Origin360::Top: return raster::RadialOrigin::Top;
        case Image::Origin360::Left: return raster::RadialOrigin::Left;
    }
    return raster::RadialOrigin::Bottom;
}

raster::RadialOrigin Origin180(int o) {
    switch (static_cast<Image::Origin180>(o)) {
        case Image::Origin180::Bottom: return raster::RadialOrigin::Bottom;
        case Image::Origin180::Left: return raster::RadialOrigin::Left;
        case Image::Origin180::Top: return raster::RadialOrigin::Top;
        case Image::Origin180::Right: return raster::RadialOrigin::Right;
    }
    return raster::RadialOrigin::Bottom;
}

raster::RadialCorner Origin90(int o) {
    switch (static_cast<Image::Origin90>(o)) {
        case Image::Origin90::BottomLeft: return raster::RadialCorner::BottomLeft;
        case Image::Origin90::TopLeft: return raster::RadialCorner::TopLeft;
        case Image::Origin90::TopRight: return raster::RadialCorner::TopRight;
        case Image::Origin90::BottomRight: return raster::RadialCorner::BottomRight;
    }
    return raster::RadialCorner::BottomLeft;
}

// A part of the sprite (s across, t down, normalised) over the same part of the quad.
void DrawSpritePart(Texture& frame, const Sprite* sprite, const Quad& q, float s0, float t0, float s1, float t1,
                    Color c, const IntRect& clip) {
    if (s1 <= s0 || t1 <= t0) return;
    Quad part = q.Sub(s0, t0, s1, t1);
    if (!sprite || !sprite->texture) {
        raster::FillQuad(frame, part, c, clip);
        return;
    }
    const Rect& r = sprite->rect;
    Rect src{r.x + r.width * s0, r.y + r.height * t0, r.width * (s1 - s0), r.height * (t1 - t0)};
    raster::DrawTextureRegion(frame, *sprite->texture, src, r, part, c, clip);
}

void DrawFilled(Texture& frame, const Image& image, const Sprite* sprite, const Quad& q, Color c,
                const IntRect& clip) {
    const float a = image.fillAmount();
    if (a <= 0) return;
    switch (image.fillMethod) {
        case Image::FillMethod::Horizontal:
            if (image.fillOrigin == static_cast<int>(Image::OriginHorizontal::Right))
                DrawSpritePart(frame, sprite, q, 1 - a, 0, 1, 1, c, clip);
            else
                DrawSpritePart(frame, sprite, q, 0, 0, a, 1, c, clip);
            return;
        case Image::FillMethod::Vertical:
            if (image.fillOrigin == static_cast<int>(Image::OriginVertical::Top))
                DrawSpritePart(frame, sprite, q, 0, 0, 1, a, c, clip);
            else
                DrawSpritePart(frame, sprite, q, 0, 1 - a, 1, 1, c, clip);
            return;
        case Image::FillMethod::Radial90:
        case Image::FillMethod::Radial180:
        case Image::FillMethod::Radial360: {
            raster::RadialFill fill =
                image.fillMethod == Image::FillMethod::Radial360
                    ? raster::RadialFill::Radial360(a, Origin360(image.fillOrigin), image.fillClockwise)
                : image.fillMethod == Image::FillMethod::Radial180
                    ? raster::RadialFill::Radial180(a, Origin180(image.fillOrigin), image.fillClockwise)
                    : raster::RadialFill::Radial90(a, Origin90(image.fillOrigin), image.fillClockwise);
            if (sprite && sprite->texture)
                raster::DrawSprite(frame, *sprite, q, c, clip, &fill);
            else
                raster::FillQuad(frame, q, c, clip, &fill);
            return;
        }
    }
}

void DrawTiled(Texture& frame, const Image& image, const Sprite& sprite, const Rect& local, const Quad& q, Color c,
               const IntRect& clip) {
    const float ppu = image.pixelsPerUnit();
    float tileW = ppu > 0 ? sprite.rect.width / ppu : 0, tileH = ppu > 0 ? sprite.rect.height / ppu : 0;
    if (tileW <= 0 || tileH <= 0 || local.width <= 0 || local.height <= 0) return;
    const float tw = tileW / local.width, th = tileH / local.height;
    constexpr int kMaxTiles = 4096;
    if (std::ceil(1 / tw) * std::ceil(1 / th) > kMaxTiles) {
        raster::DrawSprite(frame, sprite, q, c, clip);
        return;
    }
    // Tiles start at the bottom-left corner; the last row and column are cut.
    for (float s0 = 0; s0 < 1 - 1e-6f; s0 += tw) {
        float s1 = std::min(1.0f, s0 + tw);
        for (float b = 1; b > 1e-6f; b -= th) {
            float t0 = std::max(0.0f, b - th);
            float fs = (s1 - s0) / tw, ft = (b - t0) / th;  // the visible share of the tile
            const Rect& r = sprite.rect;
            Rect src{r.x, r.yMax() - r.height * ft, r.width * fs, r.height * ft};
            if (sprite.texture)
                raster::DrawTextureRegion(frame, *sprite.texture, src, r, q.Sub(s0, t0, s1, b), c, clip);
        }
    }
}

void DrawImage(Texture& frame, const ui::DrawItem& item, const Image& image, const Quad& quad, const IntRect& clip,
               float frameScale) {
    const Sprite* sprite = image.activeSprite().get();
    const Rect local = item.rect->rect();
    const Color c = item.color;
    switch (image.type) {
        case Image::Type::Sliced:
            if (sprite && sprite->texture && sprite->HasBorder()) {
                float ppu = image.pixelsPerUnit();
                float scale = ppu > 0 ? item.pixelScale * frameScale / ppu : 1;
                raster::DrawSlicedSprite(frame, *sprite, quad, c, clip, scale, image.fillCenter);
                return;
            }
            break;
        case Image::Type::Tiled:
            if (sprite && sprite->texture) {
                DrawTiled(frame, image, *sprite, local, quad, c, clip);
                return;
            }
            break;
        case Image::Type::Filled:
            DrawFilled(frame, image, sprite, SubQuad(quad, local, image.DrawingRect()), c, clip);
            return;
        case Image::Type::Simple: break;
    }
    Quad q = SubQuad(quad, local, image.DrawingRect());
    if (sprite && sprite->texture)
        raster::DrawSprite(frame, *sprite, q, c, clip);
    else
        raster::FillQuad(frame, q, c, clip);
}

void DrawRawImage(Texture& frame, const ui::DrawItem& item, const RawImage& raw, const Quad& q, const IntRect& clip) {
    if (!raw.texture) {
        raster::FillQuad(frame, q, item.color, clip);
        return;
    }
    const Texture& t = *raw.texture;
    const Rect& uv = raw.uvRect;  // normalised, y up
    Rect src{uv.x * t.width(), (1 - uv.y - uv.height) * t.height(), uv.width * t.width(), uv.height * t.height()};
    Rect whole{0, 0, static_cast<float>(t.width()), static_cast<float>(t.height())};
    raster::DrawTextureRegion(frame, t, src, whole, q, item.color, clip);
}

void DrawText(Texture& frame, const ui::DrawItem& item, const Text& text, const Quad& quad, const IntRect& clip,
              const FrameMap& map, float frameScale, raster::Batch& batch) {
    if (text.text().empty()) return;
    const Rect local = item.rect->rect();
    // Local units (y up, relative to the pivot) to frame pixels.
    Vector2 perX, perUp, topLeft = quad.origin;
    if (local.width > 0 && local.height > 0) {
        perX = quad.axisX / local.width;
        perUp = quad.axisY / -local.height;
    } else {
        float s = item.pixelScale * frameScale;
        perX = {s, 0};
        perUp = {0, -s};
        topLeft = map.Point(item.corners[1]);
    }
    auto toFrame = [&](float x, float y) { return topLeft + perX * (x - local.x) + perUp * (y - local.yMax()); };
    const float glyphScale = perUp.magnitude();
    if (glyphScale <= 0) return;

    FontLibrary& fonts = FontLibrary::Shared();
    const TextLayout layout = text.Layout();
    const float groupAlpha = item.alpha * text.fadeAlpha();
    for (const auto& line : layout.lines) {
        if (line.runs.empty()) continue;
        int ascent = 0;
        for (const auto& run : line.runs) {
            if (run.text.empty()) continue;
            int px = static_cast<int>(std::lround(run.size * glyphScale));
            ascent = std::max(ascent, fonts.Face(px, run.bold).ascent());
        }
        Vector2 start = toFrame(line.x, line.top);
        float x = start.x;
        const float baseline = start.y + ascent;
        for (const auto& run : line.runs) {
            if (run.text.empty()) continue;
            int px = static_cast<int>(std::lround(run.size * glyphScale));
            FontFace& face = fonts.Face(px, run.bold);
            Color c = item.color;
            if (run.hasColor) c = Color(run.color.r, run.color.g, run.color.b, run.color.a * groupAlpha);
            if (auto mask = face.Render(run.text)) {
                raster::DrawMask(frame, *mask, static_cast<int>(std::lround(x)),
                                 static_cast<int>(std::lround(baseline - face.ascent())), c, clip);
                batch.Keep(std::move(mask));  // the font cache may let go of it before the batch runs
            }
            x += static_cast<float>(face.MeasureWidth(run.text));
        }
    }
}

struct RenderState {
    Renderer renderer;
    std::shared_ptr<Texture> front, back;
    int hookId = 0;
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

// Where an item lands in the frame: its quad and clip, or false when the
// clip leaves nothing.
bool Place(const ui::DrawItem& item, const FrameMap& map, const IntRect& whole, Quad& quad, IntRect& clip) {
    clip = whole;
    if (item.clipped) {
        clip = IntRect::Covering(map.Area(item.clipRect)).Intersect(whole);
        if (clip.empty()) return false;
    }
    Vector2 bl = map.Point(item.corners[0]), tl = map.Point(item.corners[1]), tr = map.Point(item.corners[2]);
    quad = Quad{tl, tr - tl, bl - tl};
    return true;
}

// Whether the item is drawn as one opaque fill over every pixel of the
// frame (DrawImage's plain-fill path), which hides whatever is under it.
bool FillsFrame(const ui::DrawItem& item, const FrameMap& map, const IntRect& whole) {
    auto* image = dynamic_cast<const Image*>(item.graphic);
    if (!image || image->type == Image::Type::Filled) return false;
    const Sprite* sprite = image->activeSprite().get();
    if (sprite && sprite->texture) return false;
    if (PackRgba(Color(0, 0, 0, item.color.a)) >> 24 != 255) return false;
    Quad quad;
    IntRect clip;
    if (!Place(item, map, whole, quad, clip)) return false;
    const Quad q = SubQuad(quad, item.rect->rect(), image->DrawingRect());
    if (!q.AxisAligned()) return false;
    return IntRect::Covering({q.origin.x, q.origin.y, q.axisX.x, q.axisY.y}).Intersect(clip) == whole;
}

}  // namespace

void Renderer::Render(Texture& frame) {
    if (frame.width() <= 0 || frame.height() <= 0) {
        raster::Clear(frame, clearColor);
        return;
    }
    const float sw = static_cast<float>(std::max(1, Screen::width()));
    const float sh = static_cast<float>(std::max(1, Screen::height()));
    FrameMap map{frame.width() / sw, frame.height() / sh, sh};
    const float frameScale = std::sqrt(map.sx * map.sy);
    const IntRect whole = IntRect::Of(frame);
    thread_local std::vector<ui::DrawItem> items;
    items.clear();
    ui::ForEachDrawable([&](const ui::DrawItem& item) {
        if (item.graphic && item.rect && !(item.color.a <= 0)) items.push_back(item);
    });
    raster::Batch batch(frame);
    // Nothing under the last opaque fill of the whole frame shows.
    size_t first = items.size();
    while (first > 0 && !FillsFrame(items[first - 1], map, whole)) --first;
    if (first == 0)
        raster::Clear(frame, clearColor);
    else
        --first;
    for (size_t i = first; i < items.size(); ++i) {
        const ui::DrawItem& item = items[i];
        Quad quad;
        IntRect clip;
        if (!Place(item, map, whole, quad, clip)) continue;
        if (auto* image = dynamic_cast<const Image*>(item.graphic))
            DrawImage(frame, item, *image, quad, clip, frameScale);
        else if (auto* text = dynamic_cast<const Text*>(item.graphic))
            DrawText(frame, item, *text, quad, clip, map, frameScale, batch);
        else if (auto* raw = dynamic_cast<const RawImage*>(item.graphic))
            DrawRawImage(frame, item, *raw, quad, clip);
    }
    items.clear();
}

namespace render {

Renderer& CurrentRenderer() { return State().renderer; }

void EnableFrameRendering(int width, int height) {
    RenderState& st = State();
    st.width = std::max(1, width);
    st.height = std::max(1, height);
    EnsureMetrics(st);
    if (st.enabled) return;
    st.enabled = true;
    st.hookId = Runtime::Current().engine().AddPhaseHook(FramePhase::Render, [] { RenderNow(); });
}

void DisableFrameRendering() {
    RenderState& st = State();
    if (!st.enabled) return;
    Runtime::Current().engine().RemovePhaseHook(st.hookId);
    st.enabled = false;
    st.hookId = 0;
}

bool FrameRenderingEnabled() { return State().enabled; }

std::shared_ptr<const Texture> LastFrame() { return State().front; }

std::shared_ptr<const Texture> RenderNow() {
    RenderState& st = State();
    EnsureMetrics(st);
    int w = st.enabled ? st.width : Screen::width();
    int h = st.enabled ? st.height : Screen::height();
    auto free = [&](const std::shared_ptr<Texture>& t) {
        return t && t.use_count() == 1 && t->width() == w && t->height() == h;
    };
    // Draw over the last frame when nobody holds it any more, so one buffer
    // stays warm in cache; else into the spare buffer unless that is held.
    if (free(st.front)) {
        st.renderer.Render(*st.front);
        return st.front;
    }
    if (!free(st.back)) st.back = std::make_shared<Texture>(w, h);
    st.renderer.Render(*st.back);
    std::swap(st.front, st.back);
    return st.front;
}

}  // namespace render

std::shared_ptr<Texture> ScreenCapture::CaptureScreenshotAsTexture() {
    auto frame = render::FrameRenderingEnabled() ? render::LastFrame() : nullptr;
    if (!frame) frame = render::RenderNow();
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
