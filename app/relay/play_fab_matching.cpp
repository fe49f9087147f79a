// The search side of the relay client: random rooms by match key, private
// rooms, the retry after a lost connection, the player's own stale session,
// cancel, and the room callbacks that follow.
#include <algorithm>

#include "app/ludo/game_manager.h"
#include "app/relay/control_avatars.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_protocol.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;
namespace pref = relay::pref;

namespace {

// Clears all four values that mark a match as one to rejoin. It does not call Prefs::Save, so a
// caller that needs the change on disk at once must do so.
void ForgetSavedMatch() {
    Prefs::DeleteKey(pref::kLastRoom);
    Prefs::DeleteKey(pref::kLastGameScene);
    Prefs::SetInt(pref::kInMatch, 0);
    Prefs::SetInt(pref::kReconnectRequested, 0);
}

// Can be null, so callers test it before use. The pointer is borrowed and must not be deleted.
ControlAvatars* Panel() { return GameManager::Instance().controlAvatars.get(); }

}  // namespace

// ---- random rooms ----

void PlayFabManager::JoinRoomAndStartGame() {
    engine::Time::SetTimeScale(1);
    // A cancel left over from an earlier search would make OnJoinedRoom leave the room that this
    // one finds.
    matchmakingCancelled = false;
    if (Prefs::GetInt(pref::kReconnectRequested, 0) == 1 && Prefs::GetInt(pref::kInMatch, 0) == 1 &&
        !Prefs::GetString(pref::kLastRoom, "").empty()) {
        const std::string scene = engine::SceneManager::GetActiveScene().name();
        // Asking for a match from either menu scene means the player has given up the old one, so
        // its record is dropped. In any other scene the rejoin has priority and no new search
        // begins.
        if (scene != "Home" && scene != "MenuScene") {
            engine::LogWarning("[MATCH] Reconnect is active. Blocking fresh matchmaking.");
            return;
        }
        ForgetSavedMatch();
        Prefs::SetInt(pref::kMatchmakingActive, 0);
        Prefs::Save();
    }
    // This flag and the stored one are both needed by OnJoinedLobby and RetryAfterLobby, so they
    // are set before any of the early returns that rely on a retry.
    userRequestedMatchmaking = true;
    Prefs::SetInt(pref::kMatchmakingActive, 1);
    Prefs::Save();
    // With the old room name gone, OnJoinedRoom cannot mistake the new room for a rejoin.
    ForgetSavedMatch();
    Prefs::Save();

    if (!ApplyIdentity()) {
        // Nothing will search: no flag may claim a search is running.
        ClearSearchState();
        EndSearch("Please sign in again to play.");
        return;
    }
    auto& gm = GameManager::Instance();
    // Lets LoadGameScene load again for the coming match.
    gm.gameSceneStarted = false;

    auto& relay = Relay();
    // The next checks follow the stages of a connection: connected, ready, in the lobby. A stage
    // that is missing arms retryMatchmakingAfterReconnect and returns, and OnJoinedLobby later
    // brings the search back here.
    if (!relay.IsConnected()) {
        reconnectingForMatchmaking = true;
        isSearchingMatch = false;
        retryMatchmakingAfterReconnect = true;
        ConnectNow();
        return;
    }
    if (isSearchingMatch) {
        // A request is in flight; its answer ends this search either way.
        engine::Log("⚠ Already searching for match");
        return;
    }
    // Connected but not yet ready: nothing is requested, the search just waits for the lobby
    // callback.
    if (!relay.IsConnectedAndReady()) {
        isSearchingMatch = false;
        retryMatchmakingAfterReconnect = true;
        return;
    }
    if (!relay.InLobby()) {
        isSearchingMatch = false;
        retryMatchmakingAfterReconnect = true;
        relay.JoinLobby();
        return;
    }
    // Set before the request, so that another call finds the search in flight and stops at the
    // check above.
    isSearchingMatch = true;
    // Players meet only if their keys are equal. In Hand Cricket the league id takes part only for
    // a league match; otherwise an empty text is passed.
    const std::string key =
        gm.isHancricket
            ? relay::HandCricketMatchKey(gm.payoutCoins, gm.isLeague ? gm.league_id.value_or("") : std::string())
            : relay::MatchKey(gm.type, gm.payoutCoins, gm.isSkillMode, gm.classicLudoMode);
    // The relay takes the seat count as one byte, so requiredPlayers has to stay within 0 to 255.
    const auto seats = static_cast<std::uint8_t>(gm.requiredPlayers);
    // Noted before the request, because OnCreateRoomFailed uses it to decide which kind of room to
    // try again.
    lastCreate_ = CreateKind::Random;
    engine::Log("[MATCH] Searching a room for " + key);
    // The same key serves as the search filter and goes into the options of a new room, so a room
    // created here can be found by the next player with that key.
    if (!relay.JoinRandomOrCreateRoom(
            {{relay::room_key::kMatchKey, platform::RelayValue(key)}}, seats, "",
            relay::RandomRoomOptions(seats, key, gm.payoutCoins, gm.firstplaceprize, gm.secondplaceprize))) {
        isSearchingMatch = false;
        EndSearch("Could not search for a match. Please try again.");
    }
}

