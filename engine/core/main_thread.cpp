/*
 * Hands work from any thread to the thread that drains the queue, with one mutex guarding the
 * list.
 */
#include "engine/core/main_thread.h"

#include "engine/core/runtime.h"

namespace engine {

void MainThreadQueue::Post(std::function<void()> work) {
    std::lock_guard lock(mutex_);
    queue_.push_back(std::move(work));
}

size_t MainThreadQueue::Drain() {
    std::vector<std::function<void()>> batch;
    {
        std::lock_guard lock(mutex_);
        // Takes the whole list under the lock and runs it unlocked, so work may call Post without
        // deadlock.
        batch.swap(queue_);
    }
    for (auto& work : batch) work();
    return batch.size();
}

size_t MainThreadQueue::Pending() const {
    std::lock_guard lock(mutex_);
    return queue_.size();
}

void PostToMainThread(std::function<void()> work) { Runtime::Current().mainThread().Post(std::move(work)); }

}  // namespace engine
