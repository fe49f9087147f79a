#include "platform/local_room_server.h"

#include <algorithm>
#include <deque>
#include <exception>
#include <functional>
#include <thread>

#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace orvistar::platform {

using engine::Task;
using engine::TaskCompletionSource;
using engine::json::Value;

namespace {

constexpr const char* kStopped = "The room server stopped.";
constexpr const char* kNotConnected = "The room is not connected.";
constexpr const char* kConnectionDown = "The connection to the room server is down.";
constexpr const char* kBadToken = "Reconnection token is invalid or expired.";
constexpr const char* kLeftEarly = "The room was left before its first state arrived.";

Task<void> FailedTask(std::string message) {
    TaskCompletionSource<void> tcs;
    tcs.TrySetException(std::move(message));
    return tcs.task();
}

Task<RoomPtr> FailedRoom(std::string message) {
    TaskCompletionSource<RoomPtr> tcs;
    tcs.TrySetException(std::move(message));
    return tcs.task();
}

}  // namespace

JoinOutcome JoinOutcome::Accept() { return {}; }
JoinOutcome JoinOutcome::Refuse(std::string message) {
    JoinOutcome o;
    o.kind = Kind::Refuse;
    o.message = std::move(message);
    return o;
}
JoinOutcome JoinOutcome::Fail(std::string message) {
    JoinOutcome o;
    o.kind = Kind::Fail;
    o.message = std::move(message);
    return o;
}
JoinOutcome JoinOutcome::Hold() {
    JoinOutcome o;
    o.kind = Kind::Hold;
    return o;
}

namespace local_rooms {

// One client's connection to one room; the Room handle the app holds.
class Connection final : public Room, public std::enable_shared_from_this<Connection> {
public:
    enum class Phase { Connected, Dropped, Left };

    Connection(std::weak_ptr<Core> core, ServerRoom* room, int index, std::optional<ReconnectionToken> token)
        : core_(std::move(core)), room_(room), index_(index), token_(std::move(token)), roomId_(room->id()) {}

    // ---- Room ----
    std::string Id() const override { return roomId_; }
    std::optional<ReconnectionToken> GetReconnectionToken() const override { return token_; }
    std::shared_ptr<const Value> State() const override { return state_; }
    std::uint64_t StateVersion() const override { return version_; }
    bool Connected() const override { return phase_ != Phase::Left; }
    Task<void> WaitForFirstState() override;
    Task<void> Send(std::string type) override { return SendImpl(std::move(type), std::nullopt); }
    Task<void> Send(std::string type, RoomFields payload) override {
        return SendImpl(std::move(type), std::move(payload));
    }
    Removal OnMessage(std::string type, MessageHandler handler) override;
    Task<void> Leave(bool consented) override;
    Removal OnLeave(std::function<void(int)> handler) override { return AddEvent(leaveHandlers_, std::move(handler)); }
    Removal OnDrop(std::function<void(int)> handler) override { return AddEvent(dropHandlers_, std::move(handler)); }
    Removal OnReconnect(std::function<void()> handler) override {
        return AddEvent(reconnectHandlers_, std::move(handler));
    }

    // ---- server side, main thread ----
    Phase phase() const { return phase_; }
    int index() const { return index_; }
    void ApplyState(std::shared_ptr<const Value> state);
    void DeliverMessage(const std::string& type, const Value& payload);
    void Drop(int code);
    void Restore(std::shared_ptr<const Value> current);
    // Leaves the room: the leave event, then the pending leave completes.
    void FinishLeave(int code);
    // The server went away: no events, nothing completes.
    void Abandon();
    void FailPendingLeave(const std::string& message);
    void InvalidateToken() { tokenValid_ = false; }
    bool TokenValid() const { return tokenValid_ && token_.has_value(); }

private:
    template <class F>
    struct Entry {
        std::uint64_t id;
        std::string type;
        F handler;
    };

