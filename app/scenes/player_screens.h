#pragma once
// The player screens of scene "Home": the app-wide settings and sound
// services with the click sound of every button; the banner carousel under
// the top bar; the bottom tab bar (Home, Profile, Add cash, Support,
// Settings); and the pages it opens in the screens layer: the profile
// screen, the support panel, the settings page with the sound and vibration
// switches, and from there the own-profile panel (statistics, profile
// update, the profile picture), the legal pages and the contact page.
#include "engine/core/object.h"

namespace orvistar {

class EditProfileController;
class InitHome;
class NavBar;
class PlayerInfoController;
class PrivacyPolicyWindowController;
class SettingsUI;
class Slider;
class SupportChatManager;
class TermsConditions;

// Creates the settings holder and the sound manager (with the app's clips)
// the first time; they survive scene loads, so later calls find them.
void EnsureSoundServices();

// Gives every button under `root` (inactive ones included) the click sound.
void AddButtonSounds(engine::GameObject* root);

inline constexpr const char* kProfilePage = "EditProfileScreen";
inline constexpr const char* kSupportPage = "SupportScreen";
inline constexpr const char* kSettingsPage = "SettingsScreen";
inline constexpr const char* kPrivacyPage = "PrivacyPolicyScreen";
inline constexpr const char* kTermsPage = "TermsScreen";

struct PlayerScreensObjects {
    Slider* banners = nullptr;
    NavBar* nav = nullptr;
    PlayerInfoController* profile = nullptr;
    EditProfileController* picture = nullptr;
    SupportChatManager* support = nullptr;
    SettingsUI* settings = nullptr;
    PrivacyPolicyWindowController* privacy = nullptr;
    TermsConditions* terms = nullptr;
};

// Builds the banner carousel into `bannerSlot`, the tab bar into
// `bottomNav` and the pages, hidden, into `layer`.
PlayerScreensObjects BuildPlayerScreens(engine::GameObject* page, engine::GameObject* layer,
                                        engine::GameObject* bannerSlot, engine::GameObject* bottomNav, InitHome* home);

// Shows one page of the loaded Home (the others of the player screens
// hidden); false when there is none by that name.
bool OpenPlayerScreen(const char* name);
// Hides every page of the screens layer and selects the Home tab.
void ClosePlayerScreens();

}  // namespace orvistar
