#pragma once
// A carrom match on two devices (or one device against the bot) on one
// LocalRelayHub: both join one room, the master loads scene "carrom" and
// the other device follows through scene sync.
#include <memory>
#include <string>

#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/enemy_striker_controller.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/carrom/striker_controller.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/relay_protocol.h"
#include "app/scenes/carrom_scene.h"
#include "engine/core/log.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/camera.h"
#include "tests/support/relay_devices.h"

namespace carromtest {

using orvistar::GameManagerZudezev;
using orvistar::StrikerController;
using orvistar::platform::RelayValue;

class CarromMatch {
public:
    // Two human devices, or one device in a bot room when `bot`.
    static constexpr const char* kFeeCharged = R"({"notice":"Coin Updated","totalcoin":"90","wincoin":"40"})";

    // `feeReply`: the back-end's answer to the entry fee, on every device;
    // `roomFlow`: every device runs the room's match flow, as the app does;
    // `transport`: how the devices reach their relay service (the hub by default).
    explicit CarromMatch(bool bot = false, bool firstLaunch = false, std::string feeReply = kFeeCharged,
                         bool roomFlow = false, relaytest::Transport transport = {})
        : d(bot ? 1 : 2, std::move(transport)) {
        const int n = bot ? 1 : 2;
        const char* ids[] = {"alice", "bob"};
        const char* names[] = {"Alice", "Bob"};
        for (int i = 0; i < n; ++i) {
            d.Wake(i, ids[i], names[i]);
            auto& http = d.devices[i].http();
            http.Route("POST", "api/join/game", engine::http::Reply::Ok(feeReply));
            http.Route("POST", "api/gameplay/status",
                       engine::http::Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"300"})"));
            http.Route("POST", "api/player/playerhistory", engine::http::Reply::Ok("{}"));
            d.On(i, [&, i] {
                if (!firstLaunch) engine::Prefs::SetInt("FirstTimeLaunch", 1);
                engine::SceneManager::RegisterScene("carrom", [this, i] { scene[i] = orvistar::BuildCarromScene(); });
            });
        }
        log = std::make_unique<engine::LogCapture>();
        d.SettleUntil([&] {
            for (int i = 0; i < n; ++i)
                if (!d.Relay(i).IsConnectedAndReady()) return false;
            return true;
        });
        const std::string key = orvistar::relay::MatchKey(orvistar::MyGameType::TwoPlayer, 10, true, false);
        for (int i = 0; i < n; ++i) {
            auto options = orvistar::relay::RandomRoomOptions(2, key, 10, 18, 0);
            if (bot) options.customRoomProperties[orvistar::relay::room_key::kMatchMode] = RelayValue("bot");
            d.Relay(i).SetAutomaticallySyncScene(true);
            d.Relay(i).JoinRandomOrCreateRoom({{orvistar::relay::room_key::kMatchKey, RelayValue(key)}}, 2, "",
                                              options);
            d.SettleUntil([&] {
                return d.Relay(i).InRoom() && d.Relay(0).CurrentRoom() &&
                       d.Relay(0).CurrentRoom()->playerCount() == i + 1;
            });
        }
        // What the relay client keeps for a rejoin once the match starts.
        for (int i = 0; i < n; ++i)
            d.On(i, [] {
                engine::Prefs::SetInt(orvistar::relay::pref::kInMatch, 1);
                engine::Prefs::SetString(orvistar::relay::pref::kLastRoom,
                                         orvistar::carrom::Relay().CurrentRoom()->name);
                engine::Prefs::SetString(orvistar::relay::pref::kLastGameScene, "carrom");
            });
        // Added once the room is full, as after a started match.
        if (roomFlow)
            for (int i = 0; i < n; ++i)
                d.On(i, [] {
                    auto& gm = orvistar::GameManager::Instance();
                    gm.isSkillMode = true;
                    gm.requiredPlayers = 2;
                    gm.matchStarted = true;
                    engine::GameObject::Create("MatchState")->AddComponent<orvistar::MatchStateManager>();
                });
        d.On(0, [] { orvistar::carrom::Relay().LoadLevel("carrom"); });
        d.SettleUntil(
            [&] {
                for (int i = 0; i < n; ++i)
                    if (!Gm(i)) return false;
                return true;
            },
            12);
    }

    GameManagerZudezev* Gm(int i) {
        return d.On(i, [] { return GameManagerZudezev::Instance(); });
    }
    orvistar::BoardScript::State& Board(int i) {
        return d.On(i, []() -> orvistar::BoardScript::State& { return orvistar::BoardScript::S(); });
    }
    // The log is the process's, shared by the devices.
    engine::LogCapture& Log(int = 0) { return *log; }
    // The app of device i goes to the background (true) or returns.
    void Background(int i, bool paused) {
        d.On(i, [&] { engine::Runtime::Current().engine().SetApplicationPause(paused); });
        Frames(2);
    }
    void Frames(int n = 1) { d.Settle(n); }
    void RunFor(double seconds) { d.RunFor(seconds); }

    // The striker's centre in device i's screen pixels.
    engine::Vector2 StrikerOnScreen(int i) {
        return d.On(i, [&] { return engine::Camera::main()->WorldToScreenPoint(scene[i].striker->rb->position()); });
    }
    // A press on the striker dragged by `drag` screen pixels and released.
    void Drag(int i, engine::Vector2 drag, engine::Vector2 startOffset = {}) {
        engine::Vector2 at = StrikerOnScreen(i) + startOffset;
        d.On(i, [&] { engine::input::Inject::PointerDown(at); });
        Frames(1);
        d.On(i, [&] { engine::input::Inject::PointerMove(at + drag * 0.5f); });
        Frames(1);
        d.On(i, [&] { engine::input::Inject::PointerMove(at + drag); });
        Frames(1);
        d.On(i, [&] { engine::input::Inject::PointerUp(at + drag); });
        Frames(2);
    }
    // Moves device i's baseline slider (its own screen's value).
    void Slide(int i, float value) {
        d.On(i, [&] { scene[i].controller->slider->SetValue(value); });
        Frames(2);
    }

    relaytest::RelayDevices d;
    orvistar::CarromSceneObjects scene[2];
    std::unique_ptr<engine::LogCapture> log;
};

}  // namespace carromtest
