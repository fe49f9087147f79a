// Index of this file:
// [SECTION] helpers
// [SECTION] lifecycle and relay wiring
// [SECTION] lobby: confirm, search, countdown, seating, home
// [SECTION] match screen start and the toss
// [SECTION] balls: start, picks, end
// [SECTION] innings end and role switch
// [SECTION] result
#include "app/cricket/hand_cricket_controller.h"

#include <algorithm>
#include <cmath>
#include <utility>

#include "app/backend/progress_bar.h"
#include "app/backend/static_strings.h"
#include "app/cricket/hand_cricket_requests.h"
#include "app/lobby/league_leaderboard.h"
#include "app/ludo/game_manager.h"
#include "app/relay/play_fab_manager.h"
#include "app/relay/relay_event_gate.h"
#include "app/relay/relay_protocol.h"
#include "app/relay/set_my_data.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::GameObject;
using engine::Log;
using engine::LogWarning;
using engine::Prefs;
using platform::RelayArray;
using platform::RelayValue;

// ---------------------------------------------------------------- [SECTION] helpers

namespace {

void SetSprite(const engine::Ref<engine::Image>& image, const std::shared_ptr<engine::Sprite>& sprite) {
    if (image) image->SetSprite(sprite);
}

// A scene may leave a sound without its clip.
void Play(const engine::Ref<engine::AudioSource>& source) {
    if (source && source->clip()) source->Play();
}

// The pick is part of the state's name, so 4 plays "run4" and 0 plays "run0". Without an animator
// the caller's warning is logged and the rest of the display goes on.
void PlayState(const engine::Ref<engine::Animator>& animator, int pick, const char* missing) {
    if (!animator) {
        LogWarning(missing);
        return;
    }
    animator->Play("run" + std::to_string(pick));
}

// Index 0 is the hand shown before a ball, and the picks use their own number as index. A number
// outside the list gives null instead of reading past its end.
std::shared_ptr<engine::Sprite> HandImage(const std::vector<std::shared_ptr<engine::Sprite>>& images, int pick) {
    if (pick < 0 || static_cast<size_t>(pick) >= images.size()) return nullptr;
    return images[static_cast<size_t>(pick)];
}

// The picks 1..6 a player can make; anything else is no pick.
bool IsPick(int run) { return run >= 1 && run <= cricket::kMaxPick; }

// A missing argument gives no value, which lets OnRemoteCall drop a short message instead of
// reading past the array.
std::optional<int> IntArg(const RelayArray& args, size_t index) {
    if (index >= args.size()) return std::nullopt;
    return relay::ToInt(args[index]);
}

// A whole number of 0 or more, blanks around it allowed.
std::optional<int> WholeNumber(std::string_view text) {
    text = engine::Trim(text);
    if (text.empty()) return std::nullopt;
    int out = 0;
    for (char c : text) {
        // The size test comes before the multiplication: the largest value let through is
        // 100000000, which grows to at most 1000000009 and still fits an int. A sign, a currency
        // mark or a decimal point makes the whole text unreadable.
        if (c < '0' || c > '9' || out > 100000000) return std::nullopt;
        out = out * 10 + (c - '0');
    }
    return out;
}

}  // namespace

std::string HandCricketController::MatchKey(int fee, std::string_view leagueId) {
    return relay::HandCricketMatchKey(fee, leagueId);
}

bool HandCricketController::OpponentIsBot() const { return HandCricketRequests::OpponentIsBot(); }

// ---------------------------------------------------------------- [SECTION] lifecycle and relay wiring

void HandCricketController::Awake() {
    // Three channels lead in here: room callbacks through the callback target, remote calls
    // through the view, and room events through the gate. The target is registered as a raw
    // pointer, so OnDestroy has to remove it; the two lambdas hold a Ref and do nothing once this
    // object is gone.
    relay_ = platform::SharedRelayClientOfRuntime();
    relay_->AddCallbackTarget(this);
    engine::Ref<HandCricketController> self(this);
    view_ = relay_->RegisterView(kViewId, [self](const platform::RelayRpc& call) {
        if (auto* s = self.get()) s->OnRemoteCall(call);
    });
    events_ = relay::RelayEventGate::Current().Subscribe([self](const platform::RelayEvent& event) {
        if (auto* s = self.get()) s->OnRelayEvent(event);
    });
}

void HandCricketController::OnDestroy() {
    // The pointer is null if Awake did not run.
    if (relay_) relay_->RemoveCallbackTarget(this);
}

bool HandCricketController::IsMaster() const {
    // A bot match played outside a room has this device as its only authority.
    if (!relay_->InRoom()) return OpponentIsBot();
    return relay_->IsMasterClient();
}

// Outside a room the calls to accept are those that SendToAll hands straight back, so the sender
// must be this device or 0. Inside a room the sender is compared with the room's present master,
// which may change during a match.
bool HandCricketController::FromMaster(const platform::RelayRpc& call) const {
    const auto* room = relay_->CurrentRoom();
    if (!room) return call.sender == 0 || call.sender == relay_->LocalPlayer().actorNumber;
    return call.sender == room->masterClientId;
}

