/*
 * Boots an engine runtime on a manual clock and moves it frame by frame, for one device or for
 * several on a shared clock. Every stepping method comes down to a Step that advances the clock
 * and then ticks, and the two classes share the loops that run for a time or until a condition
 * holds.
 */
#include "tests/support/harness.h"

#include "engine/prefs/prefs.h"

namespace testsupport {

Harness::Harness() : Harness(std::make_shared<engine::ManualClock>()) {}

Harness::Harness(std::shared_ptr<engine::ManualClock> clock) : clock_(std::move(clock)) { Boot(); }

void Harness::Restart() {
    // This pointer does not own the client, so it is cleared before the runtime goes.
    http_ = nullptr;
    runtime_.reset();  // one runtime at a time: the old one goes first
    Boot();
}

void Harness::Boot() {
    engine::RuntimeOptions options;
    options.clock = clock_;
    options.headless = true;
    runtime_ = std::make_unique<engine::Runtime>(options);
    // Preferences and the HTTP client belong to the current runtime, so they are set after it is
    // created.
    engine::Prefs::UseMemory();
    auto fake = std::make_unique<engine::http::FakeClient>();
    http_ = fake.get();
    engine::http::SetClient(std::move(fake));
}

Harness::~Harness() { runtime_.reset(); }

void Harness::Step(double dt) {
    clock_->Advance(dt);
    runtime_->engine().Tick(dt);
}

namespace {

void RunForWith(const engine::ManualClock& clock, double seconds, const std::function<void()>& step) {
    // The slack absorbs rounding: sixty steps of 1/60 may add up to just under 1, which would cost
    // an extra frame.
    const double end = clock.Now() + seconds - 1e-9;
    while (clock.Now() < end) step();
}

bool RunUntilWith(const std::function<bool()>& condition, int maxFrames, const std::function<void()>& step) {
    for (int i = 0; i < maxFrames; ++i) {
        if (condition()) return true;
        step();
    }
    // Checks the result of the last step too; with maxFrames 0 the condition is still tested once.
    return condition();
}

}  // namespace

void Harness::Frames(int count, double dt) {
    for (int i = 0; i < count; ++i) Step(dt);
}

void Harness::RunFor(double seconds, double dt) {
    RunForWith(*clock_, seconds, [&] { Step(dt); });
}

bool Harness::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    return RunUntilWith(condition, maxFrames, [&] { Step(dt); });
}

void Harness::LoadScene(std::string_view name) {
    runtime_->engine().LoadScene(name);
    Step();
}

Devices::Devices(int count) : clock_(std::make_shared<engine::ManualClock>()) {
    for (int i = 0; i < count; ++i) devices_.push_back(std::make_unique<Harness>(clock_));
}

void Devices::Step(double dt) {
    // The clock moves once here; calling each device's own Step would advance it once per device.
    clock_->Advance(dt);
    for (auto& d : devices_) d->engine().Tick(dt);
}

void Devices::Frames(int count, double dt) {
    for (int i = 0; i < count; ++i) Step(dt);
}

void Devices::RunFor(double seconds, double dt) {
    RunForWith(*clock_, seconds, [&] { Step(dt); });
}

bool Devices::RunUntil(const std::function<bool()>& condition, int maxFrames, double dt) {
    return RunUntilWith(condition, maxFrames, [&] { Step(dt); });
}

}  // namespace testsupport
