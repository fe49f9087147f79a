/*
 * Takes a typed room code through to a relay join. Typing enables the button, JoinByRoomID asks
 * for the room at once or starts a coroutine that first waits for the lobby, and both ways end in
 * RequestJoin. The outcome comes back through the relay callbacks, which act only while
 * joinPending_ is set. Awake registers the dialog with the relay client for these callbacks, and
 * OnDestroy takes it off again.
 */
#include "app/lobby/enter_private_code_dialog_controller.h"

#include <string>

#include "app/ludo/game_manager.h"
#include "app/relay/set_my_data.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace orvistar {

using engine::Log;

namespace {

platform::RelayClient& Relay() { return platform::RelayClientOfRuntime(); }

}  // namespace

// Counts a sequence once, at its first byte: C3 A9 gives 1 unit and F0 9F 98 80 gives 2. The bytes
// are not validated.
int EnterPrivateCodeDialogController::Utf16Length(std::string_view utf8) {
    int units = 0;
    for (size_t i = 0; i < utf8.size(); ++i) {
        const auto c = static_cast<unsigned char>(utf8[i]);
        if ((c & 0xC0) == 0x80) continue;  // continuation byte
        units += c >= 0xF0 ? 2 : 1;  // four-byte sequences are surrogate pairs
    }
    return units;
}

// Start and OnEnable both call this, so it does not matter which runs first; parts already found
// are kept.
void EnterPrivateCodeDialogController::TakeParts() {
    if (!field && inputField) field = engine::Ref<engine::InputField>(inputField->GetComponent<engine::InputField>());
    if (!join && joinButton) join = engine::Ref<engine::Button>(joinButton->GetComponent<engine::Button>());
}

void EnterPrivateCodeDialogController::Awake() {
    Relay().AddCallbackTarget(this);
    listening_ = true;
}

void EnterPrivateCodeDialogController::Start() {
    TakeParts();
    if (join) join->SetInteractable(false);
    if (field) {
        engine::Ref<EnterPrivateCodeDialogController> self(this);
        field->onValueChanged.AddListener(
            [self](std::string) {
                if (self) self->onValueChanged();
            },
            "onValueChanged");
    }
}

void EnterPrivateCodeDialogController::OnEnable() {
    TakeParts();
    // Clearing comes before hiding the hint, because a change reported by the field would run
    // onValueChanged, and that shows the hint for an empty code.
    if (field) field->SetText("");
    if (confirmationText) confirmationText->SetActive(false);
    if (join) join->SetInteractable(false);
    if (messageText) messageText->SetText("");
}

// An answer that arrives after the dialog was hidden is then ignored by both callbacks.
void EnterPrivateCodeDialogController::OnDisable() { joinPending_ = false; }

void EnterPrivateCodeDialogController::OnDestroy() {
    if (listening_) Relay().RemoveCallbackTarget(this);
    listening_ = false;
}

void EnterPrivateCodeDialogController::onValueChanged() {
    // A missing field counts as too short, which keeps the button disabled.
    const bool longEnough = field && Utf16Length(field->text()) >= kMinimumCodeLength;
    if (confirmationText) confirmationText->SetActive(!longEnough);
    if (join) join->SetInteractable(longEnough);
}

void EnterPrivateCodeDialogController::ShowMessage(std::string_view text) {
    if (messageText) messageText->SetText(std::string(text));
}

void EnterPrivateCodeDialogController::JoinByRoomID() {
    auto& gm = GameManager::Instance();
    gm.JoinedByID = true;
    gm.isHancricket = false;  // a menu room is Ludo's, whatever was played before
    // The fee is the joined room's (the relay client reads it from the room).
    gm.payoutCoins = 0;
    const std::string code = field ? field->text() : std::string();
    ShowMessage("");
    // Another press replaces the earlier wait, so only the latest code is requested once the lobby
    // is reached.
    if (lobbyWait_.IsRunning()) StopCoroutine(lobbyWait_);
    if (Relay().InLobby()) {
        RequestJoin(code);
        return;
    }
    Log("Not in a lobby. Joining lobby first.");
    if (!Relay().IsConnected())
        Relay().Connect();
    else
        Relay().JoinLobby();
    lobbyWait_ = StartCoroutine(JoinWhenInLobby(code));
}

engine::Routine EnterPrivateCodeDialogController::JoinWhenInLobby(std::string code) {
    // The limit is fixed once for the entire wait: started at second 100, it gives up at second
    // 115, however often the connection changes state meanwhile.
    const double deadline = engine::Time::realtimeSinceStartup() + kLobbyWaitSeconds;
    while (!Relay().InLobby()) {
        if (engine::Time::realtimeSinceStartup() >= deadline) {
            engine::LogWarning("[PRIVATE] The lobby was not reached in time; the join is given up.");
            ShowMessage(kLobbyUnreachable);
            co_return;
        }
        // Connected at last: the lobby may still have to be asked for.
        if (Relay().State() == platform::RelayClientState::ConnectedToMaster) Relay().JoinLobby();
        co_await engine::NextFrame();
    }
    RequestJoin(code);
}

void EnterPrivateCodeDialogController::RequestJoin(const std::string& code) {
    Log("Joining private room: " + code);
    // False means the request was not accepted, so no callback is awaited and the message appears
    // at once.
    joinPending_ = Relay().JoinRoom(code);
    if (!joinPending_) ShowMessage(kJoinRefused);
}

void EnterPrivateCodeDialogController::OnJoinedRoom() {
    if (!joinPending_) return;
    joinPending_ = false;
    // The room is the relay client's from here; the panel shows it.
    if (auto* panel = GameManager::Instance().matchPlayerObject.get()) {
        // The panel's contents are prepared before it is shown, and the dialog hides itself last.
        if (auto* data = panel->GetComponent<SetMyData>()) {
            data->MatchPlayer();
            data->setBackButton(true);
        }
        panel->SetActive(true);
    }
    gameObject()->SetActive(false);
}

void EnterPrivateCodeDialogController::OnJoinRoomFailed(int code, const std::string& message) {
    if (!joinPending_) return;
    joinPending_ = false;
    Log("[PRIVATE] Join by code failed: " + message);
    // Codes outside the three named cases get the general refusal text.
    switch (static_cast<platform::RelayError>(code)) {
        case platform::RelayError::RoomNotFound: ShowMessage(kRoomNotFound); break;
        case platform::RelayError::RoomFull: ShowMessage(kRoomFull); break;
        case platform::RelayError::RoomClosed: ShowMessage(kRoomClosed); break;
        default: ShowMessage(kJoinRefused); break;
    }
}

}  // namespace orvistar
