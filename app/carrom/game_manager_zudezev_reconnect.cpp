// Bringing a carrom match back after an interruption: the snapshot the
// master sends a rejoining player (event 5), the pause and resume of the
// turn, the reconnect panel (events 15 and 16), the background pause
// published in the room with its continue-or-leave popup, and the clean
// reconnect when no snapshot comes.
#include <algorithm>
#include <cmath>

#include "app/carrom/board_pieces.h"
#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/game_manager_zudezev.h"
#include "app/carrom/striker_controller.h"
#include "app/ludo/game_manager.h"
#include "app/relay/match_state_manager.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/strings.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;
using engine::RigidbodyType2D;
using engine::Vector2;
using platform::RelayArray;
using platform::RelayValue;
namespace pref = relay::pref;

namespace {

// ApplyMatchState accepts only this exact version and at least kSnapshotItems items, read by
// index. A change to the order or meaning of the items in BuildMatchStateSnapshot needs a new
// version, or a device with the old layout would read the wrong values.
constexpr std::int32_t kSnapshotVersion = 2;
constexpr size_t kSnapshotItems = 14;

void ZeroMotion(engine::Rigidbody2D* rb) {
    rb->SetVelocity({});
    rb->SetAngularVelocity(0);
}

// Takes a number stored as float, double or int, so the reader does not depend on which type the
// sender wrapped. Other types give nullopt, which the caller treats as an invalid item.
std::optional<float> FloatOf(const RelayValue& v) {
    if (const auto* f = v.AsFloat()) return *f;
    if (const auto* d = v.AsDouble()) return static_cast<float>(*d);
    if (const auto* i = v.AsInt()) return static_cast<float>(*i);
    return std::nullopt;
}

// Tries double first because it is used for a network clock time: a float near 1,000,000 seconds
// moves only in steps of 0.0625, which would blur the countdown.
std::optional<double> DoubleOf(const RelayValue& v) {
    if (const auto* d = v.AsDouble()) return *d;
    if (const auto* f = v.AsFloat()) return *f;
    if (const auto* i = v.AsInt()) return *i;
    return std::nullopt;
}

// A relay nickname ("name|id") as the player's name.
std::string NameOf(const std::string& nick) { return nick.substr(0, nick.find('|')); }

}  // namespace

int GameManagerZudezev::ScorePlayer() const { return BoardScript::S().scorePlayer; }
int GameManagerZudezev::ScoreEnemy() const { return BoardScript::S().scoreEnemy; }

float GameManagerZudezev::ReconnectTimeout() const {
    auto* flow = MatchStateManager::Instance();
    return flow ? flow->reconnectTimeout : kReconnectTimeoutWithoutFlow;
}

// Multiplayer unless the device is in a room whose mode property is a string equal to the bot
// mode. A missing or differently typed property therefore also leaves Multiplayer.
void GameManagerZudezev::ReadMatchType() {
    const auto* room = carrom::Relay().CurrentRoom();
    matchType = MatchType::Multiplayer;
    if (carrom::InRoom() && room) {
        const RelayValue* mode = platform::FindProp(room->customProperties, relay::room_key::kMatchMode);
        if (mode && mode->AsString() && *mode->AsString() == relay::kMatchModeBot) matchType = MatchType::Bot;
    }
}

// ---- snapshot ----

