// The seat panel: skip markers, bot flag, place badge and the left-room look.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_gui_controller.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/player_avatar_controller.h"
#include "engine/audio/audio.h"
#include "engine/core/log.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Text;

// Drives one PlayerAvatarController through its public calls and checks the outcome in active
// flags, image colours, log lines and recorded clips. MakePanel builds the object tree by hand and
// fills in the references before any frame runs, so the harness step that follows is what lets the
// controller set itself up from them. Every test makes the harness first, then the panels, then
// steps. The left-room tests add a GameGUIController, whose two seat counts the panel lowers when
// its player goes.
struct Panel {
    PlayerAvatarController* pac = nullptr;
    std::vector<Image*> markers;
};

// Returns a panel that has not started yet: the caller must step the harness before it looks at
// the bot flag or the skip markers. The name label is filled here because the bot flag is later
// read from it.
Panel MakePanel(const std::string& name) {
    auto* root = engine::CreateUiObject("Panel");
    auto* pac = root->AddComponent<PlayerAvatarController>();
    auto* label = engine::CreateUiObject("Name", root);
    label->AddComponent<Text>()->SetText(name);
    pac->Name = label;
    auto* score = engine::CreateUiObject("Score", root)->AddComponent<Text>();
    pac->ScoreText = score;
    auto* skips = engine::CreateUiObject("Skips", root);
    pac->Skips = skips;
    Panel panel{pac, {}};
    for (int i = 0; i < 3; ++i) {
        auto* marker = engine::CreateUiObject("Skip" + std::to_string(i), skips);
        auto* image = marker->AddComponent<Image>();
        // Grey and hidden is a look the controller does not leave behind, so a green, active
        // marker after the first step can only be the controller's work.
        image->color = Color::gray();
        marker->SetActive(false);
        panel.markers.push_back(image);
    }
    auto* badge = engine::CreateUiObject("Position", root);
    badge->AddComponent<Image>();
    // Hidden at first, so a visible badge proves that setPositionSprite showed it.
    badge->SetActive(false);
    pac->Position = badge;
    auto* main = engine::CreateUiObject("Main", root);
    pac->MainObject = main;
    auto* left = engine::CreateUiObject("LeftRoom", root);
    left->SetActive(false);
    pac->leftRoomObject = left;
    auto* sound = root->AddComponent<engine::AudioSource>();
    // The clip is silent but has a name, and that name, "left", is what the recording audio
    // backend reports from Played().
    sound->SetClip(engine::AudioClip::Silent("left", 0.5));
    pac->PlayerLeftRoomAudio = sound;
    return panel;
}

std::vector<Color> MarkerColors(const Panel& p) {
    std::vector<Color> out;
    for (auto* m : p.markers) out.push_back(m->color);
    return out;
}

const Color kRed = PlayerAvatarController::kSkipMissed;
const Color kGreen = PlayerAvatarController::kSkipLeft;

TEST(SeatPanel, StartsWithThreeGreenMarkersAndTakesTheBotFlagFromItsName) {
    testsupport::Harness h;
    auto human = MakePanel("Asha");
    // The mark sits in the middle of this name, with a digit behind it, so a check for names that
    // merely end in the mark would miss it.
    auto bot = MakePanel("Ravi_BOT7");
    auto lower = MakePanel("ravi_bot");
    // The count is -1 until the first step turns it into 0, which shows that the start-up code ran
    // and that 0 is not just the field's initial value.
    EXPECT_EQ(human.pac->skipsCOunt, -1);
    h.Step();

    EXPECT_EQ(human.pac->skipsCOunt, 0);
    EXPECT_TRUE(human.pac->Skips->activeSelf());
    EXPECT_EQ(MarkerColors(human), (std::vector<Color>{kGreen, kGreen, kGreen}));
    for (auto* m : human.markers) EXPECT_TRUE(m->gameObject()->activeSelf());
    EXPECT_FALSE(human.pac->isBot);
    EXPECT_TRUE(bot.pac->isBot);
    EXPECT_FALSE(lower.pac->isBot);  // the bot mark is case-sensitive
}

TEST(SeatPanel, PassAndPlayHidesTheMarkers) {
    testsupport::Harness h;
    // Set before the step, so that the flag is already in place when the panel starts up.
    GameManager::Instance().isLocalMultiplayer = true;
    auto panel = MakePanel("Asha");
    h.Step();
    EXPECT_FALSE(panel.pac->Skips->activeSelf());
}

TEST(SeatPanel, SkipMarkersFollowTheServersCount) {
    testsupport::Harness h;
    auto panel = MakePanel("Asha");
    h.Step();
    struct Case {
        int count;
        bool shown;
        std::vector<Color> colors;
    };
    // The count paints that many markers red from the left: 2 gives red, red, green. A count of 0
    // turns them all green and hides their parent, and 5, more than the three markers there are,
    // must look like 3 and not run past the list.
    const std::vector<Case> cases = {
        {0, false, {kGreen, kGreen, kGreen}}, {1, true, {kRed, kGreen, kGreen}}, {2, true, {kRed, kRed, kGreen}},
        {3, true, {kRed, kRed, kRed}},        {5, true, {kRed, kRed, kRed}},
    };
    for (const auto& c : cases) {
        panel.pac->skipsCOunt = c.count;
        panel.pac->ForceUpdateSkipUI();
        EXPECT_EQ(panel.pac->Skips->activeSelf(), c.shown) << "count " << c.count;
        EXPECT_EQ(MarkerColors(panel), c.colors) << "count " << c.count;
    }
    // The last case leaves the markers shown, so the hidden state checked next comes from Hide and
    // not from an earlier count.
    panel.pac->Hide();
    EXPECT_FALSE(panel.pac->Skips->activeSelf());
}

