// The phone sign-in screen. Sections: life cycle (enabling, start, the
// phone service's start), region, get code (user check, sending), the
// verification of a typed or device-read code, the registration form, the
// hand-over. The back-end requests are in mobile_otp_requests.cpp.
#include "app/backend/mobile_otp.h"

#include <memory>
#include <tuple>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "app/backend/fcm_push.h"
#include "app/backend/session_handover.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/main_thread.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"
#include "platform/web_view.h"

namespace orvistar {

using engine::Prefs;

namespace {

constexpr const char* kHomeScene = "Home";
constexpr const char* kTermsPage = "terms-condition";

std::string Trim(std::string_view text) { return std::string(engine::Trim(text)); }

// A field that is not set reads as empty text, so the checks further on treat it like one left
// blank.
std::string TextOf(const engine::Ref<engine::InputField>& input) { return input ? input->text() : std::string(); }

// Characters, not bytes, of UTF-8 text.
size_t CharacterCount(std::string_view text) {
    // In UTF-8 a byte of the form 10xxxxxx continues a character and is not counted. "é" is C3 A9:
    // C3 masked with C0 gives C0 and counts, A9 gives 80 and does not, so the result is 1.
    size_t n = 0;
    for (unsigned char c : text)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

// A service callback that may arrive on any thread, taken on the main
// thread (at once when it already is there), in the order received, and
// dropped once the screen is gone.
template <class... Args, class F>
std::function<void(Args...)> OnScreen(engine::Ref<MobileOTP> screen, F body) {
    // The runtime is taken now, while the callback is being built, so the thread that later
    // delivers the answer does not have to look it up.
    engine::Runtime* runtime = &engine::Runtime::Current();
    return [runtime, screen, body](Args... args) {
        // The arguments are moved into the closure, which may run long after the service's call
        // has returned.
        auto run = [screen, body, tuple = std::make_tuple(std::move(args)...)]() mutable {
            // Tested when the work runs, not when it is posted, because the screen can be
            // destroyed in between.
            if (!screen) return;
            std::apply([&](auto&... a) { body(*screen, std::move(a)...); }, tuple);
        };
        if (runtime->IsMainThread())
            run();
        else
            runtime->mainThread().Post(std::move(run));
    };
}

}  // namespace

const char* MobileOTP::FlowName(AuthFlow flow) {
    switch (flow) {
        case AuthFlow::None: return "None";
        case AuthFlow::PhoneLogin: return "PhoneLogin";
        case AuthFlow::PhoneSignup: return "PhoneSignup";
    }
    return "None";
}

void MobileOTP::ShowAlert(const std::string& message, const std::string& title) {
    ShowAuthMessage(authPopup.get(), message, title);
}

void MobileOTP::CloseAlert() {
    if (authPopup) authPopup->Hide();
}

void MobileOTP::SetLoading(bool shown) {
    if (LoadingWindow) LoadingWindow->SetActive(shown);
}

// ---- life cycle ----

void MobileOTP::OnEnable() {
    // While a verification id is held, the flow is kept, so hiding and showing the screen does not
    // forget whether the pending code is for a login or a sign-up.
    if (verificationId.empty()) currentFlow = AuthFlow::None;
    if (MobilePanel) MobilePanel->SetActive(true);
    if (OTPPannel) OTPPannel->SetActive(false);
    if (UserinfoPanel) UserinfoPanel->SetActive(false);
    // Both passwords, the login number and the code are wiped each time the screen is shown; the
    // name, email and registration number are not in this list.
    for (auto* input : {regPasswordInput.get(), regConfirmPasswordInput.get(), mobilenumber.get(), otp.get()})
        if (input) input->SetText("");
    if (regCountryInput) {
        regCountryInput->SetText(apkCountryName);
        regCountryInput->readOnly = true;
    }
    if (authPopup) authPopup->ResetPopup();
}

void MobileOTP::Start() {
    if (Prefs::HasKey(LegacySavedRegCountryKey)) Prefs::DeleteKey(LegacySavedRegCountryKey);
    if (regTermsToggle) regTermsToggle->SetIsOn(false);
    if (regPhoneInput) {
        regPhoneInput->keyboardType = engine::InputField::KeyboardType::PhonePad;
        // The listener holds a reference it can test instead of a bare this, so a change event
        // after the screen is gone does nothing.
        engine::Ref<MobileOTP> self(this);
        regPhoneInput->onValueChanged.AddListener(
            [self](std::string value) {
                if (self) self->OnRegPhoneChanged(value);
            },
            "OnRegPhoneChanged");
    }
    // The region is applied first, giving the form a country and dial code at once; the IP lookup
    // runs beside it as a routine.
    ApplyDetectedRegion();
    StartCoroutine(DetectCountryFromIpIfNeeded());

    StartCoroutine(AwaitServiceStart(platform::CurrentPhonePushService().CheckAndFixDependencies()));
}

// Prepares the members that sending and verifying depend on. A failed or cancelled check only
// logs: the screen stays usable, auth and provider are not set, and a code request is answered
// with "Firebase not ready yet".
engine::Routine MobileOTP::AwaitServiceStart(engine::Task<platform::DependencyStatus> check) {
    auto completed = [check] { return check.IsCompleted(); };
    co_await engine::WaitUntil(completed);
    if (!check.IsCompletedSuccessfully()) {
        engine::LogError("❌ Firebase not ready: " + (check.IsCanceled() ? std::string("cancelled") : check.Error()));
        co_return;
    }
    const auto status = check.Result();
    if (status != platform::DependencyStatus::Available) {
        engine::LogError("❌ Firebase not ready: " + std::string(platform::DependencyStatusName(status)));
        co_return;
    }
    auto& service = platform::CurrentPhonePushService();
    // Both pointers refer to the same service object, and firebaseReady is set last, after they
    // are valid.
    auth = &service;
    provider = &service;
    engine::Log("Firebase project: " + service.ProjectId() + ", app: " + service.AppName());
    engine::Log("✅ Firebase Initialized");
    firebaseReady = true;
}

// ---- region ----

void MobileOTP::ApplyDetectedRegion() {
    lastRegion = CountryConfig::DetectAnyRegion();
    std::string code = lastRegion.iso;
    std::string source = lastRegion.source;
    // An IP result wins over the device's own detection, but only if its code is a known country.
    // With "US" from the device and "IN" from the lookup, the code becomes "IN" and the source the
    // lookup's name, or "ip" if that is empty.
    if (CountryConfig::GetAny(ipDetectedIso)) {
        code = ipDetectedIso;
        source = ipDetectedSource.empty() ? "ip" : ipDetectedSource;
    }
    const Country* country = CountryConfig::GetAny(code);
    // An unknown code falls back to India. The pointer is used without a further test below, so
    // the "IN" entry must stay in the country table.
    if (!country) country = CountryConfig::Get("IN");
    // The source is kept along with the code because CheckUserAndContinue later compares it with
    // "default".
    lastRegion.iso = country->iso;
    lastRegion.source = source;
    apkCountryCode = country->iso;
    apkCountryName = country->name;
    apkCurrency = country->currency;
    apkPhoneDialCode = country->dialCode;

    if (regCountryInput) {
        regCountryInput->SetText(apkCountryName);
        regCountryInput->readOnly = true;
    }
    if (states) states->SetActive(false);
    if (countryCodeText) countryCodeText->SetText(apkPhoneDialCode);
    engine::Log("[Region] detected=" + lastRegion.iso + " via " + lastRegion.source + " sim=" + lastRegion.simIso +
                " tz=" + lastRegion.tzId + " locale=" + lastRegion.localeIso + " ip=" + ipDetectedIso);
}

void MobileOTP::OnRegPhoneChanged(const std::string& value) {
    // The flag stops this handler from answering the change that its own SetText makes below.
    if (normalizingPhoneInput || value.empty() || !regPhoneInput) return;
    std::string trimmed = Trim(value);
    // A number typed without an international prefix is left as it is, so the caret does not jump
    // during ordinary typing.
    if (!trimmed.starts_with("+") && !trimmed.starts_with("00")) return;
    normalizingPhoneInput = true;
    // Both spellings of the prefix become one before normalizing: "0091987" turns into "+91987".
    if (trimmed.starts_with("00")) trimmed.replace(0, 2, "+");
    const std::string digits = CountryConfig::NormalizePhone(trimmed, apkPhoneDialCode);
    regPhoneInput->SetText(digits);
    regPhoneInput->SetCaretPosition(static_cast<int>(digits.size()));
    normalizingPhoneInput = false;
}

// ---- get code ----

void MobileOTP::GetOTP() {
    // sendRunning_ covers the whole request, from this tap through the user check to the service's
    // answer or the timeout, so repeated taps send one request.
    if (sendRunning_) {
        engine::Log("Get code ignored: a code request is under way");
        return;
    }
    // The wait applies only when a code has been sent and its countdown still runs; a first
    // request passes straight through.
    if (!verificationId.empty() && resendTimer && resendTimer->IsCountingDown()) {
        ShowAlert("Please wait " + std::to_string(resendTimer->Timeer) + " s before asking for a new code.", "OTP");
        return;
    }
    sendRunning_ = true;
    StartCoroutine(CheckUserAndContinue());
}

// Ends a request on the paths where it is answered or refused. Cancelling the timer matters as
// much as the flag: a timer left from one request could go off during the next and report that one
// as failed.
void MobileOTP::EndSend() {
    sendRunning_ = false;
    CancelInvoke("CodeRequestTimeout");
}

engine::Routine MobileOTP::CheckUserAndContinue() {
    // Done again because the IP lookup may have finished since Start, which can change the dial
    // code and the valid length used just below.
    ApplyDetectedRegion();
    const std::string digits = CountryConfig::NormalizePhone(TextOf(mobilenumber), apkPhoneDialCode);
    if (!CountryConfig::IsValidPhoneLength(apkCountryCode, digits)) {
        ShowAlert("Enter valid number", "Login");
        EndSend();
        co_return;
    }

    // The answer is shared with the callback, so a late call still writes to live memory if this
    // routine has already been stopped.
    auto answer = std::make_shared<std::tuple<std::string, std::string, std::string>>();
    UserCheckDone record = [answer](std::string message, std::string id, std::string name) {
        *answer = {std::move(message), std::move(id), std::move(name)};
    };
    SetLoading(true);
    co_await CheckUserStatus(digits, true, record);
    // A number reported missing is looked up a second time with the flag off, unless the region
    // was only the default. The second answer replaces the first, so the branches below see the
    // last one.
    if (std::get<0>(*answer) == UserMissing && lastRegion.source != "default") {
        SetLoading(true);
        co_await CheckUserStatus(digits, false, record);
    }
    SetLoading(false);

    // The middle text has two uses: a user id, or the error to show when the message is
    // NetworkErrorMessage.
    const auto& [message, idOrError, name] = *answer;
    if (message == NetworkErrorMessage) {
        ShowAlert(idOrError, "Network Error");
    } else if (message == UserExists) {
        // otpUserExists is recorded beside the flow so that EnsureAuthFlowBeforeVerify can rebuild
        // the flow if it has been reset to None.
        currentFlow = AuthFlow::PhoneLogin;
        otpUserExists = true;
        StartFirebasePhoneOtp(digits);
        co_return;  // the service's answer ends the request
    } else if (message == UserMissing) {
        // A new player registers: the form opens with the number filled in.
        otpUserExists = false;
        // No code is sent on this path. It goes out later from the registration form, and the
        // request ends below so that the button works again.
        if (regPhoneInput) regPhoneInput->SetText(digits);
        if (UserinfoPanel) UserinfoPanel->SetActive(true);
        ShowAlert("No account found for this number. Please sign up to create an account.", "Signup");
    } else if (message == UserBanned || message == UserOtherDevice) {
        ShowAlert(message, "Blocked");
    } else {
        engine::Log("User check: " + message);
        ShowAlert(message, "Login");
    }
    EndSend();
}

void MobileOTP::StartFirebasePhoneOtp(const std::string& digits) {
    // The caller has already returned by the time a request normally ends, so this early exit must
    // end it here or the next tap would be ignored.
    if (!ServiceReady()) {
        ShowAlert("Firebase not ready yet", "OTP");
        EndSend();
        return;
    }
    SetLoading(true);
    engine::Ref<MobileOTP> self(this);
    platform::PhoneVerificationCallbacks callbacks;
    callbacks.codeSent = OnScreen<std::string, std::string>(self, [](MobileOTP& s, std::string id, std::string) {
        s.verificationId = std::move(id);
        s.SetLoading(false);
        engine::Log("OTP code sent");
        // Read before the panel is activated; afterwards it would be true for a first code as
        // well.
        const bool shown = s.OTPPannel && s.OTPPannel->activeSelf();
        if (s.OTPPannel) s.OTPPannel->SetActive(true);
        // A new code to the same panel starts its countdown again.
        if (shown && s.resendTimer) s.resendTimer->resendOTP();
        s.EndSend();
    });
    callbacks.verificationCompleted =
        OnScreen<platform::PhoneCredential>(self, [](MobileOTP& s, platform::PhoneCredential credential) {
            engine::Log("OTP auto verification completed");
            // A credential read by the device skips the typed code and goes into its own sign-in
            // routine.
            s.StartCoroutine(s.SignInWithPhoneCredentialCoroutine(std::move(credential)));
        });
    callbacks.verificationFailed = OnScreen<std::string>(self, [](MobileOTP& s, std::string error) {
        s.SetLoading(false);
        engine::Log("OTP Failed: " + error);
        s.ShowAlert(error, "OTP Failed");
        s.EndSend();
    });
    callbacks.codeAutoRetrievalTimeOut = OnScreen<std::string>(self, [](MobileOTP& s, std::string id) {
        // The id is stored again, so a code typed after the device gave up reading is still
        // checked against the current verification.
        s.verificationId = std::move(id);
        engine::Log("OTP auto retrieval timeout. verificationId retained.");
    });
    // Should the service never answer, the screen does not stay blocked.
    Invoke("CodeRequestTimeout", VerifyTimeoutMs / 1000.0 + 5, [this] {
        // The timer runs five seconds longer than the service's own limit, which lets the service
        // report first: a limit of 60000 ms would give 60 + 5 = 65 s. If an answer has come, the
        // flag is already clear and nothing is shown.
        if (!sendRunning_) return;
        SetLoading(false);
        sendRunning_ = false;
        ShowAlert("The code could not be sent. Please try again.", "OTP Failed");
    });
    // The call comes last because a callback on the main thread runs at once. An answer given
    // during the call then finds the timer already set and can cancel it.
    provider->VerifyPhoneNumber({apkPhoneDialCode + digits, VerifyTimeoutMs}, std::move(callbacks));
}

// ---- verification ----

void MobileOTP::EnsureAuthFlowBeforeVerify() {
    // An existing flow is left alone. If it is None, the last user check decides: a known user
    // gives PhoneLogin, otherwise PhoneSignup.
    if (currentFlow != AuthFlow::None) return;
    currentFlow = otpUserExists ? AuthFlow::PhoneLogin : AuthFlow::PhoneSignup;
    engine::Log(std::string("Recovered auth flow: ") + FlowName(currentFlow));
}

void MobileOTP::VerifyOTP() {
    if (otpVerifyRunning) return;
    StartCoroutine(VerifyOtpCoroutine());
}

// Exchanges a credential for a sign-in and that sign-in for an id token, showing an alert at
// whichever step fails. The token is written only on success, so the caller starts with an empty
// string and tests for one. Texts carries the wording that differs between a typed and a
// device-read code.
engine::Routine MobileOTP::SignInAndFetchToken(platform::PhoneCredential credential, Texts texts, std::string* token) {
    auto signIn = auth->SignInWithCredential(std::move(credential));
    auto signedIn = [signIn] { return signIn.IsCompleted(); };
    co_await engine::WaitUntil(signedIn);
    if (signIn.IsCanceled()) {
        engine::Log("OTP verification canceled");
        ShowAlert("OTP verification canceled", "OTP");
        co_return;
    }
    if (signIn.IsFaulted()) {
        // An error without text is replaced by the caller's default, so the alert is not blank.
        const std::string text = signIn.Error().empty() ? texts.signInFaultDefault : signIn.Error();
        engine::Log(texts.signInFaultLog + text);
        ShowAlert(text, "OTP Failed");
        co_return;
    }
    // The sign-in may complete without handing back a user; the service's current user is then
    // tried before giving up.
    std::optional<platform::PhoneUser> user = signIn.Result();
    if (!user) user = auth->CurrentUser();
    if (!user) {
        ShowAlert(texts.noUser, "OTP");
        co_return;
    }

    auto fetch = auth->GetIdToken(*user, true);
    auto fetched = [fetch] { return fetch.IsCompleted(); };
    co_await engine::WaitUntil(fetched);
    if (fetch.IsCanceled()) {
        engine::Log("Token fetch canceled");
        ShowAlert("Token fetch canceled", "OTP");
        co_return;
    }
    if (fetch.IsFaulted()) {
        const std::string text = fetch.Error().empty() ? texts.tokenFaultDefault : fetch.Error();
        engine::Log(texts.tokenFaultLog + text);
        ShowAlert(text, "OTP Failed");
        co_return;
    }
    *token = fetch.Result();
}

engine::Routine MobileOTP::ContinueWithToken(std::string token, bool showUnsetFlow) {
    // Kept in the member before branching: the login receives the token as an argument, while
    // ProceedRegister is called without one.
    verifiedOtpFirebaseToken = token;
    engine::Log("OTP verified successfully");
    switch (currentFlow) {
        case AuthFlow::PhoneSignup: co_await ProceedRegister(); break;
        case AuthFlow::PhoneLogin: co_await SendFirebaseToken(token); break;
        case AuthFlow::None:
            // A typed code reports a missing flow to the player; for a device-read code, which the
            // player did not submit, it ends silently.
            if (showUnsetFlow) ShowAlert("Auth flow is not set", "OTP");
            break;
    }
}

engine::Routine MobileOTP::VerifyOtpCoroutine() {
    EnsureAuthFlowBeforeVerify();
    engine::Log(std::string("VerifyOTP currentFlow = ") + FlowName(currentFlow));
    // These checks come before the running flag and the loading window are set, so each may simply
    // return with nothing to undo.
    if (!ServiceReady()) {
        ShowAlert("Firebase not ready yet", "OTP");
        co_return;
    }
    if (verificationId.empty()) {
        ShowAlert("verificationId is null", "OTP");
        co_return;
    }
    if (!otp) {
        ShowAlert("OTP input missing", "OTP");
        co_return;
    }
    const std::string code = Trim(otp->text());
    if (code.empty()) {
        ShowAlert("OTP is empty", "OTP");
        co_return;
    }
    // Counted after trimming, so " 123456 " passes as six while "12345" is refused without asking
    // the service.
    if (CharacterCount(code) != 6) {
        ShowAlert("Enter 6 digit OTP", "OTP");
        co_return;
    }

    // There is no wait between the start of this routine and this line, so a second tap cannot
    // slip in before the flag is up.
    otpVerifyRunning = true;
    SetLoading(true);
    engine::Button* verifyButton = verifyotp ? verifyotp->GetComponent<engine::Button>() : nullptr;
    if (verifyButton) verifyButton->SetInteractable(false);

    // A copy is needed because a service callback may replace verificationId during the waits
    // below, and the exchange must be recorded against the id actually used.
    const std::string id = verificationId;
    std::string token;
    co_await SignInAndFetchToken(auth->GetCredential(id, code),
                                 {"Unknown OTP verification error", "OTP verification failed: ",
                                  "User is null after OTP verify", "Unknown token fetch error", "Token fetch failed: "},
                                 &token);
    if (!token.empty()) {
        // Recorded before the follow-up request, so a device reading of the same code is turned
        // away even after otpVerifyRunning is cleared again.
        exchangedVerificationId_ = id;
        co_await ContinueWithToken(token, true);
    }

    otpVerifyRunning = false;
    SetLoading(false);
    // The button is looked up again because the pointer from before the waits may no longer be
    // valid. It is enabled after a failure too, so the player can correct the code.
    if (verifyotp)
        if (auto* button = verifyotp->GetComponent<engine::Button>()) button->SetInteractable(true);
}

engine::Routine MobileOTP::SignInWithPhoneCredentialCoroutine(platform::PhoneCredential credential) {
    // A credential without its own id is taken to belong to the verification held now. If both are
    // empty, only the running flag can make this routine skip.
    const std::string id = credential.verificationId.empty() ? verificationId : credential.verificationId;
    // A typed code being verified, or already exchanged, wins over the device's own reading.
    if (otpVerifyRunning || (!id.empty() && id == exchangedVerificationId_)) {
        engine::Log("OTP auto verification skipped: the code is already being verified");
        co_return;
    }
    otpVerifyRunning = true;
    SetLoading(true);
    std::string token;
    co_await SignInAndFetchToken(
        std::move(credential),
        {"Auto verification failed", "Auto OTP verification failed: ", "User is null after auto verification",
         "Token fetch failed", "Auto token fetch failed: "},
        &token);
    if (!token.empty()) {
        exchangedVerificationId_ = id;
        co_await ContinueWithToken(token, false);
    }
    otpVerifyRunning = false;
    SetLoading(false);
}

// ---- registration form ----

void MobileOTP::OnClickRegister() {
    // The flag goes up before the routine starts, so a double tap cannot submit the form twice.
    if (registerRunning_) return;
    registerRunning_ = true;
    StartCoroutine(RegisterRoutine());
}

engine::Routine MobileOTP::RegisterRoutine() {
    // Cleared however the routine ends, also when it is stopped.
    struct Running {
        bool& flag;
        ~Running() { flag = false; }
    } running{registerRunning_};
    // The validation below needs a country code and dial code, so the region is worked out here if
    // that has not happened yet.
    if (apkCountryCode.empty()) ApplyDetectedRegion();
    engine::InputField* nameInput = username ? username->GetComponent<engine::InputField>() : nullptr;
    const std::string name = nameInput ? Trim(nameInput->text()) : std::string();
    const std::string email = Trim(TextOf(regEmailInput));
    const std::string digits = CountryConfig::NormalizePhone(TextOf(regPhoneInput), apkPhoneDialCode);
    const std::string password = Trim(TextOf(regPasswordInput));
    const std::string confirm = Trim(TextOf(regConfirmPasswordInput));
    const std::string country = apkCountryName;

    const char* problem = nullptr;
    if (CharacterCount(name) < 3)
        problem = "Enter valid username";
    else if (email.empty() && digits.empty())
        problem = "Enter email or phone number";
    else if (!email.empty() && (email.find('@') == std::string::npos || email.find('.') == std::string::npos))
        problem = "Enter valid email address";
    else if (!digits.empty() && !CountryConfig::IsValidPhoneLength(apkCountryCode, digits))
        problem = "Enter valid phone number";
    else if (CharacterCount(password) < 6)
        problem = "Password must be at least 6 characters";
    else if (password != confirm)
        problem = "Password and confirm password do not match";
    else if (regTermsToggle && !regTermsToggle->isOn())
        problem = "Please accept the Terms & Conditions and confirm your age.";
    if (problem) {
        ShowAlert(problem, "Registration");
        co_return;
    }
    // An empty number stays empty instead of becoming a bare dial code.
    const std::string phone = digits.empty() ? std::string() : CountryConfig::ToE164(digits, apkPhoneDialCode);
    // Awaited rather than started separately, so registerRunning_ stays set until the check and
    // the sending have ended.
    co_await RegisterCheckAndSendOtp(name, email, phone, password, confirm, country);
}

void MobileOTP::OpenTerms() {
    auto& view = platform::CurrentWebView();
    // The page is requested before the view is shown.
    view.LoadUrl(api::JoinUrl(AppSettings::LegalPagesUrl(), kTermsPage));
    view.Show();
}

// ---- hand-over ----

bool MobileOTP::SaveSessionAndGoHome(const std::string& jwt, const std::string& pid, const std::string& uname,
                                     const std::string& email, const std::string& countryCode,
                                     const std::string& country, const std::string& currency,
                                     const std::string& refreshToken) {
    SessionCountry written;
    // The session must be written before the push sync and the scene change. If WriteSession
    // refuses it, neither follows and false is returned, leaving the player on this screen. The
    // region found here goes along as the second argument, and written brings back the country
    // values logged below.
    if (!WriteSession({jwt, pid, uname, email, countryCode, country, currency, refreshToken},
                      {apkCountryCode, apkCountryName, apkCurrency}, &written)) {
        engine::LogError("❌ Missing JWT or PID");
        return false;
    }
    engine::Log("[IND] Country Code: " + written.code);
    engine::Log("[IND] Country: " + written.name);
    engine::Log("[IND] Currency: " + written.currency);
    engine::Log("[IND] Phone Dial Code: " + apkPhoneDialCode);
    engine::Log("✅ JWT + PID + Username saved with IND session");
    FcmPush::SyncAfterLogin();
    engine::SceneManager::LoadScene(kHomeScene);
    return true;
}

}  // namespace orvistar
