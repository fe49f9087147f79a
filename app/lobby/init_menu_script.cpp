/*
 * Start publishes this component and its scene objects through the runtime state and GameManager,
 * then launches Details, a coroutine that keeps polling the back-end. Successful replies go to
 * ApplyDetails, which spreads them over GameManager, the preferences, the shared bid values and
 * DataArray; FillProPanel later hands DataArray on without asking the back-end again. The game
 * handlers write their choice into GameManager before they show a panel or call the relay client,
 * since those take their mode from there. Hiding menuCanvas also pauses the requests of the poll.
 */
#include "app/lobby/init_menu_script.h"

#include <charconv>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/static_strings.h"
#include "app/lobby/edit_profile_controller.h"
#include "app/lobby/init_home.h"
#include "app/lobby/lobby_values.h"
#include "app/lobby/ludo_contest.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/set_my_data.h"
#include "app/screens/player_info_controller.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/frame/frame.h"
#include "engine/http/http.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "platform/url_opener.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

namespace {

// Filled by Start, read by inst() and emptied by OnDestroy. It lives in the current runtime's
// state, not in a plain global.
struct MenuInstance {
    engine::Ref<InitMenuScript> menu;
};

// A setting the back-end sends as a whole number; false when it is not one.
bool WholeSetting(const json::Value& node, int& out) { return ParseContestInt(node.AsString(), out); }

// The empty test comes first, so an unset link never reaches the opener; an empty link and a
// refused one end in the same warning.
void OpenWeb(const std::string& url) {
    if (url.empty() || !platform::CurrentUrlOpener().Open(url)) LogWarning("[MENU] Link not opened: \"" + url + "\"");
}

}  // namespace

InitMenuScript* InitMenuScript::inst() { return engine::Runtime::Current().State<MenuInstance>().menu.get(); }

// Only subject and body are encoded, because a raw space is not allowed in a URI. The contact goes
// in as it stands, so it must already be fit for a mailto address.
std::string InitMenuScript::MailAddress(std::string_view contact) {
    return "mailto:" + std::string(contact) + "?subject=" + http::UrlEncode("Contect Us") +
           "&body=" + http::UrlEncode("");
}

// ---------------------------------------------------------------- start

void InitMenuScript::Start() {
    // The menu started last wins: after a scene reload this replaces the entry of the earlier
    // menu.
    engine::Runtime::Current().State<MenuInstance>().menu = engine::Ref<InitMenuScript>(this);
    if (!f.empty())
        for (auto* text : engine::FindObjectsOfType<engine::Text>()) text->SetFont(f);
    // Muted by this key; otherwise the listener is left to the settings,
    // which Home's every load would undo.
    if (Prefs::GetInt(std::string(StaticStrings::SoundsKey), 0) != 0) engine::AudioListener::SetVolume(0);

    auto& gm = GameManager::Instance();
    // Clears the marks an earlier local or computer game may have left, so the menu begins with an
    // ordinary two-player game. offlineMode and quickmodeMode are not touched here.
    gm.isLocalMultiplayer = gm.isLocalPLay = gm.isPlayingWithComputer = false;
    gm.GameScene = "LudoGame";
    gm.type = MyGameType::TwoPlayer;
    gm.Name1.clear();
    gm.Name2.clear();
    gm.Name3.clear();
    if (!StaticStrings::isFourPlayerModeEnabled) SetActive(FourPlayerMenuButton, false);
    if (StaticStrings::hideCoinsTabInShop) SetActive(coinsTab, false);

    // GameManager is how code outside this component reaches these objects; startQuickGame too
    // takes the match panel from there. They are handed over at every start, because a reloaded
    // scene has new objects.
    gm.FacebookLinkButton = FacebookLinkButton;
    gm.dialog = dialog;
    gm.easyLoginDialog = easyPlayLoginDialog;
    gm.easyWalletDialog = easyPlayWalletDialog;
    gm.objectGame = dialogNew;
    gm.dialogPlayer = dialogPlayers;
    gm.dialogFails = dialogfailedtofindplayers;
    gm.tablesCanvas = tablesCanvas;
    gm.matchPlayerObject = matchPlayer;
    gm.backButtonMatchPlayers = backButtonMatchPlayers;
    gm.MatchPlayersCanvas = MatchPlayersCanvas;
    // The field is an Image component while GameManager keeps game objects, so its owner is passed
    // on, or null when the image is not set. coinsText below is treated the same way.
    gm.myAvatarGameObject = playerAvatar ? engine::Ref<engine::GameObject>(playerAvatar->gameObject()) : nullptr;
    gm.myNameGameObject = playerName;
    gm.coinsTextMenu = coinsText ? engine::Ref<engine::GameObject>(coinsText->gameObject()) : nullptr;
    gm.coinsTextShop = coinsTextShop;
    gm.initMenuScript = engine::Ref<engine::GameObject>(gameObject());

    // A picture left from an earlier download is shown at once; LoadPro_pic replaces it when a new
    // one arrives.
    if (gm.avatarMy) {
        if (playerAvatar) playerAvatar->SetSprite(gm.avatarMy);
        if (PanelAvatar) PanelAvatar->SetSprite(gm.avatarMy);
    }
    StartCoroutine(Details());
}

