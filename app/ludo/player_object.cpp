/*
 * Builds a seat record, taking its bot flag from the id.
 */
#include "app/ludo/player_object.h"

#include <utility>

namespace orvistar {

bool IsBotId(std::string_view id) { return id.find("_BOT") != std::string_view::npos; }

// isBot reads the member id, not the moved-from id_, so id must stay declared before isBot.
PlayerObject::PlayerObject(std::string name_, std::string id_, std::shared_ptr<engine::Sprite> avatar_)
    : name(std::move(name_)), avatar(std::move(avatar_)), id(std::move(id_)), isActive(true), isBot(IsBotId(id)) {}

}  // namespace orvistar
