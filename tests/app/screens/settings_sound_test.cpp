// The sound and vibration switches, the settings screen's toggles and the
// sounds that follow them.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/screens/settings_manager.h"
#include "app/screens/sound_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"
#include "tests/support/temp_dir.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;
using engine::Toggle;

// Checks the sound and vibration switches from the toggles down to the stored preferences, and the
// sounds that obey them. MakeHolder creates the settings manager, which loads the stored values as
// it is added, so a test writes its preferences or opens its file first. MakeScreen wires the two
// toggles to the settings screen, and a frame has to pass before they show or change the settings.
// The sound tests read a recording backend's log, and the last test turns a mixer's volume off and
// on.
struct SettingsScreen {
    SettingsUI* ui = nullptr;
    Toggle* sound = nullptr;
    Toggle* vibration = nullptr;
};

SettingsManager* MakeHolder() { return GameObject::Create("Settings")->AddComponent<SettingsManager>(); }

// The toggles are assigned after the SettingsUI component is added, so the screen cannot use them
// while it is being added. The tests step one frame before touching them.
SettingsScreen MakeScreen() {
    auto* screen = engine::CreateUiObject("SettingsScreen");
    SettingsScreen out;
    out.sound = engine::CreateUiObject("Sound", screen)->AddComponent<Toggle>();
    out.vibration = engine::CreateUiObject("Vibration", screen)->AddComponent<Toggle>();
    out.ui = screen->AddComponent<SettingsUI>();
    out.ui->soundToggle = out.sound;
    out.ui->vibrationToggle = out.vibration;
    return out;
}

TEST(Settings, FirstRunHasBothSwitchesOn) {
    testsupport::Harness h;
    MakeHolder();
    auto screen = MakeScreen();
    h.Step();
    EXPECT_TRUE(screen.sound->isOn());
    EXPECT_TRUE(screen.vibration->isOn());
    EXPECT_FALSE(Prefs::HasKey(SettingsManager::SoundKey));  // nothing written until a change
}

TEST(Settings, StoredValuesOtherThanOneReadAsOff) {
    struct Case {
        const char* what;
        int sound, vibration;
        bool soundOn, vibrationOn;
    };
    for (const Case& c : {Case{"both on", 1, 1, true, true}, Case{"zero", 0, 1, false, true},
                          Case{"two", 2, 0, false, false}, Case{"minus one", -1, 1, false, true}}) {
        // A new harness for each pass, so that neither the holder nor the stored values of one
        // case reach the next.
        testsupport::Harness h;
        Prefs::SetInt(SettingsManager::SoundKey, c.sound);
        Prefs::SetInt(SettingsManager::VibrationKey, c.vibration);
        auto* holder = MakeHolder();
        // No frame is needed: the values are loaded while the component is being added. Only 1
        // means on; 2 and -1 read as off, like 0.
        EXPECT_EQ(holder->isSoundOn, c.soundOn) << c.what;
        EXPECT_EQ(holder->isVibrationOn, c.vibrationOn) << c.what;
    }
}

TEST(Settings, TogglesAreStoredAndHoldThroughARestart) {
    // Declared before both harnesses, so the directory is removed only after the second one has
    // closed the file.
    testsupport::ScopedTempDir dir;
    const auto file = dir / "prefs.db";
    {
        testsupport::Harness h;
        // The file has to be open before the holder is made, because the holder reads its values
        // at creation.
        Prefs::OpenFile(file);
        MakeHolder();
        auto screen = MakeScreen();
        h.Step();
        screen.sound->SetIsOn(false);
        screen.vibration->SetIsOn(false);
        // Off and on again, so the restart must bring back the last change and not just any
        // change.
        screen.vibration->SetIsOn(true);
        EXPECT_FALSE(SettingsManager::Instance()->isSoundOn);
        // The default of -1 tells a stored 0 apart from nothing stored.
        EXPECT_EQ(Prefs::GetInt(SettingsManager::SoundKey, -1), 0);
        // Stored at the change: the app may be killed without a pause.
    }
    // The first harness ended with its block, so the file is all that carries over, as in a real
    // restart.
    testsupport::Harness h;
    Prefs::OpenFile(file);
    MakeHolder();
    auto screen = MakeScreen();
    h.Step();
    EXPECT_FALSE(screen.sound->isOn());
    EXPECT_TRUE(screen.vibration->isOn());
    EXPECT_FALSE(SettingsManager::SoundOn());
}

TEST(Settings, ASecondHolderDestroysItselfAndTheFirstKeepsItsValues) {
    testsupport::Harness h;
    h.engine().RegisterScene("Later", [] { MakeHolder(); });
    auto* first = MakeHolder();
    // Changes the holder in memory and the stored value alike; the store is then set back to 1 so
    // that the two differ.
    first->SetSound(false);
    engine::Ref<SettingsManager> firstRef(first);
    Prefs::SetInt(SettingsManager::SoundKey, 1);  // what the second would load
    h.LoadScene("Later");
    h.Step();
    // Checked first, because the lines below use the reference. The first holder has to survive
    // the scene load, and its value of off shows that the second did not replace or reload it.
    ASSERT_TRUE(firstRef);
    EXPECT_EQ(SettingsManager::Instance(), firstRef.get());
    EXPECT_FALSE(SettingsManager::Instance()->isSoundOn);
    EXPECT_EQ(engine::FindObjectsOfType<SettingsManager>().size(), 1u);
}