void InitMenuScript::OnDestroy() {
    auto& slot = engine::Runtime::Current().State<MenuInstance>().menu;
    // The comparison matters when a new scene's menu starts before the old one is destroyed:
    // clearing the slot regardless would make inst() return null while a menu is running.
    if (slot.get() == this) slot.reset();
}

// The address is taken by value because the coroutine is suspended during the download, when the
// local string Details passed in is already gone.
engine::Routine InitMenuScript::LoadPro_pic(std::string url) {
    auto request = http::Request::Get(url);
    // The session token goes only to the back-end, never to a host a reply named.
    if (InitHome::IsBackendAddress(url)) request = api::WithBearer(std::move(request));
    http::Response reply = co_await http::Send(api::WithTimeout(std::move(request), RequestTimeoutSeconds));
    auto texture = api::PictureOf(reply, "Menu picture");
    // Without a usable picture the previous avatar stays in GameManager and on both images.
    if (!texture) co_return;
    auto sprite = engine::Sprite::FromTexture(std::move(texture));
    GameManager::Instance().avatarMy = sprite;
    if (playerAvatar) playerAvatar->SetSprite(sprite);
    if (PanelAvatar) PanelAvatar->SetSprite(sprite);
}

// ---------------------------------------------------------------- details poll

engine::Routine InitMenuScript::Details() {
    // Requests of this loop never overlap: the pause begins only after the reply has been handled.
    // With PollSeconds at 4, a reply that takes 3 s puts about 7 s between two requests.
    while (true) {
        // Home fetches the details itself; the menu asks only while it is shown.
        if (menuCanvas && !menuCanvas->activeInHierarchy()) {
            // This wait must come before the continue, or a hidden menu would spin here without
            // ever yielding. An unset menuCanvas counts as shown.
            co_await engine::WaitForSeconds(PollSeconds);
            continue;
        }
        // Home loads the picture itself; the menu once it is first shown.
        if (!pictureAsked_) {
            // Set before the download and never reset, so this menu asks once, even if the
            // download fails or no address is stored.
            pictureAsked_ = true;
            const std::string picUrl = Prefs::GetString("pic_url", "");
            // Twelve characters or fewer, such as an empty preference or "null", count as no
            // picture address.
            if (picUrl.size() > 12) StartCoroutine(LoadPro_pic(picUrl));
        }
        // The session token and a time-out: the reply carries bank and
        // contact data, and a stalled request must not end the poll.
        auto request = api::WithTimeout(api::WithBearer(http::Request::PostForm(
                                            api::Url(DetailsPath), {{"playerid", Prefs::GetString("PID", "")}})),
                                        RequestTimeoutSeconds);
        http::Response reply = co_await http::Send(std::move(request));
        // A failed request is only logged; the screen keeps its last values and the next pass
        // tries again.
        if (!api::Succeeded(reply)) {
            LogError(api::FailureText(reply));
        } else {
            SetActive(LoadingScreen, false);
            ApplyDetails(json::Parse(reply.body).value);
        }
        co_await engine::WaitForSeconds(PollSeconds);
    }
}

