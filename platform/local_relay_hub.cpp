// Index of this file:
// [SECTION] Hub state
// [SECTION] Client: mirror, queue and callbacks
// [SECTION] Client: requests
// [SECTION] Hub: rooms and members
// [SECTION] Hub: time-outs
// [SECTION] LocalRelayHub and the runtime's client
#include "platform/local_relay_hub.h"

#include <algorithm>
#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "platform/relay_mirror.h"

namespace orvistar::platform {
namespace local_relay {

// ============================================================================
// [SECTION] Hub state
// ============================================================================

class Client;
using Kind = LocalRelayHub::Kind;

// One seat in a room. An inactive seat keeps its actor number, its properties and its place in the
// count until its time runs out, so its user can rejoin. Code that sends to members must test
// `client` first.
struct Member {
    std::int32_t actor = 0;
    Client* client = nullptr;  // null while inactive
    std::string userId;
    std::string nickName;
    RelayProps props;
    bool inactive = false;
    double inactiveSince = 0;
};

struct Buffered {
    RelayRpc rpc;
};

// The hub's own copy of a room. Clients get a Snapshot on joining and queued changes after that,
// so their view lags behind this one. `open` and `visible` start from the options and are the
// values in force afterwards.
struct HubRoom {
    std::string name;
    RelayRoomOptions options;
    bool open = true;
    bool visible = true;
    RelayProps props;
    std::vector<Member> members;  // by actor number
    // Numbers start at 1 and are not reused, so 0 can stand for no actor, and appending keeps
    // `members` in rising order.
    std::int32_t nextActor = 1;
    std::int32_t master = 0;
    std::string level;
    std::vector<Buffered> buffered;
    double emptySince = -1;  // no active member since then

    Member* Find(std::int32_t actor) {
        for (auto& m : members)
            if (m.actor == actor) return &m;
        return nullptr;
    }
    // Inactive seats count: with maxPlayers 4, three active members and one inactive make the room
    // full. A maxPlayers of 0 means no limit.
    bool Full() const { return options.maxPlayers != 0 && members.size() >= options.maxPlayers; }
    // Relies on `members` being in rising actor order; 0 when nobody is active.
    std::int32_t LowestActive() const {
        for (const auto& m : members)
            if (!m.inactive) return m.actor;
        return 0;
    }
};

// Applies to the next `count` events with `code`, whichever client sends them, and is removed when
// used up.
struct EventFault {
    int code;
    double delay;
    bool lose;
    int count;
};

// State shared by the hub and its clients, who hold it by shared_ptr, so it can outlive the
// LocalRelayHub. Requests change it directly, but what clients are told goes through their queues,
// so no client callback runs in the middle of a change here.
struct Core {
    engine::Clock* clock = nullptr;
    double latency = 0;
    // The position is the client's index for life: a destroyed client leaves null behind, so the
    // others keep theirs.
    std::vector<Client*> clients;
    // Held by pointer because sessions keep a HubRoom*, which must stay valid when the vector
    // grows.
    std::vector<std::unique_ptr<HubRoom>> rooms;  // in order of creation
    int refuseConnects = 0;
    std::vector<std::string> refuseJoins, refuseCreates;
    std::vector<EventFault> eventFaults;
    std::vector<LocalRelayHub::Request> requests;
    int guests = 0;
    int roomNames = 0;
    bool updating = false;

    double Now() const { return clock->Now(); }
    HubRoom* FindRoom(const std::string& name) {
        for (auto& r : rooms)
            if (r->name == name) return r.get();
        return nullptr;
    }
    std::vector<RelayRoomListing> Listing() const;
    void NotifyLobby();
    void AddMember(HubRoom& room, Client& client, bool created);
    void Reactivate(HubRoom& room, Member& member, Client& client);
    void Seat(HubRoom& room, Member& member, Client& client, bool created);
    void RemoveMember(HubRoom& room, std::int32_t actor, bool keepInactive);
    void DropSession(Client& client, RelayDisconnectCause cause, bool notify);
    template <class F>
    void ToMembers(HubRoom& room, std::int32_t except, F&& f);
    void Update();
    int IndexOf(const Client* c) const {
        for (size_t i = 0; i < clients.size(); ++i)
            if (clients[i] == c) return static_cast<int>(i);
        return -1;
    }
};

// The null test matters: an inactive seat has no client, and with a null `viewer` the comparison
// alone would mark it as the viewer's own player.
RelayPlayer ToPlayer(const Member& m, const Client* viewer) {
    return RelayPlayer{m.actor, m.nickName, m.userId, m.props, m.inactive, m.client && m.client == viewer};
}

// A full copy, taken when the answer is queued, so later changes to the room reach the client as
// deliveries of their own, in order.
RelayRoom Snapshot(const HubRoom& room, const Client* viewer) {
    RelayRoom r;
    r.name = room.name;
    r.maxPlayers = room.options.maxPlayers;
    r.isOpen = room.open;
    r.isVisible = room.visible;
    r.playerTtlMs = room.options.playerTtlMs;
    r.emptyRoomTtlMs = room.options.emptyRoomTtlMs;
    r.customProperties = room.props;
    r.propertiesListedInLobby = room.options.propertiesListedInLobby;
    r.masterClientId = room.master;
    for (const auto& m : room.members) r.players.push_back(ToPlayer(m, viewer));
    return r;
}

RelayProps Merge(RelayProps& props, const RelayProps& changes) { return MergeRelayProps(props, changes); }

const char* RpcTargetText(RpcTarget t) {
    switch (t) {
        case RpcTarget::All: return "All";
        case RpcTarget::Others: return "Others";
        case RpcTarget::MasterClient: return "MasterClient";
        case RpcTarget::AllBuffered: return "AllBuffered";
        case RpcTarget::OthersBuffered: return "OthersBuffered";
    }
    return "?";
}

// ============================================================================
// [SECTION] Client: mirror, queue and callbacks
// ============================================================================

class Client final : public RelayMirror {
public:
    // A null `core` makes a client with no service: it still has a frame hook and a queue, but
    // Connect ends in NoService and room requests return false.
    Client(std::shared_ptr<Core> core, engine::Runtime& runtime) : RelayMirror(runtime), core_(std::move(core)) {
        hook_ = runtime_.hooks().Subscribe(engine::HookPoint::Frame, [this] { Service(); });
        pause_ = runtime_.engine().pauseChanged().Subscribe([this](bool paused) { OnAppPause(paused); });
        if (core_) core_->clients.push_back(this);
    }

