#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/image_io.h"
#include "engine/render/procedural.h"

namespace {

using engine::Color;
using engine::Texture;

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }

std::filesystem::path TempPath(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() / ("render-test-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir / name;
}

Texture Pattern() {
    Texture t(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            t.SetPixel(x, y, static_cast<uint32_t>(x * 30) | (static_cast<uint32_t>(y * 50) << 8) | (0x40u << 16) |
                                 (static_cast<uint32_t>(255 - x * 20) << 24));
    return t;
}

TEST(ImageIo, PngRoundTripKeepsEveryPixel) {
    Texture src = Pattern();
    auto bytes = engine::EncodeToPNG(src);
    ASSERT_GT(bytes.size(), 8u);
    EXPECT_EQ(bytes[1], 'P');
    EXPECT_EQ(bytes[2], 'N');
    EXPECT_EQ(bytes[3], 'G');
    std::string error;
    auto back = engine::DecodeImage(bytes, &error);
    ASSERT_TRUE(back) << error;
    ASSERT_EQ(back->width(), 7);
    ASSERT_EQ(back->height(), 5);
    EXPECT_EQ(back->pixels(), src.pixels());  // top row stays on top, alpha kept
}

TEST(ImageIo, PngFileRoundTripAndBadTarget) {
    Texture src = Pattern();
    auto path = TempPath("round.png");
    std::string error;
    ASSERT_TRUE(engine::SavePNG(src, path, &error)) << error;
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    auto back = engine::LoadImageFile(path, 0, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixels(), src.pixels());
    EXPECT_EQ(back->name, "round");

    EXPECT_FALSE(engine::SavePNG(src, TempPath("no-such-dir") / "x" / "y.png", &error));
    EXPECT_FALSE(error.empty());
    EXPECT_FALSE(engine::SavePNG(Texture(), TempPath("empty.png"), &error));
    EXPECT_FALSE(std::filesystem::exists(TempPath("empty.png")));
}

TEST(ImageIo, DecodesJpeg) {
    Texture two(16, 8);
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 16; ++x) two.SetPixel(x, y, x < 8 ? 0xff0000ffu : 0xffff0000u);
    auto bytes = engine::EncodeToJPG(two, 95);
    ASSERT_GT(bytes.size(), 4u);
    EXPECT_EQ(bytes[0], 0xFF);  // JPEG start-of-image marker
    EXPECT_EQ(bytes[1], 0xD8);
    auto tex = engine::DecodeImage(bytes);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 16);
    EXPECT_EQ(tex->height(), 8);
    uint32_t left = tex->GetPixel(2, 4), right = tex->GetPixel(13, 4);
    EXPECT_GT(Channel(left, 0), 200);
    EXPECT_LT(Channel(left, 2), 60);
    EXPECT_GT(Channel(right, 2), 200);
    EXPECT_LT(Channel(right, 0), 60);
    EXPECT_EQ(Channel(left, 3), 255);
}

TEST(ImageIo, BadDataIsReportedNotThrown) {
    std::string error;
    EXPECT_FALSE(engine::DecodeImage(std::string_view(), &error));
    EXPECT_FALSE(error.empty());
    error.clear();
    EXPECT_FALSE(engine::DecodeImage(std::string_view("<html>not found</html>"), &error));
    EXPECT_FALSE(error.empty());
    // A PNG cut short.
    auto bytes = engine::EncodeToPNG(Pattern());
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(engine::DecodeImage(bytes, &error));
    EXPECT_FALSE(engine::LoadImageFile(TempPath("missing.png"), 0, &error));
}

TEST(ImageIo, LoadBoundsTheLargerSide) {
    auto path = TempPath("wide.png");
    ASSERT_TRUE(engine::SavePNG(Texture(200, 50, 0xff00ff00u), path));
    auto tex = engine::LoadImageFile(path, 64);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 16);
    EXPECT_EQ(tex->GetPixel(10, 5), 0xff00ff00u);
    auto small = engine::LoadImageFile(path, 500);  // already within the bound
    EXPECT_EQ(small->width(), 200);
}

