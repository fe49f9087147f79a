#pragma once
// A fresh runtime per test: manual clock, memory preferences, fake HTTP.
// Frames are stepped by hand, so no test waits for real time.
#include <functional>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/http/fake_client.h"

namespace testsupport {

class Harness {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    Harness();
    // A device that shares `clock` with others (see Devices); Step still
    // moves it, so step such devices through their group.
    explicit Harness(std::shared_ptr<engine::ManualClock> clock);
    ~Harness();

    // Ends this device's runtime and boots a fresh one on the same clock, as
    // a new test would start (preferences, singletons and fake HTTP all new).
    // Whatever pointed into the old runtime is gone.
    void Restart();

    engine::Runtime& runtime() { return *runtime_; }
    engine::Engine& engine() { return runtime_->engine(); }
    engine::ManualClock& clock() { return *clock_; }
    engine::http::FakeClient& http() { return *http_; }

    // One frame of dt seconds: the clock moves, then the engine ticks.
    void Step(double dt = kFrame);
    void Frames(int count, double dt = kFrame);
    void RunFor(double seconds, double dt = kFrame);
    // Steps until the condition holds; false when maxFrames ran out first.
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 10000, double dt = kFrame);
    // Loads a registered scene and steps the frame that swaps it in.
    void LoadScene(std::string_view name);

    // Runs `work` with this device's runtime current.
    template <class F>
    decltype(auto) On(F&& work) {
        engine::Runtime::Scope scope(*runtime_);
        return work();
    }

private:
    void Boot();

    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<engine::Runtime> runtime_;
    engine::http::FakeClient* http_ = nullptr;
};

// Several devices in one test, each a whole app with its own runtime
// (preferences, singletons, fake HTTP), on one clock. A step moves the clock
// once and then ticks every device in turn, each with its runtime current.
class Devices {
public:
    explicit Devices(int count);

    int size() const { return static_cast<int>(devices_.size()); }
    Harness& operator[](int i) { return *devices_.at(static_cast<size_t>(i)); }
    engine::ManualClock& clock() { return *clock_; }

    void Step(double dt = Harness::kFrame);
    void Frames(int count, double dt = Harness::kFrame);
    void RunFor(double seconds, double dt = Harness::kFrame);
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 10000, double dt = Harness::kFrame);

private:
    std::shared_ptr<engine::ManualClock> clock_;
    std::vector<std::unique_ptr<Harness>> devices_;
};

}  // namespace testsupport