    template <class F>
    Removal AddEvent(std::vector<Entry<F>>& list, F handler) {
        if (phase_ == Phase::Left || !handler) return [] {};
        const auto id = nextId_++;
        list.push_back({id, {}, std::move(handler)});
        return MakeRemoval(id);
    }
    Removal MakeRemoval(std::uint64_t id) {
        std::weak_ptr<Connection> weak = weak_from_this();
        return [weak, id] {
            if (auto self = weak.lock()) self->RemoveHandler(id);
        };
    }
    void RemoveHandler(std::uint64_t id) {
        auto drop = [id](auto& list) { std::erase_if(list, [id](const auto& e) { return e.id == id; }); };
        drop(messageHandlers_);
        drop(leaveHandlers_);
        drop(dropHandlers_);
        drop(reconnectHandlers_);
    }
    void ClearHandlers() {
        messageHandlers_.clear();
        leaveHandlers_.clear();
        dropHandlers_.clear();
        reconnectHandlers_.clear();
    }
    // Calls each handler of a snapshot that is still registered when its
    // turn comes; a throwing handler is logged and the rest still run.
    template <class F, class... Args>
    void Fire(std::vector<Entry<F>>& list, const std::string* type, const char* what, Args&&... args) {
        auto snapshot = list;
        for (auto& e : snapshot) {
            if (type && e.type != *type) continue;
            bool live = std::any_of(list.begin(), list.end(), [&](const auto& x) { return x.id == e.id; });
            if (!live) continue;
            try {
                e.handler(args...);
            } catch (const std::exception& ex) {
                engine::LogError(std::string("[ROOMS] ") + what + " handler failed: " + ex.what());
            } catch (...) {
                engine::LogError(std::string("[ROOMS] ") + what + " handler failed.");
            }
        }
    }
    Task<void> SendImpl(std::string type, std::optional<RoomFields> payload);

    std::weak_ptr<Core> core_;
    ServerRoom* room_;  // valid while core_ lives
    int index_;
    std::optional<ReconnectionToken> token_;
    bool tokenValid_ = true;
    std::string roomId_;
    Phase phase_ = Phase::Connected;
    std::shared_ptr<const Value> state_;
    std::uint64_t version_ = 0;
    std::shared_ptr<TaskCompletionSource<void>> firstState_;
    std::shared_ptr<TaskCompletionSource<void>> pendingLeave_;
    std::uint64_t nextId_ = 1;
    std::vector<Entry<MessageHandler>> messageHandlers_;
    std::vector<Entry<std::function<void(int)>>> leaveHandlers_;
    std::vector<Entry<std::function<void(int)>>> dropHandlers_;
    std::vector<Entry<std::function<void()>>> reconnectHandlers_;
};

struct Delivery {
    double due;
    std::uint64_t seq;
    std::function<void()> run;
};

struct HeldOp {
    size_t record;
    TaskCompletionSource<RoomPtr> tcs;
};

struct Core : std::enable_shared_from_this<Core> {
    engine::Runtime* runtime = nullptr;
    engine::Subscription hook;
    double latency = 0;
    bool offThread = false;
    std::deque<JoinOutcome> joinQueue;
    std::deque<JoinOutcome> reconnectQueue;
    JoinOutcome defaultJoin;
    std::vector<LocalRoomServer::JoinRecord> joins;
    std::vector<LocalRoomServer::ReconnectRecord> reconnects;
    std::vector<std::unique_ptr<ServerRoom>> rooms;
    std::vector<HeldOp> heldJoins;
    std::vector<HeldOp> heldReconnects;
    std::vector<Delivery> deliveries;
    std::uint64_t nextSeq = 0;
    int nextRoom = 1;
    int nextToken = 1;
    std::vector<std::string> clientEndpoints;

    double Now() const { return runtime->clock().Now(); }

