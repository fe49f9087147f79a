#pragma once
// One seat of a running Ludo match, and the player-data stub it points to.
#include <array>
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/graphics/texture.h"

namespace orvistar {

// Placeholder for per-player data of older screens: numbers read 0, texts
// read "0", and updating does nothing.
class MyPlayerData : public engine::Component {
public:
    MyPlayerData() = default;

    int GetInt(std::string_view /*key*/) const { return 0; }
    float GetFloat(std::string_view /*key*/) const { return 0; }
    std::string GetString(std::string_view /*key*/) const { return "0"; }
    void UpdateUserData() {}
};

// The scene objects are weak references: once the Ludo scene unloads they
// read as absent, while the record itself may still be held.
struct PlayerObject {
    // Stores the three values; a seat whose id contains "_BOT" (exact case)
    // is a bot.
    PlayerObject(std::string name, std::string id, std::shared_ptr<engine::Sprite> avatar);

    engine::Ref<engine::GameObject> dice;  // carries the dice controller
    std::array<engine::Ref<engine::GameObject>, 4> pawns;  // pawn-index order 0..3
    engine::Ref<engine::GameObject> homeLockObjects;
    bool canEnterHome = false;  // the seat has captured in this match
    std::string name;
    std::shared_ptr<engine::Sprite> avatar;  // may be absent
    std::string id;
    engine::Ref<engine::GameObject> timer;  // the turn ring
    bool isActive = true;
    engine::Ref<engine::GameObject> AvatarObject;  // the seat panel
    engine::Ref<engine::GameObject> ChatBubble;
    engine::Ref<engine::GameObject> ChatBubbleText;
    engine::Ref<engine::GameObject> ChatbubbleImage;
    engine::Ref<MyPlayerData> data;  // never set
    bool isBot = false;
};

// True when a player id names a bot ("_BOT" anywhere, case-sensitive).
bool IsBotId(std::string_view id);

}  // namespace orvistar
