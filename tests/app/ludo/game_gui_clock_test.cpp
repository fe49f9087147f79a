// The Timer-Ludo game clock and the header of the match screen: ping label,
// connectivity windows, avatar taps, mute, the missed-turn window and chat.
#include <string>

#include <gtest/gtest.h>

#include "app/screens/player_info_controller.h"
#include "engine/audio/audio.h"
#include "engine/core/application.h"
#include "engine/core/log.h"
#include "tests/app/ludo/scene_fixture.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::Prefs;

// Counts the entries that contain text. Each entry adds at most 1, however often the text occurs
// in it. The tests use it to tell one game-over message from two, which Contains cannot do.
int Count(const LogCapture& log, const std::string& text) {
    int n = 0;
    for (const auto& e : log.entries()) n += e.text.find(text) != std::string::npos;
    return n;
}

// Minutes and seconds are each padded to two digits: 299 is 4 * 60 + 59 and gives "04 : 59".
// Negative values are shown as zero.
TEST(GameGuiClock, ClockTexts) {
    EXPECT_EQ(GameGUIController::ClockText(300), "05 : 00");
    EXPECT_EQ(GameGUIController::ClockText(299), "04 : 59");
    EXPECT_EQ(GameGUIController::ClockText(61), "01 : 01");
    EXPECT_EQ(GameGUIController::ClockText(0), "00 : 00");
    EXPECT_EQ(GameGUIController::ClockText(-3), "00 : 00");
}

// A two-player match in the timed mode, chosen by having both mode flags at 0. The flags are set
// before the hand-over, which is where the clock is started or disabled. The local player is given
// the turn so that a turn ring is showing when the clock runs out.
struct TimerLudo : ::testing::Test, testing_scene::SceneFixture {
    void SetUp() override {
        Prefs::SetInt("IS_LUDO_CLASSIC", 0);
        Prefs::SetInt("IS_LUDO_SKILL", 0);
        Load("me");
        HandOver({{"me", "op"}, {}, {}}, 0);
        gui->ApplyServerTurn(Slot("me"));
    }
};

TEST_F(TimerLudo, TheClockEndsTheMatchOnceAfterThreeHundredSeconds) {
    LogCapture log;
    EXPECT_TRUE(gui->GameClockPanel()->activeSelf());
    // The clock starts at 300 and loses 1 each second: after 1 s it shows 299, after 298 more it
    // shows 1, and the next second ends the match.
    h.RunFor(1.0, 0.05);
    EXPECT_EQ(gui->TimerText->text(), "04 : 59");
    h.RunFor(298.0, 0.05);
    EXPECT_EQ(gui->TimerText->text(), "00 : 01");
    EXPECT_EQ(Count(log, "[GAMEOVER]"), 0);
    EXPECT_TRUE(RingShown("me"));
    h.RunFor(1.0, 0.05);
    EXPECT_EQ(gui->TimerText->text(), "00 : 00");
    EXPECT_EQ(gui->Timer, 0);
    EXPECT_EQ(Count(log, "[GAMEOVER]"), 1);
    // The end of the match clears the turn ring too, so no seat appears to be on turn afterwards.
    EXPECT_FALSE(RingShown("me"));
    EXPECT_FALSE(RingShown("op"));
    // Ten more seconds show that the tick has stopped, so the timer does not go below 0 and the
    // match is not ended twice.
    h.RunFor(10.0, 0.05);
    EXPECT_EQ(Count(log, "[GAMEOVER]"), 1);
    EXPECT_EQ(gui->Timer, 0);
}

TEST_F(TimerLudo, AnOpenFinishWindowStopsTheClockAtItsNextTick) {
    h.RunFor(10.0, 0.05);
    gui->FinishWindowActive = true;
    LogCapture log;
    // The flag is noticed at a tick and not when it is set, so a full second has to pass.
    h.RunFor(1.0, 0.05);
    EXPECT_TRUE(log.Contains("⛔ Full game timer stopped because this is not Timer Ludo"));
    EXPECT_FALSE(gui->GameClockPanel()->activeSelf());
    const int left = gui->Timer;
    // About 290 seconds were left, so 300 more would have ended the match if the clock were still
    // running.
    h.RunFor(300.0, 0.5);
    EXPECT_EQ(gui->Timer, left);
    EXPECT_EQ(Count(log, "[GAMEOVER]"), 0);
}

