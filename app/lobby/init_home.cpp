/*
 * Runs the home screen from a stored session. Start shows values kept in the preferences,
 * registers for relay and push callbacks, and launches separate coroutines for the player's
 * details, the bots and a token refresh. Details passes a successful reply to ApplyDetails, which
 * fills the GameManager, the preferences and the labels. A rejected token gets one silent refresh
 * before the player is sent to sign-in. Requests built by Authorized share header_, which Details
 * rebuilds after that refresh. LogoutRoutine tells the services first, then deletes the stored
 * keys and loads the sign-in scene.
 */
#include "app/lobby/init_home.h"

#include <charconv>
#include <cmath>
#include <string>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/app_settings.h"
#include "app/backend/auth_session.h"
#include "app/backend/fcm_push.h"
#include "app/backend/profile_reset_password_button.h"
#include "app/backend/static_strings.h"
#include "app/lobby/edit_profile_controller.h"
#include "app/lobby/lobby_values.h"
#include "app/lobby/lobby_widgets.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "app/relay/play_fab_manager.h"
#include "app/wallet/vantrix_deposit_manager.h"
#include "engine/core/application.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/input/input.h"
#include "engine/prefs/prefs.h"
#include "engine/render/image_io.h"
#include "engine/ui/canvas.h"
#include "platform/clipboard.h"
#include "platform/google_sign_in.h"
#include "platform/in_app_browser.h"
#include "platform/phone_push_service.h"
#include "platform/share_sheet.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
using engine::Prefs;

namespace {

// The first object named "Profile" under the canvas that holds the label,
// inactive ones included.
engine::GameObject* ProfileArea(const engine::Text* label) {
    auto* canvas = label ? label->GetComponentInParent<engine::Canvas>(true) : nullptr;
    if (!canvas) return nullptr;
    // A lambda cannot name itself, so it receives itself as an argument. The search goes depth
    // first and tests a child before that child's own children; the canvas object itself is not
    // tested.
    auto find = [](auto& self, engine::GameObject* at) -> engine::GameObject* {
        for (engine::GameObject* child : at->children()) {
            if (child->name() == "Profile") return child;
            if (auto* found = self(self, child)) return found;
        }
        return nullptr;
    };
    return find(find, canvas->gameObject());
}

// The whole text must be one 32-bit number: " +7 " gives 7, while "12.5", "" and "2147483648"
// fail. The plus sign is removed because from_chars does not accept one. Use out only when the
// result is true, since "12.5" still writes 12 to it.
bool ParseInt32(std::string_view text, int& out) {
    text = engine::Trim(text);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
    return error == std::errc() && end == text.data() + text.size();
}

// Gives the lower-case host with its port, or an empty text when there is no "://". The path is
// cut off before the '@' is looked for, so an '@' in the path cannot be taken for the end of a
// user name: after the scheme, me@Host:81/a@b becomes host:81.
std::string HostOf(std::string_view url) {
    const auto scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    url.remove_prefix(scheme + 3);
    const auto end = url.find_first_of("/?#");
    if (end != std::string_view::npos) url = url.substr(0, end);
    if (const auto at = url.rfind('@'); at != std::string_view::npos) url.remove_prefix(at + 1);
    return engine::ToLower(url);
}

// Keys of the previous player that another account on the device must not
// see: session, wallet, profile, bank, picture and payment-gateway keys.
constexpr std::string_view kLogoutKeys[] = {"token",
                                            "JWT",
                                            "REFRESH",
                                            "PID",
                                            "g_email",
                                            "useremail",
                                            "N",
                                            "g_name",
                                            "username",
                                            "Coins",
                                            "totalcoin",
                                            "wincoin",
                                            "refrelCoin",
                                            "playcoin",
                                            "LAST_VANTRIX_TRANSACTION_ID",
                                            "LAST_VANTRIX_STATUS",
                                            "COLYSEUS_RT_ROOM",
                                            "COLYSEUS_RT_TOKEN",
                                            "COLYSEUS_MATCH_ID",
                                            "COLYSEUS_MATCH_TICKET",
                                            "LAST_ROOM",
                                            "LAST_GAME_SCENE",
                                            "PlayerName",
                                            "PlayerEmail",
                                            "PlayerPhone",
                                            "phone",
                                            "HN",
                                            "AN",
                                            "IFSC",
                                            "Bank",
                                            "Bank2",
                                            "pic_name",
                                            "pic_url",
                                            "WIN_COINS",
                                            "VANTRIX_ACCESS_TOKEN",
                                            "ReferCode"};

}  // namespace

