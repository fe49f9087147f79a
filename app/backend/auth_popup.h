#pragma once
// The sign-in popup through which both sign-in screens show their messages:
// a title and a message over the screen, shown and hidden as a whole. Each
// part may be missing; what is there is used.
#include <string>

#include "engine/core/object.h"
#include "engine/ui/graphic.h"

namespace orvistar {

class AuthPopup : public engine::Component {
public:
    engine::Ref<engine::GameObject> popupRoot;
    engine::Ref<engine::Text> titleText;
    engine::Ref<engine::Text> messageText;

    void Show(const std::string& message, const std::string& title);
    void Hide();
    // Both texts emptied, then hidden.
    void ResetPopup();
};

// `popup`'s Show, or a warning "<title>: <message>" in the log without one.
void ShowAuthMessage(AuthPopup* popup, const std::string& message, const std::string& title);

}  // namespace orvistar
