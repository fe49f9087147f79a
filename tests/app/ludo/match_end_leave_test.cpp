// Leaving a Ludo match: quitting before the end, EXIT from the finish
// window, the finish window's opening, the server's finish, and the
// screenshot share.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/static_strings.h"
#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/roomserver/game_over_sheet.h"
#include "engine/anim/animator.h"
#include "engine/ui/canvas.h"
#include "engine/ui/screen.h"
#include "platform/local_room_server.h"
#include "tests/app/ludo/match_end_fixture.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::Prefs;
using testing_match_end::FieldOf;
using testing_match_end::kHistory;
using testing_match_end::kStatus;
using testing_match_end::MatchEndFixture;

// A two-seat match whose room is held by the room-server client, with the
// keys that would bring the player back after a restart.
class LeaveTest : public ::testing::Test, public MatchEndFixture {
protected:
    // Installed as a member initialiser, so the local server is in place before SetUp makes the
    // client join a room.
    std::shared_ptr<platform::LocalRoomServer> server = platform::LocalRoomServer::Install();
    ColyseusNetworkManager* net = nullptr;
    platform::ServerRoom* room = nullptr;

    // The order matters: the match is laid out first, then the client joins, and the stored keys
    // come last because they need the id of the joined room.
    void SetUp() override {
        Begin(MyGameType::TwoPlayer, {{"me", "op"}, {"Asha", "Ravi"}, {}});
        net = ColyseusNetworkManager::Ensure();
        // The answer is queued before the join is started, so the join finds it waiting.
        server->QueueJoin(platform::JoinOutcome::Accept().WithState(R"({"phase":"waiting"})"));
        auto joined = net->JoinLudoAsync("", "k", "classic", 2, 10, 12, "", false);
        ASSERT_TRUE(h.RunUntil([&] { return joined.IsCompleted(); }, 60));
        ASSERT_TRUE(net->LudoRoom);
        room = server->LastRoom();
        // These keys are written by hand so that the later checks for cleared keys have something
        // to clear.
        Prefs::SetString(ColyseusMode::PrefsReconnectRoom, room->id());
        Prefs::SetString(ColyseusMode::PrefsReconnectToken, "t");
        Prefs::SetString("LAST_ROOM", room->id());
        Prefs::SetString("LAST_GAME_SCENE", "LudoGame");
        Prefs::SetInt("IN_MATCH", 1);
        Prefs::SetInt("RECONNECT_REQUESTED", 1);
    }

    // Two keys must be gone, while the other two must still exist with the value 0. The default of
    // -1 tells a missing number from a stored 0.
    static bool MatchKeysCleared() {
        return !Prefs::HasKey("LAST_ROOM") && !Prefs::HasKey("LAST_GAME_SCENE") && Prefs::GetInt("IN_MATCH", -1) == 0 &&
               Prefs::GetInt("RECONNECT_REQUESTED", -1) == 0;
    }
    bool WentHome() const { return std::find(scenesLoaded.begin(), scenesLoaded.end(), "Home") != scenesLoaded.end(); }
    // This is the drop-down menu's Exit; the finish window has its own button of the same name,
    // reached through FinishButton.
    engine::Button* MenuExit() const { return gui->dropdownBtn->FindChild("Exit")->GetComponent<engine::Button>(); }
};

