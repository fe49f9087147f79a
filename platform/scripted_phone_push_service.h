#pragma once
// A phone-authentication and push service that tests script: the dependency
// check's outcome, tokens and incoming messages (raised when the test says),
// what each phone verification, sign-in and identity-token request answers,
// failing topic requests. Everything the app asked is recorded.
//
// Timing: tokens and messages are raised inside IssueToken / Deliver.
// Every other answer comes on a frame hook once its delay (virtual seconds,
// 0 = the next frame) has passed, never inside the call that asked. Queued
// outcomes are used in order; with none queued a default answers (the
// check: Available; a verification: code sent; a sign-in: the code equals
// `acceptedCode` or the credential was read by the device; a token: one
// made from the user id).
//
//   auto* svc = ScriptedPhonePushService::Install();
//   svc->QueueVerify(VerifyOutcome::CodeSent("v-1").ThenAutoVerify(0.5));
//   svc->QueueSignIn(SignInOutcome::Fault("The code is not valid.").After(1.0));
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/frame_scheduler.h"
#include "platform/phone_push_service.h"

namespace orvistar::platform {

struct DependencyOutcome {
    enum class Kind { Status, Fault, Cancel, Never };
    Kind kind = Kind::Status;
    DependencyStatus status = DependencyStatus::Available;
    std::string error;
    double delay = 0;

    static DependencyOutcome Available() { return {}; }
    static DependencyOutcome Unavailable(DependencyStatus s) { return {Kind::Status, s, {}, 0}; }
    static DependencyOutcome Fault(std::string error) { return {Kind::Fault, {}, std::move(error), 0}; }
    static DependencyOutcome Cancel() { return {Kind::Cancel, {}, {}, 0}; }
    static DependencyOutcome Never() { return {Kind::Never, {}, {}, 0}; }
    DependencyOutcome& After(double s) {
        delay = s;
        return *this;
    }
};

struct VerifyOutcome {
    enum class Kind { CodeSent, AutoVerified, Failed };
    Kind kind = Kind::CodeSent;
    std::string verificationId;  // CodeSent; empty: one is made up
    std::string error;  // Failed
    double delay = 0;
    std::optional<double> autoVerifyAfter;  // CodeSent: the device then reads the code itself
    std::optional<double> timeoutAfter;  // CodeSent: auto-retrieval time-out later

    static VerifyOutcome CodeSent(std::string id = {}) { return {Kind::CodeSent, std::move(id)}; }
    static VerifyOutcome AutoVerified() { return {Kind::AutoVerified}; }
    static VerifyOutcome Failed(std::string error) { return {Kind::Failed, {}, std::move(error)}; }
    VerifyOutcome& After(double s) {
        delay = s;
        return *this;
    }
    VerifyOutcome& ThenAutoVerify(double s) {
        autoVerifyAfter = s;
        return *this;
    }
    VerifyOutcome& ThenTimeout(double s) {
        timeoutAfter = s;
        return *this;
    }
};

struct SignInOutcome {
    enum class Kind { User, NoUser, Fault, Cancel };
    Kind kind = Kind::User;
    PhoneUser user;  // User; an empty uid: one is made up
    std::string error;  // Fault; may be empty
    double delay = 0;

    static SignInOutcome Succeed(PhoneUser user = {}) { return {Kind::User, std::move(user)}; }
    static SignInOutcome NoUser() { return {Kind::NoUser}; }
    static SignInOutcome Fault(std::string error) { return {Kind::Fault, {}, std::move(error)}; }
    static SignInOutcome Cancel() { return {Kind::Cancel}; }
    SignInOutcome& After(double s) {
        delay = s;
        return *this;
    }
};

struct TokenOutcome {
    enum class Kind { Token, Fault, Cancel };
    Kind kind = Kind::Token;
    std::string token;  // Token; empty: one is made from the user id
    std::string error;
    double delay = 0;

