/*
 * Runs the push-messaging start as one pass that several callers can share. BeginInitialize queues
 * each callback, and the first one launches a routine that waits for the dependency check and
 * hands its outcome to OnDependencies. That step runs StartService, and Finish then answers the
 * whole queue. IsInitializing marks a pass under way and IsInitialized a successful one; failures
 * leave IsInitialized false, so the next call begins a new pass.
 */
#include "app/backend/firebase_initializer.h"

#include <exception>
#include <string>
#include <utility>

#include "app/backend/fcm_push.h"
#include "engine/core/log.h"
#include "engine/core/routine.h"
#include "engine/core/runtime.h"
#include "engine/core/singleton.h"

namespace orvistar {

namespace {

// The initializer's own pair of handlers; they only log.
void LogToken(const std::string&) { engine::Log("[FCM] Push token received"); }

void LogMessage(const platform::PushMessage& message) {
    // The notification part is optional, so it is tested before title and body are read.
    if (message.notification)
        engine::Log("Message received: " + message.notification->title + " - " + message.notification->body);
    else
        engine::Log("[FCM] Data-only message received");
}

// The initializer's handler registration, kept per Runtime so a new start
// replaces it.
struct LogHandlers {
    engine::Subscription token, message;
};

}  // namespace

FirebaseInitializer* FirebaseInitializer::Instance() { return engine::InstanceOf<FirebaseInitializer>().get(); }

void FirebaseInitializer::Awake() { engine::ClaimPersistentInstance(this); }

void FirebaseInitializer::OnDestroy() {
    // Callers waiting for a start that can no longer report still get an answer.
    if (IsInitializing && engine::InstanceOf<FirebaseInitializer>().get() == this) {
        engine::LogWarning("[FCM] Initializer destroyed during start-up");
        Finish(false);
    }
}

void FirebaseInitializer::BeginInitialize(std::function<void(bool)> onDone) {
    if (IsInitialized) {
        if (onDone) onDone(true);
        return;
    }
    // Queued before the IsInitializing test, so a caller arriving during a pass joins it. An empty
    // callback is queued too and skipped in Finish.
    pendingCallback.push_back(std::move(onDone));
    if (IsInitializing) return;
    IsInitializing = true;

    StartCoroutine(AwaitDependencies(platform::CurrentPhonePushService().CheckAndFixDependencies()));
}

engine::Routine FirebaseInitializer::AwaitDependencies(engine::Task<platform::DependencyStatus> check) {
    auto completed = [check] { return check.IsCompleted(); };
    co_await engine::WaitUntil(completed);
    // A failed task may carry an empty error text. UnavailableOther is passed along with it, so
    // the status test in OnDependencies still ends the pass as a failure.
    if (check.IsCompletedSuccessfully())
        OnDependencies(check.Result(), {});
    else
        OnDependencies(platform::DependencyStatus::UnavailableOther,
                       check.IsCanceled() ? "dependency check cancelled" : check.Error());
}

void FirebaseInitializer::OnDependencies(platform::DependencyStatus status, std::string failure) {
    if (!failure.empty()) {
        engine::LogError("[FCM] Dependency check failed: " + failure);
        Finish(false);
        return;
    }
    if (status != platform::DependencyStatus::Available) {
        engine::LogError("[FCM] Could not resolve dependencies: " +
                         std::string(platform::DependencyStatusName(status)));
        Finish(false);
        return;
    }
    bool ok = false;
    // An exception must not escape here, or Finish would be skipped: the queue would stay
    // unanswered and IsInitializing would block later attempts.
    try {
        ok = StartService();
    } catch (const std::exception& e) {
        engine::LogError(std::string("[FCM] Start failed: ") + e.what());
    }
    if (ok) {
        IsInitialized = true;
        engine::Log("[FCM] ✅ Push messaging started");
    }
    Finish(ok);
}

bool FirebaseInitializer::StartService() {
    auto& service = platform::CurrentPhonePushService();
    auto& handlers = engine::Runtime::Current().State<LogHandlers>();
    // Assigning to the stored subscriptions drops those of an earlier failed attempt, so a retry
    // does not log each message twice.
    handlers.token = service.tokenReceived().Subscribe(LogToken);
    handlers.message = service.messageReceived().Subscribe(LogMessage);
    engine::Log("[FCM] Push messaging initialised");
    CreateNotificationChannels();
    FcmPush::Attach();
    return RequestAndroidNotificationPermission();
}

void FirebaseInitializer::CreateNotificationChannels() {
    auto& bridge = platform::CurrentNotificationBridge();
    if (!bridge.IsAndroid() || bridge.SdkInt() < ChannelsApiLevel) return;
    // Stops at the first refusal, leaving the later channels uncreated. This only logs a warning;
    // the start itself goes on.
    for (const ChannelSpec& channel : Channels) {
        std::string error;
        if (!bridge.CreateNotificationChannel(channel.id, channel.name, channel.importance, channel.name, &error)) {
            engine::LogWarning("Notification channel setup failed: " + error);
            return;
        }
    }
    engine::Log("Android notification channels created");
}

bool FirebaseInitializer::RequestAndroidNotificationPermission() {
    auto& bridge = platform::CurrentNotificationBridge();
    if (!bridge.IsAndroid()) return true;
    if (bridge.SdkInt() < RuntimePermissionApiLevel) {
        engine::Log("Android notification permission granted (older Android version).");
        return true;
    }
    std::string error;
    // Three outcomes: no value means the check itself failed, false means not granted yet, true
    // means nothing is left to ask.
    std::optional<bool> granted = bridge.HasPermission(NotificationPermission, &error);
    if (!granted) {
        engine::LogError("[FCM] Notification permission check failed: " + error);
        return false;
    }
    if (*granted) {
        engine::Log("Android notification permission already granted.");
        return true;
    }
    if (!bridge.RequestPermission(NotificationPermission, &error)) {
        engine::LogError("[FCM] Notification permission request failed: " + error);
        return false;
    }
    // True here means the request was issued, not that the player agreed; the start does not wait
    // for the answer.
    engine::Log("Requesting Android notification permission.");
    return true;
}

void FirebaseInitializer::Finish(bool ok) {
    // The queue is moved out and the flag cleared before the calls, so a callback may call
    // BeginInitialize again. After a failure that starts a fresh pass with its own queue instead
    // of changing the list being walked.
    auto callbacks = std::move(pendingCallback);
    pendingCallback.clear();
    IsInitializing = false;
    for (auto& callback : callbacks)
        if (callback) callback(ok);
}

}  // namespace orvistar
