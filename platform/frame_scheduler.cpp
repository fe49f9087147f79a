/*
 * Queues callbacks with a due time and, on each frame, runs the earliest due one again and again
 * until none is left.
 */
#include "platform/frame_scheduler.h"

#include <algorithm>

#include "engine/core/runtime.h"

namespace orvistar::platform {

FrameScheduler::FrameScheduler() {
    hook_ = engine::Runtime::Current().hooks().Subscribe(engine::HookPoint::Frame, [this] { RunDue(); });
}

FrameScheduler::~FrameScheduler() = default;

void FrameScheduler::Later(double delay, std::function<void()> work) {
    due_.push_back({engine::Runtime::Current().clock().Now() + std::max(0.0, delay), nextOrder_++, std::move(work)});
}

void FrameScheduler::RunDue() {
    const double now = engine::Runtime::Current().clock().Now() + 1e-9;
    // Entries numbered from here on were added by work run in this call, so they wait for the next
    // frame.
    const uint64_t before = nextOrder_;
    while (true) {
        auto next = due_.end();
        for (auto it = due_.begin(); it != due_.end(); ++it)
            if (it->order < before && it->at <= now && (next == due_.end() || it->at < next->at)) next = it;
        if (next == due_.end()) return;
        // Taken out and erased before the call, because work() may call Later and reallocate due_.
        auto work = std::move(next->work);
        due_.erase(next);
        work();
    }
}

}  // namespace orvistar::platform
