/*
 * Fills the two texts and switches popupRoot on or off; sign-in code without a popup goes through
 * ShowAuthMessage, which logs instead.
 */
#include "app/backend/auth_popup.h"

#include "engine/core/log.h"

namespace orvistar {

void AuthPopup::Show(const std::string& message, const std::string& title) {
    if (titleText) titleText->SetText(title);
    if (messageText) messageText->SetText(message);
    // Activated last, so the popup never appears with the previous message.
    if (popupRoot) popupRoot->SetActive(true);
}

void AuthPopup::Hide() {
    if (popupRoot) popupRoot->SetActive(false);
}

void AuthPopup::ResetPopup() {
    if (titleText) titleText->SetText("");
    if (messageText) messageText->SetText("");
    Hide();
}

void ShowAuthMessage(AuthPopup* popup, const std::string& message, const std::string& title) {
    if (popup)
        popup->Show(message, title);
    else
        engine::LogWarning(title + ": " + message);
}

}  // namespace orvistar
