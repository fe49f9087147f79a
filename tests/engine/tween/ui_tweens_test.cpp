/*
 * Runs tweens of UI components on the test harness in fixed 0.1 s frames, so ten frames make one
 * second and expected values can be worked out by hand. The tests hang their objects under the
 * fixture's canvas, start tweens through tw and step frames before reading the result. They look
 * at the value midway, at the exact end value, and at what happens when a curve overshoots or the
 * target is destroyed.
 */
#include <gtest/gtest.h>

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/tween/ui_tweens.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/harness.h"

using namespace engine;
namespace tw = engine::tween;

namespace {

class UiTweenTest : public ::testing::Test {
protected:
    // Frames(5) is the half-way point of a one-second tween.
    void Frames(int n) { h.Frames(n, 0.1); }
    // Declared before canvas because members are initialised in order, so the harness is up before
    // the first object is made.
    testsupport::Harness h;
    GameObject* canvas = [] {
        auto* go = CreateUiObject("Canvas");
        go->AddComponent<Canvas>();
        return go;
    }();
};

TEST_F(UiTweenTest, AnchoredMoveWalksAPawnWithOutExpo) {
    auto* pawn = CreateUiObject("pawn", canvas);
    auto* rect = GetRectTransform(pawn);
    rect->SetAnchoredPosition({100, 50});
    bool done = false;
    auto step = tw::AnchoredMove(rect, {200, 150}, 1.0).SetEase(tw::Ease::OutExpo).OnComplete([&] { done = true; });
    Frames(5);
    // OutExpo is 1 - 2^(-10t); at t = 0.5 that is 1 - 1/32 = 0.96875, hence the factor.
    EXPECT_NEAR(rect->anchoredPosition().x, 100 + 100 * 0.96875f, 1e-3);
    EXPECT_NEAR(rect->anchoredPosition().y, 50 + 100 * 0.96875f, 1e-3);
    Frames(5);
    EXPECT_EQ(rect->anchoredPosition(), Vector2(200, 150));
    EXPECT_TRUE(step.IsComplete());
    EXPECT_TRUE(done);
}

TEST_F(UiTweenTest, AnchoredMoveOnOneAxisLeavesTheOther) {
    auto* rect = GetRectTransform(CreateUiObject("indicator", canvas));
    rect->SetAnchoredPosition({10, 20});
    tw::AnchoredMoveX(rect, 110, 1.0);
    Frames(5);
    rect->SetAnchoredPosition({rect->anchoredPosition().x, 70});  // y moved by someone else meanwhile
    Frames(5);
    EXPECT_EQ(rect->anchoredPosition(), Vector2(110, 70));

    tw::AnchoredMoveY(rect, 0, 1.0);
    Frames(10);
    EXPECT_EQ(rect->anchoredPosition(), Vector2(110, 0));
}

TEST_F(UiTweenTest, FadesColourAndFill) {
    auto* image = CreateUiObject("ring", canvas)->AddComponent<Image>();
    auto* text = CreateUiObject("label", canvas)->AddComponent<Text>();
    auto* group = CreateUiObject("panel", canvas)->AddComponent<CanvasGroup>();
    image->SetFillAmount(0);
    image->color = Color::white();
    text->color = Color{1, 0, 0, 1};

    int steps = 0;
    tw::Fill(image, 0.8f, 0.55).SetEase(tw::Ease::OutCubic).OnUpdate([&] { ++steps; });
    tw::Fade(text, 0, 1.0);
    tw::Fade(group, 0, 1.0).SetEase(tw::Ease::OutBack);  // overshoots below 0 on the way
    tw::ColorTo(image, Color{0, 0, 1, 1}, 1.0);
    Frames(5);
    EXPECT_NEAR(text->color.a, 0.5f, 1e-4);
    EXPECT_EQ(text->color.r, 1);  // fading leaves the colour itself alone
    EXPECT_NEAR(image->color.r, 0.5f, 1e-4);
    EXPECT_NEAR(image->color.b, 1.0f, 1e-4);
    // Half way, OutBack is at about 1.088, which would put alpha at -0.088 without the limit at 0.
    EXPECT_GE(group->alpha, 0);
    Frames(5);
    EXPECT_FLOAT_EQ(image->fillAmount(), 0.8f);
    EXPECT_EQ(steps, 6);  // 0.55 s at 0.1 s a frame
    EXPECT_EQ(text->color.a, 0);
    EXPECT_EQ(group->alpha, 0);
    EXPECT_EQ(image->color, (Color{0, 0, 1, 1}));
}

TEST_F(UiTweenTest, OvershootingFadeStaysWithinRange) {
    auto* group = CreateUiObject("panel", canvas)->AddComponent<CanvasGroup>();
    group->alpha = 0;
    float highest = 0;
    // Sampled in every update because the overshoot lies between start and end, where a check of
    // the final value would miss it.
    tw::Fade(group, 1, 1.0).SetEase(tw::Ease::OutBack).OnUpdate([&] { highest = std::max(highest, group->alpha); });
    Frames(10);
    EXPECT_EQ(highest, 1.0f);
}

TEST_F(UiTweenTest, ImageTweenDiesWithItsRow) {
    auto* row = CreateUiObject("row", canvas);
    auto* image = row->AddComponent<Image>();
    auto fade = tw::Fade(image, 0, 1.0);
    auto fill = tw::Fill(image, 0, 1.0);
    Frames(2);
    Destroy(row);
    Frames(3);
    EXPECT_FALSE(fade.IsActive());
    EXPECT_FALSE(fill.IsActive());
    EXPECT_EQ(tw::Tween::ActiveCount(), 0);
}

}  // namespace
