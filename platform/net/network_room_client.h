#pragma once
// The room-client interface over the network, speaking the room server's
// protocol: matchmaking over the app's HTTP client, then one WebSocket per
// room on a worker thread of its own (Boost.Beast; TLS through OpenSSL for
// wss), the reflection-driven state decoder, and the connection's own
// reconnection with back-off after a drop.
//
// Endpoints: wss://host[:port][/path]; ws:// only for a loopback host
// (127.0.0.0/8, ::1, localhost). Anything else fails every join with a clear
// message. Matchmaking uses https (http beside a ws endpoint).
//
// Threads: joins, reconnects, sends and leaves complete from the worker;
// states, messages and the room events are posted to the main thread in
// arrival order, so a state is in place before the messages that follow it.
//
// Close codes reach the app as the interface names them: the server's
// consented close as kCloseConsented, a closed room or server shutdown as
// kCloseNormal, a connection that could not be restored as
// kCloseRetryFailed. A dropped connection (transport error, 1001, 1005,
// 1006, the server's "may reconnect") is reported with OnDrop and retried by
// token with back-off; a malformed frame, an unknown type id, an unreadable
// patch or an oversized message is logged and handled as a drop too, so the
// next full state rebuilds the board.
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "platform/room_client.h"

namespace orvistar::platform::net {

struct NetworkRoomOptions {
    int reconnectTries = 15;
    double backoffMinSeconds = 0.1;  // doubled per try
    double backoffMaxSeconds = 5;
    double connectTimeoutSeconds = 10;
    double idleTimeoutSeconds = 10;  // silence (pings unanswered included) counts as a drop
    double leaveTimeoutSeconds = 5;  // a leave the server never answers closes the socket
    size_t maxMessageBytes = 1 << 20;
};

struct Endpoint {
    bool secure = false;
    std::string host;
    std::string port;
    std::string path;  // without a trailing "/"
    std::string error;  // set when the address is refused
};
// Parses and checks a room-server address (see above).
Endpoint ParseEndpoint(std::string_view url);
bool IsLoopbackHost(std::string_view host);

// A room-server address's HTTP side (https, or http beside ws), with its path.
std::string HttpBaseOf(const Endpoint& endpoint);

// What a room joined through JoinSeatReservation tells its owner, in place
// before the connection starts, so nothing that arrives right after the join
// is missed: every message and the room's end, on the main thread in arrival
// order (after the handlers registered on the room).
struct RoomHooks {
    std::function<void(const std::string& type, const engine::json::Value& payload)> message;
    std::function<void(int code)> leave;
};

// Joins a seat reservation that a server route handed out
// ({"roomId", "sessionId", "processId", optional "publicAddress"}) on the
// server of `endpoint`.
engine::Task<RoomPtr> JoinSeatReservation(const std::string& endpoint, const engine::json::Value& reservation,
                                          NetworkRoomOptions options, RoomHooks hooks);

class NetworkRoomService final : public RoomService {
public:
    explicit NetworkRoomService(NetworkRoomOptions options = {}) : options_(options) {}
    std::shared_ptr<RoomClient> CreateClient(std::string endpoint) override;

    // Makes a service and installs it as the runtime's room service.
    static std::shared_ptr<NetworkRoomService> Install(NetworkRoomOptions options = {});

private:
    NetworkRoomOptions options_;
};

}  // namespace orvistar::platform::net
