#pragma once
// Scene "Authentication" on a fresh runtime: the scripted phone service,
// device facts that place the device in India by its time zone, a recording
// web view, and scene "Home" registered for the hand-over. Helpers type
// into the scene's fields and press its buttons by name.
#include <memory>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

#include "app/backend/auth_popup.h"
#include "app/backend/email_password_auth.h"
#include "app/backend/mobile_otp.h"
#include "app/backend/timer_otp.h"
#include "app/scenes/authentication_scene.h"
#include "app/scenes/home_scene.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "platform/device_facts.h"
#include "platform/scripted_phone_push_service.h"
#include "platform/web_view.h"
#include "tests/support/harness.h"

namespace orvistar::testing_auth {

using engine::http::Reply;

inline const std::string kExists = R"({"message":"User Already Exist !","playerid":"7","playername":"Asha"})";
inline const std::string kMissing = R"({"message":"User Not Exist !"})";
// The extra text lands inside the player object right after the username, so it must be empty or
// begin with a comma.
inline std::string SessionReply(std::string extraPlayer = R"(,"useremail":"asha@example.com")") {
    return R"({"status":true,"token":"jwt-asha","refresh_token":"refresh-asha","player":{"playerid":"7","username":"Asha")" +
           extraPlayer + "}}";
}

struct AuthFixture {
    AuthFixture() {
        service = platform::ScriptedPhonePushService::Install();
        auto facts = std::make_unique<platform::FixedDeviceFacts>();
        facts->timeZone = "Asia/Kolkata";
        // The plain pointer is taken before ownership moves away on the next line, so that tests
        // can still change the facts afterwards.
        devices = facts.get();
        platform::SetDeviceFacts(std::move(facts));
        web = platform::RecordingWebView::Install();
        RegisterAuthenticationScene(h.engine());
        RegisterHomeScene(h.engine());
    }

    // Loads the scene and lets the phone service start.
    void Load() {
        h.LoadScene(kAuthenticationScene);
        h.Frames(3);
        // The number screen is looked up among active objects, so it must be showing once the
        // scene has loaded. The other three are looked up with inactive objects included, as they
        // may start hidden.
        screen = engine::FindObjectOfType<MobileOTP>();
        email = engine::FindObjectOfType<EmailPasswordAuth>(true);
        popup = engine::FindObjectOfType<AuthPopup>(true);
        timer = engine::FindObjectOfType<TimerOTP>(true);
        // A failed ASSERT leaves Load alone; the calling test carries on.
        ASSERT_TRUE(screen && email && popup && timer);
        ASSERT_TRUE(screen->firebaseReady);
    }

    static engine::GameObject* Object(std::string_view name) {
        auto* go = engine::GameObject::FindIncludingInactive(name);
        EXPECT_NE(go, nullptr) << name;
        return go;
    }
    static void Type(std::string_view field, const std::string& text) {
        Object(field)->GetComponent<engine::InputField>()->SetText(text);
    }
    // Runs the click handlers directly instead of sending a tap, and hidden buttons are found too.
    // A press therefore does not prove that a player could reach the button; check Shown for that.
    static void Press(std::string_view button) { Object(button)->GetComponent<engine::Button>()->onClick.Invoke(); }
    static bool Shown(std::string_view name) { return Object(name)->activeInHierarchy(); }

    std::string PopupTitle() const { return popup->titleText->text(); }
    std::string PopupText() const { return popup->messageText->text(); }
    bool PopupShown() const { return popup->popupRoot->activeSelf(); }
    bool AtHome() { return h.engine().activeScene().name() == "Home"; }

    // Types a number, presses GET OTP and lets the back-end and service answer.
    void AskForCode(const std::string& number = "9876543210") {
        Type("MobileNumber", number);
        Press("GetOtp");
        // A few frames for the request, its reply and the phone service's answer to pass through,
        // one after another.
        h.Frames(5);
    }
    void EnterCode(const std::string& code = "123456") {
        // Steps no frames, unlike AskForCode, so the caller must run some before checking the
        // result.
        Type("Otp", code);
        Press("VerifyOtp");
    }
    int Count(std::string_view path) { return h.http().Count("POST", path); }
    void CloseAlert() { screen->CloseAlert(); }

    // Built before the constructor body runs, which needs its engine to register the scenes.
    testsupport::Harness h;
    engine::LogCapture log;
    platform::ScriptedPhonePushService* service = nullptr;
    platform::FixedDeviceFacts* devices = nullptr;
    platform::RecordingWebView* web = nullptr;
    MobileOTP* screen = nullptr;
    EmailPasswordAuth* email = nullptr;
    AuthPopup* popup = nullptr;
    TimerOTP* timer = nullptr;
};

}  // namespace orvistar::testing_auth
