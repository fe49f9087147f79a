#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/anim/animator.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

class AnimatorTest : public ::testing::Test {
protected:
    static constexpr double kDt = 0.1;
    void Frames(int n) { h.Frames(n, kDt); }

    // An animator whose states write their normalised time into the
    // object's x position, so the tests can read where playback is.
    Animator* Make(const std::string& name = "dice") {
        go = GameObject::Create(name);
        auto* a = go->AddComponent<Animator>();
        auto write = [](const AnimationSample& s) { s.object.transform()->SetLocalPosition({s.normalizedTime, 0, 0}); };
        a->AddState("Idle", 1.0, write, true);
        a->AddState("RollDiceAnimation", 1.0, write);
        a->AddState("FadeOut", 0.5, write);
        return a;
    }
    float X() const { return go->transform()->localPosition().x; }

    testsupport::Harness h;
    GameObject* go = nullptr;
};

TEST_F(AnimatorTest, PlayRunsTheStateAndEndEventCallsItsHandlerOnce) {
    auto* a = Make();
    int finished = 0;
    a->AddEndEvent("RollDiceAnimation", "FinishAnim");
    a->SetHandler("FinishAnim", [&] { ++finished; });
    EXPECT_EQ(a->currentStateName(), "Idle");  // the first state is the default

    a->Play("RollDiceAnimation");
    EXPECT_EQ(a->currentStateName(), "RollDiceAnimation");
    EXPECT_TRUE(a->IsPlaying());
    Frames(4);
    EXPECT_NEAR(X(), 0.4f, 1e-5);
    EXPECT_NEAR(a->normalizedTime(), 0.4, 1e-9);
    EXPECT_EQ(finished, 0);

    Frames(6);
    EXPECT_EQ(X(), 1.0f);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(a->IsPlaying());
    EXPECT_EQ(a->currentStateName(), "RollDiceAnimation");  // holds the last frame

    Frames(5);
    EXPECT_EQ(finished, 1);

    a->Play("RollDiceAnimation");  // a second roll plays again from the start
    Frames(10);
    EXPECT_EQ(finished, 2);
}

TEST_F(AnimatorTest, EventsInsideAStateAndEveryCycleOfALoop) {
    auto* a = Make();
    std::vector<std::string> calls;
    a->AddEvent("Idle", 0.5f, "Half");
    a->AddEvent("Idle", 0.0f, "Start");
    a->SetHandler("Half", [&] { calls.push_back("Half"); });
    a->SetHandler("Start", [&] { calls.push_back("Start"); });
    Frames(25);  // 2.5 cycles of the looping default state
    EXPECT_EQ(calls, (std::vector<std::string>{"Start", "Half", "Start", "Half", "Start", "Half"}));
    EXPECT_TRUE(a->IsPlaying());
    EXPECT_NEAR(a->normalizedTime(), 2.5, 1e-6);
}

TEST_F(AnimatorTest, TriggerMovesToTheStateItsTransitionNames) {
    auto* a = Make();
    a->AddTransition("Idle", "fade", "FadeOut");
    a->AddTransition("", "roll", "RollDiceAnimation");  // from any state
    Frames(2);

    a->SetTrigger("fade");
    EXPECT_EQ(a->currentStateName(), "Idle");  // taken at the next animator step
    Frames(1);
    EXPECT_EQ(a->currentStateName(), "FadeOut");
    EXPECT_FALSE(a->IsTriggerSet("fade"));

    a->SetTrigger("fade");  // no transition from FadeOut uses it: it stays set
    Frames(2);
    EXPECT_EQ(a->currentStateName(), "FadeOut");
    EXPECT_TRUE(a->IsTriggerSet("fade"));
    a->ResetTrigger("fade");
    EXPECT_FALSE(a->IsTriggerSet("fade"));

    a->SetTrigger("roll");
    Frames(1);
    EXPECT_EQ(a->currentStateName(), "RollDiceAnimation");
}

