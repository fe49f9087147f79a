#pragma once
// The phone-number authentication and push-messaging service, as the app
// uses it: a dependency check before anything else; push tokens, incoming
// messages and topics; one-time codes sent to a phone number, their
// verification into a signed-in user, that user's identity token, sign-out.
//
// Everything the service reports reaches the app on the main thread: events
// (tokenReceived, messageReceived), the four verification callbacks and the
// completions of its tasks. A service whose transport reports elsewhere
// posts to the main thread first, in the order received.
//
// Each runtime has one service: DesktopPhonePushService unless another is
// installed (tests install ScriptedPhonePushService). Main thread only.
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/event.h"
#include "engine/core/task.h"
#include "platform/frame_scheduler.h"

namespace orvistar::platform {

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdating,
    UnavailableUpdaterequired,
    UnavailableOther,
};
std::string_view DependencyStatusName(DependencyStatus status);

struct PushNotification {
    std::string title;
    std::string body;
};

struct PushMessage {
    std::optional<PushNotification> notification;
    std::map<std::string, std::string> data;
};

// Proof of a phone number: a code typed for a verification id, or what the
// device read by itself (autoVerified, no code needed).
struct PhoneCredential {
    std::string verificationId;
    std::string code;
    bool autoVerified = false;
};

struct PhoneUser {
    std::string uid;
    std::string phoneNumber;  // E.164
};

struct PhoneVerificationOptions {
    std::string phoneNumber;  // dial code and national digits
    int timeoutMs = 60000;
};

// At most one of codeSent / verificationCompleted / verificationFailed per
// request comes first; codeAutoRetrievalTimeOut may follow a sent code.
struct PhoneVerificationCallbacks {
    std::function<void(std::string verificationId, std::string resendToken)> codeSent;
    std::function<void(PhoneCredential credential)> verificationCompleted;
    std::function<void(std::string error)> verificationFailed;
    std::function<void(std::string verificationId)> codeAutoRetrievalTimeOut;
};

class PhonePushService {
public:
    virtual ~PhonePushService() = default;

    // ---- start-up ----
    // Completes with Available or the reason the service cannot run; may
    // also fault or be cancelled.
    virtual engine::Task<DependencyStatus> CheckAndFixDependencies() = 0;
    virtual std::string ProjectId() const = 0;
    virtual std::string AppName() const = 0;

    // ---- push ----
    engine::Event<std::string>& tokenReceived() { return tokenReceived_; }
    engine::Event<PushMessage>& messageReceived() { return messageReceived_; }
    // The result is not awaited; false, with the reason, when the request
    // could not even be made.
    virtual bool Subscribe(std::string_view topic, std::string* error) = 0;
    virtual bool Unsubscribe(std::string_view topic, std::string* error) = 0;

    // ---- phone authentication ----
    virtual void VerifyPhoneNumber(PhoneVerificationOptions options, PhoneVerificationCallbacks callbacks) = 0;
    virtual PhoneCredential GetCredential(std::string verificationId, std::string code) = 0;
    // Completes with the signed-in user, which may be empty.
    virtual engine::Task<std::optional<PhoneUser>> SignInWithCredential(PhoneCredential credential) = 0;
    virtual std::optional<PhoneUser> CurrentUser() = 0;
    virtual engine::Task<std::string> GetIdToken(PhoneUser user, bool forceRefresh) = 0;
    virtual void SignOut() = 0;

protected:
    engine::Event<std::string> tokenReceived_;
    engine::Event<PushMessage> messageReceived_;
};

PhonePushService& CurrentPhonePushService();
void SetPhonePushService(std::unique_ptr<PhonePushService> service);

// The Android notification side: API level, channels, the run-time
// permission to post notifications. Failures are values, never thrown.
class NotificationBridge {
public:
    virtual ~NotificationBridge() = default;
    virtual bool IsAndroid() const = 0;
    virtual int SdkInt() const = 0;
    // False, with the reason, when the channel could not be made.
    virtual bool CreateNotificationChannel(std::string_view id, std::string_view name, int importance,
                                           std::string_view description, std::string* error) = 0;
    // Empty, with the reason, when the check failed.
    virtual std::optional<bool> HasPermission(std::string_view permission, std::string* error) = 0;
    // Asks the player; the answer is not reported. False when the request failed.
    virtual bool RequestPermission(std::string_view permission, std::string* error) = 0;
};

NotificationBridge& CurrentNotificationBridge();
void SetNotificationBridge(std::unique_ptr<NotificationBridge> bridge);

// The desktop is not Android: no channels, no permission.
class DesktopNotificationBridge final : public NotificationBridge {
public:
    bool IsAndroid() const override { return false; }
    int SdkInt() const override { return 0; }
    bool CreateNotificationChannel(std::string_view, std::string_view, int, std::string_view,
                                   std::string* error) override;
    std::optional<bool> HasPermission(std::string_view, std::string* error) override;
    bool RequestPermission(std::string_view, std::string* error) override;
};

// The desktop stand-in of the service. The dependency check answers
// Available on the next frame; one push token per data folder (kept in the
// file "push-token") is issued a second after that; topics are only kept.
// Phone sign-in works for the test numbers listed, with their codes, in the
// file "phone-test-numbers.json" of the data folder:
//
//   {"numbers": {"+919876543210": "123456"}}
//
// A listed number gets "code sent" (no message leaves the machine); any
// other number fails with a message naming the file. The typed code is
// compared with the listed one and never written to the log.
class DesktopPhonePushService final : public PhonePushService {
public:
    static constexpr const char* TestNumbersFile = "phone-test-numbers.json";
    static constexpr const char* PushTokenFile = "push-token";
    static constexpr double TokenDelaySeconds = 1.0;

    explicit DesktopPhonePushService(std::filesystem::path dataDir);

    engine::Task<DependencyStatus> CheckAndFixDependencies() override;
    std::string ProjectId() const override { return "orvistar-desktop"; }
    std::string AppName() const override { return "[DEFAULT]"; }
    bool Subscribe(std::string_view topic, std::string* error) override;
    bool Unsubscribe(std::string_view topic, std::string* error) override;
    void VerifyPhoneNumber(PhoneVerificationOptions options, PhoneVerificationCallbacks callbacks) override;
    PhoneCredential GetCredential(std::string verificationId, std::string code) override;
    engine::Task<std::optional<PhoneUser>> SignInWithCredential(PhoneCredential credential) override;
    std::optional<PhoneUser> CurrentUser() override { return user_; }
    engine::Task<std::string> GetIdToken(PhoneUser user, bool forceRefresh) override;
    void SignOut() override { user_.reset(); }

    const std::map<std::string, std::string, std::less<>>& topics() const { return topics_; }

private:
    std::map<std::string, std::string> ReadTestNumbers() const;

    std::filesystem::path dataDir_;
    FrameScheduler scheduler_;
    std::map<std::string, std::string, std::less<>> topics_;  // topic -> "subscribed"
    std::map<std::string, std::string> verifications_;  // verification id -> number
    std::optional<PhoneUser> user_;
    int nextVerification_ = 1;
    bool tokenIssued_ = false;
};

}  // namespace orvistar::platform
