/*
 * Draws a list of items into a texture, compositing afresh just the rectangles where the result
 * may differ from the last frame. Render works out the screen-to-frame mapping, then Memory
 * records each item's look and bounds, turns the differences into disjoint damage rectangles,
 * composites the items over those, and keeps the new records for the next call. The order matters:
 * the comparison fills what the damage step reads, and the texture's serial and generation are
 * checked before drawing and stored after it. The free functions turn one item into raster calls,
 * flipping between y-up item rectangles and y-down pixels on the way.
 */
#include "engine/render/renderer.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "engine/render/font.h"
#include "engine/render/raster.h"

namespace engine {
namespace {

using gfx::DrawItem;
using raster::IntRect;
using raster::Quad;

// Screen pixels (origin bottom-left, y up) to frame pixels (origin
// top-left, y down).
struct FrameMap {
    // Scales are frame pixels per screen pixel, and the flip happens in screen units before
    // scaling. With a screen 1080 high and a frame 540 high, sy is 0.5: y = 1080 lands on row 0
    // and y = 0 on 540.
    float sx = 1, sy = 1, screenHeight = 0;
    Vector2 Point(Vector3 p) const { return {p.x * sx, (screenHeight - p.y) * sy}; }
    // The top edge (yMax) becomes the rectangle's y, since the frame counts downwards.
    Rect Area(const Rect& r) const { return {r.x * sx, (screenHeight - r.yMax()) * sy, r.width * sx, r.height * sy}; }
};

// The part of a quad that a sub-rectangle of its local rect covers (local
// rects are y up, quads t down).
Quad SubQuad(const Quad& q, const Rect& whole, const Rect& part) {
    // An empty whole has no proportions to divide by, so the quad is kept as it is.
    if (whole.width <= 0 || whole.height <= 0) return q;
    float s0 = (part.x - whole.x) / whole.width, s1 = (part.xMax() - whole.x) / whole.width;
    // Flipped because t runs down. With a whole from y 0 to 100 and a part from 0 to 25, t0 is
    // 0.75 and t1 is 1: the bottom quarter of the quad.
    float t0 = (whole.yMax() - part.yMax()) / whole.height, t1 = (whole.yMax() - part.y) / whole.height;
    return q.Sub(s0, t0, s1, t1);
}

// fillOrigin values (see gfx::DrawItem) to raster directions.
raster::RadialOrigin Origin360(int o) {
    constexpr raster::RadialOrigin k[] = {raster::RadialOrigin::Bottom, raster::RadialOrigin::Right,
                                          raster::RadialOrigin::Top, raster::RadialOrigin::Left};
    return o >= 0 && o < 4 ? k[o] : raster::RadialOrigin::Bottom;
}
raster::RadialOrigin Origin180(int o) {
    // Here 1 is left and 3 is right, the reverse of Origin360, so the two tables cannot be shared.
    constexpr raster::RadialOrigin k[] = {raster::RadialOrigin::Bottom, raster::RadialOrigin::Left,
                                          raster::RadialOrigin::Top, raster::RadialOrigin::Right};
    return o >= 0 && o < 4 ? k[o] : raster::RadialOrigin::Bottom;
}
raster::RadialCorner Origin90(int o) {
    // Corners go clockwise on screen from the bottom left; a value out of range falls back to that
    // first corner.
    constexpr raster::RadialCorner k[] = {raster::RadialCorner::BottomLeft, raster::RadialCorner::TopLeft,
                                          raster::RadialCorner::TopRight, raster::RadialCorner::BottomRight};
    return o >= 0 && o < 4 ? k[o] : raster::RadialCorner::BottomLeft;
}

// A part of the sprite (s across, t down, normalised) over the same part of the quad.
void DrawSpritePart(Texture& frame, const Sprite* sprite, const Quad& q, float s0, float t0, float s1, float t1,
                    Color c, const IntRect& clip) {
    if (s1 <= s0 || t1 <= t0) return;
    Quad part = q.Sub(s0, t0, s1, t1);
    if (!sprite) {
        raster::FillQuad(frame, part, c, clip);
        return;
    }
    const Rect& r = sprite->rect;
    // The source is cut by the same fractions as the quad, so the image is cropped, not squeezed.
    // The clamp stays the full sprite rectangle, which lets filtering at the cut edge read the
    // sprite's own next texels.
    Rect src{r.x + r.width * s0, r.y + r.height * t0, r.width * (s1 - s0), r.height * (t1 - t0)};
    raster::DrawTextureRegion(frame, *sprite->texture, src, r, part, c, clip);
}

void DrawFilled(Texture& frame, const DrawItem& item, const Quad& q, const IntRect& clip) {
    const Sprite* sprite = item.sprite;
    const Color c = item.color;
    const float a = item.fillAmount;
    if (a <= 0) return;
    switch (item.fillMethod) {
        // Origin 1 grows from the right edge and other values from the left. An amount of 0.25
        // draws s from 0.75 to 1, or from 0 to 0.25.
        case gfx::FillMethod::Horizontal:
            if (item.fillOrigin == 1)
                DrawSpritePart(frame, sprite, q, 1 - a, 0, 1, 1, c, clip);
            else
                DrawSpritePart(frame, sprite, q, 0, 0, a, 1, c, clip);
            return;
        // Origin 1 grows down from the top, other values up from the bottom; t = 0 is the top
        // edge, so 0.25 from the bottom is t from 0.75 to 1.
        case gfx::FillMethod::Vertical:
            if (item.fillOrigin == 1)
                DrawSpritePart(frame, sprite, q, 0, 0, 1, a, c, clip);
            else
                DrawSpritePart(frame, sprite, q, 0, 1 - a, 1, 1, c, clip);
            return;
        case gfx::FillMethod::Radial90:
        case gfx::FillMethod::Radial180:
        case gfx::FillMethod::Radial360: {
            // The quad is passed on whole for radial fills, and the fill decides per pixel by
            // angle what is revealed.
            raster::RadialFill fill =
                item.fillMethod == gfx::FillMethod::Radial360
                    ? raster::RadialFill::Radial360(a, Origin360(item.fillOrigin), item.fillClockwise)
                : item.fillMethod == gfx::FillMethod::Radial180
                    ? raster::RadialFill::Radial180(a, Origin180(item.fillOrigin), item.fillClockwise)
                    : raster::RadialFill::Radial90(a, Origin90(item.fillOrigin), item.fillClockwise);
            if (sprite)
                raster::DrawSprite(frame, *sprite, q, c, clip, &fill);
            else
                raster::FillQuad(frame, q, c, clip, &fill);
            return;
        }
    }
}

void DrawTiled(Texture& frame, const DrawItem& item, const Sprite& sprite, const Quad& q, const IntRect& clip) {
    const Rect& local = item.localRect;
    const float ppu = item.pixelsPerUnit;
    // Tile size in local units. Without a positive pixelsPerUnit it stays zero and nothing is
    // drawn, which also keeps the loops below from stepping by zero.
    float tileW = ppu > 0 ? sprite.rect.width / ppu : 0, tileH = ppu > 0 ? sprite.rect.height / ppu : 0;
    if (tileW <= 0 || tileH <= 0 || local.width <= 0 || local.height <= 0) return;
    // Tile size as a share of the quad. A 32 pixel sprite at one pixel per unit over a width of
    // 100 gives tw = 0.32: three full columns and a fourth that shows 0.04 / 0.32 = one eighth of
    // the tile.
    const float tw = tileW / local.width, th = tileH / local.height;
    constexpr int kMaxTiles = 4096;
    // Counted in floats, so tiny tiles cannot overflow an integer. 64 by 64 tiles is still tiled;
    // beyond that the sprite is stretched once over the quad to bound the work.
    if (std::ceil(1 / tw) * std::ceil(1 / th) > kMaxTiles) {
        raster::DrawSprite(frame, sprite, q, item.color, clip);
        return;
    }
    // Tiles start at the bottom-left corner; the last row and column are cut.
    for (float s0 = 0; s0 < 1 - 1e-6f; s0 += tw) {
        float s1 = std::min(1.0f, s0 + tw);
        // Rows walk up from the bottom edge, t = 1. Repeated subtraction gathers rounding error,
        // and the small tolerance in both loops stops it from adding a sliver of an extra tile.
        for (float b = 1; b > 1e-6f; b -= th) {
            float t0 = std::max(0.0f, b - th);
            float fs = (s1 - s0) / tw, ft = (b - t0) / th;  // the visible share of the tile
            const Rect& r = sprite.rect;
            // A cut tile keeps its left and bottom part, so the source starts lower in the sprite
            // when ft is below 1. That matches tiles laid from the bottom-left corner.
            Rect src{r.x, r.yMax() - r.height * ft, r.width * fs, r.height * ft};
            raster::DrawTextureRegion(frame, *sprite.texture, src, r, q.Sub(s0, t0, s1, b), item.color, clip);
        }
    }
}

// A type that lacks what it needs (sliced without a border, tiled without a sprite) leaves the
// switch and is drawn as a simple image. Sliced and tiled images use the full quad, while filled
// and simple ones cover the drawingRect part of it.
void DrawImage(Texture& frame, const DrawItem& item, const Quad& quad, const IntRect& clip, float frameScale) {
    const Sprite* sprite = item.sprite;
    switch (item.imageType) {
        case gfx::ImageType::Sliced:
            if (sprite && sprite->HasBorder()) {
                float ppu = item.pixelsPerUnit;
                // Turns sprite border pixels into frame pixels. With pixelScale 2, frameScale 0.5
                // and pixelsPerUnit 1 the scale is 1, so an 8 pixel border covers 8 frame pixels.
                float scale = ppu > 0 ? item.pixelScale * frameScale / ppu : 1;
                raster::DrawSlicedSprite(frame, *sprite, quad, item.color, clip, scale, item.fillCenter);
                return;
            }
            break;
        case gfx::ImageType::Tiled:
            if (sprite) {
                DrawTiled(frame, item, *sprite, quad, clip);
                return;
            }
            break;
        case gfx::ImageType::Filled:
            DrawFilled(frame, item, SubQuad(quad, item.localRect, item.drawingRect), clip);
            return;
        case gfx::ImageType::Simple: break;
    }
    Quad q = SubQuad(quad, item.localRect, item.drawingRect);
    if (sprite)
        raster::DrawSprite(frame, *sprite, q, item.color, clip);
    else
        raster::FillQuad(frame, q, item.color, clip);
}

void DrawRawImage(Texture& frame, const DrawItem& item, const Quad& q, const IntRect& clip) {
    if (!item.texture) {
        raster::FillQuad(frame, q, item.color, clip);
        return;
    }
    const Texture& t = *item.texture;
    const Rect& uv = item.uvRect;  // normalised, y up
    // The region's top is one minus its upper uv edge. For a texture 400 high, uv y = 0 with
    // height 0.25 starts at row 300 and is 100 rows high.
    Rect src{uv.x * t.width(), (1 - uv.y - uv.height) * t.height(), uv.width * t.width(), uv.height * t.height()};
    Rect whole{0, 0, static_cast<float>(t.width()), static_cast<float>(t.height())};
    raster::DrawTextureRegion(frame, t, src, whole, q, item.color, clip);
}

// One run of text as a mask at a frame position.
struct Glyphs {
    // Shared because the mask is used again in later frames while its text is unchanged, and must
    // live until the queued draws have run.
    std::shared_ptr<const raster::AlphaMask> mask;
    int x = 0, y = 0;
    Color color;
};

// Lays the text's runs out in frame pixels.
void PlaceText(const DrawItem& item, const Quad& quad, const FrameMap& map, float frameScale,
               std::vector<Glyphs>& out) {
    const Rect& local = item.localRect;
    // Local units (y up, relative to the pivot) to frame pixels.
    Vector2 perX, perUp, topLeft = quad.origin;
    // Each vector is the frame-pixel step for one local unit. The quad's axisY points down and
    // local y points up, hence the negative divisor.
    if (local.width > 0 && local.height > 0) {
        perX = quad.axisX / local.width;
        perUp = quad.axisY / -local.height;
    } else {
        // An empty local rect gives no axes to divide, so the scale comes from the item and the
        // anchor from its top-left corner. The text is then laid out unrotated.
        float s = item.pixelScale * frameScale;
        perX = {s, 0};
        perUp = {0, -s};
        topLeft = map.Point(item.corners[1]);
    }
    auto toFrame = [&](float x, float y) { return topLeft + perX * (x - local.x) + perUp * (y - local.yMax()); };
    // Font sizes follow the length of the up vector, so a quad stretched only sideways spreads the
    // line positions without enlarging the glyphs.
    const float glyphScale = perUp.magnitude();
    if (glyphScale <= 0) return;

    FontLibrary& fonts = FontLibrary::Shared();
    for (const auto& line : item.text->lines) {
        if (line.runs.empty()) continue;
        // The tallest ascent of the line sets a common baseline for runs of mixed size. With
        // ascents 12 and 20 and the line top at 100, the baseline is 120 and the masks start at
        // 108 and 100.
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
            // Must round exactly as in the ascent loop above, or the baseline would be measured
            // with a different face than the one drawn.
            int px = static_cast<int>(std::lround(run.size * glyphScale));
            FontFace& face = fonts.Face(px, run.bold);
            Color c = item.color;
            // A run's own colour replaces the item's colour entirely, so the item's fade has to
            // come in through textAlpha.
            if (run.hasColor) c = Color(run.color.r, run.color.g, run.color.b, run.color.a * item.textAlpha);
            // A run without a mask adds nothing to draw but still advances x below, so the runs
            // after it keep their place.
            if (auto mask = face.Render(run.text))
                out.push_back({std::move(mask), static_cast<int>(std::lround(x)),
                               static_cast<int>(std::lround(baseline - face.ascent())), c});
            x += static_cast<float>(face.MeasureWidth(run.text));
        }
    }
}

// Everything about an item that decides its pixels, as plain values:
// equal looks over the same frame draw the same pixels.
struct Look {
    float corners[12];
    float local[4], drawing[4], clip[4], uv[4], spriteRect[4], border[4], colour[4];
    float pixelScale, fillAmount, pixelsPerUnit, textAlpha;
    // These numbers stand for content that is not compared itself. New pixels in a source texture
    // cause a redraw only if its serial or generation moves.
    uint64_t spriteSerial, textureSerial, textureGeneration, textStamp;
    int32_t fillOrigin;
    uint8_t kind, imageType, fillMethod, flags, filter, pad[3];
};
static_assert(sizeof(Look) % 8 == 0);

void Put(float* out, const Rect& r) {
    out[0] = r.x;
    out[1] = r.y;
    out[2] = r.width;
    out[3] = r.height;
}

Look LookOf(const DrawItem& d) {
    Look k;
    std::memset(&k, 0, sizeof k);  // padding included, so looks compare bytewise
    for (int i = 0; i < 4; ++i) {
        k.corners[3 * i] = d.corners[i].x;
        k.corners[3 * i + 1] = d.corners[i].y;
        k.corners[3 * i + 2] = d.corners[i].z;
    }
    Put(k.local, d.localRect);
    // Left at zero for an unclipped item, so a leftover clipRect does not count as a change. The
    // clipped bit in flags tells this apart from a clip rectangle that really is zero.
    if (d.clipped) Put(k.clip, d.clipRect);
    k.colour[0] = d.color.r;
    k.colour[1] = d.color.g;
    k.colour[2] = d.color.b;
    k.colour[3] = d.color.a;
    k.pixelScale = d.pixelScale;
    k.kind = static_cast<uint8_t>(d.kind);
    k.flags = static_cast<uint8_t>((d.clipped ? 1 : 0) | (d.fillClockwise ? 2 : 0) | (d.fillCenter ? 4 : 0));
    // Fields are copied just for the kinds that draw with them. A new field that affects drawing
    // has to be added here too, otherwise changing it leaves the old pixels on the frame.
    switch (d.kind) {
        case gfx::DrawKind::Image:
            Put(k.drawing, d.drawingRect);
            k.imageType = static_cast<uint8_t>(d.imageType);
            k.fillMethod = static_cast<uint8_t>(d.fillMethod);
            k.fillOrigin = d.fillOrigin;
            k.fillAmount = d.fillAmount;
            k.pixelsPerUnit = d.pixelsPerUnit;
            if (d.sprite) {
                k.spriteSerial = d.sprite->serial();
                Put(k.spriteRect, d.sprite->rect);
                k.border[0] = d.sprite->border.left;
                k.border[1] = d.sprite->border.bottom;
                k.border[2] = d.sprite->border.right;
                k.border[3] = d.sprite->border.top;
                k.textureSerial = d.sprite->texture->serial();
                k.textureGeneration = d.sprite->texture->generation();
                k.filter = static_cast<uint8_t>(d.sprite->texture->filterMode);
            }
            break;
        case gfx::DrawKind::RawImage:
            Put(k.uv, d.uvRect);
            if (d.texture) {
                k.textureSerial = d.texture->serial();
                k.textureGeneration = d.texture->generation();
                k.filter = static_cast<uint8_t>(d.texture->filterMode);
            }
            break;
        case gfx::DrawKind::Text:
            // The lines and runs are not compared, so text with different content needs a
            // different stamp to be redrawn.
            k.textStamp = d.textStamp;
            k.textAlpha = d.textAlpha;
            break;
    }
    return k;
}

// Bytewise comparison errs towards drawing: 0.0 and -0.0 count as different, which costs a redraw
// but not a wrong pixel.
bool SameLook(const Look& a, const Look& b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// An empty rectangle adds nothing. Without these checks a default one at (0, 0) would stretch the
// result to the frame's corner.
IntRect Union(const IntRect& a, const IntRect& b) {
    if (a.empty()) return b;
    if (b.empty()) return a;
    return {std::min(a.x0, b.x0), std::min(a.y0, b.y0), std::max(a.x1, b.x1), std::max(a.y1, b.y1)};
}

// Rectangles are half-open, so two that merely share an edge do not touch.
bool Touch(const IntRect& a, const IntRect& b) { return !a.Intersect(b).empty(); }

int64_t Area(const IntRect& r) { return r.empty() ? 0 : int64_t{r.width()} * r.height(); }

// How this frame maps the screen onto the texture.
struct Pass {
    FrameMap map;
    float frameScale = 1;
    IntRect whole;
    uint32_t clear = 0;
    int screenWidth = 0, screenHeight = 0;

    static Pass Of(const Texture& frame, int screenWidth, int screenHeight, Color clearColor) {
        const float sw = static_cast<float>(std::max(1, screenWidth));
        const float sh = static_cast<float>(std::max(1, screenHeight));
        Pass p;
        p.map = {frame.width() / sw, frame.height() / sh, sh};
        // The geometric mean gives one scale for lengths with no direction: sx = 2 and sy = 0.5
        // give 1.
        p.frameScale = std::sqrt(p.map.sx * p.map.sy);
        p.whole = IntRect::Of(frame);
        p.clear = PackRgba(clearColor);
        // The sizes as passed in, not raised to 1 as for the division above; they serve to notice
        // a change of screen size.
        p.screenWidth = screenWidth;
        p.screenHeight = screenHeight;
        return p;
    }
};

// Whether an opaque plain fill covers the whole of `area`, hiding what is under it.
bool Covers(const DrawItem& item, const Quad& quad, const IntRect& clip, const IntRect& area) {
    // Opacity is judged on the packed 8-bit alpha. Sliced and tiled images without a sprite
    // qualify, as DrawImage draws them as plain fills; filled ones may leave part of the quad
    // bare.
    if (item.kind != gfx::DrawKind::Image || item.sprite || item.imageType == gfx::ImageType::Filled ||
        PackRgba(Color(0, 0, 0, item.color.a)) >> 24 != 255)
        return false;
    const Quad q = SubQuad(quad, item.localRect, item.drawingRect);
    if (!q.AxisAligned()) return false;
    const IntRect cover = IntRect::Covering({q.origin.x, q.origin.y, q.axisX.x, q.axisY.y}).Intersect(clip);
    return cover.Intersect(area) == area;
}

}  // namespace

// The arrays run parallel to the draw list, one entry per item, except for glyphs and damage.
// Names starting with new belong to the frame being drawn and are swapped with their counterparts
// at its end; quads, clips, same and damage are for the current frame alone.
struct Renderer::Memory {
    // What the frame last drawn holds.
    bool valid = false;
    uint64_t serial = 0, generation = 0;
    int width = 0, height = 0, screenWidth = 0, screenHeight = 0;
    uint32_t clear = 0;
    // Compared as addresses to match items between frames and not dereferenced here.
    std::vector<const void*> sources;
    std::vector<Look> looks;
    std::vector<IntRect> bounds;

