// Round trip of a roll request to its dice message over loopback: the
// network room client in this process, seated against a bot on the
// multiplayer server (a node process). Each iteration is one of the
// player's turns: the time from sending "roll" to the main thread handling
// the "dice_rolled" that answers it. Reports p50 and p99 in milliseconds
// (target p99: under 50 ms); a finished match is followed by a new one.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "engine/http/curl_client.h"
#include "platform/net/network_room_client.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/harness.h"

namespace {

using orvistar::integration::PumpUntil;
using orvistar::platform::RoomFields;
using orvistar::platform::RoomPtr;
using Clock = std::chrono::steady_clock;

// One seat in a Classic room against one bot; moves the first pawn offered.
struct Seat {
    // The device of d that the client runs on, set once before the first Join.
    testsupport::Harness* device = nullptr;
    std::shared_ptr<orvistar::platform::RoomClient> client;
    RoomPtr room;
    // The results of the OnMessage calls in Attach. The handlers hold this, so they are cleared
    // before the room is let go, both in Join and at the end of the benchmark.
    std::vector<orvistar::platform::Removal> removals;
    bool myTurn = false;
    bool finished = false;
    bool awaitingDice = false;
    Clock::time_point sentAt;
    // Seconds from roll to dice, one entry per answered roll. Attach leaves it alone, so the
    // samples of successive matches add up to one set.
    std::vector<double> latencies;

    // Index of the first seat that is not a bot: seats of [bot, player] give 1. Returns -1 with no
    // room, no state yet, or bots alone, which Join reads as not seated yet.
    int Me() const {
        const auto state = room ? room->State() : nullptr;
        if (!state) return -1;
        const auto& seats = (*state)["seats"];
        for (size_t i = 0; i < seats.size(); ++i)
            if (!seats[i]["isBot"].AsBool()) return static_cast<int>(i);
        return -1;
    }

    void Attach(RoomPtr r) {
        room = std::move(r);
        // A new match must not inherit the turn or the finished flag of the last one, or the main
        // loop would roll or rejoin at once.
        myTurn = finished = awaitingDice = false;
        removals.clear();
        removals.push_back(room->OnMessage(
            "match_started", [this](const engine::json::Value& p) { myTurn = p["turn"].AsInt() == Me(); }));
        removals.push_back(room->OnMessage(
            "turn_advanced", [this](const engine::json::Value& p) { myTurn = p["seat"].AsInt() == Me(); }));
        removals.push_back(room->OnMessage("dice_rolled", [this](const engine::json::Value& p) {
            // A roll by the other seat, or one that this client is not waiting for, must not end
            // the measurement.
            if (p["seat"].AsInt() != Me() || !awaitingDice) return;
            awaitingDice = false;
            // The clock is read before the move is sent, so the sample holds the roll alone. The
            // longer vector is also the signal the main loop waits for.
            latencies.push_back(std::chrono::duration<double>(Clock::now() - sentAt).count());
            // Cleared here so that the next iteration waits for a message that names this seat
            // again, instead of rolling in the middle of this turn.
            myTurn = false;
            if (p["movable"].size() > 0) room->Send("move", {{"pawn", p["movable"][0].AsInt()}});
        }));
        removals.push_back(room->OnMessage("match_finished", [this](const engine::json::Value&) { finished = true; }));
    }
};

RoomFields JoinOptions() {
    return {{"jwt", std::string("access-token")},
            {"matchKey", std::string("TwoPlayer10Ludoclassic")},
            {"variant", std::string("classic")},
            {"maxPlayers", 2},
            {"entryFee", 10},
            {"totalTurns", 1000},
            {"matchTicket", std::string("ticket-a")},
            {"forceBot", true}};
}

// Used for the first room and again after each finished match. True once the room is attached, has
// a state and shows the player's seat; false if PumpUntil gives up first.
bool Join(testsupport::Devices& d, Seat& seat) {
    // The old room goes first. Left in place, it would meet the condition of the wait below before
    // the new join had completed.
    d[0].On([&] {
        if (seat.room) {
            seat.removals.clear();
            seat.room.reset();
        }
    });
    auto task = d[0].On([&] { return seat.client->JoinOrCreate("ludo", JoinOptions()); });
    // A failed join attaches nothing, so seat.room stays empty and the wait below runs out.
    task.OnCompleted([&seat, task] {
        if (task.IsCompletedSuccessfully()) seat.Attach(task.Result());
    });
    return PumpUntil(
        d, [&] { return seat.room && seat.room->State() && seat.Me() >= 0; }, 20);
}

// Takes a copy because it sorts; the caller's samples keep their order of arrival.
double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    // With 300 samples, q = 0.50 picks index 150 and q = 0.99 picks index 297. The cap keeps q = 1
    // inside the vector.
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_RollToDice(benchmark::State& state) {
    orvistar::integration::ServerProcess server({{"ticket-a", "alice"}}, {{"BOT_DELAY_MS", "1"},
                                                                          {"NO_MOVE_DELAY_MS", "1"},
                                                                          {"TURN_SECONDS", "30"},
                                                                          {"SEARCH_SECONDS", "60"},
                                                                          {"RECONNECT_SECONDS", "10"}});
    if (!server.ok()) return state.SkipWithError("the multiplayer server did not start");
    testsupport::Devices d(1);
    Seat seat;
    seat.device = &d[0];
    d[0].On([&] {
        engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
        orvistar::platform::net::NetworkRoomService::Install();
        seat.client = orvistar::platform::CreateRoomClient(server.endpoint());
        seat.client->SetAuthToken("access-token");
    });
    if (!Join(d, seat)) return state.SkipWithError("the room was not joined");

    for (auto _ : state) {
        // Waiting for the turn is not part of the result: with manual time, only the value given
        // to SetIterationTime counts.
        if (!PumpUntil(
                d, [&] { return seat.myTurn || seat.finished; }, 20))
            return state.SkipWithError("the player's turn never came");
        if (seat.finished) {
            if (!Join(d, seat)) return state.SkipWithError("the next room was not joined");
            if (!PumpUntil(
                    d, [&] { return seat.myTurn; }, 20))
                return state.SkipWithError("no turn in the next room");
        }
        // Taken before the roll is sent, so any growth beyond it is the answer to this roll.
        const size_t before = seat.latencies.size();
        d[0].On([&] {
            // Set before Send, since the dice handler drops a roll that arrives while this is
            // false.
            seat.awaitingDice = true;
            seat.sentAt = Clock::now();
            seat.room->Send("roll");
        });
        if (!PumpUntil(
                d, [&] { return seat.latencies.size() > before; }, 10))
            return state.SkipWithError("no dice answered the roll");
        state.SetIterationTime(seat.latencies.back());
    }
    state.counters["p50_ms"] = Percentile(seat.latencies, 0.50) * 1000;
    state.counters["p99_ms"] = Percentile(seat.latencies, 0.99) * 1000;
    state.counters["target_p99_ms"] = 50;
    // Handlers, room and client are released in that order on the device, while the device and the
    // server still exist.
    d[0].On([&] {
        seat.removals.clear();
        seat.room.reset();
        seat.client.reset();
    });
}
// The count is fixed because the library would otherwise choose it from the manual times, which
// leave out the waits for the bot and for new matches.
BENCHMARK(BM_RollToDice)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
