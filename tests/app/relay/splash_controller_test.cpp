// The older splash: the bot roster into the shared match state and the
// relay client's pictures, the bar filled a unit a frame, and the way on to
// sign-in or Home.
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/backend/progress_bar.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/splash_controller.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::Prefs;
using engine::http::Reply;

// One bot for each outcome: Ravi's picture loads, Meera has no photo field, and Kabir's address
// answers 404 in the fixture.
constexpr const char* kBots = R"({"bots":[{"username":"Ravi","photo":"http://img.test/ravi.png","playerid":"b-1"},)"
                              R"({"username":"Meera","playerid":"b-2"},)"
                              R"({"username":"Kabir","photo":"http://img.test/kabir.png","playerid":"b-3"}]})";

// Encodes a real 4 by 4 image, because the loaded bytes have to decode into a sprite. The string
// is built from a range, so zero bytes inside the PNG do not cut it short.
std::string Png() {
    engine::Texture picture(4, 4);
    auto bytes = engine::EncodeToPNG(picture);
    return std::string(bytes.begin(), bytes.end());
}

// The harness is the first member, so it is built before the constructor body uses it and
// destroyed after the log capture and the picture.
class OlderSplash : public ::testing::Test {
protected:
    OlderSplash() {
        // The scenes do nothing; they are registered so that the splash has something to load and
        // the active scene's name can be checked.
        h.engine().RegisterScene("Authentication", [] {});
        h.engine().RegisterScene("Home", [] {});
        h.http().Route("GET", "http://img.test/ravi.png", Reply::Ok(Png()));
        h.http().Route("GET", "http://img.test/kabir.png", Reply::Status(404));
        defaultPicture = engine::Sprite::FromTexture(std::make_shared<engine::Texture>(2, 2));
        // The roster of an earlier load, which a failed one must keep.
        auto& game = GameManager::Instance();
        game.botsName = {"Old"};
        game.botid = {"b-0"};
    }

    PlayFabManager* MakeRelayClient() {
        auto* relay = engine::GameObject::Create("PlayFabManager")->AddComponent<PlayFabManager>();
        // One default picture stands in the list beforehand; loading the roster must extend it to
        // one entry per bot.
        relay->avatarSprites = {defaultPicture};
        return relay;
    }

    SplashController* StartSplash() {
        auto* bar = engine::CreateUiObject("ProgressBar")->AddComponent<ProgressBar>();
        auto* splash = engine::GameObject::Create("Splash")->AddComponent<SplashController>();
        // The bar is linked by hand before the next frame runs, and so before the splash begins to
        // fill it.
        splash->progressBar = bar;
        return splash;
    }

    testsupport::Harness h;
    engine::LogCapture log;
    std::shared_ptr<engine::Sprite> defaultPicture;
};

TEST_F(OlderSplash, TheRosterFillsNamesIdsAndPicturesAndFailedPicturesKeepTheDefault) {
    h.http().Route("POST", "/api/player/getbots", Reply::Ok(kBots));
    auto* relay = MakeRelayClient();
    StartSplash();
    h.RunFor(0.5);

    auto& game = GameManager::Instance();
    // The lists run in parallel by index, so Meera's incomplete entry keeps its place with an
    // empty name and no id. Dropping it would move Kabir from index 2 to 1 and pair him with the
    // wrong picture.
    EXPECT_EQ(game.botsName, (std::vector<OptionalText>{"Ravi", "", "Kabir"}));
    EXPECT_EQ(game.botid, (std::vector<OptionalText>{"b-1", std::nullopt, "b-3"}));
    // Here the empty text marks the incomplete bot, and entries that had a photo address hold no
    // value, even Kabir's, whose download failed.
    EXPECT_EQ(game.botsImage, (std::vector<OptionalText>{std::nullopt, "", std::nullopt}));
    ASSERT_EQ(relay->avatarSprites.size(), 3u);
    ASSERT_TRUE(relay->avatarSprites[0]);
    // Only index 0 gets a picture of its own; indexes 1 and 2 share the default sprite object, so
    // comparing pointers is enough.
    EXPECT_NE(relay->avatarSprites[0], defaultPicture);
    EXPECT_EQ(relay->avatarSprites[0]->pivot.x, 0);
    EXPECT_EQ(relay->avatarSprites[0]->pivot.y, 0);
    EXPECT_EQ(relay->avatarSprites[1], defaultPicture);
    EXPECT_EQ(relay->avatarSprites[2], defaultPicture);
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Bot at index 1 is missing username or photo."));
    EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "Failed to load image for bot at index 2."));
    auto sent = h.http().RequestsTo("/api/player/getbots");
    ASSERT_EQ(sent.size(), 1u);
    // The request is a form post with no fields; hasForm tells that apart from a request without a
    // form.
    EXPECT_TRUE(sent[0].hasForm && sent[0].form.empty());
}