RelayValue GameManagerZudezev::BuildMatchStateSnapshot() {
    // Seats are settled first because their actor numbers go into the array below.
    InitializeOrReadCarromSeats();
    // During a pause the network clock runs on while turnEndNetworkTime stands still, so the time
    // saved at the pause is sent instead. In a running turn with the end at 130 and the clock at
    // 118, 12 seconds are sent; a deadline already passed gives 0.
    const float remaining = gamePausedForReconnect
                                ? pausedRemainingTurnTime
                                : static_cast<float>(std::max(0.0, turnEndNetworkTime - carrom::NetworkTime()));
    std::vector<Vector2> positions, velocities;
    std::vector<bool> active;
    ReadCoinBodies(positions, velocities, active);
    Vector2 strikerPos, strikerVel;
    // A striker without a body still reports its place through its transform, with the velocity
    // left at its default. With no striker at all, both vectors keep their defaults.
    if (striker && striker->rb) {
        strikerPos = striker->rb->position();
        strikerVel = striker->rb->velocity();
    } else if (striker) {
        auto p = striker->transform()->position();
        strikerPos = {p.x, p.y};
    }
    const auto& b = BoardScript::S();
    // Item positions are the contract with ApplyMatchState: 0 version, 1 and 2 seats, 3 turn
    // actor, 4 seconds left, 5 and 6 turn flags, 7 to 9 coin arrays in coinBodies order, 10 and 11
    // striker, 12 and 13 scores.
    return RelayValue(RelayArray{RelayValue(kSnapshotVersion), RelayValue(seatOneActor), RelayValue(seatTwoActor),
                                 RelayValue(currentTurnActor), RelayValue(remaining), RelayValue(turnExpiredHandled),
                                 RelayValue(shotTakenThisTurn), RelayValue(positions), RelayValue(velocities),
                                 RelayValue(active), RelayValue(strikerPos), RelayValue(strikerVel),
                                 RelayValue(b.scorePlayer), RelayValue(b.scoreEnemy)});
}

// Only the master answers; on another device the call does nothing. The snapshot is built before
// any resume, so it still carries the turn time saved at the pause, which ResumeAfterReconnect
// sets to 0.
void GameManagerZudezev::SendCurrentGameStateTo(int actor) {
    if (!carrom::IsMaster()) return;
    carrom::Relay().RaiseEvent(relay::Code(EnumPhoton::SyncState), BuildMatchStateSnapshot(), relay::ToActor(actor));
    carrom::Relay().SendOutgoingCommands();
    // Without a room flow nothing else ends the pause the returning player
    // published: the master lifts it and plays on with the player it answered.
    if (MatchStateManager::Instance()) return;
    ClearRoomPauseProperties();
    if (gamePausedForReconnect && !gameOver) ResumeAfterReconnect();
}