    void Schedule(double delay, std::function<void()> run) {
        deliveries.push_back({Now() + std::max(0.0, delay), nextSeq++, std::move(run)});
    }
    void ScheduleNet(std::function<void()> run) { Schedule(latency, std::move(run)); }

    // Completion of a task, from another thread when asked to.
    void Complete(std::function<void()> finish) const {
        if (offThread)
            std::thread(std::move(finish)).join();
        else
            finish();
    }

    void DeliverDue() {
        auto keep = shared_from_this();
        const std::uint64_t limit = nextSeq;
        const double now = Now() + 1e-9;
        std::vector<Delivery> due;
        std::vector<Delivery> later;
        for (auto& d : deliveries) (d.seq < limit && d.due <= now ? due : later).push_back(std::move(d));
        deliveries = std::move(later);
        std::stable_sort(due.begin(), due.end(), [](const Delivery& a, const Delivery& b) {
            return a.due != b.due ? a.due < b.due : a.seq < b.seq;
        });
        for (auto& d : due) d.run();
    }

    ServerRoom* FindRoom(std::string_view id) {
        for (auto& r : rooms)
            if (r->id() == id) return r.get();
        return nullptr;
    }

    std::shared_ptr<Connection> Connect(ServerRoom* room, bool issueToken) {
        std::optional<ReconnectionToken> token;
        if (issueToken) token = ReconnectionToken{room->id(), "tok-" + std::to_string(nextToken++)};
        auto c = std::make_shared<Connection>(weak_from_this(), room, static_cast<int>(room->connections_.size()),
                                              std::move(token));
        room->connections_.push_back(c);
        if (room->state_) c->ApplyState(room->state_);
        return c;
    }

    void ResolveJoin(size_t record, const JoinOutcome& outcome, TaskCompletionSource<RoomPtr> tcs) {
        if (outcome.kind != JoinOutcome::Kind::Accept) {
            Complete([tcs, msg = outcome.message]() mutable { tcs.TrySetException(msg); });
            return;
        }
        auto& rec = joins[record];
        ServerRoom* room = outcome.roomId.empty() ? nullptr : FindRoom(outcome.roomId);
        if (room && room->closed()) {
            Complete([tcs, msg = "Room " + room->id() + " is closed."]() mutable { tcs.TrySetException(msg); });
            return;
        }
        if (!room) {
            std::string id = outcome.roomId.empty() ? "room-" + std::to_string(nextRoom++) : outcome.roomId;
            rooms.push_back(std::unique_ptr<ServerRoom>(new ServerRoom(this, std::move(id), rec.roomName)));
            room = rooms.back().get();
        }
        if (outcome.state) room->SetStateNow(*outcome.state);
        auto c = Connect(room, outcome.issueToken);
        rec.accepted = true;
        rec.roomId = room->id();
        Complete([tcs, c]() mutable { tcs.TrySetResult(RoomPtr(c)); });
    }

    void ResolveReconnect(size_t record, const JoinOutcome& outcome, TaskCompletionSource<RoomPtr> tcs) {
        if (outcome.kind != JoinOutcome::Kind::Accept) {
            Complete([tcs, msg = outcome.message]() mutable { tcs.TrySetException(msg); });
            return;
        }
        auto& rec = reconnects[record];
        ServerRoom* room = FindRoom(rec.token.roomId);
        std::shared_ptr<Connection> old;
        if (room && !room->closed())
            for (auto& c : room->connections_)
                if (c->TokenValid() && c->GetReconnectionToken() == rec.token) old = c;
        if (!old) {
            Complete([tcs]() mutable { tcs.TrySetException(kBadToken); });
            return;
        }
        old->InvalidateToken();
        if (old->phase() != Connection::Phase::Left) old->FinishLeave(kCloseAbnormal);
        auto c = Connect(room, outcome.issueToken);
        rec.accepted = true;
        Complete([tcs, c]() mutable { tcs.TrySetResult(RoomPtr(c)); });
    }

