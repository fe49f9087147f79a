/*
 * Runs coroutines and delayed calls on a host component and checks when they resume, what stops
 * them and what is left behind. Routines write to a vector or counter owned by the test, often
 * with the frame number, so the checks can tell in which frame a step ran. StartCoroutine runs a
 * body up to its first wait, and the harness's frames do the rest. Tests that stop or fail a
 * routine mostly end by checking that the engine's routine count is back at zero.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

// Empty on purpose: coroutines and delayed calls are started on a component, and nothing else is
// needed from it.
struct Host : Component {};

class RoutineTest : public ::testing::Test {
protected:
    Host* MakeHost(const char* name = "host") { return GameObject::Create(name)->AddComponent<Host>(); }
    testsupport::Harness h;
    std::vector<std::string> log;
};

// The tag is taken by value because the body runs on after the call has returned, when a reference
// to a temporary string would dangle.
Routine WaitThen(double seconds, bool realtime, std::vector<std::string>* out, std::string tag) {
    out->push_back(tag + " start");
    if (realtime)
        co_await WaitForSecondsRealtime(seconds);
    else
        co_await WaitForSeconds(seconds);
    out->push_back(tag + " done @" + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, RunsAtOnceToFirstWaitThenResumesOnFirstFrameAtOrAfterItsTime) {
    auto* host = MakeHost();
    host->StartCoroutine(WaitThen(1.0, false, &log, "a"));
    EXPECT_EQ(log, (std::vector<std::string>{"a start"}));
    // Three steps of 0.25 bring the time to 0.75, still short of the 1.0 wait. These steps are
    // exact in binary, so the fourth lands on 1.0 without rounding.
    h.Frames(3, 0.25);
    EXPECT_EQ(log.size(), 1u);
    h.Step(0.25);  // time reaches 1.0 on frame 4
    EXPECT_EQ(log.back(), "a done @4");
}

// A wait of nothing is still a wait: the rest of the body runs in the next frame and not inside
// StartCoroutine.
TEST_F(RoutineTest, ZeroSecondWaitStillYieldsAFrame) {
    auto* host = MakeHost();
    host->StartCoroutine(WaitThen(0, false, &log, "z"));
    EXPECT_EQ(log.size(), 1u);
    h.Step();
    EXPECT_EQ(log.back(), "z done @1");
}

TEST_F(RoutineTest, TimeScaleZeroHoldsScaledWaitsButNotRealtimeWaits) {
    auto* host = MakeHost();
    host->StartCoroutine(WaitThen(0.5, false, &log, "scaled"));
    host->StartCoroutine(WaitThen(0.5, true, &log, "real"));
    Time::SetTimeScale(0);
    h.RunFor(2.0, 0.1);
    // Two starts and one finish. A third start or a second finish would mean that the scaled wait
    // had moved on while time stood still.
    ASSERT_EQ(log.size(), 3u);
    // rfind with position 0 tests for a prefix. The frame number is left open, since sums of 0.1
    // are not exact.
    EXPECT_EQ(log[2].rfind("real done", 0), 0u);
    Time::SetTimeScale(1);
    // A little more than the 0.5 wait, to leave room for the rounding of 0.1 steps.
    h.RunFor(0.55, 0.1);
    EXPECT_EQ(log.back().rfind("scaled done", 0), 0u);
}

Routine Child(std::vector<std::string>* out) {
    out->push_back("child start");
    co_await NextFrame();
    out->push_back("child end @" + std::to_string(Time::frameCount()));
}

// Finishes without ever waiting, which is the case where the awaiting routine should go on without
// losing a frame.
Routine Instant(std::vector<std::string>* out) {
    out->push_back("instant");
    co_return;
}

Routine Parent(std::vector<std::string>* out) {
    out->push_back("parent start");
    co_await Instant(out);
    out->push_back("after instant");
    co_await Child(out);
    out->push_back("parent resumed @" + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, AwaitingAnotherRoutineResumesWhenItEnds) {
    auto* host = MakeHost();
    auto c = host->StartCoroutine(Parent(&log));
    // All four entries come from within StartCoroutine: the parent passes through Instant and
    // stops only at the child's first wait.
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "instant", "after instant", "child start"}));
    h.Step();
    // The parent resumes in the very frame in which its child ends, not one frame later.
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "instant", "after instant", "child start", "child end @1",
                                             "parent resumed @1"}));
    EXPECT_FALSE(c.IsRunning());
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

// Counts before it waits, so the counter is one at the start and grows by one per frame: after two
// frames it reads 3.
Routine Forever(int* ticks) {
    while (true) {
        ++*ticks;
        co_await NextFrame();
    }
}

// Three hosts run the same loop and are stopped in three ways: by destroying the object,
// deactivating it and calling StopCoroutine. The counters must then stay at 3.
TEST_F(RoutineTest, StoppedByDestroyDeactivateAndStopCalls) {
    int a = 0, b = 0, c = 0;
    auto* hostA = MakeHost("a");
    auto* hostB = MakeHost("b");
    auto* hostC = MakeHost("c");
    hostA->StartCoroutine(Forever(&a));
    hostB->StartCoroutine(Forever(&b));
    auto rc = hostC->StartCoroutine(Forever(&c));
    h.Frames(2);
    EXPECT_EQ(a, 3);

    Destroy(hostA->gameObject());
    hostB->gameObject()->SetActive(false);
    hostC->StopCoroutine(rc);
    h.Frames(3);
    EXPECT_EQ(a, 3);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(c, 3);

    // Reactivating does not bring a stopped routine back.
    hostB->gameObject()->SetActive(true);
    h.Frames(2);
    EXPECT_EQ(b, 3);
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

// Unlike deactivating the object, disabling the component leaves its routines alone: one count at
// the start and two frames make 3.
TEST_F(RoutineTest, DisablingTheComponentKeepsItsRoutinesRunning) {
    int n = 0;
    auto* host = MakeHost();
    host->StartCoroutine(Forever(&n));
    host->SetEnabled(false);
    h.Frames(2);
    EXPECT_EQ(n, 3);
}

Routine DeactivateSelfMidway(Host* self, std::vector<std::string>* out) {
    out->push_back("before");
    co_await NextFrame();
    self->gameObject()->SetActive(false);  // stops this very routine at its next wait
    out->push_back("same step");
    co_await NextFrame();
    out->push_back("never");
}

// Stopping cannot cut into code that is running, so the line after SetActive still executes and
// the routine ends when it next gives up control.
TEST_F(RoutineTest, RoutineThatDeactivatesItsOwnObjectEndsAtItsNextWait) {
    auto* host = MakeHost();
    host->StartCoroutine(DeactivateSelfMidway(host, &log));
    h.Frames(4);
    EXPECT_EQ(log, (std::vector<std::string>{"before", "same step"}));
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

TEST_F(RoutineTest, StoppingAParentStopsTheChildItWaitsOn) {
    auto* host = MakeHost();
    int ticks = 0;
    // The pointer is passed as a parameter because parameters are copied into the coroutine,
    // whereas captures would stay in the lambda object.
    auto parentBody = [](int* t) -> Routine { co_await Forever(t); };
    auto c = host->StartCoroutine(parentBody(&ticks));
    h.Frames(2);
    host->StopCoroutine(c);
    h.Frames(2);
    // The child counted once at the start and once in each of two frames. Stopping the parent
    // alone has to keep it from counting further.
    EXPECT_EQ(ticks, 3);
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

// Stops itself and the parent awaiting it while it is still running, then ends in the normal way.
// That ending must not wake the parent.
Routine StopsEveryRoutineOfItsOwner(Host* host, std::vector<std::string>* out) {
    out->push_back("child stops all");
    host->StopAllCoroutines();
    co_return;
}

Routine AwaitsAChildThatStopsEverything(Host* host, std::vector<std::string>* out) {
    out->push_back("parent start");
    co_await StopsEveryRoutineOfItsOwner(host, out);
    out->push_back("parent after child");  // stopped while waiting: never runs
    co_await NextFrame();
    out->push_back("parent next frame");
}

TEST_F(RoutineTest, ParentStoppedByTheChildItAwaitsGoesNoFurther) {
    auto* host = MakeHost();
    host->StartCoroutine(AwaitsAChildThatStopsEverything(host, &log));
    h.Frames(2);
    EXPECT_EQ(log, (std::vector<std::string>{"parent start", "child stops all"}));
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

Routine WaitsOnAPredicateThatHidesItsOwner(Host* host, std::vector<std::string>* out) {
    // The check closes the panel the routine runs on, which stops the routine.
    co_await WaitUntil([host] {
        host->gameObject()->SetActive(false);
        // True would normally let the routine go on, but by then it has been stopped, so the
        // result must not lead to a resume.
        return true;
    });
    out->push_back("never");
}

TEST_F(RoutineTest, PredicateThatStopsItsOwnRoutineEndsItSafely) {
    auto* host = MakeHost();
    host->StartCoroutine(WaitsOnAPredicateThatHidesItsOwner(host, &log));
    h.Frames(3);
    EXPECT_TRUE(log.empty());
    EXPECT_FALSE(host->gameObject()->activeSelf());
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

// The refusal comes before the body runs at all: the counter stays at 0, the returned handle is
// empty and an error is logged.
TEST_F(RoutineTest, CannotStartOnInactiveObject) {
    auto* host = MakeHost();
    host->gameObject()->SetActive(false);
    LogCapture capture;
    int n = 0;
    auto c = host->StartCoroutine(Forever(&n));
    EXPECT_FALSE(c);
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "inactive"));
}

Routine Throws() {
    // Waiting first moves the throw out of StartCoroutine and into a frame, where the engine is
    // the one resuming the routine.
    co_await NextFrame();
    throw std::runtime_error("boom");
}

TEST_F(RoutineTest, ExceptionEndsTheRoutineAndIsLogged) {
    LogCapture capture;
    MakeHost()->StartCoroutine(Throws());
    h.Frames(2);
    EXPECT_TRUE(capture.Contains(LogLevel::Error, "boom"));
    EXPECT_EQ(h.engine().routineCount(), 0u);
}

Routine UntilFlag(bool* flag, std::vector<std::string>* out) {
    // Captures the pointer and not the value, so that a later change made by the test is seen.
    co_await WaitUntil([flag] { return *flag; });
    out->push_back("flag @" + std::to_string(Time::frameCount()));
}

TEST_F(RoutineTest, WaitUntilChecksOncePerFrame) {
    bool flag = false;
    MakeHost()->StartCoroutine(UntilFlag(&flag, &log));
    h.Frames(3);
    EXPECT_TRUE(log.empty());
    // Set between frames three and four, so the check made in frame four is the first to see it.
    flag = true;
    h.Step();
    EXPECT_EQ(log, (std::vector<std::string>{"flag @4"}));
}

// Ready and Result are what the await relies on. The shared pointer lets the test change the value
// after the operation has been copied into the routine, and 0 stands for not ready.
struct FakeOp {
    std::shared_ptr<int> value;
    bool Ready() const { return *value != 0; }
    int Result() { return *value; }
};

Routine AwaitOp(FakeOp op, int* got) { *got = co_await op; }

TEST_F(RoutineTest, AwaitsPollableOperationsAndGetsTheirResult) {
    auto v = std::make_shared<int>(0);
    int got = -1;
    MakeHost()->StartCoroutine(AwaitOp(FakeOp{v}, &got));
    h.Frames(2);
    // Two frames of polling have left the result untouched, still at its starting -1.
    EXPECT_EQ(got, -1);
    *v = 42;
    h.Step();
    EXPECT_EQ(got, 42);
}

// ---- delayed calls ----

TEST_F(RoutineTest, InvokeRepeatingAndCancel) {
    auto* host = MakeHost();
    std::vector<double> at;
    // First due at 1.0 and then every 0.5, which gives 1.0, 1.5 and 2.0 within two seconds. Steps
    // of 0.25 are exact in binary, so the times can be compared for equality.
    host->InvokeRepeating("Tick", 1.0, 0.5, [&] { at.push_back(Time::time()); });
    host->Invoke("Once", 0.75, [&] { log.push_back("once"); });
    EXPECT_TRUE(host->IsInvoking("Tick"));
    h.RunFor(2.0, 0.25);
    EXPECT_EQ(at, (std::vector<double>{1.0, 1.5, 2.0}));
    EXPECT_EQ(log, (std::vector<std::string>{"once"}));
    // A one-shot call is no longer pending once it has run, while the repeating one has to be
    // cancelled.
    EXPECT_FALSE(host->IsInvoking("Once"));
    host->CancelInvoke("Tick");
    h.RunFor(1.0, 0.25);
    EXPECT_EQ(at.size(), 3u);
    EXPECT_FALSE(host->IsInvoking());
}

TEST_F(RoutineTest, InvokesEndWithTheirComponent) {
    auto* host = MakeHost();
    int n = 0;
    // With a delay of 0 the first call still waits for a frame, so one step makes one call.
    host->InvokeRepeating("Tick", 0, 0.1, [&] { ++n; });
    h.Step(0.1);
    EXPECT_EQ(n, 1);
    Destroy(host->gameObject());
    h.RunFor(1.0, 0.1);
    EXPECT_EQ(n, 1);
}

}  // namespace
