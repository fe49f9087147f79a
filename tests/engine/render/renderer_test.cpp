#include <gtest/gtest.h>

#include <filesystem>

#include "engine/core/log.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/text_metrics.h"
#include "tests/support/harness.h"

namespace {

using namespace engine;

constexpr uint32_t kBlack = 0xff000000u;

int Channel(uint32_t p, int i) { return static_cast<int>((p >> (8 * i)) & 0xff); }
uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | 0xff000000u;
}

// A 200x400 screen keeps the frames small; positions are screen pixels with
// the origin at the bottom-left, as the UI places them.
class RendererTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(200, 400);
        canvas = CreateUiObject("Canvas");
        canvas->AddComponent<Canvas>();
    }

    // An image anchored at the canvas's bottom-left corner.
    Image* Box(const char* name, GameObject* parent, Rect r, Color c) {
        GameObject* g = CreateUiObject(name, parent);
        auto* rt = GetRectTransform(g);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        auto* img = g->AddComponent<Image>();
        img->color = c;
        return img;
    }

    Text* Label(GameObject* parent, Rect r, std::string s, int size = 24) {
        GameObject* g = CreateUiObject("Label", parent);
        auto* rt = GetRectTransform(g);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        auto* t = g->AddComponent<Text>();
        t->SetText(std::move(s));
        t->SetFontSize(size);
        t->color = Color::white();
        return t;
    }

    // Frame pixel of the screen point (x, y) measured from the bottom-left.
    uint32_t At(const Texture& f, int x, int y) const { return f.GetPixel(x, f.height() - 1 - y); }

    const Texture& Draw() {
        frame = render::RenderNow();
        return *frame;
    }

    // Pixels in a screen rect that differ from the colour.
    int CountOther(const Texture& f, Rect r, uint32_t colour) const {
        int n = 0;
        for (int y = static_cast<int>(r.y); y < static_cast<int>(r.yMax()); ++y)
            for (int x = static_cast<int>(r.x); x < static_cast<int>(r.xMax()); ++x) n += At(f, x, y) != colour;
        return n;
    }

    testsupport::Harness h;
    GameObject* canvas = nullptr;
    std::shared_ptr<const Texture> frame;
};

TEST_F(RendererTest, RectsLandWhereTheUiPlacesThem) {
    Box("Box", canvas, Rect(10, 20, 50, 30), Color::red());
    const Texture& f = Draw();
    ASSERT_EQ(f.width(), 200);
    ASSERT_EQ(f.height(), 400);
    EXPECT_EQ(At(f, 10, 20), Rgb(255, 0, 0));
    EXPECT_EQ(At(f, 59, 49), Rgb(255, 0, 0));
    EXPECT_EQ(At(f, 9, 20), kBlack);
    EXPECT_EQ(At(f, 60, 49), kBlack);
    EXPECT_EQ(At(f, 10, 19), kBlack);
    EXPECT_EQ(At(f, 10, 50), kBlack);
    // The top row of the frame is the top of the screen.
    EXPECT_EQ(f.GetPixel(10, 399 - 20), Rgb(255, 0, 0));
}

TEST_F(RendererTest, DrawOrderFollowsHierarchyAndSortingOrder) {
    Box("Under", canvas, Rect(0, 0, 100, 100), Color::red());
    Box("Over", canvas, Rect(50, 50, 100, 100), Color::blue());
    EXPECT_EQ(At(Draw(), 75, 75), Rgb(0, 0, 255));

    // A second canvas made later draws on top, unless its sorting order is lower.
    GameObject* second = CreateUiObject("Second");
    auto* c2 = second->AddComponent<Canvas>();
    Box("Green", second, Rect(60, 60, 20, 20), Color::green());
    EXPECT_EQ(At(Draw(), 70, 70), Rgb(0, 255, 0));
    c2->SetSortingOrder(-1);
    EXPECT_EQ(At(Draw(), 70, 70), Rgb(0, 0, 255));

    // Inactive objects and disabled graphics are not drawn; the children of a
    // disabled graphic still are.
    Image* over = nullptr;
    for (auto* child : canvas->children())
        if (child->name() == "Over") over = child->GetComponent<Image>();
    ASSERT_TRUE(over);
    over->gameObject()->SetActive(false);
    EXPECT_EQ(At(Draw(), 75, 75), Rgb(255, 0, 0));
}

