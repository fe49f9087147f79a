/*
 * Checks the animated reconnect overlay by its visible values: the rotation of the ring, the alpha
 * of the halo and the alpha of four bars. The fixture builds the widget under a bare canvas, and
 * tests either call Draw with a chosen time, which gives exact pictures with no frame run, or let
 * the harness step frames so that the widget's own clock moves. Later tests cover very short
 * periods, a stopped time scale, a still picture, hiding and showing, and absent parts.
 */
#include <gtest/gtest.h>

#include "app/roomserver/reconnect_overlay.h"
#include "engine/core/engine.h"
#include "engine/ui/canvas.h"
#include "tests/support/harness.h"

namespace orvistar::zandoro::ui {
namespace {

class ReconnectOverlayTest : public ::testing::Test {
protected:
    testsupport::Harness h;
    ZandoroReconnect* widget = nullptr;

    void SetUp() override {
        auto* canvasObject = engine::CreateUiObject("Canvas");
        canvasObject->AddComponent<engine::Canvas>();
        widget = ZandoroReconnect::Instantiate(canvasObject);
    }
    float Ring() const { return widget->arrows->localRotation(); }
    float Halo() const { return widget->halo->color.a; }
    float Bar(size_t i) const { return widget->wifi[i]->color.a; }
};

TEST_F(ReconnectOverlayTest, TheArtIsWiredAndTimeZeroIsRingUpHaloDimBarsFull) {
    ASSERT_TRUE(widget->arrows);
    ASSERT_TRUE(widget->halo);
    ASSERT_EQ(widget->wifi.size(), 4u);
    for (auto& bar : widget->wifi) ASSERT_TRUE(bar);
    EXPECT_EQ(widget->gameObject()->name(), "ZandoroReconnect");
    EXPECT_EQ(engine::EnsureRectTransform(widget->gameObject())->sizeDelta(), (engine::Vector2{320, 320}));

    widget->Draw(0);
    EXPECT_FLOAT_EQ(Ring(), 0);
    EXPECT_FLOAT_EQ(Halo(), 0.55f);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Bar(i), 1.0f);
}

TEST_F(ReconnectOverlayTest, PicturesAtChosenTimes) {
    struct Case {
        float t;
        float ring, halo, bar0, bar1, bar3;
    };
    // Ring: -360 * frac(t / 2.4). Halo: 0.55 + (1 - |2 frac(t / 2) - 1|) * 0.45.
    // Bar i: 0.3 + |2 frac(max(t - 0.16 i, 0) / 1.6) - 1| * 0.7.
    const Case cases[] = {
        {0.6f, -90.0f, 0.55f + 0.6f * 0.45f, 0.3f + 0.25f * 0.7f, 0.3f + 0.45f * 0.7f, 0.3f + 0.85f * 0.7f},
        {0.8f, -120.0f, 0.55f + 0.8f * 0.45f, 0.3f, 0.3f + 0.2f * 0.7f, 0.3f + 0.6f * 0.7f},
        {1.0f, -150.0f, 1.0f, 0.3f + 0.25f * 0.7f, 0.3f + 0.05f * 0.7f, 0.3f + 0.35f * 0.7f},
        {2.4f, 0.0f, 0.55f + 0.4f * 0.45f, 0.3f, 0.3f + 0.2f * 0.7f, 0.3f + 0.6f * 0.7f},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.t);
        widget->Draw(c.t);
        // At 2.4 s the ring has made one full turn. Rounding may leave it at -360 or at 0, which
        // are the same picture, so -360 is folded to 0 before comparing.
        EXPECT_NEAR(Ring() == -360.0f ? 0.0f : Ring(), c.ring, 1e-3);
        EXPECT_NEAR(Halo(), c.halo, 1e-4);
        EXPECT_NEAR(Bar(0), c.bar0, 1e-4);
        EXPECT_NEAR(Bar(1), c.bar1, 1e-4);
        EXPECT_NEAR(Bar(3), c.bar3, 1e-4);
    }
}

// Small, zero and negative periods all count as 0.1 s, which also keeps the divisions finite. Time
// 0.05 is then half a period: the ring is at -360 * 0.5 = -180, the halo at its peak of 1 and bar
// 0 at its low of 0.3. Draw may change the halo's alpha but must leave its red and blue alone.
TEST_F(ReconnectOverlayTest, PeriodsBelowATenthBehaveAsATenthAndColourIsKept) {
    widget->rotationSeconds = 0.01f;
    widget->haloSeconds = 0;
    widget->wifiSeconds = -3;
    widget->halo->color = engine::Color(0.2f, 0.4f, 0.6f, 1);
    widget->Draw(0.05f);
    EXPECT_NEAR(Ring(), -180.0f, 1e-3);
    EXPECT_NEAR(Halo(), 1.0f, 1e-4);
    EXPECT_NEAR(Bar(0), 0.3f, 1e-4);
    EXPECT_FLOAT_EQ(widget->halo->color.r, 0.2f);
    EXPECT_FLOAT_EQ(widget->halo->color.b, 0.6f);
}

TEST_F(ReconnectOverlayTest, FramesAdvanceOnRealTimeEvenWhenTheGameIsPaused) {
    engine::Time::SetTimeScale(0);
    h.Step(0.0);  // Start
    h.RunFor(0.6, 0.1);
    EXPECT_NEAR(widget->elapsed, 0.6f, 1e-4);
    EXPECT_NEAR(Ring(), -90.0f, 1e-2);
}

// The still picture differs from the animation at time zero: the halo is at full alpha, not at
// 0.55.
TEST_F(ReconnectOverlayTest, StillPictureWhenNotAnimated) {
    widget->animate = false;
    h.RunFor(1.3, 0.1);
    EXPECT_FLOAT_EQ(Ring(), 0);
    EXPECT_FLOAT_EQ(Halo(), 1.0f);
    for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(Bar(i), 1.0f);
}

TEST_F(ReconnectOverlayTest, ShowingAgainRestartsFromTimeZero) {
    h.RunFor(1.0, 0.1);
    EXPECT_GT(widget->elapsed, 0.5f);
    widget->Hide();
    EXPECT_FALSE(widget->gameObject()->activeSelf());
    h.RunFor(1.0, 0.1);
    widget->Show();
    EXPECT_TRUE(widget->gameObject()->activeInHierarchy());
    EXPECT_EQ(widget->elapsed, 0.0f);
    EXPECT_FLOAT_EQ(Ring(), 0);
    EXPECT_FLOAT_EQ(Halo(), 0.55f);

    // Activating the object directly does the same.
    h.RunFor(0.5, 0.1);
    widget->gameObject()->SetActive(false);
    widget->gameObject()->SetActive(true);
    EXPECT_EQ(widget->elapsed, 0.0f);
}

TEST_F(ReconnectOverlayTest, MissingPartsAreSkippedAndTheRestStillAnimates) {
    // Taken before the slots are cleared. Bar 2 must keep its own delay of 2 * 0.16 = 0.32 s
    // although bars 0 and 1 are gone, so delays go by slot and not by how many bars remain.
    auto third = widget->wifi[2];
    widget->arrows = nullptr;
    widget->halo = nullptr;
    widget->wifi[0] = nullptr;
    widget->wifi[1] = nullptr;
    widget->Draw(0.8f);
    EXPECT_NEAR(third->color.a, 0.3f + 0.4f * 0.7f, 1e-4);  // (0.8 - 0.32) / 1.6 = 0.3
    h.RunFor(0.3, 0.1);
    EXPECT_GT(widget->elapsed, 0.0f);
}

}  // namespace
}  // namespace orvistar::zandoro::ui
