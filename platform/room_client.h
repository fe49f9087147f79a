#pragma once
// The room-server client library, as the app uses it: a client bound to one
// endpoint joins or creates named rooms and rejoins them with a reconnection
// token; a room carries the server's synchronised state, string-typed
// messages both ways, a leave, and events for leave, a dropped connection
// (which the library retries by itself) and its return.
//
// Threads: joins, reconnects, sends and leaves return tasks that may complete
// on any thread (engine tasks always continue on the main thread). Message
// handlers and the room events run on the main thread, one at a time, in
// arrival order; a state update is applied whole before the messages that
// follow it, so a handler never sees half of an update.
//
// Handlers are removed through the action their registration returns; the
// action may be called any number of times, also after the room is gone.
// After its leave event a room delivers nothing more and drops its handlers.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "engine/core/task.h"
#include "engine/json/json.h"

namespace orvistar::platform {

// Option maps and message payloads: string keys, in order, with string,
// 32-bit integer or boolean values.
using RoomValue = std::variant<std::string, std::int32_t, bool>;
using RoomFields = std::vector<std::pair<std::string, RoomValue>>;

// The value under `key`, or null when absent.
const RoomValue* FindRoomField(const RoomFields& fields, std::string_view key);
// A JSON object text with the keys in order.
std::string RoomFieldsToJson(const RoomFields& fields);

struct ReconnectionToken {
    std::string roomId;
    std::string token;
    bool operator==(const ReconnectionToken&) const = default;
};

// Close codes of the leave and drop events.
inline constexpr int kCloseNormal = 1000;  // the server closed the room
inline constexpr int kCloseAbnormal = 1006;  // the connection was lost
inline constexpr int kCloseConsented = 4000;  // the player chose to leave
inline constexpr int kCloseRetryFailed = 4010;  // the library gave up reconnecting

using Removal = std::function<void()>;

class Room {
public:
    using MessageHandler = std::function<void(const engine::json::Value& payload)>;

    virtual ~Room() = default;

    virtual std::string Id() const = 0;
    // Absent when the server issued none.
    virtual std::optional<ReconnectionToken> GetReconnectionToken() const = 0;
    // The current synchronised state; null before the first state arrived.
    // Each update replaces the whole tree, so a snapshot never changes.
    virtual std::shared_ptr<const engine::json::Value> State() const = 0;
    // Counts state updates; 0 before the first.
    virtual std::uint64_t StateVersion() const = 0;
    // Completes when the first state has arrived; fails when the room is
    // left before that.
    virtual engine::Task<void> WaitForFirstState() = 0;
    // True from the join until the leave event.
    virtual bool Connected() const = 0;

    // Never throw: a send that cannot go out returns a failed task, at once
    // or later.
    virtual engine::Task<void> Send(std::string type) = 0;
    virtual engine::Task<void> Send(std::string type, RoomFields payload) = 0;

    // One handler per registration; several may share a type. The payload is
    // the message's JSON tree (absent when the message had none).
    virtual Removal OnMessage(std::string type, MessageHandler handler) = 0;

    // Completes when the server has let the player go; may fail, or never
    // complete when the connection hangs. `consented` tells the server the
    // player chose to leave.
    virtual engine::Task<void> Leave(bool consented = true) = 0;

    virtual Removal OnLeave(std::function<void(int code)> handler) = 0;
    virtual Removal OnDrop(std::function<void(int code)> handler) = 0;
    virtual Removal OnReconnect(std::function<void()> handler) = 0;
};

using RoomPtr = std::shared_ptr<Room>;

class RoomClient {
public:
    virtual ~RoomClient() = default;

    virtual const std::string& Endpoint() const = 0;
    // Sent with every later join and reconnect.
    virtual void SetAuthToken(std::string token) = 0;
    virtual const std::string& AuthToken() const = 0;

    // Joins an open room of that name that accepts the options, or opens a
    // new one. Fails with the server's or the transport's message.
    virtual engine::Task<RoomPtr> JoinOrCreate(std::string roomName, RoomFields options) = 0;
    virtual engine::Task<RoomPtr> Reconnect(ReconnectionToken token) = 0;
};

// Makes clients. The app creates its clients through the current service of
// the runtime; tests install a LocalRoomServer.
class RoomService {
public:
    virtual ~RoomService() = default;
    virtual std::shared_ptr<RoomClient> CreateClient(std::string endpoint) = 0;
};

// The runtime's service. Without one installed, clients fail every join and
// reconnect with a clear message.
RoomService& CurrentRoomService();
void SetRoomService(std::shared_ptr<RoomService> service);
std::shared_ptr<RoomClient> CreateRoomClient(std::string endpoint);

inline constexpr const char* kNoRoomServerMessage = "No room server is available.";

}  // namespace orvistar::platform