TEST_F(LeaveTest, QuitBeforeTheEndTellsTheServerOnceAndSendsTheQuitHistory) {
    // The menu is opened first, since Tap aims at the button's place on the screen.
    gui->ShowHideDropdown();
    Tap(MenuExit());
    Settle();

    EXPECT_EQ(room->Count("quit"), 1);
    EXPECT_TRUE(gui->quitLossResultShown);
    EXPECT_TRUE(gui->voluntaryExit);
    EXPECT_TRUE(gui->forceQuitLoss);
    EXPECT_FALSE(RingShown("me"));
    EXPECT_TRUE(MatchKeysCleared());
    auto histories = Sent(kHistory);
    ASSERT_EQ(histories.size(), 1u);
    // The quit is booked as a loss of the whole entry of 10 with nothing won. The opponent fields
    // are sent but left empty, although an opponent is seated.
    EXPECT_EQ(histories[0].form, (engine::http::Fields{{"playerid", "me"},
                                                       {"status", "loss"},
                                                       {"bid_amount", "10"},
                                                       {"Win_amount", "0"},
                                                       {"loss_amount", "10"},
                                                       {"seat_limit", "2"},
                                                       {"game_name", "Ludo Classic"},
                                                       {"oppo1", ""},
                                                       {"oppo2", ""},
                                                       {"oppo3", ""}}));

    // Pressing again does nothing; the scene waits for the server's answer,
    // and going to the background no longer stores the match.
    gui->LeaveGame(false);
    // A pause would be the moment to store the match for a return, so IN_MATCH must still read 0
    // afterwards.
    gui->OnApplicationPause(true);
    Settle();
    EXPECT_EQ(room->Count("quit"), 1);
    EXPECT_EQ(Histories(), 1);
    EXPECT_EQ(Prefs::GetInt("IN_MATCH", -1), 0);
    EXPECT_FALSE(WentHome());
    EXPECT_EQ(WinReports(), 0);
}

TEST_F(LeaveTest, AQuitAfterTheMatchHistoryWentSendsNoSecondHistory) {
    // Setting the flag stands for a history that has already gone out. The quit itself must still
    // reach the server.
    GameManager::Instance().Historycalled = true;
    gui->LeaveGame(false);
    Settle();
    EXPECT_EQ(room->Count("quit"), 1);
    EXPECT_EQ(Histories(), 0);
}

TEST_F(LeaveTest, AfterAQuitTheFinishWindowShowsALossEvenWhenRankedFirst) {
    gui->LeaveGame(false);
    // The ranking puts the local player first, yet the earlier quit decides the result: the window
    // says loss and no win is reported. The one history is the quit's own.
    gui->ShowServerFinishWindow({Player("me"), Player("op")});
    Settle();
    EXPECT_EQ(Window()->status, "loss");
    EXPECT_EQ(WinReports(), 0);
    EXPECT_EQ(Histories(), 1);
    // The window is open: the watchdog leaves the player there.
    h.RunFor(GameGUIController::QuitAnswerSeconds + 1, 0.25);
    EXPECT_FALSE(WentHome());
}

TEST_F(LeaveTest, AQuitTheServerNeverAnswersLeavesTheMatch) {
    // The room server takes the quit but never answers it.
    LogCapture log;
    gui->LeaveGame(false);
    // The two runs bracket the time limit: the first stops half a second before QuitAnswerSeconds
    // and the second ends half a second after it. A watchdog that fires too early or too late
    // fails one of the two checks.
    h.RunFor(GameGUIController::QuitAnswerSeconds - 0.5, 0.25);
    EXPECT_FALSE(WentHome());
    h.RunFor(1.0, 0.25);
    EXPECT_TRUE(WentHome());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[QUIT] The room server did not answer the quit"));
    // Giving up on the answer also leaves the room and drops the client's hold on it, without
    // sending a second history.
    EXPECT_EQ(room->leaves().size(), 1u);
    EXPECT_FALSE(net->LudoRoom);
    EXPECT_EQ(Histories(), 1);
}

TEST_F(LeaveTest, AResultSheetOnScreenKeepsThePlayerAfterAQuit) {
    gui->LeaveGame(false);
    // Checked here because without a sheet on screen the watchdog would take the player home and
    // the test would prove nothing about sheets.
    ASSERT_NE(GameOverSheet::Show("Game Over!", GameOverSheet::SubtitleFor("quit"), nullptr, nullptr), nullptr);
    h.RunFor(GameGUIController::QuitAnswerSeconds + 1, 0.25);
    EXPECT_FALSE(WentHome());
    EXPECT_NE(GameOverSheet::current(), nullptr);
}

