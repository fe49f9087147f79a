// [SECTION] requests over HTTP   [SECTION] the room and the lobby
// [SECTION] what the server says  [SECTION] service
#include "platform/net/network_relay_client.h"

#include <algorithm>
#include <chrono>
#include <deque>
#include <functional>

#include "engine/core/engine.h"
#include "engine/core/hooks.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/http/http.h"
#include "engine/json/json.h"
#include "platform/net/relay_codec.h"
#include "platform/relay_mirror.h"

namespace orvistar::platform::net {

namespace {

namespace json = ::engine::json;
namespace http = ::engine::http;

// A monotonic clock, so a change of the machine's wall time cannot shift round-trip measurements,
// the pause length or the server clock offset. Its zero point is arbitrary: use only differences,
// or a sum with clockOffset_.
double SteadySeconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

json::Object PropsJson(const RelayProps& props) {
    json::Object o;
    for (const auto& [k, v] : props)
        if (!v.isNull()) o.Set(k, EncodeRelayValue(v));
    return o;
}

json::Object OptionsJson(const RelayRoomOptions& options) {
    json::Array listed;
    for (const auto& key : options.propertiesListedInLobby) listed.Add(key);
    json::Array masterOnly;
    for (const auto& key : options.masterOnlyProperties) masterOnly.Add(key);
    json::Object o;
    o.Set("maxPlayers", static_cast<int>(options.maxPlayers))
        .Set("isVisible", options.isVisible)
        .Set("isOpen", options.isOpen)
        .Set("playerTtlMs", options.playerTtlMs)
        .Set("emptyRoomTtlMs", options.emptyRoomTtlMs)
        .Set("cleanupCacheOnLeave", options.cleanupCacheOnLeave)
        .Set("listed", listed)
        .Set("masterOnly", masterOnly)
        .Set("props", PropsJson(options.customRoomProperties));
    return o;
}

// The relay room's "to" field; listed actors go in "actors".
std::string ReceiversField(const RelayEventOptions& o, std::string& actors) {
    // A text such as "target:3" is cut after its seven-character prefix, which gives actors "3"
    // and to "actors". Other texts pass through unchanged and leave `actors` as the caller had it;
    // RaiseEvent sends no such field when it is empty.
    std::string to = RelayReceiversText(o);
    if (to.starts_with("target:")) {
        actors = to.substr(7);
        to = "actors";
    }
    return to;
}

// Buffering is not part of this text: AllBuffered gives "all" and OthersBuffered gives "others",
// and Rpc sends a separate "buffered" flag. A value outside the listed cases also falls to
// "others".
const char* RpcReceivers(RpcTarget t) {
    switch (t) {
        case RpcTarget::All:
        case RpcTarget::AllBuffered: return "all";
        case RpcTarget::MasterClient: return "master";
        case RpcTarget::Others:
        case RpcTarget::OthersBuffered: break;
    }
    return "others";
}

// A player as the server describes one; null when unreadable.
std::optional<RelayPlayer> ReadPlayer(const json::Value& p, std::int32_t localActor) {
    auto props = DecodeRelayProps(p["props"]);
    const int actor = p["actor"].AsInt(0);
    // Only actor numbers above 0 count. A missing one reads as 0 and makes the player unreadable,
    // as do properties that cannot be decoded.
    if (!props || actor <= 0) return std::nullopt;
    return RelayPlayer{actor,
                       p["nickName"].AsString(),
                       p["userId"].AsString(),
                       std::move(*props),
                       p["inactive"].AsBool(),
                       actor == localActor};
}

std::optional<RelayRoom> ReadRoom(const json::Value& r, std::int32_t localActor) {
    RelayRoom room;
    room.name = r["name"].AsString();
    // The default of -1 makes a missing limit fail the range check below, while an explicit 0
    // passes. The upper bound protects the cast to one byte, where 256 would become 0.
    const int maxPlayers = r["maxPlayers"].AsInt(-1);
    auto props = DecodeRelayProps(r["props"]);
    if (room.name.empty() || maxPlayers < 0 || maxPlayers > 255 || !props || !r["players"].IsArray())
        return std::nullopt;
    room.maxPlayers = static_cast<std::uint8_t>(maxPlayers);
    room.isOpen = r["open"].AsBool(true);
    room.isVisible = r["visible"].AsBool(true);
    room.playerTtlMs = r["playerTtlMs"].AsInt(0);
    room.emptyRoomTtlMs = r["emptyRoomTtlMs"].AsInt(0);
    room.customProperties = std::move(*props);
    for (const auto& key : r["listed"].items()) room.propertiesListedInLobby.push_back(key.AsString());
    room.masterClientId = r["master"].AsInt(0);
    for (const auto& p : r["players"].items()) {
        auto player = ReadPlayer(p, localActor);
        if (!player) return std::nullopt;
        room.players.push_back(std::move(*player));
    }
    return room;
}

// Works with three kinds of traffic: HTTP requests through PostRoute, one room connection and one
// lobby connection. Their callbacks check that the client still exists and that their session or
// ticket number is current, and then mostly queue work in inbox_ instead of acting at once.
// Service drains that queue from the frame hook and so reaches the inherited RelayMirror methods
// such as Connected and Joined. A room join runs through StartRoomRequest, JoinRoomSeat and then
// OnRoomMessage with "joined". EndConnections is the shared way out: it makes outstanding numbers
// stale before it closes the connections.
class NetworkRelayClient final : public RelayMirror {
public:
    NetworkRelayClient(std::string endpoint, NetworkRelayOptions options, ::engine::Runtime& runtime)
        : RelayMirror(runtime),
          endpointText_(std::move(endpoint)),
          endpoint_(ParseEndpoint(endpointText_)),
          options_(options) {
        // The callback holds a bare pointer to the client, which is why the destructor resets
        // hook_ before it takes the connections down.
        hook_ = runtime_.hooks().Subscribe(::engine::HookPoint::Frame, [this] { Service(); });
        pause_ = runtime_.engine().pauseChanged().Subscribe([this](bool paused) { OnAppPause(paused); });
    }