// Reads a count that may come as a missing node, a null, an empty text or the word "null"; these
// and text that is not a whole number all give defaultValue. "12" gives 12, but "12.5" gives the
// default and not 12, so amounts with cents go through ReadAmount instead.
int InitHome::SafeInt(const json::Value& node, int defaultValue) {
    if (!node.Exists() || node.IsNull()) return defaultValue;
    const std::string& text = node.AsString();
    if (text.empty() || text == "null") return defaultValue;
    int value = 0;
    return ParseInt32(text, value) ? value : defaultValue;
}

bool InitHome::IsBackendAddress(std::string_view url) {
    const std::string host = HostOf(url);
    // Without this test an address with no host would equal a base address that has none either,
    // and the session token would be sent with it.
    if (host.empty()) return false;
    return host == HostOf(StaticStrings::baseURL()) || host == HostOf(AppSettings::PrimaryUrl());
}

// Takes the request by value and returns it with the header as it stands at this moment; a request
// built earlier does not pick up a later token.
http::Request InitHome::Authorized(http::Request request) const {
    request.AddHeader("Authorization", header_);
    return request;
}

// ---------------------------------------------------------------- start-up

void InitHome::Start() {
    const std::string token = Prefs::GetString("JWT");
    header_ = "Bearer " + token;
    if (token.empty()) {
        LogError("❌ JWT missing → redirecting to login");
        header_.clear();
        engine::SceneManager::LoadScene("Authentication");
    }
    auto& gm = GameManager::Instance();
    if (gm.notice == 0) gm.notice = 1;
    // An avatar loaded on an earlier visit is shown straight away; LoadPro_pic replaces it when
    // the download succeeds.
    if (auto* avatar = PlayerMatchAvtar.get(); avatar && gm.avatarMy) avatar->SetSprite(gm.avatarMy);
    // Stays false until ApplyDetails has read a balance from the back-end; the coins shown below
    // are only the stored ones.
    walletLoaded = false;
    SetActive(LoadingScreen, true);
    // Only a text value is shown, which is the form ApplyDetails stores, so "150.50" keeps its
    // cents.
    if (Prefs::TypeOf("Coins") == Prefs::Type::String) SetText(Coins, Prefs::GetString("Coins"));
    if (Prefs::HasKey("PlayerName")) SetText(Name, Prefs::GetString("PlayerName"));

    shareController = engine::Ref<ShareController>(GetComponent<ShareController>());
    // The relay client and the push code are given this object here, and OnDestroy must withdraw
    // both before it goes.
    platform::RelayClientOfRuntime().AddCallbackTarget(this);
    FcmPush::SetHomeScreen(this, this);
    FcmPush::SyncAfterLogin();
    FcmPush::RefreshNoticesOnHome();
    ProfileResetPasswordButton::EnsureAttached(ProfileArea(playerIdText.get()));
    if (VantrixDepositManager::openDepositOnHomeLoad()) {
        // Cleared before the deposit page opens, so one request opens it once and the next load of
        // the home screen does not repeat it.
        VantrixDepositManager::openDepositOnHomeLoad() = false;
        VantrixDepositManager::OpenDepositFromDeepLink();
    }
    // These run side by side, each waiting for its own reply. The outcome of the token refresh is
    // ignored here because Details deals with a rejected token itself.
    StartCoroutine(Details());
    StartCoroutine(GetBots());
    StartCoroutine(AuthSession::RefreshIfNeeded([](bool) {}));
    const auto* relay = CurrentRelayClient();
    Log("InRoom = " + engine::TrueFalse(relay && relay->InRoomAndReady()));
    SetText(playerIdText, Prefs::GetString("PID"));
}