    // This frame's, kept between frames so that a steady frame allocates nothing.
    std::vector<const void*> newSources;
    std::vector<Look> newLooks;
    std::vector<IntRect> newBounds;
    std::vector<Quad> quads;
    std::vector<IntRect> clips;
    std::vector<char> same;  // per item: as at its index in the last frame
    std::vector<std::pair<size_t, size_t>> glyphRange, newGlyphRange;  // per item: its runs in glyphs
    std::vector<Glyphs> glyphs, newGlyphs;
    std::vector<IntRect> damage;

    // Where an item lands in the frame and what it may touch.
    void Place(const DrawItem& item, size_t i, const Pass& pass) {
        IntRect clip = pass.whole;
        if (item.clipped) clip = IntRect::Covering(pass.map.Area(item.clipRect)).Intersect(pass.whole);
        const Vector2 bl = pass.map.Point(item.corners[0]), tl = pass.map.Point(item.corners[1]),
                      tr = pass.map.Point(item.corners[2]);
        // Three corners settle a parallelogram, so the fourth is not needed. The order is bottom
        // left, top left, top right.
        quads[i] = Quad{tl, tr - tl, bl - tl};
        clips[i] = clip;
    }

    // Each item's look, and for one that changed where it lands and what it
    // may touch; an item that looks as it did at the same index of the last
    // frame, drawn at the same scale, lands where it did (placed only when
    // something is drawn).
    void Compare(const gfx::DrawList& items, const Texture& frame, const Pass& pass) {
        const size_t n = items.size();
        newSources.resize(n);
        newLooks.resize(n);
        newBounds.resize(n);
        quads.resize(n);
        clips.resize(n);
        newGlyphRange.resize(n);
        same.resize(n);
        newGlyphs.clear();
        // Bounds depend on the frame's size and the screen's size, not on which texture is drawn.
        // They can therefore be reused on another texture of the same size, even though all of its
        // pixels must be drawn.
        const bool sameMap = valid && frame.width() == width && frame.height() == height &&
                             screenWidth == pass.screenWidth && screenHeight == pass.screenHeight;
        for (size_t i = 0; i < n; ++i) {
            const DrawItem& item = items[i];
            newSources[i] = item.source;
            newLooks[i] = LookOf(item);
            const bool unchanged =
                sameMap && i < sources.size() && sources[i] == item.source && SameLook(looks[i], newLooks[i]);
            newGlyphRange[i] = {0, 0};
            same[i] = unchanged;
            if (unchanged) {
                KeepGlyphs(item, i);
                // The quad and clip of an unchanged item are not set here. Render places such
                // items before Composite reads them.
                newBounds[i] = bounds[i];
                continue;
            }
            Place(item, i, pass);
            newBounds[i] = Reach(item, i, pass).Intersect(clips[i]);
        }
    }

