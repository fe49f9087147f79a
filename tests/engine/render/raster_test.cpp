#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <random>

#include "engine/render/procedural.h"
#include "engine/render/raster.h"

namespace {

using engine::Color;
using engine::Rect;
using engine::Texture;
using namespace engine::raster;

constexpr uint32_t kBlack = 0xff000000u;
constexpr uint32_t kWhite = 0xffffffffu;
constexpr uint32_t kRed = 0xff0000ffu;
constexpr uint32_t kBlue = 0xffff0000u;

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }

TEST(Raster, FillRectCoversExactlyItsPixels) {
    Texture t(20, 20, kBlack);
    FillRect(t, Rect(3, 4, 5, 6), Color::red(), IntRect::Of(t));
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            bool inside = x >= 3 && x < 8 && y >= 4 && y < 10;
            EXPECT_EQ(t.GetPixel(x, y), inside ? kRed : kBlack) << x << "," << y;
        }
}

TEST(Raster, FractionalEdgesFollowPixelCentres) {
    Texture t(10, 1, kBlack);
    // [1.4, 3.6): centres 1.5, 2.5 and 3.5 are inside.
    FillRect(t, Rect(1.4f, 0, 2.2f, 1), Color::white(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(0, 0), kBlack);
    EXPECT_EQ(t.GetPixel(1, 0), kWhite);
    EXPECT_EQ(t.GetPixel(3, 0), kWhite);
    EXPECT_EQ(t.GetPixel(4, 0), kBlack);
}

TEST(Raster, ClipLimitsDrawing) {
    Texture t(10, 10, kBlack);
    FillRect(t, Rect(0, 0, 10, 10), Color::red(), IntRect{2, 2, 5, 5});
    EXPECT_EQ(t.GetPixel(1, 1), kBlack);
    EXPECT_EQ(t.GetPixel(2, 2), kRed);
    EXPECT_EQ(t.GetPixel(4, 4), kRed);
    EXPECT_EQ(t.GetPixel(5, 5), kBlack);
    // Entirely outside the texture: nothing happens.
    FillRect(t, Rect(-50, -50, 10, 10), Color::white(), IntRect::Of(t));
    FillRect(t, Rect(100, 3, 10, 10), Color::white(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(0, 0), kBlack);
}

TEST(Raster, AlphaBlending) {
    struct Case {
        uint32_t dst;
        Color src;
        int r, g, b, a;
    };
    const Case cases[] = {
        {kBlack, Color(1, 1, 1, 0.5f), 128, 128, 128, 255},  // half white over black
        {kWhite, Color(1, 0, 0, 0.25f), 255, 191, 191, 255},  // quarter red over white
        {kBlue, Color(1, 0, 0, 1), 255, 0, 0, 255},  // opaque replaces
        {kBlue, Color(1, 0, 0, 0), 0, 0, 255, 255},  // transparent leaves
        {0x00000000u, Color(0, 1, 0, 0.5f), 0, 255, 0, 128},  // onto transparent keeps colour
        {0x800000ffu, Color(0, 0, 1, 0.5f), 85, 0, 170, 191},  // both half: a = .5 + .5*.5
    };
    for (const auto& c : cases) {
        Texture t(1, 1, c.dst);
        FillRect(t, Rect(0, 0, 1, 1), c.src, IntRect::Of(t));
        uint32_t p = t.GetPixel(0, 0);
        EXPECT_NEAR(Channel(p, 0), c.r, 2) << std::hex << c.dst;
        EXPECT_NEAR(Channel(p, 1), c.g, 2) << std::hex << c.dst;
        EXPECT_NEAR(Channel(p, 2), c.b, 2) << std::hex << c.dst;
        EXPECT_NEAR(Channel(p, 3), c.a, 2) << std::hex << c.dst;
    }
}

// A wide 1:1 draw composites whole runs of pixels at once; drawn a pixel at
// a time it takes the plain path. Runs of opaque, empty and mixed texels
// over opaque and translucent rows must come out the same, whatever pixels
// are left after the widest steps.
TEST(Raster, WideSpansCompositeAsPixelByPixel) {
    std::mt19937 rng(5);
    for (const int w : {45, 46, 47, 3}) {
        const int h = 24;
        Texture src(w, h), frame(w, h);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w; ++x) {
                const uint32_t kind = (static_cast<uint32_t>(x / 8) * 7 + static_cast<uint32_t>(y)) % 4;
                const uint32_t a = kind == 0 ? 0 : kind == 1 ? 255 : rng() % 256;
                src.SetPixel(x, y, (rng() & 0xffffffu) | a << 24);
                const uint32_t da = y % 3 == 0 ? 255 : rng() % 256;
                frame.SetPixel(x, y, (rng() & 0xffffffu) | da << 24);
            }
        for (const Color tint : {Color::white(), Color(1, 0.5f, 0.8f, 0.7f)}) {
            Texture wide(frame), narrow(frame);
            const float fw = static_cast<float>(w), fh = static_cast<float>(h);
            DrawTexture(wide, src, Rect(0, 0, fw, fh), Quad::FromRect({0, 0, fw, fh}), tint, IntRect::Of(wide));
            for (int y = 0; y < h; ++y)
                for (int x = 0; x < w; ++x) {
                    const Rect px(static_cast<float>(x), static_cast<float>(y), 1, 1);
                    DrawTexture(narrow, src, px, Quad::FromRect(px), tint, IntRect::Of(narrow));
                }
            EXPECT_EQ(wide.pixels(), narrow.pixels()) << w;
        }
    }
}

// A translucent fill over opaque and translucent rows, any width, gives the
// pixels of filling each pixel alone.
TEST(Raster, WideFillsCompositeAsPixelByPixel) {
    std::mt19937 rng(9);
    const int w = 40, h = 12;
    Texture frame(w, h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            const uint32_t da = y % 2 == 0 || x == 17 ? 255 : rng() % 256;
            frame.SetPixel(x, y, (rng() & 0xffffffu) | da << 24);
        }
    const Color colour(0.9f, 0.3f, 0.6f, 0.45f);
    for (int width = 1; width <= 21; ++width) {
        Texture wide(frame), narrow(frame);
        const float x0 = static_cast<float>(width % 5), fw = static_cast<float>(width), fh = static_cast<float>(h);
        FillRect(wide, Rect(x0, 0, fw, fh), colour, IntRect::Of(wide));
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < width; ++x)
                FillRect(narrow, Rect(x0 + static_cast<float>(x), static_cast<float>(y), 1, 1), colour,
                         IntRect::Of(narrow));
        EXPECT_EQ(wide.pixels(), narrow.pixels()) << width;
    }
}

