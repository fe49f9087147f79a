/*
 * Gathers what a join to the Ludo room carries and packs it into an ordered field list. MatchKey
 * and VariantName derive values from the chosen table and mode, VariantFromPrefs and
 * JoinAccessToken read stored preferences, and BuildJoinOptions packs just what its caller passes,
 * reading no state itself.
 */
#include "app/roomserver/join_options.h"

#include <cstdint>

#include "engine/prefs/prefs.h"

namespace orvistar::colyseus {

FieldList BuildJoinOptions(std::string_view jwt, std::string_view matchKey, std::string_view variant, int maxPlayers,
                           int entryFee, int totalTurns, std::string_view matchTicket, bool forceBot) {
    FieldList options;
    options.emplace_back("jwt", std::string(jwt));
    options.emplace_back("matchKey", std::string(matchKey));
    options.emplace_back("variant", std::string(variant));
    options.emplace_back("maxPlayers", static_cast<std::int32_t>(maxPlayers));
    options.emplace_back("entryFee", static_cast<std::int32_t>(entryFee));
    options.emplace_back("totalTurns", static_cast<std::int32_t>(totalTurns));
    if (!matchTicket.empty()) options.emplace_back("matchTicket", std::string(matchTicket));
    if (forceBot) options.emplace_back("forceBot", true);
    return options;
}

std::string MatchKey(const GameManager& game) {
    // For a type named TwoPlayer with payoutCoins 10, clear flags give TwoPlayer10Ludo.
    // isSkillMode is tested first, so with both flags set the key is TwoPlayer10Carrom.
    std::string key = MyGameTypeName(game.type);
    key += std::to_string(game.payoutCoins);
    if (game.isSkillMode) {
        key += "Carrom";
    } else if (game.classicLudoMode) {
        key += "classicLudoMode";
    } else {
        key += "Ludo";
    }
    return key;
}

std::string_view VariantName(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "classic";
        case MyGameMode::Master: return "skill";
        // Breaks out instead of returning, so Quick and a value outside the enumerators share the
        // final return.
        case MyGameMode::Quick: break;
    }
    return "quick";
}

std::string VariantFromPrefs() {
    const bool classic = engine::Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
    const bool skill = engine::Prefs::GetInt("IS_LUDO_SKILL", 0) == 1;
    return std::string(VariantName(LudoModeFor(classic, skill)));
}

std::string JoinAccessToken() {
    std::string token = engine::Prefs::GetString("JWT", "");
    if (token.empty()) token = engine::Prefs::GetString("token", "");
    return token;
}

}  // namespace orvistar::colyseus