    ~NetworkRelayClient() override {
        *alive_ = false;
        hook_.Reset();
        ::engine::Runtime::Scope scope(runtime_);
        for (auto id : requests_) Http().Cancel(id);
        if (room_conn_) room_conn_->Leave(true);
        if (lobby_) lobby_->Leave(true);
    }

    void SetNickName(std::string nickName) override {
        local_.nickName = nickName;
        if (!InRoom()) return;
        if (auto* p = MirrorPlayer(room_->name, local_.actorNumber)) p->nickName = nickName;
        SendToRoom("nick", {{"name", nickName}});
    }
    void SetLocalPlayerProperties(RelayProps props) override {
        SetPlayerProperties(InRoom() ? local_.actorNumber : 0, std::move(props));
    }

    // The return value only tells whether an attempt began. A malformed endpoint also returns
    // true, and its failure comes through the queue like that of a request that found no server.
    bool Connect() override {
        if (state_ != RelayClientState::Disconnected) return false;
        state_ = RelayClientState::Connecting;
        const int session = ++session_;
        if (!endpoint_.error.empty()) {
            ::engine::LogError("[RELAY] " + endpoint_.error);
            Enqueue([this] { Disconnected(RelayDisconnectCause::ConnectFailed); });
            return true;
        }
        json::Object body;
        body.Set("userId", userId_);
        const double sent = SteadySeconds();
        PostRoute("/relay/connect", body.Dump(),
                  [this, session, sent](int status, const json::Value& reply, const std::string& error) {
                      // Disconnect raises session_ through EndConnections, and a new Connect
                      // raises it again, so a late reply to an abandoned attempt stops here and
                      // cannot connect the client.
                      if (session != session_ || state_ != RelayClientState::Connecting) return;
                      const std::string id = reply["userId"].AsString();
                      if (status != 200 || id.empty()) {
                          ::engine::LogWarning("[RELAY] Could not connect to the relay service: " + error);
                          Enqueue([this] { Disconnected(RelayDisconnectCause::ConnectFailed); });
                          return;
                      }
                      const double now = SteadySeconds();
                      rttMs_ = static_cast<int>((now - sent) * 1000);
                      // Half the round trip stands for the reply's travel time. When the reply
                      // comes 0.25 s after sending, rttMs_ is 250 and the time in the reply is
                      // taken to be 0.125 s old.
                      SetClock(reply["time"].AsDouble(), (now - sent) / 2);
                      Enqueue([this, id] { Connected(id); });
                  });
        return true;
    }