    void Shutdown() {
        for (auto& r : rooms)
            for (auto& c : r->connections_) c->Abandon();
        deliveries.clear();
        heldJoins.clear();
        heldReconnects.clear();
        for (auto& r : rooms) r->heldLeaves_.clear();
    }
};

// ---- Connection ----

Task<void> Connection::WaitForFirstState() {
    if (state_) return engine::CompletedTask();
    if (phase_ == Phase::Left) return FailedTask(kLeftEarly);
    if (!firstState_) firstState_ = std::make_shared<TaskCompletionSource<void>>();
    return firstState_->task();
}

Removal Connection::OnMessage(std::string type, MessageHandler handler) {
    if (phase_ == Phase::Left || !handler) return [] {};
    const auto id = nextId_++;
    messageHandlers_.push_back({id, std::move(type), std::move(handler)});
    return MakeRemoval(id);
}

Task<void> Connection::SendImpl(std::string type, std::optional<RoomFields> payload) {
    auto core = core_.lock();
    if (!core) return FailedTask(kStopped);
    if (phase_ == Phase::Left) return FailedTask(kNotConnected);
    if (phase_ == Phase::Dropped) return FailedTask(kConnectionDown);
    switch (room_->sendMode_) {
        case ServerRoom::SendMode::FailNow: return FailedTask(room_->sendError_);
        case ServerRoom::SendMode::FailLater: {
            TaskCompletionSource<void> tcs;
            Core* raw = core.get();
            core->ScheduleNet([raw, tcs, msg = room_->sendError_]() mutable {
                raw->Complete([tcs, msg]() mutable { tcs.TrySetException(msg); });
            });
            return tcs.task();
        }
        case ServerRoom::SendMode::Deliver: break;
    }
    room_->received_.push_back({std::move(type), std::move(payload), index_});
    TaskCompletionSource<void> tcs;
    Core* raw = core.get();
    core->ScheduleNet([raw, tcs]() mutable { raw->Complete([tcs]() mutable { tcs.TrySetResult(); }); });
    return tcs.task();
}

Task<void> Connection::Leave(bool consented) {
    auto core = core_.lock();
    if (!core) return FailedTask(kStopped);
    if (phase_ == Phase::Left) return engine::CompletedTask();
    if (pendingLeave_) return pendingLeave_->task();
    pendingLeave_ = std::make_shared<TaskCompletionSource<void>>();
    auto task = pendingLeave_->task();
    room_->leaves_.push_back({consented, index_});
    std::weak_ptr<Connection> weak = weak_from_this();
    switch (room_->leaveMode_) {
        case ServerRoom::LeaveMode::Complete:
            core->ScheduleNet([weak, consented] {
                auto self = weak.lock();
                if (!self) return;
                if (consented) self->InvalidateToken();
                self->FinishLeave(consented ? kCloseConsented : kCloseNormal);
            });
            break;
        case ServerRoom::LeaveMode::Fail:
            core->ScheduleNet([weak, msg = room_->leaveError_] {
                if (auto self = weak.lock()) self->FailPendingLeave(msg);
            });
            break;
        case ServerRoom::LeaveMode::Never: room_->heldLeaves_.push_back({weak, consented}); break;
    }
    return task;
}

void Connection::ApplyState(std::shared_ptr<const Value> state) {
    state_ = std::move(state);
    ++version_;
    if (auto first = std::exchange(firstState_, nullptr)) {
        auto core = core_.lock();
        if (core)
            core->Complete([first] { first->TrySetResult(); });
        else
            first->TrySetResult();
    }
}

void Connection::DeliverMessage(const std::string& type, const Value& payload) {
    Fire(messageHandlers_, &type, ("message \"" + type + "\"").c_str(), payload);
}

void Connection::Drop(int code) {
    if (phase_ != Phase::Connected) return;
    phase_ = Phase::Dropped;
    Fire(dropHandlers_, nullptr, "drop", code);
}

void Connection::Restore(std::shared_ptr<const Value> current) {
    if (phase_ != Phase::Dropped) return;
    phase_ = Phase::Connected;
    // The library resynchronises the whole state on its return.
    if (current && current != state_) ApplyState(std::move(current));
    Fire(reconnectHandlers_, nullptr, "reconnect");
}

void Connection::FinishLeave(int code) {
    if (phase_ == Phase::Left) return;
    phase_ = Phase::Left;
    auto keep = shared_from_this();
    Fire(leaveHandlers_, nullptr, "leave", code);
    ClearHandlers();
    auto core = core_.lock();
    if (auto first = std::exchange(firstState_, nullptr)) {
        if (core)
            core->Complete([first] { first->TrySetException(kLeftEarly); });
        else
            first->TrySetException(kLeftEarly);
    }
    if (auto leave = std::exchange(pendingLeave_, nullptr)) {
        if (core)
            core->Complete([leave] { leave->TrySetResult(); });
        else
            leave->TrySetResult();
    }
}

void Connection::FailPendingLeave(const std::string& message) {
    auto leave = std::exchange(pendingLeave_, nullptr);
    if (!leave) return;
    if (auto core = core_.lock())
        core->Complete([leave, message] { leave->TrySetException(message); });
    else
        leave->TrySetException(message);
}

void Connection::Abandon() {
    phase_ = Phase::Left;
    ClearHandlers();
    firstState_.reset();
    pendingLeave_.reset();
}

// ---- client ----

class LocalClient final : public RoomClient {
public:
    LocalClient(std::weak_ptr<Core> core, std::string endpoint)
        : core_(std::move(core)), endpoint_(std::move(endpoint)) {}

