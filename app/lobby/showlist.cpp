/*
 * Lists the entry fees for the game type chosen in GameManager. OnEnable sets the title and the
 * private-room options, then Rebuild replaces the rows; the two private buttons store the seat
 * choice in GameManager.Subtype and rebuild as well.
 */
#include "app/lobby/showlist.h"

#include <string>

#include "app/backend/static_strings.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "engine/core/log.h"

namespace orvistar {

void Showlist::OnEnable() {
    const auto type = GameManager::Instance().type;
    const char* title = type == MyGameType::TwoPlayer    ? "Two Players"
                        : type == MyGameType::FourPlayer ? "Four Players"
                        : type == MyGameType::Private    ? "Private Room"
                                                         : nullptr;
    // A type outside the three has no title, so the title and the join option stay as they were.
    if (title && Title) Title->SetText(title);
    if (type == MyGameType::Private) {
        SetActive(JoinOption, true);
        // Opening a private list always starts with two seats. This call builds the rows once, and
        // the Rebuild below replaces them, so none are doubled.
        Private2Player();
    } else if (title) {
        SetActive(JoinOption, false);
    }
    Rebuild(true);
}

void Showlist::Rebuild(bool log) {
    auto* holder = Holder.get();
    if (!holder) return;
    MyExtension::ClearChildren(holder);
    for (const int bid : StaticStrings::bidValues()) {
        if (log) engine::Log("Bid Value=" + std::to_string(bid));
        if (Table)
            if (auto* row = Table(holder, bid)) row->SetActive(true);
    }
}

void Showlist::Private2Player() {
    GameManager::Instance().Subtype = MyGameSubType::PrivateTwoPlayer;
    Rebuild(false);
    SetActive(PLayer4, false);
    SetActive(PLayer2, true);
}

void Showlist::Private4Player() {
    GameManager::Instance().Subtype = MyGameSubType::PrivateFourPlayer;
    SetActive(PLayer4, true);
    SetActive(PLayer2, false);
    Rebuild(false);
}

}  // namespace orvistar
