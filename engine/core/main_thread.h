#pragma once
// The main-thread queue: any thread posts work, the frame loop drains it once
// per frame in arrival order. Work posted while draining runs next frame.
#include <functional>
#include <mutex>
#include <vector>

namespace engine {

class MainThreadQueue {
public:
    void Post(std::function<void()> work);
    // Runs everything posted before this call; returns how many ran.
    size_t Drain();
    size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::function<void()>> queue_;
};

// Posts to the queue of the current runtime. Safe from any thread while the
// runtime lives; with several runtimes alive (devices of one test), work from
// another thread posts to the queue of the runtime it captured instead.
void PostToMainThread(std::function<void()> work);

}  // namespace engine