// The normal way is a relay call to all, which includes this device, so the master acts on its own
// message just as the other side does. If that cannot be sent, a bot match delivers the call
// locally under this device's actor number, which FromMaster accepts. The arguments are moved only
// in that fallback, after the relay attempt is over.
void HandCricketController::SendToAll(std::string method, RelayArray args) {
    if (relay_->InRoom() && relay_->Rpc(kViewId, method, platform::RpcTarget::All, args)) return;
    if (!OpponentIsBot()) {
        LogWarning("[CRICKET] " + method + " could not be sent: not in a relay room.");
        return;
    }
    OnRemoteCall(platform::RelayRpc{kViewId, std::move(method), std::move(args), relay_->LocalPlayer().actorNumber});
}

// Two rules decide who may speak: a pick has to come from the other side, and the other calls have
// to come from the master. A call that breaks its rule, or lacks a needed argument, changes
// nothing.
void HandCricketController::OnRemoteCall(const platform::RelayRpc& call) {
    const bool fromSelf = call.sender == relay_->LocalPlayer().actorNumber;
    if (call.method == relay::rpc::kReceiveData) {
        const auto run = IntArg(call.args, 0);
        const auto ballNumber = IntArg(call.args, 1);
        // Only the opponent's pick for the ball that runs here counts.
        if (fromSelf || !run || !ballNumber || !IsPick(*run) || *ballNumber != ballSerial_ || !ballOpen_) {
            Log("[CRICKET] Pick dropped: not for the ball that runs.");
            return;
        }
        // The pick is only stored here. It reaches the display when the master closes the ball and
        // sends both picks.
        player2_score = *run;
        return;
    }
    if (!FromMaster(call)) {
        LogWarning("[CRICKET] " + call.method + " from actor " + std::to_string(call.sender) +
                   " ignored: only the master client sends it.");
        return;
    }
    if (call.method == relay::rpc::kStartGameForAll) {
        // The toss has to be 1 or 2, since the other device derives its own side as 3 minus this
        // number.
        const auto masterToss = IntArg(call.args, 0);
        if (!masterToss || (*masterToss != 1 && *masterToss != 2)) return;
        StartGameForAll(*masterToss, fromSelf);
    } else if (call.method == relay::rpc::kNextBall) {
        if (const auto n = IntArg(call.args, 0)) NextBall(*n);
    } else if (call.method == relay::rpc::kShowResult) {
        // Player 1 is the local player on each device. If the master picked 4 and the other side
        // 2, the message carries 4 then 2, and the other device calls ShowResult with 2 then 4.
        const auto n = IntArg(call.args, 0), masterPick = IntArg(call.args, 1), otherPick = IntArg(call.args, 2);
        if (!n || !masterPick || !otherPick) return;
        // The master's record, turned to this device's view.
        if (fromSelf)
            ShowResult(*n, *masterPick, *otherPick);
        else
            ShowResult(*n, *otherPick, *masterPick);
    }
}

void HandCricketController::Update() {
    // The bar moves one step per frame up to 100 while the starting window is open. It shows the
    // passing of frames and does not measure any loading.
    if (StaringWindow && StaringWindow->activeSelf())
        if (auto* bar = startprogreessbar.get()) bar->SetBarValue(std::min(100.f, bar->BarValue() + 1));
    SetText(PingText, std::to_string(relay_->RoundTripTime()) + "ms");
    if (!time_on) return;
    timer -= static_cast<float>(engine::Time::deltaTime());
    // Shown to the nearest whole second, halves to the even one.
    SetText(timer_text, std::to_string(static_cast<int>(std::nearbyint(std::max(0.f, timer)))));
    if (timer_sound && !timer_sound->isPlaying()) Play(timer_sound);
    if (timer > 0) return;
    // The clock is stopped before the ball is closed, so the expiry is handled once. Each device
    // reaches this point on its own clock, but only the master ends the ball; the other side waits
    // for the result message.
    time_on = false;
    timer = kStartTimer;
    if (timer_sound) timer_sound->Pause();
    if (IsMaster()) EndBallOnMaster();
}

// ---------------------------------------------------------------- [SECTION] lobby: confirm, search, countdown,
// seating, home

void HandCricketController::ShowConfirmDialog() {
    // The search screen's objects are handed to the game manager before the dialog opens, so they
    // are in place when the player confirms. PlayAgain comes through here too, which sets them
    // again for a repeated contest.
    auto& gm = GameManager::Instance();
    gm.matchPlayerObject = matchPlayer;
    gm.backButtonMatchPlayers = backButtonMatchPlayers;
    gm.MatchPlayersCanvas = MatchPlayersCanvas;
    SetText(Confirm_entry_text, "₹" + std::to_string(HandCricketRequests::EntryFee()));
    SetActive(ConfirmDialog, true);
}

void HandCricketController::StartGame() { BeginSearch(false); }

void HandCricketController::StartLeagueGame() { BeginSearch(true); }

// Can be called without a room: then just the background keep-alive and the two owner flags are
// set. The flag is held in both managers, so both are cleared together.
void HandCricketController::LeaveRelayRoom() {
    relay_->SetKeepAliveInBackground(StaticStrings::photonDisconnectTimeoutLong);
    if (relay_->InRoom()) relay_->LeaveRoom(true);
    auto& gm = GameManager::Instance();
    if (auto* manager = PlayFabManager::Instance()) manager->roomOwner = false;
    gm.roomOwner = false;
}