TEST_F(LeaveTest, ExitFromTheFinishWindowLeavesTheRoomAndGoesHome) {
    auto& gm = GameManager::Instance();
    // Set to true so that the reset to false on leaving can be seen.
    gm.roomOwner = true;
    gui->ShowServerFinishWindow({Player("me"), Player("op")});
    Settle();
    // No count is stored yet, and after one exit it reads 2. A stored 6 becomes 7 in the next
    // test, so a missing count is treated as 1.
    ASSERT_FALSE(Prefs::HasKey("GamesPlayed"));

    Tap(FinishButton("Exit"));
    Settle();
    EXPECT_EQ(Prefs::GetInt("GamesPlayed", 0), 2);
    EXPECT_TRUE(MatchKeysCleared());
    EXPECT_TRUE(WentHome());
    EXPECT_FALSE(gm.roomOwner);
    EXPECT_EQ(relay.roomOwner, (std::vector<bool>{false}));
    EXPECT_EQ(gm.opponentsIDs, (std::vector<OptionalText>(3)));  // the match's roster is reset
    // Leaving the room goes on after the scene change, so frames are run until the client lets go
    // of it. The result is not read here; the next line reports a timeout.
    h.RunUntil([&] { return !net->LudoRoom; }, 300);
    EXPECT_FALSE(net->LudoRoom);
    ASSERT_EQ(room->leaves().size(), 1u);
    // A consented leave tells the server that the player went on purpose, and the reconnect key is
    // dropped to match.
    EXPECT_TRUE(room->leaves()[0].consented);
    EXPECT_FALSE(Prefs::HasKey(ColyseusMode::PrefsReconnectRoom));
    // The match is already over, so leaving the room must not count as a quit as well.
    EXPECT_EQ(room->Count("quit"), 0);
    EXPECT_EQ(WinReports(), 1);
    EXPECT_EQ(Histories(), 1);
}

TEST_F(LeaveTest, APressAfterTheEndCountsTheGameOnce) {
    Prefs::SetInt("GamesPlayed", 6);
    gui->ShowServerFinishWindow({Player("op"), Player("me")});
    gui->LeaveGame(true);
    gui->LeaveGame(true);
    // Two presses raise 6 to 7, not to 8.
    EXPECT_EQ(Prefs::GetInt("GamesPlayed", 0), 7);
}

TEST_F(LeaveTest, ExitAfterFinishingOpensTheWindowInsteadOfQuitting) {
    // A finisher recorded while others still play (no window yet).
    gui->ActivePlayersInRoom = 3;
    gui->SetFinishGame("me", true);
    ASSERT_FALSE(gui->FinishWindowActive);
    gui->LeaveGame(false);
    EXPECT_TRUE(gui->FinishWindowActive);
    EXPECT_EQ(room->Count("quit"), 0);
    EXPECT_FALSE(gui->quitLossResultShown);
    EXPECT_FALSE(WentHome());
}

// ---- the finish window ----

