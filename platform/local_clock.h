#pragma once
// The device's wall clock as the player reads it: the current local date and
// time, for countdowns to times the back-end gives in local time.
//
//   const double now = platform::CurrentLocalClock().NowLocalSeconds();
//
// Local seconds are the seconds from 1970-01-01 00:00:00 to the local date
// and time, counted as if every day had 86400 s (no time zone, no leap
// seconds), so a local date and time read from text compares with them
// directly. Each runtime has one clock, a SystemLocalClock unless another is
// installed; tests install a ScriptedLocalClock. Main thread only.
#include <functional>
#include <memory>

namespace orvistar::platform {

class LocalClock {
public:
    virtual ~LocalClock() = default;
    virtual double NowLocalSeconds() = 0;
};

// The system clock in the process's time zone.
class SystemLocalClock final : public LocalClock {
public:
    double NowLocalSeconds() override;
};

// Answers what `now` gives (0 without one).
class ScriptedLocalClock final : public LocalClock {
public:
    std::function<double()> now;
    double NowLocalSeconds() override { return now ? now() : 0; }
};

LocalClock& CurrentLocalClock();
void SetLocalClock(std::unique_ptr<LocalClock> clock);

}  // namespace orvistar::platform