    const std::string& Endpoint() const override { return endpoint_; }
    void SetAuthToken(std::string token) override { token_ = std::move(token); }
    const std::string& AuthToken() const override { return token_; }

    Task<RoomPtr> JoinOrCreate(std::string roomName, RoomFields options) override {
        auto core = core_.lock();
        if (!core) return FailedRoom(kStopped);
        core->joins.push_back({endpoint_, token_, std::move(roomName), std::move(options), false, {}});
        const size_t record = core->joins.size() - 1;
        JoinOutcome outcome = core->defaultJoin;
        if (!core->joinQueue.empty()) {
            outcome = std::move(core->joinQueue.front());
            core->joinQueue.pop_front();
        }
        TaskCompletionSource<RoomPtr> tcs;
        if (outcome.kind == JoinOutcome::Kind::Hold) {
            core->heldJoins.push_back({record, tcs});
            return tcs.task();
        }
        Core* raw = core.get();
        core->Schedule(core->latency + outcome.delay,
                       [raw, record, outcome, tcs] { raw->ResolveJoin(record, outcome, tcs); });
        return tcs.task();
    }

    Task<RoomPtr> Reconnect(ReconnectionToken token) override {
        auto core = core_.lock();
        if (!core) return FailedRoom(kStopped);
        core->reconnects.push_back({endpoint_, token_, std::move(token), false});
        const size_t record = core->reconnects.size() - 1;
        JoinOutcome outcome;
        if (!core->reconnectQueue.empty()) {
            outcome = std::move(core->reconnectQueue.front());
            core->reconnectQueue.pop_front();
        }
        TaskCompletionSource<RoomPtr> tcs;
        if (outcome.kind == JoinOutcome::Kind::Hold) {
            core->heldReconnects.push_back({record, tcs});
            return tcs.task();
        }
        Core* raw = core.get();
        core->Schedule(core->latency + outcome.delay,
                       [raw, record, outcome, tcs] { raw->ResolveReconnect(record, outcome, tcs); });
        return tcs.task();
    }

private:
    std::weak_ptr<Core> core_;
    std::string endpoint_;
    std::string token_;
};

}  // namespace local_rooms

using local_rooms::Connection;