TEST_F(AnimatorTest, NextStateFollowsTheEndOfANonLoopingState) {
    auto* a = Make();
    a->FindState("FadeOut")->next = "Idle";
    a->Play("FadeOut");
    Frames(5);
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_TRUE(a->IsPlaying());
}

TEST_F(AnimatorTest, UpdateModeAndSpeed) {
    auto* normal = Make("normal");
    GameObject* normalGo = go;
    auto* unscaled = Make("unscaled");
    unscaled->SetUpdateMode(AnimatorUpdateMode::UnscaledTime);
    normal->Play("RollDiceAnimation");
    unscaled->Play("RollDiceAnimation");

    Time::SetTimeScale(0);  // the finish panel freezes the game under its animation
    Frames(3);
    EXPECT_EQ(normalGo->transform()->localPosition().x, 0.0f);
    EXPECT_FALSE(normalGo->GetComponent<Animator>()->normalizedTime() > 0);
    EXPECT_NEAR(X(), 0.3f, 1e-5);

    Time::SetTimeScale(1);
    normal->SetSpeed(2);
    Frames(2);
    EXPECT_NEAR(normalGo->transform()->localPosition().x, 0.4f, 1e-5);
    normal->SetSpeed(-1);  // read as stopped
    Frames(2);
    EXPECT_NEAR(normalGo->transform()->localPosition().x, 0.4f, 1e-5);
}

TEST_F(AnimatorTest, DisabledAnimatorHoldsAndEnablingRestartsTheDefaultState) {
    auto* a = Make();
    Frames(3);
    a->SetEnabled(false);
    EXPECT_FALSE(a->IsPlaying());
    Frames(3);
    EXPECT_NEAR(X(), 0.3f, 1e-5);

    a->SetEnabled(true);
    EXPECT_EQ(a->normalizedTime(), 0);
    Frames(1);
    EXPECT_NEAR(X(), 0.1f, 1e-5);

    // A Play asked for while the object is hidden is what shows on enable.
    go->SetActive(false);
    a->Play("RollDiceAnimation");
    Frames(2);
    go->SetActive(true);
    EXPECT_EQ(a->currentStateName(), "RollDiceAnimation");
    Frames(2);
    EXPECT_NEAR(X(), 0.2f, 1e-5);
}

TEST_F(AnimatorTest, UnknownNamesAndMissingHandlersAreReportedOnce) {
    auto* a = Make();
    LogCapture log;
    a->Play("NoSuchState");
    EXPECT_EQ(a->currentStateName(), "Idle");
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "no state named 'NoSuchState'"));

    a->AddEvent("Idle", 1.0f, "FinishAnim");
    Frames(35);  // three cycles, no handler
    int errors = 0;
    for (const auto& e : log.entries()) errors += e.level == LogLevel::Error ? 1 : 0;
    EXPECT_EQ(errors, 1);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "event 'FinishAnim' of state 'Idle' has no handler"));
}

TEST_F(AnimatorTest, HandlersMayPlayAnotherStateOrDestroyTheObject) {
    auto* a = Make();
    a->AddEndEvent("RollDiceAnimation", "FinishAnim");
    a->AddEndEvent("RollDiceAnimation", "Second");
    int second = 0;
    a->SetHandler("FinishAnim", [a] { a->Play("FadeOut"); });
    a->SetHandler("Second", [&] { ++second; });
    a->Play("RollDiceAnimation");
    Frames(10);
    EXPECT_EQ(a->currentStateName(), "FadeOut");
    EXPECT_EQ(second, 0);  // the state changed: its later events are dropped
    EXPECT_TRUE(a->IsPlaying());

    Ref<Animator> ref(a);
    a->AddEndEvent("FadeOut", "Gone");
    a->SetHandler("Gone", [this] { DestroyImmediate(go); });
    Frames(10);
    EXPECT_FALSE(ref);
}

}  // namespace
