#pragma once
// E-mail and password sign-in of scene "Authentication": reads the two
// inputs, posts them to the back-end and, on success, hands the session
// over (session_handover.h), syncs push messaging and loads "Home".
// Messages go to the sign-in popup, titled "Login". Each scene object may
// be missing. Main thread.
#include <string>

#include "app/backend/auth_popup.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/input_field.h"

namespace orvistar {

class EmailPasswordAuth : public engine::Component {
public:
    static constexpr std::string_view LoginPath = "api/auth/login-email";

    engine::Ref<engine::InputField> emailInput;
    engine::Ref<engine::InputField> passwordInput;
    engine::Ref<engine::GameObject> loadingWindow;
    engine::Ref<AuthPopup> authPopup;

    void LoginWithEmail();
    void ClosePopup();
    void ShowPopup(const std::string& message, const std::string& title);
    // False, and nothing written, when the grant has no token or player id.
    bool SaveSessionAndGoHome(const std::string& jwt, const std::string& pid, const std::string& uname,
                              const std::string& email, const std::string& countryCode, const std::string& country,
                              const std::string& currency, const std::string& refreshToken);

private:
    engine::Routine LoginRoutine();
};

}  // namespace orvistar