    // The last frame's runs of an unchanged text are not needed again: moved, not copied.
    void KeepGlyphs(const DrawItem& item, size_t i) {
        // Empties the mask pointers of the old runs, so afterwards the old glyph list must not be
        // drawn from or moved again. Remember swaps the new list in.
        if (item.kind != gfx::DrawKind::Text) return;
        const size_t first = newGlyphs.size();
        auto from = glyphs.begin() + static_cast<ptrdiff_t>(glyphRange[i].first);
        auto to = glyphs.begin() + static_cast<ptrdiff_t>(glyphRange[i].second);
        newGlyphs.insert(newGlyphs.end(), std::make_move_iterator(from), std::make_move_iterator(to));
        newGlyphRange[i] = {first, newGlyphs.size()};
    }

    // What a placed item may touch, before its clip; a text's runs are laid out here.
    IntRect Reach(const DrawItem& item, size_t i, const Pass& pass) {
        IntRect reach;
        // An item clipped away entirely skips text layout and keeps an empty glyph range. A change
        // of its clip changes its look and brings it back here.
        if (clips[i].empty()) return reach;
        if (item.kind == gfx::DrawKind::Text && item.text) {
            const size_t first = newGlyphs.size();
            PlaceText(item, quads[i], pass.map, pass.frameScale, newGlyphs);
            newGlyphRange[i] = {first, newGlyphs.size()};
            for (size_t g = first; g < newGlyphs.size(); ++g) {
                const Glyphs& run = newGlyphs[g];
                reach = Union(reach, {run.x, run.y, run.x + run.mask->width, run.y + run.mask->height});
            }
            return reach;
        }
        // A pixel is drawn when its centre is inside; one more all round
        // absorbs rounding.
        reach = IntRect::Covering(quads[i].Bounds());
        return {reach.x0 - 1, reach.y0 - 1, reach.x1 + 1, reach.y1 + 1};
    }

