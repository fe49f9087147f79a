#pragma once
// Hand-cricket devices of one test: each a whole app whose page holds the
// hand-cricket window, lobby and match screen, with its relay client and
// room flow (PlayFabManager, MatchStateManager) on one LocalRelayHub and a
// back-end that charges and credits. Steps are coarse
// (0.05 s) so a whole match runs in a few thousand frames.
#include <string>
#include <vector>

#include "app/cricket/hand_cricket_controller.h"
#include "app/ludo/game_manager.h"
#include "app/relay/match_state_manager.h"
#include "app/scenes/hand_cricket_window.h"
#include "app/uikit/builder_kit.h"
#include "engine/http/fake_client.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "tests/support/relay_devices.h"

namespace orvistar::crickettest {

using engine::http::Reply;

inline constexpr double kStep = 0.05;
inline const char* kCharged = R"({"notice":"Coin Updated","totalcoin":"90"})";
inline const char* kCredited = R"({"notice":"User Win Status Update","totalcoin":"108"})";

class CricketDevices {
public:
    explicit CricketDevices(int count, relaytest::Transport transport = {}) : d(count, std::move(transport)) {
        const char* ids[] = {"alice", "bob", "carol"};
        const char* names[] = {"Alice", "Bob", "Carol"};
        for (int i = 0; i < count; ++i) {
            d.Wake(i, ids[i], names[i]);
            d.On(i, [&, i] {
                engine::GameObject::Create("MatchState")->AddComponent<MatchStateManager>();
                engine::Prefs::SetString("JWT", std::string("jwt-") + ids[i]);
                engine::Prefs::SetInt("EN", 10);
                auto& gm = GameManager::Instance();
                gm.TotalCoins = 100;
                gm.previousprizepool = 18;
                gm.botsName = {OptionalText("Rohan")};
                auto page = kit::MakePortraitPage();
                auto* popup = kit::Box("LowBalance", page.page, 0, 0, 10, 10);
                popup->SetActive(false);
                objects.push_back(BuildHandCricket(page.page, popup));
                objects.back().controller->SeedBot(7 + i);
                auto& http = d.devices[i].http();
                http.Route("POST", "api/join/handgame", Reply::Ok(kCharged));
                http.Route("POST", "api/gameplay/handstatus", Reply::Ok(kCredited));
                http.Route("POST", "api/player/playerhistory", Reply::Ok("{}"));
                http.Route("POST", "api/player/updateleaguepoint", Reply::Ok("{}"));
                http.Route("POST", "api/player/updateleaguepointbot", Reply::Ok("{}"));
            });
        }
        d.Settle();
    }

    HandCricketController& C(int i) { return *objects.at(static_cast<size_t>(i)).controller; }
    engine::http::FakeClient& Http(int i) { return d.devices[i].http(); }
    template <class F>
    decltype(auto) On(int i, F&& f) {
        return d.On(i, std::forward<F>(f));
    }
    bool RunUntil(const std::function<bool()>& condition, int maxFrames = 20000) {
        return d.RunUntil(condition, maxFrames, kStep);
    }
    void RunFor(double seconds) { d.RunFor(seconds, kStep); }

    // Both devices search; the second one is matched into the first one's room.
    void MatchTwo() {
        On(0, [&] { C(0).StartGame(); });
        d.SettleUntil([&] { return d.Relay(0).InRoom(); });
        On(1, [&] { C(1).StartGame(); });
        d.SettleUntil(
            [&] {
                return d.Relay(1).InRoom() && d.Relay(0).CurrentRoom() && d.Relay(0).CurrentRoom()->playerCount() == 2;
            },
            8);
    }

    // Plays the next ball: each device picks (0: no pick) once the ball runs
    // on both, then the master's timer ends it.
    bool PlayBall(int pick0, int pick1) {
        const int next = C(0).ballNumber() + 1;
        if (!RunUntil([&] { return C(0).ballOpen() && C(1).ballOpen() && C(0).ballNumber() == next; })) return false;
        if (pick0) On(0, [&] { C(0).Selectrun(pick0); });
        if (pick1) On(1, [&] { C(1).Selectrun(pick1); });
        return RunUntil([&] { return !C(0).ballOpen() && !C(1).ballOpen(); });
    }

    relaytest::RelayDevices d;
    std::vector<HandCricketObjects> objects;
};

// Field `name` of a recorded form; "<absent>" when it was not sent.
inline std::string Field(const engine::http::Request& request, const std::string& name) {
    return request.Field(name).value_or("<absent>");
}

// The first text at or under a row's part; "<none>" without one.
inline std::string TextAt(engine::GameObject* go) {
    auto* t = go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
    return t ? t->text() : "<none>";
}
inline engine::GameObject* Child(engine::GameObject* go, int i) {
    return go && i < go->childCount() ? go->GetChild(i) : nullptr;
}

inline std::string Header(const engine::http::Request& request, const std::string& name) {
    return request.Header(name);
}

}  // namespace orvistar::crickettest
