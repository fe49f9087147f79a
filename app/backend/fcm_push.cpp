/*
 * Carries the device's push token from the messaging service to the preferences and on to the
 * back-end, and joins or leaves topics at log-in and log-out. A token event stores the token and
 * tries to upload it at once. Without a session that upload ends early, and SyncAfterLogin later
 * sends the stored copy and joins the topics. ClearTokenAsync undoes this at log-out. The
 * subscriptions, the runner and the message hook share one state object held by the current
 * Runtime.
 */
#include "app/backend/fcm_push.h"

#include <functional>
#include <memory>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
using engine::Prefs;

namespace {

struct PushState {
    bool eventsAttached = false;
    engine::Subscription tokenSubscription, messageSubscription;
    engine::Ref<FcmPush::FcmRunner> runner;
    FcmPush::MessageHook messageHook;
};

PushState& State() { return engine::Runtime::Current().State<PushState>(); }

using engine::Trim;

http::Request UploadRequest(const std::string& pid, const std::string& pushToken, const std::string& accessToken) {
    auto request = http::Request::PostForm(api::Url(FcmPush::TokenPath), {{"playerid", pid}, {"fcm_token", pushToken}});
    return api::WithTimeout(api::WithBearer(std::move(request), accessToken), FcmPush::UploadTimeoutSeconds);
}

// The country code of the topic: "country_code", else "COUNTRY_CODE" ("IN" when missing).
std::string TopicCountryCode() {
    std::string code = engine::ToUpper(Trim(Prefs::GetString("country_code", "")));
    // "IN" stands in only for an absent key. A stored but blank value gives an empty code, and the
    // callers then leave out the country topic.
    if (code.empty()) code = engine::ToUpper(Trim(Prefs::GetString("COUNTRY_CODE", "IN")));
    return code;
}

}  // namespace

// Upper case makes "in" and "IN" name the same topic, country_IN.
std::string FcmPush::CountryTopic(std::string_view code) {
    return std::string(CountryTopicPrefix) + engine::ToUpper(code);
}

void FcmPush::Attach() {
    auto& state = State();
    // Makes repeated calls harmless; a second pair of subscriptions would handle each event twice.
    if (state.eventsAttached) return;
    state.eventsAttached = true;
    auto& service = platform::CurrentPhonePushService();
    state.tokenSubscription =
        service.tokenReceived().Subscribe([](const std::string& token) { OnTokenReceived(token); });
    state.messageSubscription =
        service.messageReceived().Subscribe([](const platform::PushMessage& message) { OnMessageReceived(message); });
}

bool FcmPush::eventsAttached() { return State().eventsAttached; }

FcmPush::FcmRunner* FcmPush::Runner() {
    auto& state = State();
    // A runner whose object is already being destroyed is replaced too, since work started on it
    // could be cut short.
    if (!state.runner || state.runner->gameObject()->isDestroying()) {
        auto* object = engine::GameObject::Create("FcmPushRunner");
        engine::DontDestroyOnLoad(object);
        state.runner = object->AddComponent<FcmRunner>();
    }
    return state.runner.get();
}

void FcmPush::SetMessageHook(MessageHook hook) { State().messageHook = std::move(hook); }

void FcmPush::OnTokenReceived(const std::string& token) {
    if (token.empty()) return;
    // Stored before the upload, so a token that arrives before log-in is kept for SyncAfterLogin.
    Prefs::SetString(TokenKey, token);
    Prefs::Save();
    engine::Log("[FCM] Token received (" + std::to_string(token.size()) + " chars)");
    Runner()->StartCoroutine(UploadTokenRoutine(token, false));
}

void FcmPush::OnMessageReceived(const platform::PushMessage& message) {
    if (auto& hook = State().messageHook) {
        hook(message);
        return;
    }
    HandleInAppMessage(message);
}

void FcmPush::SyncAfterLogin() { Runner()->StartCoroutine(SyncRoutine()); }

