#pragma once
// The relay-client interface over the network, against the relay room of
// the multiplayer server: the relay routes over the app's HTTP client
// (connect, create, join, rejoin, random join), then one room connection
// of the network room client per room, and the server's lobby room for the
// room list. Same semantics as the in-process hub: answers and what other
// players do arrive on later frames, in the order the server sent them;
// nothing is delivered while the app is paused or a synchronised scene is
// loading.
//
// Connection model. "Connected" is the relay's word: the server answered
// the connect route (user id, clock). A room or lobby connection that drops
// (nothing heard within the disconnect time-out, the server gone) ends the
// whole connection with RelayDisconnectCause::ClientTimeout, or ByServer
// when the server closed it or refused the lobby join; the seat stays
// inactive on the server for the room's player time-out, and RejoinRoom
// takes it back. The app staying in the background longer than the
// keep-alive ends it the same way (BackgroundTimeout).
//
// Identity: the server seats only the player whom the sign-in bearer stands
// for (its back-end checks it); the connection's user id is the id the
// server answers, and a connect claiming another one is refused.
//
// Reliability: every event travels over the room's WebSocket, so unreliable
// events are delivered as reliably as the others.
#include <functional>
#include <memory>
#include <string>

#include "engine/http/http.h"

#include "platform/net/network_room_client.h"
#include "platform/relay_client.h"

namespace orvistar::platform::net {

struct NetworkRelayOptions {
    double requestTimeoutSeconds = 15;
    // Room connections: no reconnection by token (a drop ends the relay
    // connection, as the hub's); the idle limit is the disconnect time-out.
    size_t maxMessageBytes = 1 << 20;
    // The client of the relay's HTTP requests; null: the runtime's.
    std::shared_ptr<engine::http::Client> http;
    // The player's sign-in bearer, read at each request (connect, the room
    // routes, the lobby); null or "": none is sent, and the server refuses
    // the request.
    std::function<std::string()> bearer;
};

class NetworkRelayService final : public RelayService {
public:
    NetworkRelayService(std::string endpoint, NetworkRelayOptions options = {})
        : endpoint_(std::move(endpoint)), options_(options) {}
    std::shared_ptr<RelayClient> CreateClient() override;

    // Makes a service for the room server at `endpoint` (wss://, or ws:// on
    // loopback) and installs it as the runtime's relay service.
    static std::shared_ptr<NetworkRelayService> Install(std::string endpoint, NetworkRelayOptions options = {});

private:
    std::string endpoint_;
    NetworkRelayOptions options_;
};

}  // namespace orvistar::platform::net
