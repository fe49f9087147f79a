/*
 * Turns the end of a match into one of two screens. PresentFinish chooses between the ranked
 * window and the result sheet, and ShowStandardFinish falls back to the sheet when the match
 * screen, the room or its state is gone. The presenter works on the adapter's fields through `a_`;
 * above all `resultSheet`, which while set keeps a second sheet from opening. The sheet's buttons
 * call the adapter's HandlePlayAgain and HandleExit, and both ways lead to the Home scene.
 */
#include "app/roomserver/ludo_finish_presenter.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/ludo_game_controller.h"
#include "app/ludo/ludo_result_requests.h"
#include "app/ludo/player_object.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/roomserver/table_list_menu.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using A = LudoColyseusAdapter;

using colyseus::ToInt;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

void LudoFinishPresenter::OnMatchFinished(const colyseus::MatchFinishedMessage& message) {
    // An exception while the finish is shown ends here as a log entry and does not travel back
    // into the caller that delivers messages.
    try {
        const int winner = ToInt(message.winner);
        Log("[COLYSEUS] match_finished winner=" + std::to_string(winner) + " reason=" + message.reason);
        PresentFinish(winner, message.reason);
    } catch (const std::exception& e) {
        LogError(std::string("[COLYSEUS] match_finished: ") + e.what());
    }
}

void LudoFinishPresenter::PresentFinish(int winnerSeat, const std::string& reason) {
    // The test for >= 0 matters: an unknown seat (-1) would otherwise equal a missing winner (-1)
    // and count as a win.
    const bool won = a_.mySeat >= 0 && winnerSeat == a_.mySeat;
    const bool quitHere = a_.gui && a_.gui->voluntaryExit;
    const std::string mine = GameOverSheet::ReasonForPlayer(reason, a_.State().get(), a_.mySeat, quitHere);
    // The winner gets the ranked window whatever the reason. If an opponent quits, the reason may
    // be "quit" and the player who stayed must still see the win.
    if (won || !A::IsFaultReason(mine)) {
        ShowStandardFinish(winnerSeat);
        return;
    }
    ShowResult(A::SubtitleFor(mine));
}

void LudoFinishPresenter::ShowStandardFinish(int winnerSeat) {
    // An open sheet is taken down first. It would otherwise cover the ranked window, and while it
    // is set ShowResult below would return without showing anything.
    if (a_.resultSheet) {
        a_.resultSheet->Hide();
        a_.resultSheet.reset();
    }
    auto state = a_.State();
    if (!a_.gui || !a_.room || !state) {
        const std::string reason = state ? state->finishReason : std::string();
        const bool quitHere = a_.gui && a_.gui->voluntaryExit;
        ShowResult(A::SubtitleFor(GameOverSheet::ReasonForPlayer(reason, state.get(), a_.mySeat, quitHere)));
        return;
    }
    if (a_.gui->playerObjects.empty()) {
        // Joined a match that had already ended: give the scene its seats.
        try {
            a_.OnMatchBegan(ToInt(state->turnSeat), nullptr);
        } catch (...) {}
        // Building the match may have changed what the adapter holds, so both the state and the
        // match screen are checked again before use.
        state = a_.State();
        if (!state || !a_.gui) return;
    }

    const int seats = static_cast<int>(state->seats.size());
    if (winnerSeat < 0 || winnerSeat >= seats || a_.PlayerObjectForSeat(winnerSeat) < 0) {
        // Nobody is ranked first, so no device claims a win the server did
        // not declare; every seat is listed as still playing.
        LogWarning("[COLYSEUS] finish names no seat of this match as winner (" + std::to_string(winnerSeat) +
                   "); no win is claimed.");
        a_.gui->ShowServerFinishWindow({});
        return;
    }
    std::vector<int> order(seats);
    std::iota(order.begin(), order.end(), 0);
    auto score = [&](int seat) { return ToInt(state->seats[seat].score); };
    // The winner goes first and the others follow by falling score. With scores 10, 40, 25 for
    // seats 0 to 2 and winner 2, the order is 2, 1, 0. The sort is stable, so equal scores stay in
    // seat order.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
        // Applies when exactly one of the two is the winner; the declared winner leads even with a
        // lower score.
        if ((a == winnerSeat) != (b == winnerSeat)) return a == winnerSeat;
        return score(a) > score(b);
    });

    std::vector<std::shared_ptr<PlayerObject>> ranked;
    for (int seat : order) {
        const int slot = a_.PlayerObjectForSeat(seat);
        // A seat without a player object is left out, so the ranked list can be shorter than the
        // number of seats.
        if (slot >= 0 && slot < static_cast<int>(a_.gui->playerObjects.size()))
            ranked.push_back(a_.gui->playerObjects[slot]);
    }
    Log("[COLYSEUS] standard finish winner=" + std::to_string(winnerSeat) + " ranked=" + std::to_string(ranked.size()) +
        " reason=" + state->finishReason);
    a_.gui->ShowServerFinishWindow(ranked);
}

