// The renderer's raster operations side by side with pixman (the compositor
// under cairo and X) on the same pixels: a translucent fill of a 1080x1920
// frame, 500 alpha sprites of 64x64 drawn 1:1 and scaled to 96x96
// (bilinear), and 500 text masks of 240x48 in one colour. Target: no
// operation slower than pixman. Each renderer run prints ratio_to_pixman,
// its time over pixman's on the same operation (measured in the same run).
#include <benchmark/benchmark.h>
#include <pixman.h>

#include <chrono>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "engine/graphics/texture.h"
#include "engine/render/procedural.h"
#include "engine/render/raster.h"

using namespace engine;

namespace {

// Scaled sprites grow by 96 / 64 = 1.5.
constexpr int kW = 1080, kH = 1920, kSprites = 500, kSprite = 64, kScaled = 96, kMaskW = 240, kMaskH = 48;

// The input that both renderers share: positions, sprite and mask.
struct Scene {
    std::vector<std::pair<int, int>> at;  // sprite and mask positions
    std::shared_ptr<Texture> sprite = procedural::Circle(kSprite, Color(1, 0.6f, 0.2f, 0.85f));
    raster::AlphaMask mask;
    Scene() {
        // The fixed seed gives the same positions in every run, so results can be compared between
        // runs.
        std::mt19937 rng(7);
        // x stays below 984 and y below 1824, so sprites of 64 and 96 fit in the frame. A mask is
        // 240 wide and may cross the right edge, where it is clipped.
        for (int i = 0; i < kSprites; ++i)
            at.emplace_back(static_cast<int>(rng() % (kW - kScaled)), static_cast<int>(rng() % (kH - kScaled)));
        // Text-like coverage: strokes with gaps, anti-aliased edges.
        mask.width = kMaskW;
        mask.height = kMaskH;
        mask.data.resize(static_cast<size_t>(kMaskW) * kMaskH);
        for (int y = 0; y < kMaskH; ++y)
            for (int x = 0; x < kMaskW; ++x) {
                const int cx = x % 20;
                // Rows 9 to 39 repeat a pattern every 20 columns: three solid, one at half
                // coverage, and a dashed one at column 10 that is on for three rows of six. The
                // rest is empty.
                mask.data[static_cast<size_t>(y) * kMaskW + x] = y > 8 && y < 40 ? (cx < 3                  ? 255
                                                                                    : cx == 3               ? 128
                                                                                    : cx == 10 && y % 6 < 3 ? 200
                                                                                                            : 0)
                                                                                 : 0;
            }
    }
};

// Built on the first call, which both renderers make before they start a clock.
Scene& TheScene() {
    static Scene s;
    return s;
}

// The benchmark arguments 0 to 3 are cast straight to these values, so a new operation also needs
// a wider DenseRange.
enum Op { Fill, Sprites1to1, SpritesScaled, TextMasks };

// Premultiplied copy in pixman's layout for our byte order (R, G, B, A).
std::vector<uint32_t> Premultiplied(const Texture& t) { return t.premultiplied(); }

// Returns the mean seconds of one pass. Images are created before the clock starts and released
// after it stops; the passes draw over the same frame.
double RunPixman(Op op, int iterations) {
    Scene& s = TheScene();
    std::vector<uint32_t> frame(static_cast<size_t>(kW) * kH, 0xff204020u);
    // pixman works on the caller's memory, so frame, spritePx and maskBits must stay alive and
    // must not be resized until the images are released. The last argument is the row length in
    // bytes.
    pixman_image_t* dst = pixman_image_create_bits(PIXMAN_a8b8g8r8, kW, kH, frame.data(), kW * 4);
    std::vector<uint32_t> spritePx = Premultiplied(*s.sprite);
    pixman_image_t* sprite = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSprite, kSprite, spritePx.data(), kSprite * 4);
    // A second image over the same pixels, because the transform and the filter belong to the
    // image and the 1:1 sprite must stay free of them.
    pixman_image_t* scaled = pixman_image_create_bits(PIXMAN_a8b8g8r8, kSprite, kSprite, spritePx.data(), kSprite * 4);
    pixman_transform_t tr;
    // The transform leads from destination to source, hence 64 / 96 and not 96 / 64: 48 pixels
    // into the drawn sprite, it reads 32 pixels into the source.
    pixman_transform_init_scale(&tr, pixman_double_to_fixed(double(kSprite) / kScaled),
                                pixman_double_to_fixed(double(kSprite) / kScaled));
    pixman_image_set_transform(scaled, &tr);
    pixman_image_set_filter(scaled, PIXMAN_FILTER_BILINEAR, nullptr, 0);
    // Samples past the border repeat the edge pixel; without this they would be transparent and
    // blend into the sprite's rim.
    pixman_image_set_repeat(scaled, PIXMAN_REPEAT_PAD);
    // pixman wants mask rows padded to 4 bytes: 240 already is.
    std::vector<uint8_t> maskBits = s.mask.data;
    pixman_image_t* mask =
        pixman_image_create_bits(PIXMAN_a8, kMaskW, kMaskH, reinterpret_cast<uint32_t*>(maskBits.data()), kMaskW);
    pixman_color_t white{0xffff, 0xffff, 0xffff, 0xffff};
    pixman_image_t* solid = pixman_image_create_solid_fill(&white);
    // The same colour as the fill in RenderOnce, Color(0.5, 0.5, 1, 0.5), times its alpha: 0.5 *
    // 0.5 is 0x4000 and 1 * 0.5 is 0x8000. Change both together.
    pixman_color_t half{0x4000, 0x4000, 0x8000, 0x8000};  // premultiplied
    pixman_image_t* halfFill = pixman_image_create_solid_fill(&half);