TEST_F(RendererTest, AlphaAndCanvasGroupsBlend) {
    Box("Back", canvas, Rect(0, 0, 200, 400), Color::white());
    GameObject* holder = CreateUiObject("Holder", canvas);
    GetRectTransform(holder)->SetAnchors({0, 0}, {1, 1});
    GetRectTransform(holder)->SetSizeDelta({0, 0});
    auto* group = holder->AddComponent<CanvasGroup>();
    Box("Half", holder, Rect(10, 10, 40, 40), Color::black());
    Box("Faded", canvas, Rect(100, 10, 40, 40), Color(0, 0, 0, 0.5f));

    group->alpha = 0.5f;
    const Texture& f = Draw();
    EXPECT_NEAR(Channel(At(f, 20, 20), 0), 128, 2);
    EXPECT_NEAR(Channel(At(f, 110, 20), 0), 128, 2);
    group->alpha = 0;
    EXPECT_EQ(At(Draw(), 20, 20), Rgb(255, 255, 255));
}

TEST_F(RendererTest, MasksClipChildren) {
    GameObject* viewport = CreateUiObject("Viewport", canvas);
    auto* vrt = GetRectTransform(viewport);
    vrt->SetAnchors({0, 0}, {0, 0});
    vrt->SetPivot({0, 0});
    vrt->SetAnchoredPosition({50, 50});
    vrt->SetSizeDelta({50, 50});
    viewport->AddComponent<RectMask2D>();
    GameObject* content = CreateUiObject("Content", viewport);
    auto* img = content->AddComponent<Image>();
    auto* crt = GetRectTransform(content);
    crt->SetAnchors({0, 0}, {0, 0});
    crt->SetPivot({0, 0});
    crt->SetAnchoredPosition({-40, -40});
    crt->SetSizeDelta({200, 200});
    img->color = Color::green();
    const Texture& f = Draw();
    EXPECT_EQ(At(f, 60, 60), Rgb(0, 255, 0));
    EXPECT_EQ(At(f, 99, 99), Rgb(0, 255, 0));
    EXPECT_EQ(At(f, 45, 60), kBlack);
    EXPECT_EQ(At(f, 110, 60), kBlack);
    EXPECT_EQ(At(f, 60, 105), kBlack);
}

TEST_F(RendererTest, SlicedAndFilledImages) {
    // 8x8 sprite: 2-pixel red frame, blue centre, 100 pixels per unit on a
    // canvas of 100 reference pixels per unit: borders stay 2 screen pixels.
    auto tex = std::make_shared<Texture>(8, 8, Rgb(255, 0, 0));
    tex->filterMode = FilterMode::Point;
    for (int y = 2; y < 6; ++y)
        for (int x = 2; x < 6; ++x) tex->SetPixel(x, y, Rgb(0, 0, 255));
    Image* sliced = Box("Sliced", canvas, Rect(10, 10, 60, 40), Color::white());
    sliced->SetSprite(Sprite::FromTexture(tex, {0.5f, 0.5f}, 100, Border{2, 2, 2, 2}));
    sliced->type = Image::Type::Sliced;

    Image* ring = Box("Ring", canvas, Rect(100, 100, 80, 80), Color::white());
    ring->SetSprite(Sprite::FromTexture(procedural::Solid(4, 4)));
    ring->type = Image::Type::Filled;
    ring->fillMethod = Image::FillMethod::Radial360;
    ring->fillOrigin = static_cast<int>(Image::Origin360::Top);
    ring->fillClockwise = true;
    ring->SetFillAmount(0.25f);

    const Texture& f = Draw();
    EXPECT_EQ(At(f, 10, 10), Rgb(255, 0, 0));
    EXPECT_EQ(At(f, 11, 11), Rgb(255, 0, 0));
    EXPECT_EQ(At(f, 12, 12), Rgb(0, 0, 255));
    EXPECT_EQ(At(f, 68, 48), Rgb(255, 0, 0));
    EXPECT_EQ(At(f, 67, 47), Rgb(0, 0, 255));
    EXPECT_EQ(At(f, 40, 48), Rgb(255, 0, 0));

    // 25% from the top, clockwise: the top-right quarter only (screen y up).
    EXPECT_EQ(At(f, 160, 160), Rgb(255, 255, 255));
    EXPECT_EQ(At(f, 120, 160), kBlack);
    EXPECT_EQ(At(f, 160, 120), kBlack);
    EXPECT_EQ(At(f, 120, 120), kBlack);
    ring->SetFillAmount(0.75f);
    const Texture& g = Draw();
    EXPECT_EQ(At(g, 160, 120), Rgb(255, 255, 255));
    EXPECT_EQ(At(g, 120, 120), Rgb(255, 255, 255));
    EXPECT_EQ(At(g, 120, 160), kBlack);
}

