#pragma once
// The realtime relay service's client, as the app uses it: a connection
// under a user id, the default lobby with its room list, rooms with custom
// properties, players with properties, a master client, numbered events,
// remote calls on networked objects, scene loading in step, and the
// keep-alive in the background with a disconnect time-out.
//
// Model. One client per runtime (RelayClientOfRuntime), kept for the whole
// life of the process: app objects come and go, the connection stays. Every
// request answers later through the callbacks; a call returns false, and
// nothing is sent, when the client is not in a state to make it (not
// connected, not in a room, already busy). Callbacks, events and remote
// calls are delivered on the main thread from the runtime's frame hook, in
// the order the service sent them.
//
// Rooms. The players of a room include inactive ones (dropped or left
// while staying a member for the player time to live); the player count and
// the "full" test count them too. A room's master client is the active
// player with the lowest actor number once the master leaves or drops.
// Property changes are applied when the service echoes them, to every
// member, the sender included; a null value removes a key.
//
// Remote calls. A networked object is a view id that is the same on every
// device; RegisterView binds a handler to it while the returned binding
// lives. A call to All runs on the sender at once, inside Rpc; buffered
// calls are kept in the room and replayed to later joiners. While a scene
// load started by LoadLevel (or by following the master) is pending,
// nothing is delivered, so the new scene's objects get what was sent for
// them.
//
// Background. While the app is paused nothing is delivered; the service
// keeps the connection for KeepAliveInBackground seconds and then drops it.
// A connection that hears nothing for DisconnectTimeout ms is dropped.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/core/event.h"
#include "platform/relay_value.h"

namespace orvistar::platform {

enum class RelayClientState {
    Disconnected,
    Connecting,
    ConnectedToMaster,
    JoiningLobby,
    JoinedLobby,
    Joining,
    Joined,
    Leaving,
    Disconnecting,
};
const char* RelayClientStateName(RelayClientState state);

enum class RelayDisconnectCause {
    None,
    ByClient,  // the app called Disconnect
    ConnectFailed,  // the service could not be reached or refused the connection
    ClientTimeout,  // nothing heard from the service within the disconnect time-out
    BackgroundTimeout,  // the app stayed in the background longer than the keep-alive
    ByServer,  // the service closed the connection
    NoService,  // no relay service is available in this build
};
const char* RelayDisconnectCauseName(RelayDisconnectCause cause);

// Failure codes of room requests.
enum class RelayError : int {
    NameTaken = 1,  // create: a room of that name exists
    RoomFull = 2,
    RoomClosed = 3,
    RoomNotFound = 4,
    NoMatch = 5,  // random join: no open room matches
    NotInactive = 6,  // rejoin: no inactive member with this user id
    Refused = 7,  // the service refused the request
};

struct RelayPlayer {
    std::int32_t actorNumber = 0;
    std::string nickName;
    std::string userId;
    RelayProps customProperties;
    bool isInactive = false;
    bool isLocal = false;
};

struct RelayRoomOptions {
    std::uint8_t maxPlayers = 0;  // 0: no limit
    bool isVisible = true;  // listed in the lobby and found by random joins
    bool isOpen = true;  // accepts joins
    std::int32_t playerTtlMs = 0;  // how long a dropped or inactive leaver keeps its seat; -1 forever
    std::int32_t emptyRoomTtlMs = 0;  // how long a room without active players lives
    bool cleanupCacheOnLeave = true;  // a leaver's buffered remote calls go with it
    std::vector<std::string> propertiesListedInLobby;
    // Room properties only the master client may set: a write naming one of
    // them from another member is dropped whole.
    std::vector<std::string> masterOnlyProperties;
    RelayProps customRoomProperties;
};

struct RelayRoom {
    std::string name;
    std::uint8_t maxPlayers = 0;
    bool isOpen = true;
    bool isVisible = true;
    std::int32_t playerTtlMs = 0;
    std::int32_t emptyRoomTtlMs = 0;
    RelayProps customProperties;
    std::vector<std::string> propertiesListedInLobby;
    std::int32_t masterClientId = 0;
    std::vector<RelayPlayer> players;  // by actor number, inactive ones included

    int playerCount() const { return static_cast<int>(players.size()); }
    const RelayPlayer* Player(std::int32_t actor) const;
};

// A room as the lobby lists it: only its lobby-listed properties.
struct RelayRoomListing {
    std::string name;
    int playerCount = 0;
    int maxPlayers = 0;
    bool isOpen = true;
    RelayProps properties;
    bool operator==(const RelayRoomListing&) const = default;
};

enum class RelayReceivers { Others, All, MasterClient };

struct RelayEventOptions {
    RelayReceivers receivers = RelayReceivers::Others;
    std::vector<std::int32_t> targetActors;  // when not empty, only these actors (receivers ignored)
    bool reliable = true;  // delivered once and in order; else may be lost
};

struct RelayEvent {
    std::uint8_t code = 0;
    RelayValue content;
    std::int32_t sender = 0;  // the sender's actor number, stamped by the service
};

enum class RpcTarget { All, Others, MasterClient, AllBuffered, OthersBuffered };

struct RelayRpc {
    std::int32_t viewId = 0;
    std::string method;
    RelayArray args;
    std::int32_t sender = 0;
};

// Room and connection callbacks; override what you need.
class RelayCallbacks {
public:
    virtual ~RelayCallbacks() = default;
    virtual void OnConnectedToMaster() {}
    virtual void OnDisconnected(RelayDisconnectCause) {}
    virtual void OnJoinedLobby() {}
    virtual void OnRoomListUpdate(const std::vector<RelayRoomListing>&) {}
    virtual void OnCreatedRoom() {}
    virtual void OnCreateRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinedRoom() {}
    virtual void OnJoinRoomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnJoinRandomFailed(int /*code*/, const std::string& /*message*/) {}
    virtual void OnLeftRoom() {}
    virtual void OnPlayerEnteredRoom(const RelayPlayer&) {}
    // `player.isInactive` tells a drop (seat kept) from a leave for good.
    virtual void OnPlayerLeftRoom(const RelayPlayer&) {}
    virtual void OnMasterClientSwitched(const RelayPlayer&) {}
    virtual void OnRoomPropertiesUpdate(const RelayProps& /*changed*/) {}
    virtual void OnPlayerPropertiesUpdate(const RelayPlayer&, const RelayProps& /*changed*/) {}
    virtual void OnEvent(const RelayEvent&) {}
};

class RelayClient {
public:
    using RpcHandler = std::function<void(const RelayRpc&)>;