    bool Disconnect() override {
        if (state_ == RelayClientState::Disconnected || state_ == RelayClientState::Disconnecting) return false;
        state_ = RelayClientState::Disconnecting;
        // The seat stays inactive for the room's player time-out.
        EndConnections(true);
        // Queued after EndConnections because that empties inbox_; the other way round, this
        // callback would be lost.
        Enqueue([this] { Disconnected(RelayDisconnectCause::ByClient); });
        return true;
    }

    double ServerTime() const override { return IsConnected() ? SteadySeconds() + clockOffset_ : 0; }
    int RoundTripTime() const override { return rttMs_; }

    bool JoinLobby() override {
        if (state_ != RelayClientState::ConnectedToMaster) return false;
        state_ = RelayClientState::JoiningLobby;
        // This number marks the join and its connection. It goes stale when EndConnections runs,
        // when a room is joined or when a newer lobby join starts, and the callbacks below compare
        // against it.
        const int ticket = ++lobbyTicket_;
        PostRoute(
            "/matchmake/joinOrCreate/lobby", "{}",
            [this, ticket](int status, const json::Value& reply, const std::string& error) {
                if (ticket != lobbyTicket_) return;
                // A refusal (a sign-in no longer good) is the server's end, not a time-out.
                if (status != 200)
                    return LostLobby("the lobby refused the join: " + error, status == 0
                                                                                 ? RelayDisconnectCause::ClientTimeout
                                                                                 : RelayDisconnectCause::ByServer);
                RoomHooks hooks;
                // The shared flag is read before any member, because a callback that comes after
                // the client is gone may not touch `this`.
                hooks.message = [this, alive = Alive(), ticket](const std::string& type, const json::Value& payload) {
                    if (*alive && ticket == lobbyTicket_)
                        Enqueue([this, type, payload] { OnLobbyMessage(type, payload); });
                };
                hooks.leave = [this, alive = Alive(), ticket](int) {
                    if (*alive && ticket == lobbyTicket_) Enqueue([this] { LostLobby("the lobby connection ended"); });
                };
                auto task = Join(reply, std::move(hooks));
                task.OnCompleted([this, alive = Alive(), ticket, task] {
                    if (!*alive) return;
                    if (!task.IsCompletedSuccessfully()) {
                        if (ticket == lobbyTicket_) Enqueue([this, why = task.Error()] { LostLobby(why); });
                        return;
                    }
                    // The join may finish after its number went stale. The connection is then open
                    // with no use for it, so Retire leaves it and holds it until it has closed.
                    if (ticket == lobbyTicket_)
                        lobby_ = task.Result();
                    else
                        Retire(task.Result());
                });
            });
        return true;
    }

    bool JoinRandomOrCreateRoom(RelayProps expected, std::uint8_t expectedMaxPlayers, std::string roomName,
                                RelayRoomOptions options) override {
        json::Object create;
        create.Set("name", roomName).Set("options", OptionsJson(options));
        json::Object body;
        body.Set("expected", PropsJson(expected))
            .Set("maxPlayers", static_cast<int>(expectedMaxPlayers))
            .Set("create", create);
        return StartRoomRequest(Request::JoinRandom, "random", std::move(body));
    }
    bool CreateRoom(std::string roomName, RelayRoomOptions options) override {
        json::Object body;
        body.Set("name", roomName).Set("options", OptionsJson(options));
        return StartRoomRequest(Request::Create, "create", std::move(body));
    }
    bool JoinRoom(std::string roomName) override {
        json::Object body;
        body.Set("name", roomName);
        return StartRoomRequest(Request::Join, "join", std::move(body));
    }
    bool RejoinRoom(std::string roomName) override {
        json::Object body;
        body.Set("name", roomName);
        return StartRoomRequest(Request::Join, "rejoin", std::move(body));
    }
    bool LeaveRoom(bool becomeInactive) override {
        if (state_ != RelayClientState::Joined || !room_conn_) return false;
        state_ = RelayClientState::Leaving;
        // The message has to be queued before the connection's own leave, because it tells the
        // server whether to keep the seat inactive. room_conn_ stays set until OnRoomEnd handles
        // the close, and the Leaving state makes it call Left instead of treating the close as a
        // loss.
        SendToRoom("leave", {{"inactive", becomeInactive}});
        room_conn_->Leave(true);
        return true;
    }