    // Whether `frame` holds the frame last drawn, at this pass's scale and clear colour.
    bool Holds(const Texture& frame, const Pass& pass) const {
        // A generation that differs from the stored one means the texture is no longer as this
        // renderer left it, so its pixels cannot be built upon.
        return valid && frame.serial() == serial && frame.generation() == generation && frame.width() == width &&
               frame.height() == height && screenWidth == pass.screenWidth && screenHeight == pass.screenHeight &&
               clear == pass.clear;
    }

    // The old and new bounds of what changed since the last frame: every
    // pixel when the frame does not hold it.
    void CollectDamage(bool partial, const IntRect& whole) {
        damage.clear();
        if (!partial) {
            damage.push_back(whole);
            return;
        }
        auto add = [&](const IntRect& r) {
            if (!r.empty()) damage.push_back(r);
        };
        const size_t old = sources.size(), n = newSources.size();
        // Matches a common prefix and then a common suffix by source. From A B C to A X B C the
        // prefix is A and the suffix B C, so just the bounds of X are damaged, plus any matched
        // item whose look changed.
        size_t p = 0;
        // An item at its index of the last frame was compared already.
        while (p < old && p < n && sources[p] == newSources[p]) {
            if (!same[p]) {
                add(bounds[p]);
                add(newBounds[p]);
            }
            ++p;
        }
        size_t s = 0;
        // The limits keep the suffix from running into the prefix. From A A to A the prefix takes
        // one A, no suffix is left, and the removed A's bounds are damaged.
        while (s < old - p && s < n - p && sources[old - 1 - s] == newSources[n - 1 - s]) {
            // The flags in same compare equal indexes, which pairs these items only when both
            // lists have the same length. Otherwise the indexes are shifted and the looks are
            // compared directly.
            if (old == n ? !same[n - 1 - s] : !SameLook(looks[old - 1 - s], newLooks[n - 1 - s])) {
                add(bounds[old - 1 - s]);
                add(newBounds[n - 1 - s]);
            }
            ++s;
        }
        // Items added, removed or moved in the order, between the two.
        for (size_t i = p; i < old - s; ++i) add(bounds[i]);
        // Old places need erasing and new ones drawing, so a swap damages both. From A B C to A C
        // B the prefix is A, and B and C are both redrawn.
        for (size_t i = p; i < n - s; ++i) add(newBounds[i]);
    }