TEST_F(RendererTest, LinearFillsTilesAndRawImages) {
    // A 4x4 sprite, red on the left half and blue on the right, drawn 1:1.
    auto tex = std::make_shared<Texture>(4, 4, Rgb(255, 0, 0));
    tex->filterMode = FilterMode::Point;
    for (int y = 0; y < 4; ++y)
        for (int x = 2; x < 4; ++x) tex->SetPixel(x, y, Rgb(0, 0, 255));
    auto sprite = Sprite::FromTexture(tex);

    struct Case {
        Image::FillMethod method;
        int origin;
        std::vector<std::pair<int, int>> shown, hidden;  // offsets in a 40x40 box
    };
    const Case cases[] = {
        {Image::FillMethod::Horizontal, static_cast<int>(Image::OriginHorizontal::Left), {{5, 20}}, {{25, 20}}},
        {Image::FillMethod::Horizontal, static_cast<int>(Image::OriginHorizontal::Right), {{25, 20}}, {{5, 20}}},
        {Image::FillMethod::Vertical, static_cast<int>(Image::OriginVertical::Bottom), {{20, 5}}, {{20, 25}}},
        {Image::FillMethod::Vertical, static_cast<int>(Image::OriginVertical::Top), {{20, 25}}, {{20, 5}}},
    };
    for (const auto& c : cases) {
        Image* img = Box("Fill", canvas, Rect(0, 0, 40, 40), Color::white());
        img->SetSprite(Sprite::FromTexture(procedural::Solid(4, 4)));
        img->type = Image::Type::Filled;
        img->fillMethod = c.method;
        img->fillOrigin = c.origin;
        img->SetFillAmount(0.5f);
        const Texture& f = Draw();
        for (auto [x, y] : c.shown) EXPECT_EQ(At(f, x, y), Rgb(255, 255, 255)) << int(c.method) << " " << c.origin;
        for (auto [x, y] : c.hidden) EXPECT_EQ(At(f, x, y), kBlack) << int(c.method) << " " << c.origin;
        DestroyImmediate(img->gameObject());
    }

    // Tiled: the sprite repeats at its own size (4 pixels at 100 per unit) from the left.
    Image* tiled = Box("Tiled", canvas, Rect(0, 100, 16, 4), Color::white());
    tiled->SetSprite(sprite);
    tiled->type = Image::Type::Tiled;
    // Raw image: the right half of the texture stretched over the box.
    GameObject* rawGo = CreateUiObject("Raw", canvas);
    auto* rrt = GetRectTransform(rawGo);
    rrt->SetAnchors({0, 0}, {0, 0});
    rrt->SetPivot({0, 0});
    rrt->SetAnchoredPosition({100, 100});
    rrt->SetSizeDelta({20, 20});
    auto* raw = rawGo->AddComponent<RawImage>();
    raw->texture = tex;
    raw->uvRect = Rect(0.5f, 0, 0.5f, 1);
    const Texture& f = Draw();
    for (int x = 0; x < 16; ++x) EXPECT_EQ(At(f, x, 101), x % 4 < 2 ? Rgb(255, 0, 0) : Rgb(0, 0, 255)) << x;
    EXPECT_EQ(At(f, 16, 101), kBlack);
    EXPECT_EQ(At(f, 101, 101), Rgb(0, 0, 255));
    EXPECT_EQ(At(f, 118, 118), Rgb(0, 0, 255));
}

