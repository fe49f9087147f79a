/*
 * Lists Ludo contests and takes a player from a row's Join button into a room-server search. A tab
 * sets the seat filter and RequestList fetches the rows; FillRow, supplied by each subclass,
 * writes them and binds Join to StartGame. StartGame checks the admin switches and stores the
 * variant, then the shared JoinWithContestValues stores the fee, checks balance and maintenance,
 * opens the search display and starts the match. From then on, the client's tick, ended and failed
 * events drive that display, and they are received only while the component is enabled.
 * GameManager and the preferences carry the chosen set-up between these steps.
 */
#include "app/lobby/ludo_contest.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

#include "app/backend/api_request.h"
#include "app/backend/auth_session.h"
#include "app/backend/game_modes_gate.h"
#include "app/backend/maintenance_gate.h"
#include "app/lobby/my_extension.h"
#include "app/ludo/game_manager.h"
#include "app/ludo/match_adapter_port.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/set_my_data.h"
#include "app/roomserver/colyseus_network_manager.h"
#include "app/wallet/insufficient_balance_dialog.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/http/operation.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

namespace http = engine::http;
namespace json = engine::json;
using engine::GameObject;
using engine::Log;
using engine::LogError;
using engine::LogWarning;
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

engine::Text* FirstText(const engine::Ref<engine::GameObject>& go) {
    return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr;
}

engine::Text* TextAt(GameObject* go) { return go ? go->GetComponentInChildren<engine::Text>(true) : nullptr; }

GameObject* ChildAt(GameObject* go, int index) {
    if (!go || index >= go->childCount()) return nullptr;
    return go->GetChild(index);
}

// Whole seconds shown for a remaining time: rounded up.
int ShownSecond(float remaining) {
    // Written as a negation so that NaN also gives 0. Rounding up means 0.3 still shows 1, and 0
    // appears only when the time is up.
    if (!(remaining > 0)) return 0;
    const double up = std::ceil(static_cast<double>(remaining));
    // Converting a double beyond the int range is undefined, so large values are capped first.
    return up > std::numeric_limits<int>::max() ? std::numeric_limits<int>::max() : static_cast<int>(up);
}

}  // namespace

bool ParseContestInt(std::string_view text, int& out) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    // from_chars does not accept a leading plus, so "+25" is cut to "25" here.
    if (!text.empty() && text.front() == '+') text.remove_prefix(1);
    if (text.empty()) return false;
    int value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The whole text must be used up: "25.0" stops at the dot and is refused, and a number too
    // large for int reports an error. `out` keeps its old value in both cases.
    if (error != std::errc() || end != text.data() + text.size()) return false;
    out = value;
    return true;
}

std::string LudoContestBase::CountdownText(int seconds) {
    return "SEARCHING PLAYERS... " + std::to_string(seconds) + "s";
}

// ---------------------------------------------------------------- tabs and list

void LudoContestBase::V1Conterst() {
    GameManager::Instance().type = MyGameType::TwoPlayer;
    type = "1";
    RequestList();
}

void LudoContestBase::V3Conterst() {
    GameManager::Instance().type = MyGameType::FourPlayer;
    type = "3";
    RequestList();
}

// Unlike the two seat tabs, this one leaves GameManager's seat type alone; the Join of a row sets
// it.
void LudoContestBase::ALLContest() {
    type = "ALL";
    RequestList();
}

void LudoContestBase::RequestList() {
    // The running request's reply would add rows for another seat type.
    if (listInProgress_) StopCoroutine(listRoutine_);
    listInProgress_ = false;
    // An inactive object sends no request, though a running one has already been stopped above.
    if (!gameObject()->activeInHierarchy()) return;
    listRoutine_ = StartCoroutine(GetLudoContestList());
}

// Wipes all stored preferences, not just the tokens, before going to the sign-in scene.
void LudoContestBase::EndSession(const std::string& log) {
    LogError(log);
    Prefs::DeleteAll();
    engine::SceneManager::LoadScene("Authentication");
}