// ---- ServerRoom ----

void ServerRoom::SetStateNow(std::string_view json) {
    auto parsed = engine::json::Parse(json);
    if (parsed.ok && parsed.value.IsObject()) state_ = std::make_shared<const Value>(std::move(parsed.value));
}

bool ServerRoom::SetState(std::string_view json) {
    auto parsed = engine::json::Parse(json);
    if (!parsed.ok || !parsed.value.IsObject()) return false;
    state_ = std::make_shared<const Value>(std::move(parsed.value));
    auto state = state_;
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([targets, state] {
        for (auto& w : targets)
            if (auto c = w.lock(); c && c->phase() == Connection::Phase::Connected) c->ApplyState(state);
    });
    return true;
}

void ServerRoom::Broadcast(std::string type, std::string payload) {
    std::optional<Value> value;
    if (payload.empty()) {
        value = Value();
    } else if (auto parsed = engine::json::Parse(payload); parsed.ok) {
        value = std::move(parsed.value);
    }
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([targets, type = std::move(type), value = std::move(value)] {
        for (auto& w : targets) {
            auto c = w.lock();
            if (!c || c->phase() != Connection::Phase::Connected) continue;
            if (value)
                c->DeliverMessage(type, *value);
            else
                engine::LogWarning("[ROOMS] unreadable message \"" + type + "\" dropped.");
        }
    });
}

void ServerRoom::DropConnections(int code) {
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([targets, code] {
        for (auto& w : targets)
            if (auto c = w.lock()) c->Drop(code);
    });
}

void ServerRoom::RestoreConnections() {
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([this, targets] {
        for (auto& w : targets)
            if (auto c = w.lock()) c->Restore(state_);
    });
}

void ServerRoom::FailReconnections(int code) {
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([targets, code] {
        for (auto& w : targets)
            if (auto c = w.lock(); c && c->phase() == Connection::Phase::Dropped) c->FinishLeave(code);
    });
}

void ServerRoom::Close(int code) {
    closed_ = true;
    RevokeTokens();
    heldLeaves_.clear();
    std::vector<std::weak_ptr<Connection>> targets(connections_.begin(), connections_.end());
    core_->ScheduleNet([targets, code] {
        for (auto& w : targets)
            if (auto c = w.lock()) c->FinishLeave(code);
    });
}

void ServerRoom::RevokeTokens() {
    for (auto& c : connections_) c->InvalidateToken();
}

void ServerRoom::SetSendMode(SendMode mode, std::string message) {
    sendMode_ = mode;
    sendError_ = std::move(message);
}

void ServerRoom::SetLeaveMode(LeaveMode mode, std::string message) {
    leaveMode_ = mode;
    leaveError_ = std::move(message);
}

void ServerRoom::CompleteHeldLeaves() {
    auto held = std::exchange(heldLeaves_, {});
    core_->ScheduleNet([held] {
        for (auto& h : held) {
            auto c = h.connection.lock();
            if (!c) continue;
            if (h.consented) c->InvalidateToken();
            c->FinishLeave(h.consented ? kCloseConsented : kCloseNormal);
        }
    });
}

size_t ServerRoom::HeldLeaves() const { return heldLeaves_.size(); }

int ServerRoom::Count(std::string_view type) const {
    return static_cast<int>(
        std::count_if(received_.begin(), received_.end(), [&](const Received& r) { return r.type == type; }));
}

int ServerRoom::liveConnections() const {
    return static_cast<int>(std::count_if(connections_.begin(), connections_.end(),
                                          [](const auto& c) { return c->phase() != Connection::Phase::Left; }));
}

std::optional<ReconnectionToken> ServerRoom::TokenOf(int connection) const {
    if (connection < 0 || connection >= connectionCount()) return std::nullopt;
    return connections_[static_cast<size_t>(connection)]->GetReconnectionToken();
}

// ---- LocalRoomServer ----

