#pragma once
// Work run later on the runtime's frame hook, on its clock: what the local
// service stand-ins use so that nothing is answered inside the call that
// asked. Work due at the same time runs in the order it was scheduled; work
// scheduled while running waits for the next frame. Pending work is dropped
// with the scheduler. Main thread only.
#include <cstdint>
#include <functional>
#include <vector>

#include "engine/core/event.h"

namespace orvistar::platform {

class FrameScheduler {
public:
    FrameScheduler();
    ~FrameScheduler();
    FrameScheduler(const FrameScheduler&) = delete;
    FrameScheduler& operator=(const FrameScheduler&) = delete;

    // Runs `work` on the first frame at least `delay` seconds from now.
    void Later(double delay, std::function<void()> work);
    size_t pending() const { return due_.size(); }

private:
    void RunDue();

    struct Due {
        double at;
        uint64_t order;
        std::function<void()> work;
    };
    engine::Subscription hook_;
    uint64_t nextOrder_ = 0;
    std::vector<Due> due_;
};

}  // namespace orvistar::platform