void LudoFinishPresenter::ShowResult(const std::string& subtitle) {
    // The first sheet stays. This also keeps the history request below from being made again by a
    // second call.
    if (a_.resultSheet) return;
    if (a_.gui) {
        a_.gui->StopTimers();
        if (a_.gui->MyDice) a_.gui->MyDice->SetActive(false);
    }
    // With this cleared CanRollNow refuses, so no roll goes out from behind the sheet.
    GameManager::Instance().isMyTurn = false;
    if (auto* board = a_.Board()) board->Unhighlight();

    // The sheet is a loss; without a history of its own the match would be
    // missing from the player's history (the quit history, when the player
    // quit, has already been sent and is not sent twice).
    auto state = a_.State();
    // Without a state the winner is unknown, and the match then counts as not won.
    const bool won = state && a_.mySeat >= 0 && ToInt(state->winnerSeat) == a_.mySeat;
    if (a_.gui && !won) LudoResultRequests::ForScene()->LeaveHistory();

    // The buttons may be pressed after the adapter is gone, so the callbacks ask the reference at
    // that moment and do nothing if it is empty.
    engine::Ref<LudoColyseusAdapter> self(&a_);
    auto playAgain = [self] {
        if (auto* a = self.get()) a->HandlePlayAgain();
    };
    auto exit = [self] {
        if (auto* a = self.get()) a->HandleExit();
    };
    a_.resultSheet = GameOverSheet::Show("Game Over!", subtitle, playAgain, exit);
}

void LudoFinishPresenter::SuppressResultSheet() {
    if (!a_.resultSheet) {
        a_.resultSheet.reset();
        return;
    }
    // A failing Hide must not skip the reset at the end, because a leftover `resultSheet` would
    // stop ShowResult from opening the next sheet.
    try {
        a_.resultSheet->Hide();
    } catch (const std::exception& e) {
        LogWarning(std::string("[COLYSEUS] suppress sheet: ") + e.what());
    }
    a_.resultSheet.reset();
}

void LudoFinishPresenter::HandlePlayAgain() {
    if (auto* net = ColyseusNetworkManager::Instance()) {
        // Not waited for: the contest list opens while the room is left.
        auto leave = net->LeaveLudoAsync();
        (void)leave;
    }
    if (a_.resultSheet) a_.resultSheet->Hide();
    a_.StartCoroutine(OpenContestAfterSceneLoad());
}

engine::Routine LudoFinishPresenter::OpenContestAfterSceneLoad() {
    // The marks of the finished match are cleared and saved before Home loads, so code in that
    // scene already reads them as cleared.
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::SetInt("MATCHMAKING_ACTIVE", 0);
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::DeleteKey(ColyseusMode::PrefsMatchId);
    Prefs::DeleteKey(ColyseusMode::PrefsMatchTicket);
    Prefs::Save();

    const auto& gm = GameManager::Instance();
    // Four-player is tested first, so it gives 1 even in quick mode; other types give 3 in quick
    // mode and 0 otherwise.
    const int index = gm.type == MyGameType::FourPlayer ? 1 : gm.quickmodeMode ? 3 : 0;
    engine::SceneManager::LoadScene("Home");
    // The menu is looked up only after two frames, which gives the objects of the new scene time
    // to exist.
    co_await engine::NextFrame();
    co_await engine::NextFrame();

    if (auto* menu = engine::FindObjectOfType<ITableListMenu>())
        menu->ShowGameConfiguration(index);
    else
        LogWarning("[COLYSEUS] InitMenuScript not found after loading Home.");
}

void LudoFinishPresenter::HandleExit() {
    // With a network manager the way home is left to it; the scene is loaded directly only when
    // there is none.
    if (auto* net = ColyseusNetworkManager::Instance()) {
        auto exit = net->ExitToHomeAsync();
        (void)exit;
        return;
    }
    engine::SceneManager::LoadScene("Home");
}

}  // namespace orvistar
