/*
 * Signs a player in with an e-mail address and a password. LoginWithEmail starts a coroutine that
 * checks both inputs, posts them while the loading window is up and then sorts the reply. A
 * success with a true status flag goes on to SaveSessionAndGoHome, a success without it shows the
 * message in the body, and other replies show the best error text at hand. The session has to be
 * written before the push sync starts and the Home scene loads.
 */
#include "app/backend/email_password_auth.h"

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/backend/fcm_push.h"
#include "app/backend/session_handover.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;

namespace {

constexpr const char* kHomeScene = "Home";
constexpr const char* kTitle = "Login";

// A missing input reads as empty, so it leads to the same prompt as a blank one.
std::string TrimmedText(const engine::Ref<engine::InputField>& input) {
    return input ? std::string(engine::Trim(input->text())) : std::string();
}

// A reply that carries tokens never reaches the log, whatever its status says.
void LogReply(const std::string& body) {
    auto parsed = json::Parse(body);
    const bool tokens = parsed.ok && (parsed.value.Has("token") || parsed.value.Has("refresh_token"));
    engine::Log("EMAIL LOGIN RESPONSE: " + (tokens ? std::string("(not logged: it carries tokens)") : body));
}

void SetShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (object) object->SetActive(shown);
}

}  // namespace

void EmailPasswordAuth::LoginWithEmail() { StartCoroutine(LoginRoutine()); }

void EmailPasswordAuth::ClosePopup() {
    if (authPopup) authPopup->Hide();
}

void EmailPasswordAuth::ShowPopup(const std::string& message, const std::string& title) {
    ShowAuthMessage(authPopup.get(), message, title);
}

engine::Routine EmailPasswordAuth::LoginRoutine() {
    const std::string email = TrimmedText(emailInput);
    const std::string password = TrimmedText(passwordInput);
    if (email.empty()) {
        ShowPopup("Please enter email", kTitle);
        co_return;
    }
    if (password.empty()) {
        ShowPopup("Please enter password", kTitle);
        co_return;
    }

    SetShown(loadingWindow, true);
    auto request = http::Request::PostForm(api::Url(LoginPath), {{"email", email}, {"password", password}});
    http::Response reply = co_await http::Send(std::move(request));
    // Hidden before the reply is sorted, so none of the returns below can leave it up.
    SetShown(loadingWindow, false);
    const std::string body = reply.body;
    engine::Log("EMAIL LOGIN HTTP: " + std::to_string(reply.status));

    if (api::Succeeded(reply)) {
        auto parsed = json::Parse(body);
        const json::Value& root = parsed.value;
        // HTTP success alone is not a sign-in: a reply whose own status flag is not true counts as
        // a refusal.
        if (IsTrueFlag(root["status"])) {
            const SessionGrant g = ReadSessionGrant(root);
            if (SaveSessionAndGoHome(g.jwt, g.pid, g.uname, g.email, g.countryCode, g.country, g.currency,
                                     g.refreshToken))
                co_return;
            // A success without a token or a player id is no session.
            engine::LogError("❌ Missing JWT or PID");
            const std::string message = AuthSession::Str(root, "message");
            ShowPopup(message.empty() ? "Login failed" : message, kTitle);
            co_return;
        }
        LogReply(body);
        ShowPopup(root["message"].AsString(), kTitle);
        co_return;
    }

    // The text is chosen in the order JSON message, raw body, transport error, fixed text. A
    // failed reply with the body {"message":"Wrong password"} shows Wrong password, one with a
    // plain text body shows that body, and one with neither body nor error shows Login failed.
    std::string text = body.empty() ? (reply.error.empty() ? "Login failed" : reply.error) : body;
    if (!body.empty()) {
        auto parsed = json::Parse(body);
        if (parsed.ok && !parsed.value["message"].AsString().empty()) text = parsed.value["message"].AsString();
    }
    LogReply(body);
    ShowPopup(text, kTitle);
}

bool EmailPasswordAuth::SaveSessionAndGoHome(const std::string& jwt, const std::string& pid, const std::string& uname,
                                             const std::string& email, const std::string& countryCode,
                                             const std::string& country, const std::string& currency,
                                             const std::string& refreshToken) {
    SessionCountry written;
    if (!WriteSession({jwt, pid, uname, email, countryCode, country, currency, refreshToken}, {}, &written))
        return false;
    engine::Log("[IND] Country Code: " + written.code);
    engine::Log("[IND] Country: " + written.name);
    engine::Log("[IND] Currency: " + written.currency);
    // The sync runs on the push layer's persistent runner, so it does not depend on this scene
    // staying loaded. It comes after WriteSession because the upload reads the player id and
    // access token from the stored session.
    FcmPush::SyncAfterLogin();
    engine::SceneManager::LoadScene(kHomeScene);
    return true;
}

}  // namespace orvistar
