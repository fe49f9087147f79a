/*
 * Checks how tasks complete, fail, get cancelled and pass their outcome to whoever awaits them,
 * including coroutines on components. Tests complete a task by hand through a completion source,
 * so they choose the moment and the thread. Completed on the main thread, the awaiting code goes
 * on inside that call. Completed on another thread, it waits for the next frame and runs on the
 * main thread.
 */
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/engine.h"
#include "engine/core/task.h"
#include "tests/support/harness.h"

using namespace engine;

namespace {

class TaskTest : public ::testing::Test {
protected:
    testsupport::Harness h;
};

// Runs as far as the await when called, then needs a to complete before it has a result of its
// own.
Task<int> AddLater(Task<int> a, int b) {
    int x = co_await a;
    co_return x + b;
}

TEST_F(TaskTest, CompletionOnTheMainThreadContinuesInline) {
    TaskCompletionSource<int> tcs;
    auto t = AddLater(tcs.task(), 2);
    EXPECT_FALSE(t.IsCompleted());
    // The awaiting body runs to its end inside this call, so t already holds 40 + 2 when it
    // returns and no frame is needed.
    tcs.TrySetResult(40);
    ASSERT_TRUE(t.IsCompletedSuccessfully());
    EXPECT_EQ(t.Result(), 42);
    EXPECT_FALSE(tcs.TrySetResult(1));  // the first outcome wins
}

TEST_F(TaskTest, CompletionOnAnotherThreadContinuesOnTheMainThreadNextFrame) {
    TaskCompletionSource<int> tcs;
    std::thread::id continuedOn;
    // The place for the thread id is passed as a parameter, because captures would not be copied
    // into the coroutine.
    auto body = [](Task<int> in, std::thread::id* where) -> Task<int> {
        int v = co_await in;
        *where = std::this_thread::get_id();
        co_return v;
    };
    auto t = body(tcs.task(), &continuedOn);
    std::thread worker([&] { tcs.TrySetResult(7); });
    // The result has been set by the time the join returns, so the incomplete task below shows
    // that the body did not run on the worker.
    worker.join();
    EXPECT_FALSE(t.IsCompleted());
    h.Step();
    ASSERT_TRUE(t.IsCompleted());
    EXPECT_EQ(t.Result(), 7);
    EXPECT_EQ(continuedOn, std::this_thread::get_id());
}

// The gate lets the test decide when the throw happens, after the awaiting task has been set up.
Task<void> Fails(Task<void> gate) {
    co_await gate;
    throw std::runtime_error("join refused");
}

Task<std::string> Catches(Task<void> inner) {
    try {
        co_await inner;
    } catch (const TaskFault& f) {
        co_return std::string("caught: ") + f.what();
    }
    co_return std::string("no fault");
}

TEST_F(TaskTest, FaultsPropagateToAwaitersAndCanBeCaught) {
    TaskCompletionSource<void> gate;
    auto failing = Fails(gate.task());
    auto outer = Catches(failing);
    // One call runs the whole chain: the gate opens, Fails throws, its task becomes faulted, and
    // Catches picks up the fault with its message.
    gate.TrySetResult();
    EXPECT_TRUE(failing.IsFaulted());
    EXPECT_EQ(failing.Error(), "join refused");
    EXPECT_EQ(outer.Result(), "caught: join refused");

    TaskCompletionSource<void> canceled;
    canceled.TrySetCanceled();
    EXPECT_TRUE(canceled.task().IsCanceled());
    // Asking a cancelled task for its result throws its own exception type, so callers can tell it
    // from a fault.
    EXPECT_THROW(canceled.task().Result(), TaskCanceled);
}

struct Host : Component {};

Routine AwaitInRoutine(Task<int> t, int* out) { *out = co_await t; }

TEST_F(TaskTest, RoutinesAwaitTasksAndStopSafelyBeforeCompletion) {
    auto* host = GameObject::Create("h")->AddComponent<Host>();
    TaskCompletionSource<int> a, b;
    int gotA = 0, gotB = 0;
    host->StartCoroutine(AwaitInRoutine(a.task(), &gotA));
    auto stopped = host->StartCoroutine(AwaitInRoutine(b.task(), &gotB));
    // Stopped before b completes. The task outlives the routine that was waiting on it, so
    // completing it later must find no waiter.
    host->StopCoroutine(stopped);
    a.TrySetResult(5);
    b.TrySetResult(6);  // nobody waits any more; must not touch the stopped routine
    h.Step();
    EXPECT_EQ(gotA, 5);
    EXPECT_EQ(gotB, 0);
}

TEST_F(TaskTest, DelayAndWhenAnyFollowTheClock) {
    auto slow = Delay(2.0);
    auto fast = Delay(0.5);
    auto first = WhenAny(slow, fast);
    // At 0.4 s neither delay is over. Another 0.2 s passes the 0.5 mark, and a last 1.5 s brings
    // the total to 2.1, past the slow one.
    h.RunFor(0.4, 0.1);
    EXPECT_FALSE(first.IsCompleted());
    h.RunFor(0.2, 0.1);
    ASSERT_TRUE(first.IsCompleted());
    // The result is the position among the arguments, counted from 0, so 1 means fast.
    EXPECT_EQ(first.Result(), 1);
    EXPECT_FALSE(slow.IsCompleted());
    h.RunFor(1.5, 0.1);
    EXPECT_TRUE(slow.IsCompleted());
}

}  // namespace