engine::Routine FcmPush::SyncRoutine() {
    // The upload reports no result back, so the topics are joined whether or not it succeeded.
    co_await UploadTokenRoutine(std::nullopt, false);
    SubscribeTopics();
}

// An absent override sends the stored token and a given one is sent as it is. An empty token
// passes only with isClear, which is how log-out blanks the token on the back-end; otherwise the
// routine ends before any request.
engine::Routine FcmPush::UploadTokenRoutine(std::optional<std::string> tokenOverride, bool isClear) {
    const std::string pid = std::string(Trim(Prefs::GetString(AuthSession::PidKey, "")));
    std::string access = std::string(Trim(Prefs::GetString(AuthSession::AccessKey, "")));
    if (access.empty()) access = std::string(Trim(Prefs::GetString(AuthSession::LegacyAccessKey, "")));
    const std::string pushToken = tokenOverride ? *tokenOverride : std::string(Trim(Prefs::GetString(TokenKey, "")));

    if (pid.empty() || access.empty()) {
        engine::Log("[FCM] Upload skipped: no session yet (token stashed)");
        co_return;
    }
    if (pushToken.empty() && !isClear) {
        engine::Log("[FCM] Upload skipped: no FCM token yet");
        co_return;
    }

    http::Response reply = co_await http::Send(UploadRequest(pid, pushToken, access));
    // Leaving out isClear keeps log-out to a single upload and does not renew a session that is
    // being ended.
    if ((reply.status == 401 || reply.status == 403) && !isClear) {
        // The callback shares ownership of the result, so it has somewhere valid to write even if
        // this coroutine is gone. A callback that never ran reads as a failed refresh.
        auto refreshed = std::make_shared<std::optional<bool>>();
        std::function<void(bool)> onRefresh = [refreshed](bool ok) { *refreshed = ok; };
        co_await AuthSession::RefreshNow(onRefresh);
        if (refreshed->value_or(false)) {
            // The token is read again because access still holds the refused one.
            http::Response retry = co_await http::Send(UploadRequest(pid, pushToken, AuthSession::AccessToken()));
            engine::Log("[FCM] Upload retry: HTTP " + std::to_string(retry.status));
            co_return;
        }
    }
    engine::Log("[FCM] Upload: HTTP " + std::to_string(reply.status) + " " + reply.body);
}

void FcmPush::SubscribeTopics() {
    auto& service = platform::CurrentPhonePushService();
    std::string error;
    // The first failure ends the routine, so the country topic is not tried when the broadcast one
    // fails.
    if (!service.Subscribe(AllTopic, &error)) {
        engine::LogWarning("[FCM] Subscribe failed: " + error);
        return;
    }
    const std::string code = TopicCountryCode();
    if (!code.empty() && !service.Subscribe(CountryTopic(code), &error)) {
        engine::LogWarning("[FCM] Subscribe failed: " + error);
        return;
    }
    engine::Log("[FCM] Subscribed: all_players, country_" + code);
}

void FcmPush::UnsubscribeTopics() {
    auto& service = platform::CurrentPhonePushService();
    std::string error;
    if (!service.Unsubscribe(AllTopic, &error)) {
        engine::LogWarning("[FCM] Unsubscribe failed: " + error);
        return;
    }
    // The topic to leave is worked out from the stored country code, so that code must still be
    // the one used when joining.
    const std::string code = TopicCountryCode();
    if (!code.empty() && !service.Unsubscribe(CountryTopic(code), &error))
        engine::LogWarning("[FCM] Unsubscribe failed: " + error);
}

engine::Routine FcmPush::ClearTokenAsync() {
    // The upload goes first because it needs the stored session. Its failure, or that of the
    // topics, does not stop the token from being forgotten on the device.
    co_await UploadTokenRoutine(std::string(), true);
    UnsubscribeTopics();
    Prefs::DeleteKey(TokenKey);
    Prefs::Save();
}

}  // namespace orvistar
