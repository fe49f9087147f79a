// The player screens as Home holds them: the settings and sound services
// and the click sound of Home's buttons.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/scenes/home_scene.h"
#include "app/screens/settings_manager.h"
#include "app/screens/sound_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/selectable.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Prefs;

class HomePlayerScreens : public ::testing::Test {
protected:
    testsupport::Harness h;
    engine::RecordingAudioBackend& audio = engine::Audio::Record();

    void SetUp() override {
        RegisterHomeScene(h.engine());
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "1042");
        h.LoadScene(kHomeScene);
        h.RunFor(0.2);
    }
    engine::Button* ButtonNamed(const char* name) {
        auto* go = engine::GameObject::FindIncludingInactive(name);
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
};

TEST_F(HomePlayerScreens, ButtonsClickWhileSoundIsOnAndTheServicesOutliveHome) {
    ASSERT_NE(SettingsManager::Instance(), nullptr);
    ASSERT_NE(SoundManager::Instance(), nullptr);
    auto* copy = ButtonNamed("CopyId");
    ASSERT_NE(copy, nullptr);
    copy->onClick.Invoke();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"ButtonClick"});

    audio.Clear();
    SettingsManager::Instance()->SetSound(false);
    copy->onClick.Invoke();
    EXPECT_TRUE(audio.Played().empty());

    // Home again: the same two services, no second copy.
    auto* sounds = SoundManager::Instance();
    h.LoadScene(kHomeScene);
    h.RunFor(0.2);
    EXPECT_EQ(SoundManager::Instance(), sounds);
    EXPECT_EQ(engine::FindObjectsOfType<SettingsManager>().size(), 1u);
    EXPECT_FALSE(SettingsManager::Instance()->isSoundOn);
}

}  // namespace
}  // namespace orvistar
