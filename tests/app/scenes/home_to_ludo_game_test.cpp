// The main road: a signed-in player lands on Home, its wallet loads, a Ludo
// contest row is joined, the room-server search charges the fee and joins
// the server's room, the match starts in "LudoGame", ends, and the player
// is back on Home with the wallet fetched again.
#include <string>

#include <gtest/gtest.h>

#include "app/lobby/init_home.h"
#include "app/lobby/ludo_contest.h"
#include "app/ludo/game_manager.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/roomserver/record_io.h"
#include "app/scenes/home_scene.h"
#include "app/scenes/ludo_game_scene.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_data.h"
#include "engine/ui/selectable.h"
#include "platform/local_room_server.h"
#include "tests/app/roomserver/adapter_fixture.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;

// Walks one player through the whole loop of Home, contest, room, match and Home again, with the
// back-end and the room server both scripted. The test owns the server's side: it queues the join
// answer, then changes one shared state object and sends it again at each phase. Every step waits
// with RunUntil for a visible result before the next one is triggered, since requests, room
// messages and scene loads finish in later frames. The closing check counts wallet requests to
// show that Home really loaded its data twice.
std::string Scene() { return engine::SceneManager::GetActiveScene().name(); }

TEST(HomeToLudoGame, JoinAContestPlayItAndComeBackHome) {
    testsupport::Harness h;
    auto server = platform::LocalRoomServer::Install();
    RegisterHomeScene(h.engine());
    RegisterLudoGameScene(h.engine());
    // An empty scene under this name keeps a load of it valid without building the sign-in screen.
    h.engine().RegisterScene("Authentication", [] {});
    Prefs::SetString("JWT", "jwt-abc");
    Prefs::SetString("PID", "me");
    Prefs::SetInt("IS_LUDO_CLASSIC", 1);
    h.http().Route("POST", "api/player/details",
                   Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Me",)"
                             R"("playcoin":"100.50"}]})"));
    h.http().Route("POST", "api/player/getbots", Reply::Ok(R"({"bots":[]})"));
    h.http().Route("POST", "api/player/getludocontest",
                   Reply::Ok(R"({"ludobidlist":[{"id":31,"entry_fee":"10","first_prize":"18",)"
                             R"("second_prize":"0","game_type":"1"}]})"));
    h.http().Route("POST", "api/join/game",
                   Reply::Ok(R"({"notice":"Coins Updated","totalcoin":"90","matchId":"M-1","matchTicket":"T-1"})"));
    h.http().Route("POST", "api/gameplay/status", Reply::Ok(R"({"notice":"User Win Status Update"})"));
    h.http().Route("POST", "api/player/playerhistory", Reply::Ok("{}"));

    h.LoadScene(kHomeScene);
    // The look-up is repeated on each poll and tested for null, because the object may not exist
    // yet while the scene is loading.
    ASSERT_TRUE(h.RunUntil(
        [] {
            auto* home = engine::FindObjectOfType<InitHome>();
            return home && home->IsWalletReady();
        },
        60));
    // The back-end sends the coins as the text "100.50", and they arrive here as the number 100.5.
    EXPECT_DOUBLE_EQ(GameManager::Instance().TotalCoins, 100.5);
    auto* list = engine::FindObjectOfType<LudoContest>();
    // The list is filled by its own request, so a ready wallet does not yet mean that the row
    // exists.
    ASSERT_TRUE(h.RunUntil([&] { return list->ludolistitemHolder->childCount() == 1; }, 60));

    // The order of the players sets the seats: the bot takes seat 0 and the signed-in player "me",
    // matching PID, takes seat 1.
    auto state = adapter_testing::MakeState({{"bot-1", true, "Bot One"}, {"me", false, "Me"}}, "waiting");
    // The answer has to be queued before the tap, as the tap starts the search that ends in this
    // join.
    server->QueueJoin(platform::JoinOutcome::Accept().WithState(colyseus::ToJson(state)));
    engine::PointerEventData tap;
    // The button is reached by position, as the third child of the first row, so reordering the
    // row's children breaks this line.
    list->ludolistitemHolder->GetChild(0)->GetChild(2)->GetComponent<engine::Button>()->OnPointerClick(tap);
    // The number is the contest's id from the list, not the "M-1" that the join reply carries.
    EXPECT_EQ(GameManager::Instance().matchID, 31);
    EXPECT_TRUE(list->MatchPlayerObject->activeInHierarchy());
    ASSERT_TRUE(h.RunUntil(
        [] {
            auto* net = ColyseusNetworkManager::Instance();
            return net && net->LudoRoom != nullptr;
        },
        120));
    // Reaching the room must charge the fee exactly once.
    EXPECT_EQ(h.http().Count("POST", "api/join/game"), 1);

    auto* room = server->LastRoom();
    // Only the phase changes; the seats stay as they were when the room was joined.
    state.phase = "playing";
    room->SetState(colyseus::ToJson(state));
    room->Broadcast("match_started", R"({"turn":0,"names":["Bot One","Me"]})");
    // Waiting for the scene alone is not enough: the adapter must be attached too before the
    // finishing state is sent to it.
    ASSERT_TRUE(h.RunUntil(
        [] {
            return Scene() == kLudoGameScene && LudoColyseusAdapter::Instance() &&
                   LudoColyseusAdapter::Instance()->attached;
        },
        120));

    state.phase = "finished";
    // Seat 0 is the bot, so the local player in seat 1 loses and is marked as eliminated to match.
    state.winnerSeat = 0;
    state.finishReason = "inactive";
    state.seats[1].eliminated = true;
    room->SetState(colyseus::ToJson(state));
    room->Broadcast("match_finished", R"({"winner":0,"reason":"inactive","scores":[]})");
    ASSERT_TRUE(h.RunUntil([] { return GameOverSheet::current() != nullptr; }, 120));
    h.RunFor(0.6);
    GameOverSheet::current()->exitButton->OnPointerClick(tap);
    ASSERT_TRUE(h.RunUntil([] { return Scene() == kHomeScene; }, 600));
    // The search starts afresh for an InitHome, since the first one belonged to the Home scene
    // that was left for the match.
    ASSERT_TRUE(h.RunUntil(
        [] {
            auto* home = engine::FindObjectOfType<InitHome>();
            return home && home->IsWalletReady();
        },
        60));
    // One request for each arrival on Home: the first load and the return.
    EXPECT_EQ(h.http().Count("POST", "api/player/details"), 2);
}

}  // namespace
}  // namespace orvistar
