#pragma once
// An in-process relay service behind the relay-client interface, for tests:
// several clients in one process (one per device runtime) connect to it,
// with the lobby and its room list, rooms, properties, master hand-over,
// events, remote calls, scene sync and the background and disconnect
// time-outs. Tests script faults (refused connects, joins and creates,
// dropped connections, a cut network, slow or lost events) and read back
// what every client sent.
//
// Timing: the hub applies a request when it is made and answers nothing
// inside the call. What it sends to a client (answers, other players'
// changes, events, calls) waits in that client's queue until the virtual
// time latency (plus any scripted delay) has passed, and is delivered on the
// client's frame hook in the order sent; deliveries queued while delivering
// wait for the next frame. One queue per client keeps every sender's order:
// a delayed delivery holds back those after it. Time-outs (background
// keep-alive, disconnect time-out, player and empty-room time to live) run
// on the clock of the runtime that made the hub; devices that share a hub
// share that clock (testsupport::Devices does).
//
// Reliability: a lost reliable event is sent again and arrives
// kResendDelay later; a lost unreliable one never arrives.
//
//   auto hub = LocalRelayHub::Create();
//   devices[0].On([&] { hub->Install(); });
//   devices[1].On([&] { hub->Install(); });
//   ... the apps connect and join ...
//   hub->Requests(LocalRelayHub::Kind::Event)  // what was raised, by whom
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/relay_client.h"

namespace orvistar::platform {

namespace local_relay {
struct Core;
}

class LocalRelayHub final : public RelayService, public std::enable_shared_from_this<LocalRelayHub> {
public:
    static constexpr double kResendDelay = 0.25;
    // The service clock starts here, so no client reads 0.
    static constexpr double kServerClockOffset = 1000.0;

    enum class Kind {
        Connect,
        Disconnect,
        JoinLobby,
        CreateRoom,
        JoinRandom,
        JoinRoom,
        RejoinRoom,
        LeaveRoom,
        RoomProperties,
        PlayerProperties,
        RoomFlags,
        Event,
        Rpc,
        RemoveRpcs,
        LoadLevel,
    };

    // One request as a client made it.
    struct Request {
        Kind kind;
        int client;  // index in order of creation, from 0
        std::string userId;  // of the connection; a connect: the id it asks for
        int actor = 0;  // in the room at the time, 0 outside
        std::string room;
        int code = 0;  // event code
        std::string name;  // method, room or scene name
        RelayValue content;  // event content; remote-call arguments as an array
        RelayProps props;  // properties set; room options' initial properties
        std::string to;  // "all", "others", "master", "target:2,3"; remote calls: the target
        bool reliable = true;
    };

    // A room as the hub holds it.
    struct RoomView {
        std::string name;
        RelayRoomOptions options;  // as created
        bool isOpen = true;
        bool isVisible = true;
        RelayProps properties;
        std::int32_t master = 0;
        std::vector<RelayPlayer> players;  // isLocal is false; inactive ones included
        std::string level;  // scene the master loaded for the room
        int bufferedRpcs = 0;
    };

    ~LocalRelayHub() override;

    // Needs a live runtime (its clock).
    static std::shared_ptr<LocalRelayHub> Create();
    // Installs this hub as the current runtime's relay service.
    void Install();

    std::shared_ptr<RelayClient> CreateClient() override;
    int clientCount() const;
    // The index of a client made by this hub, -1 for any other.
    int IndexOf(const RelayClient& client) const;

    // ---- faults ----
    void SetLatency(double seconds);
    // The next `count` connects fail (RelayDisconnectCause::ConnectFailed).
    void RefuseConnects(int count = 1);
    // The next `count` joins (by name, random, rejoin) fail with `message`.
    void RefuseJoins(int count = 1, std::string message = "The relay service refused the join.");
    // The next `count` room creations fail with `message`.
    void RefuseCreates(int count = 1, std::string message = "The relay service refused to create the room.");
    // Closes a client's connection now; its seat stays inactive.
    void Drop(int client, RelayDisconnectCause cause = RelayDisconnectCause::ByServer);
    // Nothing passes either way until RestoreNetwork, or until the client's
    // disconnect time-out ends the connection (its requests are then lost).
    void CutNetwork(int client);
    void RestoreNetwork(int client);
    // The next `count` events of `code` (any sender) are delayed or lost.
    void DelayEvents(int code, double seconds, int count = 1);
    void LoseEvents(int code, int count = 1);

    // ---- inspection ----
    // Every request the clients made, in order (turned down ones included).
    const std::vector<Request>& requests() const;
    std::vector<Request> Requests(Kind kind) const;
    std::vector<Request> RequestsBy(int client, Kind kind) const;
    void ClearRequests();
    // Null when there is no such room.
    std::unique_ptr<RoomView> Room(const std::string& name) const;
    std::vector<std::string> RoomNames() const;  // in order of creation
    // What a client in the lobby would be shown now.
    std::vector<RelayRoomListing> Listing() const;
    bool Connected(int client) const;
    const std::string& ConnectionUserId(int client) const;
    size_t PendingDeliveries(int client) const;
    double ServerTime() const;

    // Runs the time-outs that are due (each client's frame hook calls it).
    void Update();

private:
    LocalRelayHub();
    std::shared_ptr<local_relay::Core> core_;
};

}  // namespace orvistar::platform
