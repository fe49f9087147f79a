// The turn ring: draining over GameManager::playerTime, the warning sound,
// pause, restart and the reset when hidden.
#include <string>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/ludo/update_player_timer.h"
#include "engine/audio/audio.h"
#include "engine/ui/graphic.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using Kind = engine::AudioRecord::Kind;

// Lets the turn ring drain in fixed frames of 0.05 s and checks its fill, its flags and the
// warning sound. The fixture builds the image and the audio source before it adds the
// UpdatePlayerTimer, then runs one step of zero length, so the ring starts without losing time.
// From there the tests move the clock with Run and read the sound through the recorded play and
// stop events. The numbers rest on a turn of 20 s, in which each second takes 0.05 off the fill.
struct TurnRing : ::testing::Test {
    static constexpr double kDt = 0.05;  // 20 frames a second

    testsupport::Harness h;
    engine::RecordingAudioBackend& audio = engine::Audio::Record();
    engine::GameObject* object = engine::CreateUiObject("Ring");
    engine::Image* image = object->AddComponent<engine::Image>();
    UpdatePlayerTimer* ring = nullptr;
    engine::AudioSource* warning = nullptr;

    void SetUp() override {
        image->type = engine::Image::Type::Filled;
        warning = object->AddComponent<engine::AudioSource>();
        warning->SetClip(engine::AudioClip::Silent("warning", 30.0));
        ring = object->AddComponent<UpdatePlayerTimer>();
        ring->audioSources = {warning};
        h.Step(0);  // Start
    }
    void Run(double seconds) { h.RunFor(seconds, kDt); }
    int Plays() const { return static_cast<int>(audio.Of(Kind::Play).size()); }
};

TEST_F(TurnRing, EmptiesLinearlyOverTheTurnLength) {
    Run(5);
    EXPECT_NEAR(image->fillAmount(), 0.75f, 1e-3);
    Run(5);
    EXPECT_NEAR(image->fillAmount(), 0.5f, 1e-3);
    Run(10);
    EXPECT_NEAR(image->fillAmount(), 0.0f, 1e-3);
    Run(kDt);  // float steps may leave a sliver for one more frame
    EXPECT_EQ(image->fillAmount(), 0.0f);
    EXPECT_TRUE(ring->changed);
}

TEST_F(TurnRing, ANewTurnLengthChangesTheRateFromTheNextFrame) {
    Run(5);  // a quarter of 20 s
    GameManager::Instance().playerTime = 10;
    // The first 5 s used 5/20 and leave 0.75. These use 5/10 and leave 0.25, so the fill already
    // lost is kept and only the rate changes.
    Run(5);  // half of 10 s
    EXPECT_NEAR(image->fillAmount(), 0.25f, 1e-3);
    EXPECT_FLOAT_EQ(ring->playerTime, 10.0f);
}

TEST_F(TurnRing, WarnsFromSevenSecondsLeftAndLetsTheWarningPlayThrough) {
    // Seven seconds left of 20 means 13 s played. This run stops at 12.9 s and the next at 13.1 s,
    // one on either side of the threshold.
    Run(12.9);
    EXPECT_EQ(Plays(), 0);
    Run(0.2);
    EXPECT_EQ(Plays(), 1);
    EXPECT_TRUE(warning->isPlaying());
    // The rest of the turn: the warning keeps sounding, never restarted.
    Run(6.7);
    EXPECT_EQ(Plays(), 1);
    EXPECT_TRUE(warning->isPlaying());
}

TEST_F(TurnRing, ReachingZeroStopsTheWarningOnce) {
    Run(19.9);
    // Stops already recorded are counted first, so that exactly one more can be tied to the ring
    // reaching zero at 20 s.
    const int stopsBefore = static_cast<int>(audio.Of(Kind::Stop).size());
    Run(0.3);
    EXPECT_TRUE(ring->changed);
    EXPECT_EQ(static_cast<int>(audio.Of(Kind::Stop).size()), stopsBefore + 1);
}

TEST_F(TurnRing, PauseHoldsTheFillAndSilencesTheWarning) {
    // One second past the start of the warning, so there is a sound for Pause to silence.
    Run(14);
    ASSERT_TRUE(warning->isPlaying());
    ring->Pause();
    const float held = image->fillAmount();
    EXPECT_FALSE(warning->isPlaying());
    Run(3);
    EXPECT_FLOAT_EQ(image->fillAmount(), held);
    EXPECT_FALSE(warning->isPlaying());

    ring->restartTimer();
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    EXPECT_FALSE(ring->paused);
    EXPECT_FALSE(ring->changed);
    Run(1);
    EXPECT_NEAR(image->fillAmount(), 0.95f, 1e-3);
}

TEST_F(TurnRing, HidingRefillsUnpausesAndStopsTheWarning) {
    Run(21);  // emptied, warning requested again after the stop at zero
    ring->Pause();
    // Paused and empty is the worst state to hide in, so a full, unpaused ring afterwards proves
    // the complete reset.
    object->SetActive(false);
    EXPECT_FLOAT_EQ(image->fillAmount(), 1.0f);
    EXPECT_FALSE(ring->paused);
    EXPECT_FALSE(warning->isPlaying());

    object->SetActive(true);
    EXPECT_FALSE(ring->changed);
    Run(1);
    EXPECT_NEAR(image->fillAmount(), 0.95f, 1e-3);
}

}  // namespace
}  // namespace orvistar
