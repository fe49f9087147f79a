#pragma once
// Scene "Home": the player's figures (avatar, name, id, coins, wallet,
// statistics, referral code), the game cards, the Ludo, timer-Ludo and
// Carrom contest windows with their seat tabs, lists, search countdown, notice and
// matchmaking panel, the shared insufficient-balance popup, the loading,
// no-internet, error and exit windows, and the older menu's table list.
//
// The layout leaves named slots for the screens built later: "BannerSlot"
// under the top bar, "BottomNav" at the foot and "Screens", a full-page
// layer above the lobby for deposit, withdrawal, profile and leaderboard.
// The deposit, withdrawal and older pay-now screens are built into it,
// and the tournament and challenge screens, opened from the MORE sheet
// beside the window tabs.
#include "app/scenes/challenge_screen.h"
#include "app/scenes/deposit_screen.h"
#include "app/scenes/hand_cricket_window.h"
#include "app/scenes/history_screen.h"
#include "app/scenes/leaderboard_screen.h"
#include "app/scenes/older_menu_screen.h"
#include "app/scenes/pay_now_screen.h"
#include "app/scenes/player_screens.h"
#include "app/scenes/profile_screen.h"
#include "app/scenes/tournament_screen.h"
#include "app/scenes/withdraw_screen.h"
#include "engine/core/engine.h"

namespace orvistar {

class InitHome;
class InitMenuScript;
class CarromContest;
class LudoContest;
class TimerLudoContest;

inline constexpr const char* kHomeScene = "Home";

struct HomeSceneObjects {
    engine::GameObject* canvas = nullptr;
    InitHome* home = nullptr;
    LudoContest* ludoContest = nullptr;
    TimerLudoContest* timerContest = nullptr;
    CarromContest* carromContest = nullptr;
    InitMenuScript* initMenu = nullptr;
    engine::GameObject* bannerSlot = nullptr;
    engine::GameObject* bottomNav = nullptr;
    engine::GameObject* screens = nullptr;
    HandCricketObjects handCricket;
    DepositScreenObjects deposit;
    HistoryScreenObjects history;
    ProfileScreenObjects profile;
    LeaderboardScreenObjects leaderboard;
    WithdrawScreenObjects withdraw;
    PayNowScreenObjects payNow;
    engine::GameObject* lobbyMenu = nullptr;  // MORE: the other lobby screens
    TournamentScreenObjects tournaments;
    ChallengeScreenObjects challenges;
    PlayerScreensObjects playerScreens;
    OlderMenuObjects olderMenu;
};

// Builds the scene's objects into the active scene.
HomeSceneObjects BuildHomeScene();

// Registers scene "Home" with its builder.
void RegisterHomeScene(engine::Engine& engine);

}  // namespace orvistar
