#pragma once
// The matchmaking panel's logic: one slot per opponent that fills as players
// or bots arrive, the cancel control, the private room's code with its share
// text, the failed-to-join window, the ready event to the room's master
// once the room is full, and the notice when a human match starts without
// the opponent.
//
// Driven by the relay client (PlayerJoined, RefreshOpponentAvatar,
// ShowJoinFailed, UpdateRoomID) and by the room callbacks it receives while
// enabled. The start check applies to the room of the current search only:
// Reset clears GameManager.matchStarted. Main thread.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/relay_client.h"

namespace orvistar {

class ControlAvatars : public engine::Component, public platform::RelayCallbacks {
public:
    static constexpr double kReadyDelay = 1.2;
    static constexpr const char* kFetchingCode = "Fetching...";

    engine::Ref<engine::AudioSource> playerJoin;  // may be missing
    engine::Ref<engine::GameObject> FailedToJoinRoomWindow;
    engine::Ref<engine::Text> FailedToJoinRoomText;
    engine::Ref<engine::GameObject> CancelButton;
    engine::Ref<engine::Button> startButtonPrivate;
    engine::Ref<engine::GameObject> RoomIDObject;
    engine::Ref<engine::Text> RoomIDText;
    std::vector<engine::Ref<engine::GameObject>> OppoProgressBar;
    std::vector<engine::Ref<engine::GameObject>> OppoAvatar;
    std::vector<engine::Ref<engine::Text>> OppoName;
    std::vector<engine::Ref<engine::Image>> OppoAvatarImage;
    std::vector<engine::Ref<engine::GameObject>> InviteToJoinButtons;  // their parents are the slot placeholders
    std::shared_ptr<engine::Sprite> noAvatarSprite;
    engine::Ref<engine::GameObject> matchPlayersCanvas;
    engine::Ref<engine::GameObject> cantPlayNowOppo;
    bool foundPlayer = false;
    bool playerRejected = false;  // nothing sets it
    bool GameSceneLoaded = false;
    bool readySent = false;
    // Stops the search display of every contest list of the scene (set by
    // the scene that builds the panel).
    std::function<void()> stopContestSearchDisplays;

    // Prepares the panel for a new search and sets GameManager.requiredPlayers
    // from GameManager.type (a private room by its sub-type).
    void Reset();
    void PlayerJoined(int index, const std::string& id);
    void RefreshOpponentAvatar(int index);
    void ShowJoinFailed(const std::string& error);
    void CancelWaitingForPlayer();
    // The room code with the app's download page, to the share sheet.
    void ShareCode();
    void SetCancelButton();
    void UpdateRoomID(const std::string& id);
    // The share text for `code`.
    static std::string ShareText(const std::string& code);

    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Update() override;

    void OnPlayerEnteredRoom(const platform::RelayPlayer& player) override;
    void OnPlayerLeftRoom(const platform::RelayPlayer& player) override;
    void OnLeftRoom() override;

private:
    void ShowSlotPicture(int index);
    std::weak_ptr<platform::RelayClient> client_;
};

// The dialog shown when the connection is lost; kept across scenes.
class ConnectionLostController : public engine::Component {
public:
    engine::Ref<engine::GameObject> canvas;

    void Start() override;
    void showDialog();
    void closeApp();
    // Removes the dialog's object at once (log-out).
    void destroy();
};

}  // namespace orvistar
