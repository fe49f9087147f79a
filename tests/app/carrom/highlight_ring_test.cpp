// The ring round a striker that may be placed: its turn, its shrink while
// the striker slides and its return to rest.
#include "app/carrom/highlight_ring.h"

#include <gtest/gtest.h>

#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Vector3;

struct HighlightRingTest : ::testing::Test {
    testsupport::Harness h;
    engine::GameObject* go = engine::GameObject::Create("Ring");
    engine::Transform* ring = go->transform();
    const Vector3 rest{2, 2, 1};
    const carrom::RingMotion motion{90, 0.5f, 12};
    float timer = 0;

    void Run(float seconds, float dt = 0.02f) {
        for (float t = 0; t < seconds - 1e-4f; t += dt) carrom::AnimateRing(ring, rest, timer, motion, dt);
    }
};

TEST_F(HighlightRingTest, ShownRingTurnsClockwiseAndSettlesAtItsRestScale) {
    ring->SetLocalScale({1, 1, 1});
    carrom::ShowRing(ring, rest);
    EXPECT_TRUE(go->activeSelf());
    EXPECT_EQ(ring->localScale(), rest);
    Run(1);
    EXPECT_NEAR(ring->localRotation(), -90, 0.01f);
    EXPECT_NEAR(ring->localScale().x, 2, 1e-3f);
}

TEST_F(HighlightRingTest, SlidingShrinksTheRingUntilTheHoldRunsOut) {
    carrom::ShowRing(ring, rest);
    timer = 10;  // still sliding throughout
    Run(1);
    EXPECT_NEAR(ring->localScale().x, 1.5f, 1e-3f);
    EXPECT_NEAR(ring->localScale().y, 1.5f, 1e-3f);
    EXPECT_EQ(ring->localScale().z, 1);  // depth is never shrunk
    timer = 0.1f;
    Run(1);
    EXPECT_EQ(timer, 0);
    EXPECT_NEAR(ring->localScale().x, 2, 1e-3f);
}

TEST_F(HighlightRingTest, HiddenOrMissingRingIsLeftAlone) {
    go->SetActive(false);
    timer = 1;
    Run(0.5f);
    EXPECT_EQ(ring->localRotation(), 0);
    EXPECT_EQ(timer, 1);  // the hold waits for the ring to show
    carrom::AnimateRing(nullptr, rest, timer, motion, 0.1f);
    carrom::ShowRing(nullptr, rest);
    EXPECT_EQ(timer, 1);
}

TEST_F(HighlightRingTest, RestScaleCapturedAtZeroIsTakenAnewFromTheRing) {
    ring->SetLocalScale({3, 3, 1});
    EXPECT_EQ(carrom::RingRestScale(*ring, {0, 0, 0}), Vector3(3, 3, 1));
    EXPECT_EQ(carrom::RingRestScale(*ring, rest), rest);
}

}  // namespace
}  // namespace orvistar
