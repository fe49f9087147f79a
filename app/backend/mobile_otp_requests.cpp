// The phone sign-in screen's back-end requests: the region look-up by IP,
// the user check, the identity-token exchange, the registration check and
// the registration. None sends an authorization header; only the region
// look-up has a time-out.
#include "app/backend/mobile_otp.h"

#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/backend/session_handover.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "platform/device_facts.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;

namespace {

// The engine's trim hands back a view; copying it into a string lets the result outlive the text
// it was cut from.
std::string Trim(std::string_view text) { return std::string(engine::Trim(text)); }

// Leaves the field out of the form when the value is empty, so the back-end sees a missing key and
// not a blank one. Fields added directly, such as playername in ProceedRegister, are sent even
// when blank.
void AddIfNotEmpty(http::Request& request, const char* name, const std::string& value) {
    if (!value.empty()) request.AddField(name, value);
}

// The fields that close both registration requests, in their order.
void AddPasswordAndCountry(http::Request& request, const std::string& password, const std::string& confirm,
                           const std::string& country, const MobileOTP& screen) {
    request.AddField("password", password);
    request.AddField("confirm_password", confirm);
    request.AddField("country", country);
    request.AddField("country_code", screen.apkCountryCode);
    request.AddField("currency", screen.apkCurrency);
    request.AddField("region_source", screen.lastRegion.source);
}

}  // namespace

// Asks the back-end which country the caller's address belongs to and applies the answer to the
// screen. Every failure ends silently: a failed request, an empty body or a country the app does
// not know leaves the region as it was.
engine::Routine MobileOTP::DetectCountryFromIpIfNeeded() {
    auto request = api::WithTimeout(http::Request::Get(api::Url("api/auth/geo")), GeoTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply) || reply.body.empty()) co_return;
    auto parsed = json::Parse(reply.body);
    // Trimmed and put in capitals before the look-up, so an answer of "in" is handled as "IN".
    const std::string code = engine::ToUpper(Trim(parsed.value["country_code"].AsString()));
    std::string source = Trim(parsed.value["source"].AsString());
    if (source.empty()) source = "ip";
    if (!CountryConfig::GetAny(code)) co_return;
    // Both members are written before the call, with no wait between them, so this call never sees
    // a new code beside an old source.
    ipDetectedIso = code;
    ipDetectedSource = source;
    ApplyDetectedRegion();
}

// Reports through done exactly once, after the loading window is hidden; showing that window is
// left to the caller. The arguments are taken by value because the routine still needs them after
// the caller's statement has ended.
engine::Routine MobileOTP::CheckUserStatus(std::string phone, bool withCountry, UserCheckDone done) {
    auto request = http::Request::PostForm(api::Url("api/mobile/checkuser"), {{"mobilenumber", phone}});
    if (withCountry) {
        request.AddField("country", apkCountryName);
        request.AddField("country_code", apkCountryCode);
    }
    http::Response reply = co_await http::Send(std::move(request));
    SetLoading(false);
    if (!api::Succeeded(reply)) {
        // A failed request is told apart by the NetworkErrorMessage marker in the message place,
        // and the transport error then travels in the playerId argument. A callback must test for
        // the marker before it reads the second argument as a player id.
        done(std::string(NetworkErrorMessage), reply.error, {});
        co_return;
    }
    // Only the message is used; the player fields stay unread.
    auto parsed = json::Parse(reply.body);
    done(parsed.value["message"].AsString(), parsed.value["playerid"].AsString(),
         parsed.value["playername"].AsString());
}

