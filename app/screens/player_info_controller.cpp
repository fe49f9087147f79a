/*
 * Fills the player panel from preferences, Home data and the game manager, and sends profile edits
 * to the back-end. Start loads the editable fields, Update refreshes the bank lines, and
 * ShowPlayerInfo and FillProfileData write the same avatar and name widgets, so the later call
 * wins. UpdateProfile checks the fields and hands them to PostUpdate, which puts the reply's
 * message in the alert dialog. Log-out goes through the relay client when there is one, otherwise
 * through the local clean-up.
 */
#include "app/screens/player_info_controller.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <utility>

#include "app/backend/api_request.h"
#include "app/backend/static_strings.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

namespace http = engine::http;
using engine::Prefs;

namespace {

void SetValue(const engine::Ref<engine::GameObject>& holder, const std::string& text) {
    if (!holder) return;
    if (auto* label = holder->GetComponentInChildren<engine::Text>(true)) label->SetText(text);
}

std::string Entry(const std::vector<std::string>& data, size_t index) {
    return index < data.size() ? data[index] : "0";
}

}  // namespace

int PlayerInfoController::StatValue(std::string_view text) {
    // The whole text must be consumed, so "12a" gives 0, as does a number too large for int.
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    return error == std::errc() && end == text.data() + text.size() ? value : 0;
}

std::string PlayerInfoController::WinRate(int wins, int games) {
    if (wins == 0 || games == 0) return "0%";
    // 1 win in 8 games is 12.5, shown as "12%"; 3 in 8 is 37.5, shown as "38%".
    const float rate = static_cast<float>(wins) / static_cast<float>(games) * 100.f;
    // Halves to even, as the default rounding mode does.
    return std::to_string(static_cast<long long>(std::nearbyint(rate))) + "%";
}

std::string PlayerInfoController::MaskAccount(std::string_view number) {
    if (number.size() < 8) return std::string(number);
    // "1234567890" becomes "123XXX7890": 3 + 4 characters stay and the remaining 3 are masked. The
    // length check above keeps size() - 7 from wrapping below zero.
    return std::string(number.substr(0, 3)) + std::string(number.size() - 7, 'X') +
           std::string(number.substr(number.size() - 4));
}

void PlayerInfoController::Start() {
    // Hiding the row affects display only; FillProfileData still adds these wins to the total.
    if (!StaticStrings::isFourPlayerModeEnabled) {
        if (FourPlayerWinsValue) FourPlayerWinsValue->SetActive(false);
        if (FourPlayerWinsText) FourPlayerWinsText->SetActive(false);
    }
    // The scene's picture is kept because both fill methods overwrite the image and fall back to
    // this one when the player has no avatar.
    if (!defaultAvatar && avatar)
        if (auto* image = avatar->GetComponent<engine::Image>()) defaultAvatar = image->sprite();
    const std::string name = Prefs::GetString("PlayerName");
    // The quiet setter fills the fields without raising their change events.
    if (username) username->SetTextWithoutNotify(name);
    if (playername2) playername2->SetText(name);
    if (useremail) useremail->SetTextWithoutNotify(Prefs::GetString("PlayerEmail"));
    if (userphone) userphone->SetTextWithoutNotify(Prefs::GetString("PlayerPhone"));
}

void PlayerInfoController::Update() {
    // Unset, empty and the literal text "null" count as no account. Reading it each frame lets a
    // new number appear without a call to this panel.
    const auto& account = GameManager::Instance().ac_no;
    const bool hasAccount = account && !account->empty() && *account != "null";
    if (bank_ac_no) bank_ac_no->SetText(hasAccount ? MaskAccount(*account) : std::string(NoBank));
    if (bankstatustext) {
        bankstatustext->SetText(hasAccount ? "Verified" : "Unverified");
        bankstatustext->color = hasAccount ? Verified : Unverified;
    }
}

