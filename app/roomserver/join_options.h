#pragma once
// Joining the Ludo room: the room name and the ordered join options.
#include <string>
#include <string_view>

#include "app/ludo/game_manager.h"
#include "app/roomserver/protocol_values.h"

namespace orvistar::colyseus {

// Always joined with join-or-create semantics.
inline constexpr std::string_view kLudoRoomName = "ludo";

// The options of one join, in this order: "jwt", "matchKey", "variant",
// "maxPlayers", "entryFee", "totalTurns", then "matchTicket" only when the
// ticket is not empty and "forceBot" (true) only when bots are forced. No key
// is ever sent empty or false.
FieldList BuildJoinOptions(std::string_view jwt, std::string_view matchKey, std::string_view variant, int maxPlayers,
                           int entryFee, int totalTurns, std::string_view matchTicket, bool forceBot);

// The contest key: table type name, entry fee in decimal, then "Carrom" when
// isSkillMode is set, else "classicLudoMode" when classicLudoMode is set,
// else "Ludo" (TwoPlayer10classicLudoMode).
std::string MatchKey(const GameManager& game);

// "classic", "skill" or "quick".
std::string_view VariantName(MyGameMode mode);
// The variant of the stored mode choice: "classic" when the integer
// preference "IS_LUDO_CLASSIC" is 1, else "skill" when "IS_LUDO_SKILL" is 1,
// else "quick".
std::string VariantFromPrefs();

// The access token sent with a join: preference "JWT", or the legacy
// preference "token" when that is empty.
std::string JoinAccessToken();

}  // namespace orvistar::colyseus
