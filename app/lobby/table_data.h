#pragma once
// The older menu's Ludo mode cards and private relay rooms: a card stores
// the variant choice the room server and the relay key read; a table row
// creates a private room for its entry fee and prize, or joins the room an
// accepted challenge stored ("RoomID").
#include <string>

#include "engine/core/object.h"

namespace orvistar {

class TableData : public engine::Component {
public:
    // The row's entry fee, first prize and challenge id; the table list sets
    // the first two from its fee, the challenge screen all three.
    int Entry = 0;
    int Win1 = 0;
    std::string cid;

    void isLudoClassic();
    void isSkillMode();
    void isQuickMode();
    void isLudoPrivate(bool a);
    // Joins the private relay room named by preference "RoomID".
    void JoinByRoomID();
    // Creates a private relay room, two or four seats by GameManager.Subtype,
    // for this row's fee and prize; the relay client names it by its code.
    void CreatePrivateRoom();

private:
    static void ModeFlagsFromChoice();
};

}  // namespace orvistar
