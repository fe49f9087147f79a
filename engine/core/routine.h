#pragma once
// Timed routines as C++20 coroutines, resumed by the frame loop after Update:
//
//   Routine Blink(Image* image) {
//       while (true) {
//           co_await WaitForSeconds(0.5);
//           image->SetEnabled(!image->enabled());
//       }
//   }
//   StartCoroutine(Blink(image));
//
// A routine runs at once up to its first wait. Waits: NextFrame, scaled
// WaitForSeconds (never ends while the time scale is 0), WaitForSecondsRealtime,
// WaitUntil / WaitWhile, another Routine (started under the same owner, the
// caller resumes as soon as it ends), and anything "pollable": a type with
// `bool Ready() const` and `Result()` (HTTP operations, Task<T>).
#include <concepts>
#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <utility>

#include "engine/core/object.h"

namespace engine {

struct NextFrame {};
struct WaitForSeconds {
    double seconds;
    explicit WaitForSeconds(double s) : seconds(s) {}
};
struct WaitForSecondsRealtime {
    double seconds;
    explicit WaitForSecondsRealtime(double s) : seconds(s) {}
};
struct WaitUntil {
    std::function<bool()> predicate;
    explicit WaitUntil(std::function<bool()> p) : predicate(std::move(p)) {}
};
struct WaitWhile {
    std::function<bool()> predicate;
    explicit WaitWhile(std::function<bool()> p) : predicate(std::move(p)) {}
};
// `co_await RoutineOwner{}` gives the component the routine runs under, at
// once and without a wait (a routine started under another one shares its owner).
struct RoutineOwner {};

template <class T>
concept Pollable = requires(T& t, const T& ct) {
    { ct.Ready() } -> std::convertible_to<bool>;
    t.Result();
};

// What a suspended routine waits for; checked once per frame.
struct RoutineWait {
    enum class Kind { None, Frame, Scaled, Realtime, Until, Child };
    Kind kind = Kind::None;
    int frame = 0;  // frame in which the wait began
    double deadline = 0;  // for Scaled and Realtime
    std::function<bool()> until;
    uint64_t child = 0;  // routine id for Child
};

class Routine {
public:
    struct promise_type {
        RoutineWait wait;
        uint64_t id = 0;  // set when started
        Component* owner = nullptr;

        Routine get_return_object() { return Routine(std::coroutine_handle<promise_type>::from_promise(*this)); }
        std::suspend_always initial_suspend() noexcept { return {}; }
        std::suspend_always final_suspend() noexcept { return {}; }
        void return_void() {}
        void unhandled_exception();

        struct WaitAwaiter {
            promise_type* p;
            RoutineWait w;
            bool await_ready() const noexcept { return false; }
            void await_suspend(std::coroutine_handle<>) { p->wait = std::move(w); }
            void await_resume() const noexcept {}
        };
        WaitAwaiter await_transform(NextFrame);
        WaitAwaiter await_transform(WaitForSeconds w);
        WaitAwaiter await_transform(WaitForSecondsRealtime w);
        WaitAwaiter await_transform(WaitUntil w);
        WaitAwaiter await_transform(WaitWhile w);
        struct OwnerAwaiter {
            promise_type* p;
            bool await_ready() const noexcept { return true; }
            void await_suspend(std::coroutine_handle<>) const noexcept {}
            Component* await_resume() const noexcept { return p->owner; }
        };
        OwnerAwaiter await_transform(RoutineOwner) { return {this}; }

        struct ChildAwaiter {
            promise_type* p;
            std::coroutine_handle<promise_type> child;  // owned until started
            bool await_ready() const noexcept { return false; }
            bool await_suspend(std::coroutine_handle<>);
            void await_resume() const noexcept {}
        };
        ChildAwaiter await_transform(Routine child);

        template <Pollable P>
        struct PollAwaiter {
            promise_type* p;
            P op;
            bool await_ready() { return op.Ready(); }
            void await_suspend(std::coroutine_handle<>) {
                RoutineWait w;
                w.kind = RoutineWait::Kind::Until;
                w.until = [this] { return op.Ready(); };
                p->wait = std::move(w);
            }
            decltype(auto) await_resume() { return op.Result(); }
        };
        template <Pollable P>
        PollAwaiter<std::remove_cvref_t<P>> await_transform(P&& op) {
            return {this, std::forward<P>(op)};
        }
    };
    using Handle = std::coroutine_handle<promise_type>;

    Routine(Routine&& o) noexcept : h_(std::exchange(o.h_, {})) {}
    Routine& operator=(Routine&& o) noexcept {
        if (this != &o) {
            if (h_) h_.destroy();
            h_ = std::exchange(o.h_, {});
        }
        return *this;
    }
    ~Routine() {
        if (h_) h_.destroy();
    }
    Handle Release() { return std::exchange(h_, {}); }

private:
    explicit Routine(Handle h) : h_(h) {}
    Handle h_;
};

inline Routine::promise_type::ChildAwaiter Routine::promise_type::await_transform(Routine child) {
    return {this, child.Release()};
}

// A started routine, for StopCoroutine.
struct Coroutine {
    uint64_t id = 0;
    explicit operator bool() const { return id != 0; }
    bool IsRunning() const;
};

}  // namespace engine
