// The relay's semantic table against the network relay client and the real
// server on loopback: every device with its own HTTP client and relay
// service, one server process per test.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "app/roomserver/join_options.h"
#include "engine/http/curl_client.h"
#include "engine/prefs/prefs.h"
#include "platform/net/network_relay_client.h"
#include "tests/integration/sandbox_backend.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/relay_semantics.h"
#include "tests/support/temp_dir.h"

namespace orvistar::integration {
namespace {

using relaytest::RelaySemantics;

class NetworkBackend final : public relaytest::RelayBackend {
public:
    explicit NetworkBackend(testsupport::Devices&) : server_({}, {}) {}

    bool Ready(std::string& why) override {
        if (!server_.ok()) why = "the server did not start";
        return server_.ok();
    }
    void Install(testsupport::Devices& devices) override {
        for (int i = 0; i < devices.size(); ++i)
            devices[i].On([&] {
                engine::http::SetClient(std::make_unique<engine::http::CurlClient>());
                platform::net::NetworkRelayService::Install(server_.endpoint(), SignedInRelayOptions());
            });
    }
    // Until nothing new has happened for a while: the server answers within
    // milliseconds on loopback, a busy machine may take longer.
    void Settle(testsupport::Devices& devices, int, const std::function<size_t()>& activity) override {
        using Clock = std::chrono::steady_clock;
        const auto start = Clock::now();
        auto lastChange = start;
        size_t last = activity();
        while (Clock::now() - start < std::chrono::seconds(8)) {
            devices.Step();
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            const size_t now = activity();
            if (now != last) last = now, lastChange = Clock::now();
            if (Clock::now() - lastChange > std::chrono::milliseconds(250)) break;
        }
    }
    void RunFor(testsupport::Devices& devices, double seconds) override {
        PumpUntil(
            devices, [] { return false; }, seconds);
    }

private:
    ServerProcess server_;
};

struct SignInCase {
    const char* what;
    std::string userId, storedToken;
    std::string connectedAs;  // "": refused
};

// One device per case connects to `server` with the stored access token as
// the app sends it; each ends connected as the expected player or refused.
void ExpectConnections(const ServerProcess& server, const std::vector<SignInCase>& cases) {
    std::vector<relaytest::Recorder> heard(cases.size());
    testsupport::Devices d(static_cast<int>(cases.size()));
    for (size_t i = 0; i < cases.size(); ++i)
        d[static_cast<int>(i)].On([&, i] {
            engine::Prefs::SetString("JWT", cases[i].storedToken);
            platform::net::NetworkRelayOptions options;
            options.http = std::make_shared<engine::http::CurlClient>();
            options.bearer = [] { return colyseus::JoinAccessToken(); };
            platform::net::NetworkRelayService::Install(server.endpoint(), options);
            auto& relay = platform::RelayClientOfRuntime();
            relay.SetUserId(cases[i].userId);
            relay.AddCallbackTarget(&heard[i]);
            relay.Connect();
        });
    auto state = [&](size_t i) {
        return d[static_cast<int>(i)].On([] { return platform::RelayClientOfRuntime().State(); });
    };
    ASSERT_TRUE(PumpUntil(
        d,
        [&] {
            for (size_t i = 0; i < cases.size(); ++i)
                if (state(i) == platform::RelayClientState::Connecting) return false;
            return true;
        },
        15));
    PumpUntil(
        d, [] { return false; }, 0.1);
    for (size_t i = 0; i < cases.size(); ++i) {
        const SignInCase& c = cases[i];
        d[static_cast<int>(i)].On([&] {
            auto& relay = platform::RelayClientOfRuntime();
            if (c.connectedAs.empty()) {
                EXPECT_EQ(heard[i].lines, std::vector<std::string>{"disconnected ConnectFailed"}) << c.what;
                EXPECT_FALSE(relay.IsConnected()) << c.what;
            } else {
                EXPECT_EQ(heard[i].lines, std::vector<std::string>{"master server"}) << c.what;
                EXPECT_EQ(relay.ConnectionUserId(), c.connectedAs) << c.what;
            }
            relay.RemoveCallbackTarget(&heard[i]);
        });
    }
}

// The server takes the user id from the bearer its back-end signs in: no
// bearer, a forged one or one claiming another player's id gets no
// connection, and a client that claims no id connects as the bearer's player.
TEST(NetworkRelaySignIn, OnlyThePlayerTheBearerSignsInConnects) {
    ServerProcess server({}, {});
    ASSERT_TRUE(server.ok());
    ExpectConnections(server, {
                                  {"no bearer", "alice", "", ""},
                                  {"a forged bearer", "alice", "forged", ""},
                                  {"another player's id", "bob", BearerOf("alice"), ""},
                                  {"its own id", "alice", BearerOf("alice"), "alice"},
                                  {"no id claimed", "", BearerOf("carol"), "carol"},
                              });
}

// The same against the sandbox back-end's own check and its access tokens.
TEST(NetworkRelaySignIn, TheSandboxsCheckSeatsTheSessionsPlayer) {
    SandboxBackEnd back("orvistar-sandbox-relay");
    ASSERT_TRUE(back.Start());
    auto& backend = back.server;
    ServerProcess server({}, {{"PLAYER_CHECK_URL", backend.BaseUrl() + "api/match/player"}});
    ASSERT_TRUE(server.ok());
    const std::string token = backend.IssueAccessToken(1001);
    std::string forged = token;
    forged[forged.find('.') + 3] ^= 1;
    ExpectConnections(server, {
                                  {"the session's player", "1001", token, "1001"},
                                  {"another player", "1002", token, ""},
                                  {"a forged token", "1001", forged, ""},
                              });
}

// The lobby is joined with the same sign-in as the relay routes: a device
// whose bearer the back-end no longer takes after it connected is refused
// the lobby (the server ends the connection), one whose bearer holds
// hears the room list.
TEST(NetworkRelaySignIn, OnlyASignedInPlayerJoinsTheLobby) {
    ServerProcess server({}, {});
    ASSERT_TRUE(server.ok());
    struct Case {
        const char* what;
        std::string bearerAtLobby;
        std::vector<std::string> heard;
    };
    const std::vector<Case> cases = {
        {"a bearer that still holds", BearerOf("alice"), {"master server", "lobby"}},
        {"a forged bearer", "forged", {"master server", "disconnected ByServer"}},
        {"no bearer", "", {"master server", "disconnected ByServer"}},
    };
    std::vector<relaytest::Recorder> heard(cases.size());
    std::vector<std::shared_ptr<std::string>> bearers;
    testsupport::Devices d(static_cast<int>(cases.size()));
    auto relay = [&](size_t i) -> platform::RelayClient& {
        return d[static_cast<int>(i)].On([]() -> platform::RelayClient& { return platform::RelayClientOfRuntime(); });
    };
    for (size_t i = 0; i < cases.size(); ++i) {
        auto bearer = bearers.emplace_back(std::make_shared<std::string>(BearerOf("alice")));
        d[static_cast<int>(i)].On([&, i, bearer] {
            platform::net::NetworkRelayOptions options;
            options.http = std::make_shared<engine::http::CurlClient>();
            options.bearer = [bearer] { return *bearer; };
            platform::net::NetworkRelayService::Install(server.endpoint(), options);
            auto& c = platform::RelayClientOfRuntime();
            c.SetUserId("alice");
            c.AddCallbackTarget(&heard[i]);
            c.Connect();
        });
    }
    auto all = [&](const std::function<bool(size_t)>& holds) {
        for (size_t i = 0; i < cases.size(); ++i)
            if (!holds(i)) return false;
        return true;
    };
    ASSERT_TRUE(PumpUntil(
        d, [&] { return all([&](size_t i) { return relay(i).IsConnectedAndReady(); }); }, 15));
    for (size_t i = 0; i < cases.size(); ++i) {
        *bearers[i] = cases[i].bearerAtLobby;
        ASSERT_TRUE(relay(i).JoinLobby()) << cases[i].what;
    }
    ASSERT_TRUE(PumpUntil(
        d, [&] { return all([&](size_t i) { return heard[i].lines.size() >= cases[i].heard.size(); }); }, 15));
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(heard[i].lines, cases[i].heard) << cases[i].what;
        EXPECT_EQ(relay(i).InLobby(), cases[i].heard.back() == "lobby") << cases[i].what;
        d[static_cast<int>(i)].On([&, i] { platform::RelayClientOfRuntime().RemoveCallbackTarget(&heard[i]); });
    }
}

// wss through a TLS listener with a certificate made for this test: a room
// is refused while the certificate is not trusted and carries events once it
// is. The relay routes go to the server directly; the room WebSockets cross
// the TLS listener.
TEST(NetworkRelayWss, RoomsWorkThroughATrustedCertificateAndFailOnAnUntrustedOne) {
    ServerProcess server({}, {});
    ASSERT_TRUE(server.ok());
    testsupport::ScopedTempDir dir("orvistar-tls");
    TlsFront tls(server.port(), dir.path());
    ASSERT_TRUE(tls.ok()) << "the TLS listener did not start";
    const std::string secure = "https://localhost:" + std::to_string(tls.port());
    const std::string plain = "http://127.0.0.1:" + std::to_string(server.port());
    relaytest::Recorder heard[2];
    testsupport::Devices d(2);
    auto relay = [&](int i) -> platform::RelayClient& {
        return d[i].On([]() -> platform::RelayClient& { return platform::RelayClientOfRuntime(); });
    };
    for (int i = 0; i < 2; ++i)
        d[i].On([&, i] {
            auto options = SignedInRelayOptions();
            options.http = std::make_shared<DivertedClient>(secure, plain);
            platform::net::NetworkRelayService::Install("wss://localhost:" + std::to_string(tls.port()), options);
            auto& c = platform::RelayClientOfRuntime();
            c.SetUserId(i == 0 ? "alice" : "bob");
            c.AddCallbackTarget(&heard[i]);
            c.Connect();
        });
    ASSERT_TRUE(PumpUntil(
        d, [&] { return relay(0).IsConnectedAndReady() && relay(1).IsConnectedAndReady(); }, 15));

    ASSERT_TRUE(relay(0).CreateRoom("untrusted", relaytest::Seats(2)));
    ASSERT_TRUE(PumpUntil(
        d, [&] { return !heard[0].lines.empty() && heard[0].lines.back().starts_with("create failed"); }, 15));
    EXPECT_NE(heard[0].lines.back().find("certificate"), std::string::npos) << heard[0].lines.back();
    EXPECT_FALSE(relay(0).InRoom());

    TrustOnly trust(tls.certFile());
    ASSERT_TRUE(relay(0).CreateRoom("trusted", relaytest::Seats(2)));
    ASSERT_TRUE(PumpUntil(
        d, [&] { return relay(0).InRoom(); }, 15));
    ASSERT_TRUE(relay(1).JoinRoom("trusted"));
    ASSERT_TRUE(PumpUntil(
        d, [&] { return relay(1).InRoom() && heard[0].Has("entered 2"); }, 15));
    const platform::RelayValue content(platform::RelayArray{std::string("over tls"), 7});
    ASSERT_TRUE(relay(0).RaiseEvent(42, content, {}));
    ASSERT_TRUE(PumpUntil(
        d, [&] { return !heard[1].events.empty(); }, 15));
    EXPECT_EQ(heard[1].events[0].content, content);
    EXPECT_EQ(heard[1].events[0].sender, 1);
    for (int i = 0; i < 2; ++i) d[i].On([&, i] { platform::RelayClientOfRuntime().RemoveCallbackTarget(&heard[i]); });
}

INSTANTIATE_TEST_SUITE_P(Network, RelaySemantics,
                         ::testing::Values(relaytest::Backend{
                             "Network", [](testsupport::Devices& d) { return std::make_unique<NetworkBackend>(d); }}),
                         relaytest::BackendName);

}  // namespace
}  // namespace orvistar::integration