struct SoundFixture : ::testing::Test {
    testsupport::Harness h;
    engine::RecordingAudioBackend& audio = engine::Audio::Record();

    // No sfxSource is assigned, so these tests also depend on the manager finding a source of its
    // own.
    SoundManager* MakeSounds() {
        auto* sounds = GameObject::Create("Sounds")->AddComponent<SoundManager>();
        sounds->buttonClickSound = engine::AudioClip::Silent("click", 0.1);
        sounds->playerJoined = engine::AudioClip::Silent("joined", 0.3);
        sounds->playerLeft = engine::AudioClip::Silent("left", 0.3);
        sounds->matchMaking = engine::AudioClip::Silent("loop", 1);
        return sounds;
    }
    // The click sound is attached by the component once a frame has run, so callers step before
    // invoking onClick.
    engine::Button* MakeButtonWithSound() {
        auto* go = engine::CreateUiObject("Play");
        auto* button = go->AddComponent<engine::Button>();
        go->AddComponent<UIButtonSound>();
        return button;
    }
};

TEST_F(SoundFixture, SoundOffSilencesClicksAndRoomSoundsButNotARunningLoop) {
    auto* settings = MakeHolder();
    auto* sounds = MakeSounds();
    auto* button = MakeButtonWithSound();
    h.Step();
    button->onClick.Invoke();
    sounds->PlayMatchmakingLoop();
    EXPECT_EQ(audio.Played(), (std::vector<std::string>{"click", "loop"}));

    audio.Clear();
    settings->SetSound(false);
    button->onClick.Invoke();
    sounds->PlayerJoined();
    sounds->PlayerLeft();
    sounds->PlaySound(engine::AudioClip::Silent("other", 0.1));
    // With the sound off, a second start adds nothing to the log and leaves the running loop
    // alone.
    sounds->PlayMatchmakingLoop();
    EXPECT_TRUE(audio.Played().empty());
    // Three seconds is longer than the one-second clip, so a source still playing afterwards
    // really is looping.
    h.RunFor(3);
    // The switch does not stop the loop; only StopMatchmakingLoop does.
    EXPECT_TRUE(sounds->musicSource->isPlaying());
    sounds->StopMatchmakingLoop();
    EXPECT_FALSE(sounds->musicSource->isPlaying());
}

// The stored value is changed between two clicks on the same manager, which shows that it is read
// again for each sound and not kept from creation.
TEST_F(SoundFixture, WithoutASettingsHolderTheStoredSwitchDecides) {
    auto* sounds = MakeSounds();
    Prefs::SetInt(SettingsManager::SoundKey, 0);
    sounds->PlayButtonClick();
    EXPECT_TRUE(audio.Played().empty());
    Prefs::SetInt(SettingsManager::SoundKey, 1);
    sounds->PlayButtonClick();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"click"});
}

TEST_F(SoundFixture, AButtonSoundWithoutASoundManagerOrAButtonDoesNothing) {
    auto* button = MakeButtonWithSound();
    // An object without a button has nothing to attach to; the next frame must pass over it
    // without harm.
    engine::CreateUiObject("NoButton")->AddComponent<UIButtonSound>();
    h.Step();
    button->onClick.Invoke();  // no sound manager in this scene: no crash, no sound
    EXPECT_TRUE(audio.Played().empty());
    // Added after the button had its first frame, and the next click still finds it: the manager
    // is looked up at the click, not remembered from the start.
    MakeSounds();
    button->onClick.Invoke();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"click"});
}

TEST(SoundsMixer, TurnsAllAudioOffAndOn) {
    testsupport::Harness h;
    auto mixer = std::make_shared<engine::AudioMixer>();
    // The parameter must be exposed before the switcher can set it or GetFloat can read it.
    mixer->ExposeVolume(SoundsManager::VolumeParameter);
    auto* switcher = GameObject::Create("Mixer")->AddComponent<SoundsManager>();
    switcher->audioMixer = mixer;
    // Neither -80 nor 0, so the check below can pass only if GetFloat has written the value.
    float dB = 1;
    switcher->TurnOffAllSounds();
    ASSERT_TRUE(mixer->GetFloat("Volume", dB));
    EXPECT_EQ(dB, -80);
    // Turned off means exactly zero: -80 dB converted by the usual formula would still leave a
    // gain of 0.0001.
    EXPECT_EQ(mixer->gain(), 0);
    switcher->TurnOnAllSounds();
    mixer->GetFloat("Volume", dB);
    EXPECT_EQ(dB, 0);
    switcher->audioMixer = nullptr;
    switcher->TurnOffAllSounds();  // no mixer: nothing to change
}

}  // namespace
}  // namespace orvistar
