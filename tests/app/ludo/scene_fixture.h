#pragma once
// Scene "LudoGame" loaded in a fresh runtime, with recording stand-ins for
// the room-server adapter and the relay client.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/match_adapter_port.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/ludo/update_player_timer.h"
#include "app/scenes/ludo_game_scene.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "tests/support/harness.h"

namespace orvistar::testing_scene {

class RecordingMatchAdapter : public IMatchAdapterPort {
public:
    int resumes = 0;
    int ping = 0;
    void OnAppResumed() override { ++resumes; }
    int CurrentPingMs() const override { return ping; }
};

// SetPlayFabId writes the same field that PlayFabId returns, so a test can preset the id or see
// what was stored.
class RecordingRelayClient : public IRelayClientPort {
public:
    std::string id;
    int ping = 0;
    int switchUsers = 0;
    std::string matchMode;
    int others = 0;
    bool ready = true;
    std::string PlayFabId() const override { return id; }
    void SetPlayFabId(std::string value) override { id = std::move(value); }
    int PingMs() const override { return ping; }
    void switchUser() override { ++switchUsers; }
    // Only "matchMode" has a value; other keys read as empty.
    std::string RoomProperty(std::string_view key) const override { return key == "matchMode" ? matchMode : ""; }
    int OtherActivePlayers() const override { return others; }
    bool InRoomAndReady() const override { return ready; }
};

// Parallel lists, one element per seat; bots may be left empty.
struct Seats {
    std::vector<std::string> ids;
    std::vector<std::string> names;
    std::vector<bool> bots;
};

class SceneFixture {
public:
    testsupport::Harness h;
    GameGUIController* gui = nullptr;

    // Loads the scene with the local player id "PID" and runs its start.
    void Load(const std::string& pid = "me") {
        // Stored before the scene loads, so the id is there when its start runs.
        engine::Prefs::SetString("PID", pid);
        RegisterLudoGameScene(h.engine());
        h.LoadScene(kLudoGameScene);
        h.Step();
        gui = engine::FindObjectOfType<GameGUIController>();
        // A failed ASSERT leaves only Load, not the calling test.
        ASSERT_NE(gui, nullptr);
    }
    void HandOver(const Seats& seats, int mySeat) {
        gui->ProceedWithServerRoster(seats.ids, seats.names, seats.bots, mySeat);
    }

    int Slot(const std::string& id) const { return gui->GetPlayerPosition(id); }
    // at() checks the range, so a slot without an entry throws instead of reading past the end.
    PlayerObject& Seat(const std::string& id) const { return *gui->playerObjects.at(Slot(id)); }
    // The screen position a slot's panel sits at, -1 when none.
    int ScreenPositionOf(const std::string& id) const {
        const auto& po = Seat(id);
        // Without the null check, a seat lacking a panel would match an empty Players entry.
        for (int p = 0; p < 4; ++p)
            if (po.AvatarObject && po.AvatarObject == gui->Players[p]) return p;
        return -1;
    }
    GameDiceController* DiceOf(const std::string& id) const {
        auto& po = Seat(id);
        return po.dice ? po.dice->GetComponent<GameDiceController>() : nullptr;
    }
    bool RingShown(const std::string& id) const {
        auto& po = Seat(id);
        return po.timer && po.timer->activeSelf();
    }
    // j must be a valid pawn index; an empty pawn place gives null.
    LudoPawnController* Pawn(const std::string& id, int j) const {
        auto& po = Seat(id);
        return po.pawns[j] ? po.pawns[j]->GetComponent<LudoPawnController>() : nullptr;
    }
};

}  // namespace orvistar::testing_scene
