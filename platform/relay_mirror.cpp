/*
 * Keeps a local copy of the connection, lobby and room in step with what a transport reports, then
 * tells the callback targets. Each answer changes the copy first and notifies second, so a
 * callback that queries the client sees the new state. Answers about a room carry its name and are
 * dropped unless that room is the current one. A scene load started here marks a level as pending
 * until the engine reports that scene loaded or the connection ends; the transport is expected to
 * hold deliveries back meanwhile, as nothing here queues them.
 */
#include "platform/relay_mirror.h"

#include <algorithm>

#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace orvistar::platform {

// The result holds real differences only. With props {a:1, b:2} and changes {a:1, b:null, c:null,
// d:4}, props becomes {a:1, d:4} and {b:null, d:4} is returned: a was equal and c was not there to
// remove.
RelayProps MergeRelayProps(RelayProps& props, const RelayProps& changes) {
    RelayProps changed;
    for (const auto& [k, v] : changes) {
        if (v.isNull()) {
            if (props.erase(k)) changed[k] = v;
        } else {
            auto it = props.find(k);
            if (it == props.end() || !(it->second == v)) {
                props[k] = v;
                changed[k] = v;
            }
        }
    }
    return changed;
}

// Listed actors win over the receivers field, so actors 2 and 3 give "target:2,3" whatever the
// group.
std::string RelayReceiversText(const RelayEventOptions& o) {
    if (!o.targetActors.empty()) {
        std::string s = "target:";
        for (size_t i = 0; i < o.targetActors.size(); ++i) s += (i ? "," : "") + std::to_string(o.targetActors[i]);
        return s;
    }
    switch (o.receivers) {
        case RelayReceivers::All: return "all";
        case RelayReceivers::MasterClient: return "master";
        case RelayReceivers::Others: break;
    }
    return "others";
}

RelayMirror::RelayMirror(engine::Runtime& runtime) : runtime_(runtime) {
    sceneLoaded_ = runtime_.engine().sceneLoaded().Subscribe([this](engine::Scene& scene) {
        // Another scene finishing first leaves the wait in place.
        if (scene.name() == pendingLevel_) pendingLevel_.clear();
    });
}

void RelayMirror::AddCallbackTarget(RelayCallbacks* target) {
    if (target && std::find(targets_.begin(), targets_.end(), target) == targets_.end()) targets_.push_back(target);
}

void RelayMirror::Connected(std::string userId) {
    state_ = RelayClientState::ConnectedToMaster;
    connectionUserId_ = std::move(userId);
    Notify([](RelayCallbacks& t) { t.OnConnectedToMaster(); });
}

void RelayMirror::Disconnected(RelayDisconnectCause cause) {
    state_ = RelayClientState::Disconnected;
    // Must come before the reset, because KeepLocalProps reads room_ without testing it.
    if (room_) KeepLocalProps();
    room_.reset();
    inLobby_ = false;
    roomList_.clear();
    connectionUserId_.clear();
    pendingLevel_.clear();
    Notify([cause](RelayCallbacks& t) { t.OnDisconnected(cause); });
}

void RelayMirror::LobbyJoined(std::vector<RelayRoomListing> listing) {
    inLobby_ = true;
    state_ = RelayClientState::JoinedLobby;
    roomList_ = std::move(listing);
    // Two passes, so every target has heard of the lobby before the first one gets a room list.
    Notify([](RelayCallbacks& t) { t.OnJoinedLobby(); });
    Notify([this](RelayCallbacks& t) { t.OnRoomListUpdate(roomList_); });
}

void RelayMirror::RoomListChanged(std::vector<RelayRoomListing> listing) {
    // A list that arrives late, after a room was joined or the connection dropped, is ignored.
    if (!inLobby_) return;
    roomList_ = std::move(listing);
    Notify([this](RelayCallbacks& t) { t.OnRoomListUpdate(roomList_); });
}

void RelayMirror::Joined(RelayRoom room, bool created, const std::string& level) {
    room_ = std::move(room);
    inLobby_ = false;
    state_ = RelayClientState::Joined;
    // local_ is a separate copy, and IsMasterClient compares its actor number, so it is refreshed
    // before any callback runs.
    for (auto& p : room_->players)
        if (p.isLocal) local_ = p;
    if (created) Notify([](RelayCallbacks& t) { t.OnCreatedRoom(); });
    Notify([](RelayCallbacks& t) { t.OnJoinedRoom(); });
    // room_ is tested again because a callback above may have ended the stay in the room.
    if (autoSync_ && !level.empty() && room_ && runtime_.engine().activeScene().name() != level) LoadLocal(level);
}

void RelayMirror::RequestFailed(Request kind, RelayClientState back, int code, const std::string& message) {
    // `back` is the state from before the request, as BeginJoin returned it. It is restored only
    // while still Joining, so a late failure cannot undo a disconnect.
    if (state_ == RelayClientState::Joining) state_ = back;
    Notify([&](RelayCallbacks& t) {
        if (kind == Request::Create)
            t.OnCreateRoomFailed(code, message);
        else if (kind == Request::JoinRandom)
            t.OnJoinRandomFailed(code, message);
        else
            t.OnJoinRoomFailed(code, message);
    });
}

void RelayMirror::Left() {
    if (room_) KeepLocalProps();
    room_.reset();
    local_.actorNumber = 0;
    state_ = RelayClientState::ConnectedToMaster;
    Notify([](RelayCallbacks& t) { t.OnLeftRoom(); });
    Notify([](RelayCallbacks& t) { t.OnConnectedToMaster(); });
}