TEST_F(LeaveTest, TheFinishWindowOpensOnceOnTopOfEverything) {
    // The window starts in the worst state for being seen: parent switched off, animator disabled,
    // group transparent and not interactable, and the connection-lost window showing. Opening it
    // must undo all of these.
    gui->GameFinishWindow->parent()->SetActive(false);
    auto* animator = gui->GameFinishWindow->AddComponent<engine::Animator>();
    animator->SetEnabled(false);
    auto* group = gui->GameFinishWindow->GetComponent<engine::CanvasGroup>();
    group->alpha = 0;
    group->interactable = false;
    gui->connectionLostwindow->SetActive(true);
    LogCapture log;

    // Empty entries in the server's ranking are skipped and the order of the rest is kept, so four
    // entries become op, me.
    gui->ShowServerFinishWindow({nullptr, Player("op"), nullptr, Player("me")});
    EXPECT_EQ((std::vector<std::string>{"op", "me"}), FinishIds());
    EXPECT_TRUE(gui->GameFinishWindow->activeInHierarchy());
    const auto& siblings = gui->GameFinishWindow->parent()->children();
    // The last sibling is drawn last, which puts the window on top of its neighbours.
    EXPECT_EQ(siblings.back(), gui->GameFinishWindow.get());
    EXPECT_EQ(group->alpha, 1);
    EXPECT_TRUE(group->interactable);
    EXPECT_TRUE(group->blocksRaycasts);
    EXPECT_TRUE(animator->enabled());
    // Unscaled time lets the opening animation play even when game time is stopped.
    EXPECT_EQ(animator->updateMode(), engine::AnimatorUpdateMode::UnscaledTime);
    EXPECT_FALSE(gui->connectionLostwindow->activeSelf());
    EXPECT_TRUE(log.Contains("[Ludo Result] Finish panel opened. activeSelf=True activeInHierarchy=True"));
    EXPECT_EQ(Window()->status, "loss");
    // The server's finish records no finisher of its own.
    EXPECT_FALSE(gui->FinishedGamee);
    EXPECT_FALSE(Panel("op")->Crown->activeSelf());

    // A later end replaces the list but does not redraw the window.
    gui->ShowServerFinishWindow({Player("me"), Player("op")});
    Settle();
    // The new list puts the local player first, but the result was settled at the first opening:
    // the status stays loss, no win is reported, and the top row keeps its old name.
    EXPECT_EQ((std::vector<std::string>{"me", "op"}), FinishIds());
    EXPECT_EQ(Window()->status, "loss");
    EXPECT_EQ(WinReports(), 0);
    EXPECT_EQ(Histories(), 1);
    EXPECT_EQ(Window()->Names[0]->text(), "Ravi");
}

TEST_F(LeaveTest, ThePositionRowsNameEachPlayerBesideTheirScore) {
    SetScore("me", 14);
    SetScore("op", 31);
    gui->ShowServerFinishWindow({Player("op"), Player("me")});
    EXPECT_EQ(gui->playersname[0]->text(), "Ravi");
    // The local player's name is read back from the seat, so the test does not depend on where
    // that name comes from.
    EXPECT_EQ(gui->playersname[1]->text(), Seat("me").name);
    EXPECT_EQ(PositionScores(), (std::vector<std::string>{"31", "14", "", ""}));
}

// ---- the screenshot share ----

TEST_F(LeaveTest, ShareSendsTheScreenAndTheInviteText) {
    gui->ShowServerFinishWindow({Player("me"), Player("op")});
    Tap(FinishButton("Share"));
    ASSERT_EQ(shares->shares.size(), 1u);
    const auto& shared = shares->shares[0];
    // The link is the base address with the text after it joined directly, so the trailing slash
    // has to be there already.
    ASSERT_EQ(StaticStrings::baseURL().back(), '/');
    EXPECT_EQ(shared.text, "I finished game in Tobrisk. It's my score :-) Join me and download Tobrisk: " +
                               StaticStrings::baseURL() + "com.ludo.quennafel");
    ASSERT_TRUE(shared.image);
    // The picture must cover the full screen, not just the finish window.
    EXPECT_EQ(shared.image->width(), engine::Screen::width());
    EXPECT_EQ(shared.image->height(), engine::Screen::height());
}

TEST_F(LeaveTest, ShareWithoutTheShareComponentSharesNothing) {
    engine::Destroy(gui->ScreenShotController.get());
    // The step gives the engine a frame to finish the removal before the share is tried.
    h.Step();
    LogCapture log;
    gui->ShareScreenShot();
    EXPECT_TRUE(shares->shares.empty());
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[SHARE]"));
}

}  // namespace
}  // namespace orvistar
