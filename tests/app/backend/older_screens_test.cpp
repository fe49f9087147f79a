// The older update popup and the scene-switch button.
#include <string>

#include <gtest/gtest.h>

#include "app/backend/app_update_popup.h"
#include "app/backend/switch_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "platform/url_opener.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using engine::http::Reply;

// The version is pasted in without quotes, so the caller picks its JSON type: "\"2\"" gives a
// string and 0.9 a bare number. The link goes between quotes unescaped, so it must hold no quote
// or backslash.
std::string VersionJson(const std::string& version, const std::string& link = "https://orvistar.test/download") {
    return R"({"gameconfig":{"app_version":)" + version + R"(,"website_url":")" + link + R"("}})";
}

TEST(UpdatePopup, ShowsOnlyForANewerVersionAndItsButtonOpensTheDownloadPage) {
    struct Case {
        const char* what;
        engine::http::Reply reply;
        bool shown;
        // Part of a line the log must hold; null skips that check.
        const char* logged;
    } cases[] = {
        {"a newer major version", Reply::Ok(VersionJson("\"2\"")), true, "[update] server=2 local=1.0.0 update=True"},
        {"1.0.10 is newer than 1.0.9 and than 1.0.0", Reply::Ok(VersionJson("\"1.0.10\"")), true, "update=True"},
        {"the same version", Reply::Ok(VersionJson("\"1.0.0\"")), false, "update=False"},
        {"an older version", Reply::Ok(VersionJson("0.9")), false, "[update] server=0.9 local=1.0.0 update=False"},
        {"not a version", Reply::Ok(VersionJson("\"latest\"")), false, "[update] no usable version (server='latest'"},
        {"no gameconfig", Reply::Ok("{}"), false, "[update] no usable version (server=''"},
        {"a reply that is not JSON", Reply::Ok("<html>"), false, "[update] version check failed safely: "},
        {"a failed request", Reply::Status(502), false, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Harness h;
        engine::LogCapture log;
        auto* opener = platform::RecordingUrlOpener::Install();
        h.http().Route("GET", "/api/check/app/version", c.reply);
        auto* popupObject = engine::GameObject::Create("AppUpdatePopup");
        auto* popup = popupObject->AddComponent<AppUpdatePopup>();
        popup->button = engine::GameObject::Create("Download", popupObject)->AddComponent<engine::Button>();
        // Hidden before the first frame runs, so a popup found active later was shown by the
        // version check.
        popupObject->SetActive(false);
        auto* holder = engine::GameObject::Create("StaticGameVariablesController");
        holder->AddComponent<StaticGameVariablesController>()->appUpdatePopup = popup;
        h.RunFor(0.5);

        EXPECT_EQ(popupObject->activeSelf(), c.shown);
        if (c.logged) {
            EXPECT_TRUE(log.Contains(c.logged));
        }
        // Invoking onClick reaches the button even while the popup is hidden, so the zero count in
        // the other cases shows that no page opens unless a newer version was found.
        popup->button->onClick.Invoke();
        EXPECT_EQ(opener->opened.size(), c.shown ? 1u : 0u);
    }
}

TEST(UpdatePopup, ADownloadPageThatIsNotAWebAddressIsNeverOpened) {
    testsupport::Harness h;
    auto* opener = platform::RecordingUrlOpener::Install();
    // 9.0 is newer than the local 1.0.0, so the version alone would bring up the popup; what keeps
    // the opener empty is the intent: scheme of the link.
    h.http().Route("GET", "/api/check/app/version", Reply::Ok(VersionJson("\"9.0\"", "intent://install#Intent;end")));
    auto* popup = engine::GameObject::Create("AppUpdatePopup")->AddComponent<AppUpdatePopup>();
    popup->button = engine::GameObject::Create("Download")->AddComponent<engine::Button>();
    engine::GameObject::Create("Holder")->AddComponent<StaticGameVariablesController>()->appUpdatePopup = popup;
    h.RunFor(0.5);
    popup->button->onClick.Invoke();
    EXPECT_TRUE(opener->opened.empty());
}

TEST(SwitchSceneButton, FadesForASecondThenLoadsBuildIndexOneAndExitQuits) {
    testsupport::Harness h;
    h.engine().RegisterScene("First", [] {});
    // The order of registration matters: Second is registered after First and so sits at build
    // index 1, the scene the button loads.
    h.engine().RegisterScene("Second", [] {});
    h.LoadScene("First");
    // Stopped on purpose: the component has to bring the scale back to 1 in its first step.
    engine::Time::SetTimeScale(0);
    auto* button = engine::GameObject::Create("Play")->AddComponent<SwitchScene>();
    h.Step();
    EXPECT_EQ(engine::Time::timeScale(), 1);  // set when it starts
    button->SwitchToScene();
    // 0.9 s falls short of the one-second fade, so First is still active; the next 0.2 s makes 1.1
    // s and the load has happened.
    h.RunFor(0.9);
    EXPECT_EQ(h.engine().activeScene().name(), "First");
    h.RunFor(0.2);
    EXPECT_EQ(h.engine().activeScene().name(), "Second");

    // A new object in the second scene, since the scene that held the first button has been left.
    auto* exit = engine::GameObject::Create("Exit")->AddComponent<SwitchScene>();
    exit->ExitGame();
    EXPECT_TRUE(h.engine().quitRequested());
}

}  // namespace
}  // namespace orvistar