void PlayFabManager::OnJoinedLobby() {
    isInLobby = true;
    reconnectingForMatchmaking = false;
    // A retry needs all three: the stored search flag, an interrupted attempt and a player who
    // still wants a match. Entering the lobby for another reason only clears the search state.
    const bool retryPending =
        Prefs::GetInt(pref::kMatchmakingActive, 0) == 1 && retryMatchmakingAfterReconnect && userRequestedMatchmaking;
    if (!retryPending) {
        ClearSearchState();
        return;
    }
    // Used up here, so one interruption leads to one retry. A timer still running from an earlier
    // lobby entry is replaced, which avoids two searches.
    retryMatchmakingAfterReconnect = false;
    if (retryAfterLobby_.IsRunning()) StopCoroutine(retryAfterLobby_);
    retryAfterLobby_ = StartCoroutine(RetryAfterLobby());
}

engine::Routine PlayFabManager::RetryAfterLobby() {
    co_await engine::WaitForSecondsRealtime(0.5);
    // Tested again after the wait, because the player may have cancelled during that half second.
    if (Prefs::GetInt(pref::kMatchmakingActive, 0) != 1 || !userRequestedMatchmaking) {
        engine::Log("[MATCH] Retry blocked. User is not actively matchmaking.");
        ClearSearchState();
        co_return;
    }
    auto& relay = Relay();
    // The connection may also have dropped in the meantime; the search is started only from inside
    // the lobby.
    if (relay.IsConnected() && relay.IsConnectedAndReady() && relay.InLobby()) {
        JoinRoomAndStartGame();
        co_return;
    }
    engine::LogWarning("[MATCH] Retry skipped: the relay is not in the lobby.");
}

void PlayFabManager::OnJoinRandomFailed(int code, const std::string& message) {
    engine::LogWarning("[MATCH] Random join refused (" + std::to_string(code) + "): " + message);
    // This failure is final: the state is cleared before the notice goes out, and the player has
    // to start a new search.
    isSearchingMatch = false;
    ClearSearchState();
    EndSearch("Could not find a match. Please try again.");
}

// ---- private rooms ----

void PlayFabManager::CreatePrivateRoom() {
    auto& gm = GameManager::Instance();
    gm.JoinedByID = false;
    matchmakingCancelled = false;
    // A new name is drawn on each call, so a retry after a failed creation does not simply ask for
    // the same name again.
    const std::string name = relay::PrivateRoomName(rng_);
    // Marks the room as private for OnCreatedRoom, which shows the code, and for
    // OnCreateRoomFailed, which repeats the same kind.
    lastCreate_ = CreateKind::Private;
    engine::Log("[MATCH] Creating private room " + name);
    if (!Relay().CreateRoom(
            name, relay::PrivateRoomOptions(gm.Subtype, gm.payoutCoins, gm.firstplaceprize, gm.secondplaceprize)))
        EndSearch("Could not create the room. Please try again.");
}

