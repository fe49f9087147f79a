// The relay's semantic table against the network relay client and the real
// server on loopback: every device with its own HTTP client and relay
// service, one server process per test.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>

#include "engine/http/curl_client.h"
#include "platform/net/network_relay_client.h"
#include "tests/integration/server_fixture.h"
#include "tests/support/relay_semantics.h"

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
                platform::net::NetworkRelayService::Install(server_.endpoint());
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

INSTANTIATE_TEST_SUITE_P(Network, RelaySemantics,
                         ::testing::Values(relaytest::Backend{
                             "Network", [](testsupport::Devices& d) { return std::make_unique<NetworkBackend>(d); }}),
                         relaytest::BackendName);

}  // namespace
}  // namespace orvistar::integration
