// The adapter's reconnect indicator, seat badges, resume after the
// background and finish presentation. Only the routing is in place here:
// the views themselves (indicator, badges, result sheet, ranked finish
// window) and the resume steps are still to be built and will replace the
// bodies below. The message and connection handlers already call these.
#include <exception>
#include <string>

#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "engine/core/log.h"

namespace orvistar {

using colyseus::ToInt;

// Not built yet: the debounced re-read of the room state after the app
// returns from the background. Meanwhile the periodic turn check re-arms the
// player's dice while the server waits for their roll.
void LudoColyseusAdapter::OnAppResumed() {}

// Not built yet: re-applying the room state after a reconnection (finish,
// waiting room, eliminated seat, restored turn).
void LudoColyseusAdapter::HandleReconnectState() {}

// Not built yet: the reconnect overlay, or the badge under the player's avatar.
void LudoColyseusAdapter::ShowLocalReconnectIndicator() {}
void LudoColyseusAdapter::HideLocalReconnectIndicator() {}

// Not built yet: "Reconnecting Ns" under a seat's avatar.
void LudoColyseusAdapter::SetReconnectBadge(int /*seat*/, bool /*show*/, int /*seconds*/) {}

void LudoColyseusAdapter::OnSeatEliminated(const colyseus::SeatEliminatedMessage& message) {
    const int seat = ToInt(message.seat);
    engine::Log("[COLYSEUS] seat eliminated: " + std::to_string(seat) + " (" + message.reason + ")");
    if (mySeat >= 0 && seat == mySeat) ShowResult(GameOverSheet::SubtitleFor(message.reason));
}

void LudoColyseusAdapter::OnMatchFinished(const colyseus::MatchFinishedMessage& message) {
    try {
        const int winner = ToInt(message.winner);
        engine::Log("[COLYSEUS] match_finished winner=" + std::to_string(winner) + " reason=" + message.reason);
        PresentFinish(winner, message.reason);
    } catch (const std::exception& e) {
        engine::LogError(std::string("[COLYSEUS] match_finished: ") + e.what());
    }
}

// Not built yet: the ranked finish window or the result sheet.
void LudoColyseusAdapter::PresentFinish(int winnerSeat, const std::string& reason) {
    engine::LogWarning("[COLYSEUS] finish presentation not available (winner=" + std::to_string(winnerSeat) +
                       " reason=" + reason + ").");
}

// Not built yet: the result sheet with its PLAY AGAIN and EXIT.
void LudoColyseusAdapter::ShowResult(const std::string& /*subtitle*/) {
    engine::LogWarning("[COLYSEUS] result sheet not available.");
}

void LudoColyseusAdapter::SuppressResultSheet() {
    if (!resultSheet) {
        resultSheet.reset();
        return;
    }
    try {
        resultSheet->Hide();
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("[COLYSEUS] suppress sheet: ") + e.what());
    }
    resultSheet.reset();
}

}  // namespace orvistar
