#pragma once
// The dialog in which a player types the code of a friend's private relay
// room and joins it. The join button is enabled once the code has 8 or more
// characters (16-bit units; the relay client names private rooms by 8
// digits). Each showing starts empty.
//
// The join sets GameManager.JoinedByID and a zero fee (the fee comes from
// the joined room) and asks the relay service to join the room of that
// name, joining the lobby first when the client is not in it. That wait is
// bounded (kLobbyWaitSeconds): past it the dialog says the lobby could not be
// reached. A refused join is said on the dialog too; the code and the
// enabled button stay. A joined room hides the dialog and shows the
// matchmaking panel, where the relay client takes over.
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "platform/relay_client.h"

namespace orvistar {

class EnterPrivateCodeDialogController : public engine::Component, public platform::RelayCallbacks {
public:
    static constexpr int kMinimumCodeLength = 8;
    static constexpr double kLobbyWaitSeconds = 15;
    static constexpr std::string_view kLobbyUnreachable =
        "Could not reach the game lobby. Please check your connection and try again.";
    static constexpr std::string_view kRoomNotFound = "No open room has this code. Please check it with your friend.";
    static constexpr std::string_view kRoomFull = "This room is already full.";
    static constexpr std::string_view kRoomClosed = "This room is closed.";
    static constexpr std::string_view kJoinRefused = "Could not join the room. Please try again.";

    // ---- scene objects ----
    engine::Ref<engine::GameObject> inputField;  // holds the code's input field
    engine::Ref<engine::GameObject> confirmationText;  // the hint while the code is too short
    engine::Ref<engine::GameObject> joinButton;  // holds the join button
    engine::Ref<engine::Text> messageText;  // why a join did not happen; may be missing
    engine::Ref<engine::GameObject> GameConfiguration, failedDialog;  // not used by code

    // Taken from the objects above when the dialog starts.
    engine::Ref<engine::InputField> field;
    engine::Ref<engine::Button> join;

    void onValueChanged();
    void JoinByRoomID();

    // Length of a UTF-8 text in 16-bit units.
    static int Utf16Length(std::string_view utf8);

    bool waitingForLobby() const { return lobbyWait_.IsRunning(); }

    void Awake() override;
    void Start() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // ---- relay callbacks, while a join is pending ----
    void OnJoinedRoom() override;
    void OnJoinRoomFailed(int code, const std::string& message) override;

private:
    engine::Routine JoinWhenInLobby(std::string code);
    void RequestJoin(const std::string& code);
    void ShowMessage(std::string_view text);
    void TakeParts();

    engine::Coroutine lobbyWait_;
    bool joinPending_ = false;
    bool listening_ = false;
};

}  // namespace orvistar
