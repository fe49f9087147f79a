#pragma once
// The table-list menu of scene "Home" as the room-server adapter reopens it
// after PLAY AGAIN. The lobby implements it on its menu component; the
// adapter finds it in the freshly loaded scene by this interface, so the
// room-server subsystem never names the lobby's types.
namespace orvistar {

class ITableListMenu {
public:
    virtual ~ITableListMenu() = default;
    // 0 two players, 1 four players, 2 private, 3 two players in quick mode.
    virtual void ShowGameConfiguration(int index) = 0;
};

}  // namespace orvistar
