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
#include <memory>
#include <string>

#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "platform/local_relay_hub.h"
#include "tests/support/harness.h"

namespace relaytest {

class RelayDevices {
public:
    explicit RelayDevices(int count) : devices(count) {
        hub = devices[0].On([] { return orvistar::platform::LocalRelayHub::Create(); });
        for (int i = 0; i < count; ++i)
            devices[i].On([&] {
                hub->Install();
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
        return devices[i].On([]() -> orvistar::platform::RelayClient& { return orvistar::platform::RelayClientOfRuntime(); });
    }
    orvistar::PlayFabManager* Manager(int i) {
        return devices[i].On([] { return orvistar::PlayFabManager::Instance(); });
    }
    template <class F>
    decltype(auto) On(int i, F&& f) {
        return devices[i].On(std::forward<F>(f));
    }
    void Settle(int frames = 4) { devices.Frames(frames); }

    testsupport::Devices devices;
    std::shared_ptr<orvistar::platform::LocalRelayHub> hub;
};

}  // namespace relaytest
