#pragma once
// The running board game as the shared match state holds it. Implementers
// are scene components, so a held reference reads as absent once the scene
// that owned the game is gone.
#include "engine/core/object.h"

namespace orvistar {

class IMiniGame : public engine::Component {
public:
    virtual void setMyTurn() = 0;
    virtual void setOpponentTurn() = 0;
    virtual void CheckShot() = 0;
    virtual void BotTurn(bool first) = 0;
};

}  // namespace orvistar