void PlayerInfoController::ShowPlayerInfo(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                                          MyPlayerData* /*data*/) {
    if (editProfileButton) editProfileButton->SetActive(false);
    if (addFriendButton) addFriendButton->SetActive(true);
    // The window shows the player whose avatar was tapped, never the one
    // shown the time before.
    if (playername) playername->SetText(name);
    if (avatar)
        if (auto* image = avatar->GetComponent<engine::Image>())
            image->SetSprite(avatarSprite ? std::move(avatarSprite) : defaultAvatar);
    if (window) window->SetActive(true);
}

void PlayerInfoController::FillProfileData(std::shared_ptr<engine::Sprite> avatarSprite, const std::string& name,
                                           const std::vector<std::string>& data) {
    if (avatar)
        if (auto* image = avatar->GetComponent<engine::Image>())
            image->SetSprite(avatarSprite ? std::move(avatarSprite) : defaultAvatar);
    // Shows the first word: "Player One" gives "Player". With no space, find returns npos and
    // substr keeps the whole name.
    if (playername) playername->SetText(name.substr(0, name.find(' ')));
    SetValue(GamesPlayedValue, Entry(data, 1));
    SetValue(TwoPlayerWinsValue, Entry(data, 3));
    SetValue(FourPlayerWinsValue, Entry(data, 4));
    // Summed in 64 bits, since two int values can exceed the int range.
    const std::int64_t wins = std::int64_t{StatValue(Entry(data, 3))} + StatValue(Entry(data, 4));
    SetValue(GamesWonValue, std::to_string(wins));
    engine::Log("WON: " + Entry(data, 3) + " " + Entry(data, 4));
    engine::Log("played: " + Entry(data, 5));
    const int games = StatValue(Entry(data, 5));
    // The check guards the narrowing cast, as WinRate takes int.
    SetValue(WinRateValue, wins > INT32_MAX ? "0%" : WinRate(static_cast<int>(wins), games));
}

void PlayerInfoController::Alert(const std::string& message) {
    if (alertdialogtext) alertdialogtext->SetText(message);
    if (AlertDialog) AlertDialog->SetActive(true);
}

void PlayerInfoController::UpdateProfile() {
    const std::string name = username ? username->text() : "";
    const std::string email = useremail ? useremail->text() : "";
    const std::string phone = userphone ? userphone->text() : "";
    if (name.empty() || email.empty() || phone.empty()) {
        Alert(std::string(FillAllDetails));
        return;
    }
    StartCoroutine(PostUpdate(name, email, phone));
}

// The strings are taken by value so the coroutine still owns them after UpdateProfile has
// returned.
engine::Routine PlayerInfoController::PostUpdate(std::string name, std::string email, std::string phone) {
    auto request = http::Request::PostForm(api::Url(UpdatePath), {{"playerid", Prefs::GetString("PID")},
                                                                  {"username", std::move(name)},
                                                                  {"useremail", std::move(email)},
                                                                  {"userphone", std::move(phone)}});
    // The bearer proves the change is the player's own.
    request = api::WithTimeout(api::WithBearer(std::move(request)), UpdateTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    if (!api::Succeeded(reply)) {
        engine::LogError("Profile update failed: " +
                         (reply.error.empty() ? "HTTP " + std::to_string(reply.status) : reply.error));
        co_return;
    }
    auto parsed = engine::json::Parse(reply.body);
    Alert(parsed.ok ? parsed.value["message"].AsString() : std::string());
}

void PlayerInfoController::logout() {
    if (auto* relay = CurrentRelayClient()) {
        // switchUser takes over the log-out, so the local clean-up is skipped.
        relay->switchUser();
        return;
    }
    engine::LogWarning("[LOGOUT] No relay client; logging out locally.");
    LogOutWithoutRelayClient();
}

// Deletes every preference, not just the sign-in ones, so anything that must outlive a log-out
// cannot be stored there. The deletion is saved before the scene load is requested, so the splash
// starts from the emptied store.
void LogOutWithoutRelayClient() {
    auto& gm = GameManager::Instance();
    gm.avatarMy = nullptr;
    gm.logged = false;
    gm.resetAllData();
    Prefs::DeleteAll();
    Prefs::Save();
    engine::SceneManager::LoadScene("LoginSplash");
}

}  // namespace orvistar
