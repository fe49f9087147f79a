// What the match and the matchmaking panel ask of the player screens: the
// player-info window, the log-out and the join and leave sounds.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "app/screens/player_info_controller.h"
#include "app/screens/sound_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/prefs/prefs.h"
#include "engine/render/procedural.h"
#include "engine/ui/graphic.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::GameObject;
using engine::Prefs;

// Builds small player-info windows and sound managers by hand and checks what they show or play.
// MakeInfoPanel wires a controller to a hidden window, and the tests then call the controller
// directly and read back texts, sprites and active flags. The log-out tests register a counting
// relay, or one whose owner is gone, and compare what is left in the preferences and the game
// manager. The sound tests share a fixture whose recording audio backend logs clip names in
// playing order, so the clip names tell which manager played.
struct InfoPanel {
    PlayerInfoController* info = nullptr;
    engine::Image* avatar = nullptr;
};

// The controller sits on the holder, not on the window, so it stays active while the window is
// hidden. The window and the add-friend button start inactive; without that, finding them active
// after ShowPlayerInfo would prove nothing.
InfoPanel MakeInfoPanel(std::shared_ptr<engine::Sprite> sceneAvatar) {
    auto* holder = engine::CreateUiObject("PlayerInfo");
    auto* info = holder->AddComponent<PlayerInfoController>();
    auto* window = engine::CreateUiObject("Window", holder);
    auto* avatar = engine::CreateUiObject("Avatar", window);
    auto* image = avatar->AddComponent<engine::Image>();
    image->SetSprite(std::move(sceneAvatar));
    info->avatar = avatar;
    info->playername = engine::CreateUiObject("Name", window)->AddComponent<engine::Text>();
    info->addFriendButton = engine::CreateUiObject("AddFriend", window);
    info->addFriendButton->SetActive(false);
    info->editProfileButton = engine::CreateUiObject("Edit", window);
    info->window = window;
    window->SetActive(false);
    return {info, image};
}

std::shared_ptr<engine::Sprite> SpriteOf(int size) {
    return engine::Sprite::FromTexture(engine::procedural::Circle(size));
}

TEST(PlayerInfo, OpensForTheTappedPlayerWithTheAddFriendButton) {
    testsupport::Harness h;
    auto fallback = SpriteOf(8);
    auto panel = MakeInfoPanel(fallback);
    // One frame passes while the avatar still holds the scene's own sprite. That sprite has to
    // come back later for a player without a picture, so the first ShowPlayerInfo must not come
    // before it.
    h.Step();

    auto ravi = SpriteOf(16);
    panel.info->ShowPlayerInfo(ravi, "Ravi", nullptr);
    EXPECT_TRUE(panel.info->window->activeSelf());
    EXPECT_TRUE(panel.info->addFriendButton->activeSelf());
    EXPECT_FALSE(panel.info->editProfileButton->activeSelf());
    EXPECT_EQ(panel.info->playername->text(), "Ravi");
    // Comparing shared pointers compares identity: the window must show the very sprite passed in,
    // not an equal-looking one.
    EXPECT_EQ(panel.avatar->sprite(), ravi);

    // The next player has no picture: the window must not keep Ravi's.
    panel.info->ShowPlayerInfo(nullptr, "Meera", nullptr);
    EXPECT_EQ(panel.info->playername->text(), "Meera");
    EXPECT_EQ(panel.avatar->sprite(), fallback);
}

// Counts switchUser calls and answers everything else with empty or zero values, so a log-out
// through it leaves a trace only in switchUsers.
class RecordingRelay : public IRelayClientPort {
public:
    int switchUsers = 0;
    std::string PlayFabId() const override { return {}; }
    void SetPlayFabId(std::string) override {}
    int PingMs() const override { return 0; }
    void switchUser() override { ++switchUsers; }
    std::string RoomProperty(std::string_view) const override { return {}; }
    int OtherActivePlayers() const override { return 0; }
    bool InRoomAndReady() const override { return false; }
};

TEST(PlayerInfo, LogOutGoesThroughTheRelayClient) {
    testsupport::Harness h;
    RecordingRelay relay;
    auto* owner = GameObject::Create("Relay");
    // The relay lives on the test's stack and is not handed over; the owner object is what ties
    // the registration to the scene.
    RegisterRelayClient(&relay, owner);
    auto panel = MakeInfoPanel(nullptr);
    Prefs::SetString("PID", "p1");
    panel.info->logout();
    EXPECT_EQ(relay.switchUsers, 1);
    EXPECT_TRUE(Prefs::HasKey("PID"));  // the relay client does the rest
}