    // The frame hook goes first so that Service can't run again. The session is dropped without a
    // notice, as this client's queue is about to go, but the other members are still told.
    ~Client() override {
        hook_.Reset();
        if (!core_) return;
        if (session.connected) core_->DropSession(*this, RelayDisconnectCause::ByClient, false);
        auto& list = core_->clients;
        std::replace(list.begin(), list.end(), static_cast<Client*>(this), static_cast<Client*>(nullptr));
    }

    // ---- hub side ----
    struct Session {
        // The hub's view, which runs ahead of the client's: it is set when the request is handled,
        // while the client hears of it when the queued answer runs.
        bool connected = false;
        std::string userId;
        bool inLobby = false;
        // Set only while seated as an active member. It is cleared before RemoveMember, and a room
        // is erased only once it has no active member, so the pointer does not dangle.
        HubRoom* room = nullptr;
        std::int32_t actor = 0;
        bool background = false;
        double backgroundSince = 0;
        double backgroundLimit = 0;
        bool cut = false;
        // Start of the time-out: the cut itself, the last Connect or the last time-out, whichever
        // came last.
        double cutSince = 0;
        // Stays true only while a Connect waits in `held`; a time-out then reports ConnectFailed.
        bool connectPending = false;
        std::vector<std::function<void()>> held;  // requests made while the network is cut
        // What the lobby client was last told, so NotifyLobby can skip a listing that has not
        // changed.
        std::vector<RelayRoomListing> lastListing;
    } session;

    const std::string& nick() const { return local_.nickName; }
    const RelayProps& localProps() const { return local_.customProperties; }
    double disconnectTimeoutSeconds() const { return disconnectTimeoutMs_ / 1000.0; }

    // Queues work for this client's next frames. `local` work is the
    // client's own (a time-out it noticed) and passes a cut network.
    void Enqueue(std::function<void()> run, double extraDelay = 0, bool local = false) {
        const double base = core_ ? core_->Now() + (local ? 0 : core_->latency) : 0;
        // Not earlier than the delivery queued before it, so the queue stays in order of due time.
        // With latency 0.1 at time 10, an event delayed by 2 is due at 12.1, and a plain answer
        // queued next is raised from 10.1 to 12.1.
        const double due = std::max(base + extraDelay, lastDue_);
        lastDue_ = due;
        queue_.push_back({due, nextSeq_++, local, std::move(run)});
    }
    void PurgeQueue() { queue_.clear(); }
    size_t pending() const { return queue_.size(); }

    // Runs a request at the hub now, or when the network comes back.
    void Submit(std::function<void()> op) {
        // A held request runs after its caller has returned, so each one looks at the session
        // again instead of relying on what held when it was made.
        if (session.cut)
            session.held.push_back(std::move(op));
        else
            op();
    }
    void RunHeld() {
        auto held = std::move(session.held);
        session.held.clear();
        for (auto& op : held) op();
    }

    // ---- answers from the hub (run from the queue) ----
    using RelayMirror::Connected;
    using RelayMirror::Disconnected;
    using RelayMirror::EventArrived;
    using RelayMirror::Joined;
    using RelayMirror::Left;
    using RelayMirror::LevelArrived;
    using RelayMirror::LobbyJoined;
    using RelayMirror::MasterSwitched;
    using RelayMirror::NickChanged;
    using RelayMirror::PlayerEntered;
    using RelayMirror::PlayerLeft;
    using RelayMirror::PlayerPropsChanged;
    using RelayMirror::RoomFlags;
    using RelayMirror::RoomListChanged;
    using RelayMirror::RoomPropsChanged;
    using RelayMirror::RpcArrived;
    void RequestFailed(Kind kind, RelayClientState back, int code, const std::string& message) {
        RelayMirror::RequestFailed(kind == Kind::CreateRoom   ? Request::Create
                                   : kind == Kind::JoinRandom ? Request::JoinRandom
                                                              : Request::Join,
                                   back, code, message);
    }

    // ---- frame hook ----
    void Service() {
        // Runs before the pause test, so the hub's time-outs also move on in the frames of a
        // paused client, while its own deliveries wait until it resumes.
        if (core_) core_->Update();
        if (paused_) return;
        const double now = core_ ? core_->Now() : 0;
        // Work queued by the callbacks below is numbered from `limit` up and waits for the next
        // frame, so a callback that sends again can't keep this loop going.
        const std::uint64_t limit = nextSeq_;
        // LoadPending is asked again after each delivery, since a callback may start a level load;
        // the rest then stay queued.
        while (!queue_.empty() && !LoadPending()) {
            auto& front = queue_.front();
            if (front.seq >= limit || front.due > now) break;
            // A local delivery behind a hub one waits too. DropSession empties the queue before
            // adding its notice, so the notice is not blocked here.
            if (session.cut && !front.local) break;
            // Taken out before the call: run() may purge the queue or add to it, which would
            // destroy or move the function while it runs.
            auto run = std::move(front.run);
            queue_.erase(queue_.begin());
            run();
        }
    }

    // ========================================================================
    // [SECTION] Client: requests
    // ========================================================================
    void SetNickName(std::string nickName) override {
        // Kept even outside a room, where AddMember picks it up on the next join. In a room the
        // client's own mirror changes at once and only the others are told.
        local_.nickName = nickName;
        if (!InRoom() || !core_) return;
        if (auto* p = MirrorPlayer(room_->name, local_.actorNumber)) p->nickName = nickName;
        Submit([this, nickName] {
            HubRoom* room = session.room;
            Member* m = room ? room->Find(session.actor) : nullptr;
            if (!m) return;
            m->nickName = nickName;
            core_->ToMembers(*room, session.actor, [&](Client& c) {
                c.Enqueue(
                    [&c, name = room->name, actor = m->actor, nickName] { c.NickChanged(name, actor, nickName); });
            });
        });
    }
    void SetLocalPlayerProperties(RelayProps props) override {
        SetPlayerProperties(InRoom() ? local_.actorNumber : 0, std::move(props));
    }