    bool SetRoomProperties(RelayProps props) override {
        if (!InRoom()) return false;
        // True means only that the change was handed to the connection. The mirror is left alone
        // here and changes when a "props.room" message comes in.
        return SendToRoom("props.room", {{"props", EncodeRelayProps(props)}});
    }
    bool SetRoomOpen(bool open) override { return InRoom() && SendToRoom("flags", {{"open", open}}); }
    bool SetRoomVisible(bool visible) override { return InRoom() && SendToRoom("flags", {{"visible", visible}}); }
    bool SetPlayerProperties(std::int32_t actor, RelayProps props) override {
        if (!InRoom()) {
            // Outside a room only the player's own properties can be set, with 0 or the local
            // actor number. They are merged locally and travel with the next room request.
            if (actor != 0 && actor != local_.actorNumber) return false;
            MergeRelayProps(local_.customProperties, props);
            return true;
        }
        return SendToRoom("props.player", {{"actor", actor}, {"props", EncodeRelayProps(props)}});
    }

    bool RaiseEvent(std::uint8_t code, RelayValue content, RelayEventOptions options) override {
        if (state_ != RelayClientState::Joined) return false;
        std::string actors;
        RoomFields fields = {{"code", static_cast<std::int32_t>(code)}, {"to", ReceiversField(options, actors)}};
        // A null content is sent by leaving "data" out; OnRoomMessage reads an empty "data" back
        // as a null value.
        if (!content.isNull()) fields.emplace_back("data", EncodeRelayValue(content));
        if (!actors.empty()) fields.emplace_back("actors", actors);
        return SendToRoom("event", std::move(fields));
    }
    void SendOutgoingCommands() override {}
    bool Rpc(std::int32_t viewId, std::string method, RpcTarget target, RelayArray args) override {
        if (state_ != RelayClientState::Joined) return false;
        // The arguments are copied here because the same array is moved into the message below.
        // When RunsHere accepts the target, the call runs at once, ahead of the send and without a
        // round trip.
        RelayRpc rpc{viewId, method, args, local_.actorNumber};
        if (RunsHere(target)) RunRpc(rpc);
        const bool buffered = target == RpcTarget::AllBuffered || target == RpcTarget::OthersBuffered;
        return SendToRoom("rpc", {{"view", viewId},
                                  {"method", method},
                                  {"args", EncodeRelayValue(RelayValue(std::move(args)))},
                                  {"to", std::string(RpcReceivers(target))},
                                  {"buffered", buffered}});
    }
    void RemoveOwnBufferedRpcs() override {
        if (InRoom()) SendToRoom("rpc.clear", {});
    }
    bool LoadLevel(std::string sceneName) override {
        // A scene that cannot be loaded here is not announced. The room is told only by the master
        // client with autoSync_ on; a client that receives "level" passes the scene to
        // LevelArrived.
        if (!LoadLocal(sceneName)) return false;
        if (InRoom() && IsMasterClient() && autoSync_) SendToRoom("level", {{"scene", sceneName}});
        return true;
    }

private:
    // ============================================================ [SECTION] requests over HTTP

    using RouteDone = std::function<void(int status, const json::Value& reply, const std::string& error)>;

    // Callbacks take a copy of this flag so that it outlives the client; the destructor sets it to
    // false. Test it before using `this`.
    std::shared_ptr<bool> Alive() const { return alive_; }
    http::Client& Http() { return options_.http ? *options_.http : http::CurrentClient(); }

