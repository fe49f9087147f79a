/*
 * Steps tweens through simulated frames and checks the values they write, the callbacks they fire
 * and the state their handles report at chosen moments. The ease tests call the curve function
 * directly and need no runtime, while the fixture tests start a tween, advance the harness clock
 * and then compare. Expected numbers follow from frame count times step, divided by duration and
 * passed through the ease. Later tests end tweens early by handle, by id, by target or by
 * destroying the target, and finish with a handle that outlives the runtime that made it.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/tween/tween.h"
#include "tests/support/harness.h"

using namespace engine;
namespace tw = engine::tween;

namespace {

// ---- eases ----

struct EaseCase {
    tw::Ease ease;
    float at[5];  // t = 0, 0.25, 0.5, 0.75, 1 (Penner's curves)
};

TEST(EaseTest, ValuesAtFixedPoints) {
    const EaseCase cases[] = {
        {tw::Ease::Linear, {0, 0.25f, 0.5f, 0.75f, 1}},
        {tw::Ease::OutQuad, {0, 0.4375f, 0.75f, 0.9375f, 1}},
        {tw::Ease::OutCubic, {0, 0.578125f, 0.875f, 0.984375f, 1}},
        {tw::Ease::OutExpo, {0, 0.8232233f, 0.96875f, 0.9944757f, 1}},
        {tw::Ease::OutBack, {0, 0.8174097f, 1.0876975f, 1.0641366f, 1}},
        {tw::Ease::InOutSine, {0, 0.1464466f, 0.5f, 0.8535534f, 1}},
    };
    // Same order as EaseCase::at, since both are read with the index i.
    const float ts[] = {0, 0.25f, 0.5f, 0.75f, 1};
    for (const auto& c : cases)
        for (int i = 0; i < 5; ++i)
            EXPECT_NEAR(tw::Evaluate(c.ease, ts[i]), c.at[i], 1e-5f) << tw::EaseName(c.ease) << " at " << ts[i];
}

TEST(EaseTest, OutOfRangeProgressIsClamped) {
    for (auto e : {tw::Ease::Linear, tw::Ease::OutExpo, tw::Ease::OutBack, tw::Ease::InOutSine}) {
        EXPECT_EQ(tw::Evaluate(e, -0.5f), 0) << tw::EaseName(e);
        // Exact equality matters for OutExpo: 1 - 2^(-10t) gives only about 0.99902 at t = 1, so
        // the end has to be handled apart from the formula.
        EXPECT_EQ(tw::Evaluate(e, 2.0f), 1) << tw::EaseName(e);
        // NaN compares false with both 0 and 1, so a clamp made of plain comparisons could let it
        // through; it has to come out as 0.
        EXPECT_EQ(tw::Evaluate(e, std::nanf("")), 0) << tw::EaseName(e);
    }
}

// ---- tweens ----

class TweenTest : public ::testing::Test {
protected:
    // gtest builds a new fixture object for each test, so each one gets its own harness.
    testsupport::Harness h;
    // 10 frames make one second, so fractions come out exact enough.
    static constexpr double kDt = 0.1;
    void Frames(int n) { h.Frames(n, kDt); }
};

TEST_F(TweenTest, MoveReachesTargetAndCompletesOnce) {
    auto* t = GameObject::Create("pawn")->transform();
    t->SetPosition({0, 0, 0});
    int completed = 0, updates = 0;
    auto tween = tw::Move(t, {10, 20, 0}, 1.0).OnUpdate([&] { ++updates; }).OnComplete([&] { ++completed; });
    EXPECT_TRUE(tween.IsActive());
    EXPECT_NE(tween.id(), 0u);

    Frames(5);
    EXPECT_NEAR(t->position().x, 5, 1e-4);
    EXPECT_NEAR(t->position().y, 10, 1e-4);
    EXPECT_FALSE(tween.IsComplete());

    Frames(5);
    // Compared exactly: the last frame must write the target itself, not a sum of ten inexact 0.1
    // steps.
    EXPECT_EQ(t->position(), Vector3(10, 20, 0));
    EXPECT_TRUE(tween.IsComplete());
    EXPECT_FALSE(tween.IsActive());
    EXPECT_EQ(completed, 1);
    // The completing frame reports an update as well, so ten frames give ten calls rather than
    // nine.
    EXPECT_EQ(updates, 10);

    Frames(5);  // nothing more happens after the end
    EXPECT_EQ(completed, 1);
    EXPECT_EQ(updates, 10);
    EXPECT_EQ(tw::Tween::ActiveCount(), 0);
}

TEST_F(TweenTest, EaseShapesTheValue) {
    float v = -1;
    // With a null target the tween is tied to no object, and the setter lambda is its only output.
    // The handle is dropped here, yet the tween keeps running.
    tw::Value(nullptr, 0.0f, 100.0f, 1.0, [&](float x) { v = x; }).SetEase(tw::Ease::OutExpo);
    Frames(5);
    EXPECT_NEAR(v, 96.875f, 1e-3);
}

TEST_F(TweenTest, ValueTweensOfEachType) {
    Vector2 v2;
    Vector3 v3;
    Color c;
    tw::Value(nullptr, Vector2{0, 0}, Vector2{2, 4}, 1.0, [&](Vector2 v) { v2 = v; });
    tw::Value(nullptr, Vector3{0, 0, 0}, Vector3{2, 4, 6}, 1.0, [&](Vector3 v) { v3 = v; });
    tw::Value(nullptr, Color{0, 0, 0, 0}, Color{1, 1, 1, 1}, 1.0, [&](Color v) { c = v; });
    Frames(5);
    EXPECT_NEAR(v2.y, 2, 1e-4);
    EXPECT_NEAR(v3.z, 3, 1e-4);
    EXPECT_NEAR(c.a, 0.5f, 1e-4);
}

TEST_F(TweenTest, ScaledTweenStopsAtTimeScaleZeroUnscaledKeepsGoing) {
    float scaled = 0, unscaled = 0;
    tw::Value(nullptr, 0.0f, 1.0f, 1.0, [&](float x) { scaled = x; });
    tw::Value(nullptr, 0.0f, 1.0f, 1.0, [&](float x) { unscaled = x; }).SetUpdate(true);
    Frames(2);
    EXPECT_NEAR(scaled, 0.2f, 1e-5);

    // Only the scaled clock stops. Three more frames take the unscaled tween from 0.2 to 0.5 while
    // the other holds 0.2, then resumes from there without jumping ahead.
    Time::SetTimeScale(0);
    Frames(3);
    EXPECT_NEAR(scaled, 0.2f, 1e-5);  // frozen
    EXPECT_NEAR(unscaled, 0.5f, 1e-5);

    Time::SetTimeScale(1);
    Frames(3);
    EXPECT_NEAR(scaled, 0.5f, 1e-5);
}

TEST_F(TweenTest, IgnoreTimeScaleAliasAndHalfTimeScale) {
    float a = 0, b = 0;
    tw::Value(nullptr, 0.0f, 1.0f, 1.0, [&](float x) { a = x; }).SetIgnoreTimeScale();
    tw::Value(nullptr, 0.0f, 1.0f, 1.0, [&](float x) { b = x; });
    Time::SetTimeScale(0.5);
    Frames(4);
    EXPECT_NEAR(a, 0.4f, 1e-5);
    // Four frames are 0.4 s of real time but 0.2 s at half scale.
    EXPECT_NEAR(b, 0.2f, 1e-5);
}

TEST_F(TweenTest, DelayHoldsAndStartValueIsReadWhenItEnds) {
    auto* t = GameObject::Create("a")->transform();
    auto tween = tw::MoveLocal(t, {10, 0, 0}, 1.0).SetDelay(0.5);
    Frames(3);
    EXPECT_EQ(t->localPosition().x, 0);  // still waiting
    t->SetLocalPosition({4, 0, 0});  // moved during the delay: the tween starts from here
    Frames(2);  // 0.5 s: the delay is over, progress 0
    EXPECT_NEAR(t->localPosition().x, 4, 1e-4);
    Frames(5);
    // Half way from 4 to 10 is 7. A start value read when the tween was created would give 5 here.
    EXPECT_NEAR(t->localPosition().x, 7, 1e-4);
    Frames(5);
    EXPECT_EQ(t->localPosition().x, 10);
    EXPECT_TRUE(tween.IsComplete());
}

TEST_F(TweenTest, RestartLoopsPlayFromTheStartEachCycle) {
    float v = -1;
    int completed = 0;
    tw::Value(nullptr, 0.0f, 10.0f, 1.0, [&](float x) { v = x; }).SetLoops(3, tw::LoopType::Restart).OnComplete([&] {
        ++completed;
    });
    Frames(12);  // 1.2 s: second cycle, 0.2 in
    EXPECT_NEAR(v, 2, 1e-3);
    // 12 + 17 frames make 2.9 s, which is 0.9 into the third and last cycle. The next frame must
    // stop on 10 instead of wrapping to 0, and OnComplete fires once for the whole run, not per
    // cycle.
    Frames(17);  // 2.9 s
    EXPECT_NEAR(v, 9, 1e-3);
    EXPECT_EQ(completed, 0);
    Frames(1);
    EXPECT_EQ(v, 10);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, YoyoPlaysOddCyclesBackwardsAndEndsWhereTheLastCycleEnds) {
    struct Case {
        int loops;
        float end;
    };
    for (Case c : {Case{2, 0}, Case{3, 10}}) {
        float v = -1;
        int completed = 0;
        auto tween = tw::Value(nullptr, 0.0f, 10.0f, 1.0, [&](float x) { v = x; })
                         .SetLoops(c.loops, tw::LoopType::Yoyo)
                         .OnComplete([&] { ++completed; });
        Frames(13);  // 1.3 s: on the way back
        EXPECT_NEAR(v, 7, 1e-3) << c.loops;
        // Brings the total to exactly loops * 10 frames. Two loops end on a backward cycle, at 0;
        // three end on a forward one, at 10. The tween finishes inside this iteration, so its
        // references to v and completed are not used after they go out of scope.
        Frames(10 * c.loops - 13);
        EXPECT_EQ(v, c.end) << c.loops;
        EXPECT_EQ(completed, 1) << c.loops;
        EXPECT_TRUE(tween.IsComplete());
    }
}

TEST_F(TweenTest, InfiniteYoyoRunsUntilKilled) {
    auto* t = GameObject::Create("crown")->transform();
    int completed = 0;
    auto pulse =
        tw::Scale(t, 1.06f, 1.25).SetEase(tw::Ease::InOutSine).SetLoops(-1, tw::LoopType::Yoyo).OnComplete([&] {
            ++completed;
        });
    // Eight cycles of 1.25 s is an even number, so the next cycle runs forward from scale 1.
    Frames(100);  // 10 s = 8 cycles: back at the start
    EXPECT_NEAR(t->localScale().x, 1.0f, 1e-4);
    EXPECT_TRUE(pulse.IsActive());
    Frames(6);  // 0.6 s into a forward cycle
    float mid = t->localScale().x;
    EXPECT_GT(mid, 1.0f);
    EXPECT_LT(mid, 1.06f);

    pulse.Kill();
    Frames(5);
    // A plain Kill leaves the last written value in place, neither finishing the cycle nor going
    // back to the start.
    EXPECT_EQ(t->localScale().x, mid);
    EXPECT_FALSE(pulse.IsActive());
    EXPECT_FALSE(pulse.IsComplete());
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, RotateSpinsForever) {
    auto* t = GameObject::Create("refresh")->transform();
    tw::Rotate(t, -360, 0.9).SetLoops(-1);
    // 0.45 s is not a whole number of kDt steps, so this test uses its own step of 0.05.
    h.Frames(9, 0.05);  // 0.45 s: half a turn
    EXPECT_NEAR(t->localRotation(), -180, 1e-2);
    h.Frames(18, 0.05);  // 1.35 s: half way through the second turn
    // 27 frames are one and a half turns. The angle restarts with each cycle, hence -180 and not
    // -540.
    EXPECT_NEAR(t->localRotation(), -180, 1e-2);
}

TEST_F(TweenTest, KillWithCompleteJumpsToTheEnd) {
    auto* t = GameObject::Create("a")->transform();
    int completed = 0;
    auto tween = tw::MoveLocal(t, {8, 0, 0}, 1.0).SetDelay(5).OnComplete([&] { ++completed; });
    Frames(1);
    // Completing must work even though the delay has not ended and the tween has not yet moved
    // anything. The second call finds it finished and must not fire OnComplete again.
    tween.Kill(true);  // still in its delay
    EXPECT_EQ(t->localPosition().x, 8);
    EXPECT_TRUE(tween.IsComplete());
    EXPECT_EQ(completed, 1);
    tween.Kill(true);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, ZeroDurationCompletesOnTheFirstFrame) {
    float v = 0;
    int completed = 0;
    tw::Value(nullptr, 0.0f, 5.0f, 0, [&](float x) { v = x; }).OnComplete([&] { ++completed; });
    Frames(1);
    EXPECT_EQ(v, 5);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, CancelById) {
    float a = 0, b = 0;
    int completedA = 0, completedB = 0;
    // Only the id is kept; the handle is a temporary that dies with this statement, and the tween
    // goes on without it.
    uint64_t idA = tw::Value(nullptr, 0.0f, 10.0f, 1.0, [&](float x) { a = x; }).OnComplete([&] { ++completedA; }).id();
    uint64_t idB = tw::Value(nullptr, 0.0f, 10.0f, 1.0, [&](float x) { b = x; }).OnComplete([&] { ++completedB; }).id();
    Frames(3);
    EXPECT_TRUE(tw::Tween::Cancel(idA));
    EXPECT_FALSE(tw::Tween::Cancel(idA));  // gone already
    EXPECT_TRUE(tw::Tween::Cancel(idB, true));
    // 0 must match no tween; the move test above checks that a real tween's id is not 0.
    EXPECT_FALSE(tw::Tween::Cancel(0));
    Frames(10);
    EXPECT_NEAR(a, 3, 1e-3);
    EXPECT_EQ(completedA, 0);
    EXPECT_EQ(b, 10);
    EXPECT_EQ(completedB, 1);
}

TEST_F(TweenTest, KillAllOfTargetTakesItsComponentsTweensAndNoOthers) {
    auto* a = GameObject::Create("a");
    auto* b = GameObject::Create("b");
    tw::Move(a->transform(), {1, 1, 0}, 1.0);
    tw::Value(a, 0.0f, 1.0f, 1.0, [](float) {});
    auto other = tw::Move(b->transform(), {1, 1, 0}, 1.0);
    EXPECT_TRUE(tw::Tween::IsTweening(a));
    // Counts both the tween on the transform and the one on the object itself. Passing a
    // component, as done for b below, finds its tweens too.
    EXPECT_EQ(tw::Tween::KillAllOf(a), 2);
    EXPECT_FALSE(tw::Tween::IsTweening(a));
    EXPECT_TRUE(other.IsActive());
    EXPECT_EQ(tw::Tween::KillAllOf(b->transform()), 1);
    EXPECT_EQ(tw::Tween::ActiveCount(), 0);
}

// A tween touching this after it is freed is a heap-use-after-free, which
// AddressSanitizer reports.
struct Probe : Component {
    std::vector<float> values;
};

TEST_F(TweenTest, TweenDiesWithItsTargetWithoutTouchingIt) {
    auto* go = GameObject::Create("pawn");
    auto* probe = go->AddComponent<Probe>();
    int updates = 0, completed = 0;
    auto tween = tw::Value(probe, 0.0f, 1.0f, 1.0, [probe](float x) {
                     probe->values.push_back(x);
                 }).OnUpdate([&] {
                       ++updates;
                   }).OnComplete([&] { ++completed; });
    auto move = tw::Move(go->transform(), {5, 5, 0}, 1.0);
    Frames(2);
    EXPECT_EQ(probe->values.size(), 2u);

    Destroy(go);
    Frames(1);  // asked to go this frame: no more values, even before it is freed
    // The updates counter stands in for probe->values from here on, because probe may be freed at
    // any time after Destroy.
    EXPECT_EQ(updates, 2);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_FALSE(move.IsActive());
    Frames(20);
    EXPECT_EQ(updates, 2);
    EXPECT_EQ(completed, 0);
    EXPECT_FALSE(tween.IsComplete());
    tween.Kill(true);  // a handle to a dead tween stays safe
    EXPECT_EQ(completed, 0);
}

TEST_F(TweenTest, TargetDestroyedImmediatelyByAnotherTweenIsNotTouched) {
    auto* go = GameObject::Create("row");
    auto* probe = go->AddComponent<Probe>();
    // The first tween removes the row mid-frame; the second must notice.
    bool removed = false;
    tw::Value(nullptr, 0.0f, 1.0f, 1.0, [go, &removed](float x) {
        // Crossed in the third frame, at about 0.3. x is still above 0.25 in frames four and five,
        // when go already dangles, so the flag keeps DestroyImmediate from running on it again.
        if (x > 0.25f && !removed) {
            removed = true;
            DestroyImmediate(go);
        }
    });
    auto victim = tw::Value(probe, 0.0f, 1.0f, 1.0, [probe](float x) { probe->values.push_back(x); });
    Frames(5);
    EXPECT_FALSE(victim.IsActive());
}

TEST_F(TweenTest, KillAllOfGameObjectCompletingRunsOnCompleteOnce) {
    auto* go = GameObject::Create("a");
    int completed = 0;
    tw::Move(go->transform(), {3, 0, 0}, 1.0).OnComplete([&] { ++completed; });
    Frames(2);
    EXPECT_EQ(tw::Tween::KillAllOf(go, true), 1);
    EXPECT_EQ(go->transform()->position().x, 3);
    EXPECT_EQ(completed, 1);
}

TEST_F(TweenTest, CallbacksMayKillAndStartTweens) {
    // onUpdate killing its own tween, and onComplete chaining the next one.
    float first = 0, second = 0;
    tw::Tween self;
    // The lambda holds self by reference and reads it only once frames run, by which time the
    // assignment has taken place.
    self = tw::Value(nullptr, 0.0f, 1.0f, 1.0, [&](float x) { first = x; }).OnUpdate([&] {
        if (first >= 0.3f) self.Kill();
    });
    bool chained = false;
    tw::Tween next;
    tw::Value(nullptr, 0.0f, 1.0f, 0.2, [](float) {}).OnComplete([&] {
        chained = true;
        next = tw::Value(nullptr, 0.0f, 1.0f, 2.0, [&](float x) { second = x; });
    });
    tw::Tween all = tw::Value(nullptr, 0.0f, 1.0f, 1.0, [](float) {}).OnComplete([] { tw::Tween::KillAll(); });
    // Frame three kills self at 0.3. The 0.2 s tween completes in frame two, so next runs in
    // frames three to five: 0.3 s of 2 s is 0.15.
    Frames(5);
    EXPECT_NEAR(first, 0.3f, 1e-4);
    EXPECT_FALSE(self.IsActive());
    EXPECT_TRUE(chained);
    EXPECT_NEAR(second, 0.15f, 1e-4);  // started the frame after the chain: 0.3 s of 2 s
    Frames(5);
    EXPECT_TRUE(all.IsComplete());
    // By frame ten next has had only 0.8 s of its 2 s, so it cannot have ended by itself.
    EXPECT_FALSE(next.IsActive());  // killed by the last tween's OnComplete
    EXPECT_FALSE(next.IsComplete());
}

TEST_F(TweenTest, NullTransformGivesAnEmptyHandleAndAnError) {
    LogCapture log;
    // The setter is chained on the empty handle, so it has to tolerate having no tween behind it.
    auto tween = tw::Move(nullptr, {1, 1, 0}, 1.0).SetEase(tw::Ease::OutBack);
    EXPECT_FALSE(tween);
    EXPECT_FALSE(tween.IsActive());
    EXPECT_TRUE(log.Contains(LogLevel::Error, "Move was given no target"));
    Frames(2);
}

// The pawn walk: a routine per cell waits, tweens, and polls the tween.
struct Walker : Component {
    std::vector<std::string> log;
    Routine Step(int cell) {
        co_await WaitForSeconds(0.2 * cell);
        auto tween = tw::MoveLocal(transform(), {static_cast<float>(cell), 0, 0}, 0.2).SetEase(tw::Ease::OutExpo);
        // The handle is captured by value, and the copy refers to the same tween. IsActive turns
        // false on completion and on a kill alike, so IsComplete is needed afterwards to tell the
        // two apart.
        auto done = [tween] { return !tween.IsActive(); };
        co_await WaitUntil(done);
        log.push_back(std::to_string(cell) + (tween.IsComplete() ? " reached" : " cut"));
    }
};

TEST_F(TweenTest, RoutinePollsForTheEndOfATween) {
    auto* w = GameObject::Create("pawn")->AddComponent<Walker>();
    for (int cell = 1; cell <= 3; ++cell) w->StartCoroutine(w->Step(cell));
    // Cell n waits 0.2 * n s and then moves for 0.2 s, so each move begins as the previous one
    // ends. At 0.7 s cells 1 and 2 are done and cell 3, begun at 0.6 s, is half way.
    h.RunFor(0.7, kDt);
    EXPECT_EQ(w->log, (std::vector<std::string>{"1 reached", "2 reached"}));
    EXPECT_EQ(tw::Tween::KillAllOf(w->transform()), 1);  // a snap cuts the walk short
    // The waiting routine notices the kill only when it is next polled, so it needs one more frame
    // to log.
    Frames(1);
    EXPECT_EQ(w->log.back(), "3 cut");
    EXPECT_NEAR(w->transform()->localPosition().x, 2 + 0.96875f, 1e-4);  // left half way
}

// Uses no fixture, because the harness has to be destroyed while kept is still in scope.
TEST(TweenHandleTest, HandleOutlivesItsRuntime) {
    tw::Tween kept;
    int completed = 0;
    {
        testsupport::Harness h;
        auto* t = GameObject::Create("a")->transform();
        kept = tw::Move(t, {1, 0, 0}, 5.0).OnComplete([&] { ++completed; });
        h.Frames(3);
        EXPECT_TRUE(kept.IsActive());
    }
    EXPECT_FALSE(kept.IsActive());
    kept.Kill(true);
    EXPECT_EQ(completed, 0);
    {
        testsupport::Harness h;  // a fresh runtime starts with no tweens
        EXPECT_EQ(tw::Tween::ActiveCount(), 0);
        // An id from the old runtime must not match anything in the new one.
        EXPECT_FALSE(tw::Tween::Cancel(kept.id()));
    }
}

}  // namespace
