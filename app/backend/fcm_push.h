#pragma once
// Push messaging for the signed-in player: keeps the push token the service
// hands out (preference "FCM_TOKEN"), uploads it to the back-end for the
// stored session, joins the broadcast and country topics, and undoes all of
// it at log-out. Incoming messages go to the message hook, which the in-app
// notices install; without one they are only logged.
//
// Every routine runs on a persistent runner object ("FcmPushRunner"), so it
// outlives the screen that started it. Failed uploads and topic requests
// are only logged; an upload answered 401 or 403 gets one session refresh
// and one retry, and the session is never cleared from here. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/phone_push_service.h"

namespace orvistar {

class FcmPush {
public:
    static constexpr std::string_view TokenKey = "FCM_TOKEN";
    static constexpr std::string_view AllTopic = "all_players";
    static constexpr std::string_view CountryTopicPrefix = "country_";
    static constexpr std::string_view TokenPath = "api/player/fcm-token";
    static constexpr int UploadTimeoutSeconds = 10;

    // The component the routines run on; it has no behaviour of its own.
    class FcmRunner : public engine::Component {};

    // Registers the token and message handlers with the service, once per process.
    static void Attach();
    static bool eventsAttached();
    // The runner, made on first use.
    static FcmRunner* Runner();

    // Uploads the stored token, then joins the topics (on the runner).
    static void SyncAfterLogin();
    // Log-out: uploads an empty token, leaves the topics, forgets the token.
    // The caller awaits it while the session keys are still stored.
    static engine::Routine ClearTokenAsync();

    // "country_" and the country code in upper case.
    static std::string CountryTopic(std::string_view code);

    using MessageHook = std::function<void(const platform::PushMessage&)>;
    static void SetMessageHook(MessageHook hook);

    // Internal steps, public for the routines that chain them.
    static void OnTokenReceived(const std::string& token);
    static void OnMessageReceived(const platform::PushMessage& message);
    static engine::Routine SyncRoutine();
    // tokenOverride: the token to send; the stored one when absent.
    static engine::Routine UploadTokenRoutine(std::optional<std::string> tokenOverride, bool isClear);
    static void SubscribeTopics();
    static void UnsubscribeTopics();
};

}  // namespace orvistar