LocalRoomServer::LocalRoomServer() : core_(std::make_shared<local_rooms::Core>()) {
    core_->runtime = &engine::Runtime::Current();
    std::weak_ptr<local_rooms::Core> weak = core_;
    core_->hook = core_->runtime->hooks().Subscribe(engine::HookPoint::Frame, [weak] {
        if (auto c = weak.lock()) c->DeliverDue();
    });
}

LocalRoomServer::~LocalRoomServer() {
    core_->hook.Reset();
    core_->Shutdown();
}

std::shared_ptr<LocalRoomServer> LocalRoomServer::Install() {
    auto server = std::make_shared<LocalRoomServer>();
    SetRoomService(server);
    return server;
}

std::shared_ptr<RoomClient> LocalRoomServer::CreateClient(std::string endpoint) {
    core_->clientEndpoints.push_back(endpoint);
    return std::make_shared<local_rooms::LocalClient>(core_, std::move(endpoint));
}

const std::vector<std::string>& LocalRoomServer::clientEndpoints() const { return core_->clientEndpoints; }

void LocalRoomServer::QueueJoin(JoinOutcome outcome) { core_->joinQueue.push_back(std::move(outcome)); }
void LocalRoomServer::SetDefaultJoin(JoinOutcome outcome) { core_->defaultJoin = std::move(outcome); }
void LocalRoomServer::QueueReconnect(JoinOutcome outcome) { core_->reconnectQueue.push_back(std::move(outcome)); }
size_t LocalRoomServer::HeldJoins() const { return core_->heldJoins.size(); }
size_t LocalRoomServer::HeldReconnects() const { return core_->heldReconnects.size(); }

void LocalRoomServer::ReleaseHeldJoin(JoinOutcome outcome) {
    if (core_->heldJoins.empty()) return;
    auto op = core_->heldJoins.front();
    core_->heldJoins.erase(core_->heldJoins.begin());
    if (outcome.kind == JoinOutcome::Kind::Hold) outcome = JoinOutcome::Accept();
    local_rooms::Core* raw = core_.get();
    core_->Schedule(core_->latency + outcome.delay,
                    [raw, op, outcome] { raw->ResolveJoin(op.record, outcome, op.tcs); });
}

void LocalRoomServer::ReleaseHeldReconnect(JoinOutcome outcome) {
    if (core_->heldReconnects.empty()) return;
    auto op = core_->heldReconnects.front();
    core_->heldReconnects.erase(core_->heldReconnects.begin());
    if (outcome.kind == JoinOutcome::Kind::Hold) outcome = JoinOutcome::Accept();
    local_rooms::Core* raw = core_.get();
    core_->Schedule(core_->latency + outcome.delay,
                    [raw, op, outcome] { raw->ResolveReconnect(op.record, outcome, op.tcs); });
}

const std::vector<LocalRoomServer::JoinRecord>& LocalRoomServer::joins() const { return core_->joins; }
const std::vector<LocalRoomServer::ReconnectRecord>& LocalRoomServer::reconnects() const { return core_->reconnects; }

ServerRoom* LocalRoomServer::Room(std::string_view id) { return core_->FindRoom(id); }
ServerRoom* LocalRoomServer::LastRoom() { return core_->rooms.empty() ? nullptr : core_->rooms.back().get(); }
std::vector<ServerRoom*> LocalRoomServer::Rooms() {
    std::vector<ServerRoom*> out;
    for (auto& r : core_->rooms) out.push_back(r.get());
    return out;
}

void LocalRoomServer::SetLatency(double seconds) { core_->latency = std::max(0.0, seconds); }
void LocalRoomServer::SetOffThreadCompletions(bool on) { core_->offThread = on; }
size_t LocalRoomServer::PendingDeliveries() const { return core_->deliveries.size(); }
void LocalRoomServer::DeliverDue() { core_->DeliverDue(); }

}  // namespace orvistar::platform
