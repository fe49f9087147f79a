/*
 * Turns the system time into local seconds by adding the zone's offset, behind one replaceable
 * clock per runtime.
 */
#include "platform/local_clock.h"

#include <chrono>
#include <ctime>

#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace {

struct LocalClockHolder {
    std::unique_ptr<LocalClock> clock;
};

}  // namespace

double SystemLocalClock::NowLocalSeconds() {
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t whole = system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&whole, &local);
    const double fraction = duration<double>(now - system_clock::from_time_t(whole)).count();
    // tm_gmtoff is the offset east of UTC in seconds, daylight saving included: at UTC+2, a system
    // time of 1000.25 gives 1000 + 7200 + 0.25 = 8200.25.
    return static_cast<double>(whole) + static_cast<double>(local.tm_gmtoff) + fraction;
}

LocalClock& CurrentLocalClock() {
    auto& holder = engine::Runtime::Current().State<LocalClockHolder>();
    if (!holder.clock) holder.clock = std::make_unique<SystemLocalClock>();
    return *holder.clock;
}

void SetLocalClock(std::unique_ptr<LocalClock> clock) {
    engine::Runtime::Current().State<LocalClockHolder>().clock = std::move(clock);
}

}  // namespace orvistar::platform