void HandCricketController::BeginSearch(bool league) {
    auto& gm = GameManager::Instance();
    SetActive(ConfirmDialog, false);
    gm.opponentsIDs = std::vector<OptionalText>(3, OptionalText(""));
    gm.gameSceneStarted = false;
    if (auto* manager = PlayFabManager::Instance()) manager->isInLobby = false;
    // Has to be read before LeaveRelayRoom, which changes the state it looks at. The flag below is
    // also cleared first, so that a leave reported at once is not lost.
    const bool leaving = relay_->InRoom() || relay_->State() == platform::RelayClientState::Leaving;
    leftRoom_ = false;
    LeaveRelayRoom();
    // A league game keeps what the league screen wrote: its fee, id and first-game flag.
    const int leagueFee = gm.payoutCoins;
    gm.resetAllData();
    // Filled again after the reset, because OnRelayEvent reads an empty slot 0 as an opponent who
    // has not come yet.
    gm.opponentsIDs = std::vector<OptionalText>(3, OptionalText(""));
    gm.isHancricket = true;
    gm.type = MyGameType::TwoPlayer;
    gm.requiredPlayers = 2;
    gm.isLeague = league;
    if (league) {
        gm.payoutCoins = leagueFee;
        // Keeps "EN" equal to the league's fee, where a contest row may have left its own.
        Prefs::SetInt("EN", leagueFee);
    } else {
        gm.payoutCoins = HandCricketRequests::EntryFee();
    }
    gm.firstplaceprize = gm.previousprizepool;
    gm.secondplaceprize = 0;
    // A league's first game is not charged, so it needs no balance.
    const bool charged = !(league && gm.isLeagefirstgame);
    // Tested before the search display or the relay search starts, so a poor balance ends here
    // with the dialog alone. With a fee of 100, 99 coins stop the search and 100 let it go on.
    if (charged && gm.TotalCoins < gm.payoutCoins) {
        SetActive(gm.dialog, true);
        return;
    }
    leagueSearch_ = league;
    ResetMatch();
    StartWaitingCountdown();
    if (auto* data = matchPlayer ? matchPlayer->GetComponent<SetMyData>() : nullptr) {
        data->MatchPlayer();
        data->setBackButton(true);
    }
    SetActive(matchPlayer, true);
    // Set before the subscription and the search start, because StartRelaySearch and the handler
    // below do nothing while it is false.
    searching_ = true;
    auto* manager = PlayFabManager::Instance();
    if (!manager) {
        FailSearch("[CRICKET] There is no relay client to search with.");
        return;
    }
    engine::Ref<HandCricketController> self(this);
    searchEnded_ = manager->searchEnded().Subscribe([self](const std::string& notice) {
        if (auto* s = self.get(); s && s->searching_) s->FailSearch("[CRICKET] The relay search ended: " + notice);
    });
    // A wait left over from an earlier search is stopped, so it cannot start a second search
    // beside this one.
    if (searchAfterLeave_.IsRunning()) StopCoroutine(searchAfterLeave_);
    if (leaving)
        searchAfterLeave_ = StartCoroutine(SearchOnceOutOfTheRoom());
    else
        StartRelaySearch();
}

void HandCricketController::StartRelaySearch() {
    // The flag is tested again because this may run after the wait for the old room, when the
    // player may already have cancelled.
    if (auto* manager = PlayFabManager::Instance(); manager && searching_) manager->JoinRoomAndStartGame();
}

engine::Routine HandCricketController::SearchOnceOutOfTheRoom() {
    // The relay client drops a search asked for while its last room is still
    // being left (it clears the search state with that room): ask once the
    // room is gone, a frame after the leave reached every listener.
    double waited = 0;
    while (!leftRoom_) {
        // Each round adds a tenth of a second, so the wait gives up after about kWaitSeconds. It
        // counts real time, so it goes on while game time stands still.
        if (waited >= kWaitSeconds) {
            FailSearch("[CRICKET] The last relay room could not be left.");
            co_return;
        }
        co_await engine::WaitForSecondsRealtime(0.1);
        waited += 0.1;
    }
    co_await engine::NextFrame();
    StartRelaySearch();
}

void HandCricketController::OnLeftRoom() { leftRoom_ = true; }

void HandCricketController::ResetMatch() {
    // These calls may still be pending from the last match, and one that fired later would act on
    // the new one.
    for (const char* call : {"StartwithDelay", "CallRPC_NextBall", "ShitchDelay", "EndGame"}) CancelInvoke(call);
    matchScreenStarted_ = matchStarted_ = resultShown_ = ballOpen_ = time_on = false;
    // Ball numbers start again at 1, because CallRPC_NextBall sends this number plus one and
    // NextBall accepts no other.
    ballSerial_ = 0;
    fee_ = Fee::NotAsked;
    timer = kStartTimer;
    player1_score = player2_score = 0;
    ResetUseCounters();
    innings_ = cricket::Innings{};
    // Comes after the fresh innings is in place, so the copied fields show its values and not
    // those of the last match.
    SyncFields();
    SetActive(ResultWindow, false);
    SetActive(matchScreen, false);
}

void HandCricketController::PlayAgain() {
    auto& gm = GameManager::Instance();
    gm.isHancricketPlayAgain = true;
    // A league game goes on in its league, for the league's fee.
    if (gm.isLeague) {
        StartLeagueGame();
        return;
    }
    ShowConfirmDialog();
}