// Reachability is read on each frame, so the window closes by itself when the network returns.
void InitHome::Update() {
    const auto reach = engine::Application::internetReachability();
    if (reach == engine::NetworkReachability::NotReachable) {
        Log("No internet connection.");
        SetActive(NointernetWindow, true);
    } else {
        SetActive(NointernetWindow, false);
    }
    if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) SetActive(ExitDialog, true);
}

// ---------------------------------------------------------------- details

void InitHome::GetDetaiils() { StartCoroutine(Details()); }

bool InitHome::IsActiveInScene() const { return gameObject()->activeInHierarchy(); }

// Undoes the registrations made in Start, so that neither service calls into a destroyed home
// screen.
void InitHome::OnDestroy() {
    FcmPush::SetHomeScreen(this, nullptr);
    platform::RelayClientOfRuntime().RemoveCallbackTarget(this);
}

void InitHome::OnJoinedLobby() { Log("Successfully rejoined the lobby!"); }

void InitHome::ResetAndJoinLobby() {
    // The relay service has no lobby leave of its own: the client drops its
    // connection and, once connected again, joins the lobby afresh.
    auto& relay = platform::RelayClientOfRuntime();
    // A client that is in a room keeps its connection, so asking for a fresh lobby does not drop a
    // running match.
    if (relay.IsConnected() && !relay.InRoom()) relay.Disconnect();
    engine::Ref<InitHome> self(this);
    // Two seconds pass between the disconnect and the new connection. The screen may be gone by
    // then, so the delayed call goes through a Ref.
    Invoke("ReconnectToLobby", 2.0, [self] {
        if (self) self->ReconnectToLobby();
    });
}

void InitHome::ReconnectToLobby() {
    auto& relay = platform::RelayClientOfRuntime();
    // Does nothing when the client is still connected, as it is when it was in a room and the
    // disconnect was skipped.
    if (!relay.IsConnected()) relay.Connect();
}

// An empty message selects the built-in text. The label is searched for among inactive children
// too, because the panel is switched on only after its text is set.
void InitHome::ShowDetailsError(const std::string& message) {
    if (!DetailsError) return;
    if (auto* text = DetailsError->GetComponentInChildren<engine::Text>(true))
        text->SetText(message.empty() ? std::string(DetailsFailedText) : message);
    DetailsError->SetActive(true);
}

