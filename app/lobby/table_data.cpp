/*
 * Turns menu taps into GameManager state and stored preferences, then hands private rooms to the
 * relay. The mode cards set the flags and save the choice; JoinByRoomID and CreatePrivateRoom read
 * that choice back through ModeFlagsFromChoice. Both fill in GameManager before they call the
 * relay, so the room is described by the time it is asked for.
 */
#include "app/lobby/table_data.h"

#include "app/lobby/ludo_contest.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "platform/relay_client.h"

namespace orvistar {

using engine::Log;
using engine::Prefs;

namespace {

// The two keys are written together so that they agree: 1 and 0 mean classic, 0 and 1 skill, 0 and
// 0 quick.
void StoreChoice(int classic, int skill) {
    Prefs::SetInt("IS_LUDO_CLASSIC", classic);
    Prefs::SetInt("IS_LUDO_SKILL", skill);
    Prefs::Save();
}

}  // namespace

void TableData::isLudoClassic() {
    auto& gm = GameManager::Instance();
    gm.classicLudoMode = gm.classicMode = true;
    gm.isSkillMode = false;
    gm.mode = MyGameMode::Classic;
    StoreChoice(1, 0);
    Log("✅ Selected Ludo Classic");
}

void TableData::isSkillMode() {
    auto& gm = GameManager::Instance();
    gm.classicLudoMode = gm.classicMode = false;
    gm.isSkillMode = true;
    gm.mode = MyGameMode::Master;
    StoreChoice(0, 1);
    Log("✅ Selected Ludo Skill");
}

void TableData::isQuickMode() {
    auto& gm = GameManager::Instance();
    gm.classicLudoMode = gm.classicMode = gm.isSkillMode = false;
    gm.mode = MyGameMode::Quick;
    StoreChoice(0, 0);
    Log("✅ Selected Ludo Quick");
}

// False changes nothing; it does not take the type back from private.
void TableData::isLudoPrivate(bool a) {
    if (a) GameManager::Instance().type = MyGameType::Private;
}

void TableData::ModeFlagsFromChoice() {
    auto& gm = GameManager::Instance();
    gm.classicLudoMode = gm.classicMode = Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
    gm.isSkillMode = Prefs::GetInt("IS_LUDO_SKILL", 0) == 1;
}

void TableData::JoinByRoomID() {
    auto& gm = GameManager::Instance();
    gm.JoinedByID = true;
    gm.isHancricket = false;  // a menu room is Ludo's, whatever was played before
    gm.type = MyGameType::Private;
    ModeFlagsFromChoice();
    const std::string room = Prefs::GetString("RoomID", "");
    Log("Joining private room: " + room);
    // An empty id is caught before the relay is asked, and both an empty id and a refused join end
    // in the same warning.
    if (room.empty() || !platform::RelayClientOfRuntime().JoinRoom(room))
        engine::LogWarning("[PRIVATE] The room could not be asked for: \"" + room + "\"");
}

void TableData::CreatePrivateRoom() {
    ModeFlagsFromChoice();
    Prefs::SetInt("EN", Entry);
    Prefs::SetInt("WINAMT", Win1);
    Prefs::SetString("CID", cid);
    auto& gm = GameManager::Instance();
    int challenge = 0;
    // An unreadable cid is logged, Challangeid keeps its value and the room is still created.
    if (ParseContestInt(cid, challenge))
        gm.Challangeid = challenge;
    else
        engine::LogError("Invalid Challenge ID");
    gm.isPrivateLudoCheck = true;
    gm.isHancricket = false;  // a menu room is Ludo's, whatever was played before
    gm.type = MyGameType::Private;
    // The room carries this row's fee and prize, which joiners read from it.
    gm.payoutCoins = Entry;
    gm.firstplaceprize = Win1;
    gm.secondplaceprize = 0;
    // Every subtype other than PrivateFourPlayer gets two seats.
    gm.requiredPlayers = gm.Subtype == MyGameSubType::PrivateFourPlayer ? 4 : 2;
    if (auto* relay = PlayFabManager::Instance())
        relay->CreatePrivateRoom();
    else
        engine::LogError("[PRIVATE] No relay client to create the room.");
}

}  // namespace orvistar
