// The player screens as Home holds them: the settings and sound services,
// the banner carousel, the tab bar and the pages it opens (profile with its
// picture, support, settings, the legal and contact pages).
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/lobby/edit_profile_controller.h"
#include "app/lobby/init_home.h"
#include "app/ludo/game_manager.h"
#include "app/scenes/home_scene.h"
#include "app/screens/home_banners.h"
#include "app/screens/legal_pages.h"
#include "app/screens/navigation_bars.h"
#include "app/screens/player_info_controller.h"
#include "app/screens/settings_manager.h"
#include "app/screens/sound_manager.h"
#include "app/screens/support_chat_manager.h"
#include "engine/audio/audio.h"
#include "engine/core/engine.h"
#include "engine/frame/frame.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/render/procedural.h"
#include "engine/ui/selectable.h"
#include "platform/image_picker.h"
#include "platform/in_app_browser.h"
#include "platform/url_opener.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"
#include "tests/support/temp_dir.h"

namespace orvistar {
namespace {

using engine::Color;
using engine::GameObject;
using engine::Prefs;
using engine::http::Reply;

// Runs the home scene with canned back-end replies and checks its services, banners, tabs and
// pages, then compares pixels of rendered frames. Gradient pictures encoded here as PNG stand for
// the downloaded banners and the picture the player picks. The fixture installs recorders for
// audio, browser and links, and its SetUp registers routes before loading Home, since the scene
// asks for its data as it starts. The tests then press tabs and buttons and let simulated time
// pass for replies. The screenshot fixture repeats that set-up with frame rendering switched on.
std::string Png(int w, int h, Color top, Color bottom) {
    const auto bytes = engine::EncodeToPNG(*engine::procedural::VerticalGradient(w, h, top, bottom));
    return std::string(bytes.begin(), bytes.end());
}

class HomePlayerScreens : public ::testing::Test {
protected:
    testsupport::Harness h;
    // Members are initialised in declaration order, so the recorders are installed after the
    // harness exists and before SetUp builds the scene that will use them.
    engine::RecordingAudioBackend& audio = engine::Audio::Record();
    platform::RecordingInAppBrowser* browser = platform::RecordingInAppBrowser::Install();
    platform::RecordingUrlOpener* opener = platform::RecordingUrlOpener::Install();
    HomeSceneObjects home;

