// The in-app notice dialog as a player sees it, drawn headless: the dimmed
// screen, the card with its title and message, and the OK button; saved into
// the build folder (screenshots/notice_dialog.png).
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/fcm_push.h"
#include "engine/frame/frame.h"
#include "engine/render/image_io.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Color;

bool Near(Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.05f && std::fabs(a.g - b.g) < 0.05f && std::fabs(a.b - b.b) < 0.05f;
}

TEST(NoticeDialogScreenshot, ACardWithTitleMessageAndOkOverTheDimmedScreen) {
    testsupport::Harness h;
    engine::render::EnableFrameRendering(1080, 1920);
    h.engine().RegisterScene("Blank", [] {});
    h.LoadScene("Blank");
    ASSERT_TRUE(
        FcmPush::ShowInAppDialog("Weekend tournament", "Entries for the Sunday Ludo cup close at 8 pm. Good luck!"));
    h.RunFor(0.3);
    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    const Color card{0.04f, 0.17f, 0.12f, 1}, gold{0.85f, 0.67f, 0.21f, 1};
    EXPECT_TRUE(Near(frame->GetPixelColor(130, 960), card)) << "card, left of the text";
    EXPECT_TRUE(Near(frame->GetPixelColor(360, 1140), gold)) << "OK button, left of its label";
    const Color outside = frame->GetPixelColor(40, 40);
    EXPECT_FALSE(Near(outside, card)) << "the card stays in the middle";
    EXPECT_LT(outside.r + outside.g + outside.b, 0.5f) << "the screen around it is dimmed";
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / "notice_dialog.png", &error)) << error;
    engine::render::DisableFrameRendering();
}

}  // namespace
}  // namespace orvistar
