#pragma once
// The matchmaking panel and the connection-lost dialog, drawn in code.
//
// The panel fills its parent with a dimmed backdrop and a centred card: the
// player's picture and name, "VS", three opponent slots (a waiting frame
// with its invite control, and the opponent's box drawn over it once a
// player or bot arrives), the private room's code with SHARE and START,
// the back button and the cancel control, the failed-to-join window and the
// cannot-play notice. It is built hidden; SetMyData::MatchPlayer prepares
// it and the calling screen shows it.
#include "app/relay/control_avatars.h"
#include "app/relay/set_my_data.h"
#include "engine/core/object.h"

namespace orvistar {

namespace matchmaking_panel {
inline constexpr float kCardWidth = 960;
inline constexpr float kCardHeight = 720;
inline constexpr const char* kTitle = "FINDING OPPONENTS";
inline constexpr const char* kWaiting = "Searching...";
inline constexpr const char* kCantPlayNow = "Your opponent can't play right now.";
}  // namespace matchmaking_panel

// Builds the panel under `parent`; its root carries SetMyData and ControlAvatars.
SetMyData* BuildMatchmakingPanel(engine::GameObject* parent);

// The connection-lost dialog on a canvas of its own, kept across scenes;
// made once per run (an existing one is returned).
ConnectionLostController* EnsureConnectionLostDialog();

}  // namespace orvistar
