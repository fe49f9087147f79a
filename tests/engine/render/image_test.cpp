/*
 * Checks PNG and JPEG coding, the header check that runs before decoding, resizing, and the
 * generated shapes, using small images whose pixels can be worked out by hand. Pixels are packed
 * with red in the lowest byte and alpha in the highest, and Channel takes them apart. Hand-built
 * headers without any pixel data show that a bad declared size is refused before decoding starts.
 * Tests that write files share one temporary directory, so their file names must not clash.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "engine/render/image_header.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "tests/support/temp_dir.h"

namespace {

using engine::Color;
using engine::Texture;

// Channel 0 is red, 1 green, 2 blue and 3 alpha: for 0xff336699, channel 0 is 0x99 = 153 and
// channel 3 is 255.
int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }

// Removed when the test program ends.
std::filesystem::path TempPath(const std::string& name) {
    // Created on the first call and kept for the whole program, so later tests see the files of
    // earlier ones.
    static const testsupport::ScopedTempDir dir("render-test");
    return dir / name;
}

Texture Pattern() {
    // Unequal sides and a different value in each pixel make swapped axes, flipped rows or mixed
    // channels show up. Red reaches 180, green 200, and alpha falls to 135; each must fit in one
    // byte or it would spill into its neighbour.
    Texture t(7, 5);
    for (int y = 0; y < 5; ++y)
        for (int x = 0; x < 7; ++x)
            t.SetPixel(x, y,
                       static_cast<uint32_t>(x * 30) | (static_cast<uint32_t>(y * 50) << 8) | (0x40u << 16) |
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
    // A successful save must leave no partial file beside the finished one.
    EXPECT_FALSE(std::filesystem::exists(path.string() + ".part"));
    auto back = engine::LoadImageFile(path, 0, &error);
    ASSERT_TRUE(back) << error;
    EXPECT_EQ(back->pixels(), src.pixels());
    EXPECT_EQ(back->name, "round");

    EXPECT_FALSE(engine::SavePNG(src, TempPath("no-such-dir") / "x" / "y.png", &error));
    EXPECT_FALSE(error.empty());
    // A texture without pixels is refused, and the failed save must not create the target.
    EXPECT_FALSE(engine::SavePNG(Texture(), TempPath("empty.png"), &error));
    EXPECT_FALSE(std::filesystem::exists(TempPath("empty.png")));
}

TEST(ImageIo, DecodesJpeg) {
    Texture two(16, 8);
    // Left half red, right half blue. JPEG is lossy and blurs colour near the boundary, so the
    // samples lie away from x = 8 and are checked against limits, not exact values.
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
    // JPEG carries no alpha, so decoded pixels must come out opaque.
    EXPECT_EQ(Channel(left, 3), 255);
}

TEST(ImageIo, BadDataIsReportedNotThrown) {
    std::string error;
    EXPECT_FALSE(engine::DecodeImage(std::string_view(), &error));
    EXPECT_FALSE(error.empty());
    // Cleared so that the second failure has to set its own message.
    error.clear();
    EXPECT_FALSE(engine::DecodeImage(std::string_view("<html>not found</html>"), &error));
    EXPECT_FALSE(error.empty());
    // A PNG cut short.
    auto bytes = engine::EncodeToPNG(Pattern());
    bytes.resize(bytes.size() / 2);
    EXPECT_FALSE(engine::DecodeImage(bytes, &error));
    EXPECT_FALSE(engine::LoadImageFile(TempPath("missing.png"), 0, &error));
}

// Big-endian bytes of a 32-bit and a 16-bit value.
std::string Be32(uint32_t v) { return {char(v >> 24), char(v >> 16), char(v >> 8), char(v)}; }
// Keeps the low 16 bits, high byte first: 60000 is 0xEA60 and gives the bytes EA 60.
std::string Be16(uint32_t v) { return {char(v >> 8), char(v)}; }

// Builds the signature and an IHDR chunk, 33 bytes in all: 8 of signature, 4 of length, 4 of type,
// 13 of data and 4 of checksum. The checksum is zero, not computed, so the size must be judged
// before the checksum counts. Literals containing zero bytes need an explicit length, or the
// string would end at the first one.
std::string PngDeclaring(uint32_t w, uint32_t h) {
    return std::string("\x89PNG\r\n\x1a\n", 8) + Be32(13) + "IHDR" + Be32(w) + Be32(h) +
           std::string("\x08\x06\0\0\0", 5) + Be32(0);
}

// Builds a start marker, a JFIF segment and a baseline frame header with one component. Segment
// lengths include their own two bytes: 2 + 14 = 16 for JFIF, and 2 + 1 + 2 + 2 + 4 = 11 for the
// frame. Height comes before width in the frame header, the reverse of the parameter order.
std::string JpegDeclaring(int w, int h) {
    return std::string("\xff\xd8", 2) + std::string("\xff\xe0", 2) + Be16(16) +
           std::string("JFIF\0\x01\x01\0\0\x01\0\x01\0\0", 14) + std::string("\xff\xc0", 2) + Be16(11) + "\x08" +
           Be16(h) + Be16(w) + std::string("\x01\x01\x11\0", 4);
}

TEST(ImageIo, TheHeaderTellsFormatAndSizeBeforeAnyDecoding) {
    engine::ImageHeader header;
    auto png = engine::EncodeToPNG(Pattern());
    ASSERT_TRUE(engine::ReadImageHeader(png, header));
    EXPECT_EQ(header.format, engine::ImageFormat::Png);
    EXPECT_EQ(header.width, 7);
    EXPECT_EQ(header.height, 5);
    auto jpeg = engine::EncodeToJPG(Texture(16, 8, 0xff336699u));
    // The same header object is reused, so this read must overwrite the PNG's values.
    ASSERT_TRUE(engine::ReadImageHeader(jpeg, header));
    EXPECT_EQ(header.format, engine::ImageFormat::Jpeg);
    EXPECT_EQ(header.width, 16);
    EXPECT_EQ(header.height, 8);
}

TEST(ImageIo, ImagesOfOtherFormatsOrHugeDeclaredSizesAreRefusedUnread) {
    // A 54-byte BMP header that declares 65536 x 65536 pixels.
    std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string("\0\0\x01\0", 4) +
                      std::string("\0\0\x01\0", 4) + std::string("\x01\0\x20\0", 4);
    // The fields above make 30 bytes; zeros fill the rest.
    bmp.resize(54, '\0');
    struct Case {
        const char* what;
        std::string bytes;
        const char* error;
    };
    // The cut PNG stops after 20 bytes, right after the width, so its height is missing. JPEG
    // allows a height of 0 to be settled later in the stream, but here it counts as out of range.
    // The next case reaches a scan marker before any frame header, and the last declares a
    // 65535-byte segment in six bytes of data.
    const Case cases[] = {
        {"BMP", bmp, "not a PNG or JPEG image"},
        {"GIF", "GIF89a" + std::string(20, '\x7f'), "not a PNG or JPEG image"},
        {"PNG of 65536 x 65536", PngDeclaring(65536, 65536), "image size out of range"},
        {"PNG of 9000 x 9000", PngDeclaring(9000, 9000), "image size out of range"},
        {"PNG of 0 x 10", PngDeclaring(0, 10), "image size out of range"},
        {"PNG cut inside its header", PngDeclaring(10, 10).substr(0, 20), "PNG header is damaged"},
        {"JPEG of 60000 x 60000", JpegDeclaring(60000, 60000), "image size out of range"},
        {"JPEG whose height comes later", JpegDeclaring(100, 0), "image size out of range"},
        {"JPEG with no frame header", std::string("\xff\xd8\xff\xda\0\x02", 6), "JPEG has no frame header"},
        {"JPEG segment longer than the data", std::string("\xff\xd8\xff\xe0\xff\xff", 6), "JPEG header is damaged"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string error;
        EXPECT_FALSE(engine::DecodeImage(c.bytes, &error));
        // Compares the whole message, so rewording an error in the decoder means changing this
        // table as well.
        EXPECT_EQ(error, c.error);
    }
}

TEST(ImageIo, LoadBoundsTheLargerSide) {
    auto path = TempPath("wide.png");
    ASSERT_TRUE(engine::SavePNG(Texture(200, 50, 0xff00ff00u), path));
    // The larger side sets the scale: 64 / 200 = 0.32, and 50 * 0.32 = 16.
    auto tex = engine::LoadImageFile(path, 64);
    ASSERT_TRUE(tex);
    EXPECT_EQ(tex->width(), 64);
    EXPECT_EQ(tex->height(), 16);
    EXPECT_EQ(tex->GetPixel(10, 5), 0xff00ff00u);
    // The bound only shrinks; a smaller image keeps its size.
    auto small = engine::LoadImageFile(path, 500);  // already within the bound
    EXPECT_EQ(small->width(), 200);
}

TEST(ImageIo, ResizeAveragesWithoutDarkFringes) {
    // Opaque white next to fully transparent black: shrinking must not grey the white.
    Texture t(4, 2, 0x00000000u);
    t.SetPixel(0, 0, 0xffffffffu);
    t.SetPixel(0, 1, 0xffffffffu);
    auto half = engine::ResizeTexture(t, 2, 1);
    // This pixel averages two opaque white and two transparent black ones. Alpha is 510 / 4 =
    // 127.5, but colour is weighted by alpha and stays 255; a plain average would turn it grey.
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
    // The outer radius is 20 and the band is 4 wide, so on this column it covers about the first
    // four rows; row 8 is already in the hole.
    EXPECT_EQ(Channel(ring->GetPixel(20, 8), 3), 0);

    auto g = engine::procedural::VerticalGradient(4, 11, Color::white(), Color::black());
    EXPECT_EQ(g->GetPixel(1, 0), 0xffffffffu);
    EXPECT_EQ(g->GetPixel(1, 10), 0xff000000u);
    // Row 5 of 0 to 10 is halfway, giving 127.5. The end rows hold the exact colours because the
    // steps span height - 1.
    EXPECT_NEAR(Channel(g->GetPixel(1, 5), 0), 128, 1);

    auto sh = engine::procedural::SoftShadow(20, 20, 4, 6);
    // The blur adds a margin on each side: 20 + 2 * 6 = 32. The shape itself starts at x = 6,
    // where the edge is sampled, and x = 1 lies in the margin.
    EXPECT_EQ(sh->width(), 32);
    EXPECT_EQ(sh->height(), 32);
    int centre = Channel(sh->GetPixel(16, 16), 3), edge = Channel(sh->GetPixel(6, 16), 3),
        outside = Channel(sh->GetPixel(1, 16), 3);
    EXPECT_GT(centre, 240);
    EXPECT_GT(edge, outside);  // falls off smoothly past the shape's edge
    EXPECT_GT(centre, edge);
    EXPECT_LT(outside, 40);

    // The border equals the corner radius, so the rounded corners lie wholly in the corner pieces
    // and outside the stretched parts.
    auto sprite = engine::procedural::SlicedSprite(engine::procedural::RoundedRect(64, 64, 12), 12);
    EXPECT_TRUE(sprite->HasBorder());
    EXPECT_EQ(sprite->rect, engine::Rect(0, 0, 64, 64));
    EXPECT_EQ(sprite->border.top, 12);
}

}  // namespace
