/*
 * Brings a number of simulated devices to the point where each is signed in, has its wallet ready
 * and sits in the relay lobby with Carrom switched on. The constructor does all of this: it sets
 * the replies, stores the sign-in, loads Home and then drives the devices together until the last
 * one is ready. Tests act afterwards through On, which runs code as one device; the other helpers
 * are built on it. The replies and the sign-in must precede the loading of Home, which depends on
 * both.
 */
#pragma once
// Devices that run the app's own Home scene and scene "carrom" on one relay
// hub, signed in as alice, bob, ...: nothing in the test makes a relay
// client or a room flow; Home does. The back-end answers each player's
// details with that player's name, the Carrom and Hand Cricket contest
// lists (one contest each, fee 10, first prize 18), the entry fees and the
// results.
#include <string>

#include <gtest/gtest.h>

#include "app/backend/game_modes_gate.h"
#include "app/lobby/init_home.h"
#include "app/ludo/game_manager.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/scenes/carrom_scene.h"
#include "app/scenes/home_scene.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/relay_devices.h"

namespace hometest {

using engine::http::Reply;

// Device i plays as kIds[i]. The names below run in the same order, so an entry added to one list
// needs its partner in the other.
inline const char* const kIds[] = {"alice", "bob", "carol", "dave"};
inline const char* const kNames[] = {"Alice", "Bob", "Carol", "Dave"};

// Gives an empty string for an unknown id, which the details route turns into a 404.
inline std::string NameOf(const std::string& id) {
    // The 4 is the length of both lists and has to grow with them.
    for (int i = 0; i < 4; ++i)
        if (id == kIds[i]) return kNames[i];
    return "";
}

class HomeDevices {
public:
    // n can be at most 4, as each device takes its player from kIds by index.
    explicit HomeDevices(int n) : d(n) {
        for (int i = 0; i < n; ++i) {
            auto& http = d.devices[i].http();
            // A function rather than a fixed reply, because the answer depends on the id in the
            // request: whichever device asks, it gets the name of the player it asked about.
            http.Route("POST", "api/player/details", [](const engine::http::Request& r) {
                const std::string id = r.Field("playerid").value_or("");
                const std::string name = NameOf(id);
                if (name.empty()) return Reply::Status(404, "{}");
                return Reply::Ok(R"({"status":true,"message":"All Details Fetched Successfully","playerdata":[)"
                                 R"({"playerid":")" +
                                 id + R"(","username":")" + name + R"(","playcoin":"100"}]})");
            });
            http.Route("POST", "api/player/getbots", Reply::Ok(R"({"bots":[]})"));
            http.Route("POST", "api/player/getludocontest",
                       Reply::Ok(R"({"status":true,"ludobidlist":[{"id":41,"entry_fee":"10",)"
                                 R"("first_prize":"18","second_prize":"0","game_type":"1"}]})"));
            // The coins add up across the replies: 100 at the start less the fee of 10 is 90, and
            // a first prize of 18 makes the 108 reported after a Hand Cricket win.
            http.Route("POST", "api/join/game",
                       Reply::Ok(R"({"notice":"Coin Updated","totalcoin":"90","wincoin":"40"})"));
            http.Route("POST", "api/gameplay/status", Reply::Ok(R"({"notice":"User Win Status Update"})"));
            http.Route("POST", "api/player/playerhistory", Reply::Ok("{}"));
            http.Route("POST", "api/player/getcricketcontest",
                       Reply::Ok(R"({"cricketbidlist":[{"entry_fee":"10","prize_pool":"18"}]})"));
            http.Route("POST", "api/join/handgame", Reply::Ok(R"({"notice":"Coin Updated","totalcoin":"90"})"));
            http.Route("POST", "api/gameplay/handstatus",
                       Reply::Ok(R"({"notice":"User Win Status Update","totalcoin":"108"})"));
            // The index is captured by value, and the stored keys are set as that device, so the
            // players do not overwrite one another.
            d.On(i, [i] {
                engine::Prefs::SetString("PID", kIds[i]);
                engine::Prefs::SetString("JWT", std::string("jwt-") + kIds[i]);
                engine::Prefs::SetInt("FirstTimeLaunch", 1);
                auto& engine = engine::Runtime::Current().engine();
                orvistar::RegisterHomeScene(engine);
                orvistar::RegisterCarromScene(engine);
                engine::SceneManager::LoadScene(orvistar::kHomeScene);
            });
        }
        // One device that is not ready makes the whole condition false, so the wait covers the
        // slowest.
        d.SettleUntil([&] {
            for (int i = 0; i < n; ++i)
                if (!d.On(i, [] {
                        // In the first rounds neither object may exist yet, so both are tested for
                        // null before their state is read.
                        auto* home = engine::FindObjectOfType<orvistar::InitHome>();
                        return home && home->IsWalletReady() && orvistar::PlayFabManager::Instance() &&
                               orvistar::PlayFabManager::Instance()->isInLobby;
                    }))
                    return false;
            return true;
        });
        for (int i = 0; i < n; ++i)
            d.On(i, [] {
                // Reads the current switches, changes one and applies the set, which leaves the
                // other game modes as they were.
                auto switches = orvistar::GameModesGate::Current();
                switches.carrom = true;  // off until the back-end says otherwise
                orvistar::GameModesGate::Apply(switches);
            });
    }

    // decltype(auto) passes a returned reference through as a reference; plain auto would turn it
    // into a copy.
    template <class F>
    decltype(auto) On(int i, F&& f) {
        return d.On(i, std::forward<F>(f));
    }
    std::string Scene(int i) {
        return On(i, [] { return engine::SceneManager::GetActiveScene().name(); });
    }
    orvistar::GameManager& Game(int i) {
        // The return type is spelled out because a lambda would otherwise return the manager by
        // value.
        return On(i, []() -> orvistar::GameManager& { return orvistar::GameManager::Instance(); });
    }
    // Taps a button found by the name of its object (active or not).
    void Tap(int i, const std::string& name) {
        // A failed ASSERT leaves just this lambda: the tap is skipped and the failure recorded,
        // but the calling test runs on.
        On(i, [&] {
            auto* go = engine::GameObject::FindIncludingInactive(name);
            ASSERT_NE(go, nullptr) << name;
            go->GetComponent<engine::Button>()->onClick.Invoke();
        });
    }

    relaytest::RelayDevices d;
    // Members are built before the constructor's body runs, so the capture is there by the time
    // Home loads.
    engine::LogCapture logs;
};

}  // namespace hometest