    // Disjoint rectangles inside the frame, so no pixel is composited
    // twice; many small ones become their bounds.
    void MergeDamage(const IntRect& whole) {
        constexpr size_t kMaxRects = 24;
        // Starts over after each merge, because the larger rectangle may now touch one that was
        // already passed. Each merge removes a rectangle, so the loop ends.
        for (bool merged = true; merged;) {
            merged = false;
            for (size_t a = 0; a < damage.size() && !merged; ++a)
                for (size_t b = a + 1; b < damage.size(); ++b)
                    if (Touch(damage[a], damage[b])) {
                        damage[a] = Union(damage[a], damage[b]);
                        damage.erase(damage.begin() + static_cast<ptrdiff_t>(b));
                        merged = true;
                        break;
                    }
            // Reached once nothing touches any more. The single rectangle that replaces the list
            // cannot overlap another, and merged is still false, so the loop stops.
            if (!merged && damage.size() > kMaxRects) {
                IntRect all;
                for (const IntRect& r : damage) all = Union(all, r);
                damage.assign(1, all);
            }
        }
        for (IntRect& r : damage) r = r.Intersect(whole);
        std::erase_if(damage, [](const IntRect& r) { return r.empty(); });
    }

    // Composites every damaged rectangle: the clear colour, or the last
    // opaque plain fill of the whole rectangle, then every item above that
    // touches it.
    void Composite(const gfx::DrawList& items, Texture& frame, Color clearColor, float frameScale, Stats& stats) {
        const size_t n = items.size();
        raster::Batch batch(frame);
        for (const IntRect& area : damage) {
            ++stats.rects;
            stats.pixels += Area(area);
            // Searches from the top item down for one that hides everything beneath it. If item 6
            // of 10 covers the area, the search stops with first = 7 and the step back below makes
            // it 6.
            size_t first = n;
            while (first > 0 && !Covers(items[first - 1], quads[first - 1], clips[first - 1], area)) --first;
            // Zero means no cover was found, even at item 0, which would stop at 1. The old pixels
            // must then be cleared, or translucent items would blend over their own last result.
            if (first == 0)
                raster::Clear(frame, clearColor, area);
            else
                --first;
            for (size_t i = first; i < n; ++i) {
                if (!Touch(newBounds[i], area)) continue;
                // Drawing must stay inside this rectangle: pixels beyond it are either still valid
                // or belong to another rectangle and would be blended twice.
                const IntRect clip = clips[i].Intersect(area);
                if (clip.empty()) continue;
                // Counted per rectangle, so an item that reaches into two of them counts twice.
                ++stats.items;
                DrawOne(items[i], i, frame, clip, frameScale);
            }
        }
        batch.Flush();  // the masks above must outlive their queued draws
    }

