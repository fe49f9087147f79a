// Shapes drawn in code: each pixel is what measuring its coverage alone
// gives, however much of the shape is filled in runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "engine/render/procedural.h"

namespace {

using namespace engine;

// Every pixel measured on its own, the plain way.
float Distance(float px, float py, float cx, float cy, float hw, float hh, float r) {
    // Folding about the centre with fabs lets one corner stand for all four. qx and qy run from
    // the centre of that corner's arc, so both are positive only in the square the arc rounds off.
    float qx = std::fabs(px - cx) - (hw - r), qy = std::fabs(py - cy) - (hh - r);
    float ox = std::max(qx, 0.0f), oy = std::max(qy, 0.0f);
    // Negative inside, zero on the outline, positive outside. For 7x5 with r 2.5, the pixel centre
    // (0.5, 0.5) has qx = qy = 2, so the distance is 2.828 - 2.5 = 0.328 and Covered keeps 0.172
    // of the alpha.
    return std::sqrt(ox * ox + oy * oy) + std::min(std::max(qx, qy), 0.0f) - r;
}

Texture PerPixel(int w, int h, const std::function<Color(float, float)>& at) {
    Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) t.SetPixelColor(x, y, at(x + 0.5f, y + 0.5f));
    return t;
}

// Coverage ramps over one pixel across the outline: full at d = -0.5, half at 0, none at 0.5. Only
// alpha is scaled.
Color Covered(Color c, float d) {
    c.a *= std::clamp(0.5f - d, 0.0f, 1.0f);
    return c;
}

// Sizes are asserted first so the loop cannot read past the smaller texture. A failed ASSERT
// returns from this helper alone, so callers with more cases to run must check for it themselves.
void ExpectSame(const Texture& made, const Texture& expected, const std::string& what) {
    ASSERT_EQ(made.width(), expected.width()) << what;
    ASSERT_EQ(made.height(), expected.height()) << what;
    // Equal buffers finish here; the slow loop only serves to name the first pixel that differs.
    if (made.pixels() == expected.pixels()) return;
    for (int y = 0; y < made.height(); ++y)
        for (int x = 0; x < made.width(); ++x)
            ASSERT_EQ(made.GetPixel(x, y), expected.GetPixel(x, y)) << what << " at (" << x << ", " << y << ")";
}

struct Size {
    int w, h;
    float radius;
};

// Odd, even, thin, large and degenerate sizes; radii from none to more than fits.
const Size kSizes[] = {{1, 1, 0},    {2, 3, 1},     {7, 5, 2.5f}, {16, 16, 8}, {33, 20, 6.3f},
                       {64, 64, 20}, {96, 40, 100}, {300, 12, 4}, {5, 200, 0}, {517, 389, 47.5f}};
// The large circle case picks the second colour by index, so reordering these changes what it
// draws.
const Color kColours[] = {Color::white(), Color(1, 0.6f, 0.2f, 0.85f), Color(0.1f, 0.2f, 0.9f, 0.333f)};

TEST(ProceduralShapes, RoundedRectsAndGradientsMatchAPerPixelDrawing) {
    for (const Size& s : kSizes)
        for (const Color& c : kColours) {
            const std::string what = std::to_string(s.w) + "x" + std::to_string(s.h) + " r" + std::to_string(s.radius);
            // Distance needs r no larger than either half side, while the shape functions get the
            // raw radius and must limit it themselves: 96x40 with radius 100 is expected to look
            // like radius 20.
            const float r = std::clamp(s.radius, 0.0f, std::min(s.w, s.h) / 2.0f);
            const float hw = s.w / 2.0f, hh = s.h / 2.0f;
            ExpectSame(
                *procedural::RoundedRect(s.w, s.h, s.radius, c),
                PerPixel(s.w, s.h, [&](float x, float y) { return Covered(c, Distance(x, y, hw, hh, hw, hh, r)); }),
                "rounded " + what);
            const Color bottom(0.2f, 0.9f, 0.4f, 0.5f);
            ExpectSame(*procedural::VerticalGradient(s.w, s.h, c, bottom, s.radius),
                       PerPixel(s.w, s.h,
                                [&](float x, float y) {
                                    // y is a pixel centre, so y - 0.5 is the row number: five rows
                                    // give 0, 0.25, 0.5, 0.75 and 1. A single row would divide by
                                    // zero, so it takes the top colour.
                                    float t = s.h > 1 ? (y - 0.5f) / (s.h - 1) : 0.0f;
                                    return Covered(Color::Lerp(c, bottom, std::clamp(t, 0.0f, 1.0f)),
                                                   Distance(x, y, hw, hh, hw, hh, r));
                                }),
                       "gradient " + what);
            if (::testing::Test::HasFatalFailure()) return;
        }
}

