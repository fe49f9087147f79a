/*
 * Takes a password change from button press to feedback line. Awake connects the buttons; a press
 * on update runs the entries through CheckEntries and starts SubmitChangePassword, which sends the
 * request, waits for the reply and lets Outcome turn it into one message. isSubmitting is the
 * shared lock: while it is set, Hide and a second submission return at once, and SetSubmitting
 * keeps the buttons and label in step with it. Update refits the dialog's height as its content
 * changes.
 */
#include "app/screens/profile_change_password_modal.h"

#include <algorithm>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/canvas.h"
#include "engine/ui/rect_transform.h"

namespace orvistar::ui::profile {

namespace http = engine::http;
namespace json = engine::json;
using engine::InputField;

namespace {

// Used both before a request, when no token is stored, and after one, when the server rejects the
// token.
constexpr const char* kSessionExpired = "Session expired. Please log in again.";

// "JWT" wins over "token". An empty result means neither key holds a token, and
// SubmitChangePassword then sends nothing.
std::string Token() {
    std::string token = engine::Prefs::GetString("JWT", "");
    return token.empty() ? engine::Prefs::GetString("token", "") : token;
}

// An unset input reads as empty text, so CheckEntries reports it as an entry still to be filled
// in.
std::string TextOf(const engine::Ref<InputField>& input) { return input ? input->text() : std::string(); }

// Clears the submitting state however the request routine ends.
struct Submitting {
    // Tested again in the destructor, so nothing is called if the reference yields no dialog by
    // then.
    engine::Ref<ProfileChangePasswordModal> owner;
    ~Submitting() {
        if (auto* m = owner.get()) m->SetSubmitting(false);
    }
};

}  // namespace

// Quote returns the text inside a pair of quotation marks, which are cut off here because the
// caller supplies its own. For a"b the quoted form has 6 characters and the middle 4, a\"b, are
// returned.
std::string ProfileChangePasswordModal::EscapeJson(std::string_view s) {
    if (s.empty()) return {};
    const std::string quoted = json::Quote(s);
    return quoted.substr(1, quoted.size() - 2);
}

// The order decides which message appears when several checks fail: a new password equal to the
// current one is reported before a confirmation that differs.
std::string ProfileChangePasswordModal::CheckEntries(const std::string& current, const std::string& next,
                                                     const std::string& confirmation) {
    if (current.empty()) return "Please enter your current password.";
    if (next.empty()) return "Please enter a new password.";
    // size() counts bytes, not characters: in UTF-8, four letters of two bytes each already reach
    // the minimum of 8.
    if (next.size() < 8 || next.size() > 72) return "New password must be between 8 and 72 bytes.";
    if (next == current) return "New password must differ from your current password.";
    if (next != confirmation) return "New password and confirmation do not match.";
    return {};
}

// The body is joined by hand, so both passwords must pass through EscapeJson; a bare quotation
// mark in one would end its JSON string early.
http::Request ProfileChangePasswordModal::ChangePasswordRequest(const std::string& token, const std::string& currentPwd,
                                                                const std::string& newPwd) {
    auto request =
        http::Request::PostJson(api::Url(ChangePasswordPath), "{\"currentPassword\":\"" + EscapeJson(currentPwd) +
                                                                  "\",\"newPassword\":\"" + EscapeJson(newPwd) + "\"}");
    return api::WithTimeout(api::WithBearer(std::move(request), token), RequestTimeoutSeconds);
}

// Besides choosing the message this stores the new tokens on success, so it is meant to run once
// for a reply. The tests go from transport failure to particular statuses to the server's own
// text, and the first match wins.
std::string ProfileChangePasswordModal::Outcome(const http::Response& reply, bool& succeeded) {
    auto parsed = json::Parse(reply.body);
    const json::Value empty;
    // A body that is not a JSON object, such as an HTML error page, is replaced by an empty value,
    // so a default message can still be chosen below. Both candidates are locals that must outlive
    // root and message, which refer into them.
    const json::Value& root = parsed.ok && parsed.value.IsObject() ? parsed.value : empty;
    const std::string& message = root["message"].AsString();
    succeeded = reply.result == http::Response::Result::Success && reply.status >= 200 && reply.status <= 299;
    if (succeeded) {
        AuthSession::SaveTokens(root["token"].AsString(), root["refresh_token"].AsString());
        return message.empty() ? "Password updated successfully." : message;
    }
    // A status of 0 counts as no answer at all, whatever result was reported.
    if (reply.result == http::Response::Result::ConnectionError || reply.status == 0)
        return "Network error. Check your connection and try again.";
    if (reply.status == 429) return "Too many attempts. Please wait a few minutes.";
    // A 401 alone does not mean the session ended. With any other code it falls through to the
    // server's message, so the player sees the actual reason.
    if (reply.status == 401 && root["code"].AsString() == "UNAUTHORIZED") return kSessionExpired;
    return message.empty() ? "Unable to update password." : message;
}

void ProfileChangePasswordModal::ConfigurePasswordInput(InputField* input) {
    if (!input) return;
    input->SetContentType(InputField::ContentType::Password);
    input->keyboardType = InputField::KeyboardType::Default;
    input->shouldHideMobileInput = false;
}

// The handlers capture a reference rather than this and test it on each click, so a click that
// finds no dialog does nothing.
void ProfileChangePasswordModal::Awake() {
    ConfigurePasswordInput(currentPasswordInput.get());
    ConfigurePasswordInput(newPasswordInput.get());
    ConfigurePasswordInput(confirmPasswordInput.get());
    engine::Ref<ProfileChangePasswordModal> self(this);
    auto wire = [](const engine::Ref<engine::Button>& button, std::function<void()> call, std::string name) {
        if (auto* b = button.get()) {
            // Emptied before adding, so wiring the same button again leaves one handler and not
            // two.
            b->onClick = {};
            b->onClick.AddListener(std::move(call), std::move(name));
        }
    };
    wire(
        toggleCurrentButton,
        [self] {
            if (auto* m = self.get())
                m->ToggleVisibility(m->showCurrent, m->currentPasswordInput.get(), m->toggleCurrentIcon.get());
        },
        "ToggleCurrent");
    wire(
        toggleNewButton,
        [self] {
            if (auto* m = self.get())
                m->ToggleVisibility(m->showNew, m->newPasswordInput.get(), m->toggleNewIcon.get());
        },
        "ToggleNew");
    wire(
        toggleConfirmButton,
        [self] {
            if (auto* m = self.get())
                m->ToggleVisibility(m->showConfirm, m->confirmPasswordInput.get(), m->toggleConfirmIcon.get());
        },
        "ToggleConfirm");
    wire(
        updateButton,
        [self] {
            if (auto* m = self.get()) m->OnUpdateClicked();
        },
        "OnUpdateClicked");
    auto hide = [self] {
        if (auto* m = self.get()) m->Hide();
    };
    wire(cancelButton, hide, "Hide");
    wire(backdropButton, hide, "Hide");
}

// Entries, feedback and button state are reset before the object is activated, so nothing from an
// earlier use appears.
void ProfileChangePasswordModal::Show() {
    ClearSensitiveFields();
    SetFeedback("", false);
    SetSubmitting(false);
    gameObject()->SetActive(true);
    gameObject()->transform()->SetAsLastSibling();
}

void ProfileChangePasswordModal::Hide() {
    // The backdrop needs this test: SetSubmitting disables the update and cancel buttons but
    // leaves the backdrop clickable during a request.
    if (isSubmitting) return;
    ClearSensitiveFields();
    SetFeedback("", false);
    gameObject()->SetActive(false);
}

void ProfileChangePasswordModal::OnDisable() {
    // A running request was dropped with the routine.
    ClearSensitiveFields();
    // Only the flag is reset here; Show restores the buttons and label through SetSubmitting.
    isSubmitting = false;
}

void ProfileChangePasswordModal::OnUpdateClicked() {
    // Guards direct calls too, which a disabled button would not stop.
    if (isSubmitting) return;
    // Read once, so the text that was checked is exactly the text that is sent.
    const std::string current = TextOf(currentPasswordInput), next = TextOf(newPasswordInput),
                      confirmation = TextOf(confirmPasswordInput);
    if (const std::string problem = CheckEntries(current, next, confirmation); !problem.empty()) {
        SetFeedback(problem, true);
        return;
    }
    running_ = StartCoroutine(SubmitChangePassword(engine::Ref<ProfileChangePasswordModal>(this), current, next));
}

// Static, with its arguments held by value, because the routine outlives the click that started
// it; references to the caller's local strings would dangle after the first suspension.
engine::Routine ProfileChangePasswordModal::SubmitChangePassword(engine::Ref<ProfileChangePasswordModal> self,
                                                                 std::string currentPwd, std::string newPwd) {
    self->SetSubmitting(true);
    self->SetFeedback("", false);
    const std::string token = Token();
    if (token.empty()) {
        // Unlocked by hand, since the guard does not exist yet on this path.
        self->SetSubmitting(false);
        self->SetFeedback(kSessionExpired, true);
        co_return;
    }
    // Placed ahead of the suspension, so the lock is also released when the routine is destroyed
    // while waiting for the reply.
    Submitting guard{self};
    http::Operation request = http::Send(ChangePasswordRequest(token, currentPwd, newPwd));
    http::Response reply = co_await request;
    bool succeeded = false;
    const std::string message = Outcome(reply, succeeded);
    // After a failure the entries stay, so the player can correct one without typing all three
    // again.
    if (succeeded) self->ClearSensitiveFields();
    self->SetSubmitting(false);
    self->SetFeedback(message, !succeeded);
}

// An empty message hides the line altogether, so it takes no room in the layout.
void ProfileChangePasswordModal::SetFeedback(const std::string& message, bool isError) {
    if (auto* t = feedbackText.get()) {
        t->SetText(message);
        t->color = isError ? ErrorColor : SuccessColor;
        t->gameObject()->SetActive(!message.empty());
    }
    // Comes after the line is shown or hidden, because that changes the content height Update
    // measures.
    if (auto* content = contentRect.get()) engine::LayoutRebuilder::ForceRebuildLayoutImmediate(content);
}

void ProfileChangePasswordModal::SetSubmitting(bool submitting) {
    isSubmitting = submitting;
    if (auto* b = updateButton.get()) b->SetInteractable(!submitting);
    if (auto* b = cancelButton.get()) b->SetInteractable(!submitting);
    if (auto* t = updateButtonLabel.get()) t->SetText(submitting ? "Updating..." : "Update Password");
}

// Masks the field again as well as emptying it, since it may have been left readable. The label is
// refreshed last, once text and type are both set.
void ProfileChangePasswordModal::ResetField(InputField* input, engine::Image* icon) {
    if (input) {
        input->SetText("");
        input->SetContentType(InputField::ContentType::Password);
        input->ForceLabelUpdate();
    }
    if (icon && eyeClosedSprite) icon->SetSprite(eyeClosedSprite);
}

void ProfileChangePasswordModal::ClearSensitiveFields() {
    // The flags must return to false together with the masking. If one stayed true, the next press
    // of its toggle would mask an already masked field.
    showCurrent = showNew = showConfirm = false;
    ResetField(currentPasswordInput.get(), toggleCurrentIcon.get());
    ResetField(newPasswordInput.get(), toggleNewIcon.get());
    ResetField(confirmPasswordInput.get(), toggleConfirmIcon.get());
}

// The flag is passed by reference so one method serves all three entries. Going from false to true
// gives readable text and the open eye; the next press reverses both.
void ProfileChangePasswordModal::ToggleVisibility(bool& visible, InputField* input, engine::Image* icon) {
    visible = !visible;
    if (input) {
        input->SetContentType(visible ? InputField::ContentType::Standard : InputField::ContentType::Password);
        input->ForceLabelUpdate();
    }
    if (icon) {
        auto& sprite = visible ? eyeOpenSprite : eyeClosedSprite;
        if (sprite) icon->SetSprite(sprite);
    }
}

void ProfileChangePasswordModal::Update() {
    auto* element = scrollLayoutElement.get();
    auto* content = contentRect.get();
    if (!element || !content) return;
    const auto* canvas = GetComponentInParent<engine::Canvas>();
    // No on-screen keyboard covers the desktop window.
    const float available = canvas ? engine::GetRectTransform(canvas->gameObject())->rect().height : 2400.0f;
    // At most 84% of the canvas height, but no less than 480: a canvas of 2400 gives 2016, one of
    // 500 would give 420 and gets 480.
    const float limit = std::max(0.84f * available, 480.0f);
    // Short content keeps its own height, so 700 stays 700, while 2500 under a limit of 2016 is
    // cut to 2016.
    element->SetPreferredHeight(std::min(engine::LayoutUtility::GetPreferredHeight(content), limit));
}

}  // namespace orvistar::ui::profile
