// The relay over loopback: two devices in one relay room on the multiplayer
// server (a node process), each with the network relay client.
// BM_RelayEventRoundTrip: device 0 raises an event to device 1, which
// answers with one back; each iteration is that round trip, from the raise
// to device 0's handler. Reports p50 and p99 in milliseconds.
// BM_RelayBoardSyncStream: the master sends the carrom board sync (the
// controller's "SyncBoard" call: 19 coins' positions, velocities and
// presence, the striker's position and velocity) 20 times a second, as a
// match does; reports the bytes per second the other device receives (the
// call's argument text as the server forwards it) and how late calls arrive.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include "app/carrom/carrom_net.h"
#include "app/relay/relay_protocol.h"
#include "engine/http/curl_client.h"
#include "platform/net/network_relay_client.h"
#include "platform/net/relay_codec.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/harness.h"

namespace {

using namespace orvistar::platform;
using orvistar::integration::PumpUntil;
using Clock = std::chrono::steady_clock;

struct Listener : RelayCallbacks {
    std::vector<RelayEvent> events;
    std::vector<Clock::time_point> arrivals;
    void OnEvent(const RelayEvent& e) override {
        events.push_back(e);
        arrivals.push_back(Clock::now());
    }
};

// Two devices seated in room "bench"; false when the server or the room failed.
struct Pair {
    orvistar::integration::ServerProcess server{{}, {}};
    testsupport::Devices d{2};
    Listener listeners[2];

    RelayClient& C(int i) {
        return d[i].On([]() -> RelayClient& { return RelayClientOfRuntime(); });
    }
    bool Seat() {
        if (!server.ok()) return false;
        for (int i = 0; i < 2; ++i)
            d[i].On([&, i] {
                engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
                net::NetworkRelayService::Install(server.endpoint(), orvistar::integration::SignedInRelayOptions());
                RelayClientOfRuntime().SetUserId("bench-" + std::to_string(i));
                RelayClientOfRuntime().AddCallbackTarget(&listeners[i]);
                RelayClientOfRuntime().Connect();
            });
        if (!PumpUntil(
                d, [&] { return C(0).IsConnectedAndReady() && C(1).IsConnectedAndReady(); }, 10))
            return false;
        RelayRoomOptions options;
        options.maxPlayers = 2;
        C(0).CreateRoom("bench", options);
        if (!PumpUntil(
                d, [&] { return C(0).InRoom(); }, 10))
            return false;
        C(1).JoinRoom("bench");
        return PumpUntil(
            d, [&] { return C(1).InRoom() && C(0).CurrentRoom()->playerCount() == 2; }, 10);
    }
    ~Pair() {
        for (int i = 0; i < 2; ++i) d[i].On([&, i] { RelayClientOfRuntime().RemoveCallbackTarget(&listeners[i]); });
    }
};

double Percentile(std::vector<double> v, double q) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())))];
}

void BM_RelayEventRoundTrip(benchmark::State& state) {
    Pair pair;
    if (!pair.Seat()) return state.SkipWithError("the relay room was not joined");
    const RelayEventOptions toOthers{RelayReceivers::Others, {}, true};
    std::vector<double> rtts;
    for (auto _ : state) {
        const size_t back = pair.listeners[0].events.size();
        const size_t there = pair.listeners[1].events.size();
        const auto sent = Clock::now();
        pair.C(0).RaiseEvent(1, RelayValue(static_cast<std::int32_t>(rtts.size())), toOthers);
        bool answered = false;
        // Device 1 answers from its frame, as an app's handler would.
        if (!PumpUntil(
                pair.d,
                [&] {
                    if (!answered && pair.listeners[1].events.size() > there) {
                        answered = true;
                        pair.C(1).RaiseEvent(2, pair.listeners[1].events.back().content, toOthers);
                    }
                    return pair.listeners[0].events.size() > back;
                },
                10))
            return state.SkipWithError("the event was not answered");
        rtts.push_back(std::chrono::duration<double>(pair.listeners[0].arrivals.back() - sent).count());
        state.SetIterationTime(rtts.back());
    }
    state.counters["p50_ms"] = Percentile(rtts, 0.5) * 1000;
    state.counters["p99_ms"] = Percentile(rtts, 0.99) * 1000;
}
BENCHMARK(BM_RelayEventRoundTrip)->Iterations(300)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_RelayBoardSyncStream(benchmark::State& state) {
    Pair pair;
    if (!pair.Seat()) return state.SkipWithError("the relay room was not joined");
    constexpr int kCoins = 19;
    constexpr double kInterval = 0.05;
    std::vector<Clock::time_point> arrivals;
    size_t bytes = 0;
    auto view = pair.d[1].On([&] {
        return RelayClientOfRuntime().RegisterView(orvistar::carrom::kControllerView, [&](const RelayRpc& call) {
            arrivals.push_back(Clock::now());
            bytes += net::EncodeRelayValue(RelayValue(call.args)).size();
        });
    });
    std::vector<double> lateness;
    double seconds = 0;
    for (auto _ : state) {
        const auto start = Clock::now();
        const size_t before = arrivals.size();
        std::vector<Clock::time_point> sentAt;
        for (int tick = 0; tick < 20; ++tick) {  // one second of a shot in flight
            std::vector<engine::Vector2> positions, velocities;
            std::vector<bool> active;
            for (int k = 0; k < kCoins; ++k) {
                positions.push_back({0.123f * k + 0.001f * tick, -0.456f * k});
                velocities.push_back({1.5f - 0.07f * tick, 0.25f * k});
                active.push_back(k % 5 != 0);
            }
            sentAt.push_back(Clock::now());
            pair.C(0).Rpc(orvistar::carrom::kControllerView, orvistar::relay::rpc::kSyncBoard, RpcTarget::Others,
                          {RelayValue(positions), RelayValue(velocities), RelayValue(active),
                           RelayValue(engine::Vector2{0.1f * tick, -3.2f}), RelayValue(engine::Vector2{2.0f, 7.5f})});
            const auto next = start + std::chrono::duration<double>(kInterval * (tick + 1));
            PumpUntil(
                pair.d, [&] { return Clock::now() >= next; }, kInterval * 2);
        }
        if (!PumpUntil(
                pair.d, [&] { return arrivals.size() >= before + sentAt.size(); }, 10))
            return state.SkipWithError("board syncs were lost");
        for (size_t k = 0; k < sentAt.size(); ++k)
            lateness.push_back(std::chrono::duration<double>(arrivals[before + k] - sentAt[k]).count());
        const double took = std::chrono::duration<double>(Clock::now() - start).count();
        seconds += took;
        state.SetIterationTime(took);
    }
    state.counters["bytes_per_s"] = seconds > 0 ? static_cast<double>(bytes) / seconds : 0;
    state.counters["p99_late_ms"] = Percentile(lateness, 0.99) * 1000;
    pair.d[1].On([&] { view.Reset(); });
}
BENCHMARK(BM_RelayBoardSyncStream)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
