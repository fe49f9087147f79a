/*
 * Sets up matchmaking tests that run the client against a local room server and canned HTTP
 * replies. SetUp registers the scenes, stores the sign-in and contest choices, hooks the search
 * events and then creates the network manager. Tests route a charge reply, queue a join outcome
 * and start the flow; stepping the harness carries it on, and the outcome is read from the
 * recorded event strings, the loaded scenes, the attached rooms and the stored keys.
 */
#pragma once
// A signed-in player with a Ludo contest chosen, the room-server client, a
// LocalRoomServer and the fake back-end, with every search event recorded.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/fake_client.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "platform/local_room_server.h"
#include "tests/support/harness.h"

namespace orvistar::testing {

using engine::Prefs;
using platform::JoinOutcome;
using platform::LocalRoomServer;
using platform::ServerRoom;

// The extra text is pasted in raw after a comma, so it must hold at least one JSON member and no
// outer braces; an empty string would leave a trailing comma and break the JSON.
inline std::string ChargeBody(std::string notice = "Coins Updated", std::string ticket = "T-1",
                              std::string extra = R"("serverTime":1000,"searchDeadline":0)") {
    return R"({"notice":")" + notice + R"(","totalcoin":"90","wincoin":"0","matchId":"M-1","matchTicket":")" + ticket +
           R"(",)" + extra + "}";
}

class RoomClientTest : public ::testing::Test {
protected:
    // Declared first so that it outlives the runtime's event lists.
    std::vector<std::string> events;
    testsupport::Harness h;
    engine::LogCapture logs;
    std::shared_ptr<LocalRoomServer> server = LocalRoomServer::Install();
    ColyseusNetworkManager* net = nullptr;
    std::vector<std::string> scenesLoaded;
    std::vector<colyseus::LudoRoomPtr> attached;

    void SetUp() override {
        engine::SceneManager::RegisterScene("Home", [] {});
        engine::SceneManager::RegisterScene("LudoGame", [] {});
        engine::SceneManager::sceneLoaded().Add([this](engine::Scene& s) { scenesLoaded.push_back(s.name()); });
        h.LoadScene("Home");
        // Drops the record of the Home load above, so that a test sees just the scenes loaded by
        // what it does itself.
        scenesLoaded.clear();

        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "P-7");
        Prefs::SetInt("IS_LUDO_CLASSIC", 1);
        auto& game = GameManager::Instance();
        game.type = MyGameType::TwoPlayer;
        game.payoutCoins = 10;
        game.requiredPlayers = 2;
        game.totalTurnCount = 12;
        game.classicLudoMode = true;
        game.isSkillMode = false;

        // Seconds left are rounded up, so 4.2 is recorded as "tick 5" and several ticks may carry
        // the same text.
        ColyseusNetworkManager::OnSearchTick().Add(
            [this](float left) { events.push_back("tick " + std::to_string(static_cast<int>(std::ceil(left)))); });
        ColyseusNetworkManager::OnSearchEnded().Add([this] { events.push_back("ended"); });
        ColyseusNetworkManager::OnSearchFailed().Add([this](std::string r) { events.push_back("failed " + r); });
        ColyseusNetworkManager::SetAdapterAttach([this](const colyseus::LudoRoomPtr& r) { attached.push_back(r); });
        net = ColyseusNetworkManager::Ensure();
    }

    void RouteCharge(std::string body) {
        h.http().Route("POST", "api/join/game", engine::http::Reply::Ok(std::move(body)));
    }

    // Starts a search whose charge is accepted and whose join is held in
    // the waiting phase; steps until the room is joined.
    ServerRoom* SearchIntoWaitingRoom() {
        // The charge reply and the join outcome must both be in place before the flow starts,
        // since the search uses them as it runs.
        RouteCharge(ChargeBody());
        server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
        net->StartColyseusMatchFlow();
        // An EXPECT, because ASSERT cannot be used in a function that returns a value. After a
        // time-out the helper still returns the server's last room.
        EXPECT_TRUE(h.RunUntil([&] { return net->LudoRoom != nullptr; }, 60));
        return server->LastRoom();
    }

    int Count(const std::string& event) const {
        return static_cast<int>(std::count(events.begin(), events.end(), event));
    }
    // Keeps the order of the remaining events. The search is anchored at position 0, so "tick"
    // drops "tick 5" but would keep an event that has the word further on.
    std::vector<std::string> Without(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& e : events)
            if (e.rfind(prefix, 0) != 0) out.push_back(e);
        return out;
    }
    // True when all four keys are absent; a single one left behind makes it false.
    static bool SessionKeysGone() {
        return !Prefs::HasKey(ColyseusMode::PrefsReconnectRoom) && !Prefs::HasKey(ColyseusMode::PrefsReconnectToken) &&
               !Prefs::HasKey(ColyseusMode::PrefsMatchTicket) && !Prefs::HasKey(ColyseusMode::PrefsMatchId);
    }
    int ChargeRequests() { return h.http().Count("POST", "api/join/game"); }
};

}  // namespace orvistar::testing