// Reads and checks each item before writing any field, so a rejected snapshot leaves the match
// state untouched. It restores state only and does not restart the turn clock;
// ResumeAfterReconnect has to follow for that.
bool GameManagerZudezev::ApplyMatchState(const RelayValue& content) {
    const RelayArray* items = content.AsArray();
    if (!items || items->size() < kSnapshotItems) {
        engine::LogError("[Carrom Reconnect] Invalid snapshot.");
        return false;
    }
    const auto& s = *items;
    auto version = relay::ToInt(s[0]);
    if (!version || *version != kSnapshotVersion) {
        engine::LogError("[Carrom Reconnect] Unsupported snapshot version=" +
                         (version ? std::to_string(*version) : s[0].ToString()));
        return false;
    }
    auto one = relay::ToInt(s[1]), two = relay::ToInt(s[2]), turn = relay::ToInt(s[3]);
    auto remaining = FloatOf(s[4]);
    const bool* expired = s[5].AsBool();
    const bool* shot = s[6].AsBool();
    const auto* positions = s[7].AsVec2s();
    const auto* velocities = s[8].AsVec2s();
    const auto* active = s[9].AsBools();
    const auto* strikerPos = s[10].AsVec2();
    const auto* strikerVel = s[11].AsVec2();
    auto scoreOne = relay::ToInt(s[12]), scoreTwo = relay::ToInt(s[13]);
    // One item of the wrong type rejects the whole snapshot, because a half-restored board would
    // no longer fit its turn and scores.
    if (!one || !two || !turn || !remaining || !expired || !shot || !positions || !velocities || !active ||
        !strikerPos || !strikerVel || !scoreOne || !scoreTwo) {
        engine::LogError("[Carrom Reconnect] Invalid snapshot.");
        return false;
    }
    seatOneActor = *one;
    seatTwoActor = *two;
    currentTurnActor = *turn;
    // Remaining seconds are kept here rather than as a deadline. ResumeAfterReconnect uses them
    // only while gamePausedForReconnect is set; otherwise it overwrites them from the old
    // turnEndNetworkTime.
    pausedRemainingTurnTime = std::max(0.0f, *remaining);
    turnExpiredHandled = *expired;
    shotTakenThisTurn = *shot;
    auto& b = BoardScript::S();
    // Both scores are stored unswapped, so scorePlayer means the same seat on sender and receiver.
    // Negative values become 0.
    b.scorePlayer = std::max(0, *scoreOne);
    b.scoreEnemy = std::max(0, *scoreTwo);

    // Mirror targets received before the snapshot describe an older board, so they are dropped
    // together with the flag that says they are usable.
    hasNetworkState = false;
    targetCoinPositions.clear();
    targetCoinVelocities.clear();
    targetCoinActive.clear();
    const bool master = carrom::IsMaster();
    // Only the master's physics moves the pieces; elsewhere they are kinematic. The role is taken
    // at this moment, so a device that has become master gets dynamic bodies.
    const auto type = master ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic;
    // The shortest of the four lists sets the bound, so uneven arrays cannot be read past their
    // end. With 19 bodies but 18 positions, 18 coins are restored and the last keeps its state.
    const size_t n = std::min({coinBodies.size(), positions->size(), velocities->size(), active->size()});
    for (size_t i = 0; i < n; ++i) {
        auto* rb = coinBodies[i];
        if (!rb) continue;
        const bool on = (*active)[i];
        rb->gameObject()->SetActive(on);
        // An inactive coin counts as already pocketed, and one back on the board can be pocketed
        // again. Leaving the old flag would let it contradict the restored board.
        if (auto* coin = rb->GetComponent<Coin>()) coin->pocketHandled = !on;
        rb->SetPosition((*positions)[i]);
        rb->SetVelocity((*velocities)[i]);
        rb->SetAngularVelocity(0);
        rb->SetBodyType(type);
        // On the master a pocketed coin must stay out of the simulation; on the other device
        // simulation stays on whether or not the coin is active.
        rb->SetSimulated(master ? on : true);
        if (on) {
            // Colliders may be off on a coin that this device had seen pocketed, so those of each
            // active coin are switched on again, including colliders on inactive children.
            for (auto* c : rb->gameObject()->GetComponentsInChildren<engine::Collider2D>(true)) c->SetEnabled(true);
            rb->WakeUp();
        }
    }
    if (striker) {
        striker->gameObject()->SetActive(true);
        if (auto* rb = striker->rb) {
            // Only x comes from the snapshot. The y is the baseline of the actor whose turn it is,
            // so currentTurnActor has to be assigned before this point.
            rb->SetPosition({strikerPos->x, GetStrikerYForActor(currentTurnActor)});
            rb->SetVelocity(*strikerVel);
            rb->SetAngularVelocity(0);
            rb->SetBodyType(type);
            rb->SetSimulated(true);
            rb->WakeUp();
        }
    }
    // The queen's cover and the seats' pocketed coins live in the room.
    ApplyBoardState();
    ApplyPlayerCoinUI();
    ApplyCamera();
    return true;
}

// A snapshot is expected either because this session asked for one or because the saved preference
// says a reconnect is under way. The preference still holds after the scene, and with it the
// member flag, has been created anew.
bool GameManagerZudezev::SnapshotAwaited() const {
    return waitingForCarromResumeSync || Prefs::GetInt(pref::kReconnectRequested, 0) == 1;
}

