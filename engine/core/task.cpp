/*
 * Chooses the thread for task continuations and makes tasks that finish by themselves. Delay
 * stores its timers in the current runtime's state, and one frame hook per runtime completes those
 * that are due, which passes their continuations to RunOnMainThread.
 */
#include "engine/core/task.h"

#include "engine/core/engine.h"

namespace engine {
namespace detail {

// A null runtime means the task state was made with none current, so the one current now is used.
void RunOnMainThread(Runtime* runtime, std::function<void()> work) {
    if (!runtime) runtime = Runtime::TryCurrent();
    if (!runtime) return;  // the runtime is gone: nobody is left to continue
    if (runtime->IsMainThread())
        work();
    else
        runtime->mainThread().Post(std::move(work));
}

namespace {
struct DelayTimers {
    struct Entry {
        double due;
        TaskCompletionSource<void> tcs;
    };
    std::vector<Entry> entries;
    bool hooked = false;
};
}  // namespace

}  // namespace detail

Task<void> CompletedTask() {
    TaskCompletionSource<void> tcs;
    tcs.TrySetResult();
    return tcs.task();
}

Task<void> Delay(double seconds) {
    auto& rt = Runtime::Current();
    auto& timers = rt.State<detail::DelayTimers>();
    TaskCompletionSource<void> tcs;
    timers.entries.push_back({rt.clock().Now() + seconds, tcs});
    if (!timers.hooked) {
        timers.hooked = true;
        rt.hooks().Add(HookPoint::Frame, [&rt, &timers] {
            const double now = rt.clock().Now();
            // Collected first, because completing a task can run a continuation inline that calls
            // Delay and grows entries during the erase.
            std::vector<TaskCompletionSource<void>> due;
            std::erase_if(timers.entries, [&](detail::DelayTimers::Entry& e) {
                if (e.due > now + 1e-9) return false;
                due.push_back(e.tcs);
                return true;
            });
            for (auto& t : due) t.TrySetResult();
        });
    }
    return tcs.task();
}

}  // namespace engine
