#pragma once
// The hand-cricket contest list ("api/player/getcricketcontest"): one row
// per head-to-head contest with its prize pool and entry fee, loaded when
// the screen first starts. A row's Play (when the scene gives it one) stores
// the row's fee as "EN" and its prize pool as the next search's prize, and
// opens the lobby's confirmation.
//
// Row template: child 0's first child "Head To Head", child 1's first child
// "₹ " + prize pool, child 2's first child "₹ " + entry fee; an optional
// child "Play" with a Button.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"

namespace orvistar {

class HandCricketController;

class Cricket_Contest : public engine::Component {
public:
    static constexpr std::string_view ListPath = "api/player/getcricketcontest";
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    engine::Ref<engine::GameObject> cricketlistitemHolder;
    RowTemplate cricketlistitemprefab;
    engine::Ref<engine::GameObject> NodataFound;
    engine::Ref<HandCricketController> lobby;  // may be missing

    void Start() override;
    void Load();
    bool loading() const { return loading_.IsRunning(); }

private:
    engine::Routine GetList();
    void FillRow(engine::GameObject* row, const engine::json::Value& contest);
    engine::Coroutine loading_;
};

}  // namespace orvistar
