/*
 * Keeps the relay connection going and ties it to the signed-in player. Awake claims the single
 * instance and joins the relay's callbacks; Start drops the leftovers of an earlier run and
 * connects. Connects go through ConnectAsPlayer, which applies the identity first, and
 * OnConnectedToMaster and OnDisconnected choose the next step from Prefs flags for a saved match,
 * a due rejoin or an active search. Those flags outlive the process, so the order in which they
 * are cleared, set and read decides whether a player lands in an old room or in the lobby.
 */
#include "app/relay/play_fab_manager.h"

#include <algorithm>
#include <cmath>

#include "app/backend/static_strings.h"
#include "app/ludo/game_manager.h"
#include "app/relay/control_avatars.h"
#include "app/relay/relay_event_gate.h"
#include "app/relay/relay_protocol.h"
#include "app/screens/player_info_controller.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;
namespace pref = relay::pref;

PlayFabManager* PlayFabManager::Instance() {
    auto& slot = engine::InstanceOf<PlayFabManager>();
    return slot ? slot.get() : nullptr;
}

bool PlayFabManager::MatchSaved() {
    // Both keys are needed, since the flag without a room name gives nothing to rejoin.
    return Prefs::GetInt(pref::kInMatch, 0) == 1 && !Prefs::GetString(pref::kLastRoom, "").empty();
}

bool PlayFabManager::RejoinDue() { return MatchSaved() && Prefs::GetInt(pref::kReconnectRequested, 0) == 1; }

// Falls back to the runtime's client while relay_ is unset, as it is before Awake has taken the
// shared one.
platform::RelayClient& PlayFabManager::Relay() const { return relay_ ? *relay_ : platform::RelayClientOfRuntime(); }

// ---- lifecycle ----

void PlayFabManager::Awake() {
    if (auto* other = Instance(); other && other != this) {
        engine::LogWarning("[PlayFabManager] Duplicate instance found. Destroying this one.");
        // Returning here leaves claimed_ false, which turns Start, OnDestroy and
        // OnApplicationPause into no-ops on the duplicate, so its end does not unregister the
        // first instance.
        engine::Destroy(gameObject());
        return;
    }
    engine::ClaimPersistentInstance(this);
    claimed_ = true;
    relay_ = platform::SharedRelayClientOfRuntime();
    relay_->AddCallbackTarget(this);
    relay_->SetAutomaticallySyncScene(true);
    events_ = relay::RelayEventGate::Current().Subscribe([this](const platform::RelayEvent& e) { OnRelayEvent(e); });
    RegisterRelayClient(this, this);
}

void PlayFabManager::Start() {
    if (!claimed_) return;
    auto& gm = GameManager::Instance();
    gm.playfabManager = engine::Ref<PlayFabManager>(this);
    engine::Time::SetTimeScale(1);
    // Has to come before ConnectNow: OnConnectedToMaster asks RejoinDue, and a match left from the
    // previous run could otherwise be rejoined.
    ClearStaleReconnectData();
    gm.gameSceneStarted = false;
    if (!Relay().IsConnected()) {
        Relay().SetAutomaticallySyncScene(true);
        ConnectNow();
    }
}

void PlayFabManager::OnDestroy() {
    if (!claimed_) return;
    if (relay_) relay_->RemoveCallbackTarget(this);
    UnregisterRelayClient(this);
}

void PlayFabManager::ClearStaleReconnectData() {
    if (Prefs::GetInt(pref::kInMatch, 0) != 1) return;
    Prefs::DeleteKey(pref::kLastRoom);
    Prefs::DeleteKey(pref::kLastGameScene);
    Prefs::SetInt(pref::kInMatch, 0);
    Prefs::SetInt(pref::kReconnectRequested, 0);
    Prefs::SetInt(pref::kMatchmakingActive, 0);
    Prefs::Save();
    engine::Log("[APP CLOSE RULE] Fresh app start detected. Clearing old reconnect data.");
}

void PlayFabManager::OnApplicationPause(bool paused) {
    if (!claimed_) return;
    if (!paused) {
        engine::Time::SetTimeScale(1);
        return;
    }
    // A paused app may be ended without further notice, so the match is saved on the way out;
    // coming back just restores the time scale.
    if (Relay().InRoom()) SaveMatchForRejoin();
}