void PlayFabManager::OnCreatedRoom() {
    // A success gives the next creation its full number of retries again.
    createRetries_ = 0;
    if (lastCreate_ != CreateKind::Private) return;
    const auto* room = Relay().CurrentRoom();
    if (!room) return;
    // The code is what a friend types in: show it as soon as it exists.
    GameManager::Instance().privateRoomID = room->name;
    if (auto* panel = Panel()) panel->UpdateRoomID(room->name);
}

void PlayFabManager::OnCreateRoomFailed(int /*code*/, const std::string& message) {
    engine::LogError("Failed to create room: " + message);
    isSearchingMatch = false;
    const CreateKind kind = lastCreate_;
    // The counter goes up once per retry. If the limit were 2, the first and second failures would
    // try again and the third would end the search and reset the counter.
    if (createRetries_ >= kMaxCreateRetries || kind == CreateKind::None) {
        createRetries_ = 0;
        if (kind == CreateKind::Random) ClearSearchState();
        EndSearch("Could not create the room. Please try again.");
        return;
    }
    ++createRetries_;
    // Tried again as what it was: a random search never becomes a private room.
    if (kind == CreateKind::Private) {
        CreatePrivateRoom();
    } else if (userRequestedMatchmaking && !matchmakingCancelled) {
        // JoinRoomAndStartGame clears the cancel flag and sets the request flag itself, so a
        // cancelled search has to be kept out before this call.
        JoinRoomAndStartGame();
    }
}

// ---- cancel ----

void PlayFabManager::CancelMatchmakingFromUI() {
    reconnectingForMatchmaking = false;
    userRequestedMatchmaking = false;
    isSearchingMatch = false;
    retryMatchmakingAfterReconnect = false;
    // Stays set after this method returns. A join request already on its way may still succeed,
    // and OnJoinedRoom then sees the flag and leaves that room.
    matchmakingCancelled = true;
    createRetries_ = 0;
    // Both coroutines end in JoinRoomAndStartGame, so one left running would begin a new search
    // after the cancel.
    if (retryAfterLobby_.IsRunning()) StopCoroutine(retryAfterLobby_);
    if (leaveAndRetry_.IsRunning()) StopCoroutine(leaveAndRetry_);
    if (auto* client = ColyseusNetworkManager::Instance()) client->CancelMatchmaking();
    Prefs::SetInt(pref::kMatchmakingActive, 0);
    // Cleared before the room is left, because OnLeftRoom reads these values to choose between
    // keeping the match and a full reset.
    ForgetSavedMatch();
    Prefs::Save();
    if (Relay().InRoom()) Relay().LeaveRoom(true);
}

// ---- in the room ----

bool PlayFabManager::IsOwnId(const std::string& id) const {
    // Only the stored id is trimmed: a stored " 42 " matches "42". Empty ids are excluded on both
    // sides, as two missing ids would otherwise count as the same player.
    const std::string own(engine::Trim(Prefs::GetString("PID", "")));
    return !id.empty() && !own.empty() && id == own;
}