// Lets one snapshot through per reconnect, then closes the wait by clearing the flag, the
// preference, the fallback timer and the popup before it applies the board and restarts the turn.
void GameManagerZudezev::OnSyncStateReceived(const RelayValue& content) {
    if (!SnapshotAwaited()) {
        engine::LogWarning("[Carrom Reconnect] Snapshot arrived while no reconnect is pending; ignored.");
        return;
    }
    const double now = carrom::NetworkTime();
    // Two guards against repeats: the flag covers the current reconnect, and the time covers
    // copies close together. After one applied at 50.0, another at 51.2 is dropped, since 1.2 is
    // below the 2 second window. OnCarromReconnectContinueClicked resets both.
    if (carromSyncAppliedThisReconnect || now - lastCarromSyncApplyTime < DuplicateSyncWindow) {
        engine::LogWarning("[Carrom Reconnect] Duplicate snapshot ignored.");
        return;
    }
    lastCarromSyncApplyTime = now;
    carromSyncAppliedThisReconnect = true;
    StopSyncFallback();
    SetShown(reconnectChoicePopup, false);
    waitingForCarromResumeSync = false;
    Prefs::SetInt(pref::kReconnectRequested, 0);
    Prefs::Save();
    // The snapshot carries the master's paused turn: this device resumes from it.
    gamePausedForReconnect = true;
    ApplyMatchState(content);
    ResumeAfterReconnect();
}

// ---- pause and resume ----

void GameManagerZudezev::PauseForReconnect() {
    // A second pause must not measure again. If 12 seconds were left at the first call and another
    // came 4 seconds later, the saved time would shrink to 8.
    if (gamePausedForReconnect) return;
    pausedRemainingTurnTime = static_cast<float>(std::max(0.0, turnEndNetworkTime - carrom::NetworkTime()));
    gamePausedForReconnect = true;
    // Other devices do not simulate the board, so only the master has motion to stop. Velocities
    // are dropped, not saved: a shot in flight does not continue after the resume.
    if (!carrom::IsMaster()) return;
    for (auto* rb : coinBodies)
        if (rb) ZeroMotion(rb);
    if (striker && striker->rb) ZeroMotion(striker->rb);
}

void GameManagerZudezev::ResumeAfterReconnect() {
    // A resume with no pause before it keeps the running turn's time.
    if (!gamePausedForReconnect)
        pausedRemainingTurnTime = static_cast<float>(std::max(0.0, turnEndNetworkTime - carrom::NetworkTime()));
    // The flag is cleared only after the time has been settled above, because it decides whether
    // the saved or the running time counts.
    gamePausedForReconnect = false;
    // The returning turn gets at least ReconnectTurnGrace: 2 seconds left become 5, while 12 stay
    // 12. The new deadline counts from the current network time, so the length of the pause costs
    // the player nothing.
    turnEndNetworkTime = carrom::NetworkTime() + std::max(pausedRemainingTurnTime, ReconnectTurnGrace);
    pausedRemainingTurnTime = 0;
    ApplyPhysicsAuthority();
    RefreshTurnAfterResume();
    HideReconnectPanel();
}

