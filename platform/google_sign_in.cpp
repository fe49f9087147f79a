/*
 * Keeps one sign-in client per runtime, made as the desktop one on first use, and answers a
 * sign-in with a task that already has its token or its error.
 */
#include "platform/google_sign_in.h"

#include "engine/core/runtime.h"

namespace orvistar::platform {

namespace {

struct GoogleHolder {
    std::unique_ptr<GoogleSignIn> client;
};

engine::Task<std::string> Failed(std::string error) {
    engine::TaskCompletionSource<std::string> done;
    done.TrySetException(std::move(error));
    return done.task();
}

}  // namespace

// The reference lasts until SetGoogleSignIn replaces the client; setting null brings the desktop
// one back on the next call.
GoogleSignIn& CurrentGoogleSignIn() {
    auto& holder = engine::Runtime::Current().State<GoogleHolder>();
    if (!holder.client) holder.client = std::make_unique<DesktopGoogleSignIn>();
    return *holder.client;
}

void SetGoogleSignIn(std::unique_ptr<GoogleSignIn> client) {
    engine::Runtime::Current().State<GoogleHolder>().client = std::move(client);
}

engine::Task<std::string> DesktopGoogleSignIn::SignIn() { return Failed(NotAvailableText); }

ScriptedGoogleSignIn* ScriptedGoogleSignIn::Install() {
    auto client = std::make_unique<ScriptedGoogleSignIn>();
    auto* raw = client.get();
    SetGoogleSignIn(std::move(client));
    return raw;
}

engine::Task<std::string> ScriptedGoogleSignIn::SignIn() {
    ++signIns;
    // Tested before the token, so an unavailable client fails with NotAvailableText even when a
    // token is set.
    if (!available) return Failed(NotAvailableText);
    if (!token) return Failed(error);
    return engine::FromResult(*token);
}

}  // namespace orvistar::platform
