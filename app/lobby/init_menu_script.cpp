#include "app/lobby/init_menu_script.h"

#include "app/ludo/game_manager.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

void InitMenuScript::ShowGameConfiguration(int index) {
    auto& gm = GameManager::Instance();
    switch (index) {
        case 0:
            gm.type = MyGameType::TwoPlayer;
            gm.quickmodeMode = false;
            break;
        case 1:
            gm.type = MyGameType::FourPlayer;
            gm.quickmodeMode = false;
            break;
        case 2:
            gm.type = MyGameType::Private;
            gm.quickmodeMode = false;
            break;
        case 3:
            gm.type = MyGameType::TwoPlayer;
            gm.quickmodeMode = true;
            break;
        default:
            break;
    }
    if (List) List->SetActive(true);
}

void InitMenuScript::switchUser() {
    engine::Prefs::DeleteAll();
    engine::Prefs::Save();
    engine::SceneManager::LoadScene("LoginSplash");
}

}  // namespace orvistar