    bool Connect() override {
        if (state_ != RelayClientState::Disconnected) return false;
        state_ = RelayClientState::Connecting;
        if (!core_) {
            // Queued rather than called, so the caller sees Connecting first and the failure in a
            // later Service.
            Enqueue([this] { Disconnected(RelayDisconnectCause::NoService); }, 0, true);
            return true;
        }
        Record(Kind::Connect).userId = userId_;  // the id the connection asks for
        session.connectPending = true;
        // Gives an attempt made during a cut the full time-out: with 10 s, a cut at 0 and Connect
        // at 8, it fails at 18, not at 10.
        session.cutSince = core_->Now();
        Submit([this, id = userId_] {
            session.connectPending = false;
            if (core_->refuseConnects > 0) {
                --core_->refuseConnects;
                Enqueue([this] { Disconnected(RelayDisconnectCause::ConnectFailed); });
                return;
            }
            session.connected = true;
            // An empty id gets the next guest name, guest-1 first. The counter belongs to the hub,
            // so two guests don't share a name.
            session.userId = id.empty() ? "guest-" + std::to_string(++core_->guests) : id;
            // OnAppPause passes over clients that are not connected, so a connection made while
            // paused has to start its background time here.
            if (paused_) StartBackground();
            Enqueue([this, uid = session.userId] { Connected(uid); });
        });
        return true;
    }
    bool Disconnect() override {
        if (state_ == RelayClientState::Disconnected || state_ == RelayClientState::Disconnecting) return false;
        state_ = RelayClientState::Disconnecting;
        if (!core_) {
            Enqueue([this] { Disconnected(RelayDisconnectCause::ByClient); }, 0, true);
            return true;
        }
        Record(Kind::Disconnect);
        // Requests still held are dropped, not sent when the network returns.
        session.held.clear();
        session.connectPending = false;
        if (session.connected)
            core_->DropSession(*this, RelayDisconnectCause::ByClient, true);
        else {
            // An answer may still be queued, such as that of a refused connect; without the purge
            // Disconnected would come twice.
            PurgeQueue();
            Enqueue([this] { Disconnected(RelayDisconnectCause::ByClient); }, 0, true);
        }
        return true;
    }
    double ServerTime() const override { return core_ ? core_->Now() + LocalRelayHub::kServerClockOffset : 0; }
    // Latency is one way and in seconds: 0.05 gives 0.05 * 2000 = 100 ms for both ways.
    int RoundTripTime() const override { return core_ ? static_cast<int>(std::lround(core_->latency * 2000)) : 0; }

    bool JoinLobby() override {
        if (!core_ || state_ != RelayClientState::ConnectedToMaster) return false;
        Record(Kind::JoinLobby);
        state_ = RelayClientState::JoiningLobby;
        Submit([this] {
            // The hub may have dropped the session while the client's Disconnected is still
            // queued; that callback is then the only answer.
            if (!session.connected) return;
            session.inLobby = true;
            // Stored as it is sent, so NotifyLobby compares the next change with what this answer
            // says.
            session.lastListing = core_->Listing();
            Enqueue([this, listing = session.lastListing] { LobbyJoined(listing); });
        });
        return true;
    }
    int CountOfPlayers() const override {
        if (!core_ || !IsConnected()) return -1;
        int connected = 0;
        for (const Client* c : core_->clients) connected += c->session.connected ? 1 : 0;
        return connected;
    }

    bool JoinRandomOrCreateRoom(RelayProps expected, std::uint8_t expectedMaxPlayers, std::string roomName,
                                RelayRoomOptions options) override {
        if (!CanStartRoomRequest()) return false;
        // The reference points into the hub's request log and is valid only until the next Record,
        // so it is filled before Submit.
        auto& r = Record(Kind::JoinRandom);
        r.name = roomName;
        r.props = expected;
        const auto back = BeginJoin();
        // Everything is captured by copy, because during a cut the request runs long after this
        // call has returned.
        Submit([=, this] { ProcessJoinRandom(expected, expectedMaxPlayers, roomName, options, back); });
        return true;
    }
    bool CreateRoom(std::string roomName, RelayRoomOptions options) override {
        if (!CanStartRoomRequest()) return false;
        auto& r = Record(Kind::CreateRoom);
        r.name = roomName;
        r.props = options.customRoomProperties;
        const auto back = BeginJoin();
        Submit([=, this] { ProcessCreate(roomName, options, back); });
        return true;
    }
    bool JoinRoom(std::string roomName) override { return StartJoin(std::move(roomName), false); }
    bool RejoinRoom(std::string roomName) override { return StartJoin(std::move(roomName), true); }
    bool LeaveRoom(bool becomeInactive) override {
        if (!core_ || state_ != RelayClientState::Joined) return false;
        Record(Kind::LeaveRoom).content = RelayValue(becomeInactive);
        state_ = RelayClientState::Leaving;
        Submit([this, becomeInactive] {
            HubRoom* room = session.room;
            if (!room) return;
            // A seat is kept only if the room gives it time; with playerTtlMs 0 the player leaves
            // for good even when asked to become inactive.
            const bool keep = becomeInactive && room->options.playerTtlMs != 0;
            // RemoveMember does not touch the session, so the room is cleared before it and the
            // actor, which it still needs, after it.
            session.room = nullptr;
            core_->RemoveMember(*room, session.actor, keep);
            session.actor = 0;
            Enqueue([this] { Left(); });
        });
        return true;
    }
    bool SetRoomProperties(RelayProps props) override {
        if (!core_ || !InRoom()) return false;
        Record(Kind::RoomProperties).props = props;
        Submit([this, props] {
            HubRoom* room = session.room;
            if (!room) return;
            // Checked against the hub's master when the request is handled, not when it was made.
            // One master-only key is enough to drop the whole change, without an answer.
            if (session.actor != room->master) {
                const auto& only = room->options.masterOnlyProperties;
                for (const auto& [key, value] : props)
                    if (std::find(only.begin(), only.end(), key) != only.end()) return;
            }
            RelayProps changed = Merge(room->props, props);
            if (changed.empty()) return;
            // The sender is told too: 0 matches no actor, and its own copy of the room is not
            // changed by this method.
            core_->ToMembers(*room, 0, [&](Client& c) {
                c.Enqueue([&c, name = room->name, changed] { c.RoomPropsChanged(name, changed); });
            });
            core_->NotifyLobby();
        });
        return true;
    }
    bool SetRoomOpen(bool open) override { return SetRoomFlag(open, true); }
    bool SetRoomVisible(bool visible) override { return SetRoomFlag(visible, false); }
    bool SetPlayerProperties(std::int32_t actor, RelayProps props) override {
        // Outside a room only the local player can be changed. The values stay in local_ until
        // AddMember or Reactivate takes them into a seat.
        if (!InRoom()) {
            if (actor != 0 && actor != local_.actorNumber) return false;
            Merge(local_.customProperties, props);
            return true;
        }
        if (!core_) return false;
        auto& r = Record(Kind::PlayerProperties);
        r.props = props;
        r.content = RelayValue(actor);
        Submit([this, actor, props] {
            HubRoom* room = session.room;
            Member* m = room ? room->Find(actor) : nullptr;
            if (!m) return;
            RelayProps changed = Merge(m->props, props);
            if (changed.empty()) return;
            core_->ToMembers(*room, 0, [&](Client& c) {
                c.Enqueue([&c, name = room->name, actor, changed] { c.PlayerPropsChanged(name, actor, changed); });
            });
        });
        return true;
    }