    void SetUp() override {
        h.engine().RegisterScene(kHomeScene, [this] { home = BuildHomeScene(); });
        h.engine().RegisterScene("Authentication", [] {});
        h.engine().RegisterScene("LoginSplash", [] {});
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "1042");
        // These figures feed the profile checks further down: 8 games played and 2 + 1 wins, and a
        // twelve-digit account number that has to appear masked.
        h.http().Route(
            "POST", "api/player/details",
            Reply::Ok(R"({"message":"All Details Fetched Successfully","playerdata":[{"username":"Asha Rao",)"
                      R"("useremail":"asha@example.com","userphone":"+919876543210","accountNumber":"123456789012",)"
                      R"("playcoin":"1250.50","totalcoin":"1000","wincoin":"250.50","refer_code":"ASHA77",)"
                      R"("GamePlayed":"8","twoPlayWin":"2","FourPlayWin":"1"}]})"));
        // The two banners differ in their target: the carousel test expects the first to open its
        // page and the second to refuse clicks.
        h.http().Route(
            "POST", "api/player/banners",
            Reply::Ok(R"({"banners":[{"url":"https://cdn.example/1.png","target_url":"https://promo.example/cup"},)"
                      R"({"url":"https://cdn.example/2.png","target_url":""}]})"));
        h.http().Route("GET", "https://cdn.example/1.png",
                       Reply::Ok(Png(1000, 150, Color::Rgb(230, 60, 40), Color::Rgb(250, 170, 30))));
        h.http().Route("GET", "https://cdn.example/2.png",
                       Reply::Ok(Png(1000, 150, Color::Rgb(40, 120, 230), Color::Rgb(40, 200, 160))));
        h.http().Route(
            "POST", "api/player/getludocontest",
            Reply::Ok(R"({"ludobidlist":[)"
                      R"({"id":1,"entry_fee":"10","first_prize":"18","second_prize":"0","game_type":"1"},)"
                      R"({"id":2,"entry_fee":"25","first_prize":"45","second_prize":"0","game_type":"1"}]})"));
        h.LoadScene(kHomeScene);
        // Half a second of simulated time lets the details, the banner list and then the banner
        // pictures arrive before a test looks at the scene.
        h.RunFor(0.5);
    }
    // Also finds buttons on pages that are closed, which a search of active objects would miss.
    // The result is null when the object or its button is absent.
    engine::Button* ButtonNamed(const char* name) {
        auto* go = GameObject::FindIncludingInactive(name);
        return go ? go->GetComponent<engine::Button>() : nullptr;
    }
    GameObject* Page(const char* name) { return GameObject::FindIncludingInactive(name); }
    // Presses a tab by its position in the bar: 0 is Home, 1 the profile, 2 add cash, 3 support
    // and 4 settings.
    void Tab(int i) { home.playerScreens.nav->items.at(i).button->onClick.Invoke(); }
};

TEST_F(HomePlayerScreens, ButtonsClickWhileSoundIsOnAndTheServicesOutliveHome) {
    ASSERT_NE(SettingsManager::Instance(), nullptr);
    ASSERT_NE(SoundManager::Instance(), nullptr);
    auto* copy = ButtonNamed("CopyId");
    ASSERT_NE(copy, nullptr);
    audio.Clear();
    copy->onClick.Invoke();
    EXPECT_EQ(audio.Played(), std::vector<std::string>{"ButtonClick"});

    // Forgets the first click, so that an empty record afterwards can only mean that the second
    // one was silent.
    audio.Clear();
    SettingsManager::Instance()->SetSound(false);
    copy->onClick.Invoke();
    EXPECT_TRUE(audio.Played().empty());

    // Home again: the same two services, no second copy.
    auto* sounds = SoundManager::Instance();
    // Loading Home a second time runs its builder again. The same SoundManager pointer, a single
    // SettingsManager and a sound switch that is still off show that the services were kept and
    // not rebuilt.
    h.LoadScene(kHomeScene);
    h.RunFor(0.2);
    EXPECT_EQ(SoundManager::Instance(), sounds);
    EXPECT_EQ(engine::FindObjectsOfType<SettingsManager>().size(), 1u);
    EXPECT_FALSE(SettingsManager::Instance()->isSoundOn);
}

TEST_F(HomePlayerScreens, TheCarouselShowsTheBannersAndOpensTheirPagesInTheBrowser) {
    ASSERT_EQ(home.playerScreens.banners->Banners.size(), 2u);
    auto* grid = home.playerScreens.banners->BannerGrid.get();
    ASSERT_EQ(grid->children().size(), 2u);
    // The grid holds the banners in the order of the reply, so child 0 is the one with the
    // promotion page.
    grid->children()[0]->GetComponent<engine::Button>()->onClick.Invoke();
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0].url, "https://promo.example/cup");
    EXPECT_FALSE(grid->children()[1]->GetComponent<engine::Button>()->IsInteractable());
}

TEST_F(HomePlayerScreens, TabsOpenOnePageAtATimeAndHomeClosesThem) {
    Tab(4);
    EXPECT_TRUE(Page(kSettingsPage)->activeInHierarchy());
    Tab(1);
    EXPECT_TRUE(home.profile.panel->activeInHierarchy());
    // activeSelf is read for closed pages because it is false only when the page itself was
    // switched off; activeInHierarchy would also be false under a hidden parent.
    EXPECT_FALSE(Page(kSettingsPage)->activeSelf());
    ButtonNamed("HomeTab")->onClick.Invoke();
    EXPECT_FALSE(home.profile.panel->activeSelf());
    Tab(4);
    // This button leads to the page named by kProfilePage, which is checked apart from the panel
    // that tab 1 opens.
    ButtonNamed("EditProfile")->onClick.Invoke();
    EXPECT_TRUE(Page(kProfilePage)->activeInHierarchy());
    EXPECT_FALSE(Page(kSettingsPage)->activeSelf());
    Tab(3);
    EXPECT_TRUE(Page(kSupportPage)->activeInHierarchy());
    EXPECT_TRUE(home.playerScreens.support->supportPanel->activeInHierarchy());
    EXPECT_EQ(home.playerScreens.support->playerIdBannerText->text(), "Player ID: 1042");
    Tab(0);
    for (const char* name : {kSettingsPage, kProfilePage, kSupportPage}) EXPECT_FALSE(Page(name)->activeSelf()) << name;
    EXPECT_EQ(home.playerScreens.nav->currentIndex, 0);

    // The back key closes the support panel and its page with it.
    Tab(3);
    h.Step();
    // The key is injected after a frame has run with the panel open, and two more frames give the
    // scene time to react to it.
    engine::input::Inject::Key(engine::KeyCode::Escape);
    h.Frames(2);
    EXPECT_FALSE(Page(kSupportPage)->activeSelf());

    Tab(2);  // add cash
    h.Step();
    ASSERT_NE(home.deposit.panel, nullptr);
    EXPECT_TRUE(home.deposit.panel->activeInHierarchy());
}

TEST_F(HomePlayerScreens, SettingsSwitchTheSoundAndOpenTheLegalAndContactPages) {
    // The page's text is fetched when the page is opened, so the reply has to be registered before
    // the button is pressed.
    h.http().Route("GET", "privacy-policy.php", Reply::Ok("Our privacy policy."));
    Tab(4);
    h.Step();
    auto* sound = home.playerScreens.settings->soundToggle.get();
    ASSERT_TRUE(sound->isOn());
    sound->SetIsOn(false);
    // The default of 1 makes this check strict: if the toggle had stored nothing, the read would
    // give 1 and the test would fail.
    EXPECT_EQ(Prefs::GetInt("SOUND", 1), 0);
    EXPECT_FALSE(SettingsManager::SoundOn());

    ButtonNamed("PrivacyPolicy")->onClick.Invoke();
    h.RunFor(0.3);
    EXPECT_TRUE(Page(kPrivacyPage)->activeInHierarchy());
    EXPECT_EQ(home.playerScreens.privacy->privacyText->text(), "Our privacy policy.");

    Tab(4);
    ButtonNamed("ContactUs")->onClick.Invoke();
    // A count of one also shows that the privacy page was not sent to the browser; its text was
    // shown inside the app.
    ASSERT_EQ(browser->opened.size(), 1u);
    EXPECT_EQ(browser->opened[0].url, "http://127.0.0.1:8080/contact");
}

TEST_F(HomePlayerScreens, TheProfilePanelShowsTheHomeFiguresAndUploadsAPickedPicture) {
    Tab(4);
    ButtonNamed("EditProfile")->onClick.Invoke();
    h.Step();
    auto* info = home.playerScreens.profile;
    // The stored username is "Asha Rao", but the panel is expected to show just "Asha".
    EXPECT_EQ(info->playername->text(), "Asha");
    EXPECT_EQ(info->GamesWonValue->GetComponent<engine::Text>()->text(), "3");
    // 3 wins in 8 games are 37.5 percent, shown rounded up to 38.
    EXPECT_EQ(info->WinRateValue->GetComponent<engine::Text>()->text(), "38%");
    // The first three and last four digits stay and the five between them become X: 123456789012
    // turns into 123XXXXX9012.
    EXPECT_EQ(info->bank_ac_no->text(), "123XXXXX9012");
    EXPECT_EQ(info->useremail->text(), "asha@example.com");

    testsupport::ScopedTempDir dir;
    const auto path = dir / "me.png";
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the picker hands its path on.
    std::ofstream(path, std::ios::binary) << Png(64, 64, Color::Rgb(250, 0, 0), Color::Rgb(0, 0, 250));
    auto* picker = platform::FileChooserImagePicker::Install();
    picker->chosenPath = path.string();
    h.http().Route("POST", "api/player/profile/image/update", Reply::Ok(R"({"notice":"Image Updated"})"));
    ButtonNamed("ProfileGallery")->onClick.Invoke();
    h.RunFor(0.3);
    // Takes the most recent request, so the upload must be the last thing sent during the 0.3 s
    // above.
    const auto sent = h.http().Last();
    EXPECT_EQ(sent.Header("Authorization"), "Bearer jwt-abc");
    ASSERT_TRUE(sent.file);
    EXPECT_EQ(sent.file->contentType, "image/png");
    EXPECT_TRUE(GameObject::FindIncludingInactive("PictureUpdated")->activeSelf());
    // Compares sprite pointers, so Home and the game manager must share one picture. The next
    // check is needed because two null pointers would also be equal.
    EXPECT_EQ(home.home->PlayerMatchAvtar->sprite(), GameManager::Instance().avatarMy);
    EXPECT_NE(GameManager::Instance().avatarMy, nullptr);
}

class PlayerScreensScreenshot : public HomePlayerScreens {
protected:
    void SetUp() override {
        // Rendering is enabled before the base SetUp, so the scene is loaded with the frame size
        // already set.
        engine::render::EnableFrameRendering(1080, 1920);
        HomePlayerScreens::SetUp();
    }
    // The rendering switch belongs to the engine and not to the fixture, so it is turned off for
    // the tests that follow.
    void TearDown() override { engine::render::DisableFrameRendering(); }
};

TEST_F(PlayerScreensScreenshot, HomeWithBannersAndTheTabBar) {
    h.RunFor(0.5);
    // Each probe gives x, y counted down from the top, the expected colour and a label. The
    // banner's colour lies just past the middle of its gradient: green runs from 60 to 170, and 60
    // + 0.54 * 110 is about 119. Matching it shows that the downloaded picture was drawn.
    testsupport::RenderCheckAndSave("home_banners_nav.png",
                                    {{100, 250, Color::Rgb(241, 119, 35), "first banner"},
                                     {20, 1880, Color::Rgb(28, 44, 84), "tab bar"},
                                     {108, 1915, Color::Rgb(255, 204, 0), "indicator under Home"}});
}

TEST_F(PlayerScreensScreenshot, SettingsAndSupport) {
    Tab(4);
    h.RunFor(0.5);
    testsupport::RenderCheckAndSave("settings_screen.png", {{540, 80, Color::Rgb(10, 20, 44), "header"}});
    Tab(3);
    h.RunFor(0.5);
    // The expected colour is taken from the support class itself, so a change of the panel's
    // colour there needs no change here.
    testsupport::RenderCheckAndSave("support_panel.png", {{10, 400, SupportChatManager::PanelColour, "panel"}});
    Tab(4);
    ButtonNamed("EditProfile")->onClick.Invoke();
    h.RunFor(0.5);
    testsupport::RenderCheckAndSave("profile_panel.png", {{540, 80, Color::Rgb(10, 20, 44), "header"}});
}

}  // namespace
}  // namespace orvistar