TEST(SeatPanel, SetBotResetsTheSkipCountOnlyForBots) {
    testsupport::Harness h;
    auto panel = MakePanel("Asha_BOT");
    h.Step();
    panel.pac->skipsCOunt = 2;
    // The flag follows the call even though the name carries the bot mark. The count of 2 must
    // survive this call, or the reset to 0 by SetBot(true) below would prove nothing.
    panel.pac->SetBot(false);
    EXPECT_FALSE(panel.pac->isBot);
    EXPECT_EQ(panel.pac->skipsCOunt, 2);
    panel.pac->SetBot(true);
    EXPECT_TRUE(panel.pac->isBot);
    EXPECT_EQ(panel.pac->skipsCOunt, 0);
}

TEST(SeatPanel, PlaceBadgeShowsThePlacesPictureAndNothingForAPlaceWithoutOne) {
    testsupport::Harness h;
    auto panel = MakePanel("Asha");
    auto first = engine::Sprite::FromTexture(engine::procedural::Circle(8));
    auto second = engine::Sprite::FromTexture(engine::procedural::Circle(8));
    // Places count from 1 while the list counts from 0, so place 2 picks the second sprite.
    panel.pac->PositionSprites = {first, second};
    h.Step();
    auto* badge = panel.pac->Position->GetComponent<Image>();

    panel.pac->setPositionSprite(2);
    EXPECT_TRUE(panel.pac->Position->activeSelf());
    EXPECT_EQ(badge->sprite(), second);

    // With two sprites, 0 and -1 lie below the first place and 3 is one past the last. The badge
    // is still visible from place 2 on the first pass, so it has to be hidden actively. A fresh
    // log capture per place keeps one place's warning from satisfying the next.
    for (int place : {0, 3, -1}) {
        engine::LogCapture log;
        panel.pac->setPositionSprite(place);
        EXPECT_FALSE(panel.pac->Position->activeSelf()) << place;
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "no badge for place")) << place;
    }
}

// Members are built in the order they are declared: the harness first, then the audio recorder,
// the GUI controller and the panel. Keep that order when adding members, since the later ones use
// the engine that the harness sets up.
struct LeftRoomFixture : ::testing::Test {
    testsupport::Harness h;
    engine::RecordingAudioBackend& audio = engine::Audio::Record();
    GameGUIController* gui = GameObject::Create("GameGui")->AddComponent<GameGUIController>();
    Panel panel = MakePanel("Asha");

    void SetUp() override {
        h.Step();
        // The counts are set after the first step, so nothing done at start-up can overwrite them,
        // and the recorder is cleared last, so a test hears only the sounds it causes itself.
        gui->ActivePlayersInRoom = 3;
        gui->requiredToStart = 3;
        audio.Clear();
    }
};

TEST_F(LeftRoomFixture, APlayingSeatShrinksShowsTheMarkerAndLeavesTheCountOnce) {
    engine::LogCapture log;
    panel.pac->PlayerLeftRoom(false);
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"left"});
    // The shrink writes all three axes, z as 0 included, so the whole vector is compared.
    EXPECT_EQ(panel.pac->MainObject->transform()->localScale(), (engine::Vector3{0.8f, 0.8f, 0}));
    EXPECT_TRUE(panel.pac->leftRoomObject->activeSelf());
    EXPECT_EQ(gui->ActivePlayersInRoom, 2);
    EXPECT_EQ(gui->requiredToStart, 2);
    EXPECT_TRUE(log.Contains("Check Player should finish game called"));

    // A repeated notice for the same seat is not another player leaving.
    log.Clear();
    panel.pac->PlayerLeftRoom(false);
    EXPECT_EQ(gui->ActivePlayersInRoom, 2);
    EXPECT_EQ(gui->requiredToStart, 2);
    EXPECT_TRUE(log.Contains("Check Player should finish game called"));
}

TEST_F(LeftRoomFixture, AFinishedSeatKeepsItsLookAndItsCountButStillAsksForTheFinishCheck) {
    // Marked as finished before the notice arrives, since the panel looks at its state at that
    // moment. The look, the sound and the counts are skipped, but the finish check is still
    // requested.
    panel.pac->finished = true;
    engine::LogCapture log;
    panel.pac->PlayerLeftRoom(true);
    EXPECT_TRUE(audio.Played().empty());
    EXPECT_EQ(panel.pac->MainObject->transform()->localScale(), (engine::Vector3{1, 1, 1}));
    EXPECT_FALSE(panel.pac->leftRoomObject->activeSelf());
    // The finisher already left the count of playing seats when it finished.
    EXPECT_EQ(gui->ActivePlayersInRoom, 3);
    EXPECT_EQ(gui->requiredToStart, 3);
    EXPECT_TRUE(log.Contains("Check Player should finish game called"));
}

TEST_F(LeftRoomFixture, CountsNeverGoBelowZero) {
    // At zero a plain decrement would give -1, so this pins the lower bound of both counts.
    gui->ActivePlayersInRoom = 0;
    gui->requiredToStart = 0;
    panel.pac->PlayerLeftRoom(false);
    EXPECT_EQ(gui->ActivePlayersInRoom, 0);
    EXPECT_EQ(gui->requiredToStart, 0);
}

}  // namespace
}  // namespace orvistar
