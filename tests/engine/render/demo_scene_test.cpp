#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "engine/frame/frame.h"
#include "engine/input/input.h"
#include "engine/render/image_io.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "tests/support/demo_scene.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace {

using namespace engine;

uint32_t Rgb(int r, int g, int b) {
    return static_cast<uint32_t>(r) | (static_cast<uint32_t>(g) << 8) | (static_cast<uint32_t>(b) << 16) | 0xff000000u;
}
int Sum(uint32_t p) { return static_cast<int>((p & 0xff) + ((p >> 8) & 0xff) + ((p >> 16) & 0xff)); }

Rect ScreenRectOf(const char* name) {
    GameObject* g = GameObject::Find(name);
    EXPECT_TRUE(g) << name;
    return g ? GetRectTransform(g)->worldRect() : Rect();
}

// Frame pixel of a screen point (origin bottom-left).
uint32_t At(const Texture& f, float x, float y) {
    return f.GetPixel(static_cast<int>(x), f.height() - 1 - static_cast<int>(y));
}

class DemoSceneTest : public ::testing::Test {
protected:
    void SetUp() override {
        Screen::SetResolution(1080, 1920);
        BuildDemoScene();
        h.Step();
    }

    // Renders, saves the frame as PNG and reads the file back.
    std::shared_ptr<Texture> Shot(const char* file) {
        render::RenderNow();
        EXPECT_TRUE(ScreenCapture::CaptureScreenshot(file));
        auto png = LoadImageFile(h.runtime().dataDir() / file);
        EXPECT_TRUE(png);
        return png ? png : std::make_shared<Texture>(1080, 1920);
    }

    testsupport::Harness h;
};

TEST_F(DemoSceneTest, PngShowsTheWidgetsWhereTheUiPlacesThem) {
    auto f = Shot("demo.png");
    // The README shows this frame.
    const auto docs = testsupport::ScreenshotDir();
    std::string error;
    EXPECT_TRUE(SavePNG(*f, docs / "demo.png", &error)) << error;
    ASSERT_EQ(f->width(), 1080);
    ASSERT_EQ(f->height(), 1920);
    const uint32_t background = Rgb(24, 32, 48), panelColour = Rgb(236, 240, 245);

    Rect panel = ScreenRectOf("Panel");
    EXPECT_EQ(panel, Rect(90, 260, 900, 1400));  // centred on the screen
    EXPECT_EQ(At(*f, 20, 20), background);
    EXPECT_EQ(At(*f, 1060, 1900), background);
    EXPECT_EQ(At(*f, panel.x - 5, panel.center().y), background);
    EXPECT_EQ(At(*f, panel.x + 25, panel.center().y), panelColour);
    EXPECT_EQ(At(*f, panel.xMax() - 25, panel.y + 30), panelColour);
    // Rounded corners: the very corner pixel shows the background.
    EXPECT_EQ(At(*f, panel.x + 1, panel.yMax() - 2), background);

    // The message's glyphs are darker than the panel inside its rect.
    Rect message = ScreenRectOf("Message");
    int ink = 0;
    for (float y = message.y; y < message.yMax(); ++y)
        for (float x = message.x; x < message.xMax(); ++x) ink += Sum(At(*f, x, y)) < Sum(panelColour) - 200;
    EXPECT_GT(ink, 300);

    // The button's colour beside its label, white label glyphs at its centre line.
    Rect button = ScreenRectOf("TapButton");
    EXPECT_EQ(At(*f, button.x + 40, button.center().y), Rgb(46, 125, 230));
    int white = 0;
    for (float x = button.x; x < button.xMax(); ++x) white += At(*f, x, button.center().y) == Rgb(255, 255, 255);
    EXPECT_GT(white, 5);

    // The dropdown shows its first option's caption.
    Rect caption = ScreenRectOf("Caption");
    int captionInk = 0;
    for (float y = caption.y; y < caption.yMax(); ++y)
        for (float x = caption.x; x < caption.x + 150; ++x) captionInk += Sum(At(*f, x, y)) < 300;
    EXPECT_GT(captionInk, 100);

    // The list is clipped to its viewport: rows past the bottom do not show
    // on the panel below it.
    Rect list = ScreenRectOf("List");
    Rect row1 = ScreenRectOf("Row 1");
    EXPECT_EQ(At(*f, row1.x + 10, row1.center().y), Rgb(250, 251, 253));
    EXPECT_LT(ScreenRectOf("Row 20").y, list.y);  // laid out below the viewport
    for (float x = list.x; x < list.xMax(); x += 7) EXPECT_EQ(At(*f, x, list.y - 8), panelColour) << x;
}

TEST_F(DemoSceneTest, TappingTheButtonChangesTheMessageOnScreen) {
    auto before = Shot("before.png");
    Rect button = ScreenRectOf("TapButton");
    input::Inject::Tap(button.center());
    h.Step();
    auto* message = GameObject::Find("Message")->GetComponent<Text>();
    EXPECT_EQ(message->text(), "Tapped 1 time");

    auto after = Shot("after.png");
    Rect m = ScreenRectOf("Message");
    int changed = 0;
    for (float y = m.y; y < m.yMax(); ++y)
        for (float x = m.x; x < m.xMax(); ++x) changed += At(*before, x, y) != At(*after, x, y);
    EXPECT_GT(changed, 500);
    // Nothing else moved: the title is the same.
    Rect title = ScreenRectOf("Title");
    for (float y = title.y; y < title.yMax(); y += 3)
        for (float x = title.x; x < title.xMax(); x += 3) ASSERT_EQ(At(*before, x, y), At(*after, x, y));

    input::Inject::Tap(button.center());
    h.Step();
    EXPECT_EQ(message->text(), "Tapped 2 times");
}

TEST(DemoScene, RegistersUnderItsName) {
    testsupport::Harness h;
    RegisterDemoScene();
    h.LoadScene(kDemoSceneName);
    EXPECT_TRUE(GameObject::Find("TapButton"));
    EXPECT_EQ(h.engine().activeScene().name(), "Demo");
}

}  // namespace
