/*
 * Builds the sign-in screen in code and registers that builder under the scene's name.
 * BuildAuthenticationScene makes the canvas and a fixed-size page, then hands one MobileOTP
 * component through the panel builders, which lay out their widgets and store them in its fields.
 * The e-mail panel carries its own component, EmailPasswordAuth. The loading window and the popup
 * come last and are shared by both components. MobileOTP sits on an object that stays inactive
 * until all of this is connected.
 */
#include "app/scenes/authentication_scene.h"

#include <memory>
#include <string>
#include <utility>

#include "app/backend/auth_popup.h"
#include "app/backend/email_password_auth.h"
#include "app/backend/mobile_otp.h"
#include "app/backend/timer_otp.h"
#include "app/uikit/builder_kit.h"
#include "app/uikit/palette.h"
#include "engine/core/runtime.h"
#include "engine/ui/canvas.h"
#include "engine/ui/dropdown.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/selectable.h"

namespace orvistar {

using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::InputField;
using engine::Text;
using engine::TextAnchor;

namespace {

// The page size doubles as the scaler's reference resolution, so the coordinates passed to Box
// below are in the same units.
constexpr auto kWidth = kit::kCanvasWidth;
constexpr auto kHeight = kit::kCanvasHeight;
constexpr auto kPanel = palette::kWindow;
using palette::kAction;
using palette::kBackground;
using palette::kConfirm;
using palette::kField;
using palette::kGold;
using palette::kHint;
using palette::kInk;
using palette::kShade;

using kit::Bind;
using kit::Box;
using kit::Fill;
using kit::Input;
using kit::Label;
using kit::Paint;
using kit::PaintRounded;
using kit::TextButton;

// At x 40 with a width of 880, a caption leaves 40 units on either side of the 960-wide panels.
Text* Caption(GameObject* parent, float y, std::string text, int size = 40) {
    return Label(Box("Caption", parent, 40, y, 880, 70), std::move(text), size, Color::white(), TextAnchor::MiddleLeft,
                 true);
}

// Fills the phone fields of MobileOTP. The three sign-in panels are spaced by hand: this one ends
// at 250 + 540 = 790 and the code panel starts at 830, so a change of height means moving the
// panels below.
void BuildNumberPanel(MobileOTP* screen, GameObject* page) {
    auto* panel = Box("MobilePanel", page, 60, 250, 960, 540);
    PaintRounded(panel, kPanel);
    Caption(panel, 20, "Sign in with your mobile number");

    auto* code = Box("CountryCode", panel, 40, 110, 180, 110);
    PaintRounded(code, kField);
    screen->countryCodeText = Label(Fill("Text", code), "+91", 40, kInk, TextAnchor::MiddleCenter, true);
    screen->mobilenumber = Input("MobileNumber", panel, 240, 110, 680, "Mobile number");
    screen->mobilenumber->keyboardType = InputField::KeyboardType::PhonePad;

    // The state list of older layouts; the detected region always hides it.
    auto* states = Box("States", panel, 40, 110, 180, 110);
    // The dropdown takes the same rectangle as the country-code box, so the two would overlap if
    // both were shown.
    states->AddComponent<engine::Dropdown>();
    states->SetActive(false);
    screen->states = states;

    Bind(TextButton("GetOtp", panel, 40, 260, 880, 120, "GET OTP", kAction, 40), screen, "GetOTP",
         [](auto& t) { t.GetOTP(); });
    Bind(TextButton("Terms", panel, 40, 410, 880, 90, "Terms & Conditions", kPanel, 34), screen, "OpenTerms",
         [](auto& t) { t.OpenTerms(); });
    screen->MobilePanel = panel;
}

// Builds the code entry and the resend row. The timer is returned as well as stored in the screen,
// so the scene's result can expose it.
TimerOTP* BuildCodePanel(MobileOTP* screen, GameObject* page) {
    auto* panel = Box("OTPPannel", page, 60, 830, 960, 470);
    PaintRounded(panel, kPanel);
    Caption(panel, 20, "Enter the 6-digit code we sent you");
    screen->otp = Input("Otp", panel, 40, 110, 880, "6-digit code");
    screen->otp->keyboardType = InputField::KeyboardType::NumberPad;

    auto* verify = TextButton("VerifyOtp", panel, 40, 250, 880, 120, "VERIFY", kConfirm, 40);
    Bind(verify, screen, "VerifyOTP", [](auto& t) { t.VerifyOTP(); });
    screen->verifyotp = verify->gameObject();

    auto* resend = Box("Resend", panel, 40, 390, 880, 70);
    // The timer lives on the row, not on the button, so hiding the button leaves the timer's own
    // object active.
    auto* timer = resend->AddComponent<TimerOTP>();
    timer->Timer = Label(Box("Timer", resend, 0, 0, 400, 70), "60 s", 36, kGold, TextAnchor::MiddleLeft, true);
    auto* again = TextButton("ResendButton", resend, 480, 0, 400, 70, "RESEND CODE", kAction, 32);
    // One click has two listeners: GetOTP, the same call the GET OTP button makes, and then the
    // timer's resendOTP. Dropping either leaves the request or the timer without its call.
    Bind(again, screen, "GetOTP", [](auto& t) { t.GetOTP(); });
    Bind(again, timer, "resendOTP", [](auto& t) { t.resendOTP(); });
    timer->resendButton = again->gameObject();
    again->gameObject()->SetActive(false);
    screen->resendTimer = timer;
    screen->OTPPannel = panel;
    return timer;
}

// The component sits on a panel that is already active. Its loadingWindow and authPopup are set
// later by BuildAuthenticationScene, so nothing that runs while it is being added can use them.
EmailPasswordAuth* BuildEmailPanel(GameObject* page) {
    auto* panel = Box("EmailPanel", page, 60, 1340, 960, 520);
    PaintRounded(panel, kPanel);
    Caption(panel, 20, "Or sign in with e-mail");
    auto* email = panel->AddComponent<EmailPasswordAuth>();
    email->emailInput = Input("Email", panel, 40, 110, 880, "E-mail address");
    email->emailInput->keyboardType = InputField::KeyboardType::EmailAddress;
    email->passwordInput = Input("Password", panel, 40, 240, 880, "Password", InputField::ContentType::Password);
    Bind(TextButton("Login", panel, 40, 380, 880, 110, "LOGIN", kAction, 40), email, "LoginWithEmail",
         [](auto& t) { t.LoginWithEmail(); });
    return email;
}

// Fills the page with the registration form and stores its inputs in MobileOTP. The form is still
// active on return, unlike the loading window and the popup, which their builders switch off.
void BuildRegistrationForm(MobileOTP* screen, GameObject* page) {
    auto* form = Fill("UserinfoPanel", page);
    Paint(form, kBackground, true);
    Label(Box("Title", form, 60, 60, 960, 100), "Create your account", 60, Color::white(), TextAnchor::MiddleCenter,
          true);

    // y runs down the form as each row adds its step: fields at 200, 340, 480, 620, 760 and 900,
    // the terms row at 1040, the buttons at 1190 and 1330. Moving a statement therefore moves its
    // row and those after it.
    float y = 200;
    constexpr float kStep = 140;
    auto* name = Input("Username", form, 100, y, 880, "Player name");
    // This field holds the input's object, while the other registration fields hold the InputField
    // itself.
    screen->username = name->gameObject();
    screen->regEmailInput = Input("RegEmail", form, 100, y += kStep, 880, "E-mail address");
    screen->regEmailInput->keyboardType = InputField::KeyboardType::EmailAddress;
    screen->regPhoneInput = Input("RegPhone", form, 100, y += kStep, 880, "Mobile number");
    screen->regPasswordInput =
        Input("RegPassword", form, 100, y += kStep, 880, "Password", InputField::ContentType::Password);
    screen->regConfirmPasswordInput =
        Input("RegConfirmPassword", form, 100, y += kStep, 880, "Password again", InputField::ContentType::Password);
    screen->regCountryInput = Input("RegCountry", form, 100, y += kStep, 880, "Country");

    auto* terms = Box("RegTerms", form, 100, y += kStep, 880, 110);
    // Centred by hand: (110 - 80) / 2 = 15 in the row, and the checkmark (80 - 50) / 2 = 15 in the
    // box.
    auto* box = Box("Box", terms, 0, 15, 80, 80);
    auto* boxImage = PaintRounded(box, kField, true);
    auto* check = Box("Checkmark", box, 15, 15, 50, 50);
    auto* checkImage = PaintRounded(check, kConfirm);
    auto* toggle = terms->AddComponent<engine::Toggle>();
    toggle->SetTargetGraphic(boxImage);
    toggle->SetGraphic(checkImage);
    Label(Box("Label", terms, 110, 0, 770, 110), "I accept the Terms & Conditions and confirm I am 18 or older", 32,
          Color::white(), TextAnchor::MiddleLeft);
    screen->regTermsToggle = toggle;

    Bind(TextButton("Register", form, 100, y += 150, 880, 120, "REGISTER", kConfirm, 40), screen, "OnClickRegister",
         [](auto& t) { t.OnClickRegister(); });
    Bind(TextButton("Terms", form, 100, y += 140, 880, 90, "Terms & Conditions", kBackground, 34), screen, "OpenTerms",
         [](auto& t) { t.OpenTerms(); });
    screen->UserinfoPanel = form;
}

// The component goes on the full-page root, so hiding popupRoot takes the shade and the window
// away together. The root is switched off only after the texts and the OK button are connected.
AuthPopup* BuildPopup(GameObject* page) {
    auto* root = Fill("AuthPopup", page);
    Paint(root, kShade, true);
    auto* body = Box("Body", root, (kWidth - 860) / 2, (kHeight - 520) / 2, 860, 520);
    PaintRounded(body, kPanel, true);
    auto* popup = root->AddComponent<AuthPopup>();
    popup->titleText =
        Label(Box("Title", body, 30, 30, 800, 80), "", 48, Color::white(), TextAnchor::MiddleCenter, true);
    popup->messageText = Label(Box("Message", body, 30, 130, 800, 220), "", 38);
    Bind(TextButton("Ok", body, 280, 380, 300, 100, "OK", kAction, 40), popup, "CloseAlert", [](auto& t) { t.Hide(); });
    popup->popupRoot = root;
    root->SetActive(false);
    return popup;
}

GameObject* BuildLoadingWindow(GameObject* page) {
    auto* loading = Fill("LoadingWindow", page);
    Paint(loading, kShade, true);
    Label(Box("Text", loading, 0, (kHeight - 100) / 2, kWidth, 100), "Please wait…", 48, Color::white(),
          TextAnchor::MiddleCenter, true);
    loading->SetActive(false);
    return loading;
}

}  // namespace

// Returned pointers refer to objects in the active scene; the struct does not own them.
AuthenticationSceneObjects BuildAuthenticationScene() {
    AuthenticationSceneObjects out;
    auto* canvas = engine::CreateUiObject("Canvas");
    canvas->AddComponent<engine::Canvas>();
    auto* scaler = canvas->AddComponent<engine::CanvasScaler>();
    scaler->SetUiScaleMode(engine::CanvasScaler::ScaleMode::ScaleWithScreenSize);
    scaler->SetReferenceResolution({kWidth, kHeight});
    // Expand keeps the canvas at least as large as the reference size in both directions, so the
    // fixed-size page fits whole on screens of other proportions.
    scaler->SetScreenMatchMode(engine::CanvasScaler::ScreenMatchMode::Expand);
    out.canvas = canvas;

    auto* page = engine::CreateUiObject("Page", canvas);
    engine::GetRectTransform(page)->SetSizeDelta({kWidth, kHeight});
    Paint(Fill("Background", page), kBackground);
    Label(Box("Title", page, 60, 70, 960, 110), "Orvistar", 80, kGold, TextAnchor::MiddleCenter, true);
    Label(Box("Subtitle", page, 60, 170, 960, 60), "Sign in to play", 40);

    // The screen's components are wired while their object is inactive, so
    // their first enabling already sees every part of the scene.
    auto* screenObject = engine::CreateUiObject("MobileOTP", page);
    screenObject->SetActive(false);
    auto* screen = screenObject->AddComponent<MobileOTP>();
    BuildNumberPanel(screen, page);
    out.timer = BuildCodePanel(screen, page);
    out.emailAuth = BuildEmailPanel(page);
    BuildRegistrationForm(screen, page);
    // Both sign-in components get this same window and popup, so whichever shows or hides one acts
    // on what the other sees.
    auto* loading = BuildLoadingWindow(page);
    auto* popup = BuildPopup(page);
    screen->LoadingWindow = loading;
    screen->authPopup = popup;
    out.emailAuth->loadingWindow = loading;
    out.emailAuth->authPopup = popup;
    screenObject->SetActive(true);

    out.mobileOtp = screen;
    out.popup = popup;
    return out;
}

// The builder's result is dropped here, as the scene keeps the objects.
void RegisterAuthenticationScene(engine::Engine& engine) {
    engine.RegisterScene(kAuthenticationScene, [] { BuildAuthenticationScene(); });
}

}  // namespace orvistar
