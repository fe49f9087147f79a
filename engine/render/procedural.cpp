#include "engine/render/procedural.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace engine::procedural {
namespace {

// Signed distance from a pixel centre to a rounded rectangle of half size
// (hw, hh) and corner radius r centred at (cx, cy); negative inside.
float RoundedDistance(float px, float py, float cx, float cy, float hw, float hh, float r) {
    float qx = std::fabs(px - cx) - (hw - r), qy = std::fabs(py - cy) - (hh - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

float Coverage(float signedDistance) { return std::clamp(0.5f - signedDistance, 0.0f, 1.0f); }

// A shape in the colour rowColour(y) of each row, its alpha scaled by the
// coverage of distance(x, y), the signed distance from a pixel centre to the
// edge (negative inside). Distances change by at most one per pixel, so one
// far from the edge tells how many pixels after it are wholly in or out:
// those are filled without being measured. Every pixel gets what
// PackRgba(colour with alpha * coverage) gives.
std::shared_ptr<Texture> Shape(int width, int height, const auto& distance, const auto& rowColour) {
    auto tex = std::make_shared<Texture>(width, height);
    const int w = tex->width();
    uint32_t* px = tex->pixels().data();
    // Far above the float error of a distance at these sizes.
    constexpr float kMargin = 0.05f;
    for (int y = 0; y < tex->height(); ++y) {
        const float py = y + 0.5f;
        const Color c = rowColour(py);
        const uint32_t out = PackRgba(Color(c.r, c.g, c.b, 0)), in = PackRgba(c);
        uint32_t* row = px + static_cast<size_t>(y) * w;
        for (int x = 0; x < w;) {
            const float d = distance(x + 0.5f, py);
            Color p = c;
            p.a *= Coverage(d);
            row[x++] = PackRgba(p);
            const float slack = (d < 0 ? -0.5f - d : d - 0.5f) - kMargin;
            if (!(slack >= 1)) continue;
            const int run = static_cast<int>(std::min(slack, static_cast<float>(w - x)));
            std::fill(row + x, row + x + run, d < 0 ? in : out);
            x += run;
        }
    }
    return tex;
}

float ClampRadius(float radius, int width, int height) {
    return std::clamp(radius, 0.0f, std::min(width, height) / 2.0f);
}

// One box pass of 2r+1 taps along rows (step 1) or columns (step width)
// over four interleaved channels, as sums: nothing is divided, so the
// passes stay exact. Outside the texture counts as transparent.
void BoxSums(std::vector<int64_t>& data, std::vector<int64_t>& line, int width, int height, int r, bool horizontal) {
    const int len = horizontal ? width : height, lines = horizontal ? height : width;
    const size_t step = horizontal ? 4 : static_cast<size_t>(width) * 4;
    line.resize(static_cast<size_t>(len) * 4);
    for (int l = 0; l < lines; ++l) {
        int64_t* at = data.data() + (horizontal ? static_cast<size_t>(l) * width * 4 : static_cast<size_t>(l) * 4);
        for (int i = 0; i < len; ++i)
            for (int c = 0; c < 4; ++c) line[static_cast<size_t>(i) * 4 + c] = at[static_cast<size_t>(i) * step + c];
        int64_t sum[4] = {0, 0, 0, 0};
        for (int i = 0; i < std::min(r, len); ++i)
            for (int c = 0; c < 4; ++c) sum[c] += line[static_cast<size_t>(i) * 4 + c];
        for (int i = 0; i < len; ++i) {
            const int in = i + r, out = i - r - 1;
            for (int c = 0; c < 4; ++c) {
                if (in < len) sum[c] += line[static_cast<size_t>(in) * 4 + c];
                if (out >= 0) sum[c] -= line[static_cast<size_t>(out) * 4 + c];
                at[static_cast<size_t>(i) * step + c] = sum[c];
            }
        }
    }
}

int GridChannel(float v) { return std::clamp(static_cast<int>(std::nearbyint(255.0 * v)), 0, 255); }

void SetGridPixel(Texture& t, int x, int y, Color c) {
    t.SetPixel(x, t.height() - 1 - y,
               static_cast<uint32_t>(GridChannel(c.r)) | (static_cast<uint32_t>(GridChannel(c.g)) << 8) |
                   (static_cast<uint32_t>(GridChannel(c.b)) << 16) | (static_cast<uint32_t>(GridChannel(c.a)) << 24));
}

}  // namespace

float GridRoundedCoverage(int x, int y, int w, int h, int r) {
    // Below the low bound gives the low bound even when it exceeds the high one.
    auto clampLoFirst = [](int v, int lo, int hi) { return v < lo ? lo : (v > hi ? hi : v); };
    const int cx = clampLoFirst(x, r, w - r - 1), cy = clampLoFirst(y, r, h - r - 1);
    const float distance = std::hypot(static_cast<float>(x - cx), static_cast<float>(y - cy));
    return std::clamp(static_cast<float>(r) - distance, 0.0f, 1.0f);
}

std::shared_ptr<Texture> GridRoundedGradient(int w, int h, int r, Color top, Color bottom) {
    w = std::max(1, w);
    h = std::max(1, h);
    auto tex = std::make_shared<Texture>(w, h);
    for (int y = 0; y < h; ++y) {
        const float u = h == 1 ? 1.0f : static_cast<float>(y) / static_cast<float>(h - 1);
        Color c{bottom.r + (top.r - bottom.r) * u, bottom.g + (top.g - bottom.g) * u, bottom.b + (top.b - bottom.b) * u,
                bottom.a + (top.a - bottom.a) * u};
        const float alpha = c.a;
        for (int x = 0; x < w; ++x) {
            c.a = alpha * GridRoundedCoverage(x, y, w, h, r);
            SetGridPixel(*tex, x, y, c);
        }
    }
    return tex;
}

std::shared_ptr<Texture> GridRadialGlow(int size, Color color) {
    size = std::max(1, size);
    auto tex = std::make_shared<Texture>(size, size);
    const float a = (static_cast<float>(size) - 1) / 2;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            const float d = std::hypot(static_cast<float>(x) - a, static_cast<float>(y) - a);
            const float v = a > 0 ? std::clamp(1 - d / a, 0.0f, 1.0f) : 1.0f;
            Color c = color;
            c.a = color.a * v;
            SetGridPixel(*tex, x, y, c);
        }
    return tex;
}

std::shared_ptr<Texture> Solid(int width, int height, Color color) {
    return std::make_shared<Texture>(width, height, PackRgba(color));
}

std::shared_ptr<Texture> RoundedRect(int width, int height, float radius, Color color) {
    float r = ClampRadius(radius, width, height);
    float hw = width / 2.0f, hh = height / 2.0f;
    return Shape(
        width, height, [&](float x, float y) { return RoundedDistance(x, y, hw, hh, hw, hh, r); },
        [&](float) { return color; });
}

std::shared_ptr<Texture> Circle(int diameter, Color color) {
    float r = diameter / 2.0f;
    return Shape(
        diameter, diameter, [&](float x, float y) { return std::hypot(x - r, y - r) - r; },
        [&](float) { return color; });
}

std::shared_ptr<Texture> Ring(int diameter, float thickness, Color color) {
    float r = diameter / 2.0f;
    float th = std::clamp(thickness, 0.0f, r);
    float mid = r - th / 2;
    return Shape(
        diameter, diameter, [&](float x, float y) { return std::fabs(std::hypot(x - r, y - r) - mid) - th / 2; },
        [&](float) { return color; });
}

std::shared_ptr<Texture> VerticalGradient(int width, int height, Color top, Color bottom, float radius) {
    float r = ClampRadius(radius, width, height);
    float hw = width / 2.0f, hh = height / 2.0f;
    return Shape(
        width, height, [&](float x, float y) { return RoundedDistance(x, y, hw, hh, hw, hh, r); },
        [&](float y) {
            float t = height > 1 ? (y - 0.5f) / (height - 1) : 0.0f;
            return Color::Lerp(top, bottom, std::clamp(t, 0.0f, 1.0f));
        });
}

std::shared_ptr<Texture> SoftShadow(int width, int height, float radius, float blur, Color color) {
    int pad = static_cast<int>(std::ceil(std::max(0.0f, blur)));
    int w = std::max(0, width) + 2 * pad, h = std::max(0, height) + 2 * pad;
    float r = ClampRadius(radius, width, height);
    float cx = w / 2.0f, cy = h / 2.0f;
    auto tex = Shape(
        w, h, [&](float x, float y) { return RoundedDistance(x, y, cx, cy, width / 2.0f, height / 2.0f, r); },
        [&](float) { return color; });
    Blur(*tex, pad);
    return tex;
}

void Blur(Texture& texture, int radius) {
    const int w = texture.width(), h = texture.height();
    if (radius <= 0 || w == 0 || h == 0) return;
    // Three passes of a third of the radius each spread about as far as one
    // box of the full radius, with a gaussian-like falloff. Colour is summed
    // weighted by alpha (bytes times alpha byte) and every sum kept whole:
    // a pixel is rounded once, from the exact weighted mean. The sums grow
    // by (2r + 1) a pass; past what 64 bits hold, the radius is capped.
    const int r = std::clamp(radius / 3, 1, 110);
    const int64_t taps = 2 * r + 1;
    const int64_t total = taps * taps * taps * taps * taps * taps;
    uint32_t* px = texture.pixels().data();
    const size_t n = static_cast<size_t>(w) * h;
    std::vector<int64_t> data(n * 4), line;
    for (size_t i = 0; i < n; ++i) {
        const uint32_t p = px[i];
        const int64_t a = p >> 24;
        data[i * 4] = (p & 0xff) * a;
        data[i * 4 + 1] = ((p >> 8) & 0xff) * a;
        data[i * 4 + 2] = ((p >> 16) & 0xff) * a;
        data[i * 4 + 3] = a;
    }
    for (int pass = 0; pass < 3; ++pass) {
        BoxSums(data, line, w, h, r, true);
        BoxSums(data, line, w, h, r, false);
    }
    // Halves round up, as lround does for these non-negative values.
    auto divide = [](int64_t num, int64_t den) { return static_cast<uint32_t>((2 * num + den) / (2 * den)); };
    for (size_t i = 0; i < n; ++i) {
        const int64_t a = data[i * 4 + 3];
        if (a == 0) {
            px[i] = 0;
            continue;
        }
        px[i] = divide(data[i * 4], a) | (divide(data[i * 4 + 1], a) << 8) | (divide(data[i * 4 + 2], a) << 16) |
                (std::min<uint32_t>(255, divide(a, total)) << 24);
    }
}

std::shared_ptr<Sprite> SlicedSprite(std::shared_ptr<Texture> texture, float border) {
    float b = std::max(0.0f, border);
    return Sprite::FromTexture(std::move(texture), {0.5f, 0.5f}, 100, Border{b, b, b, b});
}

}  // namespace engine::procedural
