/*
 * Answers phone sign-in and push requests from queues that a test fills. A request records its
 * arguments or bumps a counter, takes the next queued outcome or a default, and leaves the answer
 * to the frame scheduler, which completes a task or calls back after the delay. Topic, channel and
 * permission requests have no queue: they answer at once, and fail when their error text is set.
 * Made-up verification and user ids draw on one counter.
 */
#include "platform/scripted_phone_push_service.h"

#include <thread>

namespace orvistar::platform {

// The raw pointer is taken before ownership moves to the runtime, so the test can go on scripting
// the service but must not delete it.
ScriptedPhonePushService* ScriptedPhonePushService::Install() {
    auto service = std::make_unique<ScriptedPhonePushService>();
    auto* raw = service.get();
    SetPhonePushService(std::move(service));
    return raw;
}

engine::Task<DependencyStatus> ScriptedPhonePushService::CheckAndFixDependencies() {
    ++dependencyChecks;
    auto outcome = Next(dependency_).value_or(DependencyOutcome::Available());
    auto done = std::make_shared<engine::TaskCompletionSource<DependencyStatus>>();
    // With Never nothing is scheduled, so the returned task stays pending. In the other cases the
    // callback's copy of the shared pointer keeps the completion source alive until the answer is
    // due.
    if (outcome.kind != DependencyOutcome::Kind::Never)
        scheduler_.Later(outcome.delay, [done, outcome] {
            switch (outcome.kind) {
                case DependencyOutcome::Kind::Status: done->TrySetResult(outcome.status); break;
                case DependencyOutcome::Kind::Fault: done->TrySetException(outcome.error); break;
                case DependencyOutcome::Kind::Cancel: done->TrySetCanceled(); break;
                case DependencyOutcome::Kind::Never: break;
            }
        });
    return done->task();
}

// The error text is tested first, so a failed request leaves no record in subscribed.
bool ScriptedPhonePushService::Subscribe(std::string_view topic, std::string* error) {
    if (!topicError.empty()) {
        if (error) *error = topicError;
        return false;
    }
    subscribed.emplace_back(topic);
    return true;
}

bool ScriptedPhonePushService::Unsubscribe(std::string_view topic, std::string* error) {
    if (!topicError.empty()) {
        if (error) *error = topicError;
        return false;
    }
    unsubscribed.emplace_back(topic);
    return true;
}

// Joining at once means the callback runs on another thread yet has finished when Report returns,
// which keeps callbacks in order and stops them overlapping. A callback that waits for the thread
// that called Report would deadlock.
void ScriptedPhonePushService::Report(std::function<void()> call) const {
    if (!callbacksOffThread) {
        call();
        return;
    }
    std::thread reporter(std::move(call));
    reporter.join();
}

// The outcome is chosen when the call is made, so one queued later can't change a verification
// already waiting. CodeSent with delay 1.0, auto-verify 0.5 and timeout 2.0 calls codeSent at 1.0,
// verificationCompleted at 1.5 and codeAutoRetrievalTimeOut at 3.0 seconds.
void ScriptedPhonePushService::VerifyPhoneNumber(PhoneVerificationOptions options,
                                                 PhoneVerificationCallbacks callbacks) {
    verifications.push_back(options);
    auto outcome = Next(verify_).value_or(VerifyOutcome::CodeSent());
    // The counter is shared with made-up user ids: a first verification gets verification-1, and a
    // sign-in after it gets user-2.
    if (outcome.verificationId.empty()) outcome.verificationId = "verification-" + std::to_string(nextId_++);
    const double start = outcome.delay;
    const std::string id = outcome.verificationId;
    switch (outcome.kind) {
        case VerifyOutcome::Kind::Failed:
            scheduler_.Later(start, [this, callbacks, error = outcome.error] {
                Report([callbacks, error] {
                    if (callbacks.verificationFailed) callbacks.verificationFailed(error);
                });
            });
            return;
        case VerifyOutcome::Kind::AutoVerified:
            scheduler_.Later(start, [this, callbacks, id] {
                Report([callbacks, id] {
                    // The credential has no code; its true flag is what lets the default sign-in
                    // accept it.
                    if (callbacks.verificationCompleted) callbacks.verificationCompleted({id, {}, true});
                });
            });
            return;
        case VerifyOutcome::Kind::CodeSent: break;
    }
    scheduler_.Later(start, [this, callbacks, id] {
        Report([callbacks, id] {
            if (callbacks.codeSent) callbacks.codeSent(id, "resend-" + id);
        });
    });
    // Both follow-up delays count from codeSent, not from the request. They are independent, so an
    // auto-verification doesn't cancel the timeout.
    if (outcome.autoVerifyAfter)
        scheduler_.Later(start + *outcome.autoVerifyAfter, [this, callbacks, id] {
            Report([callbacks, id] {
                if (callbacks.verificationCompleted) callbacks.verificationCompleted({id, {}, true});
            });
        });
    if (outcome.timeoutAfter)
        scheduler_.Later(start + *outcome.timeoutAfter, [this, callbacks, id] {
            Report([callbacks, id] {
                if (callbacks.codeAutoRetrievalTimeOut) callbacks.codeAutoRetrievalTimeOut(id);
            });
        });
}

// The code isn't checked here; a wrong one shows up only when SignInWithCredential is called.
PhoneCredential ScriptedPhonePushService::GetCredential(std::string verificationId, std::string code) {
    return {std::move(verificationId), std::move(code), false};
}

engine::Task<std::optional<PhoneUser>> ScriptedPhonePushService::SignInWithCredential(PhoneCredential credential) {
    signIns.push_back(credential);
    std::optional<SignInOutcome> queued = Next(signIn_);
    // A queued outcome wins whatever the code is, so a test can make a wrong code succeed or a
    // right one fail. The code is compared with acceptedCode only when the queue is empty.
    SignInOutcome outcome = queued ? *queued
                            : credential.autoVerified || credential.code == acceptedCode
                                ? SignInOutcome::Succeed()
                                : SignInOutcome::Fault("The code is not valid.");
    if (outcome.kind == SignInOutcome::Kind::User && outcome.user.uid.empty())
        outcome.user.uid = "user-" + std::to_string(nextId_++);
    auto done = std::make_shared<engine::TaskCompletionSource<std::optional<PhoneUser>>>();
    scheduler_.Later(outcome.delay, [this, done, outcome] {
        switch (outcome.kind) {
            case SignInOutcome::Kind::User:
                // The user is set only when the answer lands, just before the task completes, so
                // CurrentUser keeps its old value during the delay. The other outcomes leave it
                // untouched.
                user_ = outcome.user;
                done->TrySetResult(std::optional<PhoneUser>(outcome.user));
                break;
            case SignInOutcome::Kind::NoUser: done->TrySetResult(std::optional<PhoneUser>()); break;
            case SignInOutcome::Kind::Fault: done->TrySetException(outcome.error); break;
            case SignInOutcome::Kind::Cancel: done->TrySetCanceled(); break;
        }
    });
    return done->task();
}

// The refresh flag is ignored: each call is recorded and takes a fresh outcome. With no token text
// given, user-2 receives id-token-user-2.
engine::Task<std::string> ScriptedPhonePushService::GetIdToken(PhoneUser user, bool) {
    tokenRequests.push_back(user.uid);
    auto outcome = Next(token_).value_or(TokenOutcome::Token());
    if (outcome.kind == TokenOutcome::Kind::Token && outcome.token.empty()) outcome.token = "id-token-" + user.uid;
    auto done = std::make_shared<engine::TaskCompletionSource<std::string>>();
    scheduler_.Later(outcome.delay, [done, outcome] {
        switch (outcome.kind) {
            case TokenOutcome::Kind::Token: done->TrySetResult(outcome.token); break;
            case TokenOutcome::Kind::Fault: done->TrySetException(outcome.error); break;
            case TokenOutcome::Kind::Cancel: done->TrySetCanceled(); break;
        }
    });
    return done->task();
}

// Counts each call, even with nobody signed in.
void ScriptedPhonePushService::SignOut() {
    ++signOuts;
    user_.reset();
}

// ---- notification bridge ----

ScriptedNotificationBridge* ScriptedNotificationBridge::Install() {
    auto bridge = std::make_unique<ScriptedNotificationBridge>();
    auto* raw = bridge.get();
    SetNotificationBridge(std::move(bridge));
    return raw;
}

// Only successful calls are recorded, and creating the same id twice adds two entries.
bool ScriptedNotificationBridge::CreateNotificationChannel(std::string_view id, std::string_view name, int importance,
                                                           std::string_view description, std::string* error) {
    if (!channelError.empty()) {
        if (error) *error = channelError;
        return false;
    }
    channels.push_back({std::string(id), std::string(name), std::string(description), importance});
    return true;
}

// An empty result means the check itself failed, which callers must tell apart from false, a
// permission not granted.
std::optional<bool> ScriptedNotificationBridge::HasPermission(std::string_view, std::string* error) {
    if (!permissionError.empty()) {
        if (error) *error = permissionError;
        return std::nullopt;
    }
    return granted;
}

// Only records the request; granted stays as it was until the test changes it. It shares
// permissionError with HasPermission, so setting that text fails both.
bool ScriptedNotificationBridge::RequestPermission(std::string_view permission, std::string* error) {
    if (!permissionError.empty()) {
        if (error) *error = permissionError;
        return false;
    }
    permissionRequests.emplace_back(permission);
    return true;
}

}  // namespace orvistar::platform
