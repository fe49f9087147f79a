#pragma once
// Raster primitives of the software renderer. Targets are textures; every
// coordinate here is in target pixels with the origin at the top-left corner
// and y growing downwards (the texture's row order). Pixels are stored with
// straight alpha and composited source-over.
//
// A pixel belongs to a shape when its centre lies inside it, so shapes that
// share an edge (the nine parts of a sliced sprite) neither overlap nor
// leave a gap.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/graphics/texture.h"

namespace engine::raster {

// A half-open pixel rectangle: x0 <= x < x1, y0 <= y < y1.
struct IntRect {
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    constexpr bool empty() const { return x1 <= x0 || y1 <= y0; }
    constexpr int width() const { return x1 - x0; }
    constexpr int height() const { return y1 - y0; }
    constexpr bool operator==(const IntRect&) const = default;
    IntRect Intersect(const IntRect& o) const;
    static IntRect Of(const Texture& t) { return {0, 0, t.width(), t.height()}; }
    // The pixels whose centres fall inside r.
    static IntRect Covering(const Rect& r);
};

// A parallelogram: the image's top-left corner, the vector along its top
// edge and the vector down its left edge. A rotated or scaled rectangle.
struct Quad {
    Vector2 origin, axisX, axisY;
    static Quad FromRect(const Rect& r) { return {{r.x, r.y}, {r.width, 0}, {0, r.height}}; }
    Vector2 At(float s, float t) const { return origin + axisX * s + axisY * t; }
    // The part between normalised coordinates (s across, t down).
    Quad Sub(float s0, float t0, float s1, float t1) const {
        return {At(s0, t0), axisX * (s1 - s0), axisY * (t1 - t0)};
    }
    Rect Bounds() const;
    bool AxisAligned() const { return axisX.y == 0 && axisY.x == 0 && axisX.x >= 0 && axisY.y >= 0; }
    float width() const { return axisX.magnitude(); }
    float height() const { return axisY.magnitude(); }
};

// A pie-shaped reveal of an image: the part within amount * sweep degrees
// of the start direction, turning about the centre. Angles are in degrees,
// clockwise on screen from the +x axis.
enum class RadialOrigin { Bottom, Right, Top, Left };
enum class RadialCorner { BottomLeft, TopLeft, TopRight, BottomRight };
struct RadialFill {
    float amount = 1;  // 0..1
    Vector2 center{0.5f, 0.5f};  // normalised, s across and t down
    float startAngle = 90;
    float sweep = 360;
    bool clockwise = true;  // as seen on screen

    // A full turn about the centre, starting at the midpoint of one edge.
    static RadialFill Radial360(float amount, RadialOrigin origin, bool clockwise);
    // A half turn about the midpoint of the given edge.
    static RadialFill Radial180(float amount, RadialOrigin edge, bool clockwise);
    // A quarter turn about the given corner.
    static RadialFill Radial90(float amount, RadialCorner corner, bool clockwise);
};
// True when the normalised point (s across, t down) is revealed.
bool RadialCovers(const RadialFill& fill, float s, float t);

// 8-bit coverage, row-major, top row first (rasterised text).
struct AlphaMask {
    int width = 0, height = 0;
    std::vector<uint8_t> data;
    uint8_t At(int x, int y) const { return data[static_cast<size_t>(y) * width + x]; }
};

void Clear(Texture& target, Color c);
// Every pixel of area (within the target) set to c.
void Clear(Texture& target, Color c, const IntRect& area);
void BlendPixel(Texture& target, int x, int y, Color c);
void FillRect(Texture& target, const Rect& r, Color c, const IntRect& clip);
void FillQuad(Texture& target, const Quad& q, Color c, const IntRect& clip, const RadialFill* radial = nullptr);

// Draws the region srcRect of src (texture pixels, y down) over the quad,
// each texel multiplied by tint. The texture's own filter mode picks nearest
// or bilinear sampling; samples never reach outside clampRect (the sprite's
// rectangle), so neighbours in an atlas do not bleed in.
void DrawTexture(Texture& target, const Texture& src, const Rect& srcRect, const Quad& q, Color tint,
                 const IntRect& clip, const RadialFill* radial = nullptr);
void DrawTextureRegion(Texture& target, const Texture& src, const Rect& srcRect, const Rect& clampRect, const Quad& q,
                       Color tint, const IntRect& clip, const RadialFill* radial = nullptr);

// The whole sprite stretched over the quad.
void DrawSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                const RadialFill* radial = nullptr);
// Nine-slice: the corners keep their size (the sprite's borders times
// borderScale, in target pixels), the edges stretch one way and the centre
// both ways. Borders wider than the quad shrink in proportion. Each part
// samples only its own texels, so a flat stretched edge stays flat.
void DrawSlicedSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                      float borderScale = 1, bool fillCenter = true);

// The mask's coverage in colour c, its top-left corner at (x, y).
void DrawMask(Texture& target, const AlphaMask& mask, int x, int y, Color c, const IntRect& clip);

// Unrotated image draws of this thread served from the cache of sampled
// rows, and those sampled afresh (for tests and benchmarks).
struct CacheCounts {
    uint64_t hits = 0, sampled = 0;
};
CacheCounts ResampleCacheCounts();

// While a batch for a target is open on this thread, the draws above into
// that target are queued; closing it (or Flush) runs them a band of rows at
// a time, so the layers of a frame are composited while those rows are in
// cache. The pixels come out exactly as if each draw had run at once.
// Whatever a queued draw reads (source textures, masks) must stay alive and
// unchanged until then; Keep holds shared objects that long.
class Batch {
public:
    explicit Batch(Texture& target);
    ~Batch();
    Batch(const Batch&) = delete;
    Batch& operator=(const Batch&) = delete;

    void Keep(std::shared_ptr<const void> object);
    // Runs the draws queued so far.
    void Flush();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace engine::raster
