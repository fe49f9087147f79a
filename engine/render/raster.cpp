#include "engine/render/raster.h"

#include <algorithm>
#include <cmath>

namespace engine::raster {
namespace {

inline uint32_t Div255(uint32_t x) {
    x += 128;
    return (x + (x >> 8)) >> 8;
}

inline uint32_t To8(float v) { return static_cast<uint32_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

// A premultiplied colour, channels 0..255.
struct Pm {
    uint32_t r = 0, g = 0, b = 0, a = 0;
};

inline Pm PmFromStraight(uint32_t p) {
    uint32_t a = p >> 24;
    if (a == 255) return {p & 0xff, (p >> 8) & 0xff, (p >> 16) & 0xff, 255};
    return {Div255((p & 0xff) * a), Div255(((p >> 8) & 0xff) * a), Div255(((p >> 16) & 0xff) * a), a};
}

inline Pm PmFromColor(Color c) {
    uint32_t a = To8(c.a);
    return {Div255(To8(c.r) * a), Div255(To8(c.g) * a), Div255(To8(c.b) * a), a};
}

// Scale of a premultiplied colour by tint (also premultiplied) or coverage.
inline Pm Mul(Pm p, Pm tint) {
    return {Div255(p.r * tint.r), Div255(p.g * tint.g), Div255(p.b * tint.b), Div255(p.a * tint.a)};
}
inline Pm Scale(Pm p, uint32_t k) { return {Div255(p.r * k), Div255(p.g * k), Div255(p.b * k), Div255(p.a * k)}; }

// Source-over of a premultiplied source onto a straight-alpha pixel.
inline uint32_t Over(uint32_t d, Pm s) {
    if (s.a == 0) return d;
    if (s.a >= 255) {
        return std::min(s.r, 255u) | (std::min(s.g, 255u) << 8) | (std::min(s.b, 255u) << 16) | 0xff000000u;
    }
    const uint32_t inv = 255 - s.a;
    const uint32_t da = d >> 24;
    const uint32_t dr = d & 0xff, dg = (d >> 8) & 0xff, db = (d >> 16) & 0xff;
    if (da == 255) {
        uint32_t r = std::min(255u, s.r + Div255(dr * inv));
        uint32_t g = std::min(255u, s.g + Div255(dg * inv));
        uint32_t b = std::min(255u, s.b + Div255(db * inv));
        return r | (g << 8) | (b << 16) | 0xff000000u;
    }
    const uint32_t dak = Div255(da * inv);  // destination weight
    const uint32_t oa = s.a + dak;
    if (oa == 0) return 0;
    auto ch = [&](uint32_t sc, uint32_t dc) { return std::min(255u, ((sc + Div255(dc * dak)) * 255 + oa / 2) / oa); };
    return ch(s.r, dr) | (ch(s.g, dg) << 8) | (ch(s.b, db) << 16) | (std::min(255u, oa) << 24);
}

void FillPm(Texture& target, const IntRect& rect, Pm pm, const IntRect& clip) {
    IntRect area = rect.Intersect(clip).Intersect(IntRect::Of(target));
    if (area.empty()) return;
    auto& px = target.pixels();
    const int w = target.width();
    if (pm.a == 255) {
        uint32_t v = pm.r | (pm.g << 8) | (pm.b << 16) | 0xff000000u;
        for (int y = area.y0; y < area.y1; ++y)
            std::fill(px.begin() + static_cast<ptrdiff_t>(y) * w + area.x0, px.begin() + static_cast<ptrdiff_t>(y) * w + area.x1, v);
        return;
    }
    for (int y = area.y0; y < area.y1; ++y) {
        uint32_t* row = px.data() + static_cast<size_t>(y) * w;
        for (int x = area.x0; x < area.x1; ++x) row[x] = Over(row[x], pm);
    }
}

// Sampling a texture region in texel units (u across, v down).
struct Sampler {
    const uint32_t* px;
    int stride;
    int cx0, cy0, cx1, cy1;  // inclusive clamp, texel indices
    bool bilinear;

    Pm Fetch(int x, int y) const {
        x = std::clamp(x, cx0, cx1);
        y = std::clamp(y, cy0, cy1);
        return PmFromStraight(px[static_cast<size_t>(y) * stride + x]);
    }

    Pm At(float u, float v) const {
        if (!bilinear) return Fetch(static_cast<int>(std::floor(u)), static_cast<int>(std::floor(v)));
        float fu = u - 0.5f, fv = v - 0.5f;
        float flu = std::floor(fu), flv = std::floor(fv);
        int x = static_cast<int>(flu), y = static_cast<int>(flv);
        uint32_t wx = static_cast<uint32_t>((fu - flu) * 256.0f), wy = static_cast<uint32_t>((fv - flv) * 256.0f);
        wx = std::min(wx, 256u);
        wy = std::min(wy, 256u);
        Pm p00 = Fetch(x, y), p10 = Fetch(x + 1, y), p01 = Fetch(x, y + 1), p11 = Fetch(x + 1, y + 1);
        uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy, w11 = wx * wy;
        auto mix = [&](uint32_t a, uint32_t b, uint32_t c, uint32_t d) {
            return (a * w00 + b * w10 + c * w01 + d * w11 + 32768) >> 16;
        };
        return {mix(p00.r, p10.r, p01.r, p11.r), mix(p00.g, p10.g, p01.g, p11.g), mix(p00.b, p10.b, p01.b, p11.b),
                mix(p00.a, p10.a, p01.a, p11.a)};
    }
};

// One sampling position along an axis: the two texels and the weight of
// the second (0..256).
struct Tap {
    int i0, i1;
    uint32_t w;
};

Tap MakeTap(float u, int lo, int hi, bool bilinear) {
    if (!bilinear) {
        int i = std::clamp(static_cast<int>(std::floor(u)), lo, hi);
        return {i, i, 0};
    }
    float f = u - 0.5f;
    float fl = std::floor(f);
    int i = static_cast<int>(fl);
    uint32_t w = std::min(256u, static_cast<uint32_t>((f - fl) * 256.0f));
    return {std::clamp(i, lo, hi), std::clamp(i + 1, lo, hi), w};
}

// The common case, an unrotated image: the texel columns are worked out
// once per draw and the rows once per line, and runs of one colour (a
// stretched flat centre) skip the filtering.
void DrawAligned(Texture& target, const Texture& src, const Sampler& sm, const Rect& uv, const Quad& q, Pm tmul,
                 const IntRect& clip) {
    IntRect area = IntRect::Covering(q.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
    if (area.empty() || q.axisX.x <= 0 || q.axisY.y <= 0) return;
    thread_local std::vector<Tap> cols;
    cols.resize(static_cast<size_t>(area.width()));
    for (int x = area.x0; x < area.x1; ++x) {
        float s = std::clamp((x + 0.5f - q.origin.x) / q.axisX.x, 0.0f, 0.99999f);
        cols[static_cast<size_t>(x - area.x0)] = MakeTap(uv.x + s * uv.width, sm.cx0, sm.cx1, sm.bilinear);
    }
    const bool plainTint = tmul.r == 255 && tmul.g == 255 && tmul.b == 255 && tmul.a == 255;
    const uint32_t* texels = src.pixels().data();
    const int stride = src.width();
    auto& px = target.pixels();
    const int w = target.width();
    for (int y = area.y0; y < area.y1; ++y) {
        float t = std::clamp((y + 0.5f - q.origin.y) / q.axisY.y, 0.0f, 0.99999f);
        Tap ty = MakeTap(uv.y + t * uv.height, sm.cy0, sm.cy1, sm.bilinear);
        const uint32_t* r0 = texels + static_cast<size_t>(ty.i0) * stride;
        const uint32_t* r1 = texels + static_cast<size_t>(ty.i1) * stride;
        const uint32_t wy = ty.w;
        uint32_t* row = px.data() + static_cast<size_t>(y) * w;
        uint32_t lastTexel = 0;
        Pm lastPm{};
        bool haveLast = false;
        for (int x = area.x0; x < area.x1; ++x) {
            const Tap& tx = cols[static_cast<size_t>(x - area.x0)];
            const uint32_t p00 = r0[tx.i0], p10 = r0[tx.i1], p01 = r1[tx.i0], p11 = r1[tx.i1];
            Pm c;
            if (p00 == p10 && p00 == p01 && p00 == p11) {
                if (!haveLast || p00 != lastTexel) {
                    lastTexel = p00;
                    lastPm = PmFromStraight(p00);
                    if (!plainTint) lastPm = Mul(lastPm, tmul);
                    haveLast = true;
                }
                c = lastPm;
            } else {
                const uint32_t wx = tx.w;
                const uint32_t w00 = (256 - wx) * (256 - wy), w10 = wx * (256 - wy), w01 = (256 - wx) * wy,
                               w11 = wx * wy;
                Pm a = PmFromStraight(p00), b = PmFromStraight(p10), cc = PmFromStraight(p01), d = PmFromStraight(p11);
                auto mix = [&](uint32_t v00, uint32_t v10, uint32_t v01, uint32_t v11) {
                    return (v00 * w00 + v10 * w10 + v01 * w01 + v11 * w11 + 32768) >> 16;
                };
                c = {mix(a.r, b.r, cc.r, d.r), mix(a.g, b.g, cc.g, d.g), mix(a.b, b.b, cc.b, d.b),
                     mix(a.a, b.a, cc.a, d.a)};
                if (!plainTint) c = Mul(c, tmul);
            }
            if (c.a) row[x] = Over(row[x], c);
        }
    }
}

// Walks the pixels of a quad inside the clip, calling shade(x, y, s, t) with
// the normalised position of each pixel centre; shade returns the colour to
// composite there.
template <class Shade>
void ForEachPixel(Texture& target, const Quad& q, const IntRect& clip, Shade&& shade) {
    IntRect area = IntRect::Covering(q.Bounds()).Intersect(clip).Intersect(IntRect::Of(target));
    if (area.empty()) return;
    const float det = q.axisX.x * q.axisY.y - q.axisX.y * q.axisY.x;
    if (std::fabs(det) < 1e-6f) return;
    // s = cross(p - o, axisY) / det, t = cross(axisX, p - o) / det
    const float dsdx = q.axisY.y / det, dsdy = -q.axisY.x / det;
    const float dtdx = -q.axisX.y / det, dtdy = q.axisX.x / det;
    auto& px = target.pixels();
    const int w = target.width();
    const bool aligned = q.AxisAligned();
    for (int y = area.y0; y < area.y1; ++y) {
        const float py = y + 0.5f - q.origin.y;
        uint32_t* row = px.data() + static_cast<size_t>(y) * w;
        for (int x = area.x0; x < area.x1; ++x) {
            const float pxc = x + 0.5f - q.origin.x;
            float s = pxc * dsdx + py * dsdy;
            float t = pxc * dtdx + py * dtdy;
            if (aligned) {
                // The covering rectangle already holds exactly the pixels
                // inside; only rounding can push s or t to the edge.
                s = std::clamp(s, 0.0f, 0.99999f);
                t = std::clamp(t, 0.0f, 0.99999f);
            } else if (s < 0 || s >= 1 || t < 0 || t >= 1) {
                continue;
            }
            Pm c = shade(x, y, s, t);
            if (c.a) row[x] = Over(row[x], c);
        }
    }
}

// Directions as angles: clockwise on screen from +x (y points down).
float EdgeAngle(RadialOrigin o) {
    switch (o) {
        case RadialOrigin::Right: return 0;
        case RadialOrigin::Bottom: return 90;
        case RadialOrigin::Left: return 180;
        case RadialOrigin::Top: return 270;
    }
    return 90;
}

Vector2 EdgeMidpoint(RadialOrigin o) {
    switch (o) {
        case RadialOrigin::Right: return {1, 0.5f};
        case RadialOrigin::Bottom: return {0.5f, 1};
        case RadialOrigin::Left: return {0, 0.5f};
        case RadialOrigin::Top: return {0.5f, 0};
    }
    return {0.5f, 1};
}

// A partial sweep runs clockwise from `start`; anticlockwise it starts
// from the other end of the same range.
RadialFill Sweep(float amount, Vector2 centre, float start, float sweep, bool clockwise) {
    RadialFill f;
    f.amount = amount;
    f.center = centre;
    f.sweep = sweep;
    f.clockwise = clockwise;
    f.startAngle = clockwise ? start : start + sweep;
    return f;
}

}  // namespace

IntRect IntRect::Intersect(const IntRect& o) const {
    IntRect r{std::max(x0, o.x0), std::max(y0, o.y0), std::min(x1, o.x1), std::min(y1, o.y1)};
    if (r.empty()) return {};
    return r;
}

IntRect IntRect::Covering(const Rect& r) {
    // Pixel i's centre is i + 0.5; it is inside [a, b) when a <= i + 0.5 < b.
    auto lo = [](float a) { return static_cast<int>(std::ceil(std::clamp(a - 0.5f, -1e8f, 1e8f))); };
    float xa = std::min(r.x, r.x + r.width), xb = std::max(r.x, r.x + r.width);
    float ya = std::min(r.y, r.y + r.height), yb = std::max(r.y, r.y + r.height);
    return {lo(xa), lo(ya), lo(xb), lo(yb)};
}

Rect Quad::Bounds() const {
    Vector2 a = origin, b = origin + axisX, c = origin + axisY, d = origin + axisX + axisY;
    float x0 = std::min({a.x, b.x, c.x, d.x}), x1 = std::max({a.x, b.x, c.x, d.x});
    float y0 = std::min({a.y, b.y, c.y, d.y}), y1 = std::max({a.y, b.y, c.y, d.y});
    return {x0, y0, x1 - x0, y1 - y0};
}

RadialFill RadialFill::Radial360(float amount, RadialOrigin origin, bool clockwise) {
    RadialFill f;
    f.amount = amount;
    f.startAngle = EdgeAngle(origin);
    f.clockwise = clockwise;
    return f;
}

RadialFill RadialFill::Radial180(float amount, RadialOrigin edge, bool clockwise) {
    // The inward direction from the edge, less a quarter turn.
    float inward = EdgeAngle(edge) + 180;
    return Sweep(amount, EdgeMidpoint(edge), inward - 90, 180, clockwise);
}

RadialFill RadialFill::Radial90(float amount, RadialCorner corner, bool clockwise) {
    switch (corner) {
        case RadialCorner::BottomLeft: return Sweep(amount, {0, 1}, 270, 90, clockwise);
        case RadialCorner::TopLeft: return Sweep(amount, {0, 0}, 0, 90, clockwise);
        case RadialCorner::TopRight: return Sweep(amount, {1, 0}, 90, 90, clockwise);
        case RadialCorner::BottomRight: return Sweep(amount, {1, 1}, 180, 90, clockwise);
    }
    return Sweep(amount, {0, 1}, 270, 90, clockwise);
}

bool RadialCovers(const RadialFill& fill, float s, float t) {
    if (fill.amount <= 0) return false;
    if (fill.amount >= 1 && fill.sweep >= 360) return true;
    float angle = std::atan2(t - fill.center.y, s - fill.center.x) * mathf::Rad2Deg;
    float theta = fill.clockwise ? angle - fill.startAngle : fill.startAngle - angle;
    theta = std::fmod(theta, 360.0f);
    if (theta < 0) theta += 360.0f;
    return theta <= std::min(fill.amount, 1.0f) * fill.sweep;
}

void Clear(Texture& target, Color c) { target.Fill(PackRgba(c)); }

void BlendPixel(Texture& target, int x, int y, Color c) {
    if (x < 0 || y < 0 || x >= target.width() || y >= target.height()) return;
    auto& p = target.pixels()[static_cast<size_t>(y) * target.width() + x];
    p = Over(p, PmFromColor(c));
}

void FillRect(Texture& target, const Rect& r, Color c, const IntRect& clip) {
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    FillPm(target, IntRect::Covering(r), pm, clip);
}

void FillQuad(Texture& target, const Quad& q, Color c, const IntRect& clip, const RadialFill* radial) {
    if (!radial && q.AxisAligned()) {
        FillRect(target, {q.origin.x, q.origin.y, q.axisX.x, q.axisY.y}, c, clip);
        return;
    }
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    ForEachPixel(target, q, clip, [&](int, int, float s, float t) {
        if (radial && !RadialCovers(*radial, s, t)) return Pm{};
        return pm;
    });
}

void DrawTextureRegion(Texture& target, const Texture& src, const Rect& srcRect, const Rect& clampRect, const Quad& q,
                       Color tint, const IntRect& clip, const RadialFill* radial) {
    if (src.width() <= 0 || src.height() <= 0) return;
    Pm tpm = PmFromColor(tint);
    if (tpm.a == 0) return;
    // Premultiplied tint: a texel's premultiplied colour times (rgb * a).
    Pm tmul{Div255(To8(tint.r) * tpm.a), Div255(To8(tint.g) * tpm.a), Div255(To8(tint.b) * tpm.a), tpm.a};
    IntRect cl = IntRect::Covering(clampRect).Intersect(IntRect::Of(src));
    if (cl.empty()) return;
    Sampler sm{src.pixels().data(), src.width(), cl.x0, cl.y0, cl.x1 - 1, cl.y1 - 1,
               src.filterMode == FilterMode::Bilinear};
    const float u0 = srcRect.x, v0 = srcRect.y, uw = srcRect.width, vh = srcRect.height;
    if (!radial && q.AxisAligned()) {
        // A stretched flat region (the centre of a procedural card) is a fill.
        IntRect texels = IntRect::Covering({u0 - 0.5f, v0 - 0.5f, uw + 1, vh + 1}).Intersect(cl);
        IntRect area = IntRect::Covering(q.Bounds()).Intersect(clip);
        if (!texels.empty() && int64_t{area.width()} * area.height() > int64_t{4} * texels.width() * texels.height()) {
            uint32_t first = src.GetPixel(texels.x0, texels.y0);
            bool uniform = true;
            for (int y = texels.y0; y < texels.y1 && uniform; ++y)
                for (int x = texels.x0; x < texels.x1; ++x)
                    if (src.GetPixel(x, y) != first) {
                        uniform = false;
                        break;
                    }
            if (uniform) {
                Pm c = Mul(PmFromStraight(first), tmul);
                if (c.a == 0) return;
                FillPm(target, IntRect::Covering(q.Bounds()), c, clip);
                return;
            }
        }
        DrawAligned(target, src, sm, {u0, v0, uw, vh}, q, tmul, clip);
        return;
    }
    ForEachPixel(target, q, clip, [&](int, int, float s, float t) {
        if (radial && !RadialCovers(*radial, s, t)) return Pm{};
        return Mul(sm.At(u0 + s * uw, v0 + t * vh), tmul);
    });
}

void DrawTexture(Texture& target, const Texture& src, const Rect& srcRect, const Quad& q, Color tint,
                 const IntRect& clip, const RadialFill* radial) {
    DrawTextureRegion(target, src, srcRect, srcRect, q, tint, clip, radial);
}

void DrawSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                const RadialFill* radial) {
    if (!sprite.texture) {
        FillQuad(target, q, tint, clip, radial);
        return;
    }
    DrawTexture(target, *sprite.texture, sprite.rect, q, tint, clip, radial);
}

void DrawSlicedSprite(Texture& target, const Sprite& sprite, const Quad& q, Color tint, const IntRect& clip,
                      float borderScale, bool fillCenter) {
    if (!sprite.texture || !sprite.HasBorder()) {
        DrawSprite(target, sprite, q, tint, clip);
        return;
    }
    const float w = q.width(), h = q.height();
    if (w <= 0 || h <= 0) return;
    const Border& b = sprite.border;
    float l = b.left * borderScale, r = b.right * borderScale;
    float tp = b.top * borderScale, bt = b.bottom * borderScale;
    if (l + r > w) {
        float k = w / (l + r);
        l *= k;
        r *= k;
    }
    if (tp + bt > h) {
        float k = h / (tp + bt);
        tp *= k;
        bt *= k;
    }
    const float ds[4] = {0, l / w, 1 - r / w, 1};
    const float dt[4] = {0, tp / h, 1 - bt / h, 1};
    const Rect& sr = sprite.rect;
    const float su[4] = {sr.x, sr.x + b.left, sr.xMax() - b.right, sr.xMax()};
    const float sv[4] = {sr.y, sr.y + b.top, sr.yMax() - b.bottom, sr.yMax()};
    for (int j = 0; j < 3; ++j) {
        for (int i = 0; i < 3; ++i) {
            if (i == 1 && j == 1 && !fillCenter) continue;
            if (ds[i + 1] <= ds[i] || dt[j + 1] <= dt[j]) continue;
            Rect part{su[i], sv[j], std::max(0.0f, su[i + 1] - su[i]), std::max(0.0f, sv[j + 1] - sv[j])};
            if (part.width <= 0 || part.height <= 0) continue;
            DrawTextureRegion(target, *sprite.texture, part, part, q.Sub(ds[i], dt[j], ds[i + 1], dt[j + 1]), tint, clip);
        }
    }
}

void DrawMask(Texture& target, const AlphaMask& mask, int x, int y, Color c, const IntRect& clip) {
    IntRect area = IntRect{x, y, x + mask.width, y + mask.height}.Intersect(clip).Intersect(IntRect::Of(target));
    if (area.empty()) return;
    Pm pm = PmFromColor(c);
    if (pm.a == 0) return;
    auto& px = target.pixels();
    const int w = target.width();
    for (int py = area.y0; py < area.y1; ++py) {
        uint32_t* row = px.data() + static_cast<size_t>(py) * w;
        const uint8_t* m = mask.data.data() + static_cast<size_t>(py - y) * mask.width - x;
        for (int px_ = area.x0; px_ < area.x1; ++px_) {
            uint32_t k = m[px_];
            if (!k) continue;
            row[px_] = Over(row[px_], k == 255 ? pm : Scale(pm, k));
        }
    }
}

}  // namespace engine::raster
