/*
 * Takes the local seat's dice from arming through the tap and the roll animation to the report
 * that the face is shown. SetUp attaches a fully built dice to seat 0, lends the board controller
 * a sound source through a sleeping GameGUIController, runs a step and clears the recorded sounds
 * so counts start at zero. Tests inject taps at the dice's centre or call its controller directly.
 * They then read the adapter's counters, the played clips and the active flags of arrow, shadow
 * and face.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_dice_controller.h"
#include "app/ludo/game_gui_controller.h"
#include "engine/anim/animator.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/app/ludo/board_fixture.h"

namespace orvistar::testing {
namespace {

using engine::LogCapture;
using engine::LogLevel;

class DiceTest : public BoardFixture {
protected:
    GameDiceController* dice = nullptr;
    engine::AudioSource* myTurn = nullptr;

    void SetUp() override {
        BoardFixture::SetUp();
        dice = BuildDice(panels[0]->gameObject(), "MyDice", board.gameSpecific);
        AttachSeatDice(board, 0, dice->gameObject());
        GameManager::Instance().playerObjects[0]->dice = dice->gameObject();
        // The match controller only lends its "my turn" sound here; it stays
        // asleep on an inactive object.
        auto* guiObject = engine::CreateUiObject("GameGui", canvas);
        // Switched off before the component is added; on an active object the component would wake
        // at once.
        guiObject->SetActive(false);
        auto* gui = guiObject->AddComponent<GameGUIController>();
        auto* soundObject = engine::CreateUiObject("MyTurnSound", canvas);
        myTurn = soundObject->AddComponent<engine::AudioSource>();
        // The clip is silent, but its name is what Played("MyTurn") counts.
        myTurn->SetClip(engine::AudioClip::Silent("MyTurn", 1.0));
        gui->myTurnSource = myTurn;
        board.controller->gUIController = gui;
        h.Step();
        audio.Clear();
    }

    engine::Button* Button() { return dice->GetComponent<engine::Button>(); }
    // Looks at the object's own flag, not at its parents, and treats an unset reference as hidden.
    bool Shown(const engine::Ref<engine::GameObject>& go) { return go && go->activeSelf(); }
    engine::Vector2 Centre() { return engine::GetRectTransform(dice->gameObject())->worldRect().center(); }
};

TEST_F(DiceTest, WakesUnarmedWithOneRollHandlerAndTapThroughOverlays) {
    EXPECT_EQ(Button()->onClick.GetListenerCount(), 1);
    EXPECT_TRUE(Button()->onClick.HasListenerNamed("RollDice"));
    EXPECT_FALSE(Button()->interactable());
    EXPECT_FALSE(dice->InputEnabled());
    for (auto* g : dice->notInteractable->GetComponentsInChildren<engine::Graphic>(true))
        EXPECT_FALSE(g->raycastTarget);
    for (auto* g : dice->arrowObject->GetComponentsInChildren<engine::Graphic>(true)) EXPECT_FALSE(g->raycastTarget);
    EXPECT_EQ(dice->controller.get(), board.controller);

    // A tap on the shadow reaches the button underneath.
    Button()->SetInteractable(true);
    ASSERT_TRUE(Shown(dice->notInteractable));
    engine::input::Inject::Tap(Centre());
    h.Step();
    EXPECT_EQ(adapter.rolls, 1);
}

TEST_F(DiceTest, EnableShotArmsOnceWithVibrationAndTheMyTurnSound) {
    auto& gm = GameManager::Instance();
    gm.currentPlayer = nullptr;
    dice->EnableShot();
    EXPECT_FALSE(dice->InputEnabled());  // nobody has the turn

    gm.currentPlayer = gm.playerObjects[0];
    LogCapture log;
    dice->EnableShot();
    EXPECT_TRUE(dice->InputEnabled());
    EXPECT_TRUE(Shown(dice->arrowObject));
    EXPECT_FALSE(Shown(dice->notInteractable));
    EXPECT_TRUE(log.Contains("\xE2\x9C\x85 EnableShot armed the dice: MyDice"));
    EXPECT_EQ(DiceVibration::Current().requests, 1);
    EXPECT_EQ(Played("MyTurn"), 1);

    // Emptying the log first lets an empty list prove that the second call wrote nothing; a
    // repeated turn message must not buzz or ring again.
    log.Clear();
    dice->EnableShot();  // already armed: nothing more
    EXPECT_TRUE(log.entries().empty());
    EXPECT_EQ(DiceVibration::Current().requests, 1);
    EXPECT_EQ(Played("MyTurn"), 1);

    engine::input::Inject::Tap(Centre());
    h.Step();
    EXPECT_EQ(adapter.rolls, 1);  // the tap on the armed dice went through arrow and face
}

TEST_F(DiceTest, NonZeroVibPreferenceSilencesTheVibration) {
    // Set before EnableShot, which reads it while arming. The test above leaves the key alone and
    // gets one request; here the dice still arms but asks for none.
    engine::Prefs::SetInt("VIB", 1);
    GameManager::Instance().currentPlayer = GameManager::Instance().playerObjects[0];
    dice->EnableShot();
    EXPECT_TRUE(dice->InputEnabled());
    EXPECT_EQ(DiceVibration::Current().requests, 0);
}

// Shadow and button are separate states. DisableShot changes both, while removing the shadow alone
// leaves the button off, so a dice can look lit and still refuse taps.
TEST_F(DiceTest, ShadowAndDisarming) {
    dice->SetInputEnabled(true);
    dice->DisableShot();
    EXPECT_TRUE(Shown(dice->notInteractable));
    EXPECT_FALSE(Shown(dice->arrowObject));
    EXPECT_FALSE(Button()->interactable());

    dice->DisableDiceShadow();  // only the overlay goes
    EXPECT_FALSE(Shown(dice->notInteractable));
    EXPECT_FALSE(Button()->interactable());

    dice->EnableDiceShadow();
    EXPECT_TRUE(Shown(dice->notInteractable));
}

TEST_F(DiceTest, LostButtonReferenceIsFoundAgain) {
    // Cleared before each of the two calls, because setting and reading the input state both have
    // to find the button again by themselves.
    dice->button = nullptr;
    dice->SetInputEnabled(true);
    EXPECT_TRUE(Button()->interactable());
    dice->button = nullptr;
    EXPECT_TRUE(dice->InputEnabled());
}

TEST_F(DiceTest, RollGoesToTheAdapterOrElseToTheRoomClient) {
    dice->RollDice();
    EXPECT_EQ(adapter.rolls, 1);

    // TearDown unregisters the same adapter a second time, so a repeated call has to be harmless.
    UnregisterBoardAdapter(&adapter);
    LogCapture log;
    dice->RollDice();
    EXPECT_TRUE(log.Contains(LogLevel::Error, "no room-server client"));

    int direct = 0;
    RegisterRoomClientRoll([&] { ++direct; });
    dice->RollDice();
    EXPECT_EQ(direct, 1);
    // Still 1 from the first roll: without a registered adapter the later rolls do not reach it.
    EXPECT_EQ(adapter.rolls, 1);
}

TEST_F(DiceTest, RollAnimationEndsOnTheServersFaceAndReportsIt) {
    dice->SetInputEnabled(true);
    dice->RollDiceStart(4);
    // The server's value is stored at once, but the face stays hidden until the animation has
    // ended.
    EXPECT_EQ(dice->steps, 4);
    EXPECT_EQ(Played("DiceRoll"), 1);
    EXPECT_FALSE(Shown(dice->diceValueObject));
    EXPECT_TRUE(Shown(dice->diceAnim));
    EXPECT_TRUE(dice->diceAnim->GetComponent<engine::Animator>()->IsInState(GameDiceController::kRollState));
    EXPECT_EQ(adapter.diceShown, 0);

    // The limit turns a report that does not come into a failure instead of an endless loop.
    ASSERT_TRUE(h.RunUntil([&] { return adapter.diceShown > 0; }, 120));
    EXPECT_EQ(adapter.diceShown, 1);
    EXPECT_TRUE(Shown(dice->diceValueObject));
    EXPECT_FALSE(Shown(dice->diceAnim));
    // Face v sits at index v - 1, so a 4 shows sprite 3 and the 6 below shows sprite 5.
    EXPECT_EQ(dice->diceValueObject->GetComponent<engine::Image>()->sprite(), dice->diceValueSprites[3]);
    EXPECT_FALSE(Button()->interactable());
    EXPECT_TRUE(Shown(dice->arrowObject));  // arrow and shadow wait for the next turn

    h.RunFor(2.0);
    EXPECT_EQ(adapter.diceShown, 1);  // one report per roll

    dice->RollDiceStart(6);  // a second roll animates again
    ASSERT_TRUE(h.RunUntil([&] { return adapter.diceShown > 1; }, 120));
    EXPECT_EQ(dice->diceValueObject->GetComponent<engine::Image>()->sprite(), dice->diceValueSprites[5]);
}

// Values below 1 take face 1 and values above 6 take face 6. The report still goes out, so a bad
// value does not leave the adapter waiting for the end of the roll.
TEST_F(DiceTest, ValuesWithoutAFaceAreClampedAndStillReported) {
    const std::vector<std::pair<int, int>> cases = {{0, 1}, {7, 6}, {-3, 1}, {1000, 6}};
    for (auto [value, face] : cases) {
        SCOPED_TRACE(value);
        // The counter runs on through all cases, so each one compares with its own starting count.
        const int before = adapter.diceShown;
        LogCapture log;
        // Set directly to test SetDiceValue alone, without starting an animation.
        dice->steps = value;
        dice->SetDiceValue();
        EXPECT_EQ(adapter.diceShown, before + 1);
        EXPECT_EQ(dice->diceValueObject->GetComponent<engine::Image>()->sprite(), dice->diceValueSprites[face - 1]);
        EXPECT_TRUE(log.Contains(LogLevel::Error, "[DICE] value " + std::to_string(value) + " has no face"));
    }
}

TEST_F(DiceTest, DiceWithoutAnAnimationShowsTheFaceAtOnce) {
    engine::Destroy(dice->diceAnim->GetComponent<engine::Animator>());
    // Destruction takes effect during a step, so the Animator is gone only after this one.
    h.Step();
    dice->RollDiceStart(2);
    // No step runs after RollDiceStart, so the report must have come from inside that call.
    EXPECT_EQ(adapter.diceShown, 1);
    EXPECT_EQ(dice->diceValueObject->GetComponent<engine::Image>()->sprite(), dice->diceValueSprites[1]);
}

}  // namespace
}  // namespace orvistar::testing