// Rebuilds what depends on whose turn it is: the local turn flag, the striker's visibility and
// baseline, and the shooting controls. It relies on matchType and currentTurnActor being current,
// and the deadline has already been set by its caller.
void GameManagerZudezev::RefreshTurnAfterResume() {
    const bool botTurn = matchType == MatchType::Bot && currentTurnActor == BOT_ACTOR;
    isPlayerTurn = !botTurn && currentTurnActor == carrom::LocalActor();
    if (striker) {
        striker->gameObject()->SetActive(!botTurn);
        if (auto* rb = striker->rb) rb->SetPosition({rb->position().x, GetStrikerYForActor(currentTurnActor)});
        // The striker is prepared for a new shot only if this turn's shot is still open. After a
        // shot, or during its evaluation, a reset would offer a second one.
        if (!botTurn && !shotTakenThisTurn && !evaluatingTurn) striker->ResetForTurn();
        // Motion and body type are set after ResetForTurn so that these values are the ones that
        // remain, whatever the reset did to the body.
        if (auto* rb = striker->rb) {
            ZeroMotion(rb);
            rb->SetBodyType(carrom::IsMaster() ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
            rb->SetSimulated(true);
            rb->WakeUp();
        }
    }
    // A player who has already shot, or whose shot is being evaluated, gets no controls back
    // although it is still that player's turn.
    const bool controls = isPlayerTurn && !gameOver && !shotTakenThisTurn && !evaluatingTurn;
    SetTurnControlsVisible(controls);
    if (controls && slider) slider->SetValueWithoutNotify(0);
}

// ---- reconnect panel ----

void GameManagerZudezev::ShowReconnectPanel(const std::string& playerName, int seconds) {
    SetShown(reconnectPanel, true);
    if (reconnectText) {
        SetShown(reconnectText->gameObject(), true);
        // Callers may pass the full relay nickname: "Ann|42" is shown as "Ann", and a name without
        // the bar is shown whole. An empty result becomes "Opponent".
        const std::string name = NameOf(playerName);
        reconnectText->SetText((name.empty() ? std::string("Opponent") : name) + " disconnected\nReconnecting... " +
                               std::to_string(seconds) + "s");
    }
}

void GameManagerZudezev::HideReconnectPanel() {
    if (reconnectText) {
        reconnectText->SetText("");
        SetShown(reconnectText->gameObject(), false);
    }
    SetShown(reconnectPanel, false);
}

// ---- the other player's background pause ----

void GameManagerZudezev::ReadRoomPauseState() {
    // Without a room there is nothing to read, and the last known pause state is kept rather than
    // cleared.
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room) return;
    const auto& props = room->customProperties;
    const RelayValue* active = platform::FindProp(props, CarromPauseActiveKey);
    // A property that is missing, not a bool or false counts as no pause and leads to the reset at
    // the end. That reset does not restart the turn; ResumeAfterReconnect does.
    if (active && active->AsBool() && *active->AsBool()) {
        roomPauseActive = true;
        if (const auto* v = platform::FindProp(props, CarromPauseActorKey))
            if (auto a = relay::ToInt(*v)) roomPausedActor = *a;
        if (const auto* v = platform::FindProp(props, CarromPauseNameKey))
            roomPausedName = v->isNull() ? "Opponent" : relay::ToText(*v).value_or("Opponent");
        if (const auto* v = platform::FindProp(props, CarromPauseStartedAtKey))
            if (auto at = DoubleOf(*v)) roomPauseStartedAt = *at;
        // The device that published the pause also sees these properties, and must not show itself
        // as the disconnected opponent.
        if (roomPausedActor != carrom::LocalActor()) {
            PauseForReconnect();
            // Counts from the published start on the shared clock, so a device that reads the
            // property late still shows the right rest. With a 60 second window, a start at 100
            // and the clock at 112.4, 47.6 seconds are left and 48 is shown.
            const double left = ReconnectTimeout() - (carrom::NetworkTime() - roomPauseStartedAt);
            lastRoomPauseSecond = std::max(0, static_cast<int>(std::ceil(left)));
            ShowReconnectPanel(roomPausedName, lastRoomPauseSecond);
        }
        return;
    }
    roomPauseActive = false;
    roomPausedActor = -1;
    lastRoomPauseSecond = -1;
    roomPausedName.clear();
    roomPauseStartedAt = 0;
}

// Works out the seconds left anew from the clock on each call and redraws the panel only when the
// whole second changes. The count stops at 0; reaching it decides nothing here.
void GameManagerZudezev::UpdateRoomPauseCountdown() {
    if (!roomPauseActive || roomPausedActor == carrom::LocalActor() || gameOver) return;
    const double left = ReconnectTimeout() - (carrom::NetworkTime() - roomPauseStartedAt);
    const int seconds = std::max(0, static_cast<int>(std::ceil(left)));
    if (seconds == lastRoomPauseSecond) return;
    lastRoomPauseSecond = seconds;
    ShowReconnectPanel(roomPausedName, seconds);
}

