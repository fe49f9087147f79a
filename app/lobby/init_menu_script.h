#pragma once
// The older menu's controller on scene "Home". After a room-server match,
// PLAY AGAIN finds it in the freshly loaded scene and reopens the table list
// of the game type just played.
#include "app/roomserver/table_list_menu.h"
#include "engine/core/object.h"

namespace orvistar {

class InitMenuScript : public engine::Component, public ITableListMenu {
public:
    // The table list panel.
    engine::Ref<engine::GameObject> List;

    // Sets the game type (and the quick mode) for a list and shows the list:
    // 0 two players, 1 four players, 2 private, 3 two players in quick mode;
    // any other index leaves both as they are and only shows the list.
    void ShowGameConfiguration(int index) override;
    // Log-out of the older menu: every preference deleted, then the sign-in
    // splash.
    void switchUser();
};

}  // namespace orvistar