// The pointer goes into the players vector: use it before anything adds or removes a player or
// resets the room.
RelayPlayer* RelayMirror::MirrorPlayer(const std::string& room, std::int32_t actor) {
    if (!room_ || room_->name != room) return nullptr;
    for (auto& p : room_->players)
        if (p.actorNumber == actor) return &p;
    return nullptr;
}

void RelayMirror::PlayerEntered(const std::string& room, RelayPlayer player) {
    if (!room_ || room_->name != room) return;
    auto& list = room_->players;
    // A returning player keeps its actor number, so the old inactive entry goes first or the seat
    // would count twice.
    std::erase_if(list, [&](const RelayPlayer& p) { return p.actorNumber == player.actorNumber; });
    // Keeps the list sorted: actor 2 entering 1, 3, 4 is placed before 3.
    auto at = std::find_if(list.begin(), list.end(),
                           [&](const RelayPlayer& p) { return p.actorNumber > player.actorNumber; });
    // A copy, since a callback may change the list under a reference.
    const RelayPlayer entered = *list.insert(at, std::move(player));
    Notify([&](RelayCallbacks& t) { t.OnPlayerEnteredRoom(entered); });
}

void RelayMirror::PlayerLeft(const std::string& room, RelayPlayer player) {
    if (!room_ || room_->name != room) return;
    if (auto* p = MirrorPlayer(room, player.actorNumber)) {
        // An inactive player stays in the list and still counts in playerCount.
        if (player.isInactive)
            p->isInactive = true;
        else
            std::erase_if(room_->players, [&](const RelayPlayer& q) { return q.actorNumber == player.actorNumber; });
    }
    Notify([&](RelayCallbacks& t) { t.OnPlayerLeftRoom(player); });
}

void RelayMirror::MasterSwitched(const std::string& room, std::int32_t actor) {
    if (!room_ || room_->name != room) return;
    room_->masterClientId = actor;
    // Stays a default player with actor number 0 if the new master is not in the list.
    RelayPlayer master;
    if (auto* p = MirrorPlayer(room, actor)) master = *p;
    Notify([&](RelayCallbacks& t) { t.OnMasterClientSwitched(master); });
}

void RelayMirror::RoomPropsChanged(const std::string& room, RelayProps changed) {
    if (!room_ || room_->name != room) return;
    MergeRelayProps(room_->customProperties, changed);
    // Targets get the set as sent, including keys whose value was already the same here.
    Notify([&](RelayCallbacks& t) { t.OnRoomPropertiesUpdate(changed); });
}

void RelayMirror::PlayerPropsChanged(const std::string& room, std::int32_t actor, RelayProps changed) {
    auto* p = MirrorPlayer(room, actor);
    if (!p) return;
    MergeRelayProps(p->customProperties, changed);
    if (p->isLocal) local_.customProperties = p->customProperties;
    const RelayPlayer player = *p;
    Notify([&](RelayCallbacks& t) { t.OnPlayerPropertiesUpdate(player, changed); });
}

void RelayMirror::RoomFlags(const std::string& room, bool open, bool visible) {
    if (!room_ || room_->name != room) return;
    room_->isOpen = open;
    room_->isVisible = visible;
}

void RelayMirror::NickChanged(const std::string& room, std::int32_t actor, std::string nick) {
    if (auto* p = MirrorPlayer(room, actor)) p->nickName = std::move(nick);
}

void RelayMirror::EventArrived(const std::string& room, const RelayEvent& ev) {
    if (!room_ || room_->name != room) return;
    Notify([&](RelayCallbacks& t) { t.OnEvent(ev); });
}

void RelayMirror::RpcArrived(const std::string& room, const RelayRpc& rpc) {
    if (!room_ || room_->name != room) return;
    RunRpc(rpc);
}

void RelayMirror::LevelArrived(const std::string& room, const std::string& level) {
    if (!room_ || room_->name != room || !autoSync_) return;
    if (runtime_.engine().activeScene().name() != level) LoadLocal(level);
}

bool RelayMirror::LoadLocal(const std::string& scene) {
    engine::Runtime::Scope current(runtime_);
    // An unregistered scene must not become pending: its loaded event would never come to end the
    // wait.
    if (!runtime_.engine().HasScene(scene)) {
        engine::LogError("[RELAY] Scene '" + scene + "' is not registered; not loaded.");
        return false;
    }
    runtime_.engine().LoadScene(scene);
    // Set after LoadScene returns, so this relies on the loaded event firing later, not inside
    // that call.
    pendingLevel_ = scene;
    return true;
}

void RelayMirror::RunRpc(const RelayRpc& rpc) {
    auto it = views_.find(rpc.viewId);
    // An entry outlives its handlers in the map, so an empty one is treated like an unknown view.
    if (it == views_.end() || it->second.empty()) {
        engine::LogWarning("[RELAY] Remote call " + rpc.method + " for unknown view " + std::to_string(rpc.viewId) +
                           " dropped.");
        return;
    }
    it->second.Invoke(rpc);
}

// Needs a current room. Saves the local player's properties so they outlast it.
void RelayMirror::KeepLocalProps() {
    for (const auto& p : room_->players)
        if (p.isLocal) local_.customProperties = p.customProperties;
}

}  // namespace orvistar::platform