TEST(Raster, SpriteScalesWithNearestAndBilinear) {
    // 2x1 texture: red | blue, drawn 8 pixels wide.
    auto src = std::make_shared<Texture>(2, 1);
    src->SetPixel(0, 0, kRed);
    src->SetPixel(1, 0, kBlue);
    auto sprite = engine::Sprite::FromTexture(src);

    src->filterMode = engine::FilterMode::Point;
    Texture t(8, 1, kBlack);
    DrawSprite(t, *sprite, Quad::FromRect(Rect(0, 0, 8, 1)), Color::white(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(0, 0), kRed);
    EXPECT_EQ(t.GetPixel(3, 0), kRed);
    EXPECT_EQ(t.GetPixel(4, 0), kBlue);
    EXPECT_EQ(t.GetPixel(7, 0), kBlue);

    src->filterMode = engine::FilterMode::Bilinear;
    Texture b(8, 1, kBlack);
    DrawSprite(b, *sprite, Quad::FromRect(Rect(0, 0, 8, 1)), Color::white(), IntRect::Of(b));
    EXPECT_EQ(b.GetPixel(0, 0), kRed);  // clamped at the edge
    EXPECT_EQ(b.GetPixel(7, 0), kBlue);
    // Between the texel centres the colours mix.
    uint32_t mid = b.GetPixel(4, 0);
    EXPECT_GT(Channel(mid, 0), 60);
    EXPECT_GT(Channel(mid, 2), 60);
}

TEST(Raster, TintMultipliesSpriteColourAndAlpha) {
    auto sprite = engine::Sprite::FromTexture(engine::procedural::Solid(4, 4));
    Texture t(4, 4, kBlack);
    DrawSprite(t, *sprite, Quad::FromRect(Rect(0, 0, 4, 4)), Color(1, 0, 0, 0.5f), IntRect::Of(t));
    uint32_t p = t.GetPixel(2, 2);
    EXPECT_NEAR(Channel(p, 0), 128, 2);
    EXPECT_EQ(Channel(p, 1), 0);
    EXPECT_EQ(Channel(p, 2), 0);
}

TEST(Raster, NineSliceKeepsCornersAndStretchesCentre) {
    // 6x6 texture: 2-pixel red border ring, blue centre; borders of 2.
    auto src = std::make_shared<Texture>(6, 6, kRed);
    src->filterMode = engine::FilterMode::Point;
    for (int y = 2; y < 4; ++y)
        for (int x = 2; x < 4; ++x) src->SetPixel(x, y, kBlue);
    auto sprite = engine::Sprite::FromTexture(src, {0.5f, 0.5f}, 100, engine::Border{2, 2, 2, 2});

    Texture t(40, 30, kBlack);
    DrawSlicedSprite(t, *sprite, Quad::FromRect(Rect(5, 5, 30, 20)), Color::white(), IntRect::Of(t));
    // Corners stay 2 pixels thick at every side.
    for (auto [x, y] : {std::pair{5, 5}, {6, 6}, {34, 5}, {33, 6}, {5, 24}, {6, 23}, {34, 24}, {33, 23}})
        EXPECT_EQ(t.GetPixel(x, y), kRed) << x << "," << y;
    for (auto [x, y] : {std::pair{7, 7}, {32, 7}, {7, 22}, {32, 22}, {20, 15}})
        EXPECT_EQ(t.GetPixel(x, y), kBlue) << x << "," << y;
    // Edges stretch but keep their thickness.
    EXPECT_EQ(t.GetPixel(20, 6), kRed);
    EXPECT_EQ(t.GetPixel(20, 7), kBlue);
    EXPECT_EQ(t.GetPixel(6, 15), kRed);
    EXPECT_EQ(t.GetPixel(7, 15), kBlue);
    EXPECT_EQ(t.GetPixel(4, 4), kBlack);
    EXPECT_EQ(t.GetPixel(35, 25), kBlack);

    // A border scale doubles the corner size on screen.
    Texture s(40, 30, kBlack);
    DrawSlicedSprite(s, *sprite, Quad::FromRect(Rect(5, 5, 30, 20)), Color::white(), IntRect::Of(s), 2);
    EXPECT_EQ(s.GetPixel(8, 8), kRed);
    EXPECT_EQ(s.GetPixel(9, 9), kBlue);

    // Smaller than the borders: they shrink in proportion, nothing spills.
    Texture m(10, 10, kBlack);
    DrawSlicedSprite(m, *sprite, Quad::FromRect(Rect(0, 0, 2, 2)), Color::white(), IntRect::Of(m));
    EXPECT_EQ(m.GetPixel(0, 0), kRed);
    EXPECT_EQ(m.GetPixel(1, 1), kRed);
    EXPECT_EQ(m.GetPixel(2, 2), kBlack);
}

TEST(Raster, RadialFillSweepsFromItsOrigin) {
    // Sample the quadrant centres of a 40x40 square: top-right, bottom-right,
    // bottom-left, top-left.
    const std::pair<int, int> tr{30, 10}, br{30, 30}, bl{10, 30}, tl{10, 10};
    struct Case {
        float amount;
        RadialOrigin origin;
        bool clockwise;
        std::vector<std::pair<int, int>> filled, empty;
    };
    const Case cases[] = {
        {0.25f, RadialOrigin::Top, true, {tr}, {br, bl, tl}},
        {0.75f, RadialOrigin::Top, true, {tr, br, bl}, {tl}},
        {0.25f, RadialOrigin::Top, false, {tl}, {tr, br, bl}},
        {0.25f, RadialOrigin::Bottom, true, {bl}, {tl, tr, br}},
        {0.75f, RadialOrigin::Bottom, false, {br, tr, tl}, {bl}},
        {0.25f, RadialOrigin::Right, true, {br}, {bl, tl, tr}},
        {0.5f, RadialOrigin::Left, true, {tl, tr}, {bl, br}},
        {0.0f, RadialOrigin::Bottom, true, {}, {tl, tr, bl, br}},
        {1.0f, RadialOrigin::Bottom, true, {tl, tr, bl, br}, {}},
    };
    auto sprite = engine::Sprite::FromTexture(engine::procedural::Solid(8, 8));
    for (const auto& c : cases) {
        Texture t(40, 40, kBlack);
        RadialFill fill = RadialFill::Radial360(c.amount, c.origin, c.clockwise);
        DrawSprite(t, *sprite, Quad::FromRect(Rect(0, 0, 40, 40)), Color::white(), IntRect::Of(t), &fill);
        for (auto [x, y] : c.filled)
            EXPECT_EQ(t.GetPixel(x, y), kWhite) << c.amount << " origin " << int(c.origin) << " at " << x << "," << y;
        for (auto [x, y] : c.empty)
            EXPECT_EQ(t.GetPixel(x, y), kBlack) << c.amount << " origin " << int(c.origin) << " at " << x << "," << y;
    }
}

TEST(Raster, HalfAndQuarterRadialFills) {
    const std::pair<int, int> tr{30, 10}, br{30, 30}, bl{10, 30}, tl{10, 10};
    struct Case {
        RadialFill fill;
        std::vector<std::pair<int, int>> filled, empty;
    };
    const Case cases[] = {
        // About the bottom edge's midpoint: clockwise from the left.
        {RadialFill::Radial180(0.5f, RadialOrigin::Bottom, true), {tl, bl}, {tr, br}},
        {RadialFill::Radial180(0.5f, RadialOrigin::Bottom, false), {tr, br}, {tl, bl}},
        // About the bottom-left corner: clockwise from straight up.
        {RadialFill::Radial90(0.5f, RadialCorner::BottomLeft, true), {tl}, {br}},
        {RadialFill::Radial90(0.5f, RadialCorner::BottomLeft, false), {br}, {tl}},
        {RadialFill::Radial90(1.0f, RadialCorner::TopRight, true), {tl, br, bl, tr}, {}},
    };
    for (const auto& c : cases) {
        Texture t(40, 40, kBlack);
        FillQuad(t, Quad::FromRect(Rect(0, 0, 40, 40)), Color::white(), IntRect::Of(t), &c.fill);
        for (auto [x, y] : c.filled) EXPECT_EQ(t.GetPixel(x, y), kWhite) << c.fill.startAngle << " " << x << "," << y;
        for (auto [x, y] : c.empty) EXPECT_EQ(t.GetPixel(x, y), kBlack) << c.fill.startAngle << " " << x << "," << y;
    }
}

TEST(Raster, RotatedQuadCoversItsArea) {
    Texture t(40, 40, kBlack);
    // A 20x20 square turned 45 degrees around (20, 20).
    const float h = 14.142136f;  // half the diagonal of a 20 square
    Quad q{{20, 20 - h}, {h, h}, {-h, h}};
    FillQuad(t, q, Color::red(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(20, 20), kRed);
    EXPECT_EQ(t.GetPixel(20, 8), kRed);
    EXPECT_EQ(t.GetPixel(8, 8), kBlack);  // the corner of the bounding box stays empty
    EXPECT_EQ(t.GetPixel(31, 31), kBlack);
}

TEST(Raster, MaskDrawsCoverageInColour) {
    AlphaMask m;
    m.width = 3;
    m.height = 1;
    m.data = {0, 128, 255};
    Texture t(5, 3, kBlack);
    DrawMask(t, m, 1, 1, Color::white(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(1, 1), kBlack);
    EXPECT_NEAR(Channel(t.GetPixel(2, 1), 0), 128, 1);
    EXPECT_EQ(t.GetPixel(3, 1), kWhite);
    // Partly outside: clipped, no overrun.
    DrawMask(t, m, 3, 2, Color::red(), IntRect::Of(t));
    EXPECT_EQ(t.GetPixel(3, 2), kBlack);
    EXPECT_NEAR(Channel(t.GetPixel(4, 2), 0), 128, 1);
    EXPECT_EQ(Channel(t.GetPixel(4, 2), 1), 0);
}

// A mask drawn in one go, whatever its runs of gaps, ink and edges, gives
// every pixel what drawing that pixel's coverage alone gives.
TEST(Raster, MaskRowsCompositeAsPixelByPixel) {
    std::mt19937 rng(5);
    AlphaMask m;
    m.width = 61;  // not a multiple of four or eight
    m.height = 9;
    for (int i = 0; i < m.width * m.height; ++i) {
        const uint32_t r = rng() % 8;
        m.data.push_back(r < 3 ? 0 : r < 6 ? 255 : static_cast<uint8_t>(rng()));
    }
    for (const Color c : {Color::white(), Color(0.2f, 0.7f, 0.4f, 0.6f)}) {
        Texture whole(70, 12), single(70, 12);
        for (size_t i = 0; i < whole.pixels().size(); ++i) whole.pixels()[i] = rng() | (i % 3 ? 0xff000000u : 0);
        single.pixels() = whole.pixels();
        DrawMask(whole, m, 3, 2, c, IntRect::Of(whole));
        for (int y = 0; y < m.height; ++y)
            for (int x = 0; x < m.width; ++x) {
                AlphaMask one;
                one.width = one.height = 1;
                one.data = {m.data[static_cast<size_t>(y * m.width + x)]};
                DrawMask(single, one, 3 + x, 2 + y, c, IntRect::Of(single));
            }
        ASSERT_EQ(whole.pixels(), single.pixels()) << c.a;
    }
}

// Every pixel of a radial fill agrees with RadialCovers at its centre, the
// pixels next to the sector's edges included.
TEST(Raster, RadialFillPixelsMatchRadialCovers) {
    RadialFill odd;  // an arbitrary sector about an off-centre point
    odd.amount = 0.37f;
    odd.center = {0.3f, 0.65f};
    odd.startAngle = -123.4f;
    odd.sweep = 250;
    std::vector<RadialFill> fills = {
        RadialFill::Radial360(0.3f, RadialOrigin::Bottom, true),
        RadialFill::Radial360(0.999f, RadialOrigin::Left, false),
        RadialFill::Radial360(0.125f, RadialOrigin::Top, true),
        RadialFill::Radial180(0.5f, RadialOrigin::Right, false),
        RadialFill::Radial90(0.25f, RadialCorner::TopLeft, true),
        odd,
    };
    // Sectors whose edge runs through a pixel centre, within float rounding.
    for (auto [x, y] : {std::pair{40, 9}, {51, 30}, {13, 50}, {7, 22}, {33, 61}, {60, 47}, {21, 3}, {45, 56}}) {
        const float s = (x + 0.5f) / 64, t = (y + 0.5f) / 64;
        float theta = std::atan2(t - 0.5f, s - 0.5f) * engine::mathf::Rad2Deg;
        if (theta < 0) theta += 360;
        fills.push_back(RadialFill{theta / 360, {0.5f, 0.5f}, 0, 360, true});
    }
    for (const RadialFill& fill : fills) {
        Texture t(64, 64, kBlack);
        const Quad q = Quad::FromRect(Rect(0, 0, 64, 64));
        FillQuad(t, q, Color::white(), IntRect::Of(t), &fill);
        for (int y = 0; y < 64; ++y)
            for (int x = 0; x < 64; ++x) {
                const bool covered = RadialCovers(fill, (x + 0.5f) / 64, (y + 0.5f) / 64);
                ASSERT_EQ(t.GetPixel(x, y), covered ? kWhite : kBlack)
                    << x << "," << y << " amount " << fill.amount << " start " << fill.startAngle;
            }
    }
}

// A countdown ring: the same radial image drawn again and again with a
// smaller amount shows, every time, the image's own pixels exactly where the
// sector covers them (the sampled texels and angles are kept between draws).
TEST(Raster, RadialImageRedrawnWithOtherAmountsCoversItsSectorExactly) {
    auto src = std::make_shared<Texture>(50, 50);
    std::mt19937 rng(11);
    for (auto& p : src->pixels()) p = rng() | 0xff000000u;
    const Quad q{{4, 3}, {64, 0}, {0, 64}};  // scaled; pixel centres fall on exact s and t
    const Rect whole(0, 0, 50, 50);
    Texture plain(90, 90, kBlack);
    DrawTexture(plain, *src, whole, q, Color::white(), IntRect::Of(plain));
    for (float amount : {1.0f, 0.9f, 0.75f, 0.5f, 0.37f, 0.25f, 0.125f, 0.01f, 0.0f}) {
        const RadialFill fill = RadialFill::Radial360(amount, RadialOrigin::Top, true);
        Texture t(90, 90, kBlack);
        DrawTexture(t, *src, whole, q, Color::white(), IntRect::Of(t), &fill);
        for (int y = 0; y < 90; ++y)
            for (int x = 0; x < 90; ++x) {
                const float s = (x + 0.5f - q.origin.x) / 64, tt = (y + 0.5f - q.origin.y) / 64;
                const bool inside = s >= 0 && s < 1 && tt >= 0 && tt < 1;
                const bool covered =
                    inside && RadialCovers(fill, std::clamp(s, 0.0f, 0.99999f), std::clamp(tt, 0.0f, 0.99999f));
                ASSERT_EQ(t.GetPixel(x, y), covered ? plain.GetPixel(x, y) : kBlack)
                    << x << "," << y << " amount " << amount;
            }
    }
}

// A scaled image drawn at the same place again is taken from the resample
// cache; once its texture is changed in place the next draw shows the change.
TEST(Raster, RepeatedDrawFollowsItsTexture) {
    auto src = std::make_shared<Texture>(40, 30);
    std::mt19937 rng(7);
    for (auto& p : src->pixels()) p = rng() | 0x80000000u;
    const Quad q{{3.3f, 2.6f}, {97.5f, 0}, {0, 71.25f}};
    const Rect whole(0, 0, 40, 30);
    const Color tint(1, 0.8f, 0.6f, 0.9f);
    auto draw = [&](const IntRect& clip) {
        Texture t(110, 80, 0xff204060u);
        DrawTexture(t, *src, whole, q, tint, clip);
        return t;
    };
    // A part of the draw (some columns clipped away) has the pixels of the
    // whole where both draw.
    const IntRect all{0, 0, 110, 80}, fresh{0, 0, 100, 80};
    auto sameWhereBothDraw = [&](const Texture& a, const Texture& b) {
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 100; ++x)
                if (a.GetPixel(x, y) != b.GetPixel(x, y)) return false;
        return true;
    };
    const Texture first = draw(all), second = draw(all), third = draw(all);
    EXPECT_EQ(first.pixels(), second.pixels());
    EXPECT_EQ(first.pixels(), third.pixels());
    EXPECT_TRUE(sameWhereBothDraw(third, draw(fresh)));

    src->SetPixel(20, 15, 0xff00ff00u);
    const Texture changed = draw(all);
    EXPECT_NE(changed.pixels(), third.pixels());
    EXPECT_TRUE(sameWhereBothDraw(changed, draw(fresh)));
    src->Fill(0xffffffffu);
    const Texture white = draw(all);
    EXPECT_TRUE(sameWhereBothDraw(white, draw(fresh)));
    EXPECT_EQ(white.GetPixel(50, 40), draw(fresh).GetPixel(50, 40));
}

// A draw moved by whole pixels comes from the cache of sampled rows, with
// the pixels it has when sampled afresh at either place.
TEST(Raster, AMovedDrawIsACacheHitWithTheSamePixels) {
    auto src = std::make_shared<Texture>(24, 24);
    std::mt19937 rng(3);
    for (auto& p : src->pixels()) p = rng() | 0x40000000u;
    const Color tint(1, 1, 1, 0.8f);
    auto draw = [&](float x, float y) {
        Texture t(200, 200, 0xff102030u);
        DrawTexture(t, *src, Rect(0, 0, 24, 24), Quad{{x, y}, {37.5f, 0}, {0, 41.25f}}, tint, IntRect::Of(t));
        return t;
    };
    const Texture fresh = draw(10.25f, 20.5f);  // a draw is kept once seen again
    draw(10.25f, 20.5f);
    const auto before = ResampleCacheCounts();
    const Texture moved = draw(110.25f, 130.5f);
    EXPECT_EQ(ResampleCacheCounts().hits, before.hits + 1);
    for (int y = 0; y < 60; ++y)
        for (int x = 0; x < 60; ++x) ASSERT_EQ(moved.GetPixel(x + 100, y + 110), fresh.GetPixel(x, y)) << x << "," << y;
    // A texture changed in place is sampled again.
    src->SetPixel(5, 5, 0xff00ff00u);
    const auto hits = ResampleCacheCounts().hits;
    EXPECT_NE(draw(110.25f, 130.5f).pixels(), moved.pixels());
    EXPECT_EQ(ResampleCacheCounts().hits, hits);
}

// An image moved by a fraction of a pixel is sampled at its origin snapped
// to an eighth of a pixel: within the same eighth it is a cache hit with the
// pixels of the first draw, shifted by the whole pixels moved; the pixels
// it covers still follow its exact edges.
TEST(Raster, ASubPixelMoveWithinAPhaseStepIsACacheHit) {
    auto src = std::make_shared<Texture>(16, 16);
    std::mt19937 rng(11);
    for (auto& p : src->pixels()) p = rng() | 0xff000000u;
    auto draw = [&](float x, float y) {
        Texture t(120, 120, 0xff000000u);
        DrawTexture(t, *src, Rect(0, 0, 16, 16), Quad{{x, y}, {30.5f, 0}, {0, 30.5f}}, Color::white(), IntRect::Of(t));
        return t;
    };
    const Texture first = draw(10.5f, 12.5f);
    draw(10.5f, 12.5f);
    struct Case {
        float x, y;
        bool hit;
    };
    const Case cases[] = {
        {50.5f, 62.5f, true},  // whole pixels
        {50.52f, 62.47f, true},  // within the same eighth; the exact edge leaves out column 50
        {50.40f, 62.5f, false},  // the next eighth
        {10.5f, 12.7f, false},
    };
    for (const Case& c : cases) {
        const auto before = ResampleCacheCounts();
        const Texture moved = draw(c.x, c.y);
        EXPECT_EQ(ResampleCacheCounts().hits, before.hits + (c.hit ? 1 : 0)) << c.x << "," << c.y;
        // Shifted by the whole pixels between the snapped origins.
        auto whole = [](float v) { return static_cast<int>(std::floor(std::round(v * 8) / 8)); };
        const int dx = whole(c.x) - 10, dy = whole(c.y) - 12;
        if (c.hit) {
            for (int y = 13; y < 42; ++y)
                for (int x = 11; x < 40; ++x)
                    ASSERT_EQ(moved.GetPixel(x + dx, y + dy), first.GetPixel(x, y)) << c.x << ": " << x << "," << y;
        }
        // The exact left edge decides the first pixel covered.
        const int left = static_cast<int>(std::ceil(c.x - 0.5f));
        EXPECT_EQ(moved.GetPixel(left - 1, 25 + dy), 0xff000000u) << c.x;
        EXPECT_NE(moved.GetPixel(left, 25 + dy), 0xff000000u) << c.x;
    }
}

// A small scaled image is kept from its first draw; a large one only once
// it is drawn again, so a big image changing size does not fill the cache.
TEST(Raster, SmallImagesAreKeptFromTheirFirstDrawLargeOnesFromTheSecond) {
    auto src = std::make_shared<Texture>(20, 20);
    std::mt19937 rng(13);
    for (auto& p : src->pixels()) p = rng() | 0xff000000u;
    struct Case {
        float size;
        bool hitOnSecondDraw;
    };
    const Case cases[] = {{40.5f, true}, {120.5f, true}, {300.5f, false}};
    for (const Case& c : cases) {
        Texture t(320, 320, 0xff000000u);
        auto draw = [&] {
            DrawTexture(t, *src, Rect(0, 0, 20, 20), Quad{{3.25f, 4.5f}, {c.size, 0}, {0, c.size}}, Color::white(),
                        IntRect::Of(t));
        };
        draw();
        auto before = ResampleCacheCounts();
        draw();
        EXPECT_EQ(ResampleCacheCounts().hits, before.hits + (c.hitOnSecondDraw ? 1 : 0)) << c.size;
        before = ResampleCacheCounts();
        draw();
        EXPECT_EQ(ResampleCacheCounts().hits, before.hits + 1) << c.size;
    }
}

// A cached draw drawn in parts (under damaged rectangles) gives, in each
// part, the pixels of the whole draw; rows kept as runs are entered mid-run.
TEST(Raster, PartsOfACachedDrawMatchTheWhole) {
    // Wide bands of one colour, so most rows are stored as runs, and a few
    // noisy rows stored as pixels.
    auto src = std::make_shared<Texture>(40, 20);
    std::mt19937 rng(5);
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 40; ++x)
            src->SetPixel(x, y, y % 7 == 3 ? (rng() | 0x20000000u) : x < 13 ? 0x80ff0000u : x < 29 ? kRed : 0u);
    src->filterMode = engine::FilterMode::Point;
    const Quad q{{4.5f, 3.25f}, {160, 0}, {0, 60}};
    auto draw = [&](const IntRect& clip) {
        Texture t(180, 80, 0xff336699u);
        DrawTexture(t, *src, Rect(0, 0, 40, 20), q, Color::white(), clip);
        return t;
    };
    const IntRect all{0, 0, 180, 80};
    const Texture whole = draw(all);
    draw(all);
    const IntRect parts[] = {{0, 0, 30, 80}, {57, 10, 61, 30}, {30, 5, 140, 9}, {131, 40, 180, 80}, {4, 62, 5, 63}};
    for (const IntRect& part : parts) {
        const auto before = ResampleCacheCounts();
        const Texture t = draw(part);
        EXPECT_EQ(ResampleCacheCounts().hits, before.hits + 1);
        for (int y = 0; y < 80; ++y)
            for (int x = 0; x < 180; ++x) {
                const bool inside = x >= part.x0 && x < part.x1 && y >= part.y0 && y < part.y1;
                ASSERT_EQ(t.GetPixel(x, y), inside ? whole.GetPixel(x, y) : 0xff336699u)
                    << part.x0 << "," << part.y0 << ": " << x << "," << y;
            }
    }
}

// Draws queued in a batch and run band by band give the pixels of drawing
// each at once; draws into other textures are not held back.
TEST(Raster, BatchDrawsAsDrawingAtOnce) {
    auto card = engine::procedural::RoundedRect(48, 48, 12);
    auto sliced = engine::Sprite::FromTexture(card, {0.5f, 0.5f}, 100, engine::Border{12, 12, 12, 12});
    auto circle = engine::procedural::Circle(40);
    AlphaMask mask;
    mask.width = 70;
    mask.height = 90;
    for (int i = 0; i < mask.width * mask.height; ++i) mask.data.push_back(static_cast<uint8_t>(i * 37));
    const RadialFill radial = RadialFill::Radial360(0.6f, RadialOrigin::Top, false);
    auto drawAll = [&](Texture& t) {
        const IntRect all = IntRect::Of(t);
        Clear(t, Color(0.1f, 0.2f, 0.3f, 0.5f));
        FillRect(t, Rect(0, 10, 200, 150), Color(0.2f, 0.6f, 0.4f, 1), all);
        DrawSlicedSprite(t, *sliced, Quad::FromRect(Rect(5.5f, 7.25f, 180, 96)), Color(1, 1, 1, 0.8f), all, 1.5f);
        DrawTexture(t, *circle, Rect(0, 0, 40, 40), Quad::FromRect(Rect(20, 30, 110, 120)), Color::white(),
                    IntRect{0, 40, 200, 100}, &radial);
        DrawTexture(t, *circle, Rect(0, 0, 40, 40), Quad{{150, 20}, {40, 30}, {-30, 40}}, Color(1, 0, 0, 0.7f), all);
        FillQuad(t, Quad::FromRect(Rect(100, 60, 70, 70)), Color(0, 0, 1, 0.5f), all, &radial);
        DrawMask(t, mask, 60, 70, Color(1, 1, 0, 0.9f), all);
        BlendPixel(t, 3, 199, Color::white());
    };
    Texture direct(200, 200, 0xff000000u);
    drawAll(direct);

    Texture batched(200, 200, 0xff000000u), other(4, 4, kBlack);
    {
        Batch batch(batched);
        drawAll(batched);
        FillRect(other, Rect(0, 0, 4, 4), Color::red(), IntRect::Of(other));
        EXPECT_EQ(other.GetPixel(1, 1), kRed);
        EXPECT_EQ(batched.GetPixel(3, 199), 0xff000000u);  // still queued
    }
    EXPECT_EQ(batched.pixels(), direct.pixels());
}

}  // namespace