    bool RaiseEvent(std::uint8_t code, RelayValue content, RelayEventOptions options) override {
        if (!core_ || state_ != RelayClientState::Joined) return false;
        auto& r = Record(Kind::Event);
        r.code = code;
        r.content = content;
        r.to = RelayReceiversText(options);
        r.reliable = options.reliable;
        Submit([this, code, content, options] {
            HubRoom* room = session.room;
            if (!room) return;
            double delay = 0;
            bool lose = false;
            // The oldest fault for this code is used, one per event; DelayEvents and LoseEvents
            // add to the same list.
            for (auto& f : core_->eventFaults)
                if (f.code == code && f.count > 0) {
                    --f.count;
                    delay = f.delay;
                    lose = f.lose;
                    break;
                }
            std::erase_if(core_->eventFaults, [](const EventFault& f) { return f.count <= 0; });
            // A lost event is gone if it is unreliable; a reliable one still arrives, late by
            // kResendDelay.
            if (lose && !options.reliable) return;
            if (lose) delay += LocalRelayHub::kResendDelay;
            RelayEvent ev{code, content, session.actor};
            auto wanted = [&](const Member& m) {
                // Named targets replace the receiver setting and may include the sender. Inactive
                // members get nothing either way, as the loop below skips them.
                if (!options.targetActors.empty())
                    return std::find(options.targetActors.begin(), options.targetActors.end(), m.actor) !=
                           options.targetActors.end();
                switch (options.receivers) {
                    case RelayReceivers::All: return true;
                    case RelayReceivers::MasterClient: return m.actor == room->master;
                    case RelayReceivers::Others: break;
                }
                return m.actor != session.actor;
            };
            for (auto& m : room->members)
                if (m.client && wanted(m)) {
                    Client* c = m.client;
                    // Enqueue keeps the order per client, so a delay here also holds back what is
                    // queued for that client afterwards.
                    c->Enqueue([c, name = room->name, ev] { c->EventArrived(name, ev); }, delay);
                }
        });
        return true;
    }
    void SendOutgoingCommands() override {}
    bool Rpc(std::int32_t viewId, std::string method, RpcTarget target, RelayArray args) override {
        if (!core_ || state_ != RelayClientState::Joined) return false;
        auto& r = Record(Kind::Rpc);
        r.code = viewId;
        r.name = method;
        r.content = RelayValue(args);
        r.to = RpcTargetText(target);
        RelayRpc rpc{viewId, method, args, local_.actorNumber};
        // The sender's own copy runs at once, before the hub sees the call and even while the
        // network is cut; the loop below therefore skips the sender.
        const bool here = target == RpcTarget::All || target == RpcTarget::AllBuffered ||
                          (target == RpcTarget::MasterClient && IsMasterClient());
        if (here) RunRpc(rpc);
        Submit([this, rpc, target] {
            HubRoom* room = session.room;
            if (!room) return;
            // Replayed by Seat to later arrivals, and kept until the sender removes them or, with
            // cleanupCacheOnLeave, its seat is removed.
            if (target == RpcTarget::AllBuffered || target == RpcTarget::OthersBuffered)
                room->buffered.push_back({rpc});
            for (auto& m : room->members) {
                if (!m.client || m.actor == session.actor) continue;
                if (target == RpcTarget::MasterClient && m.actor != room->master) continue;
                Client* c = m.client;
                c->Enqueue([c, name = room->name, rpc] { c->RpcArrived(name, rpc); });
            }
        });
        return true;
    }
    // Calls already queued for other members are not taken back; this changes what later arrivals
    // receive.
    void RemoveOwnBufferedRpcs() override {
        if (!core_ || !InRoom()) return;
        Record(Kind::RemoveRpcs);
        Submit([this] {
            if (HubRoom* room = session.room)
                std::erase_if(room->buffered, [&](const Buffered& b) { return b.rpc.sender == session.actor; });
        });
    }