void HandCricketController::StartWaitingCountdown() {
    SetActive(botTimer, true);
    SetActive(botNotice, false);
    value = kWaitSeconds;
    if (auto* text = botTimer ? botTimer->GetComponentInChildren<engine::Text>(true) : nullptr)
        text->SetText("Waiting for Opponent " + std::to_string(value) + " sec.");
    // The old repeat is dropped first; otherwise a second search would count down twice in each
    // second.
    CancelInvoke("startTimerForOTP");
    engine::Ref<HandCricketController> self(this);
    InvokeRepeating("startTimerForOTP", 1, 1, [self] {
        if (auto* s = self.get()) s->startTimerForOTP();
    });
}

// Runs once a second. The number is padded to two digits, so 7 is shown as "07", and is held at 0
// from below. Reaching zero does not end the search: it shows a notice and stops the count, while
// the relay goes on looking.
void HandCricketController::startTimerForOTP() {
    --value;
    const int seconds = std::max(0, value) % 60;
    std::string two = std::to_string(seconds);
    if (two.size() < 2) two = "0" + two;
    if (auto* text = botTimer ? botTimer->GetComponentInChildren<engine::Text>(true) : nullptr)
        text->SetText("Waiting for Opponent " + two + " sec.");
    if (value > 0) return;
    ShowNotice(StillSearchingNotice);
    CancelInvoke("startTimerForOTP");
}

void HandCricketController::FailSearch(const std::string& log) {
    LogWarning(log);
    // Has to come before the notice, because it hides the same botNotice object that ShowNotice
    // then shows.
    StopSearchDisplay();
    ShowNotice(SearchFailedNotice);
}

void HandCricketController::ShowNotice(std::string_view text) {
    if (auto* label = botNotice ? botNotice->GetComponentInChildren<engine::Text>(true) : nullptr)
        label->SetText(std::string(text));
    SetActive(botNotice, true);
}

// The way from search to match: only a start event that arrives during a search counts. With slot
// 0 still empty the search stays open, so a later start event can still bring the match up.
void HandCricketController::OnRelayEvent(const platform::RelayEvent& event) {
    if (event.code != relay::Code(EnumPhoton::StartGame) || !searching_) return;
    // The room has started: its other player, or the master's bot, holds slot 0.
    const auto& opponent = GameManager::Instance().opponentsIDs[0];
    if (!opponent || opponent->empty()) {
        LogWarning("[CRICKET] The room started without an opponent in the slot; still searching.");
        return;
    }
    ShowMatchScreen();
}

// Shared by a failed, a cancelled and a successful search. Clearing the flag makes later start
// events and search notices harmless, and the subscription and the timers go with it. The relay
// room is left alone, since a found match needs it; CancelSearch leaves it by itself.
void HandCricketController::StopSearchDisplay() {
    searching_ = false;
    searchEnded_.Reset();
    if (searchAfterLeave_.IsRunning()) StopCoroutine(searchAfterLeave_);
    CancelInvoke("startTimerForOTP");
    SetActive(botTimer, false);
    SetActive(botNotice, false);
    SetActive(matchPlayer, false);
}

void HandCricketController::CancelSearch() {
    if (!searching_) return;
    StopSearchDisplay();
    // Reached only while a search runs, so a late press on the back button cannot pull the player
    // out of a match that has begun.
    if (auto* manager = PlayFabManager::Instance()) manager->CancelMatchmakingFromUI();
    LeaveRelayRoom();
    // Later searches of the other games are not Hand Cricket's.
    GameManager::Instance().isHancricket = false;
    Log("[Cancel] Hand cricket search cancelled.");
}

void HandCricketController::ShowMatchScreen() {
    StopSearchDisplay();
    SetActive(matchScreen, true);
    // Activating the screen may already have run OnMatchScreenStarted through
    // HandCricketScreen::OnEnable. The direct call covers a screen where that did not happen, and
    // the flag keeps it to one run.
    if (matchScreen && !matchScreenStarted_) OnMatchScreenStarted();
}

void HandCricketController::GoHome() {
    auto& gm = GameManager::Instance();
    gm.isHancricketPlayAgain = false;
    gm.isHancricket = false;
    gm.opponentsIDs = std::vector<OptionalText>(3, OptionalText(""));
    gm.gameSceneStarted = false;
    if (auto* manager = PlayFabManager::Instance()) manager->isInLobby = false;
    LeaveRelayRoom();
    // The reset comes after the room is left, and the scene is loaded last, so the home screen
    // starts on cleared match data.
    gm.resetAllData();
    engine::SceneManager::LoadScene("Home");
}

void HandCricketController::OpenLeaderBoard() {
    leaderboard_.holder = ranklistitemHolder;
    leaderboard_.row = ranklistitemprefab;
    leaderboard_.Load(*this, GameManager::Instance().league_id.value_or(""));
}

// ---------------------------------------------------------------- [SECTION] match screen start and the toss

