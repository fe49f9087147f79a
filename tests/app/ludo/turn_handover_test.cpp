// Turn hand-over: which dice is armed, which ring runs, the turn sounds and
// counts, extra turns, the first-turn wait and the resume hooks.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/ludo_game_controller.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/ui/event_system.h"
#include "tests/app/ludo/scene_fixture.h"

namespace orvistar {
namespace {

using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;

// Four seats in seat order me, b, c_BOT, d; "me" sorts last, so the local
// slot is 3 while the local player is drawn bottom left.
struct Turns : ::testing::Test, testing_scene::SceneFixture {
    engine::RecordingAudioBackend& audio = engine::Audio::Record();
    const std::vector<std::string> ids{"me", "b", "c_BOT", "d"};

    // The mode and the match type are set before the scene loads. The hand-over lists run parallel
    // to ids: the third name and the third flag belong to c_BOT, the only bot.
    void SetUp() override {
        auto& gm = GameManager::Instance();
        gm.type = MyGameType::FourPlayer;
        gm.isBotMatch = true;
        Load("me");
        HandOver({ids, {"Me", "Bea", "Cy", "Di"}, {false, false, true, false}}, 0);
        h.Step();
    }
    // Counts clips since the last audio.Clear(): each comparison adds 1 when it is true and 0
    // otherwise.
    int OpponentSounds() const {
        int n = 0;
        for (const auto& clip : audio.Played()) n += clip == "OpponentTurn";
        return n;
    }
    // Collects the rings in the order of ids, so comparing with a single-entry list also proves
    // that no other seat's ring is visible.
    std::vector<std::string> ShownRings() const {
        std::vector<std::string> out;
        for (const auto& id : ids)
            if (RingShown(id)) out.push_back(id);
        return out;
    }
    // Looks only at whether a dice accepts input. The shadow, the arrow and the MyDice object are
    // separate states and are checked on their own.
    std::vector<std::string> ArmedDice() const {
        std::vector<std::string> out;
        for (const auto& id : ids)
            if (DiceOf(id)->InputEnabled()) out.push_back(id);
        return out;
    }
};

TEST_F(Turns, TheLocalTurnArmsOnlyTheLocalDice) {
    // The other expectations rest on the local slot being 3, so the test stops here if the roster
    // was ordered differently.
    ASSERT_EQ(gui->myIndex, 3);
    audio.Clear();
    gui->ApplyServerTurn(Slot("me"));
    auto& gm = GameManager::Instance();
    EXPECT_TRUE(gm.isMyTurn);
    EXPECT_EQ(gm.currentPlayer, gui->playerObjects[Slot("me")]);
    EXPECT_EQ(ArmedDice(), std::vector<std::string>{"me"});
    EXPECT_TRUE(DiceOf("me")->arrowObject->activeSelf());
    // Three states have to agree for the dice of the others: input off, shadow on, ring hidden.
    for (const char* id : {"b", "c_BOT", "d"}) EXPECT_TRUE(DiceOf(id)->notInteractable->activeSelf()) << id;
    EXPECT_TRUE(gui->MyDice->activeSelf());
    EXPECT_EQ(ShownRings(), std::vector<std::string>{"me"});
    EXPECT_EQ(gm.myTurnCount, 1);
    EXPECT_EQ(OpponentSounds(), 0);
    // The -2 is used when no mini game is present. It can match no slot, so that case fails as a
    // plain mismatch and not through a null pointer.
    EXPECT_EQ(gm.miniGame.get() ? dynamic_cast<LudoGameController*>(gm.miniGame.get())->trackedTurnPlayerIndex : -2,
              Slot("me"));
}

TEST_F(Turns, TheSameLocalTurnTwiceCountsOnceAndFindsTheTurnArmed) {
    gui->ApplyServerTurn(Slot("me"));
    // The capture starts after the first announcement, so an arming line in it could only come
    // from the second one. The "SET TURN" line shows that the repeat was received and did get into
    // the turn code.
    LogCapture log;
    gui->ApplyServerTurn(Slot("me"));
    EXPECT_TRUE(log.Contains("SET TURN CALLED"));
    EXPECT_FALSE(log.Contains("[COLYSEUS] local dice armed"));
    EXPECT_EQ(GameManager::Instance().myTurnCount, 1);
    EXPECT_EQ(ArmedDice(), std::vector<std::string>{"me"});
}

TEST_F(Turns, AnOpponentsTurnDisarmsTheLocalDiceAndPlaysTheOpponentSound) {
    gui->ApplyServerTurn(Slot("me"));
    auto& gm = GameManager::Instance();
    // The count is taken as a baseline because earlier hand-overs may have changed it. The test
    // cares only that a human opponent adds 1 and a bot adds nothing.
    const int humanTurns = gm.opponentTurncount;
    audio.Clear();

    gui->ApplyServerTurn(Slot("b"));
    EXPECT_FALSE(gm.isMyTurn);
    EXPECT_TRUE(ArmedDice().empty());
    EXPECT_FALSE(gui->MyDice->activeSelf());
    EXPECT_FALSE(DiceOf("b")->notInteractable->activeSelf());  // the current seat's dice is unshadowed
    EXPECT_TRUE(DiceOf("me")->notInteractable->activeSelf());
    EXPECT_EQ(ShownRings(), std::vector<std::string>{"b"});
    EXPECT_EQ(OpponentSounds(), 1);
    EXPECT_EQ(gm.opponentTurncount, humanTurns + 1);

    // A bot's turn looks the same but is not an opponent turn of a human.
    gui->ApplyServerTurn(Slot("c_BOT"));
    EXPECT_EQ(ShownRings(), std::vector<std::string>{"c_BOT"});
    EXPECT_EQ(OpponentSounds(), 2);
    EXPECT_EQ(gm.opponentTurncount, humanTurns + 1);
}

TEST_F(Turns, AnnouncementsOutsideTheRosterChangeNothing) {
    gui->ApplyServerTurn(Slot("b"));
    // Four seats make 0 to 3 the valid slots: -1 lies below them, 4 is the first past the end and
    // 99 is far out. The turn is on b beforehand, so a wrongly accepted slot would show as a moved
    // ring or a changed index.
    for (int slot : {-1, 4, 99}) {
        gui->ApplyServerTurn(slot);
        gui->ApplyServerExtraTurn(slot);
        EXPECT_EQ(gui->currentPlayerIndex, Slot("b")) << slot;
        EXPECT_EQ(ShownRings(), std::vector<std::string>{"b"}) << slot;
    }
}

TEST_F(Turns, AnExtraLocalTurnKeepsTheCountAndTheDrainedRing) {
    gui->ApplyServerTurn(Slot("me"));
    // With a turn of 20 s, five seconds take the ring to about 0.75. That is clearly under the 0.8
    // asserted below, so a refill could not go unnoticed.
    h.RunFor(5);
    auto* ring = gui->RingOf(Slot("me"));
    const float drained = ring->timer->fillAmount();
    ASSERT_LT(drained, 0.8f);
    // Pausing the ring and setting diceShot recreates the state after a roll. The extra turn must
    // clear diceShot, or the player could not roll again, but must leave the pause and the fill
    // alone.
    gui->PauseTimers();
    GameManager::Instance().diceShot = true;

    gui->ApplyServerExtraTurn(Slot("me"));
    auto& gm = GameManager::Instance();
    EXPECT_EQ(gm.myTurnCount, 1);
    EXPECT_FALSE(gm.diceShot);
    EXPECT_TRUE(gm.isMyTurn);
    EXPECT_EQ(ArmedDice(), std::vector<std::string>{"me"});
    EXPECT_EQ(ShownRings(), std::vector<std::string>{"me"});
    EXPECT_FLOAT_EQ(ring->timer->fillAmount(), drained);
    EXPECT_TRUE(ring->paused);

    // The dice's face shown: the ring is refilled and runs again.
    gui->restartTimer();
    EXPECT_FLOAT_EQ(ring->timer->fillAmount(), 1.0f);
    EXPECT_FALSE(ring->paused);
}

// After a move the ring stays paused through an extra roll; the face of the
// new roll and the offer of pawns each give the roller a full, running ring.
TEST_F(Turns, TheShownRollAndThePawnOfferRefillThePausedRing) {
    gui->ApplyServerTurn(Slot("me"));
    h.RunFor(5);
    auto* ring = gui->RingOf(Slot("me"));
    gui->PauseTimers();
    gui->ApplyServerExtraTurn(Slot("me"));
    ASSERT_TRUE(ring->paused);
    ASSERT_LT(ring->timer->fillAmount(), 0.8f);

    auto* dice = DiceOf("me");
    // The roll is set by hand and SetDiceValue is called directly, so the test reaches the end of
    // a roll without playing the animation.
    dice->steps = 4;
    dice->SetDiceValue();  // the roll animation's end
    EXPECT_FLOAT_EQ(ring->timer->fillAmount(), 1.0f);
    EXPECT_FALSE(ring->paused);

    // Drained and paused a second time, so that the full ring found after the pawn offer cannot be
    // left over from the refill by the roll.
    h.RunFor(5);
    gui->PauseTimers();
    auto* board = dynamic_cast<LudoGameController*>(GameManager::Instance().miniGame.get());
    ASSERT_NE(board, nullptr);
    // Offers pawns 0 and 1 for a roll of 4 to the local slot, through the board and not the GUI
    // controller, to show that this path refills the ring as well.
    board->HighlightServerMovablePawnsFor(Slot("me"), 4, std::vector<int>{0, 1});
    EXPECT_FLOAT_EQ(ring->timer->fillAmount(), 1.0f);
    EXPECT_FALSE(ring->paused);
    h.Step();
    EXPECT_LT(ring->timer->fillAmount(), 1.0f);  // and it drains again
}

TEST_F(Turns, AnExtraTurnOfAnOpponentOnlyMovesTheRing) {
    // The local turn comes first, so that isMyTurn is true and the extra turn of another seat has
    // to switch it off.
    gui->ApplyServerTurn(Slot("me"));
    gui->ApplyServerExtraTurn(Slot("d"));
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    EXPECT_EQ(ShownRings(), std::vector<std::string>{"d"});
}

TEST_F(Turns, EnsureLocalTurnReadyReArmsADisarmedLocalTurnOnly) {
    gui->ApplyServerTurn(Slot("me"));
    // Disarms the dice behind the controller's back while the turn still belongs to the local
    // player: input off and MyDice hidden. EnsureLocalTurnReady has to restore both.
    DiceOf("me")->SetInputEnabled(false);
    gui->MyDice->SetActive(false);
    LogCapture log;
    gui->EnsureLocalTurnReady();
    // The 3 in the log line is the local slot, since "me" sorts behind the other three ids.
    EXPECT_TRUE(log.Contains("[COLYSEUS] local dice armed (turn 3) input=True overlay=False"));
    EXPECT_TRUE(log.Contains("[COLYSEUS] local turn ready (turn 3)"));
    EXPECT_EQ(ArmedDice(), std::vector<std::string>{"me"});
    EXPECT_TRUE(gui->MyDice->activeSelf());

    gui->ApplyServerTurn(Slot("b"));
    // The capture still holds the arming line from the first half of the test. Without clearing it
    // the next check would fail on old text.
    log.Clear();
    gui->EnsureLocalTurnReady();
    EXPECT_FALSE(log.Contains("local dice armed"));
    EXPECT_TRUE(ArmedDice().empty());
}

TEST_F(Turns, PauseTimersStopsTheCurrentRing) {
    gui->ApplyServerTurn(Slot("b"));
    gui->PauseTimers();
    EXPECT_TRUE(gui->RingOf(Slot("b"))->paused);
    // Pausing is read from the ring's own flag, while stopping takes the rings off the screen, so
    // the two calls are checked in different ways.
    gui->StopTimers();
    EXPECT_TRUE(ShownRings().empty());
}

TEST(TurnFirstWait, TheStartingWindowClosesAndTheFirstServerTurnIsArmed) {
    testing_scene::SceneFixture f;
    f.Load("me");
    f.HandOver({{"me", "op"}, {}, {}}, 0);
    EXPECT_TRUE(f.gui->StartingWindow->activeSelf());
    // Time must pass here because the window is closed by a timed wait and not by the hand-over
    // itself. Everyone is ready afterwards, yet no turn is armed until the server names one.
    f.h.RunFor(0.12);
    EXPECT_FALSE(f.gui->StartingWindow->activeSelf());
    EXPECT_TRUE(f.gui->AllPlayersReady);
    EXPECT_FALSE(GameManager::Instance().isMyTurn);

    // The adapter's first announcement reaches the controller's own
    // bookkeeping; the wait then arms the turn.
    f.gui->colyseusLocalTurnIndex = f.Slot("me");
    // Setting the index arms nothing by itself. The wait has to look at it again, which it does
    // within this short run, and then its tick counter is back at 0.
    f.h.RunFor(0.12);
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
    EXPECT_TRUE(f.DiceOf("me")->InputEnabled());
    EXPECT_EQ(f.gui->colyseusTurnWaitTicks, 0);
}

TEST(TurnFirstWait, WithoutAServerTurnTheLocalSlotIsShownAfterThirtySeconds) {
    testing_scene::SceneFixture f;
    f.Load("me");
    f.HandOver({{"me", "op"}, {}, {}}, 0);
    LogCapture log;
    // In steps of 0.05 s this stops at 29.8 s, just short of the 30 s limit. The 0.4 s run below
    // reaches 30.2 s, so the error has to appear between the two checks.
    f.h.RunFor(29.8, 0.05);
    EXPECT_FALSE(log.Contains(LogLevel::Error, "[COLYSEUS] Server never sent a turn; staying on my slot."));
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    f.h.RunFor(0.4, 0.05);
    EXPECT_TRUE(log.Contains(LogLevel::Error, "[COLYSEUS] Server never sent a turn; staying on my slot."));
    EXPECT_TRUE(GameManager::Instance().isMyTurn);
    EXPECT_TRUE(f.RingShown("me"));
    // The next server announcement replaces it.
    f.gui->ApplyServerTurn(f.Slot("op"));
    EXPECT_TRUE(f.RingShown("op"));
    EXPECT_FALSE(f.RingShown("me"));
}

TEST(TurnSkillCounter, CountsTheLocalPlayersTurnsAgainstTheLimit) {
    testing_scene::SceneFixture f;
    // Stored before Load, so that the scene already comes up in skill mode.
    Prefs::SetInt("IS_LUDO_SKILL", 1);
    f.Load("me");
    f.HandOver({{"me", "op"}, {}, {}}, 0);
    const auto me = f.Slot("me"), op = f.Slot("op");
    f.gui->ApplyServerTurn(me);
    f.h.Step();
    EXPECT_EQ(f.gui->TimerText->text(), " 1/ 12");
    EXPECT_TRUE(f.gui->GameClockPanel()->activeSelf());
    f.gui->ApplyServerTurn(op);
    // The sequence me, op, me gives the local player two turns, hence 2 of 12. The opponent's turn
    // in between adds nothing, but it is needed, because announcing the same local turn twice in a
    // row counts once.
    f.gui->ApplyServerTurn(me);
    f.h.Step();
    EXPECT_EQ(f.gui->TimerText->text(), " 2/ 12");
    f.gui->ApplyServerTurn(op);
    f.h.RunFor(4);  // the connectivity check leaves the counter shown
    EXPECT_TRUE(f.gui->GameClockPanel()->activeSelf());
    EXPECT_EQ(f.gui->TimerText->text(), " 2/ 12");
}

struct Resume : ::testing::Test, testing_scene::SceneFixture {
    testing_scene::RecordingMatchAdapter adapter;
    void SetUp() override {
        // Registered before the scene loads, so the controller finds the adapter from the start.
        RegisterMatchAdapter(&adapter, nullptr);
        Load("me");
        HandOver({{"me", "op"}, {}, {}}, 0);
        h.Step();
        // Each test begins in the middle of a local turn, with the dice and the ring visible, so
        // that hiding them can be seen.
        gui->ApplyServerTurn(Slot("me"));
    }
    // The registration keeps a plain pointer to a member of this fixture, so it has to be
    // withdrawn before the fixture is destroyed.
    void TearDown() override { UnregisterMatchAdapter(&adapter); }
};

TEST_F(Resume, GoingToTheBackgroundHidesTheDiceAndRingsAndStoresTheMatch) {
    h.engine().SetApplicationPause(true);
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
    EXPECT_FALSE(gui->MyDice->activeSelf());
    EXPECT_FALSE(RingShown("me"));
    EXPECT_EQ(Prefs::GetInt("IN_MATCH", 0), 1);
    EXPECT_EQ(Prefs::GetString("LAST_GAME_SCENE", ""), "LudoGame");

    // Stopped time, a disabled event system and an open connection window stand for what an
    // interruption can leave behind. Coming back must undo all three, or the game would stay
    // frozen and deaf to touches.
    engine::Time::SetTimeScale(0);
    engine::EventSystem::current().enabled = false;
    gui->connectionLostwindow->SetActive(true);
    h.engine().SetApplicationPause(false);
    h.engine().SetApplicationFocus(true);
    EXPECT_EQ(engine::Time::timeScale(), 1);
    EXPECT_TRUE(engine::EventSystem::current().enabled);
    EXPECT_FALSE(gui->connectionLostwindow->activeSelf());
    EXPECT_EQ(adapter.resumes, 2);  // the adapter debounces return and focus
    // Nothing re-armed by the controller itself.
    EXPECT_FALSE(GameManager::Instance().isMyTurn);
}

// A return counts only when a background came before it. Here the pause flag goes to false without
// ever having been true, so the first resume comes with regained focus, and losing focus causes
// none.
TEST_F(Resume, AReturnWithoutABackgroundOnlyHearsTheFocus) {
    h.engine().SetApplicationPause(false);
    EXPECT_EQ(adapter.resumes, 0);
    h.engine().SetApplicationFocus(false);
    EXPECT_EQ(adapter.resumes, 0);
    h.engine().SetApplicationFocus(true);
    EXPECT_EQ(adapter.resumes, 1);
}

TEST_F(Resume, AfterQuittingPauseAndFocusDoNothing) {
    // Set while the dice is visible and before the pause, so the dice staying up and the IN_MATCH
    // key being absent both show that the hook returned early.
    gui->voluntaryExit = true;
    h.engine().SetApplicationPause(true);
    EXPECT_TRUE(gui->MyDice->activeSelf());
    EXPECT_FALSE(Prefs::HasKey("IN_MATCH"));
    h.engine().SetApplicationPause(false);
    h.engine().SetApplicationFocus(true);
    EXPECT_EQ(adapter.resumes, 0);
}

// Three scenes run one after the other, each in its own block, so that the fixture of one is gone
// before the next is built. The relay clients are unregistered inside their block, while the
// object behind the pointer still exists.
TEST(TurnRelayRejoin, ASoloBotRoomResumesLocallyAndAnotherRoomWaitsForTheBoard) {
    {
        testing_scene::SceneFixture f;
        testing_scene::RecordingRelayClient relay;
        relay.matchMode = "BOT";
        RegisterRelayClient(&relay, nullptr);
        // Stored in lower case on purpose: the rejoin is accepted all the same, so the comparison
        // with the scene name ignores case.
        Prefs::SetString("LAST_GAME_SCENE", "ludogame");
        f.Load("me");
        LogCapture log;
        f.gui->OnPhotonRoomRejoined();
        EXPECT_TRUE(log.Contains("[RECONNECT BOT] Resuming local bot match. Source="));
        // There was no hand-over in this block, so the player objects were never filled and the
        // local resume reports that. The lock is released even so, and the preferences are
        // updated.
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[RECONNECT BOT] playerObjects are not ready."));
        EXPECT_FALSE(f.gui->ReconnectLockHeld());
        EXPECT_EQ(Prefs::GetInt("IN_MATCH", 0), 1);
        EXPECT_EQ(Prefs::GetInt("RECONNECT_REQUESTED", -1), 0);
        UnregisterRelayClient(&relay);
    }
    {
        testing_scene::SceneFixture f;
        testing_scene::RecordingRelayClient relay;
        // One other player in the room makes this more than a solo bot room, so the rejoin takes
        // the lock and waits for the board.
        relay.others = 1;
        RegisterRelayClient(&relay, nullptr);
        Prefs::SetString("LAST_GAME_SCENE", "LudoGame");
        f.Load("me");
        LogCapture log;
        f.gui->OnPhotonRoomRejoined();
        EXPECT_TRUE(f.gui->ReconnectLockHeld());
        // The board never gets ready here. At 0.3 s only the warning may have been logged, and the
        // next run brings the total to 3.3 s, past the 3 s limit, where the error is due.
        f.h.RunFor(0.3);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[RECONNECT] Board is not ready yet"));
        EXPECT_FALSE(log.Contains(LogLevel::Error, "[RECONNECT] Board references were not ready within 3 seconds."));
        f.h.RunFor(3);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[RECONNECT] Board references were not ready within 3 seconds."));
        EXPECT_TRUE(f.gui->ReconnectLockHeld());  // the flags stay set
        UnregisterRelayClient(&relay);
    }
    {
        testing_scene::SceneFixture f;
        // The saved scene decides whether the notification concerns this game at all. With another
        // scene stored it is ignored and no lock is taken.
        Prefs::SetString("LAST_GAME_SCENE", "Home");
        f.Load("me");
        LogCapture log;
        f.gui->OnPhotonRoomRejoined();
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[RECONNECT] Ignored Ludo rejoin notification. Saved scene=Home"));
        EXPECT_FALSE(f.gui->ReconnectLockHeld());
    }
}

}  // namespace
}  // namespace orvistar
