/*
 * Translates each timed co_await in a routine into a RoutineWait that the scheduler tests later.
 * The await_transform overloads stamp the wait with the current frame and, for timed ones, a
 * deadline; the awaiter moves it into the promise on suspension. Awaiting another routine starts
 * it at once under the same owner, and the caller can skip the suspension when the child ends
 * during its first run.
 */
#include "engine/core/routine.h"

#include <exception>
#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

// Rethrows to learn the exception's type, logs it and returns, so the coroutine goes on to its
// final suspend point. The scheduler then sees it as done, and a waiting parent resumes as after a
// normal finish.
void Routine::promise_type::unhandled_exception() {
    try {
        throw;
    } catch (const std::exception& e) {
        LogError(std::string("Exception in routine: ") + e.what());
    } catch (...) {
        LogError("Exception in routine");
    }
}

namespace {
Engine& Eng() { return Runtime::Current().engine(); }
}  // namespace

Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(NextFrame) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Frame;
    w.frame = Eng().frameCount();
    return {this, std::move(w)};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForSeconds s) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Scaled;
    w.frame = Eng().frameCount();
    // At time 10.0, a wait of 0.5 ends at 10.5 on the scaled clock.
    w.deadline = Eng().time() + s.seconds;
    return {this, std::move(w)};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitForSecondsRealtime s) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Realtime;
    w.frame = Eng().frameCount();
    w.deadline = Eng().realtimeSinceStartup() + s.seconds;
    return {this, std::move(w)};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitUntil u) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.frame = Eng().frameCount();
    w.until = std::move(u.predicate);
    return {this, std::move(w)};
}
Routine::promise_type::WaitAwaiter Routine::promise_type::await_transform(WaitWhile u) {
    RoutineWait w;
    w.kind = RoutineWait::Kind::Until;
    w.frame = Eng().frameCount();
    w.until = [p = std::move(u.predicate)] { return !p(); };
    return {this, std::move(w)};
}

bool Routine::promise_type::ChildAwaiter::await_suspend(std::coroutine_handle<>) {
    // Clearing child hands the frame to the new Routine, and p->id lets the scheduler find this
    // caller when the child ends.
    Coroutine c = Eng().StartRoutine(Routine(std::exchange(child, {})), p->owner, p->id);
    // The child may have stopped this routine before its first wait: stay
    // suspended, and the engine ends it once this resume returns.
    if (!Eng().RoutineRunning(p->id)) return true;
    if (!c.IsRunning()) return false;  // finished (or never started) at once
    RoutineWait w;
    w.kind = RoutineWait::Kind::Child;
    w.child = c.id;
    p->wait = std::move(w);
    return true;
}

}  // namespace engine
