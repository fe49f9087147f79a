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
// kMaxReconnectAttempts in a row until something connects it again. Without
// a player id it makes no connection at all and waits for a sign-in
// (ConnectOnceSignedIn, which Home calls). When
// the identity is applied under another player id than the connection's
// (a new sign-in in the same run), it reconnects under the new id.
//
// Matching: JoinRoomAndStartGame joins or creates a random room by match
// key, CreatePrivateRoom makes a room joined by its eight-digit code, and
// CancelMatchmakingFromUI ends any search. A refused random join ends the
// search; a failed room creation is tried again at most kMaxCreateRetries
// times, always as the same kind of room, then the search ends with a notice
// on the matchmaking panel.
//
// Opponent slots (GameManager.opponentsIDs, Names, Avatars, IsBot) are filled
// from the room's players and the master's AddBot events; names and pictures
// come from the back-end's player details, with time-outs.
//
// Start and result: the master starts a Ludo-mode room once it is full (or a
// bot match), every device saves the match on the start event, and the
// master loads the game scene for the room (none in a Hand Cricket room,
// whose match screen lives on Home). The result event is handled once per
// room; the winner's device reports the win once (relay::ClaimWinReport),
// with a time-out, and a failed report is logged and shown. A result won by
// the bots' side (relay::kBotSideActor in a bot room, or a player seated
// under a bot's id) ends the match as lost, with no report.
//
// Rejoin: a drop during a saved match rejoins the saved room on the next
// connection and tells the game scene it is back.
//
// Everything runs on the main thread: relay callbacks come from the relay
// client's frame hook, the waits are routines of this component. Relay
// events reach the app through relay::RelayEventGate.
#include <array>
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "app/ludo/match_adapter_port.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/relay_client.h"

namespace engine {
class Sprite;
}

namespace orvistar {

class PlayFabManager final : public engine::Component, public platform::RelayCallbacks, public IRelayClientPort {
public:
    static constexpr double kFirstReconnectDelay = 1.0;
    static constexpr double kMaxReconnectDelay = 30.0;
    static constexpr int kMaxReconnectAttempts = 10;
    static constexpr int kMaxCreateRetries = 3;
    // Time-outs of the opponent details, picture downloads and the win report.
    static constexpr int kDetailsTimeoutSeconds = 15;
    static constexpr int kPictureTimeoutSeconds = 15;
    static constexpr int kWinReportTimeoutSeconds = 15;
    static constexpr double kRejoinNoticeSeconds = 3.0;
    static constexpr const char* kDetailsPath = "api/player/details";
    static constexpr const char* kDetailsFetched = "All Details Fetched Successfully";
    static constexpr const char* kBotFallbackPrefix = "BOT_FALLBACK_";

    enum class ReconnectGameType { None = 0, Ludo = 1, Carrom = 2 };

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
    // Connects a relay client that is waiting for a player id (it made no
    // connection without one) once "PID" holds one; does nothing otherwise.
    void ConnectOnceSignedIn();
    // Clears the search flags and "MATCHMAKING_ACTIVE" and saves.
    void ClearSearchState();
    // "IN_MATCH" 1 and "LAST_ROOM" set.
    static bool MatchSaved();
    // A saved match and "RECONNECT_REQUESTED" 1.
    static bool RejoinDue();

    // ---- matching ----
    // Starts or restarts a random-room search for GameManager's type, fee
    // and prizes; the outcome comes through the relay callbacks.
    void JoinRoomAndStartGame();
    // Creates a private room (two or four seats by GameManager.Subtype).
    void CreatePrivateRoom();
    // Ends any search, relay or room server, and leaves a room joined for it.
    void CancelMatchmakingFromUI();

    // ---- opponent slots ----
    // The lowest slot without an id; -1 when every slot is taken.
    int GetFirstFreeSlot() const;
    // Fetches name and picture of a back-end player into a slot.
    void GetProPic(int index, std::string id);
    // Downloads a picture into a slot.
    void loadImageOpponent(std::string url, int index, std::string id);
    // The older local bot fill of the master (no event: the bots exist on
    // this device only).
    void LoadBots();
    // Whether an id may be sent to the back-end as a bot's id.
    static bool ValidBackendId(std::string_view id);

    // ---- start and result ----
    void LoadGameScene();
    // The win report of this room (won is always true where the app calls
    // it); at most one per room, see relay::ClaimWinReport.
    void SendMatchResultToBackend(bool isWinner);
    // The saved match's game, from "LAST_GAME_SCENE" or the active scene.
    static ReconnectGameType RejoinGameType();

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

    // A search ended without a room (refused, or no player id), with the
    // notice the matchmaking panel shows; for screens with a panel of their own.
    engine::Event<const std::string&>& searchEnded() { return searchEnded_; }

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
    void OnJoinedRoom() override;
    void OnCreatedRoom() override;
    void OnCreateRoomFailed(int code, const std::string& message) override;
    void OnJoinRoomFailed(int code, const std::string& message) override;
    void OnJoinRandomFailed(int code, const std::string& message) override;
    void OnLeftRoom() override;
    void OnPlayerEnteredRoom(const platform::RelayPlayer& player) override;
    void OnMasterClientSwitched(const platform::RelayPlayer& master) override;

private:
    enum class CreateKind { None, Random, Private };

    // ---- matching ----
    engine::Routine RetryAfterLobby();
    engine::Routine LeaveAndRetry();
    void StartLeaveAndRetry();
    bool IsOwnId(const std::string& id) const;
    void EndSearch(const std::string& notice);
    // ---- slots ----
    void RegisterOpponent(const std::string& name, const std::string& id, int slot);
    void OnAddBot(const platform::RelayValue& content);
    std::shared_ptr<engine::Sprite> RandomBotPicture();
    void PanelPlayerJoined(int slot, const std::string& id);
    void PanelRefreshAvatar(int slot);
    engine::Routine FetchDetails(int slot, std::string id);
    engine::Routine DownloadOpponentPicture(std::string url, int slot, std::string id);
    engine::Routine DownloadBotPicture(std::string url, int slot);
    engine::Routine LocalBotFill();
    engine::Routine LocalBot(int slot);
    // ---- start and result ----
    void OnRelayEvent(const platform::RelayEvent& event);
    void TryLudoStart();
    void OnStartGame();
    void OnMatchResult(const platform::RelayValue& content);
    void ShowEnd(bool won, const std::string& message);
    engine::Routine ReportWin(std::string roomName);
    // ---- rejoin ----
    engine::Routine RejoinNotice(ReconnectGameType type);

    platform::RelayClient& Relay() const;
    void ConnectNow();
    void ConnectAsPlayer();
    void ScheduleReconnect();
    engine::Routine ReconnectAfter(double seconds);
    void SaveMatchForRejoin();
    void ClearStaleReconnectData();

    std::string playFabId_;
    std::shared_ptr<platform::RelayClient> relay_;
    engine::Subscription events_;
    std::mt19937 rng_{std::random_device{}()};
    CreateKind lastCreate_ = CreateKind::None;
    int createRetries_ = 0;
    engine::Coroutine retryAfterLobby_;
    engine::Coroutine leaveAndRetry_;
    bool claimed_ = false;
    int reconnectAttempts_ = 0;
    bool waitingForPlayer_ = false;
    engine::Coroutine reconnect_;
    engine::Event<const std::string&> searchEnded_;
};

}  // namespace orvistar
