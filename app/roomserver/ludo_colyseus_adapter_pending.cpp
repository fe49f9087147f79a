// The adapter's reconnect indicator, seat badges and resume after the
// background. Only the routing is in place here: the views themselves
// (indicator, badges) and the resume steps are still to be built and will
// replace the bodies below. The message and connection handlers already
// call these.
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

}  // namespace orvistar