    auto start = std::chrono::steady_clock::now();
    for (int it = 0; it < iterations; ++it) {
        switch (op) {
            case Fill:
                pixman_image_composite32(PIXMAN_OP_OVER, halfFill, nullptr, dst, 0, 0, 0, 0, 0, 0, kW, kH);
                break;
            case Sprites1to1:
                for (auto [x, y] : s.at)
                    pixman_image_composite32(PIXMAN_OP_OVER, sprite, nullptr, dst, 0, 0, 0, 0, x, y, kSprite, kSprite);
                break;
            case SpritesScaled:
                for (auto [x, y] : s.at)
                    pixman_image_composite32(PIXMAN_OP_OVER, scaled, nullptr, dst, 0, 0, 0, 0, x, y, kScaled, kScaled);
                break;
            case TextMasks:
                for (auto [x, y] : s.at)
                    pixman_image_composite32(PIXMAN_OP_OVER, solid, mask, dst, 0, 0, 0, 0, x, y, kMaskW, kMaskH);
                break;
        }
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    for (auto* im : {dst, sprite, scaled, mask, solid, halfFill}) pixman_image_unref(im);
    benchmark::DoNotOptimize(frame.data());
    return seconds / iterations;
}

// Does one pass of the same work as RunPixman, at the same positions and sizes, clipped to the
// whole frame.
void RenderOnce(Op op, Texture& frame, const Sprite& sprite) {
    Scene& s = TheScene();
    const raster::IntRect all = raster::IntRect::Of(frame);
    switch (op) {
        case Fill: raster::FillRect(frame, {0, 0, kW, kH}, Color(0.5f, 0.5f, 1, 0.5f), all); break;
        case Sprites1to1:
            for (auto [x, y] : s.at)
                raster::DrawSprite(frame, sprite, raster::Quad::FromRect({float(x), float(y), kSprite, kSprite}),
                                   Color::white(), all);
            break;
        case SpritesScaled:
            for (auto [x, y] : s.at)
                raster::DrawSprite(frame, sprite, raster::Quad::FromRect({float(x), float(y), kScaled, kScaled}),
                                   Color::white(), all);
            break;
        case TextMasks:
            for (auto [x, y] : s.at) raster::DrawMask(frame, s.mask, x, y, Color::white(), all);
            break;
    }
}

void BM_Pixman(benchmark::State& state) {
    const Op op = static_cast<Op>(state.range(0));
    for (auto _ : state) {
        // Setting up the images takes place inside this call but outside its clock, and only the
        // returned time is reported.
        const double t = RunPixman(op, 1);
        state.SetIterationTime(t);
    }
}

void BM_Renderer(benchmark::State& state) {
    const Op op = static_cast<Op>(state.range(0));
    // Starts from the same opaque background as the frame in RunPixman.
    Texture frame(kW, kH, 0xff204020u);
    auto sprite = Sprite::FromTexture(TheScene().sprite);
    RenderOnce(op, frame, *sprite);  // warm
    // The mean of 20 passes, taken just before the renderer's own loop so that both run under
    // similar conditions.
    const double pixman = RunPixman(op, 20);
    double total = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        RenderOnce(op, frame, *sprite);
        const double t = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        total += t;
        state.SetIterationTime(t);
    }
    state.counters["pixman_us"] = pixman * 1e6;
    // Below 1 the renderer is the faster one: 300 us against pixman's 400 us gives 0.75.
    state.counters["ratio_to_pixman"] = state.iterations() ? total / state.iterations() / pixman : 0;
}

// 0 fill, 1 sprites 1:1, 2 sprites scaled, 3 text masks.
BENCHMARK(BM_Pixman)->ArgName("op")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Renderer)->ArgName("op")->DenseRange(0, 3)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