    // Every request carries the player's bearer: the server checks it on the
    // relay routes and the lobby's matchmaking alike.
    void PostRoute(const std::string& path, std::string body, RouteDone done) {
        ::engine::Runtime::Scope scope(runtime_);
        auto request = http::Request::PostJson(HttpBaseOf(endpoint_) + path, std::move(body));
        request.AddHeader("Accept", "application/json");
        if (options_.bearer)
            if (std::string bearer = options_.bearer(); !bearer.empty())
                request.AddHeader("Authorization", "Bearer " + bearer);
        request.timeoutSeconds = static_cast<int>(options_.requestTimeoutSeconds);
        // The id exists only once Send returns, yet the callback needs it to take itself off
        // requests_, so both share this holder.
        auto id = std::make_shared<http::RequestId>();
        *id =
            Http().Send(std::move(request), [this, alive = Alive(), id, done = std::move(done)](http::Response reply) {
                if (!*alive) return;
                std::erase(requests_, *id);
                // A body that is not JSON is no error by itself: the caller gets an empty value,
                // and the error text falls back to the status. Status 0 means that no HTTP answer
                // came, while a 502 with an HTML page gives "HTTP 502".
                auto parsed = json::Parse(reply.body);
                std::string error = parsed.value["error"].AsString();
                if (error.empty())
                    error = reply.status == 0 ? "the relay service could not be reached (" + reply.error + ")"
                                              : "HTTP " + std::to_string(reply.status);
                done(static_cast<int>(reply.status), parsed.ok ? parsed.value : json::Value(), error);
            });
        requests_.push_back(*id);
    }

    bool CanStartRoomRequest() const {
        return state_ == RelayClientState::ConnectedToMaster || state_ == RelayClientState::JoinedLobby;
    }

    bool StartRoomRequest(Request kind, const std::string& route, json::Object body) {
        if (!CanStartRoomRequest()) return false;
        const auto back = BeginJoin();
        const int ticket = ++joinTicket_;
        json::Object player;
        player.Set("userId", connectionUserId_)
            .Set("nickName", local_.nickName)
            .Set("props", PropsJson(local_.customProperties));
        body.Set("player", player);
        PostRoute("/relay/" + route, body.Dump(),
                  [=, this](int status, const json::Value& reply, const std::string& error) {
                      if (ticket != joinTicket_ || state_ != RelayClientState::Joining) return;
                      if (status != 200) {
                          const int code = reply["code"].AsInt(static_cast<int>(RelayError::Refused));
                          // A random join that failed while creating its room is reported as a
                          // failed create: kind JoinRandom with stage "create" becomes
                          // Request::Create. Other stages keep the original kind.
                          const Request failed = reply["stage"].AsString() == "create" ? Request::Create : kind;
                          ::engine::Log("[RELAY] " + error);
                          Enqueue([=, this] { RequestFailed(failed, back, code, error); });
                          return;
                      }
                      JoinRoomSeat(reply["reservation"], ticket, kind, back, reply["created"].AsBool());
                  });
        return true;
    }

    // ============================================================ [SECTION] the room and the lobby

    engine::Task<RoomPtr> Join(const json::Value& reservation, RoomHooks hooks) {
        ::engine::Runtime::Scope scope(runtime_);
        NetworkRoomOptions o;
        // With no retries, a dropped room connection ends at once with kCloseRetryFailed, which
        // OnRoomEnd reports as ClientTimeout.
        o.reconnectTries = 0;
        o.connectTimeoutSeconds = options_.requestTimeoutSeconds;
        // The idle limit has a floor of one second: a time-out of 10000 ms gives 10 s, and one of
        // 200 ms gives 1 s.
        o.idleTimeoutSeconds = std::max(1.0, disconnectTimeoutMs_ / 1000.0);
        o.maxMessageBytes = options_.maxMessageBytes;
        return JoinSeatReservation(endpointText_, reservation, o, std::move(hooks));
    }