TEST(GameGuiClock, ClassicAndSkillNeverTick) {
    // Exactly one flag is 1 in each pass: first Classic, then Skill through 1 - classic. Each pass
    // builds its own scene.
    for (int classic : {1, 0}) {
        testing_scene::SceneFixture f;
        Prefs::SetInt("IS_LUDO_CLASSIC", classic);
        Prefs::SetInt("IS_LUDO_SKILL", 1 - classic);
        f.Load("me");
        // Capture starts after Load, so the message it finds comes from the hand-over.
        LogCapture log;
        f.HandOver({{"me", "op"}, {}, {}}, 0);
        EXPECT_TRUE(log.Contains("✅ Classic/Skill/Offline: full game timer disabled"));
        f.h.RunFor(5.0, 0.1);
        EXPECT_EQ(f.gui->Timer, 300) << classic;
        // A visible panel does not mean a running clock: Skill shows the panel while Timer stays
        // at 300.
        EXPECT_EQ(f.gui->GameClockPanel()->activeSelf(), classic == 0) << classic;  // Skill shows its counter
    }
}

// A four-player match with the local player "me" handed over and one step run, so labels and
// windows are live. Names pair with ids by position, which makes "a" Asha Rao.
struct Header : ::testing::Test, testing_scene::SceneFixture {
    void SetUp() override {
        GameManager::Instance().type = MyGameType::FourPlayer;
        Load("me");
        HandOver({{"me", "a", "b", "c"}, {"Me", "Asha Rao", "Bo", "Cy"}, {}}, 0);
        h.Step();
    }
};

TEST_F(Header, ThePingLabelReadsTheAdapterElseTheRelayClient) {
    testing_scene::RecordingRelayClient relay;
    relay.ping = 77;
    RegisterRelayClient(&relay, nullptr);
    h.Step();
    EXPECT_EQ(gui->PingText->text(), "77 ms");
    // The relay client stays registered, so reading 42 instead of 77 shows that the adapter takes
    // precedence.
    testing_scene::RecordingMatchAdapter adapter;
    adapter.ping = 42;
    RegisterMatchAdapter(&adapter, nullptr);
    h.Step();
    EXPECT_EQ(gui->PingText->text(), "42 ms");
    // Both objects are locals registered by pointer, so they must be unregistered before they go
    // out of scope.
    UnregisterMatchAdapter(&adapter);
    UnregisterRelayClient(&relay);
}

TEST_F(Header, ALostNetworkShowsBothWindowsUntilItReturns) {
    engine::Application::SetInternetReachability(engine::NetworkReachability::NotReachable);
    // The first window follows the network within one step. The second depends on the periodic
    // check, so each direction needs a wait of one full period.
    h.Step();
    EXPECT_TRUE(gui->NointernetWindow->activeSelf());
    h.RunFor(3.0);  // the check runs 2 s after the start, then every 3 s
    EXPECT_TRUE(gui->connectionLostwindow->activeSelf());
    EXPECT_EQ(gui->connectiontext->text(), "Your Internet Connection is lost. Trying to reconnect..");

    engine::Application::SetInternetReachability(engine::NetworkReachability::ReachableViaLocalAreaNetwork);
    h.Step();
    EXPECT_FALSE(gui->NointernetWindow->activeSelf());
    h.RunFor(3.0);
    EXPECT_FALSE(gui->connectionLostwindow->activeSelf());
}

TEST_F(Header, TappingAnOpponentsAvatarOpensThatPlayersInfo) {
    auto* info = gui->PlayerInfoWindow->GetComponentInChildren<PlayerInfoController>(true);
    ASSERT_NE(info, nullptr);
    const int p = ScreenPositionOf("a");
    // Position 0 is the local player, whose button has no listener; invoking it would open nothing
    // and prove nothing.
    ASSERT_GT(p, 0);
    gui->PlayersAvatarsButton[p]->onClick.Invoke();
    EXPECT_EQ(gui->CurrentPlayerID, "a");
    EXPECT_TRUE(info->window->activeSelf());
    // The window shows the first name only: "Asha Rao" becomes "Asha".
    EXPECT_EQ(info->playername->text(), "Asha");
    EXPECT_TRUE(info->addFriendButton->activeSelf());
    EXPECT_FALSE(info->editProfileButton->activeSelf());

    // A seat that no longer plays opens nothing; the own avatar has no listener.
    info->window->SetActive(false);
    Seat("b").AvatarObject->GetComponent<PlayerAvatarController>()->Active = false;
    gui->ButtonClick("b");
    EXPECT_FALSE(info->window->activeSelf());
    EXPECT_EQ(gui->PlayersAvatarsButton[0]->onClick.GetListenerCount(), 0);
    // One listener means that one tap opens the window once.
    EXPECT_EQ(gui->PlayersAvatarsButton[p]->onClick.GetListenerCount(), 1);
}