// Exchanges the identity token for a session. A true status is tried first, then
// registration_required, and anything else shows the server's message. The token is not stored
// here: ProceedRegister sends the separate member verifiedOtpFirebaseToken.
engine::Routine MobileOTP::SendFirebaseToken(std::string token) {
    auto body = json::Object().Set("token", token).Dump();
    http::Response reply = co_await http::Send(http::Request::PostJson(api::Url("api/auth/google"), std::move(body)));
    if (!api::Succeeded(reply)) {
        engine::LogError("Phone login API ERROR: " + reply.error);
        engine::LogError("Response: " + reply.body);
        ShowAlert(reply.error, "Login");
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    const json::Value& root = parsed.value;
    if (IsTrueFlag(root["status"])) {
        const SessionGrant g = ReadSessionGrant(root);
        // A true status alone does not sign the player in. Without a jwt or pid nothing is saved
        // and the call returns false, so the player gets a message instead of a silent stop.
        if (!SaveSessionAndGoHome(g.jwt, g.pid, g.uname, g.email, g.countryCode, g.country, g.currency,
                                  g.refreshToken)) {
            const std::string message = AuthSession::Str(root, "message");
            ShowAlert(message.empty() ? "Login failed" : message, "Login");
        }
        co_return;
    }
    if (IsTrueFlag(root["registration_required"])) {
        if (OTPPannel) OTPPannel->SetActive(false);
        if (UserinfoPanel) UserinfoPanel->SetActive(true);
        ShowAlert("Phone verified. Complete registration.", "Signup");
        co_return;
    }
    ShowAlert(root["message"].AsString(), "Login");
}

// Has the back-end check the form's values first, and goes straight on to ProceedRegister when
// they are accepted. The arguments serve the check only; ProceedRegister reads the input fields
// again.
engine::Routine MobileOTP::RegisterCheckAndSendOtp(std::string name, std::string email, std::string phone,
                                                   std::string password, std::string confirmPassword,
                                                   std::string country) {
    SetLoading(true);
    auto request = http::Request::PostForm(api::Url("api/auth/register-check"), {{"playername", name}});
    AddIfNotEmpty(request, "email", email);
    AddIfNotEmpty(request, "mobilenumber", phone);
    AddPasswordAndCountry(request, password, confirmPassword, country, *this);
    http::Response reply = co_await http::Send(std::move(request));
    SetLoading(false);
    if (!api::Succeeded(reply)) {
        ShowAlert(reply.error, "Registration");
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    if (!IsTrueFlag(parsed.value["status"])) {
        ShowAlert(parsed.value["message"].AsString(), "Registration");
        co_return;
    }
    currentFlow = AuthFlow::PhoneSignup;
    // Hidden only once the check has passed, so a refused form stays open for editing. From here
    // on ProceedRegister has to show it again when it fails.
    if (UserinfoPanel) UserinfoPanel->SetActive(false);
    co_await ProceedRegister();
}

// Creates the account from the form and the stored phone token, then hands over the session. Each
// path that does not reach the session hand-over shows the form again, since the registration
// check has hidden it.
engine::Routine MobileOTP::ProceedRegister() {
    SetLoading(true);
    // An input that is not set in the scene reads as empty text, so a form without the e-mail
    // field still registers and simply omits that field.
    auto text = [](const engine::Ref<engine::InputField>& input) { return input ? input->text() : std::string(); };
    engine::InputField* nameInput = username ? username->GetComponent<engine::InputField>() : nullptr;
    auto request = http::Request::PostForm(api::Url("api/auth/register"), {{"phone_token", verifiedOtpFirebaseToken}});
    request.AddField("device_token", platform::CurrentDeviceFacts().DeviceId());
    AddIfNotEmpty(request, "mobilenumber", CountryConfig::ToE164(text(regPhoneInput), apkPhoneDialCode));
    request.AddField("playername", nameInput ? Trim(nameInput->text()) : std::string());
    AddIfNotEmpty(request, "email", Trim(text(regEmailInput)));
    // Trimmed, as the registration check and the e-mail sign-in send it.
    AddPasswordAndCountry(request, Trim(text(regPasswordInput)), Trim(text(regConfirmPasswordInput)), apkCountryName,
                          *this);
    http::Response reply = co_await http::Send(std::move(request));
    SetLoading(false);

    if (!api::Succeeded(reply)) {
        engine::LogError("REGISTRATION HTTP CODE: " + std::to_string(reply.status));
        engine::LogError("REGISTRATION ERROR: " + reply.error);
        engine::LogError("REGISTRATION RESPONSE: " + reply.body);
        if (UserinfoPanel) UserinfoPanel->SetActive(true);  // the form stays for a correction
        ShowAlert("Registration failed. Check logs.", "Registration");
        co_return;
    }
    auto parsed = json::Parse(reply.body);
    const json::Value& root = parsed.value;
    if (IsTrueFlag(root["status"])) {
        const SessionGrant g = ReadSessionGrant(root);
        // On success the routine leaves at once with the form still hidden, because the hand-over
        // moves on to Home. A reply lacking jwt or pid falls through to the message below.
        if (SaveSessionAndGoHome(g.jwt, g.pid, g.uname, g.email, g.countryCode, g.country, g.currency, g.refreshToken))
            co_return;
        const std::string message = AuthSession::Str(root, "message");
        if (UserinfoPanel) UserinfoPanel->SetActive(true);
        ShowAlert(message.empty() ? "Registration failed" : message, "Registration");
        co_return;
    }
    if (UserinfoPanel) UserinfoPanel->SetActive(true);
    ShowAlert(root["message"].AsString(), "Registration");
}

}  // namespace orvistar