TEST(PlayerInfo, LogOutWithoutARelayClientStillEndsTheSession) {
    testsupport::Harness h;
    bool splash = false;
    // The scene builds nothing and only sets the flag, which is enough to see that the log-out
    // loaded it.
    h.engine().RegisterScene("LoginSplash", [&] { splash = true; });
    // Declared outside the block so that it outlives its owner object. A log-out that still
    // reached it would show up as a count of 1 below.
    RecordingRelay relay;
    {
        // A relay client that has gone away no longer counts.
        auto* owner = GameObject::Create("Relay");
        RegisterRelayClient(&relay, owner);
        engine::Destroy(owner);
        // The frame completes the destruction, so the owner is gone before logout looks for a
        // relay.
        h.Step();
    }
    auto& gm = GameManager::Instance();
    // Session state in memory, filled so that the checks below can tell cleared from never set.
    gm.avatarMy = SpriteOf(4);
    gm.opponentsIDs[0] = "x";
    Prefs::SetString("PID", "p1");
    Prefs::SetString("JWT", "token");
    auto panel = MakeInfoPanel(nullptr);
    panel.info->logout();
    h.Step();
    EXPECT_EQ(relay.switchUsers, 0);
    EXPECT_FALSE(Prefs::HasKey("PID"));
    EXPECT_FALSE(Prefs::HasKey("JWT"));
    EXPECT_EQ(gm.avatarMy, nullptr);
    EXPECT_FALSE(gm.opponentsIDs[0].has_value());
    EXPECT_TRUE(splash);
}

// Members are initialised in the order written, so the harness is up before the recording backend
// is installed.
struct Sounds : ::testing::Test {
    testsupport::Harness h;
    engine::RecordingAudioBackend& audio = engine::Audio::Record();

    // The object's name becomes the prefix of its clips, which lets the log tell two managers
    // apart.
    SoundManager* Make(const std::string& name) {
        auto* go = GameObject::Create(name);
        auto* source = go->AddComponent<engine::AudioSource>();
        auto* sounds = go->AddComponent<SoundManager>();
        sounds->sfxSource = source;
        sounds->playerJoined = engine::AudioClip::Silent(name + "-joined", 0.3);
        sounds->playerLeft = engine::AudioClip::Silent(name + "-left", 0.3);
        return sounds;
    }
};

TEST_F(Sounds, JoinAndLeavePlayOnceWhileSoundIsOn) {
    auto* sounds = Make("A");
    EXPECT_EQ(SoundManager::Instance(), sounds);
    SoundManager::Instance()->PlayerJoined();
    SoundManager::Instance()->PlayerLeft();
    EXPECT_EQ(audio.Played(), (std::vector<std::string>{"A-joined", "A-left"}));

    // With no settings holder here, the stored number decides: 1 plays, while 0 and 2 are both
    // silent. The checks above ran with nothing stored, which counts as on.
    for (int off : {0, 2}) {
        audio.Clear();
        Prefs::SetInt("SOUND", off);
        sounds->PlayerJoined();
        sounds->PlayerLeft();
        EXPECT_TRUE(audio.Played().empty()) << off;
    }
    Prefs::SetInt("SOUND", 1);
    sounds->PlayerLeft();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"A-left"});
}

TEST_F(Sounds, ALaterSoundManagerTakesOverAndTheEarlierOneEnds) {
    h.engine().RegisterScene("Next", [] {});
    // Held through Ref because the object is destroyed during the test; a Ref then tests false
    // where a raw pointer would dangle.
    engine::Ref<SoundManager> first(Make("A"));
    first->matchMaking = engine::AudioClip::Silent("A-loop", 2);
    first->PlayMatchmakingLoop();
    ASSERT_TRUE(first->musicSource->isPlaying());
    // Taken while the first manager is alive, since its musicSource cannot be reached through it
    // afterwards.
    engine::Ref<engine::AudioSource> firstMusic = first->musicSource;
    auto* second = Make("B");
    // The takeover happens as soon as the second component is added, before any frame runs.
    EXPECT_EQ(SoundManager::Instance(), second);
    h.LoadScene("Next");
    h.Step();
    ASSERT_EQ(SoundManager::Instance(), second);
    // One sound manager at a time; the loop of the old one does not go on
    // out of reach.
    EXPECT_FALSE(first);
    EXPECT_TRUE(!firstMusic || !firstMusic->isPlaying());
    SoundManager::Instance()->PlayerJoined();
    // The log was not cleared, so the first manager's loop still leads it. An "A-joined" entry
    // here would mean that the old manager had answered.
    EXPECT_EQ(audio.Played(), (std::vector<std::string>{"A-loop", "B-joined"}));
}

TEST_F(Sounds, WithoutItsOwnSourceItPlaysThroughOneOnItsObject) {
    auto* go = GameObject::Create("Sounds");
    // Neither sfxSource is set nor an AudioSource added, so the clip can reach the log only if the
    // manager provides a source itself.
    auto* sounds = go->AddComponent<SoundManager>();
    sounds->playerJoined = engine::AudioClip::Silent("joined", 0.3);
    sounds->PlayerJoined();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"joined"});
}

}  // namespace
}  // namespace orvistar
