#pragma once
// Awaitable asynchronous operations that may complete on any thread and
// always continue on the main thread.
//
//   Task<Room> JoinAsync(...);                  // a coroutine returning Task<T>
//   Room room = co_await JoinAsync(...);       // inside another Task or a Routine
//
// A Task coroutine starts at once and runs until its first wait. An await of
// an unfinished task continues inline when the task completes on the main
// thread, otherwise through the main-thread queue. Awaiting a faulted task
// throws TaskFault (TaskCanceled when cancelled); inside a Task coroutine that
// faults the caller's task in turn, inside a Routine it ends the routine.
#include <coroutine>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <variant>
#include <vector>

#include "engine/core/runtime.h"

namespace engine {

struct TaskFault : std::runtime_error {
    using std::runtime_error::runtime_error;
};
struct TaskCanceled : TaskFault {
    TaskCanceled() : TaskFault("A task was canceled.") {}
};

enum class TaskStatus { Running, Succeeded, Faulted, Canceled };

namespace detail {

// Runs a continuation inline on the main thread, else posts it there.
void RunOnMainThread(Runtime* runtime, std::function<void()> work);

template <class T>
struct TaskState {
    using Stored = std::conditional_t<std::is_void_v<T>, std::monostate, T>;
    std::mutex mutex;
    TaskStatus status = TaskStatus::Running;
    std::optional<Stored> value;
    std::string error;
    std::vector<std::function<void()>> continuations;
    Runtime* runtime = Runtime::TryCurrent();

    bool Finish(TaskStatus s, std::optional<Stored> v, std::string e) {
        std::vector<std::function<void()>> run;
        {
            std::lock_guard lock(mutex);
            if (status != TaskStatus::Running) return false;
            status = s;
            value = std::move(v);
            error = std::move(e);
            run.swap(continuations);
        }
        for (auto& c : run) RunOnMainThread(runtime, std::move(c));
        return true;
    }
    // Registers a continuation; false when already finished (caller goes on).
    bool Then(std::function<void()> c) {
        std::lock_guard lock(mutex);
        if (status != TaskStatus::Running) return false;
        continuations.push_back(std::move(c));
        return true;
    }
    TaskStatus Status() {
        std::lock_guard lock(mutex);
        return status;
    }
};

}  // namespace detail

template <class T = void>
class Task {
public:
    using State = detail::TaskState<T>;

    struct promise_base {
        std::shared_ptr<State> state = std::make_shared<State>();
        Task get_return_object() { return Task(state); }
        std::suspend_never initial_suspend() noexcept { return {}; }
        std::suspend_never final_suspend() noexcept { return {}; }
        void unhandled_exception() {
            try {
                throw;
            } catch (const TaskCanceled&) {
                state->Finish(TaskStatus::Canceled, std::nullopt, "A task was canceled.");
            } catch (const std::exception& e) {
                state->Finish(TaskStatus::Faulted, std::nullopt, e.what());
            } catch (...) {
                state->Finish(TaskStatus::Faulted, std::nullopt, "unknown error");
            }
        }
    };
    struct promise_value : promise_base {
        template <class V>
        void return_value(V&& v) {
            this->state->Finish(TaskStatus::Succeeded, typename State::Stored(std::forward<V>(v)), {});
        }
    };
    struct promise_void : promise_base {
        void return_void() { this->state->Finish(TaskStatus::Succeeded, std::monostate{}, {}); }
    };
    using promise_type = std::conditional_t<std::is_void_v<T>, promise_void, promise_value>;

    Task() = default;
    explicit Task(std::shared_ptr<State> s) : state_(std::move(s)) {}

    bool valid() const { return static_cast<bool>(state_); }
    TaskStatus status() const { return state_ ? state_->Status() : TaskStatus::Faulted; }
    bool IsCompleted() const { return status() != TaskStatus::Running; }
    bool IsCompletedSuccessfully() const { return status() == TaskStatus::Succeeded; }
    bool IsFaulted() const { return status() == TaskStatus::Faulted; }
    bool IsCanceled() const { return status() == TaskStatus::Canceled; }
    std::string Error() const {
        if (!state_) return "invalid task";
        std::lock_guard lock(state_->mutex);
        return state_->error;
    }

    // Pollable, for Routines: co_await task inside a Routine.
    bool Ready() const { return IsCompleted(); }
    decltype(auto) Result() const {
        Rethrow();
        if constexpr (!std::is_void_v<T>) {
            std::lock_guard lock(state_->mutex);
            return T(*state_->value);
        }
    }

    // Calls back on the main thread once finished (at once when already so).
    void OnCompleted(std::function<void()> callback) const {
        if (!state_) return;
        if (!state_->Then(callback)) callback();
    }

    // Awaiting from a Task coroutine.
    bool await_ready() const { return IsCompleted(); }
    bool await_suspend(std::coroutine_handle<> h) const {
        return state_->Then([h] { h.resume(); });
    }
    decltype(auto) await_resume() const { return Result(); }

private:
    void Rethrow() const {
        if (!state_) throw TaskFault("invalid task");
        auto s = status();
        if (s == TaskStatus::Canceled) throw TaskCanceled();
        if (s == TaskStatus::Faulted) throw TaskFault(Error());
        if (s == TaskStatus::Running) throw TaskFault("task has not completed");
    }
    std::shared_ptr<State> state_;
};

// The producer side of a Task. Thread-safe; the first outcome wins.
template <class T = void>
class TaskCompletionSource {
public:
    TaskCompletionSource() : state_(std::make_shared<typename Task<T>::State>()) {}
    Task<T> task() const { return Task<T>(state_); }

    template <class V = T>
    requires(!std::is_void_v<V>) bool TrySetResult(V value) {
        return state_->Finish(TaskStatus::Succeeded, std::move(value), {});
    }
    bool TrySetResult() requires std::is_void_v<T> {
        return state_->Finish(TaskStatus::Succeeded, std::monostate{}, {});
    }
    bool TrySetException(std::string message) {
        return state_->Finish(TaskStatus::Faulted, std::nullopt, std::move(message));
    }
    bool TrySetCanceled() { return state_->Finish(TaskStatus::Canceled, std::nullopt, "A task was canceled."); }

private:
    std::shared_ptr<typename Task<T>::State> state_;
};

template <class V>
Task<std::decay_t<V>> FromResult(V&& value) {
    TaskCompletionSource<std::decay_t<V>> tcs;
    tcs.TrySetResult(std::forward<V>(value));
    return tcs.task();
}
Task<void> CompletedTask();

// Completes after `seconds` of real time (checked once per frame).
Task<void> Delay(double seconds);

// Completes with the index of the first of the tasks to finish.
template <class... Ts>
Task<int> WhenAny(const Task<Ts>&... tasks) {
    auto tcs = std::make_shared<TaskCompletionSource<int>>();
    int index = 0;
    (tasks.OnCompleted([tcs, i = index++] { tcs->TrySetResult(i); }), ...);
    return tcs->task();
}

}  // namespace engine
