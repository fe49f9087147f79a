#pragma once
// The multiplayer server as the integration tests run it: a node process on
// a free loopback port, with a loopback stand-in for the back-end's ticket
// and sign-in checks, started for one test and stopped (SIGTERM, then
// SIGKILL) after it.
// Frames are pumped against real time, bounded by a deadline.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/http/curl_client.h"
#include "platform/net/network_relay_client.h"
#include "tests/support/harness.h"

namespace orvistar::integration {

class TicketCheck;

class ServerProcess {
public:
    // `env` adds settings (TURN_SECONDS, MATCH_SECONDS, REDIS_URL, ...) to the
    // server's environment; with a Redis address the process also announces
    // its own address. Tickets map a match ticket to the player id it stands for.
    ServerProcess(std::map<std::string, std::string> tickets, std::map<std::string, std::string> env);
    ~ServerProcess();
    bool ok() const { return ready_; }
    int port() const { return port_; }
    std::string endpoint() const { return "ws://127.0.0.1:" + std::to_string(port_); }
    // Bodies of the ticket checks the server made.
    std::vector<std::string> checks() const;

private:
    std::unique_ptr<TicketCheck> check_;
    int pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

// A Debian redis-server on a free loopback port, nothing saved to disk.
class RedisProcess {
public:
    RedisProcess();
    ~RedisProcess();
    bool ok() const { return ready_; }
    std::string url() const { return "redis://127.0.0.1:" + std::to_string(port_); }

private:
    int pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
};

// A TLS listener on a free loopback port in front of `targetPort` (a node
// process piping each connection through), with a self-signed certificate
// for localhost and 127.0.0.1 made in `dir` when it starts.
class TlsFront {
public:
    TlsFront(int targetPort, const std::string& dir);
    ~TlsFront();
    bool ok() const { return ready_; }
    int port() const { return port_; }
    const std::string& certFile() const { return cert_; }

private:
    int pid_ = -1;
    int port_ = 0;
    bool ready_ = false;
    std::string cert_;
};

// The bearer that the stand-in sign-in check takes for `playerId`; any
// other bearer is refused.
std::string BearerOf(const std::string& playerId);
// Relay options whose bearer signs the device in as the user id its relay
// client asks for.
platform::net::NetworkRelayOptions SignedInRelayOptions();

// Sends the requests meant for `from` to `to` instead, through libcurl (the
// HTTP routes straight to the server while its WebSockets cross a TlsFront).
class DivertedClient final : public engine::http::Client {
public:
    DivertedClient(std::string from, std::string to) : from_(std::move(from)), to_(std::move(to)) {}
    engine::http::RequestId Send(engine::http::Request request,
                                 std::function<void(engine::http::Response)> onDone) override {
        if (request.url.rfind(from_, 0) == 0) request.url = to_ + request.url.substr(from_.size());
        return curl_.Send(std::move(request), std::move(onDone));
    }
    void Cancel(engine::http::RequestId id) override { curl_.Cancel(id); }

private:
    std::string from_, to_;
    engine::http::CurlClient curl_;
};

// Trusts only the certificates in `file` while it lives (the default verify
// paths read them from SSL_CERT_FILE).
struct TrustOnly {
    explicit TrustOnly(const std::string& file);
    ~TrustOnly();
};

// A loopback port nothing listens on, never handed out twice on this machine
// while this process lives.
int FreeLoopbackPort();
// With `pid`, gives up as soon as that process has exited (and sets it to -1).
bool WaitForPort(int port, double seconds, int* pid = nullptr);

// Steps the devices until `done` holds or `seconds` of real time passed.
bool PumpUntil(testsupport::Devices& d, const std::function<bool()>& done, double seconds);

}  // namespace orvistar::integration