TEST_F(RendererTest, TextIsDrawnInsideItsRect) {
    Box("Back", canvas, Rect(0, 0, 200, 400), Color(0.2f, 0.2f, 0.2f));
    Text* t = Label(canvas, Rect(10, 300, 180, 60), "Hello");
    t->SetAlignment(TextAnchor::MiddleCenter);
    const uint32_t grey = Rgb(51, 51, 51);
    const Texture& f = Draw();
    int lighter = 0;
    for (int y = 300; y < 360; ++y)
        for (int x = 10; x < 190; ++x) lighter += Channel(At(f, x, y), 0) > 150;
    EXPECT_GT(lighter, 40);
    EXPECT_EQ(CountOther(f, Rect(0, 0, 200, 290), grey), 0);  // nothing below the text box
    // Centred: ink on both sides of the middle, none at the far edges.
    EXPECT_GT(CountOther(f, Rect(60, 300, 40, 60), grey), 0);
    EXPECT_GT(CountOther(f, Rect(100, 300, 40, 60), grey), 0);
    EXPECT_EQ(CountOther(f, Rect(10, 300, 20, 60), grey), 0);

    // Right-aligned text leaves the left half empty.
    t->SetAlignment(TextAnchor::MiddleRight);
    const Texture& r = Draw();
    EXPECT_EQ(CountOther(r, Rect(10, 300, 90, 60), grey), 0);
    EXPECT_GT(CountOther(r, Rect(100, 300, 90, 60), grey), 0);

    // A colour tag wins over the text's colour.
    t->SetText("<color=#ff0000>Hello</color>");
    const Texture& c = Draw();
    int red = 0, white = 0;
    for (int y = 300; y < 360; ++y)
        for (int x = 10; x < 190; ++x) {
            uint32_t p = At(c, x, y);
            red += Channel(p, 0) > 150 && Channel(p, 1) < 80;
            white += Channel(p, 1) > 150;
        }
    EXPECT_GT(red, 40);
    EXPECT_EQ(white, 0);
}

// The clear colour is left out only under an opaque fill of the whole
// frame; a frame drawn again over an older one keeps no stale pixels.
TEST_F(RendererTest, ClearColourShowsUnlessAFillCoversTheFrame) {
    Renderer renderer;
    renderer.clearColor = Color(1, 0, 1, 1);
    const uint32_t magenta = Rgb(255, 0, 255), white = Rgb(255, 255, 255), red = Rgb(255, 0, 0);
    struct Case {
        const char* what;
        Rect back;
        Color colour;
        bool masked;
        uint32_t corner;  // frame pixel (0, 0): the top-left corner
        uint32_t middle;
    };
    const Case cases[] = {
        {"opaque over the whole frame", Rect(0, 0, 200, 400), Color::white(), false, white, white},
        {"larger than the frame", Rect(-10, -10, 220, 420), Color::white(), false, white, white},
        {"one row short", Rect(0, 0, 200, 399), Color::white(), false, magenta, white},
        {"translucent", Rect(0, 0, 200, 400), Color(1, 1, 1, 0.5f), false, Rgb(255, 128, 255), Rgb(255, 128, 255)},
        {"inside a smaller mask", Rect(0, 0, 200, 400), Color::white(), true, magenta, white},
    };
    for (const Case& c : cases) {
        GameObject* root = CreateUiObject("Case");
        root->AddComponent<Canvas>();
        GameObject* holder = root;
        if (c.masked) {
            holder = CreateUiObject("Mask", root);
            auto* rt = GetRectTransform(holder);
            rt->SetAnchors({0, 0}, {1, 1});
            rt->SetOffsetMin({0, 0});
            rt->SetOffsetMax({0, -5});  // the top 5 rows are outside
            holder->AddComponent<RectMask2D>();
        }
        Box("Back", holder, c.back, c.colour);
        Image* box = Box("Box", root, Rect(0, 390, 10, 10), Color::red());
        Texture f(200, 400);
        render::RenderTree(renderer, f);
        EXPECT_EQ(f.GetPixel(0, 0), red) << c.what;
        box->gameObject()->SetActive(false);
        render::RenderTree(renderer, f);  // the same frame again, without the box
        EXPECT_EQ(f.GetPixel(0, 0), c.corner) << c.what;
        EXPECT_EQ(f.GetPixel(100, 200), c.middle) << c.what;
        root->SetActive(false);
    }
}