TEST_F(OlderSplash, WithoutTheRelayClientOrAReadableReplyTheEarlierRosterStays) {
    struct Case {
        const char* what;
        Reply reply;
        bool relayClient;
    } cases[] = {
        {"no relay client", Reply::Ok(kBots), false},
        {"a failed request", Reply::Status(500), true},
        {"a reply that is not JSON", Reply::Ok("<html>"), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        h.http().Route("POST", "/api/player/getbots", c.reply);
        // The first row has a good reply and still changes nothing, because the roster is not
        // taken over without a relay client. The other two have the client and fail on the reply.
        PlayFabManager* relay = c.relayClient ? MakeRelayClient() : nullptr;
        auto* splash = StartSplash();
        h.RunFor(0.5);
        EXPECT_EQ(GameManager::Instance().botsName, (std::vector<OptionalText>{"Old"}));
        EXPECT_EQ(GameManager::Instance().botid, (std::vector<OptionalText>{"b-0"}));
        if (relay) {
            EXPECT_EQ(relay->avatarSprites, (std::vector<std::shared_ptr<engine::Sprite>>{defaultPicture}));
            engine::Destroy(relay->gameObject());
        }
        engine::Destroy(splash->gameObject());
        // Runs a frame after the Destroy calls, so the next row does not start with this row's
        // splash or relay client still in the scene.
        h.Step();
    }
    // The capture spans the three rows, so one error among them satisfies this check.
    EXPECT_TRUE(log.Contains(engine::LogLevel::Error,
                             "StaticGameVariablesController not found on StaticGameVariablesContainer."));
}

TEST_F(OlderSplash, AnEmptyRosterKeepsTheDefaultPicture) {
    // Valid JSON without a bots field counts as an empty roster, not as a failure: the earlier
    // names are cleared, while the picture list keeps its default.
    h.http().Route("POST", "/api/player/getbots", Reply::Ok(R"({"status":true})"));
    auto* relay = MakeRelayClient();
    StartSplash();
    h.RunFor(0.5);
    EXPECT_TRUE(GameManager::Instance().botsName.empty());
    EXPECT_EQ(relay->avatarSprites, (std::vector<std::shared_ptr<engine::Sprite>>{defaultPicture}));
}

TEST_F(OlderSplash, WithoutTheAutoLoginFlagTheBarFillsAndSignInFollowsAfterThreeSeconds) {
    h.http().Route("POST", "/api/player/getbots", Reply::Ok(kBots));
    // A stored PID is not enough to skip sign-in; without the flag set in the next test the splash
    // leads to Authentication.
    Prefs::SetString("PID", "42");
    auto* splash = StartSplash();
    engine::Ref<ProgressBar> bar = splash->progressBar;
    h.Frames(50);
    // Fifty frames give 49, as one of them adds nothing to the bar.
    EXPECT_FLOAT_EQ(bar->BarValue(), 49);
    h.RunFor(2.0);
    // The bar stops at 100 and the splash still waits, so a full bar is not what triggers the
    // scene change.
    EXPECT_FLOAT_EQ(bar->BarValue(), 100);
    EXPECT_NE(h.engine().activeScene().name(), "Authentication");
    h.RunFor(0.5);
    EXPECT_EQ(h.engine().activeScene().name(), "Authentication");
}

TEST_F(OlderSplash, TheAutoLoginFlagLeadsHomeWithTheStoredName) {
    h.http().Route("POST", "/api/player/getbots", Reply::Ok(kBots));
    Prefs::SetString("PID", "42");
    Prefs::SetString("valmora", "yes");
    Prefs::SetString("g_name", "Asha");
    StartSplash();
    h.RunFor(1.2);
    // The name is copied from g_name to N while the splash is still running, before the check for
    // Home.
    EXPECT_EQ(Prefs::GetString("N"), "Asha");
    // Home is active by 2.7 seconds in all, sooner than the three seconds that the sign-in path
    // takes.
    h.RunFor(1.5);
    EXPECT_TRUE(log.Contains("yesaa"));
    EXPECT_EQ(h.engine().activeScene().name(), "Home");
}

}  // namespace
}  // namespace orvistar
