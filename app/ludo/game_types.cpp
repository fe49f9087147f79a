/*
 * Turns a match type into text for keys and the two mode flags into a Ludo variant, using no
 * shared state.
 */
#include "app/ludo/game_types.h"

namespace orvistar {

std::string MyGameTypeName(MyGameType type) {
    switch (type) {
        case MyGameType::TwoPlayer: return "TwoPlayer";
        case MyGameType::FourPlayer: return "FourPlayer";
        case MyGameType::Private: return "Private";
    }
    return std::to_string(static_cast<std::int32_t>(type));
}

MyGameMode LudoModeFor(bool classicLudoMode, bool isSkillMode) {
    // Classic is tested first, so true with true gives Classic, not Master.
    if (classicLudoMode) return MyGameMode::Classic;
    if (isSkillMode) return MyGameMode::Master;
    return MyGameMode::Quick;
}

}  // namespace orvistar