bool InitMenuScript::ApplyDetails(const json::Value& reply) {
    if (reply["message"].AsString() != DetailsSuccess) return false;
    // The player record comes as an object or as an array of one.
    const auto& record = reply["playerdata"];
    const auto& p = record.IsArray() ? record[0] : record;
    const auto& config = reply["gameconfig"];
    auto& gm = GameManager::Instance();

    // A playcoin that reads as the text "null" gives way to totalcoin. Any other unreadable
    // playcoin does not: it leads to the warning below, and GameManager, the preference and the
    // label keep the last good balance.
    const auto& coinsNode = p["playcoin"].AsString() == "null" ? p["totalcoin"] : p["playcoin"];
    if (const auto coins = ReadAmount(coinsNode)) {
        gm.TotalCoins = *coins;
        // Stored as Home reads it.
        Prefs::SetString("Coins", coinsNode.AsDecimalText());
        if (coinsText) coinsText->SetText("₹ " + coinsNode.AsDecimalText());
    } else {
        LogWarning("[MENU] Balance unreadable: " + coinsNode.AsString());
    }
    InitHome::ApplyAccountAndConfig(p, config);
    if (NoticeDetails) NoticeDetails->SetText(config["notification"].AsString());

    // Collected aside and swapped in as a whole. Fees "10", "x", "50" give 10 and 50, while a
    // reply with no readable fee leaves the earlier list in place.
    std::vector<int32_t> bids;
    for (const auto& bid : reply["bidvalues"].items()) {
        int fee = 0;
        if (WholeSetting(bid["entry_fee"], fee))
            bids.push_back(fee);
        else
            LogWarning("[MENU] entry fee unreadable: " + bid["entry_fee"].AsString());
    }
    if (!bids.empty()) StaticStrings::bidValues() = std::move(bids);

    const auto& photo = p["photo"];
    if (photo.Exists() && !photo.IsNull() && photo.AsString() != "null") {
        Prefs::SetString("pic_name", photo.AsString());
        // Reloaded when the photo changes, not on every pass of the poll.
        if (photo.AsString() != loadedPhoto_) {
            // Remembered before the loader is looked up, so a missing loader is warned about once
            // per new photo, not on every pass. The member starts empty, so the first non-empty
            // photo counts as a change.
            loadedPhoto_ = photo.AsString();
            if (auto* picture = profilePicture.get())
                picture->LoadImageProfile();
            else
                LogWarning("[MENU] No profile-picture loader to reload the picture.");
        }
    }
    // The name comes from the preferences, not from this reply, so a name saved in the meantime is
    // picked up on the next pass.
    gm.nameMy = Prefs::GetString("g_name", "");
    // The position of a key is its index in DataArray, and "GamePlayed" fills slots 1 and 5. The
    // loop runs to DataArray's size, so a longer array needs as many keys here or it would read
    // past the list.
    const char* keys[] = {"wincoin",    "GamePlayed", "totalcoin",      "twoPlayWin", "FourPlayWin",
                          "GamePlayed", "hg_win",     "HandGamePlayed", "useremail",  "userphone"};
    for (size_t i = 0; i < DataArray.size(); ++i) DataArray[i] = p[keys[i]].AsString();
    Prefs::SetInt("GamePlayed", InitHome::SafeInt(p["GamePlayed"]));
    Log("Game Played: " + p["GamePlayed"].AsString());
    // A figure that cannot be read counts as 0: "7" and "null" give a total of 7.
    const int totalWin = InitHome::SafeInt(p["twoPlayWin"]) + InitHome::SafeInt(p["FourPlayWin"]);
    Prefs::SetInt("total_win", totalWin);
    Log("TotalWin : " + std::to_string(totalWin));
    const std::string refrel = p["refrelCoin"].AsString();
    Prefs::SetString("refrelCoin", refrel == "null" ? "0" : refrel);
    return true;
}

