#pragma once
// The client side every relay client shares, whatever carries it: the
// mirror of the connection, lobby and room as the service last told it,
// the callback targets, the networked views and the synchronised scene
// load. A transport derives from it, makes the requests, and calls the
// answer methods below (on the main thread) as the service's answers and
// other players' changes arrive.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/runtime.h"
#include "platform/relay_client.h"

namespace orvistar::platform {

// Merges `changes` into `props` (null removes); returns what changed.
RelayProps MergeRelayProps(RelayProps& props, const RelayProps& changes);
// An event's receivers as "others", "all", "master" or "target:2,3".
std::string RelayReceiversText(const RelayEventOptions& options);

class RelayMirror : public RelayClient {
public:
    explicit RelayMirror(engine::Runtime& runtime);

    void SetUserId(std::string userId) override { userId_ = std::move(userId); }
    const std::string& UserId() const override { return userId_; }
    const std::string& ConnectionUserId() const override { return connectionUserId_; }
    const RelayPlayer& LocalPlayer() const override { return local_; }
    RelayClientState State() const override { return state_; }
    bool IsConnected() const override {
        return state_ != RelayClientState::Disconnected && state_ != RelayClientState::Connecting;
    }
    bool IsConnectedAndReady() const override {
        return state_ == RelayClientState::ConnectedToMaster || state_ == RelayClientState::JoinedLobby ||
               state_ == RelayClientState::Joined;
    }
    void SetKeepAliveInBackground(double seconds) override { keepAlive_ = seconds < 0 ? 0 : seconds; }
    double KeepAliveInBackground() const override { return keepAlive_; }
    void SetDisconnectTimeout(int ms) override { disconnectTimeoutMs_ = ms < 0 ? 0 : ms; }
    int DisconnectTimeout() const override { return disconnectTimeoutMs_; }
    bool InLobby() const override { return inLobby_; }
    const std::vector<RelayRoomListing>& RoomList() const override { return roomList_; }
    bool InRoom() const override { return room_.has_value(); }
    const RelayRoom* CurrentRoom() const override { return room_ ? &*room_ : nullptr; }
    bool IsMasterClient() const override { return room_ && room_->masterClientId == local_.actorNumber; }
    engine::Subscription RegisterView(std::int32_t viewId, RpcHandler handler) override {
        return views_[viewId].Subscribe(std::move(handler));
    }
    void SetAutomaticallySyncScene(bool on) override { autoSync_ = on; }
    bool AutomaticallySyncScene() const override { return autoSync_; }
    void AddCallbackTarget(RelayCallbacks* target) override;
    void RemoveCallbackTarget(RelayCallbacks* target) override { std::erase(targets_, target); }

protected:
    enum class Request { Create, JoinRandom, Join };

    // ---- answers ----
    void Connected(std::string userId);
    void Disconnected(RelayDisconnectCause cause);
    void LobbyJoined(std::vector<RelayRoomListing> listing);
    void RoomListChanged(std::vector<RelayRoomListing> listing);
    void Joined(RelayRoom room, bool created, const std::string& level);
    void RequestFailed(Request kind, RelayClientState back, int code, const std::string& message);
    void Left();
    void PlayerEntered(const std::string& room, RelayPlayer player);
    void PlayerLeft(const std::string& room, RelayPlayer player);
    void MasterSwitched(const std::string& room, std::int32_t actor);
    void RoomPropsChanged(const std::string& room, RelayProps changed);
    void PlayerPropsChanged(const std::string& room, std::int32_t actor, RelayProps changed);
    void RoomFlags(const std::string& room, bool open, bool visible);
    void NickChanged(const std::string& room, std::int32_t actor, std::string nick);
    void EventArrived(const std::string& room, const RelayEvent& ev);
    void RpcArrived(const std::string& room, const RelayRpc& rpc);
    void LevelArrived(const std::string& room, const std::string& level);

    // ---- helpers ----
    RelayPlayer* MirrorPlayer(const std::string& room, std::int32_t actor);
    // A synchronised scene load has not finished: deliveries wait.
    bool LoadPending() const { return !pendingLevel_.empty(); }
    bool LoadLocal(const std::string& scene);
    void RunRpc(const RelayRpc& rpc);
    // Where a call to `target` runs at once on the sender.
    bool RunsHere(RpcTarget target) const {
        return target == RpcTarget::All || target == RpcTarget::AllBuffered ||
               (target == RpcTarget::MasterClient && IsMasterClient());
    }
    void KeepLocalProps();
    RelayClientState BeginJoin() {
        const auto back = state_;
        state_ = RelayClientState::Joining;
        return back;
    }
    template <class F>
    void Notify(F&& call) {
        const auto snapshot = targets_;
        for (RelayCallbacks* t : snapshot)
            if (std::find(targets_.begin(), targets_.end(), t) != targets_.end()) call(*t);
    }

    engine::Runtime& runtime_;
    RelayClientState state_ = RelayClientState::Disconnected;
    std::string userId_, connectionUserId_;
    RelayPlayer local_{0, {}, {}, {}, false, true};
    double keepAlive_ = kDefaultKeepAliveInBackground;
    int disconnectTimeoutMs_ = kDefaultDisconnectTimeoutMs;
    bool inLobby_ = false;
    std::vector<RelayRoomListing> roomList_;
    std::optional<RelayRoom> room_;
    bool autoSync_ = false;
    bool paused_ = false;

private:
    engine::Subscription sceneLoaded_;
    std::string pendingLevel_;
    std::map<std::int32_t, engine::Event<const RelayRpc&>> views_;
    std::vector<RelayCallbacks*> targets_;
};

}  // namespace orvistar::platform
