#pragma once
// The Google sign-in client: whether it can run here, a sign-in that
// yields the account's identity token, and the sign-out. The desktop has
// none: DesktopGoogleSignIn reports "not available" and fails every
// sign-in with that text. Tests install ScriptedGoogleSignIn.
// Main thread only; tasks complete on the main thread.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/task.h"

namespace orvistar::platform {

class GoogleSignIn {
public:
    static constexpr const char* NotAvailableText = "Google sign-in is not available on this device.";

    virtual ~GoogleSignIn() = default;
    virtual bool IsAvailable() const = 0;
    // Completes with the identity token of the chosen account; faults with
    // the reason (NotAvailableText where there is no client).
    virtual engine::Task<std::string> SignIn() = 0;
    virtual void SignOut() = 0;
};

GoogleSignIn& CurrentGoogleSignIn();
void SetGoogleSignIn(std::unique_ptr<GoogleSignIn> client);

class DesktopGoogleSignIn final : public GoogleSignIn {
public:
    bool IsAvailable() const override { return false; }
    engine::Task<std::string> SignIn() override;
    void SignOut() override {}
};

// Answers as its fields say; counts sign-ins and sign-outs.
class ScriptedGoogleSignIn final : public GoogleSignIn {
public:
    static ScriptedGoogleSignIn* Install();

    bool available = true;
    std::optional<std::string> token = "google-id-token";  // empty: the sign-in faults with `error`
    std::string error = "Sign-in was cancelled.";
    int signIns = 0;
    int signOuts = 0;

    bool IsAvailable() const override { return available; }
    engine::Task<std::string> SignIn() override;
    void SignOut() override { ++signOuts; }
};

}  // namespace orvistar::platform
