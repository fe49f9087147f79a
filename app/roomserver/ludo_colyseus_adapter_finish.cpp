// How the end of a room-server match is shown: the ranked finish window of
// the match screen (which reports the result to the back-end), or the result
// sheet for a player who lost through inactivity, a connection that stayed
// down, or quitting; and where the sheet's PLAY AGAIN and EXIT lead.
//
// The sheet names a reason only when it happened to this player: a finish
// reason that belongs to another seat (another player quit, say) ends the
// match for this player like any other loss, in the ranked window.
#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/roomserver/table_list_menu.h"
#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/ludo/player_object.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using colyseus::ToInt;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

bool LudoColyseusAdapter::IsFaultReason(std::string_view reason) { return GameOverSheet::IsFaultReason(reason); }

std::string LudoColyseusAdapter::SubtitleFor(std::string_view reason) { return GameOverSheet::SubtitleFor(reason); }

void LudoColyseusAdapter::OnMatchFinished(const colyseus::MatchFinishedMessage& message) {
    try {
        const int winner = ToInt(message.winner);
        Log("[COLYSEUS] match_finished winner=" + std::to_string(winner) + " reason=" + message.reason);
        PresentFinish(winner, message.reason);
    } catch (const std::exception& e) {
        LogError(std::string("[COLYSEUS] match_finished: ") + e.what());
    }
}

void LudoColyseusAdapter::PresentFinish(int winnerSeat, const std::string& reason) {
    const bool won = mySeat >= 0 && winnerSeat == mySeat;
    const bool quitHere = gui && gui->voluntaryExit;
    const std::string mine = GameOverSheet::ReasonForPlayer(reason, State().get(), mySeat, quitHere);
    if (won || !IsFaultReason(mine)) {
        ShowStandardFinish(winnerSeat);
        return;
    }
    ShowResult(SubtitleFor(mine));
}

void LudoColyseusAdapter::ShowStandardFinish(int winnerSeat) {
    if (resultSheet) {
        resultSheet->Hide();
        resultSheet.reset();
    }
    auto state = State();
    if (!gui || !room || !state) {
        const std::string reason = state ? state->finishReason : std::string();
        const bool quitHere = gui && gui->voluntaryExit;
        ShowResult(SubtitleFor(GameOverSheet::ReasonForPlayer(reason, state.get(), mySeat, quitHere)));
        return;
    }
    if (gui->playerObjects.empty()) {
        // Joined a match that had already ended: give the scene its seats.
        try {
            OnMatchBegan(ToInt(state->turnSeat), nullptr);
        } catch (...) {
        }
        state = State();
        if (!state || !gui) return;
    }

    const int seats = static_cast<int>(state->seats.size());
    std::vector<int> order(seats);
    std::iota(order.begin(), order.end(), 0);
    auto score = [&](int seat) { return ToInt(state->seats[seat].score); };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        if ((a == winnerSeat) != (b == winnerSeat)) return a == winnerSeat;
        return score(a) > score(b);
    });

    std::vector<std::shared_ptr<PlayerObject>> ranked;
    for (int seat : order) {
        const int slot = PlayerObjectForSeat(seat);
        if (slot >= 0 && slot < static_cast<int>(gui->playerObjects.size())) ranked.push_back(gui->playerObjects[slot]);
    }
    Log("[COLYSEUS] standard finish winner=" + std::to_string(winnerSeat) + " ranked=" +
        std::to_string(ranked.size()) + " reason=" + state->finishReason);
    gui->ShowServerFinishWindow(ranked);
}

void LudoColyseusAdapter::ShowResult(const std::string& subtitle) {
    if (resultSheet) return;
    if (gui) {
        gui->StopTimers();
        if (gui->MyDice) gui->MyDice->SetActive(false);
    }
    GameManager::Instance().isMyTurn = false;
    if (auto* board = Board()) board->Unhighlight();

    // The sheet is a loss; without a history of its own the match would be
    // missing from the player's history (the quit history, when the player
    // quit, has already been sent and is not sent twice).
    auto state = State();
    const bool won = state && mySeat >= 0 && ToInt(state->winnerSeat) == mySeat;
    if (gui && !won) LudoResultRequests::ForScene()->LeaveHistory();

    engine::Ref<LudoColyseusAdapter> self(this);
    auto playAgain = [self] {
        if (auto* a = self.get()) a->HandlePlayAgain();
    };
    auto exit = [self] {
        if (auto* a = self.get()) a->HandleExit();
    };
    resultSheet = GameOverSheet::Show("Game Over!", subtitle, playAgain, exit);
}

void LudoColyseusAdapter::SuppressResultSheet() {
    if (!resultSheet) {
        resultSheet.reset();
        return;
    }
    try {
        resultSheet->Hide();
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] suppress sheet: ") + e.what());
    }
    resultSheet.reset();
}

void LudoColyseusAdapter::HandlePlayAgain() {
    if (auto* net = ColyseusNetworkManager::Instance()) {
        // Not waited for: the contest list opens while the room is left.
        auto leave = net->LeaveLudoAsync();
        (void)leave;
    }
    if (resultSheet) resultSheet->Hide();
    StartCoroutine(OpenContestAfterSceneLoad());
}

engine::Routine LudoColyseusAdapter::OpenContestAfterSceneLoad() {
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::SetInt("MATCHMAKING_ACTIVE", 0);
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::DeleteKey(ColyseusMode::PrefsMatchId);
    Prefs::DeleteKey(ColyseusMode::PrefsMatchTicket);
    Prefs::Save();

    const auto& gm = GameManager::Instance();
    const int index = gm.type == MyGameType::FourPlayer ? 1 : gm.quickmodeMode ? 3 : 0;
    engine::SceneManager::LoadScene("Home");
    co_await engine::NextFrame();
    co_await engine::NextFrame();

    if (auto* menu = engine::FindObjectOfType<ITableListMenu>())
        menu->ShowGameConfiguration(index);
    else
        LogWarning("[COLYSEUS] InitMenuScript not found after loading Home.");
}

void LudoColyseusAdapter::HandleExit() {
    if (auto* net = ColyseusNetworkManager::Instance()) {
        auto exit = net->ExitToHomeAsync();
        (void)exit;
        return;
    }
    engine::SceneManager::LoadScene("Home");
}

}  // namespace orvistar