    virtual ~RelayClient() = default;

    // ---- identity (kept locally; the user id is sent with the next connect) ----
    virtual void SetUserId(std::string userId) = 0;
    virtual const std::string& UserId() const = 0;
    // The user id the current connection was made with ("" when disconnected).
    virtual const std::string& ConnectionUserId() const = 0;
    virtual void SetNickName(std::string nickName) = 0;
    // Outside a room the properties are kept and sent on the next join.
    virtual void SetLocalPlayerProperties(RelayProps props) = 0;
    virtual const RelayPlayer& LocalPlayer() const = 0;

    // ---- connection ----
    virtual bool Connect() = 0;
    virtual bool Disconnect() = 0;
    virtual RelayClientState State() const = 0;
    virtual bool IsConnected() const = 0;
    // Connected and able to take a request now (master server, lobby or room).
    virtual bool IsConnectedAndReady() const = 0;
    virtual void SetKeepAliveInBackground(double seconds) = 0;
    virtual double KeepAliveInBackground() const = 0;
    virtual void SetDisconnectTimeout(int ms) = 0;
    virtual int DisconnectTimeout() const = 0;
    // The service's clock, the same on every client, in seconds.
    virtual double ServerTime() const = 0;
    virtual int RoundTripTime() const = 0;

    // ---- lobby ----
    virtual bool JoinLobby() = 0;
    virtual bool InLobby() const = 0;
    // How many players the service reports connected, in lobbies and rooms;
    // -1 when it does not say.
    virtual int CountOfPlayers() const { return -1; }
    virtual const std::vector<RelayRoomListing>& RoomList() const = 0;

    // ---- rooms ----
    // Joins the oldest open, visible room whose properties hold `expected`
    // and whose seat count is `expectedMaxPlayers` (0: any), else creates
    // one named `roomName` (empty: the service names it) with `options`.
    virtual bool JoinRandomOrCreateRoom(RelayProps expected, std::uint8_t expectedMaxPlayers, std::string roomName,
                                        RelayRoomOptions options) = 0;
    virtual bool CreateRoom(std::string roomName, RelayRoomOptions options) = 0;
    virtual bool JoinRoom(std::string roomName) = 0;
    // Takes back this user id's inactive seat (same actor number).
    virtual bool RejoinRoom(std::string roomName) = 0;
    virtual bool LeaveRoom(bool becomeInactive = true) = 0;
    virtual bool InRoom() const = 0;
    virtual const RelayRoom* CurrentRoom() const = 0;
    virtual bool IsMasterClient() const = 0;
    virtual bool SetRoomProperties(RelayProps props) = 0;
    virtual bool SetRoomOpen(bool open) = 0;
    virtual bool SetRoomVisible(bool visible) = 0;
    virtual bool SetPlayerProperties(std::int32_t actor, RelayProps props) = 0;

    // ---- events and remote calls ----
    virtual bool RaiseEvent(std::uint8_t code, RelayValue content, RelayEventOptions options) = 0;
    // Everything goes out as it is raised; kept for callers that flush.
    virtual void SendOutgoingCommands() = 0;
    virtual bool Rpc(std::int32_t viewId, std::string method, RpcTarget target, RelayArray args = {}) = 0;
    virtual void RemoveOwnBufferedRpcs() = 0;
    // The handler runs the view's calls while the subscription lives; calls
    // for a view without one are dropped with a warning.
    virtual engine::Subscription RegisterView(std::int32_t viewId, RpcHandler handler) = 0;

    // ---- scenes ----
    virtual void SetAutomaticallySyncScene(bool on) = 0;
    virtual bool AutomaticallySyncScene() const = 0;
    // Loads the scene here; on the master of a room with scene sync on, every
    // member (and every later joiner) with sync on loads it too.
    virtual bool LoadLevel(std::string sceneName) = 0;

    // ---- callbacks ----
    // Targets are called in the order they were added; adding twice is a no-op.
    virtual void AddCallbackTarget(RelayCallbacks* target) = 0;
    virtual void RemoveCallbackTarget(RelayCallbacks* target) = 0;
};

// Makes the client of a runtime. Tests install a LocalRelayHub.
class RelayService {
public:
    virtual ~RelayService() = default;
    virtual std::shared_ptr<RelayClient> CreateClient() = 0;
};

// The current runtime's client, made from its service on first use. Without
// a service, every connect fails with RelayDisconnectCause::NoService.
RelayClient& RelayClientOfRuntime();
std::shared_ptr<RelayClient> SharedRelayClientOfRuntime();
// Installs the current runtime's service; a client made before is dropped.
void SetRelayService(std::shared_ptr<RelayService> service);

inline constexpr double kDefaultKeepAliveInBackground = 60.0;
inline constexpr int kDefaultDisconnectTimeoutMs = 10000;

}  // namespace orvistar::platform
