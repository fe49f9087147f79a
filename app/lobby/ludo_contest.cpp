#include "app/lobby/ludo_contest.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/backend/maintenance_gate.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "engine/core/log.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/core/strings.h"

namespace orvistar {

using engine::Log;
using engine::LogError;
using engine::Prefs;

namespace {

using engine::TrueFalse;

const char* ModeName(MyGameMode mode) {
    switch (mode) {
        case MyGameMode::Classic: return "Classic";
        case MyGameMode::Master: return "Master";
        case MyGameMode::Quick: return "Quick";
    }
    return "Quick";
}

void SetActive(const engine::Ref<engine::GameObject>& go, bool active) {
    if (go) go->SetActive(active);
}

engine::Text* FirstText(const engine::Ref<engine::GameObject>& go) {
    return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
}

// Whole seconds shown for a remaining time: rounded up.
int ShownSecond(float remaining) {
    if (!(remaining > 0)) return 0;
    const double up = std::ceil(static_cast<double>(remaining));
    return up > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(up);
}

}  // namespace

bool ParseContestInt(std::string_view text, int& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

std::string LudoContestBase::CountdownText(int seconds) {
    return "SEARCHING PLAYERS... " + std::to_string(seconds) + "s";
}

// ---------------------------------------------------------------- tabs

void LudoContestBase::V1Conterst() {
    GameManager::Instance().type = MyGameType::TwoPlayer;
    type = "1";
}

void LudoContestBase::V3Conterst() {
    GameManager::Instance().type = MyGameType::FourPlayer;
    type = "3";
}

// ---------------------------------------------------------------- join

void LudoContestBase::SetSeatsAndContest(const std::string& gamemode, int matchID) {
    auto& gm = GameManager::Instance();
    gm.type = gamemode == "1" ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    gm.requiredPlayers = gm.type == MyGameType::TwoPlayer ? 2 : 4;
    gm.matchID = matchID;
}

void LudoContest::StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                            int matchID) {
    SetSeatsAndContest(gamemode, matchID);
    const bool classic = Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
    const bool skill = Prefs::GetInt("IS_LUDO_SKILL", 0) == 1;

    auto& gm = GameManager::Instance();
    gm.resetAllData();
    gm.classicLudoMode = classic;
    gm.classicMode = classic;
    gm.isSkillMode = skill;
    gm.mode = LudoModeFor(classic, skill);
    Log(std::string("✅ Mode restored after resetAllData => Classic: ") + TrueFalse(classic) +
        " Skill: " + TrueFalse(skill) + " Mode: " + ModeName(gm.mode));
    JoinWithContestValues(entry, firstp, secondp);
}

void TimerLudoContest::StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                                 int matchID) {
    SetSeatsAndContest(gamemode, matchID);
    GameManager::Instance().resetAllData();
    JoinWithContestValues(entry, firstp, secondp);
}

void LudoContestBase::JoinWithContestValues(const std::string& entry, const std::string& firstp,
                                            const std::string& secondp) {
    auto& gm = GameManager::Instance();
    Log(std::string("IS Callsic Mode") + TrueFalse(gm.classicLudoMode));
    Log(std::string("IS Snake & Ladder") + TrueFalse(gm.classicLudoMode));
    Log(std::string("GameOwner") + TrueFalse(gm.roomOwner));
    if (auto* relay = CurrentRelayClient()) relay->SetRoomOwner(false);
    gm.roomOwner = false;
    gm.allowBotFallback = true;
    gm.isBotMatch = false;

    Log("Start GAme Entry" + entry);
    // A fee that cannot be read must never reach the entry charge.
    int fee = 0, first = 0, second = 0;
    if (!ParseContestInt(entry, fee) || !ParseContestInt(firstp, first) || !ParseContestInt(secondp, second) ||
        fee < 0) {
        LogError("❌ Contest values unreadable (entry=" + entry + " first=" + firstp + " second=" + secondp +
                 "); join stopped.");
        return;
    }
    Prefs::SetInt("EN", fee);
    Prefs::SetInt("WINAMT", first);
    Prefs::SetInt("WINAMT2", second);
    gm.payoutCoins = fee;
    gm.firstplaceprize = first;
    gm.secondplaceprize = second;

    if (!(gm.TotalCoins >= gm.payoutCoins)) {
        Log("[BALANCE] balance " + std::to_string(static_cast<long long>(std::floor(gm.TotalCoins))) +
            " is below the entry fee " + std::to_string(gm.payoutCoins) + "; join stopped.");
        SetActive(NotEnoughMoneyDialog, true);
        return;
    }
    if (content::MaintenanceGate::Block(botNotice.get())) {
        SetActive(botTimer, false);
        return;
    }

    BeginServerDrivenSearch();
    SetActive(MatchPlayerObject, true);
    StartColyseusMatch();
}

