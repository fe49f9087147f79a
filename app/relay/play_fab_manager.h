#pragma once
// The app's one client of the realtime relay service: a persistent
// singleton on a scene object (the first one wins) that keeps the runtime's
// relay connection alive for the whole process, gives it the player's
// identity, sits in the default lobby between matches, remembers a running
// match for a rejoin, and offers the screens' small operations (log-out,
// close game, quit).
//
// After a lost connection it connects again at once, then after 1, 2, 4 ...
// up to 30 s while the attempts keep failing, and gives up (logged) after
// kMaxReconnectAttempts in a row until something connects it again. When
// the identity is applied under another player id than the connection's
// (a new sign-in in the same run), it reconnects under the new id.
//
// Everything runs on the main thread: relay callbacks come from the relay
// client's frame hook, the reconnect waits are routines of this component.
// Relay events reach the app through relay::RelayEventGate.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "app/ludo/match_adapter_port.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/relay_client.h"

namespace engine {
class Sprite;
}

namespace orvistar {

class PlayFabManager final : public engine::Component,
                             public platform::RelayCallbacks,
                             public IRelayClientPort {
public:
    static constexpr double kFirstReconnectDelay = 1.0;
    static constexpr double kMaxReconnectDelay = 30.0;
    static constexpr int kMaxReconnectAttempts = 10;

    // Null when none exists.
    static PlayFabManager* Instance();

    // ---- state, in declaration order ----
    std::vector<std::shared_ptr<engine::Sprite>> avatarSprites;  // bot avatars; [0] is the default opponent's
    // The player id last applied as relay identity: PlayFabId() (the match
    // screen's port names the accessor so a field cannot share the name).
    bool roomOwner = false;
    bool isInLobby = false;
    bool isSearchingMatch = false;
    bool retryMatchmakingAfterReconnect = false;
    bool reconnectingForMatchmaking = false;
    bool ludoStartEventSent = false;
    bool userRequestedMatchmaking = false;
    bool matchmakingCancelled = false;
    bool matchResultProcessed = false;
    std::array<int, 6> dexes{100, 100, 100, 100, 100, 100};
    std::array<int, 6> dexe{100, 100, 100, 100, 100, 100};
    int y = 0;
    int e = 0;

    // Player id from "PID" (trimmed), name from GameManager.nameMy, else
    // "PlayerName", else "Player"; false, logged, and nothing changed when
    // there is no player id.
    bool ApplyIdentity();
    // Clears the search flags and "MATCHMAKING_ACTIVE" and saves.
    void ClearSearchState();
    // "IN_MATCH" 1 and "LAST_ROOM" set.
    static bool MatchSaved();
    // A saved match and "RECONNECT_REQUESTED" 1.
    static bool RejoinDue();

    // ---- operations of the screens ----
    // Hands a prepared Ludo contest to the room server: the relay reconnect
    // keys cleared, then the room-server client's search started. Without a
    // stored sign-in token no search starts and false is given (logged).
    static bool StartColyseusMatch();
    void switchUser() override;
    // Log-out: drops the relay connection; false when there was none.
    bool DisconnectRelay();
    void PlayofflineMode();
    void QuitApp();
    void CloseGame();
    void FailedToFindPlayers();

    // How many reconnect attempts failed in a row since the last connection.
    int failedReconnects() const { return reconnectAttempts_; }

    // ---- IRelayClientPort ----
    std::string PlayFabId() const override { return playFabId_; }
    void SetPlayFabId(std::string id) override { playFabId_ = std::move(id); }
    int PingMs() const override;
    std::string RoomProperty(std::string_view key) const override;
    int OtherActivePlayers() const override;
    bool InRoomAndReady() const override;
    void SetBackgroundKeepAlive(int seconds) override;
    void SetRoomOwner(bool owner) override { roomOwner = owner; }

    // ---- engine ----
    void Awake() override;
    void Start() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;

    // ---- relay callbacks ----
    void OnConnectedToMaster() override;
    void OnJoinedLobby() override;
    void OnDisconnected(platform::RelayDisconnectCause cause) override;

private:
    platform::RelayClient& Relay() const;
    void ConnectNow();
    void ScheduleReconnect();
    engine::Routine ReconnectAfter(double seconds);
    void SaveMatchForRejoin();
    void ClearStaleReconnectData();

    std::string playFabId_;
    std::shared_ptr<platform::RelayClient> relay_;
    bool claimed_ = false;
    int reconnectAttempts_ = 0;
    engine::Coroutine reconnect_;
};

}  // namespace orvistar