void InitMenuScript::FillProPanel() {
    auto* panel = ProPanel.get();
    if (!panel) {
        LogWarning("[MENU] No player-info panel to fill.");
        return;
    }
    // DataArray is what the last applied reply left, so its entries are empty strings until the
    // first one. A missing avatar is passed as null and an unset name as an empty string.
    panel->FillProfileData(PanelAvatar ? PanelAvatar->sprite() : nullptr, GameManager::Instance().nameMy.value_or(""),
                           std::vector<std::string>(DataArray.begin(), DataArray.end()));
}

// ---------------------------------------------------------------- game type and tables

void InitMenuScript::ShowGameConfiguration(int index) {
    auto& gm = GameManager::Instance();
    // Each known index writes both fields, so quick mode does not carry over: 3 followed by 0 ends
    // as TwoPlayer with quickmodeMode false.
    switch (index) {
        case 0: gm.type = MyGameType::TwoPlayer, gm.quickmodeMode = false; break;
        case 1: gm.type = MyGameType::FourPlayer, gm.quickmodeMode = false; break;
        case 2: gm.type = MyGameType::Private, gm.quickmodeMode = false; break;
        case 3: gm.type = MyGameType::TwoPlayer, gm.quickmodeMode = true; break;
        default: break;
    }
    if (List) {
        // Shown again so the list takes the type just set.
        List->SetActive(false);
        List->SetActive(true);
    }
}

void InitMenuScript::SetNoOfPlayers(int index) {
    // Acts only when the toggle belonging to the index is on and the other is off; an unset toggle
    // counts as off. With T4 on and T2 off, index 1 selects four players and index 0 changes
    // nothing. Both on or both off, as may happen in the middle of a switch, keeps the type.
    const bool two = T2 && T2->isOn(), four = T4 && T4->isOn();
    if (index == 1 && four && !two) GameManager::Instance().type = MyGameType::FourPlayer;
    if (index == 0 && two && !four) GameManager::Instance().type = MyGameType::TwoPlayer;
}

void InitMenuScript::showSelectTableScene(bool challengeFriend) {
    auto& gm = GameManager::Instance();
    // The mark is only cleared here, never set; for a challenge it stays as it was.
    if (!challengeFriend) gm.inviteFriendActivated = false;
    if (!gm.offlineMode) SetActive(TheMillButton, true);
    // This also stops the requests of the details poll until backToMenuFromTableSelect shows the
    // canvas again.
    SetActive(menuCanvas, false);
    SetActive(gameTitle, false);
    SetActive(tablesCanvas, true);
}

void InitMenuScript::backToMenuFromTableSelect() {
    GameManager::Instance().offlineMode = false;
    SetActive(tablesCanvas, false);
    SetActive(menuCanvas, true);
    SetActive(gameTitle, true);
}

void InitMenuScript::startQuickGame() {
    auto& gm = GameManager::Instance();
    // A Hand Cricket visit left without going home keeps its mark, which
    // would give this Ludo search Hand Cricket's key and no game scene.
    gm.isHancricket = false;
    if (auto* panel = gm.matchPlayerObject.get()) {
        if (auto* data = panel->GetComponent<SetMyData>()) {
            // The panel's data is prepared before the panel is activated below.
            data->MatchPlayer();
            data->setBackButton(true);
        }
        panel->SetActive(true);
    }
    if (auto* relay = PlayFabManager::Instance())
        relay->JoinRoomAndStartGame();
    else
        LogError("[MENU] No relay client to search with.");
}

