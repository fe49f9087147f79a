#pragma once
// Devices that search, match and play relay rooms with the real relay
// client and room flow: each has a PlayFabManager and a MatchStateManager,
// the scenes "carrom" and "LudoGame", a back-end that answers the player
// details and the win report, and, once a carrom scene loads, a carrom
// match that records what the room asks of it and claims its own win report
// the way a game does.
#include <algorithm>
#include <string>
#include <vector>

#include "app/ludo/game_manager.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_event_gate.h"
#include "app/relay/relay_match_ports.h"
#include "app/relay/relay_protocol.h"
#include "engine/http/fake_client.h"
#include "tests/support/relay_devices.h"

namespace relaytest {

class RecordingCarromMatch : public engine::Component, public orvistar::ICarromMatchPort {
public:
    struct Forced {
        int winner, loser;
        std::string reason;
    };
    std::vector<Forced> forced;
    std::vector<std::pair<bool, std::string>> shown;
    int resumed = 0;
    int pictures = 0;
    int ownReports = 0;  // reports this game would have sent itself

    void Awake() override { orvistar::RegisterCarromMatch(this, this); }
    void ShowForcedResultPanel(int winner, int loser, const std::string& reason) override {
        forced.push_back({winner, loser, reason});
        // A game's own result path claims the report before it sends one.
        const auto* room = orvistar::platform::RelayClientOfRuntime().CurrentRoom();
        if (room && winner == orvistar::platform::RelayClientOfRuntime().LocalPlayer().actorNumber &&
            orvistar::relay::ClaimWinReport(room->name))
            ++ownReports;
    }
    void ShowMatchResultPanel(bool won, const std::string& message) override { shown.emplace_back(won, message); }
    void RefreshPlayerImages() override { ++pictures; }
    orvistar::platform::RelayValue BuildMatchStateSnapshot() override {
        return orvistar::platform::RelayValue(orvistar::platform::RelayArray{2, "board"});
    }
    void ResumeAfterReconnect() override { ++resumed; }
    int ScorePlayer() const override { return 3; }
    int ScoreEnemy() const override { return 1; }
};

inline std::string Field(const engine::http::Request& r, std::string_view name) {
    for (const auto& [k, v] : r.form)
        if (k == name) return v;
    return "<absent>";
}

class MatchDevices {
public:
    explicit MatchDevices(int n) : d(n) {
        for (int i = 0; i < n; ++i)
            d.On(i, [] {
                engine::SceneManager::RegisterScene(
                    "carrom", [] { engine::GameObject::Create("CarromMatch")->AddComponent<RecordingCarromMatch>(); });
                engine::SceneManager::RegisterScene("LudoGame", [] {});
                engine::SceneManager::LoadScene("Home");
            });
        for (int i = 0; i < n; ++i) {
            Http(i).Route("POST", "api/gameplay/status",
                          engine::http::Reply::Ok("{\"notice\":\"User Win Status Update\"}"));
            Http(i).Route("POST", "api/player/details", engine::http::Reply::Status(404, "{}"));
        }
        d.Settle();
    }

    // Wakes device i's relay client and room flow, signed in as `pid`.
    void Wake(int i, const std::string& pid, const std::string& name) {
        d.Wake(i, pid, name);
        d.On(i, [] { engine::GameObject::Create("MatchState")->AddComponent<orvistar::MatchStateManager>(); });
    }
    // Alice on device 0 and Bob (or `second`) on device 1, each prepared for a two-seat search.
    void WakePair(bool carrom, const std::string& second = "bob") {
        Wake(0, "alice", "Alice");
        Wake(1, second, second == "bob" ? "Bob" : second);
        d.Settle();
        Prepare(0, carrom);
        Prepare(1, carrom);
    }
    // Sets up a search as the carrom contest list does.
    void Prepare(int i, bool carrom, int seats = 2, int fee = 10, int first = 18, float wait = 12) {
        d.On(i, [&] {
            auto& gm = orvistar::GameManager::Instance();
            gm.resetAllData();
            gm.type = seats == 2 ? orvistar::MyGameType::TwoPlayer : orvistar::MyGameType::FourPlayer;
            gm.requiredPlayers = seats;
            gm.isSkillMode = carrom;
            gm.payoutCoins = fee;
            gm.firstplaceprize = first;
            orvistar::MatchStateManager::Instance()->humanWaitTime = wait;
        });
    }
    void Search(int i) {
        d.On(i, [&] { d.Manager(i)->JoinRoomAndStartGame(); });
    }

    engine::http::FakeClient& Http(int i) { return d.devices[i].http(); }
    orvistar::GameManager& Game(int i) {
        return d.On(i, []() -> orvistar::GameManager& { return orvistar::GameManager::Instance(); });
    }
    orvistar::MatchStateManager* Flow(int i) {
        return d.On(i, [] { return orvistar::MatchStateManager::Instance(); });
    }
    RecordingCarromMatch* Carrom(int i) {
        return d.On(i, [] { return engine::FindObjectOfType<RecordingCarromMatch>(); });
    }
    std::string Scene(int i) {
        return d.On(i, [] { return engine::SceneManager::GetActiveScene().name(); });
    }
    int Pref(int i, const char* key) {
        return d.On(i, [key] { return engine::Prefs::GetInt(key, -1); });
    }
    std::string PrefText(int i, const char* key) {
        return d.On(i, [key] { return engine::Prefs::GetString(key, "<absent>"); });
    }
    std::vector<engine::http::Request> Reports(int i) { return Http(i).RequestsTo("api/gameplay/status"); }
    // Events of `code` that device i raised.
    std::vector<orvistar::platform::LocalRelayHub::Request> Raised(int i, orvistar::EnumPhoton code) {
        std::vector<orvistar::platform::LocalRelayHub::Request> out;
        for (const auto& r : d.hub->RequestsBy(i, orvistar::platform::LocalRelayHub::Kind::Event))
            if (r.code == orvistar::relay::Code(code)) out.push_back(r);
        return out;
    }

    RelayDevices d;
};

}  // namespace relaytest