void HandCricketController::OnMatchScreenStarted() {
    // Without this guard, showing the screen a second time in the same match would ask for the
    // entry fee again.
    if (matchScreenStarted_) return;
    matchScreenStarted_ = true;
    auto& gm = GameManager::Instance();
    if (gm.isLeague && gm.isLeagefirstgame) {
        fee_ = Fee::NotNeeded;
    } else if (auto* req = requests.get()) {
        // Set before the request goes out, because OnFeeAnswered ignores an answer that finds the
        // state anything but pending.
        fee_ = Fee::Pending;
        engine::Ref<HandCricketController> self(this);
        req->JoinFees([self](bool charged) {
            if (auto* s = self.get()) s->OnFeeAnswered(charged);
        });
    }
    if (auto* bar = startprogreessbar.get()) bar->SetBarValue(0);
    SetActive(StaringWindow, true);
    SetText(opponent_name, gm.opponentsNames[0].value_or(""));
    SetSprite(OpponentImage, gm.opponentsAvatars[0]);
    for (const auto* image : {&myimage, &myimage2, &myimage3}) SetSprite(*image, gm.avatarMy);
    SetText(timer_text, std::to_string(static_cast<int>(std::ceil(timer))));
    engine::Ref<HandCricketController> self(this);
    // Both devices plan this call, but StartwithDelay goes on only where IsMaster holds.
    Invoke("StartwithDelay", kStartDelay, [self] {
        if (auto* s = self.get()) s->StartwithDelay();
    });
    if (gm.isLeague) {
        SetText(prizepool, gm.Leagueprizepool.value_or(""));
        SetText(leaderboard_prizepool, gm.Leagueprizepool.value_or(""));
    } else {
        SetText(prizepool, std::to_string(gm.firstplaceprize));
        // Written back so that playing again offers the same prize: BeginSearch takes its
        // first-place prize from this field.
        gm.previousprizepool = gm.firstplaceprize;
        Prefs::SetInt("WINAMT", gm.firstplaceprize);
    }
}

void HandCricketController::OnFeeAnswered(bool charged) {
    // An answer that comes after ResetMatch finds the state back at NotAsked and is dropped, so it
    // cannot stop a match that has not asked yet.
    if (fee_ != Fee::Pending) return;
    fee_ = charged ? Fee::Charged : Fee::Refused;
    if (!charged) StopMatchForRefusedFee();
}

void HandCricketController::StopMatchForRefusedFee() {
    // Nothing of this match may pay out: the result is settled as not played.
    resultShown_ = true;
    time_on = false;
    // Without a name this drops all pending calls at once, among them the delayed start, the next
    // ball and the end of the game.
    CancelInvoke();
    // Leaving also tells the other side: its OnPlayerLeftRoom ends the match there if its screen
    // has started.
    LeaveRelayRoom();
    SetActive(StaringWindow, false);
    SetActive(matchScreen, false);
    ShowNotice(EntryRefusedNotice);
    LogWarning("[CRICKET] The entry fee was not charged; the match is stopped.");
}

// Runs on the master alone. While the fee is unanswered it plans itself again every half second,
// so the match starts soon after the answer and not before it.
void HandCricketController::StartwithDelay() {
    if (resultShown_ || !IsMaster()) return;
    // The master starts the match only on a charged fee.
    if (fee_ == Fee::Pending) {
        engine::Ref<HandCricketController> self(this);
        Invoke("StartwithDelay", 0.5, [self] {
            if (auto* s = self.get()) s->StartwithDelay();
        });
        return;
    }
    if (fee_ == Fee::Refused) return;
    // The number is meant from the master's point of view: 1 makes the master bat first, 2 the
    // other side.
    const int drawn = std::uniform_int_distribution<int>(1, 2)(rng_);
    SendToAll(relay::rpc::kStartGameForAll, RelayArray{RelayValue(drawn)});
}

void HandCricketController::StartGameForAll(int masterToss, bool fromSelf) {
    // A repeated start is ignored, since it would throw away the runs already made.
    if (matchStarted_ || resultShown_) return;
    // A start that overtook this device's own screen start.
    if (!matchScreenStarted_) ShowMatchScreen();
    matchStarted_ = true;
    CancelInvoke("StartwithDelay");
    SetActive(StaringWindow, false);
    // Turns the master's toss to this device's view. A toss of 1 stays 1 on the master and becomes
    // 3 - 1 = 2 on the other side, so exactly one of the two bats first.
    toss = fromSelf ? masterToss : 3 - masterToss;
    innings_.Start(toss == 1);
    player1_score = player2_score = 0;
    SetSprite(BlueHand, HandImage(bluehand, 0));
    SetSprite(RedHand, HandImage(redhand, 0));
    SetText(handblue, "");
    SetText(handred, "");
    // Only the display is prepared here. The clock does not run until NextBall sets time_on.
    timer = kBallSeconds;
    SetText(timer_text, std::to_string(static_cast<int>(timer)));
    for (const auto* markers : {&player1_ball, &player2_ball})
        for (const auto& marker : *markers) SetMarker(marker, "", white_round);
    if (toss == 1) {
        SetText(player1_status, "Batting");
        SetText(player2_status, "Bowling");
        SetActive(BattingAnimation, true);
        SetText(BattinAniText, "1st Innings");
    } else {
        // As the players know it.
        SetText(player1_status, "Bolwing");
        SetText(player2_status, "Batting");
        SetActive(BallingAnimation, true);
        SetText(BallingAniText, "1st Innings");
    }
    SetSprite(p1_icon, toss == 1 ? bat : ball);
    SetSprite(p2_icon, toss == 1 ? ball : bat);
    SyncFields();
    engine::Ref<HandCricketController> self(this);
    // Planned on each device, though CallRPC_NextBall sends only from the master. If the master
    // role moves during the delay, the new master can still open the ball.
    Invoke("CallRPC_NextBall", kNextBallDelay, [self] {
        if (auto* s = self.get()) s->CallRPC_NextBall();
    });
}