// Clears the list, asks for the contests of `type` and fills the rows. A 401 or 403 leads to one
// silent token refresh and a repeat of the request; other failures are logged and leave the list
// empty.
engine::Routine LudoContestBase::GetLudoContestList() {
    listInProgress_ = true;
    if (auto* holder = ludolistitemHolder.get()) MyExtension::ClearChildren(holder);
    auto form = http::Request::PostForm(api::Url(ContestListPath), {{"type", type}});
    if (const std::string game = ListGameName(); !game.empty()) form.AddField("game_name", game);
    auto request = api::WithTimeout(std::move(form.AddHeader("Authorization", "Bearer " + Prefs::GetString("JWT"))),
                                    ListTimeoutSeconds);
    http::Response reply = co_await http::Send(std::move(request));
    listInProgress_ = false;
    Log(reply.body);
    if (!api::Succeeded(reply)) {
        LogError(api::FailureText(reply));
        if (reply.status != 401 && reply.status != 403) co_return;
        const std::string status = std::to_string(reply.status);
        // Allows one refresh between two accepted replies. If the repeated request is rejected as
        // well, the flag is still set and the session ends, so refresh and request cannot loop
        // forever.
        if (contestAuthRetried || AuthSession::RefreshToken().empty()) {
            EndSession("❌ Session expired (HTTP " + status + ")");
            co_return;
        }
        contestAuthRetried = true;
        Log("Access token rejected (HTTP " + status + ") → trying silent refresh.");
        // Raised again for the refresh, so that a tab chosen meanwhile stops this routine instead
        // of running beside it.
        listInProgress_ = true;
        bool refreshed = false;
        co_await api::RefreshAndWait(&refreshed);
        // Has to be lowered before RequestList below, which would otherwise stop the very routine
        // that is calling it.
        listInProgress_ = false;
        if (!refreshed) {
            EndSession("❌ Session expired (HTTP " + status + ")");
            co_return;
        }
        RequestList();
        co_return;
    }
    const auto parsed = json::Parse(reply.body);
    contestAuthRetried = false;
    // A reply can succeed over HTTP and still report a false status; that ends the session without
    // trying a refresh.
    if (api::StatusSaysFalse(parsed.value)) {
        EndSession("❌ Session expired");
        co_return;
    }
    const auto& rows = parsed.value["ludobidlist"];
    SetActive(noDataFound, rows.items().empty());
    auto* holder = ludolistitemHolder.get();
    if (!holder || !ludolistitemprefab) co_return;
    MyExtension::ClearChildren(holder);
    for (const auto& contest : rows.items()) {
        Log("-->" + contest["entry_fee"].AsString());
        auto* row = ludolistitemprefab(holder);
        if (!row) continue;
        ritem = engine::Ref<GameObject>(row);
        FillRow(row, contest);
    }
}

// Copies the contest's values into the click handler, because `contest` belongs to the parsed
// reply, which is gone once the list routine ends. Earlier listeners are removed first, so one
// click starts one join.
void LudoContestBase::BindJoin(GameObject* go, const json::Value& contest) {
    auto* button = go ? go->GetComponent<engine::Button>() : nullptr;
    if (!button) return;
    engine::Ref<LudoContestBase> self(this);
    const std::string entry = contest["entry_fee"].AsString();
    const std::string first = contest["first_prize"].AsString();
    const std::string second = contest["second_prize"].AsString();
    const std::string seats = contest["game_type"].AsString();
    const int id = contest["id"].AsInt();
    button->onClick.RemoveAllListeners();
    button->onClick.AddListener(
        [self, entry, first, second, seats, id] {
            if (auto* s = self.get()) s->StartGame(entry, first, second, seats, id);
        },
        "StartGame");
}

void LudoContest::FillRow(GameObject* row, const json::Value& contest) {
    if (auto* players = row->FindChild("Players"))
        if (auto* label = TextAt(ChildAt(players, 0)))
            label->SetText(contest["game_type"].AsString() == "1" ? "1 VS 1" : "1 VS 3");
    if (auto* fee = TextAt(ChildAt(ChildAt(row, 1), 0))) fee->SetText(contest["entry_fee"].AsString());
    if (auto* prize = TextAt(ChildAt(ChildAt(row, 0), 0))) prize->SetText(contest["first_prize"].AsString());
    BindJoin(ChildAt(row, 2), contest);
}

void TimerLudoContest::FillRow(GameObject* row, const json::Value& contest) {
    auto* join = ChildAt(row, 3);
    if (auto* fee = TextAt(ChildAt(join, 0))) fee->SetText("Entry Fee: " + contest["entry_fee"].AsString());
    if (auto* prize = TextAt(ChildAt(row, 0))) prize->SetText(contest["first_prize"].AsString());
    BindJoin(join, contest);
}

// ---------------------------------------------------------------- join

void LudoContestBase::SetSeatsAndContest(const std::string& gamemode, int matchID) {
    auto& gm = GameManager::Instance();
    // "1" gives two seats; "3", like any other text, gives four.
    gm.type = gamemode == "1" ? MyGameType::TwoPlayer : MyGameType::FourPlayer;
    gm.requiredPlayers = gm.type == MyGameType::TwoPlayer ? 2 : 4;
    gm.matchID = matchID;
}