TEST_F(RendererTest, RenderingInstallsFontMetricsForLayout) {
    // The estimate gives every letter the same width; the real font does not.
    Draw();
    auto& m = GetTextMetrics();
    EXPECT_LT(m.MeasureWidth("iiii", 20, false, false, ""), m.MeasureWidth("WWWW", 20, false, false, ""));
}

TEST_F(RendererTest, SmallerFrameIsTheSamePictureScaled) {
    Box("Box", canvas, Rect(20, 40, 100, 60), Color::red());
    Texture small(100, 200);
    Renderer r;
    render::RenderTree(r, small);
    EXPECT_EQ(small.GetPixel(15, 199 - 25), Rgb(255, 0, 0));  // screen (30, 50) at half size
    EXPECT_EQ(small.GetPixel(5, 199 - 25), kBlack);
    EXPECT_EQ(small.GetPixel(65, 199 - 25), kBlack);
}

TEST_F(RendererTest, FrameRenderingAndScreenCapture) {
    Box("Box", canvas, Rect(0, 0, 100, 100), Color::blue());
    EXPECT_FALSE(render::LastFrame());
    render::EnableFrameRendering(200, 400);
    h.Step();
    auto last = render::LastFrame();
    ASSERT_TRUE(last);
    EXPECT_EQ(At(*last, 50, 50), Rgb(0, 0, 255));

    // The capture is a copy: drawing on it leaves the frame alone.
    auto shot = ScreenCapture::CaptureScreenshotAsTexture();
    shot->SetPixel(0, 0, 0xffffffffu);
    EXPECT_EQ(render::LastFrame()->GetPixel(0, 0), last->GetPixel(0, 0));

    // A frame someone still holds is not drawn over by the next frames.
    uint32_t before = At(*last, 50, 50);
    GetRectTransform(canvas->children()[0])->SetAnchoredPosition({100, 100});
    h.Step();
    h.Step();
    EXPECT_EQ(At(*last, 50, 50), before);
    EXPECT_EQ(At(*render::LastFrame(), 50, 50), kBlack);

    ASSERT_TRUE(ScreenCapture::CaptureScreenshot("TestScreenshot.png"));
    auto saved = LoadImageFile(h.runtime().dataDir() / "TestScreenshot.png");
    ASSERT_TRUE(saved);
    EXPECT_EQ(saved->pixels(), render::LastFrame()->pixels());

    LogCapture log;
    EXPECT_FALSE(ScreenCapture::CaptureScreenshot((h.runtime().dataDir() / "missing-dir" / "x.png").string()));
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Screenshot not saved"));

    render::DisableFrameRendering();
    auto kept = render::LastFrame();
    h.Step();
    EXPECT_EQ(render::LastFrame(), kept);
}

TEST_F(RendererTest, CaptureWithoutFrameRenderingRendersTheCurrentTree) {
    Image* box = Box("Box", canvas, Rect(0, 0, 50, 50), Color::blue());
    EXPECT_EQ(At(*ScreenCapture::CaptureScreenshotAsTexture(), 10, 10), Rgb(0, 0, 255));
    box->color = Color::green();
    EXPECT_EQ(At(*ScreenCapture::CaptureScreenshotAsTexture(), 10, 10), Rgb(0, 255, 0));
}

}  // namespace