void InitMenuScript::playOffline() {
    auto& gm = GameManager::Instance();
    // The flags are written before PlayofflineMode is called, so the relay client finds the mode
    // already in place.
    gm.offlineMode = gm.isLocalMultiplayer = gm.isPlayingWithComputer = gm.roomOwner = true;
    gm.isLocalPLay = false;
    gm.GameScene = "LudoGame";
    if (auto* relay = PlayFabManager::Instance()) relay->PlayofflineMode();
}

void InitMenuScript::setTableNumber() {
    // Found by its name in the scene, so renaming that object breaks the lookup. A missing object
    // or an unreadable text keeps the previous tableNumber.
    auto* go = engine::GameObject::Find("TextTableNumber");
    auto* text = go ? go->GetComponent<engine::Text>() : nullptr;
    int number = 0;
    if (text && ParseContestInt(text->text(), number))
        GameManager::Instance().tableNumber = number;
    else
        LogWarning("[MENU] Table number unreadable.");
}

// ---------------------------------------------------------------- links

void InitMenuScript::OpenWP() { OpenWeb(WhatsappLink); }
void InitMenuScript::OpenTelegram() { OpenWeb(FacebookLink); }
void InitMenuScript::OpenYoutube() { OpenWeb(YoutubeLink); }
// The page name is appended without a separator, so PrivacyPolicyLink has to bring its own
// trailing slash. The terms page below relies on the same.
void InitMenuScript::PrivacyPolicyURL() { OpenWeb(PrivacyPolicyLink + "privacy-policy"); }
void InitMenuScript::TermsConditionURL() { OpenWeb(PrivacyPolicyLink + "terms-condition"); }

void InitMenuScript::OpenMail() {
    Log("Check Email");
    Log("Check Email11111");
    if (ContactUSLink.empty() || !platform::CurrentUrlOpener().OpenMail(MailAddress(ContactUSLink)))
        LogWarning("[MENU] Mail not opened.");
}

void InitMenuScript::QuitApp() {
    // The market scheme is handled on Android by a store app; this opens the game's store page and
    // does not close the game.
    const std::string url = "market://details?id=" + std::string(StaticStrings::AndroidPackageName);
    if (!platform::CurrentUrlOpener().OpenApp(url)) LogWarning("[MENU] Store page not opened.");
}

void InitMenuScript::OpenWalletTT() {
    auto* panel = ProfilePanel.get();
    if (!panel) return;
    panel->SetActive(true);
    // All pages are hidden first so that only the fourth one remains visible. The choice rests on
    // the order of the children in the scene; with three or fewer, none is shown.
    for (auto* child : panel->children()) child->SetActive(false);
    if (panel->childCount() > 3) panel->GetChild(3)->SetActive(true);
}

// ---------------------------------------------------------------- sound, capture, dialogs

void InitMenuScript::PlayBackgroundMusic() {
    auto* sound = BackgroundSound.get();
    if (!sound) return;
    // The preference marks music as muted: nonzero stops it, while 0 or a missing key plays it.
    if (Prefs::GetInt(std::string(StaticStrings::MusicKey), 0) != 0)
        sound->Stop();
    else
        sound->Play();
}

void InitMenuScript::TakeScreenshot() { engine::ScreenCapture::CaptureScreenshot("TestScreenshot.png"); }

void InitMenuScript::showChangeDialog() { SetActive(changeDialog, true); }

void InitMenuScript::switchUser() {
    // This removes settings such as the sound and music marks along with the player's own keys. It
    // is saved before the scene change, so the deletion is stored by the time the splash loads.
    Prefs::DeleteAll();
    Prefs::Save();
    engine::SceneManager::LoadScene("LoginSplash");
}

}  // namespace orvistar
