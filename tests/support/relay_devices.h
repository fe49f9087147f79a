#pragma once
// Devices of one test, each a whole app with its relay client on one
// LocalRelayHub and, when asked, its PlayFabManager. Scenes "LoginSplash"
// and "Home" are registered empty on every device; register others per
// device inside On.
//
//   relaytest::RelayDevices d(2);
//   d.Wake(0, "alice");
//   d.Wake(1, "bob");
//   d.Settle();                                  // both connected, in the lobby
//   d.Relay(0).CreateRoom("r", options);
//   d.Settle();
//   d.Relay(1).JoinRoom("r");
//   d.On(1, [] { /* code that runs as device 1 */ });
//
// Over a network (a Transport with an installer), frames also let real time
// pass so that answers arrive, and SettleUntil waits for what must happen.
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <thread>

#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "platform/local_relay_hub.h"
#include "tests/support/harness.h"

namespace relaytest {

// How the devices reach their relay service: the shared hub, or a service
// the test installs on each device itself.
struct Transport {
    std::function<void(int device)> install;  // runs as the device; empty: the hub
    double realSecondsPerFrame = 0.002;  // with an installer: real time per frame
};

class RelayDevices {
public:
    explicit RelayDevices(int count, Transport transport = {}) : devices(count), transport_(std::move(transport)) {
        if (!transport_.install) hub = devices[0].On([] { return orvistar::platform::LocalRelayHub::Create(); });
        for (int i = 0; i < count; ++i)
            devices[i].On([&, i] {
                if (hub)
                    hub->Install();
                else
                    transport_.install(i);
                engine::SceneManager::RegisterScene("LoginSplash", [] {});
                engine::SceneManager::RegisterScene("Home", [] {});
            });
    }

    // Signs device i in as `pid` and wakes its relay client object.
    orvistar::PlayFabManager* Wake(int i, const std::string& pid, const std::string& name = "") {
        return devices[i].On([&] {
            engine::Prefs::SetString("PID", pid);
            if (!name.empty()) orvistar::GameManager::Instance().nameMy = name;
            return engine::GameObject::Create("PlayFabManager")->AddComponent<orvistar::PlayFabManager>();
        });
    }
    orvistar::platform::RelayClient& Relay(int i) {
        return devices[i].On(
            []() -> orvistar::platform::RelayClient& { return orvistar::platform::RelayClientOfRuntime(); });
    }
    orvistar::PlayFabManager* Manager(int i) {
        return devices[i].On([] { return orvistar::PlayFabManager::Instance(); });
    }
    template <class F>
    decltype(auto) On(int i, F&& f) {
        return devices[i].On(std::forward<F>(f));
    }
    bool networked() const { return !hub; }
    void Settle(int frames = 4) { RunFrames(frames, testsupport::Harness::kFrame); }
    // Settles; over a network then goes on (at most `seconds` of real time)
    // until `done` holds. The hub answers within the frames.
    bool SettleUntil(const std::function<bool()>& done, int frames = 4, double seconds = 15) {
        Settle(frames);
        if (!networked()) return done();
        const auto end = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
        while (!done()) {
            if (std::chrono::steady_clock::now() > end) return false;
            RunFrames(1, testsupport::Harness::kFrame);
        }
        return true;
    }
    void RunFor(double seconds, double dt = testsupport::Harness::kFrame) {
        if (!networked()) return devices.RunFor(seconds, dt);
        RunFrames(static_cast<int>(seconds / dt + 0.5), dt);
    }
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 10000,
                  double dt = testsupport::Harness::kFrame) {
        if (!networked()) return devices.RunUntil(condition, maxFrames, dt);
        for (int i = 0; i < maxFrames; ++i) {
            if (condition()) return true;
            RunFrames(1, dt);
        }
        return condition();
    }

    testsupport::Devices devices;
    std::shared_ptr<orvistar::platform::LocalRelayHub> hub;

private:
    void RunFrames(int frames, double dt) {
        for (int i = 0; i < frames; ++i) {
            devices.Step(dt);
            if (networked()) std::this_thread::sleep_for(std::chrono::duration<double>(transport_.realSecondsPerFrame));
        }
    }

    Transport transport_;
};

}  // namespace relaytest
