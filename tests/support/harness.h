#pragma once
// A fresh runtime per test: manual clock, memory preferences, fake HTTP.
// Frames are stepped by hand, so no test waits for real time.
#include <functional>
#include <memory>
#include <string_view>

#include "engine/core/clock.h"
#include "engine/core/engine.h"
#include "engine/core/runtime.h"
#include "engine/http/fake_client.h"

namespace testsupport {

class Harness {
public:
    static constexpr double kFrame = 1.0 / 60.0;

    Harness();
    ~Harness();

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

private:
    std::shared_ptr<engine::ManualClock> clock_;
    std::unique_ptr<engine::Runtime> runtime_;
    engine::http::FakeClient* http_ = nullptr;
};

}  // namespace testsupport
