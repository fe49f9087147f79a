// The password reset of the profile area: the masked address, the JSON
// escaping, the popup made from Home's insufficient-balance popup, the
// request and each way it can end, and a screenshot of the confirmation.
#include "app/backend/profile_reset_password_button.h"

#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "app/backend/auth_session.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/frame/frame.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/canvas.h"
#include "engine/ui/event_data.h"
#include "engine/ui/rect_transform.h"
#include "tests/support/harness.h"
#include "tests/support/screenshots.h"

namespace orvistar {
namespace {

using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::LogCapture;
using engine::LogLevel;
using engine::Prefs;
using engine::Text;
using engine::http::Reply;
using Reset = ProfileResetPasswordButton;

constexpr const char* kPath = "/api/auth/player/forgot-password";

TEST(PasswordResetMask, KeepsTheFirstAndLastLetterOfTheLocalPart) {
    const struct {
        const char* email;
        const char* shown;
    } cases[] = {
        {"", ""},
        {"no-at-sign", "***"},
        {"@x.io", "***@x.io"},
        {"a@x.io", "***@x.io"},
        {"ab@x.io", "a***@x.io"},
        {"abc@x.io", "a*c@x.io"},
        {"abcdef@x.io", "a****f@x.io"},
        {"abcdefghij@x.io", "a****j@x.io"},
        {"ab@c@x.io", "a***@c@x.io"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reset::MaskEmail(c.email), c.shown) << c.email;
}

TEST(PasswordResetEscape, EveryQuoteBackslashAndControlCharacterIsEscaped) {
    const struct {
        // A std::string because one case holds a nul: built with its length of 5 it keeps the "x"
        // after the nul, where a C string would end at "nul".
        std::string in;
        std::string out;
    } cases[] = {
        {"", ""},
        {"plain@x.io", "plain@x.io"},
        {"a\"b@x.io", "a\\\"b@x.io"},
        {"a\\b@x.io", "a\\\\b@x.io"},
        {"a\nb\rc", "a\\nb\\rc"},
        {"tab\there", "tab\\there"},
        {std::string("nul\0x", 5), "nul\\u0000x"},
        {"bell\x07", "bell\\u0007"},
        {"\xC3\xA9t\xC3\xA9@x.io", "\xC3\xA9t\xC3\xA9@x.io"},
    };
    for (const auto& c : cases) EXPECT_EQ(Reset::EscapeJson(c.in), c.out) << c.in;
}

// What Home holds: a profile area with a panel, the log-out button and the
// insufficient-balance popup with its title, body and one button. Built in
// the current runtime.
struct HomeLike {
    HomeLike() {
        canvas = engine::CreateUiObject("Canvas");
        canvas->AddComponent<engine::Canvas>();
        canvas->AddComponent<engine::CanvasScaler>();
        profile = engine::CreateUiObject("Profile", canvas);
        kit::Stretch(profile);
        panel = engine::CreateUiObject("Panel", profile);
        kit::Stretch(panel);
        panel->AddComponent<engine::Image>()->color = Color{0.1f, 0.1f, 0.2f, 1};

        // The button whose look is copied: its label's font, Baloo.ttf, is expected again on the
        // reset button. It gets no sprite, which leads to the plain green fill that the style test
        // expects.
        GameObject* logout = engine::CreateUiObject("LogoutBtn", canvas);
        logout->AddComponent<engine::Image>()->pixelsPerUnitMultiplier = 2.5f;
        engine::CreateUiObject("Label", logout)->AddComponent<Text>()->SetFont("Baloo.ttf");

        popupTemplate = engine::CreateUiObject("Popup", canvas);
        kit::Stretch(popupTemplate);
        popupTemplate->AddComponent<engine::Image>()->color = Color{0, 0, 0, 0.6f};
        GameObject* body = engine::CreateUiObject("Body", popupTemplate);
        engine::GetRectTransform(body)->SetSizeDelta({700, 420});
        body->AddComponent<engine::Image>()->color = Color{0.12f, 0.2f, 0.36f, 1};
        engine::CreateUiObject("TitleTextDialog (1)", body)->AddComponent<Text>()->SetText("Insufficient Balance");
        engine::CreateUiObject("TextDialog", body)->AddComponent<Text>()->SetText("Add funds to join this match.");
        buttons = engine::CreateUiObject("Buttons", body);
        engine::GetRectTransform(buttons)->SetSizeDelta({700, 100});
        GameObject* ok = engine::CreateUiObject("Button", buttons);
        ok->AddComponent<engine::Image>()->color = Color{0.85f, 0.67f, 0.21f, 1};
        templateButton = ok->AddComponent<Button>();
        engine::CreateUiObject("Text", ok)->AddComponent<Text>()->SetText("OK");
        // The listener captures a copy of the object pointer and not this. The objects live in the
        // harness's runtime, while a HomeLike declared after the harness is destroyed before it.
        GameObject* popupObject = popupTemplate;
        templateButton->onClick.AddListener([popupObject] { popupObject->SetActive(false); });
        // Hidden as at rest; the confirm test checks that making and showing the reset popup does
        // not change this.
        popupTemplate->SetActive(false);
    }
    // Signed in with the given e-mail address.
    static void SignIn(const char* email) {
        // The JWT is what makes the stored address count: without one, the address test below gets
        // no address at all, even though g_email is filled.
        Prefs::SetString("JWT", "jwt-abc");
        Prefs::SetString("PID", "1042");
        Prefs::SetString("g_email", email);
    }
    // Attached as Home attaches it, and started.
    Reset* Attach(testsupport::Harness& h) {
        Reset::EnsureAttached(profile);
        // The reset button is made by the time this step ends, and the tests read resetButton
        // straight after Attach.
        h.Step();
        return profile->GetComponent<Reset>();
    }

    GameObject* canvas = nullptr;
    GameObject* profile = nullptr;
    GameObject* panel = nullptr;
    GameObject* popupTemplate = nullptr;
    GameObject* buttons = nullptr;
    Button* templateButton = nullptr;
};

void Tap(Button* button) {
    // A failed ASSERT in a helper leaves only the helper, so the calling test goes on after a null
    // button, with a failure recorded and no click sent.
    ASSERT_NE(button, nullptr);
    engine::PointerEventData tap;
    button->OnPointerClick(tap);
}
// An empty reference counts as not shown. Asking for activeInHierarchy rather than the button's
// own flag also makes it false once a parent, such as the popup, is hidden.
bool Shown(const engine::Ref<Button>& b) { return b && b->gameObject()->activeInHierarchy(); }

class PasswordReset : public ::testing::Test {
protected:
    Reset* Attach() { return home.Attach(h); }

    // The harness must stay declared before home: members are built in order, and HomeLike's
    // constructor already creates objects in the harness's runtime.
    testsupport::Harness h;
    HomeLike home;
    // References to home's pointers, so the tests can use the short names and still see home's
    // current values. They bind to members of home and so have to follow it.
    GameObject*& canvas = home.canvas;
    GameObject*& profile = home.profile;
    GameObject*& panel = home.panel;
    GameObject*& popupTemplate = home.popupTemplate;
    GameObject*& buttons = home.buttons;
    Button*& templateButton = home.templateButton;
};

TEST_F(PasswordReset, TheButtonSitsOnTheProfilePanelInTheLogOutButtonsStyle) {
    Reset* reset = Attach();
    ASSERT_NE(reset, nullptr);
    // Attaching a second time must find the existing component; the count of one below shows that
    // no second one was added.
    Reset::EnsureAttached(profile);
    EXPECT_EQ(profile->GetComponents<Reset>().size(), 1u);
    ASSERT_TRUE(reset->resetButton);
    GameObject* button = reset->resetButton->gameObject();
    EXPECT_EQ(button->name(), "ResetPasswordButton");
    EXPECT_EQ(button->parent(), panel);
    auto* rect = engine::GetRectTransform(button);
    EXPECT_EQ(rect->sizeDelta(), (engine::Vector2{913, 150}));
    EXPECT_EQ(rect->anchoredPosition(), (engine::Vector2{0, -520}));
    auto* label = button->GetComponentInChildren<Text>();
    EXPECT_EQ(label->text(), "Reset Password");
    EXPECT_EQ(label->font(), "Baloo.ttf");
    // With the label out of the raycast, a press on the words lands on the button's own image.
    EXPECT_FALSE(label->raycastTarget);
    // The log-out button has no sprite and "Rectangle 3030" is not loaded: a plain green.
    EXPECT_EQ(button->GetComponent<engine::Image>()->color, (Color{0.055f, 0.32f, 0.17f, 1}));
}

TEST_F(PasswordReset, ConfirmSendsTheEscapedAddressAndShowsTheResult) {
    HomeLike::SignIn("  ann\"a\\b@mail.test ");
    // The half-second delay keeps the request open while the checks after the confirm tap look at
    // the sending state; the later run of 1 s outlasts it.
    h.http().Route("POST", kPath, Reply::Ok(R"({"status":true})").After(0.5));
    Reset* reset = Attach();
    Tap(reset->resetButton.get());
    ASSERT_TRUE(reset->popup);
    EXPECT_EQ(reset->popup->name(), "ResetPasswordPopup");
    EXPECT_TRUE(reset->popup->activeInHierarchy());
    EXPECT_EQ(reset->popup->parent(), canvas);
    // The last child of the canvas is drawn over its siblings, so the popup covers the rest of the
    // screen.
    EXPECT_EQ(reset->popup->siblingIndex(), canvas->childCount() - 1);
    EXPECT_EQ(reset->titleText->text(), "Reset Password via Email");
    EXPECT_EQ(reset->bodyText->text(), "Send a password reset link to\na****b@mail.test?");
    EXPECT_TRUE(Shown(reset->cancelButton));
    EXPECT_TRUE(Shown(reset->confirmButton));
    EXPECT_FALSE(Shown(reset->okButton));
    EXPECT_EQ(reset->confirmButton->GetComponentInChildren<Text>(true)->text(), "CONFIRM");
    // The template itself is left as it was.
    EXPECT_FALSE(popupTemplate->activeSelf());
    EXPECT_EQ(popupTemplate->FindChild("Body/TitleTextDialog (1)")->GetComponent<Text>()->text(),
              "Insufficient Balance");
    // The template's row still has its single button, so the cancel and confirm buttons were not
    // added to the template.
    EXPECT_EQ(buttons->childCount(), 1);

    Tap(reset->confirmButton.get());
    EXPECT_TRUE(reset->requestInFlight);
    EXPECT_EQ(reset->bodyText->text(), "Sending password reset link...");
    EXPECT_FALSE(Shown(reset->cancelButton) || Shown(reset->confirmButton) || Shown(reset->okButton));
    // While it runs, nothing starts again and the popup stays.
    Tap(reset->resetButton.get());
    reset->ClosePopup();
    // Called directly, as the confirm button is hidden by now. That a second request is held back
    // shows in the single POST counted below.
    reset->OnConfirmClicked();
    EXPECT_TRUE(reset->popup->activeSelf());
    h.RunFor(1);
    ASSERT_EQ(h.http().Count("POST", kPath), 1);

    const auto sent = h.http().Last();
    EXPECT_EQ(sent.body, R"({"email":"ann\"a\\b@mail.test"})");
    EXPECT_EQ(sent.contentType, "application/json");
    EXPECT_EQ(sent.timeoutSeconds, 15);
    // SignIn stored a JWT, yet the request goes out without it: the address in the body is all
    // that names the player.
    EXPECT_EQ(sent.Header("Authorization"), "");
    EXPECT_FALSE(reset->requestInFlight);
    EXPECT_EQ(reset->bodyText->text(), "Password reset link sent to a****b@mail.test.");
    EXPECT_TRUE(Shown(reset->okButton));
    EXPECT_FALSE(Shown(reset->cancelButton));
    Tap(reset->okButton.get());
    EXPECT_FALSE(reset->popup->activeSelf());
}

TEST(PasswordResetRequest, EachWayItEndsShowsWhatHappened) {
    const struct {
        const char* what;
        Reply reply;
        const char* shown;  // empty: "Request failed (HTTP 0): " and the transport's error
        bool warned;
    } cases[] = {
        {"the back-end's own words", Reply::Ok(R"({"message":"Check your inbox"})"), "Check your inbox", false},
        {"a reply that is not JSON", Reply::Ok("sent"), "Password reset link sent to b**b@x.io.", false},
        {"a refusal with a message", Reply::Status(422, R"({"message":"Unknown address"})"), "Unknown address", true},
        {"a refusal without one", Reply::Status(500, "oops"), "Request failed (HTTP 500): ", true},
        {"no connection", Reply::ConnectionFailure("Cannot connect to destination host"),
         "Request failed (HTTP 0): Cannot connect to destination host", true},
        {"no reply within 15 s", Reply::Never(), "", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A harness for each case, built before the HomeLike that fills it, so that no stored
        // value, route or popup carries over from the case before.
        testsupport::Harness run;
        HomeLike home;
        HomeLike::SignIn("bobb@x.io");
        run.http().Route("POST", kPath, c.reply);
        LogCapture log;
        Reset* reset = home.Attach(run);
        reset->OnResetPasswordClicked();
        reset->OnConfirmClicked();
        // Longer than the request's 15 s timeout, so that the case without any reply has ended
        // too.
        run.RunFor(16);
        EXPECT_FALSE(reset->requestInFlight);
        EXPECT_EQ(reset->titleText->text(), "Reset Password via Email");
        const std::string body = reset->bodyText->text();
        // Only the beginning is compared, which lets a case leave out the changing end of a
        // message. For the empty entry, "Request failed (HTTP 0): " is itself 25 characters long,
        // so a size above 25 means that an error text follows it.
        if (*c.shown)
            EXPECT_EQ(body.substr(0, std::string(c.shown).size()), c.shown) << body;
        else
            EXPECT_TRUE(body.starts_with("Request failed (HTTP 0): ") && body.size() > 25) << body;
        // The warning follows the HTTP outcome and not the reply's format: "sent" is no JSON, but
        // it came with a success status and is treated as a sent link without a warning.
        EXPECT_EQ(log.Contains(LogLevel::Warning, "[PASSWORD RESET] HTTP "), c.warned);
    }
}

// g_email comes first and useremail is used when g_email is blank after trimming, as with the
// three spaces in the second case. Both count only while a JWT is stored; PID is set in each case,
// so it cannot be what tells the signed-out case apart.
TEST(PasswordResetAddress, OnlyASignedInPlayersOwnAddressIsOffered) {
    const struct {
        const char* what;
        const char* jwt;
        const char* gEmail;
        const char* userEmail;
        const char* body;
    } cases[] = {
        {"the sign-in address", "jwt", "carol@x.io", "", "Send a password reset link to\nc***l@x.io?"},
        {"blank: the account address", "jwt", "   ", "dave@x.io", "Send a password reset link to\nd**e@x.io?"},
        {"none stored", "jwt", "", "", "No registered email address was found for this account."},
        {"signed out, the last player's address kept", "", "carol@x.io", "carol@x.io",
         "No registered email address was found for this account."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::Harness run;
        HomeLike home;
        // For the signed-out case the key is left missing rather than stored as an empty string.
        if (*c.jwt) Prefs::SetString("JWT", c.jwt);
        Prefs::SetString("PID", "1042");
        Prefs::SetString("g_email", c.gEmail);
        Prefs::SetString("useremail", c.userEmail);
        Reset* reset = home.Attach(run);
        reset->OnResetPasswordClicked();
        EXPECT_EQ(reset->bodyText->text(), c.body);
        // Taken from the expected text, so that one column of the table decides the title, the
        // visible button and the number of requests.
        const bool none = std::string(c.body).starts_with("No registered");
        EXPECT_EQ(reset->titleText->text(), none ? "Reset Password" : "Reset Password via Email");
        EXPECT_EQ(Shown(reset->okButton), none);
        EXPECT_EQ(Shown(reset->confirmButton), !none);
        // Confirming is tried even where only OK is shown: without an address it must not send
        // anything. No route is set for the path, since only the number of requests is checked.
        reset->OnConfirmClicked();
        run.RunFor(1);
        EXPECT_EQ(run.http().Count("POST", kPath), none ? 0 : 1);
    }
}

TEST_F(PasswordReset, WithoutAUsableTemplateTheActionDoesNothing) {
    HomeLike::SignIn("erin@x.io");
    Reset* reset = Attach();
    {
        // The block ends this capture before the next one starts, so each warning is looked for in
        // the log of its own attempt.
        LogCapture log;
        // Removed at once and not at the end of the frame, so the button is already gone when the
        // handler looks for it.
        engine::DestroyImmediate(templateButton->gameObject());
        reset->OnResetPasswordClicked();
        EXPECT_FALSE(reset->popup);
        EXPECT_TRUE(log.Contains(LogLevel::Warning, "[PASSWORD RESET] Popup template has no Button child."));
        // A popup abandoned halfway must not stay behind. The step comes before the search so that
        // an object whose removal waits for the end of the frame is gone as well.
        h.Step();
        EXPECT_EQ(engine::GameObject::FindIncludingInactive("ResetPasswordPopup"), nullptr);
    }
    LogCapture log;
    // From here on popupTemplate and templateButton point at destroyed objects and must not be
    // used.
    engine::DestroyImmediate(popupTemplate);
    reset->OnResetPasswordClicked();
    EXPECT_FALSE(reset->popup);
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "[PASSWORD RESET] The insufficient-balance popup template"));
}

// A component that carries the interface and no code of its own; its type alone is enough for the
// reset component to leave out its button.
struct ProfileScreen : engine::Component, IProfileScreen {};

TEST_F(PasswordReset, TheProfileScreenGetsNoButtonOfItsOwn) {
    // Added before Attach, because that is when the button would be made.
    profile->AddComponent<ProfileScreen>();
    Reset* reset = Attach();
    EXPECT_FALSE(reset->resetButton);
    EXPECT_EQ(engine::GameObject::FindIncludingInactive("ResetPasswordButton"), nullptr);
}

// A tolerance of 0.05 is about 13 steps of 255 in each channel, enough for blending and rounding;
// alpha is not compared.
bool Near(Color a, Color b) {
    return std::fabs(a.r - b.r) < 0.05f && std::fabs(a.g - b.g) < 0.05f && std::fabs(a.b - b.b) < 0.05f;
}

TEST_F(PasswordReset, ScreenshotOfTheConfirmation) {
    engine::render::EnableFrameRendering(1080, 1920);
    HomeLike::SignIn("frank.jones@mail.test");
    Reset* reset = Attach();
    Tap(reset->resetButton.get());
    h.RunFor(0.3);
    auto frame = engine::render::RenderNow();
    ASSERT_TRUE(frame);
    // (540, 960) is the centre of the frame. The body is 420 high, so at one canvas unit to a
    // pixel it reaches 210 from the centre, and 170 is still inside it, away from the texts and
    // buttons.
    EXPECT_TRUE(Near(frame->GetPixelColor(540, 960 + 170), Color{0.12f, 0.2f, 0.36f, 1})) << "popup body";
    EXPECT_TRUE(Near(frame->GetPixelColor(400, 964), Color{0.85f, 0.67f, 0.21f, 1}))
        << "CANCEL, a pill in the template button's colour";
    std::string error;
    EXPECT_TRUE(engine::SavePNG(*frame, testsupport::ScreenshotDir() / "reset_password.png", &error)) << error;
    engine::render::DisableFrameRendering();
}

}  // namespace
}  // namespace orvistar