// A reply ends in one of four ways: details applied, an error text shown, the player sent to
// sign-in, or the request started again after a token refresh. Only the first two and the plain
// network failure reach the picture download at the end.
engine::Routine InitHome::Details() {
    auto request = api::WithTimeout(
        Authorized(http::Request::PostForm(api::Url(DetailsPath), {{"playerid", Prefs::GetString("PID")}})),
        RequestTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    if (api::Succeeded(reply)) {
        SetActive(NointernetWindow, false);
        const auto parsed = json::Parse(reply.body);
        // The back-end can refuse a session inside a successful HTTP reply, so this is tested
        // before the reply is read as details.
        if (api::StatusSaysFalse(parsed.value)) {
            LogError("❌ Invalid session → logging out");
            Prefs::DeleteAll();
            engine::SceneManager::LoadScene("Authentication");
            co_return;
        }
        // ApplyDetails returns false before it has changed anything, so the earlier values are
        // still in place when the error is shown.
        if (!ApplyDetails(parsed.value)) {
            // An answer that is not the details: say so instead of loading forever.
            SetActive(LoadingScreen, false);
            ShowDetailsError(AuthSession::Str(parsed.value, "message"));
        }
    } else {
        LogError(api::FailureText(reply));
        SetActive(LoadingScreen, false);
        if (reply.status == 401 || reply.status == 403) {
            // Allows one refresh per rejection. A first 401 sets the flag, refreshes and asks
            // again; a second 401 finds the flag set and goes to sign-in. With no refresh token
            // stored, the first 401 already does so. ApplyDetails clears the flag after a good
            // reply.
            if (detailsAuthRetried || AuthSession::RefreshToken().empty()) {
                LogError("❌ Session expired → logging out");
                AuthSession::ClearSession();
                engine::SceneManager::LoadScene("Authentication");
                co_return;
            }
            detailsAuthRetried = true;
            Log("Access token rejected (HTTP " + std::to_string(reply.status) + ") → trying silent refresh.");
            bool refreshed = false;
            // The result is written through a pointer to a local, which lives in the coroutine's
            // frame and so remains valid during the wait.
            co_await api::RefreshAndWait(&refreshed);
            if (!refreshed) {
                LogError("❌ Session expired → logging out");
                AuthSession::ClearSession();
                engine::SceneManager::LoadScene("Authentication");
                co_return;
            }
            // header_ still holds the rejected token here. It must be rebuilt before Details runs
            // again, or the retry would send the old one.
            header_ = "Bearer " + Prefs::GetString("JWT");
            SetActive(LoadingScreen, true);
            SetActive(NointernetWindow, false);
            // The retry is a coroutine of its own, and this one ends right after starting it, so
            // the picture below is requested by the retry and not twice.
            StartCoroutine(Details());
            co_return;
        }
        SetActive(NointernetWindow, true);
        ShowDetailsError("");
    }
    const std::string picUrl = Prefs::GetString("pic_url");
    // Reached after a failed request too, when the address stored by an earlier reply is used.
    // Addresses of 12 characters or fewer are skipped.
    if (picUrl.size() > 12) StartCoroutine(LoadPro_pic(picUrl));
}

// Stores bank details and game settings once ApplyDetails has accepted the reply. For the
// withdrawal minimum, the bot percentage and the commission, unreadable text is logged and the
// value stored earlier stays.
void InitHome::ApplyAccountAndConfig(const json::Value& p, const json::Value& config) {
    auto& gm = GameManager::Instance();
    gm.holdername = p["accountHolder"].AsString();
    gm.ac_no = p["accountNumber"].AsString();
    gm.ifsc = p["ifsc"].AsString();
    gm.bankname = p["bankname"].AsString();
    Log("Bank Name" + *gm.bankname);
    Prefs::SetInt("ReferCode", SafeInt(p["refer_code"]));
    const auto& bonus = config["signup_bonus"];
    // Only a JSON number counts, and its fraction is dropped: 50.9 is stored as 50. Anything else,
    // text included, is stored as 0.
    Prefs::SetInt("SignupBonus", bonus.IsNumber() ? static_cast<int>(std::trunc(bonus.AsDouble())) : 0);
    Prefs::SetInt("GameTimer", SafeInt(config["game_time"]));
    Prefs::SetString("GameName", config["website_name"].AsString());
    const std::string minWithdraw = AuthSession::Str(config, "min_withdraw");
    int value = 0;
    // Three cases: an empty setting stores 50, "100" stores 100, and a text such as "abc" keeps
    // the earlier value with a warning.
    if (minWithdraw.empty())
        Prefs::SetInt("MW", 50);
    else if (ParseInt32(minWithdraw, value))
        Prefs::SetInt("MW", value);
    else
        LogWarning("min_withdraw unreadable: " + minWithdraw);
    if (ParseInt32(config["bot_win_per"].AsString(), value))
        Prefs::SetInt("bot_win_per", value);
    else
        LogWarning("bot_win_per unreadable: " + config["bot_win_per"].AsString());
    const std::string holder = p["accountHolder"].AsString();
    // The word "null" counts as no account holder, the same as an empty text. "Bank" then tells
    // whether account details are on record.
    if (holder.empty() || holder == "null") {
        Prefs::SetString("Bank", "NO");
    } else {
        Prefs::SetString("HN", holder);
        Prefs::SetString("AN", p["accountNumber"].AsString());
        Prefs::SetString("IFSC", p["ifsc"].AsString());
        Prefs::SetString("Bank", "YES");
    }
    // An absent commission is passed over without a warning; only one that is present but
    // unreadable is logged.
    if (const std::string comm = AuthSession::Str(config, "commission"); !comm.empty()) {
        if (const auto c = ReadAmount(config["commission"]))
            Prefs::SetFloat("Comm", static_cast<float>(*c));
        else
            LogWarning("commission unreadable: " + comm);
    }
}

// Returns false, with nothing changed, unless the message equals DetailsSuccess. Otherwise it
// takes the player from the first entry of "playerdata" and writes each value to the places that
// use it: GameManager for the running game, the preferences for later reads, and the labels.
bool InitHome::ApplyDetails(const json::Value& reply) {
    if (reply["message"].AsString() != DetailsSuccess) return false;
    // A good reply allows one more silent refresh, should the token be rejected later in the
    // session.
    detailsAuthRetried = false;
    const auto& p = reply["playerdata"][0];
    const auto& config = reply["gameconfig"];
    auto& gm = GameManager::Instance();
    SetActive(LoadingScreen, false);
    SetActive(DetailsError, false);

    // An empty id is not stored, because Details sends the stored "PID" as its form field and
    // would lose the player with it.
    if (const std::string pid = p["playerid"].AsString(); !pid.empty()) Prefs::SetString("PID", pid);
    const std::string name = p["username"].AsString();
    Prefs::SetString("PlayerName", name);
    gm.nameMy = name;
    const std::string email = AuthSession::Str(p, "useremail");
    const std::string phone = AuthSession::Str(p, "userphone");
    Prefs::SetString("PlayerEmail", email);
    Prefs::SetString("PlayerPhone", phone);
    SetText(Name, name);

    // The balance keeps its cents: "150.50" is 150.5, not 0.
    const auto& playcoin = p["playcoin"];
    const auto balance = ReadAmount(playcoin);
    // The text and the number fall back together: an unreadable balance is shown as "0" and
    // counted as 0.
    const std::string coinsText = balance ? playcoin.AsDecimalText() : "0";
    gm.TotalCoins = balance.value_or(0);
    SetText(Coins, coinsText);
    gm.playertotalplayedamount = SafeInt(p["game_played_amount"]);
    Log("Game Playerd Amount" + std::to_string(gm.playertotalplayedamount));
    gm.playertotalwinamount = SafeInt(p["game_win_amount"]);
    Prefs::SetString("g_email", email);
    Prefs::SetString("phone", phone);
    // Stored as text, since Start shows "Coins" only when its type is a string.
    Prefs::SetString("Coins", coinsText);
    walletLoaded = true;
    Log("✅ Wallet loaded: " + coinsText);

    ApplyAccountAndConfig(p, config);
    const auto& photo = p["photo"];
    // A photo that is absent, null or the word "null" leaves both picture keys as they are and
    // starts no reload.
    if (photo.Exists() && !photo.IsNull() && photo.AsString() != "null") {
        Prefs::SetString("pic_name", photo.AsString());
        // Both keys get the same address. EditProfileController tries "pic_name" first and falls
        // back to "pic_url"; Details hands "pic_url" to LoadPro_pic. They must be set before
        // LoadImageProfile, whose coroutine reads them from the preferences.
        Prefs::SetString("pic_url", photo.AsString());
        Log("Load Profile Image called" + photo.AsString());
        if (auto* picture = engine::FindObjectOfType<EditProfileController>()) picture->LoadImageProfile();
    }

    SetText(WalletBalance, playcoin.AsString());
    // The deposit follows the same rule as the balance: unreadable gives "0".
    const auto deposit = ReadAmount(p["totalcoin"]);
    SetText(DepositBalance, deposit ? p["totalcoin"].AsDecimalText() : "0");
    SetText(WinBalance, p["wincoin"].AsString());
    SetText(ReferrelCode, p["refer_code"].AsString());
    SetText(totalGames, p["GamePlayed"].AsString());
    Prefs::SetInt("GamePlayed", SafeInt(p["GamePlayed"]));
    Log("Game Played: " + p["GamePlayed"].AsString());
    SetText(twoWins, p["twoPlayWin"].AsString());
    SetText(FourWins, p["FourPlayWin"].AsString());
    // Wins of two-player and four-player games are added up: "3" and "2" store 5.
    const int totalWin = SafeInt(p["twoPlayWin"]) + SafeInt(p["FourPlayWin"]);
    Prefs::SetInt("total_win", totalWin);
    Log("TotalWin : " + std::to_string(totalWin));
    const std::string refrel = p["refrelCoin"].AsString();
    // The word "null" is stored as "0", so a later reader finds a number there.
    Prefs::SetString("refrelCoin", refrel == "null" ? "0" : refrel);
    SetActive(LoadingScreen, false);
    return true;
}

engine::Routine InitHome::LoadPro_pic(std::string url) {
    Log("Load pro pic called");
    auto request = http::Request::Get(url);
    // The session token goes only to the back-end, never to a host a reply named.
    if (IsBackendAddress(url)) request = Authorized(std::move(request));
    request = api::WithTimeout(std::move(request), RequestTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    auto texture = api::PictureOf(reply, "Profile picture", "Profile picture failed: ");
    // On failure the avatar already in GameManager and on the screen is kept.
    if (!texture) co_return;
    auto sprite = engine::Sprite::FromTexture(std::move(texture), {0, 0});
    // Kept in GameManager as well as on the image, so the next Start can show it before any
    // download.
    GameManager::Instance().avatarMy = sprite;
    if (auto* avatar = PlayerMatchAvtar.get()) avatar->SetSprite(sprite);
}

// ---------------------------------------------------------------- bots

engine::Routine InitHome::GetBots() {
    auto request = api::WithTimeout(Authorized(http::Request::PostForm(api::Url(BotsPath))), RequestTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        // A failed request leaves the lists of an earlier load unchanged.
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    const auto& bots = parsed.value["bots"];
    auto& gm = GameManager::Instance();
    // Both lists are sized to the whole reply first, so a name and its image share one index. With
    // three bots of which the second has no photo, index 1 stays empty in both lists and the third
    // bot still lands at index 2.
    gm.botsName.assign(bots.items().size(), OptionalText(""));
    gm.botsImage.assign(bots.items().size(), OptionalText(""));
    size_t index = 0;
    for (const auto& bot : bots.items()) {
        const auto& name = bot["username"];
        const auto& photo = bot["photo"];
        // A bot needs both values; one alone is not stored, which keeps the two lists in step.
        if (name.Exists() && !name.IsNull() && photo.Exists() && !photo.IsNull()) {
            gm.botsName[index] = name.AsString();
            gm.botsImage[index] = photo.AsString();
        } else {
            LogWarning("Bot at index " + std::to_string(index) + " is missing username or photo.");
        }
        // Advances for skipped bots too, or later ones would move into the wrong slots.
        ++index;
    }
}

// ---------------------------------------------------------------- handlers

engine::Routine InitHome::StartWindowWithDelay(engine::Ref<engine::GameObject> target, int delay) {
    // Counts down once a second: a delay of 3 shows 3, 2, 1 and then opens the target. A delay of
    // 0, which both callers here pass, skips the loop and opens it without waiting.
    while (delay > 0) {
        SetText(StartingTimer, std::to_string(delay));
        co_await engine::WaitForSeconds(1);
        --delay;
    }
    // The target opens before the countdown window closes.
    SetActive(target, true);
    SetActive(StartingWindow, false);
}

void InitHome::OpenLudo() {
    // The other game's window is closed first, so the two are not open together; OpenHandCricket
    // does the same the other way round.
    SetActive(HandCricketWindow, false);
    StartCoroutine(StartWindowWithDelay(LudoWindoww, 0));
}

void InitHome::OpenHandCricket() {
    SetActive(LudoWindoww, false);
    StartCoroutine(StartWindowWithDelay(HandCricketWindow, 0));
}

void InitHome::CopyID() {
    if (auto* t = playerIdText.get()) platform::CurrentClipboard().SetText(t->text());
}

void InitHome::CopyReferrelCode() {
    const std::string code = ReferrelCode ? ReferrelCode->text() : std::string();
    platform::CurrentClipboard().SetText(code);
    Log("Text copied to clipboard: " + code);
    SetActive(CopiedBtn, true);
    // The notice is hidden two seconds later, and the Ref covers a home screen that is destroyed
    // before then.
    engine::Ref<InitHome> self(this);
    Invoke("DisableCopied", 2.0, [self] {
        if (self) self->DisableCopied();
    });
}

void InitHome::DisableCopied() { SetActive(CopiedBtn, false); }

// Builds the whole invitation: the fixed text, the code given by the caller, then the download
// link from StaticStrings. An empty code still gives a complete message.
std::string InitHome::ReferralMessage(std::string_view code) {
    return "হাই, দোস্ত!\r\n\r\nZandoro-এ খেলো আর জিতো!\r\n\r\nএখনই Zandoro ডাউনলোড করো এবং সাইন-আপ বোনাস "
           "পাও!\r\n\r\nZandoro aur roz kamao 1 lakh tak\r\nZandoro-এর সাথে প্রতিদিন ১ লাখ পর্যন্ত আয় করো!\r\n\r\nরেফার "
           "কোড: " +
           std::string(code) + "\n\nএখনই Zandoro ডাউনলোড করো:\r\n: " + StaticStrings::ShareApkLink();
}

void InitHome::ShareReferrelCode() { ShareText(ReferralMessage(ReferrelCode ? ReferrelCode->text() : "")); }

void InitHome::ContactUS() {
    const std::string& page = AppSettings::ContactPageUrl();
    platform::CurrentInAppBrowser().Open(page, page);
}

void InitHome::ShareText(const std::string& text) {
    platform::CurrentShareSheet().Share({.text = text, .subject = "Share via", .image = nullptr});
}

void InitHome::LeftApp() { engine::Runtime::Current().engine().RequestQuit(); }

// ---------------------------------------------------------------- log-out

void InitHome::Logout() { StartCoroutine(LogoutRoutine()); }

// The order matters: the token is read and used while it is still stored, the sign-in, push and
// relay services are let go next, and only then are the keys deleted. A refused or unanswered
// request is logged and does not stop the steps after it.
engine::Routine InitHome::LogoutRoutine() {
    Log("Logout clicked");
    std::string token(engine::Trim(Prefs::GetString("token")));
    // "token" is preferred, and "JWT" serves when it is blank after trimming. With both blank no
    // request is sent, but the rest of the log-out still runs.
    if (token.empty()) token = std::string(engine::Trim(Prefs::GetString("JWT")));
    if (!token.empty()) {
        // A time-out, so an unanswered log-out cannot keep the keys stored.
        auto request = api::WithTimeout(
            api::WithBearer(http::Request::PostForm(api::JoinUrl(AppSettings::PrimaryUrl(), LogoutPath)), token),
            LogoutTimeoutSeconds);
        http::Response reply = co_await http::Send(std::move(request));
        if (api::Succeeded(reply))
            Log("Laravel logout success: " + reply.body);
        else
            LogWarning("Laravel logout failed: " + reply.error + " | " + reply.body);
    }
    platform::CurrentPhonePushService().SignOut();
    Log("Phone sign-in signed out");
    platform::CurrentGoogleSignIn().SignOut();
    Log("Google signed out");
    // Awaited, so the deletion of the keys below starts only after this step has finished.
    co_await FcmPush::ClearTokenAsync();
    if (auto* relay = PlayFabManager::Instance(); relay && relay->DisconnectRelay()) Log("Relay disconnected");

    // Only the listed keys go; settings such as "GameTimer", "GameName" or "MW" remain. A new key
    // that holds one player's data must be added to the list, or the next account on the device
    // can read it.
    for (const auto key : kLogoutKeys) Prefs::DeleteKey(key);
    // These flags are set to 0 instead of being deleted, so a later reader finds an explicit
    // value.
    Prefs::SetInt("MATCHMAKING_ACTIVE", 0);
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    // Saved before the pause at the end, so the deletions do not depend on the app staying open
    // until the scene changes.
    Prefs::Save();
    // The next player on this device starts from nothing of this one.
    auto& gm = GameManager::Instance();
    gm.nameMy.reset();
    // Start shows this avatar whenever it is set, so leaving it would put the old picture before
    // the next player.
    gm.avatarMy.reset();
    gm.TotalCoins = 0;
    gm.playertotalplayedamount = 0;
    gm.playertotalwinamount = 0;
    gm.holdername.reset();
    gm.ac_no.reset();
    gm.ifsc.reset();
    gm.bankname.reset();
    walletLoaded = false;

    co_await engine::WaitForSeconds(1);
    engine::SceneManager::LoadScene("Authentication");
}

}  // namespace orvistar