    bool LoadLevel(std::string sceneName) override {
        // The level is loaded here first. Only a master with autoSync_ on then shares it; other
        // clients still get true for their own load.
        if (!LoadLocal(sceneName)) return false;
        if (!core_ || !InRoom() || !IsMasterClient() || !autoSync_) return true;
        Record(Kind::LoadLevel).name = sceneName;
        Submit([this, sceneName] {
            HubRoom* room = session.room;
            // Tested again because mastership may have moved while the request was held.
            if (!room || room->master != session.actor) return;
            // Kept for later arrivals, who get it with Joined.
            room->level = sceneName;
            core_->ToMembers(*room, session.actor, [&](Client& c) {
                c.Enqueue([&c, name = room->name, sceneName] { c.LevelArrived(name, sceneName); });
            });
        });
        return true;
    }

    // keepAlive_ is copied, so changing it while in the background has no effect until background
    // time is next started.
    void StartBackground() {
        session.background = true;
        session.backgroundSince = core_->Now();
        session.backgroundLimit = keepAlive_;
    }

private:
    // Enqueue gives `due` values that don't fall and rising `seq` values, so the front of the
    // queue is next and Service can stop at the first delivery that must wait.
    struct Delivery {
        double due;
        std::uint64_t seq;
        bool local;
        std::function<void()> run;
    };

    // Only for clients of a hub.
    LocalRelayHub::Request& Record(Kind kind) {
        // Logged when asked, before a cut or a refusal is considered, so held and failed requests
        // are in the list too. Actor and room are the hub's for this session: 0 and empty outside
        // a room.
        core_->requests.push_back({kind, core_->IndexOf(this), session.userId, session.room ? session.actor : 0,
                                   session.room ? session.room->name : std::string()});
        return core_->requests.back();
    }
    bool CanStartRoomRequest() const {
        return core_ && (state_ == RelayClientState::ConnectedToMaster || state_ == RelayClientState::JoinedLobby);
    }
    bool StartJoin(std::string roomName, bool rejoin) {
        if (!CanStartRoomRequest()) return false;
        Record(rejoin ? Kind::RejoinRoom : Kind::JoinRoom).name = roomName;
        const auto back = BeginJoin();
        Submit([=, this] { ProcessJoin(roomName, rejoin, back); });
        return true;
    }
    bool SetRoomFlag(bool value, bool open) {
        if (!core_ || !InRoom()) return false;
        auto& r = Record(Kind::RoomFlags);
        r.name = open ? "open" : "visible";
        r.content = RelayValue(value);
        Submit([this, value, open] {
            HubRoom* room = session.room;
            if (!room) return;
            (open ? room->open : room->visible) = value;
            core_->ToMembers(*room, 0, [&](Client& c) {
                c.Enqueue([&c, name = room->name, o = room->open, v = room->visible] { c.RoomFlags(name, o, v); });
            });
            core_->NotifyLobby();
        });
        return true;
    }
    void OnAppPause(bool paused) {
        // Stored even without a session, since Service and Connect read it.
        paused_ = paused;
        if (!core_ || !session.connected) return;
        if (paused)
            StartBackground();
        else
            session.background = false;
    }

    void Fail(Kind kind, RelayClientState back, RelayError code, std::string message) {
        engine::Log("[RELAY] " + message);
        // A failure is delayed and ordered like other answers, so it arrives after the request
        // call has returned.
        Enqueue([this, kind, back, code, message] { RequestFailed(kind, back, static_cast<int>(code), message); });
    }
    bool PopRefusal(std::vector<std::string>& list, std::string& message) {
        if (list.empty()) return false;
        message = list.front();
        list.erase(list.begin());
        return true;
    }
    void ProcessCreate(std::string name, const RelayRoomOptions& options, RelayClientState back) {
        if (!session.connected) return;
        std::string refusal;
        if (PopRefusal(core_->refuseCreates, refusal))
            return Fail(Kind::CreateRoom, back, RelayError::Refused, refusal);
        // Unnamed rooms become room-1, room-2 and so on; the result goes through the same name
        // check as a given name.
        if (name.empty()) name = "room-" + std::to_string(++core_->roomNames);
        if (core_->FindRoom(name))
            return Fail(Kind::CreateRoom, back, RelayError::NameTaken, "A room named " + name + " exists.");
        auto room = std::make_unique<HubRoom>();
        room->name = name;
        room->options = options;
        room->open = options.isOpen;
        room->visible = options.isVisible;
        for (const auto& [k, v] : options.customRoomProperties)
            if (!v.isNull()) room->props[k] = v;
        core_->rooms.push_back(std::move(room));
        core_->AddMember(*core_->rooms.back(), *this, true);
    }
    void ProcessJoinRandom(const RelayProps& expected, std::uint8_t maxPlayers, const std::string& name,
                           const RelayRoomOptions& options, RelayClientState back) {
        if (!session.connected) return;
        std::string refusal;
        if (PopRefusal(core_->refuseJoins, refusal)) return Fail(Kind::JoinRandom, back, RelayError::Refused, refusal);
        // Takes the first fitting room in order of creation, so the outcome does not depend on
        // chance.
        for (auto& room : core_->rooms) {
            if (!room->visible || !room->open || room->Full()) continue;
            // 0 accepts any size; otherwise the limits must be equal, so a wish for 4 does not
            // match a room for 8.
            if (maxPlayers != 0 && room->options.maxPlayers != maxPlayers) continue;
            bool match = true;
            for (const auto& [k, v] : expected) {
                const RelayValue* have = FindProp(room->props, k);
                if (!have || !(*have == v)) match = false;
            }
            if (match) return core_->AddMember(*room, *this, false);
        }
        // Nothing fits, so the request goes on as a creation: it can use up a create refusal, and
        // a failure is then reported as CreateRoom.
        ProcessCreate(name, options, back);
    }
    void ProcessJoin(const std::string& name, bool rejoin, RelayClientState back) {
        if (!session.connected) return;
        const Kind kind = rejoin ? Kind::RejoinRoom : Kind::JoinRoom;
        std::string refusal;
        if (PopRefusal(core_->refuseJoins, refusal)) return Fail(kind, back, RelayError::Refused, refusal);
        HubRoom* room = core_->FindRoom(name);
        if (!room) return Fail(kind, back, RelayError::RoomNotFound, "No room named " + name + ".");
        // A rejoin is decided by user id and skips the closed and full tests, as the inactive seat
        // is already counted in the room.
        if (rejoin) {
            for (auto& m : room->members)
                if (m.inactive && m.userId == session.userId) return core_->Reactivate(*room, m, *this);
            return Fail(kind, back, RelayError::NotInactive,
                        "No inactive seat of " + session.userId + " in " + name + ".");
        }
        // Visibility is not tested: a hidden room is left out of listings and random joins but can
        // be joined by name.
        if (!room->open) return Fail(kind, back, RelayError::RoomClosed, "Room " + name + " is closed.");
        if (room->Full()) return Fail(kind, back, RelayError::RoomFull, "Room " + name + " is full.");
        core_->AddMember(*room, *this, false);
    }