// Writes idle values instead of removing the keys. ReadRoomPauseState needs only the false flag;
// the other three keep an old actor, name or start time from being read with a later pause.
void GameManagerZudezev::ClearRoomPauseProperties() {
    if (!carrom::InRoom()) return;
    carrom::Relay().SetRoomProperties({{CarromPauseActiveKey, RelayValue(false)},
                                       {CarromPauseActorKey, RelayValue(-1)},
                                       {CarromPauseNameKey, RelayValue("")},
                                       {CarromPauseStartedAtKey, RelayValue(0.0)}});
    carrom::Relay().SendOutgoingCommands();
}

// ---- the app in the background ----

void GameManagerZudezev::OnApplicationPause(bool paused) {
    // Once the match is over or being left, going to the background must neither publish a pause
    // nor bring up the choice popup.
    if (gameOver || quitResultMode || goHomeRequested) return;
    if (paused) {
        wasInPhoneBackground = true;
        auto& relay = carrom::Relay();
        if (relay.InRoom() && relay.LocalPlayer().actorNumber != 0) {
            relay.SetRoomProperties({{CarromPauseActiveKey, RelayValue(true)},
                                     {CarromPauseActorKey, RelayValue(relay.LocalPlayer().actorNumber)},
                                     {CarromPauseNameKey, RelayValue(relay.LocalPlayer().nickName)},
                                     {CarromPauseStartedAtKey, RelayValue(carrom::NetworkTime())}});
            // The system may suspend the app as soon as this callback returns, so the pause is
            // sent now instead of waiting for the next regular send.
            relay.SendOutgoingCommands();
        }
        PauseForReconnect();
        if (relay.InRoom() && relay.CurrentRoom()) {
            // Stored on disk because the system may end the app while it is in the background;
            // room and scene name then still tell where the match was. The return path below also
            // needs kInMatch to be 1.
            Prefs::SetInt(pref::kInMatch, 1);
            Prefs::SetString(pref::kLastRoom, relay.CurrentRoom()->name);
            Prefs::SetString(pref::kLastGameScene, relay::kCarromScene);
            Prefs::Save();
        }
        SetTurnControlsVisible(false);
        if (striker) SetShown(striker->gameObject(), false);
        return;
    }
    engine::Time::SetTimeScale(1);
    // A foreground call with no background call before it is ignored, so it cannot open the popup.
    if (!wasInPhoneBackground) return;
    wasInPhoneBackground = false;
    if (Prefs::GetInt(pref::kInMatch, 0) != 1) return;
    // The turn stays paused until the player chooses. Its remaining time was already saved by
    // PauseForReconnect on the way into the background.
    gamePausedForReconnect = true;
    // Game time stands still behind the popup. Both button handlers set the scale back to 1, and
    // any new way to close the popup has to do the same.
    engine::Time::SetTimeScale(0);
    SetShown(reconnectPanel, false);
    SetShown(reconnectChoicePopup, true);
    if (reconnectChoiceText) reconnectChoiceText->SetText(kReconnectChoiceMessage);
    SetTurnControlsVisible(false);
    if (striker) SetShown(striker->gameObject(), false);
}

// ---- continue or leave ----

bool GameManagerZudezev::IsSoloCarromBotMatch() const {
    // True for a bot match with no other active human in the room. The room's mode is asked first,
    // then the game manager's flags, which also cover a match whose room is gone. Players marked
    // inactive do not count: a bot room with the local player and one inactive player is still
    // solo.
    auto& relay = carrom::Relay();
    const auto* room = relay.InRoom() ? relay.CurrentRoom() : nullptr;
    bool bot = false;
    if (room)
        if (const auto* mode = platform::FindProp(room->customProperties, relay::room_key::kMatchMode))
            bot = engine::EqualsIgnoreCase(relay::ToText(*mode).value_or(""), relay::kMatchModeBot);
    if (!bot) {
        const auto& gm = GameManager::Instance();
        bot = gm.isBotMatch || gm.isPlayingWithComputer;
    }
    if (!bot) return false;
    if (!room) return true;
    return std::none_of(room->players.begin(), room->players.end(),
                        [](const platform::RelayPlayer& p) { return !p.isLocal && !p.isInactive; });
}

