#pragma once
// The older menu of scene "Home": a full page in the screens layer (the
// player's avatar, name and balance, the online counter, the back-end's
// notice, the Ludo mode cards, the game types, quick play, the links and the
// log-out), the table list page with one row per entry fee, the private-room
// code dialog, the player-info panel and the matchmaking panel its searches
// show. The menu's controller sits on `menuObject`, which stays active, so a
// finished match finds it in a freshly loaded Home.
namespace engine {
class GameObject;
}

namespace orvistar {

class InitMenuScript;
class Showlist;
class EnterPrivateCodeDialogController;
class PlayerInfoController;

struct OlderMenuObjects {
    engine::GameObject* screen = nullptr;  // the menu page, hidden until opened
    InitMenuScript* menu = nullptr;
    Showlist* list = nullptr;
    EnterPrivateCodeDialogController* codeDialog = nullptr;
    PlayerInfoController* playerInfo = nullptr;  // the player's figures, opened from the avatar
};

// `menuObject` receives the controller; the pages are built in `layer`.
OlderMenuObjects BuildOlderMenu(engine::GameObject* menuObject, engine::GameObject* layer);

}  // namespace orvistar