void HandCricketController::SetPlayer1() { isplayer1batting = true; }

void HandCricketController::SetPlayer2() { isplayer1batting = false; }

// The innings object holds the truth and these fields are copies for the display, so this has to
// follow each change to it. The innings number is held at 3 here, and both sides show the same
// ball count because one count serves whoever bats.
void HandCricketController::SyncFields() {
    inningscount = std::min(innings_.inningscount(), 3);
    player1_ball_count = player2_ball_count = innings_.ballCount();
    p1_final_score = innings_.p1_final_score();
    p2_final_score = innings_.p2_final_score();
    if (innings_.isplayer1batting())
        SetPlayer1();
    else
        SetPlayer2();
}

// ---------------------------------------------------------------- [SECTION] balls: start, picks, end

void HandCricketController::CallRPC_NextBall() {
    if (resultShown_ || !IsMaster()) return;
    // The serial itself is not raised here. It moves on when the message comes back through
    // NextBall, at the master as on the other device.
    SendToAll(relay::rpc::kNextBall, RelayArray{RelayValue(ballSerial_ + 1)});
}

void HandCricketController::NextBall(int ballNumber) {
    // Only the direct successor is taken: after ball 3 just ball 4 opens. A repeated or late
    // message is dropped and cannot clear picks already made.
    if (!matchStarted_ || resultShown_ || ballNumber != ballSerial_ + 1) return;
    ballSerial_ = ballNumber;
    ballOpen_ = true;
    Play(warningsound);
    for (const auto* row : {&r, &b})
        for (const auto& button : *row)
            if (button) button->SetInteractable(true);
    for (const auto& ani : Ani) SetActive(ani, false);
    SetActive(SixAni, false);
    SetActive(OutAni, false);
    SetActive(BattingAnimation, false);
    SetActive(BallingAnimation, false);
    // Zero means that no pick has been made for this ball; Selectrun relies on it to accept the
    // first tap.
    player1_score = player2_score = 0;
    if (blue_hand_animator) blue_hand_animator->Play("run0");
    if (red_hand_animator) red_hand_animator->Play("run0");
    SetText(OutText, "");
    SetText(handblue, "");
    SetText(handred, "");
    timer = kBallSeconds;
    time_on = true;
    if (hand_animator) hand_animator->SetSpeed(1);
    // Has to follow the loop that enables the buttons, or a used-up value would be open again.
    // Index 0 stands for the pick 1, so countr[3] counts how often 4 was picked.
    for (size_t i = 0; i < r.size(); ++i)
        if (countr[i] == cricket::kPicksPerValue && r[i]) r[i]->SetInteractable(false);
}

void HandCricketController::Selectrun(int run) {
    // One pick per ball, and only while the ball runs.
    if (!ballOpen_ || player1_score != 0 || !IsPick(run)) return;
    // The use is counted at the tap and not at the end of the ball, so the next ball already finds
    // the button closed if the limit is reached.
    ++countr[static_cast<size_t>(run - 1)];
    player1_score = run;
    // The pick goes to the others only, as this device has stored its own. The ball number travels
    // with it, so the other side can tell a late pick from one for the running ball. Against a bot
    // there is nobody to tell.
    if (!OpponentIsBot() && relay_->InRoom())
        relay_->Rpc(kViewId, relay::rpc::kReceiveData, platform::RpcTarget::Others,
                    RelayArray{RelayValue(run), RelayValue(ballSerial_)});
}

// Leaves the chosen button enabled as a mark of the pick and closes the others. The argument is
// the pick itself, 1 to 6, so it is compared with the index plus one.
void HandCricketController::InactiveALlBtn(int a) {
    if (timer_sound) timer_sound->Pause();
    if (!IsPick(a)) return;
    for (size_t i = 0; i < r.size(); ++i)
        if (static_cast<int>(i) + 1 != a && r[i]) r[i]->SetInteractable(false);
}

void HandCricketController::PlayTapSound() { Play(tap_sound); }

void HandCricketController::EndBallOnMaster() {
    if (!ballOpen_ || resultShown_) return;
    // Stays 0 if the opponent sent no pick in time. A bot's pick is drawn only now, at the end of
    // the ball, and uses its own counters.
    int other = player2_score;
    if (OpponentIsBot()) other = cricket::BotPick(bot_countr, rng_);
    // The master does not score here. It sends the record and scores when its own copy arrives, so
    // both devices go through ShowResult with the same picks.
    SendToAll(relay::rpc::kShowResult,
              RelayArray{RelayValue(ballSerial_), RelayValue(player1_score), RelayValue(other)});
}

