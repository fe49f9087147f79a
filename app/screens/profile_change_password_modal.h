#pragma once
// The dialog in which a signed-in player replaces the account password: the
// three entries checked on the device, the current and the new password
// sent with the stored access token, the rotated tokens of a success
// stored, and every outcome in one feedback line. It stays open after a
// success. Passwords are never logged and are cleared whenever the dialog
// is shown, hidden or disabled and after a success. Main thread only.
#include <memory>
#include <string>
#include <string_view>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/ui/graphic.h"
#include "engine/ui/input_field.h"
#include "engine/ui/layout.h"
#include "engine/ui/selectable.h"

namespace orvistar::ui::profile {

class ProfileChangePasswordModal : public engine::Component {
public:
    static constexpr std::string_view ChangePasswordPath = "api/auth/player/change-password";
    static constexpr int RequestTimeoutSeconds = 15;
    static constexpr engine::Color ErrorColor{0.976f, 0.569f, 0.569f, 1};
    static constexpr engine::Color SuccessColor{0.631f, 0.976f, 0.667f, 1};

    engine::Ref<engine::InputField> currentPasswordInput, newPasswordInput, confirmPasswordInput;
    engine::Ref<engine::Button> toggleCurrentButton, toggleNewButton, toggleConfirmButton;
    engine::Ref<engine::Image> toggleCurrentIcon, toggleNewIcon, toggleConfirmIcon;
    std::shared_ptr<engine::Sprite> eyeOpenSprite, eyeClosedSprite;
    engine::Ref<engine::Text> feedbackText;
    engine::Ref<engine::Button> updateButton;
    engine::Ref<engine::Text> updateButtonLabel;
    engine::Ref<engine::Button> cancelButton, backdropButton;
    engine::Ref<engine::LayoutElement> scrollLayoutElement;
    engine::Ref<engine::RectTransform> contentRect;

    bool showCurrent = false, showNew = false, showConfirm = false;
    bool isSubmitting = false;

    // Sets the entries up and wires the buttons (set the references first).
    void Awake() override;
    void Update() override;
    void OnDisable() override;

    void Show();
    void Hide();
    void OnUpdateClicked();
    static engine::Routine SubmitChangePassword(engine::Ref<ProfileChangePasswordModal> self, std::string currentPwd,
                                                std::string newPwd);
    void SetFeedback(const std::string& message, bool isError);
    void SetSubmitting(bool submitting);
    void ClearSensitiveFields();
    void ResetField(engine::InputField* input, engine::Image* icon);
    void ToggleVisibility(bool& visible, engine::InputField* input, engine::Image* icon);
    void ConfigurePasswordInput(engine::InputField* input);
    // The text as a JSON string's content: quotes, backslashes and every
    // control character escaped.
    static std::string EscapeJson(std::string_view s);

    // The first failing check's message, or "" when the entries pass.
    static std::string CheckEntries(const std::string& current, const std::string& next,
                                    const std::string& confirmation);
    static engine::http::Request ChangePasswordRequest(const std::string& token, const std::string& currentPwd,
                                                       const std::string& newPwd);
    // The message of a finished request, and whether it succeeded.
    static std::string Outcome(const engine::http::Response& reply, bool& succeeded);

private:
    engine::Coroutine running_;
};

}  // namespace orvistar::ui::profile
