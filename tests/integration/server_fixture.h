#pragma once
// The multiplayer server as the integration tests run it: a node process on
// a free loopback port, with a loopback stand-in for the back-end's ticket
// check, started for one test and stopped (SIGTERM, then SIGKILL) after it.
// Frames are pumped against real time, bounded by a deadline.
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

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

int FreeLoopbackPort();
bool WaitForPort(int port, double seconds);

// Steps the devices until `done` holds or `seconds` of real time passed.
bool PumpUntil(testsupport::Devices& d, const std::function<bool()>& done, double seconds);

}  // namespace orvistar::integration
