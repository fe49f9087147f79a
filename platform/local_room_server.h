#pragma once
// An in-process room server behind the room-client interface, scripted by
// tests: what each join and reconnect answers and when, the state and the
// messages each room sends, dropped connections and their return, server
// closes, and failing sends and leaves. Everything it records (joins with
// their options and auth token, reconnects, client messages, leaves) can be
// read back.
//
// Timing: nothing is answered inside a call. Each outcome, state update and
// message is delivered on the runtime's frame hook once its virtual time has
// come (latency plus any delay of the outcome), in the order of that time and
// then of scripting; deliveries scheduled while delivering wait for the next
// frame. A state update replaces the whole state of every connected client
// before any later message reaches it.
//
// With off-thread completions on, joins, reconnects, sends, leaves and the
// first-state wait are completed from another thread, as a real socket
// would; messages and room events are always delivered on the main thread.
//
// Operations still pending when the server is destroyed are dropped, never
// completed; tests should let the flows they start end.
//
//   auto server = LocalRoomServer::Install();
//   server->QueueJoin(JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
//   ... the app joins ...
//   server->LastRoom()->Broadcast("match_started", R"({"turn":0})");
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/room_client.h"

namespace orvistar::platform {

namespace local_rooms {
struct Core;
class Connection;
}  // namespace local_rooms

struct JoinOutcome {
    enum class Kind { Accept, Refuse, Fail, Hold };

    Kind kind = Kind::Accept;
    std::string message;  // Refuse and Fail: the error the task fails with
    double delay = 0;  // virtual seconds before the answer, on top of the latency
    std::string roomId;  // Accept: join this room (made when missing); empty: a new room
    std::optional<std::string> state;  // Accept: the room's state when the join completes (JSON object)
    bool issueToken = true;  // Accept: the connection gets a reconnection token

    static JoinOutcome Accept();
    // The server turned the join down (full room, bad options, bad token).
    static JoinOutcome Refuse(std::string message = "The room server refused the join.");
    // The transport failed (no connection, socket closed during the join).
    static JoinOutcome Fail(std::string message = "Could not connect to the room server.");
    // Pending until ReleaseHeldJoin / ReleaseHeldReconnect.
    static JoinOutcome Hold();

    JoinOutcome& After(double seconds) {
        delay = seconds;
        return *this;
    }
    JoinOutcome& WithState(std::string json) {
        state = std::move(json);
        return *this;
    }
    JoinOutcome& InRoom(std::string id) {
        roomId = std::move(id);
        return *this;
    }
    JoinOutcome& WithoutToken() {
        issueToken = false;
        return *this;
    }
};

// One room on the server, as a test scripts it. Main thread only.
class ServerRoom {
public:
    enum class SendMode { Deliver, FailNow, FailLater };
    enum class LeaveMode { Complete, Fail, Never };

    struct Received {
        std::string type;
        std::optional<RoomFields> payload;  // absent for a message sent without one
        int connection;  // index in connection order, from 0
    };
    struct LeaveRecord {
        bool consented;
        int connection;
    };

    const std::string& id() const { return id_; }
    const std::string& name() const { return name_; }
    bool closed() const { return closed_; }
    // The state as the server last set it (null before any).
    std::shared_ptr<const engine::json::Value> state() const { return state_; }

    // ---- server to clients ----
    // Replaces the whole state on every connected client. False, and
    // nothing sent, when `json` is not a JSON object.
    bool SetState(std::string_view json);
    // A message to every connected client; `payload` is JSON text, empty for
    // none. Unreadable text reaches the client as an unreadable message.
    void Broadcast(std::string type, std::string payload = {});
    // Every connected client loses its connection and starts retrying.
    void DropConnections(int code = kCloseAbnormal);
    // The retry of every dropped client succeeds.
    void RestoreConnections();
    // The retry of every dropped client fails for good: it leaves the room.
    void FailReconnections(int code = kCloseRetryFailed);
    // The server closes the room: every client leaves with `code`, held
    // leaves complete, reconnection tokens die.
    void Close(int code = kCloseNormal);
    // Reconnection tokens of this room stop working.
    void RevokeTokens();