void PlayFabManager::OnJoinedRoom() {
    auto& relay = Relay();
    // The answer to a join that was cancelled while under way. Everything about the search is
    // undone and the flag is used up, so the next join is treated normally.
    if (matchmakingCancelled) {
        isSearchingMatch = false;
        retryMatchmakingAfterReconnect = false;
        reconnectingForMatchmaking = false;
        userRequestedMatchmaking = false;
        matchmakingCancelled = false;
        Prefs::SetInt(pref::kMatchmakingActive, 0);
        ForgetSavedMatch();
        Prefs::Save();
        engine::Log("[MATCH] Search was cancelled; leaving the room just joined.");
        if (relay.InRoom()) relay.LeaveRoom(true);
        return;
    }
    isSearchingMatch = false;
    createRetries_ = 0;
    const auto* room = relay.CurrentRoom();
    if (!room) return;
    auto& gm = GameManager::Instance();

    // The room's mode replaces this device's own setting, so a player who joins a bot room plays
    // it as one. Without the property the flags stay as they are.
    if (const auto* mode = platform::FindProp(room->customProperties, relay::room_key::kMatchMode)) {
        const bool bot = engine::EqualsIgnoreCase(relay::ToText(*mode).value_or(""), relay::kMatchModeBot);
        gm.isBotMatch = bot;
        gm.isPlayingWithComputer = bot;
    }
    // All three must hold: the same room, a match under way and a rejoin asked for. The result
    // also decides below whether a start may be tried.
    const bool rejoin = Prefs::GetString(pref::kLastRoom, "") == room->name && Prefs::GetInt(pref::kInMatch, 0) == 1 &&
                        Prefs::GetInt(pref::kReconnectRequested, 0) == 1;
    if (rejoin) {
        const ReconnectGameType type = RejoinGameType();
        engine::Log("[RECONNECT] Rejoined room " + room->name + " (game type " +
                    std::to_string(static_cast<int>(type)) + ").");
        // Run as a coroutine because the game scene may not be there yet when the room is joined.
        StartCoroutine(RejoinNotice(type));
    }

    // Writes only when the property exists and reads as a number; otherwise the target keeps its
    // value.
    auto readInt = [&](const char* key, int& into) {
        if (const auto* v = platform::FindProp(room->customProperties, key))
            if (auto n = relay::ToInt(*v)) into = *n;
    };
    readInt(relay::room_key::kEntryFee, gm.payoutCoins);
    readInt(relay::room_key::kFirstPrize, gm.firstplaceprize);
    readInt(relay::room_key::kSecondPrize, gm.secondplaceprize);
    // Set to 0 first, since readInt would leave the previous match's first player in place if this
    // room has none recorded.
    gm.firstPlayerInGame = 0;
    readInt(relay::room_key::kFirstPlayer, gm.firstPlayerInGame);
    gm.currentPlayersCount = room->playerCount();

    // Copied: registering an opponent may start requests but never changes the room.
    const std::vector<platform::RelayPlayer> players = room->players;
    for (const auto& player : players) {
        if (player.isLocal) continue;
        // A negative slot means that no seat is free, so the remaining players are not registered.
        const int slot = GetFirstFreeSlot();
        if (slot < 0) break;
        const std::string id = relay::PlayerIdOf(player);
        const std::string name = relay::PlayerNameOf(player);
        // The player cannot be their own opponent. The room is closed to others and left, and the
        // return skips the start; opponents registered so far are dropped by the reset in
        // LeaveAndRetry.
        if (IsOwnId(id)) {
            engine::LogWarning("[MATCH] The room holds this player's earlier session; searching again.");
            relay.SetRoomOpen(false);
            relay.SetRoomVisible(false);
            StartLeaveAndRetry();
            return;
        }
        RegisterOpponent(name, id, slot);
    }
    // A rejoined match is already running, so only a fresh join may start one.
    if (!rejoin) TryLudoStart();
}

void PlayFabManager::OnPlayerEnteredRoom(const platform::RelayPlayer& player) {
    auto& relay = Relay();
    const std::string id = relay::PlayerIdOf(player);
    const std::string name = relay::PlayerNameOf(player);
    if (IsOwnId(id)) {
        engine::LogWarning("[MATCH] This player's earlier session entered the room; searching again.");
        if (relay.IsMasterClient()) {
            relay.SetRoomOpen(false);
            relay.SetRoomVisible(false);
        }
        StartLeaveAndRetry();
        return;
    }
    const auto& ids = GameManager::Instance().opponentsIDs;
    // An opponent who comes back under the same id still holds a slot; registering them again
    // would use up a second one.
    const bool known = std::find(ids.begin(), ids.end(), OptionalText(id)) != ids.end();
    // Ids that are empty, or look like a web address or an avatar path, are not taken as player
    // ids. Such a player still counts in the room, so the start is tried below all the same.
    if (id.empty() || engine::StartsWithIgnoreCase(id, "http") || id.find("/Avatar/") != std::string::npos || known) {
        engine::LogWarning("[MATCH] Entering player not registered: id \"" + id + "\"");
    } else {
        const int slot = GetFirstFreeSlot();
        if (slot < 0) return;
        RegisterOpponent(name, id, slot);
    }
    TryLudoStart();
}