void LudoContest::StartGame(std::string entry, std::string firstp, std::string secondp, std::string gamemode,
                            int matchID) {
    SetSeatsAndContest(gamemode, matchID);
    const bool classic = Prefs::GetInt("IS_LUDO_CLASSIC", 0) == 1;
    const bool skill = Prefs::GetInt("IS_LUDO_SKILL", 0) == 1;
    // A switch counts only when its variant or seat type is the one chosen: with neither classic
    // nor skill stored and seat type "1", only OneVsOne can refuse the join.
    if ((classic && !GameModesGate::LudoClassic()) || (skill && !GameModesGate::LudoSkill()) ||
        (gamemode == "1" && !GameModesGate::OneVsOne()) || (gamemode == "3" && !GameModesGate::OneVsThree())) {
        RefuseDisabledMode();
        return;
    }

    auto& gm = GameManager::Instance();
    // The variant is written after the reset, so the stored choice stands whatever the reset does
    // to these fields.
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
    // Checked before anything is written, so a refused join leaves GameManager and the stored
    // variant as they were.
    if (!GameModesGate::LudoTimer() || (gamemode == "1" && !GameModesGate::OneVsOne()) ||
        (gamemode == "3" && !GameModesGate::OneVsThree())) {
        RefuseDisabledMode();
        return;
    }
    SetSeatsAndContest(gamemode, matchID);
    auto& gm = GameManager::Instance();
    gm.resetAllData();
    // A timer contest plays the timer variant, whatever was chosen before;
    // the room server reads the variant from these two keys.
    Prefs::SetInt("IS_LUDO_CLASSIC", 0);
    Prefs::SetInt("IS_LUDO_SKILL", 0);
    gm.classicLudoMode = false;
    gm.classicMode = false;
    gm.isSkillMode = false;
    gm.mode = MyGameMode::Quick;
    JoinWithContestValues(entry, firstp, secondp);
}

void LudoContestBase::RefuseDisabledMode() {
    LogWarning("[GAMEMODES] Mode disabled in admin — start blocked.");
    ShowNotice(ModeDisabledNotice);
}

void LudoContestBase::ShowNotice(std::string_view text) {
    if (!botNotice) return;
    if (auto* label = FirstText(botNotice)) label->SetText(std::string(text));
    botNotice->SetActive(true);
}

void LudoContestBase::JoinWithContestValues(const std::string& entry, const std::string& firstp,
                                            const std::string& secondp) {
    auto& gm = GameManager::Instance();
    // Looked up first, so a missing panel stops the join before any flag or value changes.
    auto* myData = MatchPanelData();
    if (!myData) return;
    auto* panel = MatchPlayerObject.get();
    ClearRoomFlags();
    Log("Start GAme Entry" + entry);
    if (!StoreContestValues(entry, firstp, secondp)) return;

    // payoutCoins was set by StoreContestValues just above, so that call has to come first. A
    // balance equal to the fee is enough: 25 coins pay a fee of 25.
    if (!(gm.TotalCoins >= gm.payoutCoins)) {
        InsufficientBalanceDialog::Show(NotEnoughMoneyDialog.get(), gm.payoutCoins, gm.TotalCoins);
        return;
    }
    if (content::MaintenanceGate::Block(botNotice.get())) {
        SetActive(botTimer, false);
        return;
    }

    // The display is opened before the match is started, so a start that fails at once has
    // something to close. A false result is handled like a failed sign-in: the panel closes and
    // the sign-in notice appears.
    BeginServerDrivenSearch();
    myData->MatchPlayer();
    myData->setBackButton(true);
    // The panel stays up from here until the search display closes.
    panel->SetActive(true);
    if (!PlayFabManager::StartColyseusMatch()) OnSearchFailed("login");
}

SetMyData* LudoContestBase::MatchPanelData() const {
    auto* panel = MatchPlayerObject.get();
    if (!panel) {
        LogError("❌ MatchPlayerObject is NULL");
        return nullptr;
    }
    auto* myData = panel->GetComponent<SetMyData>();
    if (!myData) LogError("❌ SetMyData component missing");
    return myData;
}

void LudoContestBase::ClearRoomFlags() {
    auto& gm = GameManager::Instance();
    Log(std::string("IS Callsic Mode") + TrueFalse(gm.classicLudoMode));
    Log(std::string("IS Snake & Ladder") + TrueFalse(gm.classicLudoMode));
    Log(std::string("GameOwner") + TrueFalse(gm.roomOwner));
    // The owner flag is kept in two places, the relay client and GameManager, and both are
    // cleared; the relay client may be absent.
    if (auto* relay = CurrentRelayClient()) relay->SetRoomOwner(false);
    gm.roomOwner = false;
    gm.allowBotFallback = true;
    gm.isBotMatch = false;
}