void PlayFabManager::SaveMatchForRejoin() {
    Prefs::SetInt(pref::kInMatch, 1);
    // Needs a current room, as its name is read without a check; the pause handler asks InRoom
    // first.
    Prefs::SetString(pref::kLastRoom, Relay().CurrentRoom()->name);
    const std::string scene = engine::SceneManager::GetActiveScene().name();
    // The scene name is compared without regard to case but stored in the constant's spelling. In
    // another scene kLastGameScene keeps its former value.
    if (engine::EqualsIgnoreCase(scene, relay::kCarromScene))
        Prefs::SetString(pref::kLastGameScene, relay::kCarromScene);
    else if (engine::EqualsIgnoreCase(scene, relay::kLudoScene))
        Prefs::SetString(pref::kLastGameScene, relay::kLudoScene);
    Prefs::Save();
}

// ---- identity ----

bool PlayFabManager::ApplyIdentity() {
    // Trimmed before the empty test, so an id of blanks counts as no player.
    const std::string id(engine::Trim(Prefs::GetString("PID", "")));
    const auto& gm = GameManager::Instance();
    std::string name = gm.nameMy.value_or("");
    if (name.empty()) name = Prefs::GetString("PlayerName", "Player");
    if (id.empty()) {
        engine::LogError("[PlayFabManager] No player id stored; the relay identity is not applied.");
        return false;
    }
    playFabId_ = id;
    auto& relay = Relay();
    relay.SetUserId(id);
    relay.SetNickName(relay::Nickname(name, id));
    relay.SetLocalPlayerProperties({{relay::player_key::kPlayerId, id}, {relay::player_key::kUserName, name}});
    // A connection keeps the user id it was made with: a new player in the
    // same run must not play and rejoin under the previous one's.
    const std::string& current = relay.ConnectionUserId();
    // A connection in a room is left alone so that a running match is not cut off.
    if (relay.IsConnectedAndReady() && !relay.InRoom() && !current.empty() && current != id) {
        engine::Log("[PlayFabManager] Player changed; reconnecting the relay as " + id + ".");
        // With the count at 0, the OnDisconnected that follows reconnects without a delay, and
        // ConnectAsPlayer applies the new id again on the way.
        reconnectAttempts_ = 0;
        relay.Disconnect();
    }
    return true;
}

void PlayFabManager::ClearSearchState() {
    userRequestedMatchmaking = false;
    reconnectingForMatchmaking = false;
    isSearchingMatch = false;
    retryMatchmakingAfterReconnect = false;
    Prefs::SetInt(pref::kMatchmakingActive, 0);
    Prefs::Save();
}

// ---- connection ----

void PlayFabManager::ConnectNow() {
    reconnectAttempts_ = 0;
    // A delayed attempt still waiting is stopped, or it could connect again on top of this one.
    if (reconnect_.IsRunning()) StopCoroutine(reconnect_);
    ConnectAsPlayer();
}

// The relay seats only a signed-in player: without a player id (after a
// log-out) a connect could only be refused, so none is made until a player
// signs in (ConnectOnceSignedIn).
void PlayFabManager::ConnectAsPlayer() {
    waitingForPlayer_ = !ApplyIdentity();
    if (waitingForPlayer_)
        engine::Log("[PlayFabManager] Not connecting the relay before a player signs in.");
    else
        Relay().Connect();
}

void PlayFabManager::ConnectOnceSignedIn() {
    if (waitingForPlayer_ && !Relay().IsConnected()) ConnectNow();
}

void PlayFabManager::OnConnectedToMaster() {
    reconnectAttempts_ = 0;
    // A due rejoin goes before the lobby: this branch returns without joining it.
    if (RejoinDue()) {
        ApplyIdentity();
        Relay().RejoinRoom(Prefs::GetString(pref::kLastRoom, ""));
        return;
    }
    if (!Relay().InLobby()) Relay().JoinLobby();
}

void PlayFabManager::OnDisconnected(platform::RelayDisconnectCause cause) {
    engine::Log(std::string("[PlayFabManager] Relay disconnected: ") + platform::RelayDisconnectCauseName(cause));
    isSearchingMatch = false;
    // The saved match is tested first, so a drop during a game asks for a rejoin even when search
    // flags are still set. A search is resumed only if the stored flag and
    // userRequestedMatchmaking agree; otherwise the search state is cleared.
    if (MatchSaved()) {
        Prefs::SetInt(pref::kReconnectRequested, 1);
        Prefs::Save();
    } else if (Prefs::GetInt(pref::kMatchmakingActive, 0) == 1 && userRequestedMatchmaking) {
        retryMatchmakingAfterReconnect = true;
        reconnectingForMatchmaking = true;
    } else {
        ClearSearchState();
    }
    // The flags above are already stored here, so a later connect can still act on them although
    // none is scheduled now.
    if (cause == platform::RelayDisconnectCause::NoService) {
        engine::LogError("[PlayFabManager] No relay service is available; not reconnecting.");
        return;
    }
    if (!Relay().IsConnected()) ScheduleReconnect();
}