// Takes one of three ways: a solo bot match resumes from local state, a device that is not ready
// or is itself the master reconnects to the room, and any other asks for a snapshot with a time
// limit.
void GameManagerZudezev::OnCarromReconnectContinueClicked() {
    SetShown(reconnectChoicePopup, false);
    HideReconnectPanel();
    engine::Time::SetTimeScale(1);
    auto& relay = carrom::Relay();
    const bool ready = relay.InRoom() && relay.IsConnectedAndReady();
    if (IsSoloCarromBotMatch() && ready) {
        ResumeSoloCarromBotMatchLocally("Continue button");
        return;
    }
    // Reopens both duplicate guards for this reconnect. With the last time at -999, even a clock
    // near 0 lies far outside the 2 second window.
    carromSyncAppliedThisReconnect = false;
    waitingForCarromResumeSync = true;
    gamePausedForReconnect = true;
    lastCarromSyncApplyTime = -999;
    Prefs::SetInt(pref::kReconnectRequested, 1);
    Prefs::SetInt(pref::kInMatch, 1);
    Prefs::Save();
    StopSyncFallback();
    // A request needs a working connection and another device as master to answer it; with either
    // missing, waiting for the fallback would only lose time.
    if (!ready || relay.IsMasterClient()) {
        ForceCleanCarromReconnect();
        return;
    }
    RequestSnapshot();
    RestartSyncFallback();
}

// The room flow goes first when it exists. Without it, the master is called directly with this
// device's actor number, and a device that is itself the master sends nothing.
void GameManagerZudezev::RequestSnapshot() {
    if (auto* flow = MatchStateManager::Instance()) {
        flow->RequestStateSync();
    } else if (!carrom::IsMaster()) {
        carrom::Relay().Rpc(carrom::kControllerView, relay::rpc::kRequestState, platform::RpcTarget::MasterClient,
                            {RelayValue(carrom::LocalActor())});
    }
}

void GameManagerZudezev::StopSyncFallback() {
    if (carromSyncFallbackRoutine.IsRunning()) StopCoroutine(carromSyncFallbackRoutine);
    carromSyncFallbackRoutine = {};
}

void GameManagerZudezev::RestartSyncFallback() {
    StopSyncFallback();
    carromSyncFallbackRoutine = StartCoroutine(CarromResumeSyncFallback());
}

engine::Routine GameManagerZudezev::CarromResumeSyncFallback() {
    co_await engine::WaitForSecondsRealtime(kSnapshotFallback);
    // The handle is cleared before going on because ResumeSoloCarromBotMatchLocally calls
    // StopSyncFallback, which would otherwise stop this routine from within itself.
    carromSyncFallbackRoutine = {};
    // A snapshot that came in time has cleared the waiting flag, so nothing is left to do.
    if (!waitingForCarromResumeSync || gameOver) co_return;
    // The room may have changed during the wait, for example by the other player turning inactive,
    // so the solo check is made again here.
    if (IsSoloCarromBotMatch())
        ResumeSoloCarromBotMatchLocally("Sync fallback");
    else
        ForceCleanCarromReconnect();
}