    void JoinRoomSeat(const json::Value& reservation, int ticket, Request kind, RelayClientState back, bool created) {
        RoomHooks hooks;
        // The ticket is compared twice, here on arrival and again in OnRoomMessage on delivery,
        // because a disconnect can fall between the two.
        hooks.message = [this, alive = Alive(), ticket, created](const std::string& type, const json::Value& payload) {
            if (*alive && ticket == joinTicket_)
                Enqueue([this, ticket, created, type, payload] { OnRoomMessage(ticket, created, type, payload); });
        };
        hooks.leave = [this, alive = Alive(), ticket](int code) {
            if (*alive && ticket == joinTicket_) Enqueue([this, ticket, code] { OnRoomEnd(ticket, code); });
        };
        auto task = Join(reservation, std::move(hooks));
        task.OnCompleted([=, this, alive = Alive()] {
            if (!*alive) return;
            if (!task.IsCompletedSuccessfully()) {
                if (ticket == joinTicket_ && state_ == RelayClientState::Joining)
                    Enqueue([=, this, why = task.Error()] {
                        RequestFailed(kind, back, static_cast<int>(RelayError::Refused), why);
                    });
                return;
            }
            if (ticket == joinTicket_)
                room_conn_ = task.Result();
            else
                Retire(task.Result());
        });
    }

    bool SendToRoom(std::string type, RoomFields fields) {
        if (!room_conn_) return false;
        room_conn_->Send(std::move(type), std::move(fields));
        return true;
    }

    // Leaves a connection without waiting; it goes once closed.
    void Retire(RoomPtr room, bool consented = true) {
        if (!room) return;
        room->Leave(consented);
        // Dropping the last reference would stop the worker thread straight away and could cut off
        // the leave. closing_ therefore keeps the room until Service finds it no longer connected.
        closing_.push_back(std::move(room));
    }

    // Ends the room and lobby connections; a consented end keeps the seat
    // inactive only because the leave says so.
    void EndConnections(bool consented) {
        // The counters go up first, so whatever the closing below sets off is already stale and is
        // dropped by its callback.
        ++session_;
        ++joinTicket_;
        ++lobbyTicket_;
        if (room_conn_ && consented) SendToRoom("leave", {{"inactive", true}});
        Retire(std::move(room_conn_), consented);
        Retire(std::move(lobby_), true);
        room_conn_.reset();
        lobby_.reset();
        lobbyRooms_.clear();
        inbox_.clear();
    }

    // The connection is gone under the app: seats stay inactive on the server.
    void Lost(RelayDisconnectCause cause) {
        // The first reported loss wins. A second one would clear the queued Disconnected and
        // replace its cause, so it returns here.
        if (state_ == RelayClientState::Disconnected || state_ == RelayClientState::Disconnecting) return;
        state_ = RelayClientState::Disconnecting;
        EndConnections(false);
        Enqueue([this, cause] { Disconnected(cause); });
    }

    void LostLobby(const std::string& why, RelayDisconnectCause cause = RelayDisconnectCause::ClientTimeout) {
        ::engine::LogWarning("[RELAY] Lobby lost: " + why);
        Lost(cause);
    }

    void OnRoomEnd(int ticket, int code) {
        if (ticket != joinTicket_) return;
        Retire(std::move(room_conn_));
        room_conn_.reset();
        if (state_ == RelayClientState::Leaving) {
            Left();
            return;
        }
        ::engine::LogWarning("[RELAY] The room connection ended (" + std::to_string(code) + ").");
        // A drop arrives as one of these two codes, since Join allows no retries. An orderly close
        // by the server, including a shutdown that Talk turns into kCloseNormal, counts as
        // ByServer.
        Lost(code == kCloseAbnormal || code == kCloseRetryFailed ? RelayDisconnectCause::ClientTimeout
                                                                 : RelayDisconnectCause::ByServer);
    }

    // ============================================================ [SECTION] what the server says

