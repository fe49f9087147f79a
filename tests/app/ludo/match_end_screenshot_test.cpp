// The match screen at the end of a four-seat Timer-Ludo match: the finish
// window over the board, the local winner's row marked. Saved for the
// README (docs/ludo_match_end.png).
#include <cstdint>
#include <filesystem>
#include <string>

#include <gtest/gtest.h>

#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "engine/ui/screen.h"
#include "tests/app/ludo/match_end_fixture.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

// (x, y) in screen units with y up, as rectangles are laid out.
engine::Color At(const engine::Texture& frame, float x, float y) {
    return frame.GetPixelColor(static_cast<int>(x), frame.height() - 1 - static_cast<int>(y));
}

TEST(MatchEndScreenshot, TheFinishWindowIsDrawnOverTheBoard) {
    testing_match_end::MatchEndFixture f;
    engine::Screen::SetResolution(1080, 1920);
    engine::render::EnableFrameRendering(1080, 1920);  // real font metrics for the layout
    engine::render::DisableFrameRendering();
    GameManager::Instance().nameMy = "Asha";
    f.Begin(MyGameType::FourPlayer, {{"me", "p-ravi", "p-meera", "p-kabir"}, {"", "Ravi", "Meera", "Kabir"}, {}});
    f.SetScore("me", 42);
    f.SetScore("p-ravi", 17);
    f.SetScore("p-meera", 30);
    f.SetScore("p-kabir", 8);
    f.gui->StopTimers();  // as the clock does at 0
    f.gui->GameOver();
    f.h.RunFor(0.5);

    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    auto* window = f.Window();
    EXPECT_EQ(f.gui->GameFinishTitle->text(), "You win this Match");
    ASSERT_EQ(window->Names[0]->text(), "Asha");

    // The winner's row carries the gold highlight; the row below does not.
    auto row = [&](int i) { return engine::GetRectTransform(window->AvatarsMain[i].get())->worldRect(); };
    const auto first = At(*frame, row(0).xMax() - 12, row(0).y + row(0).height / 2);
    const auto next = At(*frame, row(1).xMax() - 12, row(1).y + row(1).height / 2);
    EXPECT_GT(first.r - first.b, 0.25f);
    EXPECT_LT(next.r, 0.2f);
    // The EXIT button's green fill, next to its label, over the board.
    auto exit = engine::GetRectTransform(f.FinishButton("Exit")->gameObject())->worldRect();
    const auto fill = At(*frame, exit.x + 20, exit.y + exit.height / 2);
    EXPECT_GT(fill.g, fill.r + 0.15f);
    EXPECT_GT(fill.g, fill.b + 0.1f);

    const auto docs = testsupport::ScreenshotDir();
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, docs / "ludo_match_end.png", &error)) << error;
}

}  // namespace
}  // namespace orvistar
