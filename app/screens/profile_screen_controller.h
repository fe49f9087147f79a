#pragma once
// The player's own profile screen, a panel of scene "Home": name, id with a
// copy button, avatar, win-rate ring, current and best streak, the last
// five results, total winnings, wins per game format and the wallet
// balance, and a settings sheet with the password change and reset.
//
// Each showing draws the figures the device holds, then, at most once every
// 15 s of unscaled time, fetches the player details and the game history
// (bearer, 10 s each) and draws again. No failure is shown: the figures stay
// as they are. Every scene reference is optional. Main thread only.
#include <string>
#include <string_view>
#include <vector>

#include "app/backend/profile_reset_password_button.h"
#include "app/screens/profile_stats_data.h"
#include "app/screens/profile_widgets.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/ui/selectable.h"

namespace orvistar::ui::profile {

class ProfileChangePasswordModal;

class ProfileScreenController : public engine::Component, public IProfileScreen {
public:
    static constexpr double RefreshCooldownSeconds = 15;
    static constexpr int RequestTimeoutSeconds = 10;
    static constexpr std::string_view DetailsPath = "api/player/details";
    static constexpr std::string_view GameHistoryPath = "api/player/gamehistory";

    engine::Ref<engine::Button> backButton, settingsButton;
    engine::Ref<engine::GameObject> homeRoot, walletRoot;
    engine::Ref<ProfileAvatarView> avatarView;
    engine::Ref<engine::Text> displayNameText, playerIdText;
    engine::Ref<engine::Button> copyIdButton;
    engine::Ref<ProfileWinRateRing> winRateRing;
    engine::Ref<ProfileStreakCard> currentStreakCard, bestStreakCard;
    std::vector<engine::Ref<ProfileMatchResultBadge>> recentBadges;
    engine::Ref<engine::Text> totalWinningsText;
    std::vector<engine::Ref<ProfileFormatProgressRow>> formatRows;
    engine::Ref<engine::GameObject> formatEmptyText;
    engine::Ref<engine::Button> walletCardButton;
    engine::Ref<engine::Text> walletBalanceText;
    engine::Ref<engine::GameObject> settingsModal;
    engine::Ref<engine::Button> settingsCloseButton, changePasswordOptionButton, resetPasswordModalButton;
    engine::Ref<ProfileChangePasswordModal> changePasswordModal;

    ProfileStatsData cachedData;
    double lastFetchTime = -999;
    bool isFetching = false;

    // Wires the buttons (set the references first).
    void Awake() override;
    void OnEnable() override;

    void Bind(const ProfileStatsData& data);
    void BindPreviewData(const ProfileStatsData& previewData);
    static engine::Routine FetchProfileData(engine::Ref<ProfileScreenController> self);
    static std::string FormatCurrency(double amount);
    void SetSettingsModalVisible(bool visible);

    void OnBackClicked();
    void OnWalletClicked();
    void OnCopyIdClicked();
    void OnChangePasswordClicked();
    void OnResetPasswordClicked();

    // The two requests: the bearer only when a token is stored.
    static engine::http::Request DetailsRequest();
    static engine::http::Request GameHistoryRequest(const std::string& pid);
};

}  // namespace orvistar::ui::profile