void HandCricketController::ShowResult(int ballNumber, int player1Pick, int player2Pick) {
    // A ball is settled once: the first result closes it, and a repeated or older one fails this
    // test.
    if (!ballOpen_ || ballNumber != ballSerial_ || resultShown_) return;
    ballOpen_ = false;
    time_on = false;
    if (timer_sound) timer_sound->Pause();
    if (hand_animator) hand_animator->SetSpeed(0);
    // The master's record of both picks is the ball.
    player1_score = IsPick(player1Pick) ? player1Pick : 0;
    player2_score = IsPick(player2Pick) ? player2Pick : 0;
    // A full innings is ended without scoring another ball, so no ball is counted beyond the
    // limit.
    if (innings_.ballCount() >= cricket::kBallsPerInnings) {
        EndOfInnings(false);
        return;
    }
    // Read before the ball is scored, so the marker and the sounds belong to the side that batted
    // this ball, whatever scoring it changes.
    const bool player1Bats = innings_.isplayer1batting();
    const auto result = innings_.Ball(player1_score, player2_score);
    SyncFields();
    if (result.out) {
        ShowOut(result, player1Bats);
        return;
    }
    ShowBatting(result, player1Bats);
    Play(countsound);
    // Only the local batter hears this, and only when the ball passed without a pick of their own.
    if (player1Bats && player1_score == 0) Play(skip_sound);
}

void HandCricketController::SetMarker(const BallMarker& marker, const std::string& text, const SpriteRef& sprite) {
    SetText(marker.text, text);
    SetSprite(marker.image, sprite);
}

// Sprite, animation and number are all drawn from the same two picks, so the hands show the
// master's record even if a local pick arrived there too late.
void HandCricketController::PlayHands(int pick1, int pick2) {
    PlayState(blue_hand_animator, pick1, "Blue hand animator is not assigned.");
    PlayState(red_hand_animator, pick2, "Red hand animator is not assigned.");
    SetSprite(BlueHand, HandImage(bluehand, pick1));
    SetSprite(RedHand, HandImage(redhand, pick2));
    SetText(handblue, std::to_string(pick1));
    SetText(handred, std::to_string(pick2));
}

void HandCricketController::ShowBatting(const cricket::BallResult& result, bool player1Bats) {
    PlayHands(player1_score, player2_score);
    const auto& markers = player1Bats ? player1_ball : player2_ball;
    const SpriteRef& sprite = result.marker == cricket::Marker::Boundary      ? green_round
                              : result.marker == cricket::Marker::Player1Runs ? Perple_round
                                                                              : yellow_round;
    SetMarker(markers[static_cast<size_t>(result.ballIndex)], std::to_string(result.runs), sprite);
    // Six has an animation of its own, and runs from 1 to 5 use the list shifted by one, so 4 runs
    // show Ani[3]. Zero runs show none.
    if (result.runs == 6)
        SetActive(SixAni, true);
    else if (result.runs >= 1)
        SetActive(Ani[static_cast<size_t>(result.runs - 1)], true);
    if (hand_animator) hand_animator->SetSpeed(0);
    // After the last ball the innings end plans what follows, so no next ball may be planned here
    // as well.
    if (result.inningsOver) {
        EndOfInnings(false);
        return;
    }
    engine::Ref<HandCricketController> self(this);
    Invoke("CallRPC_NextBall", kNextBallDelay, [self] {
        if (auto* s = self.get()) s->CallRPC_NextBall();
    });
}

// An out ends the innings at once, however many balls are left, so no next ball is planned here.
// The batter's own row of markers gets the "W".
void HandCricketController::ShowOut(const cricket::BallResult& result, bool player1Bats) {
    SetActive(OutAni, true);
    const auto& markers = player1Bats ? player1_ball : player2_ball;
    SetMarker(markers[static_cast<size_t>(result.ballIndex)], "W", red_round);
    SetText(OutText, "");
    EndOfInnings(true);
}

// ---------------------------------------------------------------- [SECTION] innings end and role switch

void HandCricketController::EndOfInnings(bool afterOut) {
    time_on = false;
    engine::Ref<HandCricketController> self(this);
    // Innings already counted the innings that ended.
    if (innings_.inningscount() == 2) {
        // Both sides start the second innings with all their picks available again.
        ResetUseCounters();
        if (hand_animator) hand_animator->SetSpeed(0);
        Invoke("ShitchDelay", afterOut ? kSwitchAfterOut : kSwitchAfterSixBalls, [self] {
            if (auto* s = self.get()) s->ShitchDelay();
        });
        return;
    }
    Invoke("EndGame", kEndGameDelay, [self] {
        if (auto* s = self.get()) s->EndGame();
    });
}

void HandCricketController::ResetUseCounters() {
    countr.fill(0);
    bot_countr.fill(0);
}

void HandCricketController::ShitchDelay() {
    // The match may have ended during the delay, for instance because the other player left; the
    // roles then stay as they are.
    if (resultShown_) return;
    ResetUseCounters();
    SwitchRoles();
    engine::Ref<HandCricketController> self(this);
    Invoke("CallRPC_NextBall", kNextBallDelay, [self] {
        if (auto* s = self.get()) s->CallRPC_NextBall();
    });
}

void HandCricketController::SwitchRoles() {
    // The innings object still names the side that has just batted, so each branch sets up the
    // opposite role. That is why its own switch comes last: done earlier, it would turn the icons
    // and labels round.
    if (innings_.isplayer1batting()) {
        SetSprite(p1_icon, ball);
        SetSprite(p2_icon, bat);
        SetText(player1_status, "Bowling");
        SetText(player2_status, "Batting");
        SetText(BallingAniText, "You need " + std::to_string(innings_.p1_final_score()) + " runs to win");
        SetActive(BallingAnimation, true);
    } else {
        SetText(BattinAniText, "You need defeat " + std::to_string(innings_.p2_final_score()) + " runs to win");
        SetSprite(p1_icon, bat);
        SetSprite(p2_icon, ball);
        SetText(player1_status, "Batting");
        SetText(player2_status, "Bowling");
        SetActive(BattingAnimation, true);
    }
    innings_.SwitchRoles();
    SyncFields();
}