bool LudoContestBase::StoreContestValues(const std::string& entry, const std::string& firstp,
                                         const std::string& secondp) {
    // A fee that cannot be read must never reach the entry charge.
    int fee = 0, first = 0, second = 0;
    // All three texts are parsed into locals before anything is stored, so one bad value leaves
    // the previous contest's set-up whole. An empty prize counts as unreadable and also stops the
    // join.
    if (!ParseContestInt(entry, fee) || !ParseContestInt(firstp, first) || !ParseContestInt(secondp, second) ||
        fee < 0) {
        LogError("❌ Contest values unreadable (entry=" + entry + " first=" + firstp + " second=" + secondp +
                 "); join stopped.");
        return false;
    }
    auto& gm = GameManager::Instance();
    Prefs::SetInt("EN", fee);
    Prefs::SetInt("WINAMT", first);
    Prefs::SetInt("WINAMT2", second);
    gm.payoutCoins = fee;
    gm.firstplaceprize = first;
    gm.secondplaceprize = second;
    return true;
}

// ---------------------------------------------------------------- search display

void LudoContestBase::BeginServerDrivenSearch() {
    serverDriven = true;
    lastShownSecond = -1;
    // A flag left over from an earlier failure would make the first closing of this search keep
    // its notice up.
    failureNoticeHeld_ = false;
    SetActive(botNotice, false);
    SetActive(botTimer, true);
    const float remaining = ColyseusNetworkManager::CurrentRemainingSeconds();
    // If the client already has a window running, its time is shown: 41.3 seconds left gives 42.
    // Otherwise the display starts at 60.
    const int shown = remaining > 0 ? ShownSecond(remaining) : SearchWindowSeconds;
    lastShownSecond = shown;
    if (auto* label = FirstText(botTimer)) label->SetText(CountdownText(shown));
}

void LudoContestBase::OnSearchTick(float remaining) {
    // Ticks are ignored unless a search was begun here and its countdown is visible.
    if (!serverDriven || !botTimer || !botTimer->activeInHierarchy()) return;
    const int shown = ShownSecond(remaining);
    // The text is rewritten only when the shown second changes: ticks at 41.9 and 41.2 both give
    // 42, so the second one stops here.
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
    if (auto* panel = MatchPlayerObject.get()) {
        // Undoes the setBackButton(true) of the join, and only when the button is still on. The
        // component is read before the panel is hidden.
        if (auto* myData = panel->GetComponent<SetMyData>(); myData && myData->backButton) myData->setBackButton(false);
        panel->SetActive(false);
    }
}

void LudoContestBase::OnSearchFailed(const std::string& reason) {
    // The closing has to come first: it hides the notice and would use up the held flag. With this
    // order the notice is shown afterwards, the client's ended event then clears the flag and
    // keeps the notice, and the next closing hides it.
    StopSearchUI();
    if (botNotice) {
        // Say what happened: a refused charge or a lost sign-in is not "no players".
        const std::string_view notice = reason == "entry"   ? EntryRefusedNotice
                                        : reason == "login" ? SignInNotice
                                                            : SearchFailedNotice;
        ShowNotice(notice);
        failureNoticeHeld_ = true;
    }
    Log("[COLYSEUS] search ended (" + reason + "); back on the contest lobby.");
}

// ---------------------------------------------------------------- events

void LudoContestBase::OnEnable() {
    // Only the first enabling picks a tab and requests the list; later ones keep the chosen type
    // and just subscribe again.
    if (!opened_) {
        opened_ = true;
        if (GameModesGate::PreferFourPlayer())
            V3Conterst();
        else
            V1Conterst();
    }
    // Dropping old subscriptions first keeps each event at one handler, even if enabling happens
    // twice without a disable between.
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

// The stopped routine does not reach the line that lowers its flag, so the flag is lowered here.
// Search events are not followed again until the next OnEnable.
void LudoContestBase::OnDisable() {
    // Deactivation stops the list routine.
    listInProgress_ = false;
    Unsubscribe();
}

void LudoContestBase::OnDestroy() { Unsubscribe(); }

void LudoContestBase::Unsubscribe() {
    tickSubscription_.Reset();
    endedSubscription_.Reset();
    failedSubscription_.Reset();
}

}  // namespace orvistar
