/*
 * Adds a reset-password button to the profile and runs the dialogue behind it. A click builds the
 * popup on first use by cloning a dialog already loaded in the scene, then shows either the masked
 * address with a confirm button or a notice that no address is known. Confirming reads the address
 * again and posts it to the back-end, and the reply replaces the popup's text. The flag
 * requestInFlight ties these steps together: while it is set, clicks, confirmation and closing are
 * ignored.
 */
#include "app/backend/profile_reset_password_button.h"

#include <algorithm>
#include <memory>
#include <vector>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/uikit/builder_kit.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/instantiate.h"
#include "engine/ui/rect_transform.h"

namespace orvistar {
namespace http = engine::http;
using engine::Button;
using engine::Color;
using engine::GameObject;
using engine::Image;
using engine::Prefs;
using engine::Text;

namespace {

// These are object names in the scene, matched exactly. Renaming either text there makes
// FindPopupTemplate reject the dialog, and the reset popup then cannot be built.
constexpr const char* kTitleName = "TitleTextDialog (1)";
constexpr const char* kBodyName = "TextDialog";

// The last text of the tree with that name (inactive ones included).
Text* LastTextNamed(GameObject* root, std::string_view name) {
    Text* found = nullptr;
    // No break after a match: a later text of the same name replaces an earlier one.
    for (Text* t : root->GetComponentsInChildren<Text>(true))
        if (t->gameObject()->name() == name) found = t;
    return found;
}

// The insufficient-balance popup of Home, which the contest lists share
// ("NotEnoughMoneyDialog"), else the first "Popup"; either holding both
// dialog texts.
GameObject* FindPopupTemplate() {
    GameObject* found = nullptr;
    for (std::string_view name : {"NotEnoughMoneyDialog", "Popup"}) {
        // Every loaded object is tried under the first name before the second name is considered.
        // Requiring both texts skips unrelated objects that merely share the name, and lets
        // EnsurePopup look the same texts up in the clone.
        engine::detail::ForEachLoadedObject(true, [&](GameObject* g) {
            if (g->name() == name && LastTextNamed(g, kTitleName) && LastTextNamed(g, kBodyName)) {
                found = g;
                return false;
            }
            return true;
        });
        if (found) break;
    }
    return found;
}

// Finds a sprite only if some loaded image, active or not, currently shows it. A null result is
// normal, and the button then falls back to a plain colour.
std::shared_ptr<engine::Sprite> FindLoadedSprite(std::string_view name) {
    for (Image* image : engine::FindObjectsOfType<Image>(true))
        if (image->sprite() && image->sprite()->name == name) return image->sprite();
    return nullptr;
}

// Clears the in-flight flag however the request routine ends, also when its
// object is deactivated or destroyed while it waits.
struct InFlight {
    engine::Ref<ProfileResetPasswordButton> owner;
    ~InFlight() {
        // The owner is tested because the routine can be torn down together with its object, when
        // there is no flag left to clear.
        if (owner) owner->requestInFlight = false;
    }
};

// Gives the server's own wording, or an empty string when the body is empty or not valid JSON.
// Callers take empty as the sign to use their own text.
std::string MessageOf(const http::Response& reply) {
    if (reply.body.empty()) return {};
    auto parsed = engine::json::Parse(reply.body);
    if (!parsed.ok) return {};
    return AuthSession::Str(parsed.value, "message");
}

}  // namespace

// ---- static side ----

void ProfileResetPasswordButton::EnsureAttached(GameObject* profileRoot) {
    // Can be called repeatedly on the same profile: a second call finds the component and adds
    // nothing.
    if (!profileRoot || profileRoot->GetComponent<ProfileResetPasswordButton>()) return;
    profileRoot->AddComponent<ProfileResetPasswordButton>();
}

std::string ProfileResetPasswordButton::GetPlayerEmail() {
    // A signed-out device may still hold the previous player's address.
    if (AuthSession::AccessToken().empty() || Prefs::GetString(AuthSession::PidKey, "").empty()) return {};
    // Trimmed before the test, so a stored value of blanks counts as missing and the second key
    // gets its turn.
    std::string email(engine::Trim(Prefs::GetString("g_email", "")));
    if (email.empty()) email = std::string(engine::Trim(Prefs::GetString("useremail", "")));
    return email;
}

std::string ProfileResetPasswordButton::MaskEmail(std::string_view email) {
    if (email.empty()) return {};
    const size_t at = email.find('@');
    if (at == std::string_view::npos) return "***";
    const std::string domain(email.substr(at));
    if (at <= 1) return "***" + domain;
    const std::string_view local = email.substr(0, at);
    if (local.size() == 2) return std::string(1, local.front()) + "***" + domain;
    return std::string(1, local.front()) + std::string(std::min<size_t>(local.size() - 2, 4), '*') + local.back() +
           domain;
}

// Returns the escaped text without the surrounding quotes that Quote adds, ready to be placed
// inside a literal that has its own.
std::string ProfileResetPasswordButton::EscapeJson(std::string_view s) {
    if (s.empty()) return {};
    const std::string quoted = engine::json::Quote(s);
    return quoted.substr(1, quoted.size() - 2);
}

http::Request ProfileResetPasswordButton::ForgotPasswordRequest(const std::string& email) {
    // The address is spliced into a hand-written JSON body, so it must be escaped: a bare quote or
    // backslash in it would break the string.
    auto request = http::Request::PostJson(api::Url(ForgotPasswordPath), "{\"email\":\"" + EscapeJson(email) + "\"}");
    return api::WithTimeout(std::move(request), RequestTimeoutSeconds);
}

void ProfileResetPasswordButton::ConfigurePillButton(Button* button, const std::string& label, engine::Vector2 position,
                                                     std::function<void()> action) {
    if (!button) return;
    kit::Place(button->gameObject(), {0.5f, 0}, {0.5f, 0}, {0.5f, 0}, position, {176, 48});
    if (Text* text = button->GetComponentInChildren<Text>(true)) text->SetText(label);
    // Cleared before the new action is added. The buttons come from a copied dialog, and a
    // listener left on them would run beside the new one.
    button->onClick = {};
    button->onClick.AddListener(std::move(action));
}

// ---- the button ----

void ProfileResetPasswordButton::Start() { BuildResetButton(); }

// Builds the button once, and not at all on an object that carries an IProfileScreen. It goes
// under the first active child with an image, or under the object itself if there is none.
void ProfileResetPasswordButton::BuildResetButton() {
    if (GetComponent<IProfileScreen>() || resetButton) return;
    GameObject* parent = gameObject();
    for (GameObject* child : gameObject()->children())
        if (child->activeSelf() && child->GetComponent<Image>()) {
            parent = child;
            break;
        }

    // The logout button lends its sprite, sprite scale and font so that both buttons match. Each
    // of them may be missing, and each has its own fallback below.
    GameObject* logout = GameObject::FindIncludingInactive("LogoutBtn");
    Image* logoutImage = logout ? logout->GetComponent<Image>() : nullptr;
    Text* logoutLabel = logout ? logout->GetComponentInChildren<Text>(true) : nullptr;
    std::shared_ptr<engine::Sprite> sprite = logoutImage ? logoutImage->sprite() : nullptr;
    if (!sprite) sprite = FindLoadedSprite("Rectangle 3030");

    GameObject* object = engine::CreateUiObject("ResetPasswordButton", parent);
    kit::Place(object, {0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, -520}, {913, 150});
    auto* image = object->AddComponent<Image>();
    if (sprite) {
        image->SetSprite(sprite);
        image->type = Image::Type::Sliced;
        image->preserveAspect = true;
        image->pixelsPerUnitMultiplier = logoutImage ? logoutImage->pixelsPerUnitMultiplier : 1.77f;
        image->color = Color::white();
    } else {
        image->color = Color{0.055f, 0.32f, 0.17f, 1};
    }
    auto* button = object->AddComponent<Button>();
    button->SetTargetGraphic(image);
    // The listener holds a reference it can test, not a bare this, so a click after the component
    // is gone does nothing.
    engine::Ref<ProfileResetPasswordButton> self(this);
    button->onClick.AddListener([self] {
        if (self) self->OnResetPasswordClicked();
    });

    GameObject* labelObject = engine::CreateUiObject("Text", object);
    auto* rect = kit::Stretch(labelObject);
    rect->SetOffsetMin({32, 12});
    rect->SetOffsetMax({-32, -12});
    auto* label = labelObject->AddComponent<Text>();
    if (logoutLabel && !logoutLabel->font().empty()) label->SetFont(logoutLabel->font());
    label->SetText("Reset Password");
    label->SetFontSize(56);
    label->SetAutoSize(true);
    label->SetAutoSizeRange(28, 64);
    label->color = Color::white();
    label->SetAlignment(engine::TextAnchor::MiddleCenter);
    // The label lies over the button's image and must not catch the press meant for it.
    label->raycastTarget = false;
    resetButton = engine::Ref<Button>(button);
}

// ---- the popup ----

bool ProfileResetPasswordButton::EnsurePopup() {
    if (popup) return true;
    GameObject* pattern = FindPopupTemplate();
    if (!pattern) {
        engine::LogWarning("[PASSWORD RESET] The insufficient-balance popup template of scene \"Home\" was not found.");
        return false;
    }
    GameObject* clone = engine::Instantiate(*pattern, pattern->parent());
    clone->SetName("ResetPasswordPopup");
    // Hidden while it is rearranged; BringToFront shows it once its text and buttons are set.
    clone->SetActive(false);

    Button* first = nullptr;
    for (Button* b : clone->GetComponentsInChildren<Button>(true))
        if (b->gameObject()->name() == "Button") {
            first = b;
            break;
        }
    if (!first) {
        engine::LogWarning("[PASSWORD RESET] Popup template has no Button child.");
        // The clone is removed on failure. As popup is still unset, the next click tries again,
        // and unused copies would otherwise pile up.
        engine::Destroy(clone);
        return false;
    }
    titleText = engine::Ref<Text>(LastTextNamed(clone, kTitleName));
    bodyText = engine::Ref<Text>(LastTextNamed(clone, kBodyName));

    GameObject* row = first->gameObject()->parent();
    const auto* rowRect = row ? engine::GetRectTransform(row) : nullptr;
    // A row without a usable width, for instance one not laid out yet, counts as 458 wide, which
    // gives a title of 418 and a body of 414.
    const float w = rowRect && rowRect->rect().width > 1 ? rowRect->rect().width : 458;
    if (Text* title = titleText.get()) {
        kit::Place(title->gameObject(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -18}, {w - 40, 44});
        title->SetFontSize(26);
        title->SetAutoSize(false);
        title->SetBold(true);
        title->SetAlignment(engine::TextAnchor::MiddleCenter);
        title->SetWordWrap(false);
        title->SetSingleLine(true);
    }
    if (Text* body = bodyText.get()) {
        kit::Place(body->gameObject(), {0.5f, 1}, {0.5f, 1}, {0.5f, 1}, {0, -76}, {w - 44, 145});
        body->SetFontSize(22);
        body->SetAutoSize(true);
        body->SetAutoSizeRange(15, 22);
        body->SetAlignment(engine::TextAnchor::MiddleCenter);
        body->SetWordWrap(true);
    }

    engine::Ref<ProfileResetPasswordButton> self(this);
    auto close = [self] {
        if (self) self->ClosePopup();
    };
    first->gameObject()->SetName("CancelButton");
    // Cancel and confirm are 176 wide with centres at -98 and 98, which leaves a gap of 20 between
    // them. OK sits in the middle and overlaps both, so it must not be shown together with them.
    ConfigurePillButton(first, "CANCEL", {-98, 22}, close);
    auto* confirm = engine::Instantiate(*first->gameObject(), row)->GetComponent<Button>();
    confirm->gameObject()->SetName("ConfirmButton");
    ConfigurePillButton(confirm, "CONFIRM", {98, 22}, [self] {
        if (self) self->OnConfirmClicked();
    });
    auto* ok = engine::Instantiate(*first->gameObject(), row)->GetComponent<Button>();
    ok->gameObject()->SetName("OkButton");
    ConfigurePillButton(ok, "OK", {0, 22}, close);
    cancelButton = engine::Ref<Button>(first);
    confirmButton = engine::Ref<Button>(confirm);
    okButton = engine::Ref<Button>(ok);
    // Set last, because a set popup tells later calls that the texts and all three buttons are
    // ready.
    popup = engine::Ref<GameObject>(clone);
    return true;
}

void ProfileResetPasswordButton::ShowButtons(bool cancel, bool confirm, bool ok) {
    if (cancelButton) cancelButton->gameObject()->SetActive(cancel);
    if (confirmButton) confirmButton->gameObject()->SetActive(confirm);
    if (okButton) okButton->gameObject()->SetActive(ok);
}

void ProfileResetPasswordButton::BringToFront() {
    if (!popup) return;
    // Moved behind its siblings in order so that it is drawn over them, since other dialogs can
    // share its parent.
    popup->transform()->SetAsLastSibling();
    popup->SetActive(true);
}

void ProfileResetPasswordButton::ShowConfirmation(const std::string& email) {
    if (titleText) titleText->SetText(std::string(Title));
    if (bodyText) bodyText->SetText("Send a password reset link to\n" + MaskEmail(email) + "?");
    ShowButtons(true, true, false);
    if (confirmButton) confirmButton->SetInteractable(true);
    BringToFront();
}

void ProfileResetPasswordButton::ShowResult(const std::string& title, const std::string& message) {
    if (titleText) titleText->SetText(title);
    if (bodyText) bodyText->SetText(message);
    ShowButtons(false, false, true);
    BringToFront();
}

void ProfileResetPasswordButton::ClosePopup() {
    // Refused while a request runs, so the popup is still open to show the result.
    if (requestInFlight || !popup) return;
    popup->SetActive(false);
}

// ---- the request ----

void ProfileResetPasswordButton::OnResetPasswordClicked() {
    // The flag is tested first, so a click during a request neither rebuilds the popup nor
    // overwrites its progress text.
    if (requestInFlight || !EnsurePopup()) return;
    const std::string email = GetPlayerEmail();
    if (email.empty())
        ShowResult("Reset Password", "No registered email address was found for this account.");
    else
        ShowConfirmation(email);
}

void ProfileResetPasswordButton::OnConfirmClicked() {
    if (requestInFlight) return;
    // Read again and not carried over from the first click: the player may have signed out while
    // the popup was open.
    const std::string email = GetPlayerEmail();
    if (email.empty()) {
        ShowResult("Reset Password", "No registered email address was found for this account.");
        return;
    }
    StartCoroutine(SendForgotPasswordRoutine(email));
}

engine::Routine ProfileResetPasswordButton::SendForgotPasswordRoutine(std::string email) {
    requestInFlight = true;
    // Made before the first wait, so the flag is also cleared when the routine never reaches its
    // last line.
    InFlight guard{engine::Ref<ProfileResetPasswordButton>(this)};
    if (titleText) titleText->SetText(std::string(Title));
    if (bodyText) bodyText->SetText("Sending password reset link...");
    // No button is shown during the request; ShowResult brings back OK for success and failure
    // alike.
    ShowButtons(false, false, false);

    http::Operation request = http::Send(ForgotPasswordRequest(email));
    http::Response reply = co_await request;
    const std::string message = MessageOf(reply);
    if (api::Succeeded(reply)) {
        ShowResult(std::string(Title),
                   message.empty() ? "Password reset link sent to " + MaskEmail(email) + "." : message);
    } else {
        engine::LogWarning("[PASSWORD RESET] HTTP " + std::to_string(reply.status) + ": " + reply.body);
        // The server's message wins when there is one. Otherwise a status of 500 reads "Request
        // failed (HTTP 500): " followed by the transport error.
        ShowResult(
            std::string(Title),
            message.empty() ? "Request failed (HTTP " + std::to_string(reply.status) + "): " + reply.error : message);
    }
    requestInFlight = false;
}

}  // namespace orvistar