void HandCricketController::OnPlayerLeftRoom(const platform::RelayPlayer& player) {
    if (player.isLocal) return;
    // During a search a leaving player only empties the slot, and the search goes on. Once the
    // match screen has started, the same event ends the match on the runs reached so far.
    if (searching_) {
        GameManager::Instance().opponentsIDs[0] = "";
        return;
    }
    if (!matchScreenStarted_ || resultShown_) return;
    Log("Player left: " + player.nickName);
    EndGame();
}

void HandCricketController::OnDisconnected(platform::RelayDisconnectCause) {
    leftRoom_ = true;  // a room being left is gone with the connection
    // A bot match goes on without the room; a human one cannot, and the
    // other device ends it on the same totals when it sees this seat drop.
    if (!matchScreenStarted_ || resultShown_ || OpponentIsBot()) return;
    Log("[CRICKET] The relay connection dropped; the match ends on the runs reached.");
    EndGame();
}

// ---------------------------------------------------------------- [SECTION] result

void HandCricketController::EndGame() {
    // The end can come from the delayed call, a leaving player or a lost connection. Only the
    // first one passes, so the prize or the points are requested once for the match.
    if (resultShown_) return;
    resultShown_ = true;
    time_on = false;
    ballOpen_ = false;
    // Drops what is still planned, such as the next ball or the change of roles, which would
    // otherwise act behind the result window.
    CancelInvoke();
    auto& gm = GameManager::Instance();
    // The amount is taken from the label and stored only if the text is a plain whole number;
    // "500" is stored, while "₹500" leaves the earlier value.
    if (const auto shown = WholeNumber(prizepool ? prizepool->text() : "")) Prefs::SetInt("WINAMT", *shown);
    if (timer_sound) timer_sound->Pause();
    SetActive(StaringWindow, false);
    SetActive(ResultWindow, true);
    SetSprite(myresultimage, gm.avatarMy);
    SetSprite(opponentresultimage, gm.opponentsAvatars[0]);
    SetText(r_1_score, std::to_string(innings_.p1_final_score()) + " runs");
    SetText(r_p2_score, std::to_string(innings_.p2_final_score()) + " runs");
    SetText(resultopponentname, opponent_name ? opponent_name->text() : "");
    auto* req = requests.get();
    // The league's free first game is used up whatever its result.
    if (gm.isLeague) gm.isLeagefirstgame = false;
    // Captures by reference, which holds because it is called only inside this function. The
    // player's own runs are posted by this device; a bot has no device of its own, so its runs are
    // posted from here as well.
    const auto postLeaguePoints = [&] {
        SetActive(LeaderBoardBt, true);
        if (!req) return;
        req->UpdatePoints(innings_.p1_final_score());
        if (OpponentIsBot()) req->UpdatePointsBot(gm.opponentsNames[0].value_or(""), innings_.p2_final_score());
    };
    // In each outcome a league game posts points, while a contest settles money or history. Both
    // devices run this for their own player, so one side's win is the other side's loss.
    switch (innings_.Result()) {
        case cricket::Outcome::Win: {
            SetSprite(ResultCrown, win_crown);
            for (const auto* shown : {&WinObjetc, &YouCI, &OSI}) SetActive(*shown, true);
            for (const auto* hidden : {&LossObject, &YouSI, &OCI}) SetActive(*hidden, false);
            if (gm.isLeague) {
                postLeaguePoints();
            } else {
                // The first-place prize was fixed when the search began, so a contest row tapped
                // since then does not alter it.
                if (req) req->WinAmount(gm.firstplaceprize);
                SetActive(LeaderBoardBt, false);
            }
            Play(win_sound);
            break;
        }
        case cricket::Outcome::Loss: {
            for (const auto* hidden : {&WinObjetc, &YouCI, &OSI}) SetActive(*hidden, false);
            for (const auto* shown : {&LossObject, &YouSI, &OCI}) SetActive(*shown, true);
            SetSprite(ResultCrown, loss_crown);
            SetText(ResultText, "You Lost!");
            if (gm.isLeague) {
                SetActive(PlayButton, false);
                postLeaguePoints();
            } else {
                // A lost contest asks for no prize; it is only recorded, with an amount of 0.
                if (req) req->LeaveHistory(0, false);
                SetActive(LeaderBoardBt, false);
            }
            Play(loss_sound);
            break;
        }
        case cricket::Outcome::Tie: {
            SetText(ResultText, "It's a tie!");
            Play(tie_sound);
            // Neither side won: a league scores both, a contest splits its prize.
            if (gm.isLeague) {
                postLeaguePoints();
            } else {
                // Each device asks for its own player's share only; the other player's share is
                // requested by their device.
                if (req) req->WinAmount(cricket::TieShare(gm.firstplaceprize));
                SetActive(LeaderBoardBt, false);
            }
            break;
        }
    }
}

void HandCricketScreen::OnEnable() {
    // May run each time the screen is enabled; the guard in OnMatchScreenStarted lets only the
    // first run of a match through.
    if (auto* c = controller.get()) c->OnMatchScreenStarted();
}

}  // namespace orvistar