    void OnRoomMessage(int ticket, bool created, const std::string& type, const json::Value& p) {
        if (ticket != joinTicket_) return;
        if (type == "joined") {
            const int actor = p["actor"].AsInt(0);
            auto room = ReadRoom(p["room"], actor);
            // The snapshot must also list the local player, since later calls look that actor up
            // in the mirror.
            if (!room || actor <= 0 || !room->Player(actor)) return Unreadable(type);
            SetClock(p["time"].AsDouble(), rttMs_ / 2000.0);
            // Being in a room ends the lobby. The ticket goes up before the connection is retired,
            // so its close is not mistaken for a lost lobby, which would end the whole relay
            // connection.
            ++lobbyTicket_;
            Retire(std::move(lobby_));
            lobby_.reset();
            lobbyRooms_.clear();
            local_.actorNumber = actor;
            Joined(std::move(*room), created || p["created"].AsBool(), p["level"].AsString());
            return;
        }
        if (!room_) return;  // nothing before the snapshot
        const std::string& name = room_->name;
        if (type == "entered") {
            auto player = ReadPlayer(p, local_.actorNumber);
            if (!player) return Unreadable(type);
            PlayerEntered(name, std::move(*player));
        } else if (type == "gone") {
            const int actor = p["actor"].AsInt(0);
            RelayPlayer gone;
            if (auto* known = MirrorPlayer(name, actor)) gone = *known;
            gone.actorNumber = actor;
            gone.isInactive = p["inactive"].AsBool();
            gone.isLocal = false;
            PlayerLeft(name, std::move(gone));
        } else if (type == "master") {
            MasterSwitched(name, p["actor"].AsInt(0));
        } else if (type == "props.room" || type == "props.player") {
            auto changed = DecodeRelayProps(p["changed"]);
            if (!changed) return Unreadable(type);
            if (type == "props.room")
                RoomPropsChanged(name, std::move(*changed));
            else
                PlayerPropsChanged(name, p["actor"].AsInt(0), std::move(*changed));
        } else if (type == "flags") {
            RoomFlags(name, p["open"].AsBool(true), p["visible"].AsBool(true));
        } else if (type == "nick") {
            NickChanged(name, p["actor"].AsInt(0), p["name"].AsString());
        } else if (type == "event") {
            const std::string& data = p["data"].AsString();
            auto content = data.empty() ? std::optional(RelayValue()) : DecodeRelayValue(std::string_view(data));
            // The default of -1 catches a missing code, and the range check keeps the cast below
            // lossless: 256 would otherwise arrive as event 0.
            const int code = p["code"].AsInt(-1);
            if (!content || code < 0 || code > 255) return Unreadable(type);
            EventArrived(name, RelayEvent{static_cast<std::uint8_t>(code), std::move(*content), p["from"].AsInt(0)});
        } else if (type == "rpc") {
            auto args = DecodeRelayValue(std::string_view(p["args"].AsString()));
            if (!args || !args->AsArray()) return Unreadable(type);
            RpcArrived(name,
                       RelayRpc{p["view"].AsInt(0), p["method"].AsString(), *args->AsArray(), p["from"].AsInt(0)});
        } else if (type == "level") {
            LevelArrived(name, p["scene"].AsString());
        } else if (type == "props.refused") {
            ::engine::Log("[RELAY] A property change was refused: the expected values did not hold.");
        } else {
            ::engine::LogWarning("[RELAY] Unknown message \"" + type + "\" from the relay service dropped.");
        }
    }

    void Unreadable(const std::string& type) {
        ::engine::LogWarning("[RELAY] An unreadable \"" + type + "\" from the relay service was dropped.");
    }

    void OnLobbyMessage(const std::string& type, const json::Value& p) {
        // The old entry goes first and comes back only if the room still qualifies, so a room that
        // turned invisible or private leaves the list. An updated room moves to the end of
        // lobbyRooms_.
        auto upsert = [this](const json::Value& entry) {
            const std::string id = entry["roomId"].AsString();
            std::erase_if(lobbyRooms_, [&](const auto& r) { return r.first == id; });
            const auto& m = entry["metadata"];
            if (id.empty() || entry["name"].AsString() != "relay" || !m["relay"].AsBool() || !m["visible"].AsBool() ||
                entry["private"].AsBool())
                return;
            auto listed = DecodeRelayProps(m["listed"]);
            if (!listed) return Unreadable("room listing");
            lobbyRooms_.emplace_back(id, RelayRoomListing{id, m["players"].AsInt(0), m["maxPlayers"].AsInt(0),
                                                          m["open"].AsBool(true), std::move(*listed)});
        };
        // Taken before the change so that RoomListChanged is raised only when the result differs;
        // an update to a room that is filtered out stays silent.
        const auto before = Listing();
        if (type == "rooms") {
            lobbyRooms_.clear();
            for (const auto& entry : p.items()) upsert(entry);
            if (state_ == RelayClientState::JoiningLobby) return LobbyJoined(Listing());
        } else if (type == "+") {
            // An added or changed room comes as a pair whose second element is the entry; a
            // removal below carries just the room id.
            if (p.size() == 2) upsert(p[1]);
        } else if (type == "-") {
            std::erase_if(lobbyRooms_, [&](const auto& r) { return r.first == p.AsString(); });
        }
        if (inLobby_ && Listing() != before) RoomListChanged(Listing());
    }

