/*
 * Keeps the profile panel's figures in cachedData and draws them through Bind. OnEnable refills
 * them from stored values and, if the cooldown allows, starts FetchProfileData, which applies the
 * player details and then the match history, drawing after each. isFetching and lastFetchTime
 * connect the two, so reopening the panel does not start overlapping requests. The click handlers
 * wired in Awake switch panels, copy the id or hand over to the password components.
 */
#include "app/screens/profile_screen_controller.h"

#include <algorithm>
#include <utility>

#include "app/backend/api_request.h"
#include "app/ludo/game_manager.h"
#include "app/screens/number_text.h"
#include "app/screens/profile_change_password_modal.h"
#include "engine/core/engine.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "platform/clipboard.h"

namespace orvistar::ui::profile {

namespace http = engine::http;
namespace json = engine::json;
using engine::Prefs;

namespace {

// Read again for each request, so a token replaced between the two fetches is picked up by the
// second.
std::string Token() {
    std::string token = Prefs::GetString("JWT", "");
    return token.empty() ? Prefs::GetString("token", "") : token;
}

// Both requests pass through here, so they share the same token handling and time limit.
http::Request Authorized(http::Request request) {
    if (const std::string token = Token(); !token.empty()) request.AddHeader("Authorization", "Bearer " + token);
    return api::WithTimeout(std::move(request), ProfileScreenController::RequestTimeoutSeconds);
}

// A button's click replaced by one handler, kept under its name.
template <class F>
void Wire(const engine::Ref<engine::Button>& button, ProfileScreenController* self, std::string name, F call) {
    auto* b = button.get();
    if (!b) return;
    // Earlier listeners are dropped first, so wiring again does not make one click act twice.
    b->onClick = {};
    // The handler keeps this reference instead of the raw pointer and tests it when clicked.
    engine::Ref<ProfileScreenController> ref(self);
    b->onClick.AddListener(
        [ref, call] {
            if (auto* c = ref.get()) call(*c);
        },
        std::move(name));
}

// Clears the fetch flag however the routine ends.
struct Fetching {
    // FetchProfileData has several early exits and can be dropped while suspended. A flag left set
    // after any of these would stop OnEnable from fetching again.
    engine::Ref<ProfileScreenController> owner;
    ~Fetching() {
        if (auto* c = owner.get()) c->isFetching = false;
    }
};

}  // namespace

// The form is empty: unlike the history request, this one does not name the player.
http::Request ProfileScreenController::DetailsRequest() {
    return Authorized(http::Request::PostForm(api::Url(DetailsPath)));
}

http::Request ProfileScreenController::GameHistoryRequest(const std::string& pid) {
    return Authorized(http::Request::PostForm(api::Url(GameHistoryPath), {{"playerid", pid}}));
}

// Rounded before grouping, so the amount appears without a fraction.
std::string ProfileScreenController::FormatCurrency(double amount) {
    return "Rs " + GroupThousands(RoundWhole(amount));
}

void ProfileScreenController::Awake() {
    Wire(backButton, this, "OnBackClicked", [](ProfileScreenController& c) { c.OnBackClicked(); });
    Wire(settingsButton, this, "OpenSettings", [](ProfileScreenController& c) { c.SetSettingsModalVisible(true); });
    Wire(settingsCloseButton, this, "CloseSettings",
         [](ProfileScreenController& c) { c.SetSettingsModalVisible(false); });
    Wire(copyIdButton, this, "CopyId", [](ProfileScreenController& c) { c.OnCopyIdClicked(); });
    Wire(walletCardButton, this, "OnWalletClicked", [](ProfileScreenController& c) { c.OnWalletClicked(); });
    Wire(changePasswordOptionButton, this, "ChangePassword",
         [](ProfileScreenController& c) { c.OnChangePasswordClicked(); });
    Wire(resetPasswordModalButton, this, "ResetPassword",
         [](ProfileScreenController& c) { c.OnResetPasswordClicked(); });
}

void ProfileScreenController::OnEnable() {
    SetSettingsModalVisible(false);
    cachedData = ProfileStatsData::FromCachedPrefs();
    Bind(cachedData);
    // The initial lastFetchTime of -999 lets the first showing fetch at once. After a fetch begun
    // at 100 s, a showing at 110 s is skipped and one at 115 s fetches.
    if (!isFetching && engine::Time::unscaledTime() - lastFetchTime >= RefreshCooldownSeconds)
        StartCoroutine(FetchProfileData(engine::Ref<ProfileScreenController>(this)));
}

// The details are applied before the history because the history's counts, taken from single
// matches, are meant to replace the summary counts. Failed details do not stop the history
// request.
engine::Routine ProfileScreenController::FetchProfileData(engine::Ref<ProfileScreenController> self) {
    self->isFetching = true;
    // Stamped at the start and not at the reply, so a failed fetch uses up the cooldown as well.
    self->lastFetchTime = engine::Time::unscaledTime();
    Fetching guard{self};

    http::Operation details = http::Send(DetailsRequest());
    http::Response reply = co_await details;
    if (api::Succeeded(reply)) {
        auto parsed = json::Parse(reply.body);
        const json::Value& players = parsed.value["playerdata"];
        // An unreadable reply or an empty list leaves the figures alone and goes on to the
        // history. Only the first entry is used.
        if (parsed.ok && players.IsArray() && players.size() > 0) {
            self->cachedData.ApplyDetailsJson(players[0]);
            self->Bind(self->cachedData);
        }
    }
    // Taken from the stored preferences, not from the details just received; without it there is
    // no player to ask the history for.
    const std::string pid = Prefs::GetString("PID", "");
    if (pid.empty()) co_return;
    http::Operation history = http::Send(GameHistoryRequest(pid));
    reply = co_await history;
    if (!api::Succeeded(reply)) co_return;
    auto parsed = json::Parse(reply.body);
    // A missing "gamedata" keeps the current figures, whereas one that is present but empty goes
    // on and clears the match history.
    if (!parsed.ok || !parsed.value.Has("gamedata")) co_return;
    self->cachedData.ApplyGameHistoryJson(parsed.value["gamedata"]);
    self->Bind(self->cachedData);
}

// Stored as well as drawn, so cachedData and the screen agree. No request is made.
void ProfileScreenController::BindPreviewData(const ProfileStatsData& previewData) {
    cachedData = previewData;
    Bind(cachedData);
}

// Redraws everything from data alone, so it can run after each partial update without leaving
// older figures behind.
void ProfileScreenController::Bind(const ProfileStatsData& data) {
    // A name made only of spaces counts as missing and becomes "Player".
    const std::string_view trimmed = engine::Trim(data.displayName);
    const std::string name = trimmed.empty() ? "Player" : std::string(trimmed);
    if (auto* t = displayNameText.get()) t->SetText(name);
    if (auto* t = playerIdText.get()) t->SetText("ID: " + data.playerId);
    if (auto* avatar = avatarView.get())
        avatar->SetAvatar(GameManager::Instance().avatarMy, data.avatarUrl, name, this);
    if (auto* ring = winRateRing.get()) ring->Bind(data.totalWins, data.totalGames, data.hasConsistentStats);
    if (auto* card = currentStreakCard.get()) card->Bind(data.currentStreak, "Current streak", data.hasHistoryData);
    if (auto* card = bestStreakCard.get()) card->Bind(data.bestStreak, "Best streak", data.hasHistoryData);
    // Badges without a match are set to None, which clears results from an earlier draw: with five
    // badges and three matches, the last two get None.
    for (size_t i = 0; i < recentBadges.size(); ++i)
        if (auto* badge = recentBadges[i].get())
            badge->Bind(data.hasHistoryData && i < data.recentMatches.size() ? data.recentMatches[i]
                                                                             : MatchOutcome::None);
    if (auto* t = totalWinningsText.get()) t->SetText(FormatCurrency(data.totalWinnings));
    // The highest win count is the common scale for all rows: with 6 and 3 wins, both rows receive
    // 6 as their maximum. It stays 0 when nothing has been won.
    int maxWins = 0;
    for (const auto& f : data.formatWins) maxWins = std::max(maxWins, f.wins);
    // Spare rows are hidden, and formats beyond the number of rows are not drawn. With three rows
    // and two formats, the third row disappears.
    for (size_t i = 0; i < formatRows.size(); ++i) {
        auto* row = formatRows[i].get();
        if (!row) continue;
        if (i < data.formatWins.size())
            row->Bind(data.formatWins[i].label, data.formatWins[i].wins, maxWins);
        else
            row->gameObject()->SetActive(false);
    }
    // Appears in just the case where the loop above has hidden every row.
    if (auto* empty = formatEmptyText.get()) empty->SetActive(data.formatWins.empty());
    if (auto* t = walletBalanceText.get()) t->SetText(FormatCurrency(data.walletBalance));
}

void ProfileScreenController::SetSettingsModalVisible(bool visible) {
    if (auto* sheet = settingsModal.get()) sheet->SetActive(visible);
}

void ProfileScreenController::OnBackClicked() {
    gameObject()->SetActive(false);
    if (auto* home = homeRoot.get()) home->SetActive(true);
}

// Opens the wallet without closing this panel, unlike the way back to home.
void ProfileScreenController::OnWalletClicked() {
    if (auto* wallet = walletRoot.get()) wallet->SetActive(true);
}

void ProfileScreenController::OnCopyIdClicked() {
    // The stored id is copied rather than the label, which carries the "ID: " prefix and may show
    // a dash. With no id stored, the clipboard keeps its content.
    const std::string pid = Prefs::GetString("PID", "");
    if (!pid.empty()) platform::CurrentClipboard().SetText(pid);
}

void ProfileScreenController::OnChangePasswordClicked() {
    // The sheet is closed first, so the dialog does not share the screen with it.
    SetSettingsModalVisible(false);
    if (auto* modal = changePasswordModal.get()) modal->Show();
}

void ProfileScreenController::OnResetPasswordClicked() {
    SetSettingsModalVisible(false);
    // Looked up on this same object instead of through a scene reference; if it is absent, the
    // click merely closes the sheet.
    if (auto* reset = GetComponent<ProfileResetPasswordButton>()) reset->OnResetPasswordClicked();
}

}  // namespace orvistar::ui::profile
