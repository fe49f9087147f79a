#pragma once
// Devices on one relay service for tests: a recorder of what each client is
// told, the backend a test runs against (the in-process hub, or the network
// relay and the real server) and three named clients on it.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/relay_client.h"
#include "tests/support/harness.h"

namespace relaytest {

using namespace orvistar::platform;

// Writes what a client is told as short lines.
struct Recorder : RelayCallbacks {
    std::vector<std::string> lines;
    std::vector<RelayEvent> events;
    void OnConnectedToMaster() override { lines.push_back("master server"); }
    void OnDisconnected(RelayDisconnectCause c) override {
        lines.push_back(std::string("disconnected ") + RelayDisconnectCauseName(c));
    }
    void OnJoinedLobby() override { lines.push_back("lobby"); }
    void OnCreatedRoom() override { lines.push_back("created"); }
    void OnJoinedRoom() override { lines.push_back("joined"); }
    void OnCreateRoomFailed(int code, const std::string& m) override {
        lines.push_back("create failed " + std::to_string(code) + " " + m);
    }
    void OnJoinRoomFailed(int code, const std::string& m) override {
        lines.push_back("join failed " + std::to_string(code) + " " + m);
    }
    void OnJoinRandomFailed(int code, const std::string& m) override {
        lines.push_back("random failed " + std::to_string(code) + " " + m);
    }
    void OnLeftRoom() override { lines.push_back("left room"); }
    void OnPlayerEnteredRoom(const RelayPlayer& p) override {
        lines.push_back("entered " + std::to_string(p.actorNumber));
    }
    void OnPlayerLeftRoom(const RelayPlayer& p) override {
        lines.push_back("gone " + std::to_string(p.actorNumber) + (p.isInactive ? " inactive" : " for good"));
    }
    void OnMasterClientSwitched(const RelayPlayer& p) override {
        lines.push_back("new master " + std::to_string(p.actorNumber));
    }
    void OnRoomPropertiesUpdate(const RelayProps& changed) override {
        lines.push_back("room props " + RelayValue(changed).ToString());
    }
    void OnPlayerPropertiesUpdate(const RelayPlayer& p, const RelayProps& changed) override {
        lines.push_back("player " + std::to_string(p.actorNumber) + " props " + RelayValue(changed).ToString());
    }
    void OnEvent(const RelayEvent& e) override {
        events.push_back(e);
        lines.push_back("event " + std::to_string(e.code) + " from " + std::to_string(e.sender));
    }
    bool Has(const std::string& line) const { return std::find(lines.begin(), lines.end(), line) != lines.end(); }
};

inline RelayRoomOptions Seats(int n, int playerTtlMs = 180000, int emptyTtlMs = 180000) {
    RelayRoomOptions o;
    o.maxPlayers = static_cast<std::uint8_t>(n);
    o.playerTtlMs = playerTtlMs;
    o.emptyRoomTtlMs = emptyTtlMs;
    return o;
}

// A relay service the table runs against.
class RelayBackend {
public:
    virtual ~RelayBackend() = default;
    // False (with a reason) when the service cannot run here.
    virtual bool Ready(std::string& why) { return (void)why, true; }
    // Installs the service on every device.
    virtual void Install(testsupport::Devices& devices) = 0;
    // Lets what was asked happen: frames, and for a real service until
    // `activity` stops changing.
    virtual void Settle(testsupport::Devices& devices, int frames, const std::function<size_t()>& activity) = 0;
    // Lets time pass: virtual for the hub, real for a network.
    virtual void RunFor(testsupport::Devices& devices, double seconds) = 0;
};

struct Backend {
    const char* name;
    std::function<std::unique_ptr<RelayBackend>(testsupport::Devices&)> make;
};
inline std::string BackendName(const ::testing::TestParamInfo<Backend>& info) { return info.param.name; }

// Three devices on one relay service, each client named and heard by a
// recorder.
class RelayClients {
public:
    static constexpr int kCount = 3;
    RelayClients() : devices(kCount), recorders(kCount) {}

    // Installs the service; false, with the reason, when it cannot run here.
    bool Start(std::unique_ptr<RelayBackend> service, std::string& why) {
        backend = std::move(service);
        if (!backend->Ready(why)) return false;
        backend->Install(devices);
        for (int i = 0; i < kCount; ++i)
            devices[i].On([&, i] {
                auto& c = RelayClientOfRuntime();
                c.SetUserId("u" + std::to_string(i));
                c.SetNickName("n" + std::to_string(i));
                c.AddCallbackTarget(&recorders[static_cast<size_t>(i)]);
            });
        started_ = true;
        return true;
    }
    void Stop() {
        if (!started_) return;
        for (int i = 0; i < kCount; ++i)
            devices[i].On([&, i] { RelayClientOfRuntime().RemoveCallbackTarget(&recorders[static_cast<size_t>(i)]); });
    }

    RelayClient& C(int i) {
        return devices[i].On([]() -> RelayClient& { return RelayClientOfRuntime(); });
    }
    Recorder& R(int i) { return recorders[static_cast<size_t>(i)]; }
    // Changes whenever a client hears something, and on every look while a
    // client waits for an answer.
    size_t Activity() {
        size_t n = calls;
        for (const auto& r : recorders) n += r.lines.size() * 2 + r.events.size();
        for (int i = 0; i < kCount; ++i) {
            const auto state = C(i).State();
            if (state == RelayClientState::Connecting || state == RelayClientState::JoiningLobby ||
                state == RelayClientState::Joining || state == RelayClientState::Leaving ||
                state == RelayClientState::Disconnecting)
                n += ++waiting_ * 1000003;
        }
        return n;
    }
    void Settle(int frames = 3) {
        backend->Settle(devices, frames, [this] { return Activity(); });
    }
    void RunFor(double seconds) { backend->RunFor(devices, seconds); }
    // Over a network a loaded machine can need more than one settle to
    // connect; the hub is done after the first.
    void ConnectAll() {
        for (int i = 0; i < devices.size(); ++i) C(i).Connect();
        Settle();
        for (int tries = 0; tries < 60 && AnyConnecting(); ++tries) Settle();
    }
    bool AnyConnecting() {
        for (int i = 0; i < kCount; ++i) {
            const auto state = C(i).State();
            if (state == RelayClientState::Connecting || state == RelayClientState::JoiningLobby) return true;
        }
        return false;
    }
    // Device 0 creates "r" with `options`, the others join it, in order.
    void SeatAll(RelayRoomOptions options = Seats(4)) {
        ConnectAll();
        ASSERT_TRUE(C(0).CreateRoom("r", options));
        Settle();
        for (int i = 1; i < devices.size(); ++i) {
            ASSERT_TRUE(C(i).JoinRoom("r"));
            Settle();
        }
        for (auto& r : recorders) r.lines.clear();
    }

    testsupport::Devices devices;
    std::unique_ptr<RelayBackend> backend;
    std::vector<Recorder> recorders;
    size_t calls = 0;  // remote calls run, for Activity
    size_t waiting_ = 0;
    bool started_ = false;
};

}  // namespace relaytest
