/*
 * Stands in for phone push and phone sign-in on a desktop, and hands out the service and
 * notification bridge in use. Both are reached through the current Runtime and are built as
 * desktop versions on first use unless one was set before. Sign-in runs from VerifyPhoneNumber,
 * which links a verification id to a number, through GetCredential to SignInWithCredential, which
 * checks the code against a JSON file of test numbers. Outcomes are delivered through the
 * scheduler rather than inside the call.
 */
#include "platform/phone_push_service.h"

#include <fstream>
#include <random>
#include <sstream>
#include <system_error>

#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/json/json.h"

namespace orvistar::platform {

namespace fs = std::filesystem;

namespace {

// Owns both objects. An empty pointer means the desktop default is built at the next request.
struct ServiceHolder {
    std::unique_ptr<PhonePushService> service;
    std::unique_ptr<NotificationBridge> bridge;
};

ServiceHolder& Holder() { return engine::Runtime::Current().State<ServiceHolder>(); }

// Each character carries four random bits, so 40 characters hold 160. Taking the remainder by 16
// does not favour any digit, as 16 divides the generator's range evenly.
std::string RandomHex(int length) {
    std::random_device random;
    constexpr char kHex[] = "0123456789abcdef";
    std::string out;
    for (int i = 0; i < length; ++i) out += kHex[random() % 16];
    return out;
}

// A file that is missing or cannot be opened reads as an empty string, which the token code treats
// like a missing token.
std::string ReadFile(const fs::path& file) {
    std::ifstream in(file);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

constexpr const char* kNotAndroid = "not available on this platform";

}  // namespace

// The switch has no default, so compilers can warn when a new status lacks a name. The return
// after it covers a value outside the enum.
std::string_view DependencyStatusName(DependencyStatus status) {
    switch (status) {
        case DependencyStatus::Available: return "Available";
        case DependencyStatus::UnavailableDisabled: return "UnavailableDisabled";
        case DependencyStatus::UnavailableInvalid: return "UnavailableInvalid";
        case DependencyStatus::UnavailableMissing: return "UnavailableMissing";
        case DependencyStatus::UnavailablePermission: return "UnavailablePermission";
        case DependencyStatus::UnavailableUpdating: return "UnavailableUpdating";
        case DependencyStatus::UnavailableUpdaterequired: return "UnavailableUpdaterequired";
        case DependencyStatus::UnavailableOther: return "UnavailableOther";
    }
    return "UnavailableOther";
}

PhonePushService& CurrentPhonePushService() {
    auto& holder = Holder();
    if (!holder.service)
        holder.service = std::make_unique<DesktopPhonePushService>(engine::Runtime::Current().dataDir());
    return *holder.service;
}

// Replacing the service destroys the old one, so references obtained earlier from
// CurrentPhonePushService become invalid. Passing null brings back the desktop service at the next
// request.
void SetPhonePushService(std::unique_ptr<PhonePushService> service) { Holder().service = std::move(service); }

NotificationBridge& CurrentNotificationBridge() {
    auto& holder = Holder();
    if (!holder.bridge) holder.bridge = std::make_unique<DesktopNotificationBridge>();
    return *holder.bridge;
}

void SetNotificationBridge(std::unique_ptr<NotificationBridge> bridge) { Holder().bridge = std::move(bridge); }

// ---- desktop notification bridge ----

bool DesktopNotificationBridge::CreateNotificationChannel(std::string_view, std::string_view, int, std::string_view,
                                                          std::string* error) {
    if (error) *error = kNotAndroid;
    return false;
}

// The empty optional means the permission state is unknown, which differs from false, a refusal.
// As in the other bridge calls, error may be null.
std::optional<bool> DesktopNotificationBridge::HasPermission(std::string_view, std::string* error) {
    if (error) *error = kNotAndroid;
    return std::nullopt;
}

bool DesktopNotificationBridge::RequestPermission(std::string_view, std::string* error) {
    if (error) *error = kNotAndroid;
    return false;
}

// ---- desktop service ----

DesktopPhonePushService::DesktopPhonePushService(fs::path dataDir) : dataDir_(std::move(dataDir)) {}

// Reports Available and, on the first call only, also schedules the push token. The flag is set
// before the delay, so a second call during the wait does not deliver another token.
engine::Task<DependencyStatus> DesktopPhonePushService::CheckAndFixDependencies() {
    // The shared pointer is captured by the scheduled function, which keeps the completion source
    // alive after this method returns.
    auto done = std::make_shared<engine::TaskCompletionSource<DependencyStatus>>();
    scheduler_.Later(0, [done] { done->TrySetResult(DependencyStatus::Available); });
    if (!tokenIssued_) {
        tokenIssued_ = true;
        scheduler_.Later(TokenDelaySeconds, [this] {
            const fs::path file = dataDir_ / PushTokenFile;
            std::string token = ReadFile(file);
            while (!token.empty() && (token.back() == '\n' || token.back() == '\r')) token.pop_back();
            // A stored token is reused when it has exactly 40 characters after trailing line
            // breaks are trimmed, so it stays the same between runs. Otherwise a new one replaces
            // the file's content. A failed write is not reported: the token is still delivered,
            // but the next run makes another.
            if (token.size() != 40) {
                token = RandomHex(40);
                std::error_code ec;
                fs::create_directories(dataDir_, ec);
                std::ofstream(file, std::ios::trunc) << token << '\n';
            }
            tokenReceived_.Invoke(token);
        });
    }
    return done->task();
}

// Topics are only recorded in memory. Subscribing twice leaves a single entry and succeeds.
bool DesktopPhonePushService::Subscribe(std::string_view topic, std::string* error) {
    if (topic.empty()) {
        if (error) *error = "empty topic name";
        return false;
    }
    topics_[std::string(topic)] = "subscribed";
    return true;
}

bool DesktopPhonePushService::Unsubscribe(std::string_view topic, std::string* error) {
    if (topic.empty()) {
        if (error) *error = "empty topic name";
        return false;
    }
    // An unknown topic is no error, so unsubscribing can be repeated.
    if (auto it = topics_.find(topic); it != topics_.end()) topics_.erase(it);
    return true;
}

// Reads the file anew on each call, so edits take effect without a restart. The object under
// "numbers" maps each phone number to its code. Entries whose code is empty or not a string are
// dropped, so an empty code can never match.
std::map<std::string, std::string> DesktopPhonePushService::ReadTestNumbers() const {
    std::map<std::string, std::string> out;
    const fs::path file = dataDir_ / TestNumbersFile;
    if (!fs::exists(file)) return out;
    auto parsed = engine::json::Parse(ReadFile(file));
    if (!parsed.ok) {
        engine::LogWarning(std::string("Phone sign-in: ") + TestNumbersFile + " is not valid JSON (" + parsed.error +
                           ")");
        return out;
    }
    for (const auto& member : parsed.value["numbers"].members())
        if (member.value.IsString() && !member.value.AsString().empty()) out[member.key] = member.value.AsString();
    return out;
}

void DesktopPhonePushService::VerifyPhoneNumber(PhoneVerificationOptions options,
                                                PhoneVerificationCallbacks callbacks) {
    const auto numbers = ReadTestNumbers();
    // The number must match a key in the file character for character; spaces or a missing plus
    // sign make it a different number.
    if (!numbers.contains(options.phoneNumber)) {
        scheduler_.Later(0, [callbacks] {
            if (callbacks.verificationFailed)
                callbacks.verificationFailed(std::string("This number cannot get a code on this computer. Add it with "
                                                         "its code to ") +
                                             TestNumbersFile + " in the app's data folder.");
        });
        return;
    }
    // The counter gives each request its own id, so several verifications can be open at once.
    std::string id = "desktop-verification-" + std::to_string(nextVerification_++);
    verifications_[id] = options.phoneNumber;
    engine::Log("Phone sign-in: test number, no message sent");
    scheduler_.Later(0, [callbacks, id] {
        if (callbacks.codeSent) callbacks.codeSent(id, {});
    });
}

// Only bundles the two values. Whether they fit together is decided in SignInWithCredential.
PhoneCredential DesktopPhonePushService::GetCredential(std::string verificationId, std::string code) {
    return {std::move(verificationId), std::move(code), false};
}

// Looks up the number by verification id, then compares the code with the file as it is now, so an
// entry removed since the request no longer works. The verification is kept, so a mistyped code
// can be retried with the same id.
engine::Task<std::optional<PhoneUser>> DesktopPhonePushService::SignInWithCredential(PhoneCredential credential) {
    auto done = std::make_shared<engine::TaskCompletionSource<std::optional<PhoneUser>>>();
    auto it = verifications_.find(credential.verificationId);
    std::string number = it == verifications_.end() ? std::string() : it->second;
    const auto numbers = ReadTestNumbers();
    auto listed = numbers.find(number);
    // An unknown id leaves number empty, which is rejected here first.
    const bool ok = !number.empty() && listed != numbers.end() && listed->second == credential.code;
    scheduler_.Later(0, [this, done, ok, number] {
        if (!ok) {
            done->TrySetException("The code is not valid. Check it and try again.");
            return;
        }
        // The uid keeps only the digits, so +44 20 gives desktop-4420, and the same number gets
        // the same uid each time.
        std::string uid = "desktop-";
        for (char c : number)
            if (c >= '0' && c <= '9') uid += c;
        user_ = PhoneUser{uid, number};
        done->TrySetResult(user_);
    });
    return done->task();
}

// Builds a local token from the uid and 32 random hex characters. The flag is ignored, since each
// call makes a new token anyway. A user with an empty uid counts as signed out and fails the task.
engine::Task<std::string> DesktopPhonePushService::GetIdToken(PhoneUser user, bool) {
    auto done = std::make_shared<engine::TaskCompletionSource<std::string>>();
    scheduler_.Later(0, [done, user] {
        if (user.uid.empty()) {
            done->TrySetException("No user is signed in.");
            return;
        }
        done->TrySetResult("desktop." + user.uid + "." + RandomHex(32));
    });
    return done->task();
}

}  // namespace orvistar::platform