void PlayFabManager::ScheduleReconnect() {
    // One delayed attempt at a time; a second disconnect during the wait adds nothing.
    if (reconnect_.IsRunning()) return;
    if (reconnectAttempts_ >= kMaxReconnectAttempts) {
        engine::LogError("[PlayFabManager] The relay connection could not be restored after " +
                         std::to_string(reconnectAttempts_) + " attempts; not trying again until the next connect.");
        return;
    }
    // The first attempt after a drop skips the wait. It is counted before connecting, so a failure
    // moves on to the delayed attempts instead of repeating this branch.
    if (reconnectAttempts_ == 0) {
        ++reconnectAttempts_;
        ConnectAsPlayer();
        return;
    }
    // The count runs from 1 to 9 here: 1 gives 1 s, 2 gives 2 s, 5 gives 16 s, and 6 would give 32
    // s but is held at 30. With the immediate one that makes ten attempts, after which the count
    // of 10 stops the series.
    const double delay = std::min(kMaxReconnectDelay, kFirstReconnectDelay * std::pow(2.0, reconnectAttempts_ - 1));
    reconnect_ = StartCoroutine(ReconnectAfter(delay));
}

engine::Routine PlayFabManager::ReconnectAfter(double seconds) {
    // Real time, so a changed time scale neither stretches nor freezes the wait.
    co_await engine::WaitForSecondsRealtime(seconds);
    // Something else may have connected during the wait; then the attempt is neither made nor
    // counted.
    if (Relay().IsConnected()) co_return;
    ++reconnectAttempts_;
    ConnectAsPlayer();
}

// ---- operations of the screens ----

void PlayFabManager::switchUser() {
    // The connection goes with the player: the next sign-in connects under
    // its own id instead of playing on under this one.
    auto& relay = Relay();
    // Comes before Disconnect, or OnDisconnected would run and schedule a reconnect for the player
    // who is logging out.
    relay.RemoveCallbackTarget(this);
    relay.Disconnect();
    relay.SetUserId("");
    relay.SetNickName("");
    playFabId_.clear();
    engine::Destroy(gameObject());
    // The dialog is kept across scenes, so it would outlive the log-out unless destroyed here.
    if (auto* dialog = GameManager::Instance().connectionLost.get()) dialog->destroy();
    LogOutWithoutRelayClient();
}

void PlayFabManager::PlayofflineMode() { engine::LogWarning("Offline mode disabled for real-money games"); }

void PlayFabManager::QuitApp() { engine::Runtime::Current().engine().RequestQuit(); }

void PlayFabManager::CloseGame() {
    // A missing key counts as 1, so the first close stores 2.
    Prefs::SetInt("GamesPlayed", Prefs::GetInt("GamesPlayed", 1) + 1);
    // The constant is in seconds; the peer takes milliseconds.
    Relay().SetDisconnectTimeout(StaticStrings::photonDisconnectTimeoutLong * 1000);
    Relay().LeaveRoom(true);
    // Room ownership is held both here and in GameManager; the two are cleared together before
    // Home loads.
    roomOwner = false;
    auto& gm = GameManager::Instance();
    gm.roomOwner = false;
    gm.resetAllData();
    engine::SceneManager::LoadScene("Home");
}

void PlayFabManager::FailedToFindPlayers() {
    if (auto& dialog = GameManager::Instance().dialogFails) dialog->SetActive(true);
}

// ---- IRelayClientPort ----

int PlayFabManager::PingMs() const { return Relay().RoundTripTime(); }

std::string PlayFabManager::RoomProperty(std::string_view key) const {
    const auto* room = Relay().CurrentRoom();
    if (!room) return "";
    // An empty result can mean no room, no such key, or a value that ToText cannot turn into text;
    // callers cannot tell these apart.
    const auto* value = platform::FindProp(room->customProperties, std::string(key));
    return value ? relay::ToText(*value).value_or("") : "";
}

int PlayFabManager::OtherActivePlayers() const {
    const auto* room = Relay().CurrentRoom();
    if (!room) return 0;
    // Leaves out the local player and those marked inactive: four in the room with one opponent
    // dropped gives 2.
    return static_cast<int>(std::count_if(room->players.begin(), room->players.end(),
                                          [](const platform::RelayPlayer& p) { return !p.isLocal && !p.isInactive; }));
}

bool PlayFabManager::InRoomAndReady() const { return Relay().IsConnectedAndReady() && Relay().InRoom(); }

void PlayFabManager::SetBackgroundKeepAlive(int seconds) { Relay().SetKeepAliveInBackground(seconds); }

}  // namespace orvistar