// Leaves both the waiting flag and the saved request set, so that a snapshot arriving after the
// rejoin passes SnapshotAwaited.
void GameManagerZudezev::ForceCleanCarromReconnect() {
    waitingForCarromResumeSync = true;
    Prefs::SetInt(pref::kReconnectRequested, 1);
    Prefs::SetInt(pref::kInMatch, 1);
    Prefs::Save();
    auto& relay = carrom::Relay();
    engine::LogWarning("[Carrom Reconnect] No snapshot; reconnecting to the room.");
    // The relay client reconnects and rejoins the stored room on its own.
    if (relay.IsConnected() || relay.InRoom())
        relay.Disconnect();
    else
        relay.Connect();
}

// Resumes with the board this device already holds and marks the reconnect as answered, so a late
// snapshot cannot overwrite it. The published pause is withdrawn as well.
void GameManagerZudezev::ResumeSoloCarromBotMatchLocally(const std::string& source) {
    engine::Log("[Carrom Reconnect] Bot match resumed locally (" + source + ").");
    StopSyncFallback();
    waitingForCarromResumeSync = false;
    carromSyncAppliedThisReconnect = true;
    lastCarromSyncApplyTime = carrom::NetworkTime();
    wasInPhoneBackground = false;
    Prefs::SetInt(pref::kReconnectRequested, 0);
    Prefs::SetInt(pref::kInMatch, 1);
    Prefs::Save();
    SetShown(reconnectChoicePopup, false);
    HideReconnectPanel();
    ClearRoomPauseProperties();
    // Match type and seats must be current before ResumeAfterReconnect, which uses them to tell a
    // bot turn from the player's and to place the striker.
    ReadMatchType();
    InitializeOrReadCarromSeats();
    ApplyPhysicsAuthority();
    ApplyCamera();
    engine::Time::SetTimeScale(1);
    gamePausedForReconnect = true;  // resumes the kept turn time
    ResumeAfterReconnect();
}

void GameManagerZudezev::OnCarromReconnectLeaveClicked() {
    SetShown(reconnectChoicePopup, false);
    // The turn stays paused while the match is being left, and clearing the waiting flag makes a
    // pending fallback end without reconnecting.
    gamePausedForReconnect = true;
    waitingForCarromResumeSync = false;
    engine::Time::SetTimeScale(1);
    auto* flow = MatchStateManager::Instance();
    // The bot holds no seat in the room, so a bot match alone (or one with no
    // room left to decide it) ends here as a loss.
    if (flow && carrom::InRoom() && !IsSoloCarromBotMatch()) {
        flow->RequestVoluntaryCarromQuit();
        return;
    }
    ShowQuitLossResult();
}

// ---- rejoin and scene start ----

engine::Routine GameManagerZudezev::RequestCarromSyncAfterJoin() {
    co_await engine::WaitForSecondsRealtime(kRequestDelayAfterJoin);
    // Match, room and master role can all change during the delay, so they are checked after it
    // and not before.
    if (gameOver) co_return;
    if (!carrom::InRoom()) {
        engine::LogWarning("[Carrom Reconnect] Not in a room; no snapshot requested.");
        co_return;
    }
    if (IsSoloCarromBotMatch()) {
        ResumeSoloCarromBotMatchLocally("RequestCarromSyncAfterJoin");
        co_return;
    }
    // The master holds the deciding board state itself and has nobody to ask for it.
    if (carrom::IsMaster()) co_return;
    waitingForCarromResumeSync = true;
    RequestSnapshot();
    RestartSyncFallback();
}

// Asks only when a reconnect is pending, which after a fresh scene start is known from the saved
// preference. An ordinary match start therefore sends no request.
engine::Routine GameManagerZudezev::RequestStateAfterSceneStart() {
    co_await engine::WaitForSeconds(kRequestDelayAfterStart);
    if (gameOver || !carrom::InRoom() || carrom::IsMaster() || !SnapshotAwaited()) co_return;
    // Through the room flow when there is one: only its answer closes the
    // master's reconnect window, which would otherwise forfeit a player who is back.
    waitingForCarromResumeSync = true;
    RequestSnapshot();
    RestartSyncFallback();
}

}  // namespace orvistar
