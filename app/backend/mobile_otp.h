#pragma once
// The phone sign-in screen of scene "Authentication": the number panel, the
// code panel and the registration form, driven by one component.
//
// The screen detects the player's country (device, then the back-end's IP
// look-up), checks the typed number with the back-end, has the phone
// service send a one-time code, verifies the code the player types (or the
// device reads by itself), exchanges the identity token for the app's
// session, and registers new players. Every success ends in the session
// hand-over: tokens and player fields saved, push messaging synced, scene
// "Home" loaded. Messages go to the sign-in popup.
//
// mobile_otp.cpp holds the screen, the region and the code; the back-end
// requests are in mobile_otp_requests.cpp. Main thread: the phone service's
// callbacks are taken on the main thread before they touch the screen.
#include <functional>
#include <optional>
#include <string>

#include "app/backend/auth_popup.h"
#include "app/backend/timer_otp.h"
#include "app/countries/country_config.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/selectable.h"
#include "platform/phone_push_service.h"

namespace orvistar {

class MobileOTP : public engine::Component {
public:
    enum class AuthFlow { None = 0, PhoneLogin = 1, PhoneSignup = 2 };
    static const char* FlowName(AuthFlow flow);

    static constexpr std::string_view LegacySavedRegCountryKey = "reg_selected_country_iso";
    static constexpr int VerifyTimeoutMs = 60000;
    static constexpr int GeoTimeoutSeconds = 6;
    static constexpr std::string_view NetworkErrorMessage = "__NETWORK_ERROR__";
    static constexpr std::string_view UserExists = "User Already Exist !";
    static constexpr std::string_view UserMissing = "User Not Exist !";
    static constexpr std::string_view UserBanned = "User Banned";
    static constexpr std::string_view UserOtherDevice = "User Used Diffrent Device";

    // ---- objects set in the scene ----
    engine::Ref<engine::GameObject> MobilePanel, OTPPannel, UserinfoPanel;
    engine::Ref<engine::InputField> mobilenumber, otp;
    engine::Ref<engine::GameObject> verifyotp;
    engine::Ref<engine::GameObject> username;
    engine::Ref<engine::InputField> regEmailInput, regPhoneInput, regPasswordInput, regConfirmPasswordInput;
    engine::Ref<engine::InputField> regCountryInput;
    engine::Ref<engine::Toggle> regTermsToggle;
    engine::Ref<engine::Text> countryCodeText;
    engine::Ref<engine::GameObject> states;
    engine::Ref<engine::GameObject> LoadingWindow;
    engine::Ref<AuthPopup> authPopup;
    // The code panel's resend countdown; a new code waits for it.
    engine::Ref<TimerOTP> resendTimer;

    // ---- phone-authentication state ----
    platform::PhonePushService* auth = nullptr;
    platform::PhonePushService* provider = nullptr;
    bool firebaseReady = false;
    std::string verificationId;
    std::string verifiedOtpFirebaseToken;
    bool otpUserExists = false;
    bool otpVerifyRunning = false;
    AuthFlow currentFlow = AuthFlow::None;

    // ---- region state ----
    CountryConfig::RegionDetection lastRegion;
    std::string ipDetectedIso, ipDetectedSource;
    std::string apkCountryCode = "IN";
    std::string apkCountryName = "India";
    std::string apkCurrency = "INR";
    std::string apkPhoneDialCode = "+91";
    bool normalizingPhoneInput = false;

    // ---- button actions ----
    void GetOTP();
    void VerifyOTP();
    void OnClickRegister();
    void OpenTerms();
    void CloseAlert();

    void ShowAlert(const std::string& message, const std::string& title);
    void ApplyDetectedRegion();
    void OnRegPhoneChanged(const std::string& value);
    // False, and nothing written, when jwt or pid is empty.
    bool SaveSessionAndGoHome(const std::string& jwt, const std::string& pid, const std::string& uname,
                              const std::string& email, const std::string& countryCode, const std::string& country,
                              const std::string& currency, const std::string& refreshToken);

    // A get-code is under way: from the press to the service's answer.
    bool sendingCode() const { return sendRunning_; }

    void OnEnable() override;
    void Start() override;

    // ---- back-end requests (mobile_otp_requests.cpp) ----
    using UserCheckDone = std::function<void(std::string message, std::string playerId, std::string playerName)>;
    engine::Routine DetectCountryFromIpIfNeeded();
    engine::Routine CheckUserStatus(std::string phone, bool withCountry, UserCheckDone done);
    engine::Routine SendFirebaseToken(std::string token);
    engine::Routine RegisterCheckAndSendOtp(std::string name, std::string email, std::string phone,
                                            std::string password, std::string confirmPassword, std::string country);
    engine::Routine ProceedRegister();

private:
    engine::Routine AwaitServiceStart(engine::Task<platform::DependencyStatus> check);
    engine::Routine CheckUserAndContinue();
    void StartFirebasePhoneOtp(const std::string& digits);
    void EnsureAuthFlowBeforeVerify();
    engine::Routine VerifyOtpCoroutine();
    engine::Routine SignInWithPhoneCredentialCoroutine(platform::PhoneCredential credential);
    engine::Routine RegisterRoutine();
    bool registerRunning_ = false;
    // Signs in with the credential and fetches the identity token; "" after
    // a failure it has shown.
    struct Texts {
        const char* signInFaultDefault;
        const char* signInFaultLog;
        const char* noUser;
        const char* tokenFaultDefault;
        const char* tokenFaultLog;
    };
    engine::Routine SignInAndFetchToken(platform::PhoneCredential credential, Texts texts, std::string* token);
    engine::Routine ContinueWithToken(std::string token, bool showUnsetFlow);
    void SetLoading(bool shown);
    void EndSend();
    bool ServiceReady() const { return firebaseReady && auth && provider; }

    bool sendRunning_ = false;
    // The verification whose token already went to the back-end: a late
    // automatic verification of the same code runs nothing more.
    std::string exchangedVerificationId_;
};

}  // namespace orvistar
