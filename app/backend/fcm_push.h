#pragma once
// Push messaging for the signed-in player: keeps the push token the service
// hands out (preference "FCM_TOKEN"), uploads it to the back-end for the
// stored session, joins the broadcast and country topics, and undoes all of
// it at log-out. Incoming messages with a title or text are shown in an
// in-app dialog over every screen; "notice" messages show the back-end
// notice they refer to, and "deposit" or "withdrawal" messages also reload
// the wallet on an active Home screen. Each Home start shows the first
// back-end notice not seen yet; the ids shown are kept ("SEEN_NOTICES", at
// most 50). A notice counts as seen only once its dialog was on screen.
//
// Every routine runs on a persistent runner object ("FcmPushRunner"), so it
// outlives the screen that started it. Failed uploads and topic requests
// are only logged; an upload answered 401 or 403 gets one session refresh
// and one retry, and the session is never cleared from here. Main thread.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/phone_push_service.h"

namespace engine::json {
class Value;
}

namespace orvistar {

// What the push layer needs of the Home screen, which implements it.
class IHomeWalletPort {
public:
    virtual ~IHomeWalletPort() = default;
    // Whether the screen's object is active in its scene.
    virtual bool IsActiveInScene() const = 0;
    // Starts the player-details request again, reloading the wallet figures.
    virtual void GetDetaiils() = 0;
};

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

    // Replaces the in-app handling of incoming messages (an empty hook restores it).
    using MessageHook = std::function<void(const platform::PushMessage&)>;
    static void SetMessageHook(MessageHook hook);

    // ---- in-app messages and notices ----
    static constexpr std::string_view SeenNoticesKey = "SEEN_NOTICES";
    static constexpr std::string_view NoticesPath = "api/player/notices";
    static constexpr int NoticesTimeoutSeconds = 10;
    static constexpr size_t MaxSeenNotices = 50;

    struct PushNotice {
        std::string id, title, message, iconUrl, imageUrl, endDate, createdAt;
    };

    // The Home screen registers itself while it lives (owner ends the registration).
    static void SetHomeScreen(engine::Component* owner, IHomeWalletPort* port);

    // Shows the dialog unless one is open; whether it was shown.
    static bool ShowInAppDialog(const std::string& title, const std::string& message);
    static engine::GameObject* activeDialog();
    static void RefreshWalletIfHome();
    static engine::Routine ShowPushedNotice(std::string title, std::string body, std::string targetRef);
    // Called by the Home screen each time it starts.
    static void RefreshNoticesOnHome();
    static engine::Routine RefreshNoticesRoutine();
    static engine::Routine FetchNotices();
    static void ParseNotices(const std::string& json);
    static const std::vector<PushNotice>& cachedNotices();
    static void ShowLatestUnseenNotice();
    // Empty for a missing node, key or null; otherwise the value's text.
    static std::string Str(const engine::json::Value* node, std::string_view key);
    static std::vector<std::string> GetSeenIds();
    static void MarkNoticeSeen(const std::string& id);
    static void HandleInAppMessage(const platform::PushMessage& message);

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
