#pragma once
// A handle on the runtime a request was sent from, safe to keep on any
// thread: it goes dead when that runtime's state is torn down, so a late
// completion is dropped instead of touching a destroyed runtime.
#include <functional>
#include <memory>
#include <mutex>

#include "engine/core/runtime.h"
#include "engine/http/http.h"

namespace engine::http {

class RuntimeLink {
public:
    explicit RuntimeLink(Runtime* runtime) : runtime_(runtime) {}

    // Queues work on the runtime's main thread; false (work dropped) once
    // the runtime is going away.
    bool Post(std::function<void()> work) {
        std::lock_guard lock(mutex_);
        if (!runtime_) return false;
        runtime_->mainThread().Post(std::move(work));
        return true;
    }
    // The runtime while it lives; to be used on the main thread only.
    Runtime* runtime() {
        std::lock_guard lock(mutex_);
        return runtime_;
    }
    void Detach() {
        std::lock_guard lock(mutex_);
        runtime_ = nullptr;
    }

private:
    std::mutex mutex_;
    Runtime* runtime_;
};

// The link of the current runtime (made on first use, main thread only).
std::shared_ptr<RuntimeLink> CurrentRuntimeLink();

// Ids are unique across clients and runtimes, so a stale id never cancels
// another request.
RequestId NextRequestId();

}  // namespace engine::http