void LudoContestBase::StartColyseusMatch() {
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::Save();
    ColyseusNetworkManager::Ensure()->StartColyseusMatchFlow();
}

// ---------------------------------------------------------------- search display

void LudoContestBase::BeginServerDrivenSearch() {
    serverDriven = true;
    lastShownSecond = -1;
    failureNoticeHeld_ = false;
    SetActive(botNotice, false);
    SetActive(botTimer, true);
    const float remaining = ColyseusNetworkManager::CurrentRemainingSeconds();
    const int shown = remaining > 0 ? ShownSecond(remaining) : SearchWindowSeconds;
    lastShownSecond = shown;
    if (auto* label = FirstText(botTimer)) label->SetText(CountdownText(shown));
}

void LudoContestBase::OnSearchTick(float remaining) {
    if (!serverDriven || !botTimer || !botTimer->activeInHierarchy()) return;
    const int shown = ShownSecond(remaining);
    if (shown == lastShownSecond) return;
    lastShownSecond = shown;
    if (auto* label = FirstText(botTimer)) label->SetText(CountdownText(shown));
}

void LudoContestBase::StopSearchUI() {
    serverDriven = false;
    lastShownSecond = -1;
    // The client ends every failed search right after reporting the failure;
    // that closing keeps the failure notice up, a later one hides it.
    if (failureNoticeHeld_)
        failureNoticeHeld_ = false;
    else
        SetActive(botNotice, false);
    SetActive(botTimer, false);
    SetActive(MatchPlayerObject, false);
}

void LudoContestBase::OnSearchFailed(const std::string& reason) {
    StopSearchUI();
    if (botNotice) {
        if (auto* label = FirstText(botNotice)) label->SetText(std::string(SearchFailedNotice));
        botNotice->SetActive(true);
        failureNoticeHeld_ = true;
    }
    Log("[COLYSEUS] search ended (" + reason + "); back on the contest lobby.");
}

// ---------------------------------------------------------------- events

void LudoContestBase::OnEnable() {
    Unsubscribe();
    engine::Ref<LudoContestBase> self(this);
    tickSubscription_ = ColyseusNetworkManager::OnSearchTick().Subscribe([self](float remaining) {
        if (auto* s = self.get()) s->OnSearchTick(remaining);
    });
    endedSubscription_ = ColyseusNetworkManager::OnSearchEnded().Subscribe([self] {
        if (auto* s = self.get()) s->StopSearchUI();
    });
    failedSubscription_ = ColyseusNetworkManager::OnSearchFailed().Subscribe([self](std::string reason) {
        if (auto* s = self.get()) s->OnSearchFailed(reason);
    });
}

void LudoContestBase::OnDisable() { Unsubscribe(); }

void LudoContestBase::OnDestroy() { Unsubscribe(); }

void LudoContestBase::Unsubscribe() {
    tickSubscription_.Reset();
    endedSubscription_.Reset();
    failedSubscription_.Reset();
}

}  // namespace orvistar