    std::shared_ptr<Core> core_;
    engine::Subscription hook_;
    engine::Subscription pause_;
    std::vector<Delivery> queue_;
    std::uint64_t nextSeq_ = 0;
    double lastDue_ = 0;
};

// ============================================================================
// [SECTION] Hub: rooms and members
// ============================================================================

template <class F>
void Core::ToMembers(HubRoom& room, std::int32_t except, F&& f) {
    // `f` must not add or remove members, since it runs inside the loop over them; the callers
    // only queue deliveries.
    for (auto& m : room.members)
        if (m.client && m.actor != except) f(*m.client);
}

// Closed and full rooms are listed too, inactive seats count as players, and a listed key the room
// has no value for is left out.
std::vector<RelayRoomListing> Core::Listing() const {
    std::vector<RelayRoomListing> out;
    for (const auto& r : rooms) {
        if (!r->visible) continue;
        RelayRoomListing l{r->name, static_cast<int>(r->members.size()), r->options.maxPlayers, r->open, {}};
        for (const auto& key : r->options.propertiesListedInLobby)
            if (const RelayValue* v = FindProp(r->props, key)) l.properties[key] = *v;
        out.push_back(std::move(l));
    }
    return out;
}

// Needed after each change a listing can show. The listing is built at most once, for the first
// lobby client found, and a client whose last one is equal hears nothing.
void Core::NotifyLobby() {
    std::vector<RelayRoomListing> listing;
    bool made = false;
    for (Client* c : clients) {
        if (!c || !c->session.connected || !c->session.inLobby) continue;
        if (!made) listing = Listing(), made = true;
        if (listing == c->session.lastListing) continue;
        c->session.lastListing = listing;
        c->Enqueue([c, listing] { c->RoomListChanged(listing); });
    }
}

void Core::AddMember(HubRoom& room, Client& client, bool created) {
    Member m;
    m.actor = room.nextActor++;
    m.userId = client.session.userId;
    m.nickName = client.nick();
    m.props = client.localProps();
    room.members.push_back(m);
    // Seat gets the stored element, not the local copy, because it sets the client on it. The
    // append may have moved the other members, so Member pointers taken earlier are no longer
    // valid.
    Seat(room, room.members.back(), client, created);
}

// The seat keeps its actor number and old properties; the client's present ones are merged over
// them.
void Core::Reactivate(HubRoom& room, Member& member, Client& client) {
    member.nickName = client.nick();
    Merge(member.props, client.localProps());
    Seat(room, member, client, false);
}

// Puts the client in a seat and queues what it and the others must hear. The order matters: the
// snapshot is taken once seat and master are settled, and Joined is queued before the buffered
// calls, so the client has the room when they arrive.
void Core::Seat(HubRoom& room, Member& member, Client& client, bool created) {
    member.client = &client;
    // Set before the master test, so a returning member that is still the master keeps the role.
    member.inactive = false;
    client.session.room = &room;
    client.session.actor = member.actor;
    client.session.inLobby = false;
    room.emptySince = -1;
    // True for a new room, where master is 0, and for one whose master left with nobody active to
    // follow: if 1 went inactive and 3 is seated, 3 takes over. No other member is active then, so
    // no MasterSwitched is sent.
    if (Member* master = room.Find(room.master); !master || master->inactive) room.master = member.actor;
    client.Enqueue([&client, snap = Snapshot(room, &client), created, level = room.level]() mutable {
        client.Joined(std::move(snap), created, level);
    });
    for (const auto& b : room.buffered)
        client.Enqueue([&client, name = room.name, rpc = b.rpc] { client.RpcArrived(name, rpc); });
    ToMembers(room, member.actor, [&](Client& c) {
        c.Enqueue([&c, name = room.name, p = ToPlayer(member, nullptr)] { c.PlayerEntered(name, p); });
    });
    NotifyLobby();
}

// Takes a member out for good or only marks it inactive. A kept seat can pass here twice, and the
// others get PlayerLeft both times: first with isInactive true, then with false when its time runs
// out.
void Core::RemoveMember(HubRoom& room, std::int32_t actor, bool keepInactive) {
    Member* m = room.Find(actor);
    if (!m) return;
    // Copied now, since the erase below ends the life of *m.
    RelayPlayer gone = ToPlayer(*m, nullptr);
    if (keepInactive) {
        m->client = nullptr;
        m->inactive = true;
        m->inactiveSince = Now();
        gone.isInactive = true;
    } else {
        std::erase_if(room.members, [&](const Member& x) { return x.actor == actor; });
        // Not reached for a seat that is kept, so the buffered calls of an inactive member stay.
        if (room.options.cleanupCacheOnLeave)
            std::erase_if(room.buffered, [&](const Buffered& b) { return b.rpc.sender == actor; });
        gone.isInactive = false;
    }
    ToMembers(room, actor, [&](Client& c) { c.Enqueue([&c, name = room.name, gone] { c.PlayerLeft(name, gone); }); });
    // Comes after PlayerLeft, so clients hear of the leaving first. With 1, 2 and 3 active and
    // master 1 leaving, 2 takes over; with nobody active the role stays until Seat gives it away.
    if (room.master == actor) {
        if (const std::int32_t next = room.LowestActive()) {
            room.master = next;
            ToMembers(room, 0,
                      [&](Client& c) { c.Enqueue([&c, name = room.name, next] { c.MasterSwitched(name, next); }); });
        }
    }
    // The first moment counts: inactive seats that expire later don't restart the empty time.
    if (!room.LowestActive() && room.emptySince < 0) room.emptySince = Now();
    NotifyLobby();
}

// Ends a session for a Disconnect, a time-out, Drop or a destroyed client. `cut` is left alone, so
// the network stays as it was.
void Core::DropSession(Client& client, RelayDisconnectCause cause, bool notify) {
    auto& s = client.session;
    if (HubRoom* room = s.room) {
        s.room = nullptr;
        // The seat survives whenever the room gives it time, whatever the cause, so a later
        // RejoinRoom can find it.
        RemoveMember(*room, s.actor, room->options.playerTtlMs != 0);
    }
    s.connected = false;
    s.connectPending = false;
    s.inLobby = false;
    s.actor = 0;
    s.background = false;
    s.held.clear();
    s.lastListing.clear();
    // Answers not yet delivered are lost, as they speak of a session that has ended. The notice is
    // queued after this, and as local, so it passes a cut network.
    client.PurgeQueue();
    if (notify) client.Enqueue([&client, cause] { client.Disconnected(cause); }, 0, true);
}

// ============================================================================
// [SECTION] Hub: time-outs
// ============================================================================

void Core::Update() {
    // Called from the frames of each client as well as by the hub. Limits are compared with the
    // clock, so the number of calls does not matter.
    if (updating) return;
    updating = true;
    const double now = Now();
    for (Client* c : clients) {
        if (!c) continue;
        auto& s = c->session;
        // Paused at 100 with a limit of 60, a session ends at 160.
        if (s.connected && s.background && now >= s.backgroundSince + s.backgroundLimit)
            DropSession(*c, RelayDisconnectCause::BackgroundTimeout, true);
        if (s.cut && now >= s.cutSince + c->disconnectTimeoutSeconds()) {
            if (s.connected) {
                DropSession(*c, RelayDisconnectCause::ClientTimeout, true);
            } else if (s.connectPending) {
                // The held connect must go too, or it would run when the network is restored,
                // after its failure was reported.
                s.held.clear();
                s.connectPending = false;
                c->Enqueue([c] { c->Disconnected(RelayDisconnectCause::ConnectFailed); }, 0, true);
            }
            // Restarted so that the test does not hold again in each later call while the network
            // stays cut.
            s.cutSince = now;
        }
    }
    for (auto& room : rooms) {
        // Collected first, because RemoveMember erases from the list being read. A playerTtlMs of
        // 5000 ends a seat that went inactive at 12 at 17; a negative one keeps it without limit.
        std::vector<std::int32_t> expired;
        for (const auto& m : room->members)
            if (m.inactive && room->options.playerTtlMs >= 0 &&
                now >= m.inactiveSince + room->options.playerTtlMs / 1000.0)
                expired.push_back(m.actor);
        for (std::int32_t actor : expired) RemoveMember(*room, actor, false);
    }
    const size_t before = rooms.size();
    // Inactive seats don't keep a room alive: one left by its last active member at 30 with
    // emptyRoomTtlMs 10000 goes at 40, even if a seat has time left.
    std::erase_if(rooms, [&](const std::unique_ptr<HubRoom>& r) {
        return r->emptySince >= 0 && now >= r->emptySince + r->options.emptyRoomTtlMs / 1000.0;
    });
    if (rooms.size() != before) NotifyLobby();
    updating = false;
}

}  // namespace local_relay

// ============================================================================
// [SECTION] LocalRelayHub and the runtime's client
// ============================================================================

using local_relay::Client;
using local_relay::Core;

// The clock is that of the runtime current at construction, held by bare pointer. It must outlive
// its use by the core, which clients may keep longer than the hub.
LocalRelayHub::LocalRelayHub() : core_(std::make_shared<Core>()) { core_->clock = &engine::Runtime::Current().clock(); }

LocalRelayHub::~LocalRelayHub() = default;

std::shared_ptr<LocalRelayHub> LocalRelayHub::Create() { return std::shared_ptr<LocalRelayHub>(new LocalRelayHub()); }

// shared_from_this needs a shared_ptr owner, which Create provides.
void LocalRelayHub::Install() { SetRelayService(std::static_pointer_cast<RelayService>(shared_from_this())); }

// The client runs on the frames of the runtime current now, while its times come from the hub's
// clock.
std::shared_ptr<RelayClient> LocalRelayHub::CreateClient() {
    return std::make_shared<Client>(core_, engine::Runtime::Current());
}

// Counts slots, so destroyed clients are included.
int LocalRelayHub::clientCount() const { return static_cast<int>(core_->clients.size()); }

int LocalRelayHub::IndexOf(const RelayClient& client) const {
    return core_->IndexOf(dynamic_cast<const Client*>(&client));
}

// Applies to answers queued from now on; those already queued keep their due time.
void LocalRelayHub::SetLatency(double seconds) { core_->latency = seconds < 0 ? 0 : seconds; }
void LocalRelayHub::RefuseConnects(int count) { core_->refuseConnects += count; }
// The same list serves plain joins, random joins and rejoins.
void LocalRelayHub::RefuseJoins(int count, std::string message) {
    for (int i = 0; i < count; ++i) core_->refuseJoins.push_back(message);
}
void LocalRelayHub::RefuseCreates(int count, std::string message) {
    for (int i = 0; i < count; ++i) core_->refuseCreates.push_back(message);
}

namespace {
// Null for an index out of range and for a destroyed client, so callers need one test for both.
Client* At(Core& core, int index) {
    return index >= 0 && index < static_cast<int>(core.clients.size()) ? core.clients[static_cast<size_t>(index)]
                                                                       : nullptr;
}
}  // namespace

void LocalRelayHub::Drop(int client, RelayDisconnectCause cause) {
    if (Client* c = At(*core_, client); c && c->session.connected) core_->DropSession(*c, cause, true);
}

void LocalRelayHub::CutNetwork(int client) {
    // A second cut does not restart the time-out.
    if (Client* c = At(*core_, client); c && !c->session.cut) {
        c->session.cut = true;
        c->session.cutSince = core_->Now();
    }
}

void LocalRelayHub::RestoreNetwork(int client) {
    Client* c = At(*core_, client);
    if (!c || !c->session.cut) return;
    // Cleared before RunHeld, so that requests made from now on are not held. Waiting deliveries
    // go on with the next Service.
    c->session.cut = false;
    c->RunHeld();
}

void LocalRelayHub::DelayEvents(int code, double seconds, int count) {
    core_->eventFaults.push_back({code, seconds, false, count});
}
void LocalRelayHub::LoseEvents(int code, int count) { core_->eventFaults.push_back({code, 0, true, count}); }

// The live log: copy what must last past the next request or ClearRequests.
const std::vector<LocalRelayHub::Request>& LocalRelayHub::requests() const { return core_->requests; }

std::vector<LocalRelayHub::Request> LocalRelayHub::Requests(Kind kind) const {
    std::vector<Request> out;
    for (const auto& r : core_->requests)
        if (r.kind == kind) out.push_back(r);
    return out;
}

std::vector<LocalRelayHub::Request> LocalRelayHub::RequestsBy(int client, Kind kind) const {
    std::vector<Request> out;
    for (const auto& r : core_->requests)
        if (r.kind == kind && r.client == client) out.push_back(r);
    return out;
}

void LocalRelayHub::ClearRequests() { core_->requests.clear(); }

// A copy made now, which does not follow later changes; null when there is no such room.
std::unique_ptr<LocalRelayHub::RoomView> LocalRelayHub::Room(const std::string& name) const {
    auto* r = core_->FindRoom(name);
    if (!r) return nullptr;
    auto v = std::make_unique<RoomView>();
    v->name = r->name;
    v->options = r->options;
    v->isOpen = r->open;
    v->isVisible = r->visible;
    v->properties = r->props;
    v->master = r->master;
    for (const auto& m : r->members) v->players.push_back(local_relay::ToPlayer(m, nullptr));
    v->level = r->level;
    v->bufferedRpcs = static_cast<int>(r->buffered.size());
    return v;
}

std::vector<std::string> LocalRelayHub::RoomNames() const {
    std::vector<std::string> out;
    for (const auto& r : core_->rooms) out.push_back(r->name);
    return out;
}

std::vector<RelayRoomListing> LocalRelayHub::Listing() const { return core_->Listing(); }

bool LocalRelayHub::Connected(int client) const {
    Client* c = At(*core_, client);
    return c && c->session.connected;
}

const std::string& LocalRelayHub::ConnectionUserId(int client) const {
    // Static, so the returned reference stays valid when there is no connection.
    static const std::string none;
    Client* c = At(*core_, client);
    return c && c->session.connected ? c->session.userId : none;
}

// Requests held by a cut network are not counted.
size_t LocalRelayHub::PendingDeliveries(int client) const {
    Client* c = At(*core_, client);
    return c ? c->pending() : 0;
}

double LocalRelayHub::ServerTime() const { return core_->Now() + kServerClockOffset; }

void LocalRelayHub::Update() { core_->Update(); }

// ---- the runtime's client ----

namespace {
// `client` stands last so that it is destroyed first, while the holder still keeps the service.
struct RelayHolder {
    std::shared_ptr<RelayService> service;
    std::shared_ptr<RelayClient> client;
};
}  // namespace

std::shared_ptr<RelayClient> SharedRelayClientOfRuntime() {
    auto& runtime = engine::Runtime::Current();
    auto& holder = runtime.State<RelayHolder>();
    // Made on first use and then kept. Without a service the client has no core, so there is still
    // an object to call.
    if (!holder.client)
        holder.client = holder.service ? holder.service->CreateClient() : std::make_shared<Client>(nullptr, runtime);
    return holder.client;
}

// Valid until SetRelayService drops the client; hold the shared_ptr to keep one longer.
RelayClient& RelayClientOfRuntime() { return *SharedRelayClientOfRuntime(); }

// The old client is let go before its service, and the next call for a client makes one from the
// new service. A null service leads to a client without a hub.
void SetRelayService(std::shared_ptr<RelayService> service) {
    auto& holder = engine::Runtime::Current().State<RelayHolder>();
    holder.client.reset();
    holder.service = std::move(service);
}

const char* RelayClientStateName(RelayClientState state) {
    switch (state) {
        case RelayClientState::Disconnected: return "Disconnected";
        case RelayClientState::Connecting: return "Connecting";
        case RelayClientState::ConnectedToMaster: return "ConnectedToMaster";
        case RelayClientState::JoiningLobby: return "JoiningLobby";
        case RelayClientState::JoinedLobby: return "JoinedLobby";
        case RelayClientState::Joining: return "Joining";
        case RelayClientState::Joined: return "Joined";
        case RelayClientState::Leaving: return "Leaving";
        case RelayClientState::Disconnecting: return "Disconnecting";
    }
    return "?";
}

const char* RelayDisconnectCauseName(RelayDisconnectCause cause) {
    switch (cause) {
        case RelayDisconnectCause::None: return "None";
        case RelayDisconnectCause::ByClient: return "ByClient";
        case RelayDisconnectCause::ConnectFailed: return "ConnectFailed";
        case RelayDisconnectCause::ClientTimeout: return "ClientTimeout";
        case RelayDisconnectCause::BackgroundTimeout: return "BackgroundTimeout";
        case RelayDisconnectCause::ByServer: return "ByServer";
        case RelayDisconnectCause::NoService: return "NoService";
    }
    return "?";
}

// The result points into `players`, so a change to that list can invalidate it; null for an
// unknown actor.
const RelayPlayer* RelayRoom::Player(std::int32_t actor) const {
    for (const auto& p : players)
        if (p.actorNumber == actor) return &p;
    return nullptr;
}

}  // namespace orvistar::platform