    std::vector<RelayRoomListing> Listing() const {
        std::vector<RelayRoomListing> out;
        for (const auto& [id, listing] : lobbyRooms_) out.push_back(listing);
        return out;
    }

    void SetClock(double serverMs, double oneWaySeconds) {
        // With serverMs 5000000, a one-way time of 0.125 and the steady clock at 10.25, the offset
        // is 5000 + 0.125 - 10.25 = 4989.875, and ServerTime gives 5000.125 at that moment. A time
        // of 0 or less leaves the old offset in place.
        if (serverMs > 0) clockOffset_ = serverMs / 1000.0 + oneWaySeconds - SteadySeconds();
    }

    // ---- frame hook ----

    void Enqueue(std::function<void()> run) { inbox_.push_back(std::move(run)); }

    void Service() {
        std::erase_if(closing_, [](const RoomPtr& r) { return !r->Connected(); });
        // Paused at 100 with keepAlive_ at 60, the connection is given up in the first frame from
        // 160 on. The check comes before the return below, so the loss is handled while paused,
        // but its Disconnected callback waits in inbox_ until the app resumes.
        if (paused_ && IsConnected() && SteadySeconds() - pausedSince_ >= keepAlive_)
            Lost(RelayDisconnectCause::BackgroundTimeout);
        if (paused_) return;
        // What arrives while delivering waits for the next frame.
        size_t count = inbox_.size();
        // LoadPending is asked before each item, so a scene load started by one holds back the
        // rest. The empty test is needed because a callback may disconnect and clear the queue.
        while (count-- > 0 && !inbox_.empty() && !LoadPending()) {
            // Taken out of the queue before it runs, since it may add to inbox_ or clear it.
            auto run = std::move(inbox_.front());
            inbox_.pop_front();
            run();
        }
    }

    void OnAppPause(bool paused) {
        paused_ = paused;
        if (paused) pausedSince_ = SteadySeconds();
    }

    std::string endpointText_;
    Endpoint endpoint_;
    NetworkRelayOptions options_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
    ::engine::Subscription hook_, pause_;
    std::deque<std::function<void()>> inbox_;
    std::vector<http::RequestId> requests_;
    RoomPtr room_conn_, lobby_;
    std::vector<RoomPtr> closing_;
    std::vector<std::pair<std::string, RelayRoomListing>> lobbyRooms_;
    // Generation counters, one each for connecting, joining a room and the lobby. They only go up;
    // a callback whose number differs from the current one is out of date.
    int session_ = 0, joinTicket_ = 0, lobbyTicket_ = 0;
    int rttMs_ = 0;
    double clockOffset_ = 0;
    double pausedSince_ = 0;
};

}  // namespace

// ============================================================ [SECTION] service

std::shared_ptr<RelayClient> NetworkRelayService::CreateClient() {
    return std::make_shared<NetworkRelayClient>(endpoint_, options_, ::engine::Runtime::Current());
}

std::shared_ptr<NetworkRelayService> NetworkRelayService::Install(std::string endpoint, NetworkRelayOptions options) {
    // The service keeps its own copy of the options and hands them on to each client, so later
    // changes to the caller's struct do not reach them. An HTTP client set in them is shared.
    auto service = std::make_shared<NetworkRelayService>(std::move(endpoint), options);
    SetRelayService(service);
    return service;
}

}  // namespace orvistar::platform::net
