#pragma once
// The password reset of the profile area: a "Reset Password" button and a
// confirmation popup, both built at run time from objects the Home scene
// holds (the log-out button's look, the insufficient-balance popup as the
// template), the request that makes the back-end e-mail a reset link to the
// signed-in player's address, and its result.
//
// InitHome attaches it to the "Profile" object under its canvas. On an object
// that also carries the profile screen (IProfileScreen) no button is built;
// that screen calls OnResetPasswordClicked itself. Main thread only.
#include <functional>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

// Implemented by the profile screen's controller, whose settings panel has a
// reset button of its own.
class IProfileScreen {
public:
    virtual ~IProfileScreen() = default;
};

class ProfileResetPasswordButton : public engine::Component {
public:
    static constexpr std::string_view ForgotPasswordPath = "api/auth/player/forgot-password";
    static constexpr int RequestTimeoutSeconds = 15;
    static constexpr std::string_view Title = "Reset Password via Email";

    engine::Ref<engine::Button> resetButton;
    engine::Ref<engine::GameObject> popup;
    engine::Ref<engine::Text> titleText, bodyText;
    engine::Ref<engine::Button> cancelButton, confirmButton, okButton;
    bool requestInFlight = false;

    // Adds the component to the root's object unless it has one; nothing for null.
    static void EnsureAttached(engine::GameObject* profileRoot);
    // The reset action: the confirmation, or a result when no address is known.
    void OnResetPasswordClicked();

    void Start() override;
    void BuildResetButton();
    // False (with a warning) when no usable popup template exists.
    bool EnsurePopup();
    void ShowConfirmation(const std::string& email);
    void ShowResult(const std::string& title, const std::string& message);
    void ClosePopup();
    void OnConfirmClicked();
    engine::Routine SendForgotPasswordRoutine(std::string email);

    static void ConfigurePillButton(engine::Button* button, const std::string& label, engine::Vector2 position,
                                    std::function<void()> action);
    // The trimmed "g_email", else the trimmed "useremail"; empty unless a
    // player is signed in (an access token and a player id are stored).
    static std::string GetPlayerEmail();
    static std::string MaskEmail(std::string_view email);
    // The text as a JSON string's content: quotes, backslashes and every
    // control character escaped.
    static std::string EscapeJson(std::string_view s);
    static engine::http::Request ForgotPasswordRequest(const std::string& email);

private:
    void ShowButtons(bool cancel, bool confirm, bool ok);
    void BringToFront();
};

}  // namespace orvistar
