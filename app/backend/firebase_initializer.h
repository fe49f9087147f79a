#pragma once
// Starts the push-messaging service once per process, for the start-up
// gate: the service's dependency check, then its handlers, the Android
// notification channels "match", "payments" and "promo", the push handlers
// of FcmPush and the notification permission. The first scene holds one;
// it survives scene loads and a second copy destroys itself.
//
//   FirebaseInitializer::Instance()->BeginInitialize([](bool ok) { ... });
//
// onDone is called exactly once: at once after a successful start,
// otherwise when the start under way ends (every caller gets the same
// outcome, in the order they asked). A failed start can be tried again.
// Main thread.
#include <functional>
#include <string_view>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "platform/phone_push_service.h"

namespace orvistar {

class FirebaseInitializer : public engine::Component {
public:
    struct ChannelSpec {
        std::string_view id;
        std::string_view name;
        int importance;  // Android's: 4 high, 3 default
    };
    static constexpr ChannelSpec Channels[] = {
        {"match", "Match updates", 4},
        {"payments", "Payments", 4},
        {"promo", "Promotions", 3},
    };
    static constexpr std::string_view NotificationPermission = "android.permission.POST_NOTIFICATIONS";
    static constexpr int ChannelsApiLevel = 26;
    static constexpr int RuntimePermissionApiLevel = 33;

    static FirebaseInitializer* Instance();

    bool IsInitialized = false;
    bool IsInitializing = false;
    std::vector<std::function<void(bool)>> pendingCallback;

    void BeginInitialize(std::function<void(bool)> onDone);

    void Awake() override;
    void OnDestroy() override;

private:
    engine::Routine AwaitDependencies(engine::Task<platform::DependencyStatus> check);
    void OnDependencies(platform::DependencyStatus status, std::string failure);
    // False when the start failed (the reason logged).
    bool StartService();
    void CreateNotificationChannels();
    bool RequestAndroidNotificationPermission();
    void Finish(bool ok);
};

}  // namespace orvistar
