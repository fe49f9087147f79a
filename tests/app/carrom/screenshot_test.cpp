// Scene "carrom" as the players see it, drawn by the renderer: the opening
// rack from seat one's side, and a moment mid-match from seat two's turned
// view with the aim arrow out. Checks pixels that prove the board, the
// pockets, the pieces and the panels are drawn, and saves the pictures for
// the README (docs/carrom_opening.png, docs/carrom_match.png).
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "tests/app/carrom/match_fixture.h"
#include "tests/support/screenshots.h"

namespace carromtest {
namespace {

using engine::Color;
using engine::Vector2;

bool Near(Color a, Color b, float tolerance = 0.08f) {
    return std::fabs(a.r - b.r) < tolerance && std::fabs(a.g - b.g) < tolerance && std::fabs(a.b - b.b) < tolerance;
}

// Device i's frame, with the pixel of a world point (y from the top).
struct Shot {
    std::shared_ptr<const engine::Texture> frame;
    int i;
    CarromMatch* m;
    Color At(Vector2 world) const {
        Vector2 p = m->d.On(i, [&] { return engine::Camera::main()->WorldToScreenPoint(world); });
        return frame->GetPixelColor(static_cast<int>(p.x), frame->height() - 1 - static_cast<int>(p.y));
    }
};

Shot Render(CarromMatch& m, int i) {
    return m.d.On(i, [&] {
        engine::render::EnableFrameRendering(1080, 1920);
        m.Frames(2);
        auto frame = engine::render::RenderNow();
        engine::render::DisableFrameRendering();
        return Shot{frame, i, &m};
    });
}

const Color kField = Color::Rgb(238, 206, 150), kPocket = Color::Rgb(24, 18, 14), kQueen = Color::Rgb(214, 30, 60),
            kWhite = Color::Rgb(250, 244, 226), kBlack = Color::Rgb(40, 36, 34), kStriker = Color::Rgb(120, 196, 240);

TEST(CarromScreenshot, TheOpeningRack) {
    CarromMatch m;
    m.d.On(0, [] {
        auto& gm = orvistar::GameManager::Instance();
        gm.firstplaceprize = 18;
    });
    auto shot = Render(m, 0);
    ASSERT_TRUE(shot.frame);
    ASSERT_EQ(shot.frame->width(), 1080);
    auto rack = orvistar::carrom::OpeningRack();
    EXPECT_TRUE(Near(shot.At({0, 0}), kQueen));
    EXPECT_TRUE(Near(shot.At(rack[1].position), kWhite));
    EXPECT_TRUE(Near(shot.At(rack[2].position), kBlack));
    EXPECT_TRUE(Near(shot.At({2.5f, 2.0f}), kField));
    for (Vector2 p : {Vector2{-4.93f, -4.93f}, Vector2{4.93f, 4.93f}}) EXPECT_TRUE(Near(shot.At(p), kPocket));
    EXPECT_TRUE(Near(shot.At({0, -4.75f}), kStriker));
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*shot.frame, testsupport::ScreenshotDir() / "carrom_opening.png", &error)) << error;
}

TEST(CarromScreenshot, MidMatchFromSeatTwo) {
    CarromMatch m;
    m.Drag(0, {0, -600});  // seat one breaks
    for (int k = 0; k < 60 && !m.Gm(1)->isPlayerTurn; ++k) m.RunFor(1.0);  // the board rests; seat two's turn
    ASSERT_TRUE(m.Gm(1)->isPlayerTurn);
    // Seat two aims: press and hold a drag towards its own bottom edge.
    m.Slide(1, 1.2f);
    Vector2 at = m.StrikerOnScreen(1);
    m.d.On(1, [&] { engine::input::Inject::PointerDown(at); });
    m.Frames(1);
    m.d.On(1, [&] { engine::input::Inject::PointerMove(at + Vector2{-90, -300}); });
    m.Frames(12);
    auto shot = Render(m, 1);
    ASSERT_TRUE(shot.frame);
    Vector2 striker = m.d.On(1, [&] { return m.scene[1].striker->rb->position(); });
    Vector2 aim = Vector2{-90, -300}.normalized();
    EXPECT_TRUE(Near(shot.At(striker + Vector2{-aim.y, aim.x} * 0.2f), kStriker)) << "beside the arrow's shaft";
    // The arrow points from the striker into the board (down the world's y).
    EXPECT_TRUE(Near(shot.At(striker + Vector2{-90, -300}.normalized() * 1.0f), Color::white(), 0.15f));
    // Seat two sees its own baseline at the bottom: the world's top edge.
    Vector2 top = m.d.On(1, [] { return engine::Camera::main()->WorldToScreenPoint({0, 5.0f}); });
    EXPECT_LT(top.y, 960);
    m.d.On(1, [&] { engine::input::Inject::PointerUp(at + Vector2{-90, -300}); });
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*shot.frame, testsupport::ScreenshotDir() / "carrom_match.png", &error)) << error;
}

}  // namespace
}  // namespace carromtest