    void DrawOne(const DrawItem& item, size_t i, Texture& frame, const IntRect& clip, float frameScale) const {
        switch (item.kind) {
            case gfx::DrawKind::Image: DrawImage(frame, item, quads[i], clip, frameScale); break;
            case gfx::DrawKind::RawImage: DrawRawImage(frame, item, quads[i], clip); break;
            case gfx::DrawKind::Text:
                for (size_t g = newGlyphRange[i].first; g < newGlyphRange[i].second; ++g) {
                    const Glyphs& run = newGlyphs[g];
                    raster::DrawMask(frame, *run.mask, run.x, run.y, run.color, clip);
                }
                break;
        }
    }

    // This frame becomes the last one.
    void Remember(const Texture& frame, const Pass& pass) {
        valid = true;
        serial = frame.serial();
        // Read after the queued draws have run, so the next Holds compares against the finished
        // frame.
        generation = frame.generation();
        width = frame.width();
        height = frame.height();
        screenWidth = pass.screenWidth;
        screenHeight = pass.screenHeight;
        clear = pass.clear;
        // Swapping keeps the storage of both sets. The new arrays now hold outdated entries, which
        // the next Compare overwrites.
        std::swap(sources, newSources);
        std::swap(looks, newLooks);
        std::swap(bounds, newBounds);
        std::swap(glyphs, newGlyphs);
        std::swap(glyphRange, newGlyphRange);
    }
};

Renderer::Renderer() : memory_(std::make_unique<Memory>()) {}
Renderer::~Renderer() = default;

// Makes the next Render draw every pixel and lay out every text again.
void Renderer::Invalidate() { memory_->valid = false; }

// Treats the given texture as the frame last drawn, for a caller that knows it holds the same
// pixels. Sizes are checked but contents are not; a size mismatch forgets the last frame and leads
// to a full redraw.
void Renderer::Adopt(const Texture& frame) {
    Memory& m = *memory_;
    if (!m.valid || frame.width() != m.width || frame.height() != m.height) {
        m.valid = false;
        return;
    }
    m.serial = frame.serial();
    m.generation = frame.generation();
}

void Renderer::Render(const gfx::DrawList& items, Texture& frame, int screenWidth, int screenHeight) {
    Memory& m = *memory_;
    stats_ = {};
    // A frame without pixels cannot serve as the base of the next one.
    if (frame.width() <= 0 || frame.height() <= 0) {
        m.valid = false;
        return;
    }
    const Pass pass = Pass::Of(frame, screenWidth, screenHeight, clearColor);
    m.Compare(items, frame, pass);
    const bool partial = m.Holds(frame, pass);
    m.CollectDamage(partial, pass.whole);
    m.MergeDamage(pass.whole);
    // Compare placed only the changed items. Composite also reads the quads and clips of the
    // others, both to look for covering fills and to draw them, so they are filled in once there
    // is something to draw.
    if (!m.damage.empty())
        for (size_t i = 0; i < items.size(); ++i)
            if (m.same[i]) m.Place(items[i], i, pass);
    m.Composite(items, frame, clearColor, pass.frameScale, stats_);
    stats_.full = !partial;
    // Needed even when nothing was damaged, because Compare has already moved the kept glyph runs
    // into the new list.
    m.Remember(frame, pass);
}

}  // namespace engine
