/*
 * Fills the opponent slots while a match is being sought, and backs out when the search is
 * cancelled or the match starts without an opponent. GameManager holds the shared state: the relay
 * side writes opponents' IDs, names and pictures there, and the slots here are painted from it by
 * index. Reset comes first in each search, since it fixes the number of seats and rearms the start
 * check that Update makes once. The room callbacks keep the player count and send the ready event
 * when the room is full. The connection-lost dialog at the end stands apart from this flow.
 */
#include "app/relay/control_avatars.h"

#include <algorithm>

#include "app/backend/static_strings.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_protocol.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/screens/sound_manager.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "platform/share_sheet.h"

namespace orvistar {

namespace {

// A list shorter than the number of slots and an unset entry both come back as null, so callers
// need one pointer test. Index 2 in a list of one entry gives null.
template <class T>
T* At(const std::vector<engine::Ref<T>>& list, int index) {
    if (index < 0 || static_cast<size_t>(index) >= list.size()) return nullptr;
    return list[static_cast<size_t>(index)].get();
}

}  // namespace

void ControlAvatars::Start() { GameManager::Instance().controlAvatars = engine::Ref<ControlAvatars>(this); }

void ControlAvatars::OnEnable() {
    auto client = platform::SharedRelayClientOfRuntime();
    client->AddCallbackTarget(this);
    // Kept as a weak reference, so OnDisable deregisters from the very client used here, and does
    // nothing when that client is already gone.
    client_ = client;
}

void ControlAvatars::OnDisable() {
    if (auto client = client_.lock()) client->RemoveCallbackTarget(this);
    client_.reset();
}

// After an earlier OnDisable this finds client_ empty and removes nothing twice.
void ControlAvatars::OnDestroy() { OnDisable(); }

void ControlAvatars::Reset() {
    auto& gm = GameManager::Instance();
    // A search is starting: this is the panel the relay client talks to,
    // even before its first frame.
    gm.controlAvatars = engine::Ref<ControlAvatars>(this);
    if (auto* start = startButtonPrivate.get()) start->SetInteractable(false);
    for (auto& invite : InviteToJoinButtons)
        if (auto* button = invite.get(); button && button->transform()->parent())
            button->transform()->parent()->gameObject()->SetActive(true);
    // Together with matchStarted below this rearms Update, which acts on the first frame where
    // matchStarted is true and this flag is still false.
    GameSceneLoaded = false;
    // The start check belongs to this search's room, not to an earlier match.
    gm.matchStarted = false;

    // The seat count must be settled before the slots are laid out below, and the full-room test
    // in OnPlayerEnteredRoom compares with it. A private four-player game gives 4 while
    // four-player mode is enabled and 2 while it is off.
    if (gm.type == MyGameType::TwoPlayer)
        gm.requiredPlayers = 2;
    else if (gm.type == MyGameType::Private)
        // A private room has the seats of its sub-type, or it could never fill.
        gm.requiredPlayers =
            gm.Subtype == MyGameSubType::PrivateFourPlayer && StaticStrings::isFourPlayerModeEnabled ? 4 : 2;
    else
        gm.requiredPlayers = StaticStrings::isFourPlayerModeEnabled ? 4 : 2;

    const bool showCode = gm.type == MyGameType::Private && !gm.JoinedByID;
    SetActive(RoomIDObject, showCode);
    if (showCode)
        if (auto* text = RoomIDText.get()) {
            // The code of a room this device has already made is known.
            const auto* room = platform::RelayClientOfRuntime().CurrentRoom();
            // Comparing the names keeps the code of some other room off the label. The placeholder
            // stays until UpdateRoomID replaces it, and ShareCode refuses to send it.
            text->SetText(room && gm.privateRoomID == room->name ? room->name : kFetchingCode);
        }
    // Four seats mean three opponent slots, 0 to 2. With two seats only slot 0 is in use, so the
    // invites of 1 and 2 go.
    if (!StaticStrings::isFourPlayerModeEnabled)
        for (int i : {1, 2}) {
            if (auto* box = At(OppoAvatar, i)) box->SetActive(false);
            if (auto* invite = At(InviteToJoinButtons, i)) invite->SetActive(false);
        }
    SetActive(CancelButton, false);
    for (auto& box : OppoAvatar) SetActive(box, false);
    SetActive(matchPlayersCanvas, true);
    if (gm.requiredPlayers == 2)
        for (size_t i = 1; i < OppoProgressBar.size(); ++i) SetActive(OppoProgressBar[i], false);
}

// The caller must have put the ID into opponentsIDs first, and the name at the same index, because
// this only looks them up. An unknown ID changes nothing on the panel.
void ControlAvatars::PlayerJoined(int index, const std::string& id) {
    auto& gm = GameManager::Instance();
    if (std::find(gm.opponentsIDs.begin(), gm.opponentsIDs.end(), OptionalText(id)) == gm.opponentsIDs.end()) {
        engine::LogWarning("⚠ PlayerJoined ignored. ID not found: " + id);
        return;
    }
    // Counted afresh from the filled slots plus the local player, so a repeated call for one
    // opponent does not raise it. One filled slot and two empty ones give 2.
    gm.currentPlayersCount =
        1 + static_cast<int>(std::count_if(gm.opponentsIDs.begin(), gm.opponentsIDs.end(),
                                           [](const OptionalText& slot) { return slot && !slot->empty(); }));
    if (auto* sound = playerJoin.get()) sound->Play();
    if (auto* invite = At(InviteToJoinButtons, index)) invite->SetActive(false);
    if (auto* box = At(OppoAvatar, index)) box->SetActive(true);
    ShowSlotPicture(index);
    // A missing name writes an empty text, which also clears the name of an earlier opponent from
    // the slot.
    if (auto* name = At(OppoName, index); name && index >= 0 && static_cast<size_t>(index) < gm.opponentsNames.size())
        name->SetText(gm.opponentsNames[static_cast<size_t>(index)].value_or(""));
    foundPlayer = true;
}

// At gives null for a negative index, so the casts below only see indexes from 0 up. With neither
// an opponent picture nor the default sprite, the image keeps what it shows.
void ControlAvatars::ShowSlotPicture(int index) {
    auto* image = At(OppoAvatarImage, index);
    if (!image) return;
    const auto& avatars = GameManager::Instance().opponentsAvatars;
    if (static_cast<size_t>(index) < avatars.size() && avatars[static_cast<size_t>(index)])
        image->SetSprite(avatars[static_cast<size_t>(index)]);
    else if (noAvatarSprite)
        image->SetSprite(noAvatarSprite);
}

// Repaints a slot whose picture changed after the join, without the join sound or a new player
// count.
void ControlAvatars::RefreshOpponentAvatar(int index) {
    if (index >= 0) ShowSlotPicture(index);
}

void ControlAvatars::ShowJoinFailed(const std::string& error) {
    SetActive(FailedToJoinRoomWindow, true);
    if (auto* text = FailedToJoinRoomText.get()) text->SetText(error);
}

void ControlAvatars::SetCancelButton() {
    // For other game types the button stays as Reset left it, hidden.
    if (GameManager::Instance().type == MyGameType::Private) SetActive(CancelButton, true);
}

void ControlAvatars::UpdateRoomID(const std::string& id) {
    GameManager::Instance().privateRoomID = id;
    if (auto* text = RoomIDText.get()) text->SetText(id);
}

std::string ControlAvatars::ShareText(const std::string& code) {
    return "Hey, play " + engine::Prefs::GetString("GameName", "") + "! Join my room, code: " + code +
           ". Download the app: " + StaticStrings::ShareApkLink();
}

void ControlAvatars::ShareCode() {
    // Taken from the label rather than from GameManager, so the code shared is the one the player
    // sees.
    const std::string code = RoomIDText ? RoomIDText->text() : "";
    if (code.empty() || code == kFetchingCode) {
        // A code that is not there yet would send a friend nowhere.
        engine::LogWarning("[MATCH] No room code to share yet.");
        return;
    }
    platform::CurrentShareSheet().Share({ShareText(code), "Share via", nullptr});
}

// Ends the search on both the room server and the relay, whichever of them is running it, and then
// hides the panel.
void ControlAvatars::CancelWaitingForPlayer() {
    if (auto* roomServer = ColyseusNetworkManager::Ensure())
        roomServer->CancelMatchmaking();
    else
        engine::LogWarning("[MATCH] No room-server client to cancel.");
    if (stopContestSearchDisplays) stopContestSearchDisplays();
    SetActive(matchPlayersCanvas, false);
    SetActive(CancelButton, false);
    // The manager registered with GameManager is preferred; the singleton stands in when none is
    // registered.
    auto* relay = GameManager::Instance().playfabManager.get();
    if (!relay) relay = PlayFabManager::Instance();
    if (relay) relay->CancelMatchmakingFromUI();
    auto& client = platform::RelayClientOfRuntime();
    if (client.InRoom()) client.LeaveRoom(true);
    engine::Log("[Cancel] Matchmaking cancelled and interface control restored.");
}

// ---- room callbacks ----

void ControlAvatars::OnPlayerEnteredRoom(const platform::RelayPlayer&) {
    if (auto* sound = SoundManager::Instance()) sound->PlayerJoined();
    auto& gm = GameManager::Instance();
    const auto* room = platform::RelayClientOfRuntime().CurrentRoom();
    gm.currentPlayersCount = room ? room->playerCount() : gm.currentPlayersCount;
    // One ready event per stay in a room. With four seats, the entries that bring the room to two
    // and three players stop here.
    if (readySent || !room || room->playerCount() < gm.requiredPlayers) return;
    readySent = true;
    // The name lets Update call off a pending ready event when the match is given up during the
    // delay.
    Invoke("SendReady", kReadyDelay, [] {
        platform::RelayClientOfRuntime().RaiseEvent(relay::Code(EnumPhoton::ReadyToPlay), platform::RelayValue(),
                                                    relay::ToMaster());
    });
}

void ControlAvatars::OnPlayerLeftRoom(const platform::RelayPlayer&) {
    if (auto* sound = SoundManager::Instance()) sound->PlayerLeft();
    // Only an adjustment: the next entry sets the count from the room again.
    GameManager::Instance().currentPlayersCount -= 1;
}

void ControlAvatars::OnLeftRoom() {
    // Without this the next room would never get its ready event from this device.
    readySent = false;
    foundPlayer = false;
}

void ControlAvatars::Update() {
    auto& gm = GameManager::Instance();
    if (!gm.matchStarted || GameSceneLoaded) return;
    // Set before the checks, so the notice and the leaving happen at most once per search.
    GameSceneLoaded = true;
    if (gm.isBotMatch) return;
    auto& client = platform::RelayClientOfRuntime();
    const auto* room = client.CurrentRoom();
    const int players = room ? room->playerCount() : 0;
    // Having no room counts as 0 players and so falls through to the notice. Two players with no
    // rejection let the match go on.
    if (players >= 2 && !playerRejected) return;
    CancelInvoke("SendReady");
    if (cantPlayNowOppo)
        cantPlayNowOppo->SetActive(true);
    else
        engine::LogWarning("[MATCH] No cannot-play notice on the panel.");
    if (client.InRoom())
        client.LeaveRoom(true);
    else
        engine::LogWarning("[MATCH] The opponent is gone and this device is in no room.");
}

// ---- connection-lost dialog ----

void ConnectionLostController::Start() {
    engine::DontDestroyOnLoad(gameObject());
    GameManager::Instance().connectionLost = engine::Ref<ConnectionLostController>(this);
    if (engine::Application::internetReachability() == engine::NetworkReachability::NotReachable)
        engine::Log("No Internet Connection");
}

void ConnectionLostController::showDialog() { SetActive(canvas, true); }

void ConnectionLostController::closeApp() { engine::Runtime::Current().engine().RequestQuit(); }

void ConnectionLostController::destroy() {
    // The component goes with its object during this call, so no member may be used after it.
    if (gameObject()) engine::DestroyImmediate(gameObject());
}

}  // namespace orvistar
