#pragma once
// The older menu's table list of one game type: one row per entry fee of
// StaticStrings::bidValues, titled by GameManager.type; for private rooms
// it also shows the join option and the two- or four-seat layout.
#include <functional>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class Showlist : public engine::Component {
public:
    // Builds one row under the holder for an entry fee; the scene fills it.
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder, int bidValue)>;

    engine::Ref<engine::GameObject> Holder;
    RowTemplate Table;
    engine::Ref<engine::Text> Title;
    engine::Ref<engine::GameObject> JoinOption;
    engine::Ref<engine::GameObject> PLayer2, PLayer4;

    void Private2Player();
    void Private4Player();

    // Each time the panel is shown.
    void OnEnable() override;

private:
    void Rebuild(bool log);
};

}  // namespace orvistar