void PlayFabManager::StartLeaveAndRetry() {
    // Both room callbacks can ask for this. A run already in progress is kept, so the room is not
    // left twice and only one new search follows.
    if (leaveAndRetry_.IsRunning()) return;
    leaveAndRetry_ = StartCoroutine(LeaveAndRetry());
}

// The order matters: the room must be left before the match data is reset, and the lobby reached
// before the search is repeated. CancelMatchmakingFromUI can stop the coroutine at any of its
// waits.
engine::Routine PlayFabManager::LeaveAndRetry() {
    isSearchingMatch = false;
    if (Relay().InRoom()) Relay().LeaveRoom(true);
    co_await engine::WaitUntil([this] { return !Relay().InRoom(); });
    GameManager::Instance().resetAllData();
    co_await engine::WaitForSecondsRealtime(0.5);
    if (!Relay().InLobby()) {
        Relay().JoinLobby();
        co_await engine::WaitUntil([this] { return Relay().InLobby(); });
    }
    JoinRoomAndStartGame();
}

void PlayFabManager::OnMasterClientSwitched(const platform::RelayPlayer& master) {
    engine::Log("[MATCH] New master client: actor " + std::to_string(master.actorNumber));
    auto* panel = Panel();
    // In a private game a change of master client closes the room for those who remain. Other
    // types carry on under the new master.
    if (!panel || GameManager::Instance().type != MyGameType::Private) return;
    Relay().LeaveRoom(true);
    panel->ShowJoinFailed("Room closed");
}

// The flags of the old room are cleared on both paths, so that matchResultProcessed and
// ludoStartEventSent do not block the next match. Whether the saved match and game data go too
// depends on the test below.
void PlayFabManager::OnLeftRoom() {
    isSearchingMatch = false;
    roomOwner = false;
    matchResultProcessed = false;
    reconnectingForMatchmaking = false;
    ludoStartEventSent = false;
    if (Prefs::GetInt(pref::kReconnectRequested, 0) == 1 || MatchSaved()) {
        // This device left on its own: the room may still be rejoined after a
        // drop, but the next connection must not pull the player back in.
        if (Prefs::GetInt(pref::kReconnectRequested, 0) == 1) {
            Prefs::SetInt(pref::kReconnectRequested, 0);
            Prefs::Save();
        }
        return;
    }
    // Reached only when there is no match to come back to, so the record, the search state and the
    // game data can all be reset.
    ForgetSavedMatch();
    ClearSearchState();
    auto& gm = GameManager::Instance();
    gm.roomOwner = false;
    gm.resetAllData();
    gm.gameSceneStarted = false;
}

void PlayFabManager::OnJoinRoomFailed(int /*code*/, const std::string& message) {
    // A failed rejoin withdraws only the request. The room name and the in-match flag stay, and
    // the messages and lobby step for an ordinary join are skipped.
    if (Prefs::GetInt(pref::kReconnectRequested, 0) == 1 && Prefs::GetInt(pref::kInMatch, 0) == 1) {
        engine::LogError("[RECONNECT] Rejoin failed: " + message);
        Prefs::SetInt(pref::kReconnectRequested, 0);
        Prefs::Save();
        return;
    }
    engine::LogWarning("[Matchmaking] JoinRoomFailed: " + message);
    isSearchingMatch = false;
    // Back to the lobby, which JoinRoomAndStartGame requires before it can search.
    if (!Relay().InLobby()) Relay().JoinLobby();
    if (auto* panel = Panel(); panel && panel->gameObject()->activeInHierarchy())
        panel->ShowJoinFailed("Could not join the room.");
}

// Only tells others that the search is over; callers reset the search flags they are responsible
// for. The panel gets the notice only while it is visible, but searchEnded_ is raised in either
// case.
void PlayFabManager::EndSearch(const std::string& notice) {
    engine::LogWarning("[MATCH] Search ended: " + notice);
    if (auto* panel = Panel(); panel && panel->gameObject()->activeInHierarchy()) panel->ShowJoinFailed(notice);
    searchEnded_.Invoke(notice);
}

}  // namespace orvistar