    static TokenOutcome Token(std::string token = {}) { return {Kind::Token, std::move(token)}; }
    static TokenOutcome Fault(std::string error) { return {Kind::Fault, {}, std::move(error)}; }
    static TokenOutcome Cancel() { return {Kind::Cancel}; }
    TokenOutcome& After(double s) {
        delay = s;
        return *this;
    }
};

class ScriptedPhonePushService final : public PhonePushService {
public:
    // Makes one and installs it as the current runtime's service.
    static ScriptedPhonePushService* Install();

    // ---- script ----
    void QueueDependency(DependencyOutcome o) { dependency_.push_back(std::move(o)); }
    void QueueVerify(VerifyOutcome o) { verify_.push_back(std::move(o)); }
    void QueueSignIn(SignInOutcome o) { signIn_.push_back(std::move(o)); }
    void QueueToken(TokenOutcome o) { token_.push_back(std::move(o)); }
    void IssueToken(const std::string& token) { tokenReceived_.Invoke(token); }
    void Deliver(const PushMessage& message) { messageReceived_.Invoke(message); }
    std::string acceptedCode = "123456";
    // Subscribe and Unsubscribe fail at once with this text when it is set.
    std::string topicError;
    // The four verification callbacks are called from another thread, as a
    // client on its own network thread would (the caller must hand them to
    // the main thread).
    bool callbacksOffThread = false;

    // ---- records ----
    int dependencyChecks = 0;
    std::vector<PhoneVerificationOptions> verifications;
    std::vector<PhoneCredential> signIns;
    std::vector<std::string> tokenRequests;  // user ids
    std::vector<std::string> subscribed, unsubscribed;
    int signOuts = 0;

    // ---- the service ----
    engine::Task<DependencyStatus> CheckAndFixDependencies() override;
    std::string ProjectId() const override { return "scripted-project"; }
    std::string AppName() const override { return "scripted-app"; }
    bool Subscribe(std::string_view topic, std::string* error) override;
    bool Unsubscribe(std::string_view topic, std::string* error) override;
    void VerifyPhoneNumber(PhoneVerificationOptions options, PhoneVerificationCallbacks callbacks) override;
    PhoneCredential GetCredential(std::string verificationId, std::string code) override;
    engine::Task<std::optional<PhoneUser>> SignInWithCredential(PhoneCredential credential) override;
    std::optional<PhoneUser> CurrentUser() override { return user_; }
    engine::Task<std::string> GetIdToken(PhoneUser user, bool forceRefresh) override;
    void SignOut() override;

    size_t pending() const { return scheduler_.pending(); }

private:
    void Report(std::function<void()> call) const;

    template <class T>
    static std::optional<T> Next(std::vector<T>& queue) {
        if (queue.empty()) return std::nullopt;
        T first = std::move(queue.front());
        queue.erase(queue.begin());
        return first;
    }

    FrameScheduler scheduler_;
    std::vector<DependencyOutcome> dependency_;
    std::vector<VerifyOutcome> verify_;
    std::vector<SignInOutcome> signIn_;
    std::vector<TokenOutcome> token_;
    std::optional<PhoneUser> user_;
    int nextId_ = 1;
};

// A notification bridge that tests script: Android or not, the API level,
// whether the permission is granted, failing steps. Records the channels
// made and the permission requests.
class ScriptedNotificationBridge final : public NotificationBridge {
public:
    static ScriptedNotificationBridge* Install();

    bool android = true;
    int sdk = 33;
    bool granted = false;
    std::string channelError;  // every channel fails with it when set
    std::string permissionError;  // the check fails with it when set

    struct Channel {
        std::string id, name, description;
        int importance;
    };
    std::vector<Channel> channels;
    std::vector<std::string> permissionRequests;

    bool IsAndroid() const override { return android; }
    int SdkInt() const override { return sdk; }
    bool CreateNotificationChannel(std::string_view id, std::string_view name, int importance,
                                   std::string_view description, std::string* error) override;
    std::optional<bool> HasPermission(std::string_view permission, std::string* error) override;
    bool RequestPermission(std::string_view permission, std::string* error) override;
};

}  // namespace orvistar::platform
