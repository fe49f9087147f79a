/*
 * Builds the scene the board and dice tests share and records what the controllers ask of the
 * outside world. SetUp creates the canvas and board, fills the GameManager instance with seats
 * that point at the board's pawns and locks, hangs a panel with dice under each seat, registers
 * the adapter and runs one step. Tests then act on the controllers and read the outcome from the
 * adapter's counters, the recorded sounds and the anchored positions. TearDown unregisters the
 * adapter, because the registration holds a raw pointer into the fixture.
 */
#pragma once
// A four-seat board under a canvas, the seats in GameManager (local slot =
// screen position, the local player in slot 0), and a recording stand-in for
// the room-server adapter.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/board_adapter_port.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_path_object_controller.h"
#include "app/ludo/ludo_pawn_controller.h"
#include "app/ludo/player_avatar_controller.h"
#include "app/scenes/ludo_board.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "tests/support/harness.h"

namespace orvistar::testing {

struct RecordingBoardAdapter : IBoardAdapterPort {
    int rolls = 0;
    std::vector<int> moves;
    int diceShown = 0;
    int scoreSyncs = 0;
    std::function<void(int)> onMove;  // runs inside RequestMove

    void RequestRoll() override { ++rolls; }
    void RequestMove(int pawnIndex) override {
        // The move is recorded before the callback runs, so onMove already finds it in moves.
        moves.push_back(pawnIndex);
        if (onMove) onMove(pawnIndex);
    }
    void OnDiceAnimationCompleted() override { ++diceShown; }
    void SyncScores() override { ++scoreSyncs; }
};

class BoardFixture : public ::testing::Test {
protected:
    testsupport::Harness h;
    // Declared after h, so the harness exists before the recorder is installed.
    engine::RecordingAudioBackend& audio = engine::Audio::Record();
    engine::GameObject* canvas = nullptr;
    LudoBoard board;
    RecordingBoardAdapter adapter;
    std::array<PlayerAvatarController*, 4> panels{};

    void SetUp() override {
        engine::Screen::SetResolution(1080, 1920);
        canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        board = BuildLudoBoard(canvas);
        auto& gm = GameManager::Instance();
        // Seats are appended below, so leftovers here would break the rule that index q is seat q.
        gm.playerObjects.clear();
        for (int q = 0; q < 4; ++q) {
            auto seat = std::make_shared<PlayerObject>("Player" + std::to_string(q), "id" + std::to_string(q), nullptr);
            for (int i = 0; i < 4; ++i) seat->pawns[i] = board.pawns[q][i];
            seat->homeLockObjects = board.homeLocks[q];
            gm.playerObjects.push_back(seat);
            // A seat panel with a score label, the parent of the seat's dice.
            auto* panel = engine::CreateUiObject("Panel" + std::to_string(q), canvas);
            auto* pac = panel->AddComponent<PlayerAvatarController>();
            auto* label = engine::CreateUiObject("Score", panel)->AddComponent<engine::Text>();
            // Keeps the label out of hit testing, so an injected tap cannot land on it.
            label->raycastTarget = false;
            pac->ScoreText = label;
            panels[q] = pac;
            AttachSeatDice(board, q, engine::CreateUiObject("Dice", panel));
        }
        gm.myPlayerIndex = 0;
        RegisterBoardAdapter(&adapter, nullptr);
        h.Step();  // components start
    }

    void TearDown() override { UnregisterBoardAdapter(&adapter); }

    LudoPawnController* Pawn(int seat, int i) { return board.pawnControllers[seat][i]; }

    // The path index at which a pawn of `seat` stands on track cell `number`.
    static int PathIndexOn(int seat, int number) {
        // The limit is 51, since a seat's path leaves out the track cell behind its start. Seat 0
        // starts on 28, so 33 gives index 5 and 27 gives -1.
        for (int i = 0; i < ludoboard::kTrackCells - 1; ++i)
            if (ludoboard::TrackNumberAt(seat, i) == number) return i;
        return -1;
    }
    // Cell numbers start at 1 and the array at 0; number must lie between 1 and kTrackCells.
    LudoPathObjectController* Track(int number) { return board.trackCells[number - 1]; }

    static engine::Vector2 Anchored(const engine::GameObject* go) {
        return engine::GetRectTransform(go)->anchoredPosition();
    }
    static engine::Vector2 Anchored(const engine::Component* c) { return Anchored(c->gameObject()); }

    int StepSoundsPlayed() const {
        int n = 0;
        // Searching backwards from position 0 can match only at the beginning, which makes this a
        // prefix test.
        for (auto& name : audio.Played()) n += name.rfind("PawnStep", 0) == 0 ? 1 : 0;
        return n;
    }
    int Played(const std::string& clip) const {
        int n = 0;
        for (auto& name : audio.Played()) n += name == clip ? 1 : 0;
        return n;
    }
};

}  // namespace orvistar::testing