TEST(ImageIo, ResizeAveragesWithoutDarkFringes) {
    // Opaque white next to fully transparent black: shrinking must not grey the white.
    Texture t(4, 2, 0x00000000u);
    t.SetPixel(0, 0, 0xffffffffu);
    t.SetPixel(0, 1, 0xffffffffu);
    auto half = engine::ResizeTexture(t, 2, 1);
    uint32_t p = half->GetPixel(0, 0);
    EXPECT_EQ(Channel(p, 0), 255);
    EXPECT_NEAR(Channel(p, 3), 128, 1);
    EXPECT_EQ(Channel(half->GetPixel(1, 0), 3), 0);
    auto big = engine::ResizeTexture(Texture(2, 2, 0xff123456u), 8, 8);
    EXPECT_EQ(big->GetPixel(5, 3), 0xff123456u);
}

TEST(Procedural, RoundedRectHasSoftCornersAndSolidInside) {
    auto t = engine::procedural::RoundedRect(64, 64, 14);
    EXPECT_EQ(Channel(t->GetPixel(0, 0), 3), 0);
    EXPECT_EQ(Channel(t->GetPixel(63, 63), 3), 0);
    EXPECT_EQ(Channel(t->GetPixel(32, 32), 3), 255);
    EXPECT_EQ(Channel(t->GetPixel(0, 32), 3), 255);  // straight edges are crisp
    EXPECT_EQ(Channel(t->GetPixel(32, 0), 3), 255);
    // On the corner arc the edge is partly covered.
    int a = Channel(t->GetPixel(4, 3), 3);
    EXPECT_GT(a, 0);
    EXPECT_LT(a, 255);
    EXPECT_EQ(Channel(t->GetPixel(4, 3), 3), Channel(t->GetPixel(59, 60), 3));  // symmetric corners
    auto square = engine::procedural::RoundedRect(8, 8, 0);
    EXPECT_EQ(Channel(square->GetPixel(0, 0), 3), 255);
}

TEST(Procedural, CircleRingGradientShadow) {
    auto c = engine::procedural::Circle(20, Color::red());
    EXPECT_EQ(c->GetPixel(10, 10), 0xff0000ffu);
    EXPECT_EQ(Channel(c->GetPixel(0, 0), 3), 0);

    auto ring = engine::procedural::Ring(40, 4);
    EXPECT_EQ(Channel(ring->GetPixel(20, 20), 3), 0);  // hollow
    EXPECT_EQ(Channel(ring->GetPixel(20, 1), 3), 255);  // on the band
    EXPECT_EQ(Channel(ring->GetPixel(20, 8), 3), 0);

    auto g = engine::procedural::VerticalGradient(4, 11, Color::white(), Color::black());
    EXPECT_EQ(g->GetPixel(1, 0), 0xffffffffu);
    EXPECT_EQ(g->GetPixel(1, 10), 0xff000000u);
    EXPECT_NEAR(Channel(g->GetPixel(1, 5), 0), 128, 1);

    auto sh = engine::procedural::SoftShadow(20, 20, 4, 6);
    EXPECT_EQ(sh->width(), 32);
    EXPECT_EQ(sh->height(), 32);
    int centre = Channel(sh->GetPixel(16, 16), 3), edge = Channel(sh->GetPixel(6, 16), 3),
        outside = Channel(sh->GetPixel(1, 16), 3);
    EXPECT_GT(centre, 240);
    EXPECT_GT(edge, outside);  // falls off smoothly past the shape's edge
    EXPECT_GT(centre, edge);
    EXPECT_LT(outside, 40);

    auto sprite = engine::procedural::SlicedSprite(engine::procedural::RoundedRect(64, 64, 12), 12);
    EXPECT_TRUE(sprite->HasBorder());
    EXPECT_EQ(sprite->rect, engine::Rect(0, 0, 64, 64));
    EXPECT_EQ(sprite->border.top, 12);
}

}  // namespace