TEST(ProceduralShapes, CirclesAndRingsMatchAPerPixelDrawing) {
    for (int d : {1, 2, 3, 8, 17, 64, 65, 255, 700})
        for (float thickness : {0.5f, 1.0f, 6.0f, 30.0f, 1000.0f})
            for (const Color& c : kColours) {
                if (d > 300 && (thickness != 30 || c != kColours[1])) continue;  // one large case is enough
                const std::string what = std::to_string(d) + " t" + std::to_string(thickness);
                const float r = d / 2.0f;
                ExpectSame(*procedural::Circle(d, c),
                           PerPixel(d, d, [&](float x, float y) { return Covered(c, std::hypot(x - r, y - r) - r); }),
                           "circle " + what);
                // The band is centred on mid and its outer edge is the circle's: d 64 with
                // thickness 6 covers distances 26 to 32. Thickness 1000 is cut to the radius, yet
                // the exact centre then lies on the band's inner edge and gets half coverage,
                // unlike a plain circle.
                const float th = std::clamp(thickness, 0.0f, r), mid = r - th / 2;
                ExpectSame(*procedural::Ring(d, thickness, c),
                           PerPixel(d, d,
                                    [&](float x, float y) {
                                        return Covered(c, std::fabs(std::hypot(x - r, y - r) - mid) - th / 2);
                                    }),
                           "ring " + what);
                if (::testing::Test::HasFatalFailure()) return;
            }
}

TEST(ProceduralShapes, ASoftShadowIsTheBlurOfItsShapeOnAPaddedTexture) {
    for (float blur : {0.0f, 2.0f, 9.5f}) {
        // Rounding up keeps the padding whole: blur 9.5 pads by 10, making the texture 60x44.
        const int pad = static_cast<int>(std::ceil(blur)), w = 40 + 2 * pad, h = 24 + 2 * pad;
        const float r = 6, cx = w / 2.0f, cy = h / 2.0f;
        const Color c(0, 0, 0, 0.6f);
        Texture expected =
            PerPixel(w, h, [&](float x, float y) { return Covered(c, Distance(x, y, cx, cy, 20, 12, r)); });
        // The expected image goes through the same Blur, so this test pins down the shape, padding
        // and radius passed; the blur's arithmetic is checked separately below.
        procedural::Blur(expected, pad);
        ExpectSame(*procedural::SoftShadow(40, 24, r, blur, c), expected, "blur " + std::to_string(blur));
    }
}

// The blur by its definition, slowly: three passes of a box of 2r+1 taps
// each way, r a third of the radius, over colour weighted by alpha, with
// nothing outside the texture; each pixel the weighted mean, rounded once.
Texture BlurByDefinition(const Texture& src, int radius) {
    const int w = src.width(), h = src.height(), r = std::max(1, radius / 3);
    // Sums stay undivided through all passes, so they outgrow 32 bits: with r = 10 a colour sum
    // can approach 21^6 * 255 * 255, about 5.6e12.
    std::vector<std::vector<int64_t>> planes(4, std::vector<int64_t>(static_cast<size_t>(w) * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t p = src.GetPixel(x, y);
            const int64_t a = p >> 24;
            for (int c = 0; c < 3; ++c) planes[c][static_cast<size_t>(y) * w + x] = ((p >> (8 * c)) & 0xff) * a;
            planes[3][static_cast<size_t>(y) * w + x] = a;
        }
    // Even passes sum along rows, odd ones along columns. Each writes to a new plane, since
    // summing in place would feed finished sums into later pixels.
    for (int pass = 0; pass < 6; ++pass)
        for (auto& plane : planes) {
            std::vector<int64_t> out(plane.size(), 0);
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x)
                    for (int d = -r; d <= r; ++d) {
                        const int sx = pass % 2 ? x : x + d, sy = pass % 2 ? y + d : y;
                        if (sx >= 0 && sx < w && sy >= 0 && sy < h)
                            out[static_cast<size_t>(y) * w + x] += plane[static_cast<size_t>(sy) * w + sx];
                    }
            plane = std::move(out);
        }
    // Taps outside the texture add nothing but still count in this divisor, so alpha fades towards
    // the borders.
    const long double total = std::pow(static_cast<long double>(2 * r + 1), 6);
    Texture t(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const size_t i = static_cast<size_t>(y) * w + x;
            const int64_t a = planes[3][i];
            uint32_t p = 0;
            // Colour is divided by the summed alpha, so the box size cancels out; a zero sum would
            // divide by zero and leaves the pixel 0. In the 1x1 case alpha is at most 255 / 729,
            // which rounds to 0, yet the colour bits stay and are compared.
            if (a > 0) {
                for (int c = 0; c < 3; ++c)
                    p |= static_cast<uint32_t>(std::lround(static_cast<long double>(planes[c][i]) / a)) << (8 * c);
                p |= static_cast<uint32_t>(std::lround(a / total)) << 24;
            }
            t.SetPixel(x, y, p);
        }
    return t;
}

TEST(ProceduralShapes, BlurIsTheRoundedMeanOfThreeBoxPassesEachWay) {
    // The fixed seed gives the same texels on every run, so a failure can be repeated.
    std::mt19937 rng(5);
    // Random texels, a third of them transparent; sizes smaller and larger
    // than the boxes.
    for (auto [w, h, radius] : {std::tuple{1, 1, 1}, {7, 3, 2}, {23, 17, 6}, {9, 31, 14}, {40, 12, 30}}) {
        Texture src(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) src.SetPixel(x, y, rng() % 3 == 0 ? 0u : static_cast<uint32_t>(rng()));
        // Blur works in place, so it gets a copy and src stays intact for the slow version.
        Texture blurred = src;
        procedural::Blur(blurred, radius);
        ExpectSame(blurred, BlurByDefinition(src, radius),
                   std::to_string(w) + "x" + std::to_string(h) + " radius " + std::to_string(radius));
    }
}

}  // namespace
