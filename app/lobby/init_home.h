#pragma once
// The controller of scene "Home": on start it paints the cached name and
// coins, starts the push sync, reopens the deposit screen when asked to, and
// loads the player details (wallet balance, profile and bank fields, game
// configuration, cached for other screens) and the bots list. It copies and
// shares the referral code, switches between the Ludo and Hand Cricket
// windows and logs the player out.
#include <string>
#include <string_view>

#include "app/backend/fcm_push.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/http/http.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"
#include "platform/relay_client.h"

namespace orvistar {

class ShareController;

class InitHome : public engine::Component, public IHomeWalletPort, public platform::RelayCallbacks {
public:
    static constexpr std::string_view DetailsPath = "api/player/details";
    static constexpr std::string_view BotsPath = "api/player/getbots";
    static constexpr std::string_view LogoutPath = "/api/logout";
    static constexpr std::string_view DetailsSuccess = "All Details Fetched Successfully";
    static constexpr std::string_view DetailsFailedText = "Could not load your details. Please try again.";
    static constexpr int RequestTimeoutSeconds = 10;
    static constexpr int LogoutTimeoutSeconds = 10;

    // ---- scene references ----
    engine::Ref<engine::Image> PlayerMatchAvtar;
    engine::Ref<engine::GameObject> LoadingScreen;
    engine::Ref<engine::GameObject> LudoWindoww;
    engine::Ref<engine::GameObject> HandCricketWindow;
    engine::Ref<engine::GameObject> StartingWindow;
    engine::Ref<engine::Text> StartingTimer;
    engine::Ref<engine::GameObject> ExitDialog;
    engine::Ref<engine::GameObject> NointernetWindow;
    engine::Ref<engine::GameObject> CopiedBtn;
    // Shown with the reason when the details could not be used; stays
    // until a complete reply.
    engine::Ref<engine::GameObject> DetailsError;
    engine::Ref<engine::Text> Coins, Name, playerIdText;
    engine::Ref<engine::Text> WalletBalance, DepositBalance, WinBalance;
    engine::Ref<engine::Text> ReferrelCode;
    engine::Ref<engine::Text> totalGames, twoWins, FourWins;

    engine::Ref<ShareController> shareController;  // on the same object, looked up at start

    // ---- state ----
    bool walletLoaded = false;
    bool detailsAuthRetried = false;

    // ---- handlers ----
    void OpenLudo();
    void OpenHandCricket();
    void CopyID();
    void CopyReferrelCode();
    void DisableCopied();
    void ShareReferrelCode();
    void ShareText(const std::string& text);
    // Opens the contact page (a setting) in the in-app browser.
    void ContactUS();
    void Logout();
    void LeftApp();
    // Drops the relay client out of its lobby and, 2 s later
    // (ReconnectToLobby), connects it again when it is not connected; the
    // relay client then joins the lobby afresh.
    void ResetAndJoinLobby();
    void ReconnectToLobby();
    void GetDetaiils() override;
    bool IsActiveInScene() const override;
    bool IsWalletReady() const { return walletLoaded; }

    // ---- routines ----
    engine::Routine Details();
    engine::Routine GetBots();
    engine::Routine LoadPro_pic(std::string url);
    engine::Routine LogoutRoutine();
    engine::Routine StartWindowWithDelay(engine::Ref<engine::GameObject> target, int delay);

    // The reply applied to the screen, GameManager and the preferences.
    // False when it is not a complete details reply (nothing applied).
    bool ApplyDetails(const engine::json::Value& reply);
    // The bank fields and the game configuration of a details reply, which
    // Home and the older menu store alike: GameManager's bank account, the
    // bank preferences and "ReferCode", "SignupBonus", "GameTimer",
    // "GameName", "MW" (50 when missing, empty or "null"), "bot_win_per"
    // and "Comm". A value that cannot be read keeps its preference.
    static void ApplyAccountAndConfig(const engine::json::Value& player, const engine::json::Value& config);
    // The referral share text for a code.
    static std::string ReferralMessage(std::string_view code);
    // Whole number of a reply value: 0 for missing, null, empty, "null" or
    // anything that is not a 32-bit integer.
    static int SafeInt(const engine::json::Value& node, int defaultValue = 0);
    // Whether the bearer may go with a request to `url`: only to the
    // back-end's own hosts.
    static bool IsBackendAddress(std::string_view url);

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnJoinedLobby() override;

private:
    engine::http::Request Authorized(engine::http::Request request) const;
    void ShowDetailsError(const std::string& message);
    std::string header_;
};

}  // namespace orvistar