TEST_F(Header, MuteSilencesTheMatchThroughTheMixer) {
    // Starts at a value that neither mute state produces, so a result that was not written cannot
    // pass.
    float db = 1;
    gui->SetMute(true);
    ASSERT_TRUE(gui->audioMixer->GetFloat("MasterVolume", db));
    // Mute works in decibels: -80 is practically silence and 0 leaves the volume unchanged.
    EXPECT_FLOAT_EQ(db, -80);
    gui->SetMute(false);
    ASSERT_TRUE(gui->audioMixer->GetFloat("MasterVolume", db));
    EXPECT_FLOAT_EQ(db, 0);

    gui->audioMixer = nullptr;
    LogCapture log;
    gui->SetMute(true);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[AUDIO] audioMixer not assigned; mute request ignored."));
}

TEST_F(Header, TheMissedTurnWindowShowsForTwoSecondsUnlessTheMatchIsOver) {
    gui->ShowMissWindow();
    EXPECT_TRUE(gui->MissedWindow->activeSelf());
    // 1.9 s and then 0.2 s more bracket the two-second limit from both sides.
    h.RunFor(1.9);
    EXPECT_TRUE(gui->MissedWindow->activeSelf());
    h.RunFor(0.2);
    EXPECT_FALSE(gui->MissedWindow->activeSelf());

    // The window has closed by now, so finding it closed after the call shows that it was not
    // opened again.
    gui->FinishWindowActive = true;
    LogCapture log;
    gui->ShowMissWindow();
    EXPECT_FALSE(gui->MissedWindow->activeSelf());
    EXPECT_TRUE(log.Contains("[MISS] Suppressed during reconnect/sync."));
}

TEST_F(Header, SmallButtonsToggleTheirWindows) {
    auto* chatLabel = gui->ChatButton->GetComponentInChildren<engine::Text>(true);
    gui->ShowHideChatWindow();
    EXPECT_TRUE(gui->ChatWindow->activeSelf());
    // The label names what the next press does: "X" closes the chat and "CHAT" opens it.
    EXPECT_EQ(chatLabel->text(), "X");
    gui->ShowHideChatWindow();
    EXPECT_FALSE(gui->ChatWindow->activeSelf());
    EXPECT_EQ(chatLabel->text(), "CHAT");

    gui->ShowHideDropdown();
    EXPECT_TRUE(gui->dropdownBtn->activeSelf());
    gui->TIPButton();
    EXPECT_TRUE(gui->TIPObject->activeSelf());
    gui->TIPButton();
    EXPECT_FALSE(gui->TIPObject->activeSelf());

    // Opened by hand first, so that the check below sees a real change.
    gui->StartingWindow->SetActive(true);
    gui->HideStartWindow();
    EXPECT_FALSE(gui->StartingWindow->activeSelf());
}

TEST_F(Header, OpponentAvatarsArriveLate) {
    auto sprite = engine::Sprite::FromTexture(std::make_shared<engine::Texture>(4, 4));
    const int slot = Slot("b");
    // The hand-over is long done, so the sprite must reach both the seat's data and the panel
    // already on screen.
    gui->SetOpponentAvatar(slot, sprite);
    EXPECT_EQ(Seat("b").avatar, sprite);
    auto* panel = Seat("b").AvatarObject->GetComponent<PlayerAvatarController>();
    EXPECT_EQ(panel->Avatar->GetComponent<engine::Image>()->sprite(), sprite);
    // Unknown slots and missing sprites are ignored.
    gui->SetOpponentAvatar(9, sprite);
    gui->SetOpponentAvatar(-1, sprite);
    gui->SetOpponentAvatar(Slot("c"), nullptr);
    EXPECT_EQ(Seat("c").avatar, nullptr);
}

}  // namespace
}  // namespace orvistar
