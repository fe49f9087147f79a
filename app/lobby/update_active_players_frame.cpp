/*
 * Polls the relay client on a repeating timer and writes the player count into the text on its own
 * object; a negative count leaves the last text standing.
 */
#include "app/lobby/update_active_players_frame.h"

#include <string>

#include "platform/relay_client.h"

namespace orvistar {

void UpdateActivePlayersFrame::Start() {
    text = engine::Ref<engine::Text>(GetComponent<engine::Text>());
    engine::Ref<UpdateActivePlayersFrame> self(this);
    InvokeRepeating("Refresh", kPeriodSeconds, kPeriodSeconds, [self] {
        if (self) self->Refresh();
    });
}

void UpdateActivePlayersFrame::Refresh() {
    const int players = platform::RelayClientOfRuntime().CountOfPlayers();
    if (text && players >= 0) text->SetText("Players : " + std::to_string(players));
}

}  // namespace orvistar