    // ---- clients to server ----
    void SetSendMode(SendMode mode, std::string message = "The message could not be sent.");
    void SetLeaveMode(LeaveMode mode, std::string message = "The leave request failed.");
    // Completes the leaves held by LeaveMode::Never.
    void CompleteHeldLeaves();
    size_t HeldLeaves() const;

    const std::vector<Received>& received() const { return received_; }
    int Count(std::string_view type) const;
    const std::vector<LeaveRecord>& leaves() const { return leaves_; }
    // Connections that joined, in order, and how many are still in the room.
    int connectionCount() const { return static_cast<int>(connections_.size()); }
    int liveConnections() const;
    // The reconnection token of a connection (absent when none was issued).
    std::optional<ReconnectionToken> TokenOf(int connection) const;

private:
    friend struct local_rooms::Core;
    friend class local_rooms::Connection;
    ServerRoom(local_rooms::Core* core, std::string id, std::string name)
        : core_(core), id_(std::move(id)), name_(std::move(name)) {}
    // The state a join finds, set without a delivery of its own.
    void SetStateNow(std::string_view json);

    local_rooms::Core* core_;
    std::string id_;
    std::string name_;
    bool closed_ = false;
    std::shared_ptr<const engine::json::Value> state_;
    std::vector<std::shared_ptr<local_rooms::Connection>> connections_;
    std::vector<Received> received_;
    std::vector<LeaveRecord> leaves_;
    SendMode sendMode_ = SendMode::Deliver;
    std::string sendError_;
    LeaveMode leaveMode_ = LeaveMode::Complete;
    std::string leaveError_;
    struct HeldLeave {
        std::weak_ptr<local_rooms::Connection> connection;
        bool consented;
    };
    std::vector<HeldLeave> heldLeaves_;
};

class LocalRoomServer final : public RoomService {
public:
    struct JoinRecord {
        std::string endpoint;
        std::string authToken;
        std::string roomName;
        RoomFields options;
        bool accepted = false;
        std::string roomId;  // the room joined, when accepted
    };
    struct ReconnectRecord {
        std::string endpoint;
        std::string authToken;
        ReconnectionToken token;
        bool accepted = false;
    };

    // Needs a live runtime (its clock and frame hooks).
    LocalRoomServer();
    ~LocalRoomServer() override;
    LocalRoomServer(const LocalRoomServer&) = delete;
    LocalRoomServer& operator=(const LocalRoomServer&) = delete;

    // Makes a server and installs it as the runtime's room service.
    static std::shared_ptr<LocalRoomServer> Install();

    std::shared_ptr<RoomClient> CreateClient(std::string endpoint) override;
    const std::vector<std::string>& clientEndpoints() const;

    // ---- joins and reconnects ----
    // Outcomes for the next joins, in order; when none is queued the default
    // (accept into a new room) applies.
    void QueueJoin(JoinOutcome outcome);
    void SetDefaultJoin(JoinOutcome outcome);
    // Outcomes for the next reconnects. Accept means the token decides: a
    // token of an open room whose session did not leave by consent is taken
    // (its room id, delay and token issue apply; a new connection in that
    // room replaces the old one); any other token is refused.
    void QueueReconnect(JoinOutcome outcome);
    size_t HeldJoins() const;
    size_t HeldReconnects() const;
    // Answers the oldest held join or reconnect.
    void ReleaseHeldJoin(JoinOutcome outcome = JoinOutcome::Accept());
    void ReleaseHeldReconnect(JoinOutcome outcome = JoinOutcome::Accept());

    const std::vector<JoinRecord>& joins() const;
    const std::vector<ReconnectRecord>& reconnects() const;

    // ---- rooms ----
    ServerRoom* Room(std::string_view id);
    ServerRoom* LastRoom();
    std::vector<ServerRoom*> Rooms();

    // ---- delivery ----
    void SetLatency(double seconds);
    void SetOffThreadCompletions(bool on);
    size_t PendingDeliveries() const;
    // Delivers what is due now (the frame hook calls this).
    void DeliverDue();

private:
    std::shared_ptr<local_rooms::Core> core_;
};

}  // namespace orvistar::platform
