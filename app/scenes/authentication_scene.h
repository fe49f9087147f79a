#pragma once
// Scene "Authentication", the sign-in screen: the number panel, the code
// panel with its resend countdown, the e-mail sign-in, the registration
// form, the busy indicator and the sign-in popup, wired to MobileOTP,
// TimerOTP, EmailPasswordAuth and AuthPopup.
#include "engine/core/engine.h"

namespace orvistar {

class AuthPopup;
class EmailPasswordAuth;
class MobileOTP;
class TimerOTP;

inline constexpr const char* kAuthenticationScene = "Authentication";

struct AuthenticationSceneObjects {
    engine::GameObject* canvas = nullptr;
    MobileOTP* mobileOtp = nullptr;
    EmailPasswordAuth* emailAuth = nullptr;
    TimerOTP* timer = nullptr;
    AuthPopup* popup = nullptr;
};

// Builds the scene's objects into the active scene.
AuthenticationSceneObjects BuildAuthenticationScene();

void RegisterAuthenticationScene(engine::Engine& engine);

}  // namespace orvistar
