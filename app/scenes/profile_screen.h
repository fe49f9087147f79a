#pragma once
// The profile screen of scene "Home": a full page "Profile" in the screens
// layer (Home hands it the password reset), with its settings sheet and the
// change-password dialog, and links to the history and the leaderboard.
// OpenProfileScreen shows it; BACK returns to `homeRoot`, the wallet card
// opens `walletRoot`.
#include "engine/core/object.h"

namespace orvistar {

namespace ui::profile {
class ProfileScreenController;
class ProfileChangePasswordModal;
}  // namespace ui::profile

struct ProfileScreenObjects {
    ui::profile::ProfileScreenController* controller = nullptr;
    ui::profile::ProfileChangePasswordModal* changePassword = nullptr;
    engine::GameObject* panel = nullptr;
    engine::GameObject* settings = nullptr;
};

inline constexpr const char* kProfileScreenName = "Profile";

// Builds the screen, hidden, into `layer`; the dialog sits over `page`.
ProfileScreenObjects BuildProfileScreen(engine::GameObject* layer, engine::GameObject* page,
                                        engine::GameObject* homeRoot, engine::GameObject* walletRoot);

// Shows the profile screen of the loaded Home scene; false when there is none.
bool OpenProfileScreen();

}  // namespace orvistar
