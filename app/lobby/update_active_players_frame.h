#pragma once
// The older menu's online counter: "Players : " and the number of players
// the relay service reports connected, every 0.2 s from 0.2 s on (nothing
// is written while the service does not say).
#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class UpdateActivePlayersFrame : public engine::Component {
public:
    static constexpr double kPeriodSeconds = 0.2;
    engine::Ref<engine::Text> text;  // the text of its own object

    void Start() override;

private:
    void Refresh();
};

}  // namespace orvistar
