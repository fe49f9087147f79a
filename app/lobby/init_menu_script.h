#pragma once
// The older menu's controller on scene "Home". It registers the menu's
// shared objects in GameManager, shows the player's avatar, balance and the
// back-end's notice from a details poll (every 4 s while the menu is shown,
// with the session token and a time-out), and offers the game-type choice
// that opens the table list, quick relay matches, link buttons and a
// log-out. After a room-server match, PLAY AGAIN finds it in the freshly
// loaded scene and reopens the table list of the game type just played.
#include <array>
#include <string>
#include <string_view>

#include "app/roomserver/table_list_menu.h"
#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/json/json.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class EditProfileController;
class PlayerInfoController;

class InitMenuScript : public engine::Component, public ITableListMenu {
public:
    static constexpr std::string_view DetailsPath = "api/player/details";
    static constexpr std::string_view DetailsSuccess = "All Details Fetched Successfully";
    static constexpr double PollSeconds = 4;
    static constexpr int RequestTimeoutSeconds = 10;

    // The running menu (null before one starts).
    static InitMenuScript* inst();

    // ---- state ----
    // Profile figures: [0] "wincoin", [1] "GamePlayed", [2] "totalcoin",
    // [3] "twoPlayWin", [4] "FourPlayWin", [5] a copy of [1], [6] "hg_win",
    // [7] "HandGamePlayed", [8] "useremail", [9] "userphone".
    std::array<std::string, 10> DataArray;
    std::string YoutubeLink, WhatsappLink, FacebookLink, PrivacyPolicyLink, ContactUSLink;
    std::string f;  // font given to every active text of the scene at start; empty keeps them

    // ---- scene objects ----
    engine::Ref<engine::GameObject> List;  // the table list panel
    engine::Ref<engine::GameObject> menuCanvas, gameTitle, tablesCanvas, TheMillButton;
    engine::Ref<engine::GameObject> FourPlayerMenuButton, coinsTab, FacebookLinkButton;
    engine::Ref<engine::GameObject> dialog, easyPlayLoginDialog, easyPlayWalletDialog, dialogNew, dialogPlayers,
        dialogfailedtofindplayers;
    engine::Ref<engine::GameObject> matchPlayer, backButtonMatchPlayers, MatchPlayersCanvas;
    engine::Ref<engine::Image> playerAvatar, PanelAvatar;
    engine::Ref<engine::GameObject> playerName;
    engine::Ref<engine::Text> coinsText;
    engine::Ref<engine::GameObject> coinsTextShop;
    engine::Ref<engine::GameObject> LoadingScreen;
    engine::Ref<engine::Text> NoticeDetails;
    engine::Ref<engine::Toggle> T2, T4;
    engine::Ref<engine::GameObject> ProfilePanel, changeDialog;
    engine::Ref<engine::AudioSource> BackgroundSound;
    engine::Ref<PlayerInfoController> ProPanel;  // the player-info panel FillProPanel fills
    // Reloads the player's picture when a details reply names a new photo.
    engine::Ref<EditProfileController> profilePicture;

    // ---- called by code ----
    // 0 two players, 1 four players, 2 private, 3 two players in quick mode;
    // any other index leaves both as they are and only shows the list.
    void ShowGameConfiguration(int index) override;

    // ---- handlers ----
    // The player-info panel gets PanelAvatar's image, GameManager.nameMy
    // and DataArray.
    void FillProPanel();
    void SetNoOfPlayers(int index);
    void showSelectTableScene(bool challengeFriend);
    void backToMenuFromTableSelect();
    void startQuickGame();
    void playOffline();
    void setTableNumber();
    void OpenWP();
    void OpenTelegram();
    void OpenYoutube();
    void PrivacyPolicyURL();
    void TermsConditionURL();
    void OpenMail();
    void OpenWalletTT();
    void QuitApp();
    void PlayBackgroundMusic();
    void TakeScreenshot();
    void showChangeDialog();
    // Log-out of the older menu: every preference deleted, then the sign-in splash.
    void switchUser();

    // ---- routines ----
    engine::Routine Details();
    engine::Routine LoadPro_pic(std::string url);

    // One details reply applied; false when it is not the success reply
    // (nothing applied).
    bool ApplyDetails(const engine::json::Value& reply);
    // "mailto:" + contact + "?subject=Contect%20Us&body=".
    static std::string MailAddress(std::string_view contact);

    void Start() override;
    void OnDestroy() override;

private:
    bool pictureAsked_ = false;
    std::string loadedPhoto_;  // the photo last handed to profilePicture
};

}  // namespace orvistar
