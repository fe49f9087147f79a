/*
 * Runs the master client's side of a relay match: the wait for human players, the bot fill, the
 * start, the reconnect windows and the result. Joining as master starts a wait coroutine, which
 * ends in a start event, with bots if too few people came. A player dropping out opens a window
 * that Update counts down, and its expiry or a hard quit leads to DeclareWinnerExcept. Other
 * clients only send requests to the master. If the master leaves, the client taking over resumes
 * the wait or deals with the leaver. State kept here belongs to one room and is cleared on leaving
 * it.
 */
#include "app/relay/match_state_manager.h"

#include <cmath>
#include <random>
#include <vector>

#include "app/ludo/game_manager.h"
#include "app/relay/relay_event_gate.h"
#include "app/relay/relay_match_ports.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "engine/prefs/prefs.h"

namespace orvistar {

using engine::Prefs;
using platform::RelayValue;
namespace pref = relay::pref;
namespace key = relay::room_key;

namespace {

// Both flags must be set: a reconnect request without a recorded match is no rejoin. Missing keys
// read as 0, so a fresh preferences file gives false.
bool RejoinOnRecord() {
    return Prefs::GetInt(pref::kReconnectRequested, 0) == 1 && Prefs::GetInt(pref::kInMatch, 0) == 1;
}
bool Searching() { return Prefs::GetInt(pref::kMatchmakingActive, 0) != 0; }
bool InScene(const char* name) { return engine::SceneManager::GetActiveScene().name() == name; }

// A missing property and one with no text form both read as empty, so callers need a single
// comparison.
std::string PropText(const platform::RelayRoom& room, const char* k) {
    const auto* v = platform::FindProp(room.customProperties, k);
    return v ? relay::ToText(*v).value_or("") : "";
}
bool PropTrue(const platform::RelayRoom& room, const char* k) {
    const auto* v = platform::FindProp(room.customProperties, k);
    // The first test covers a property of another type, which counts as false; the second reads
    // the value.
    return v && v->AsBool() && *v->AsBool();
}

}  // namespace

MatchStateManager* MatchStateManager::Instance() {
    auto& slot = engine::InstanceOf<MatchStateManager>();
    return slot ? slot.get() : nullptr;
}

// relay_ is set only in the copy that claimed the instance; before that, or in a second copy, the
// runtime's current client is used.
platform::RelayClient& MatchStateManager::Relay() const { return relay_ ? *relay_ : platform::RelayClientOfRuntime(); }

void MatchStateManager::Awake() {
    // A second copy stops here with claimed_ false. Its OnEnable, OnDisable and Update then return
    // early, so each event is handled once.
    if (!engine::ClaimPersistentInstance(this)) return;
    claimed_ = true;
    relay_ = platform::SharedRelayClientOfRuntime();
}

void MatchStateManager::OnEnable() {
    if (!claimed_) return;
    relay_->AddCallbackTarget(this);
    // Events come through the gate and not straight from the client, because the voluntary-quit
    // case in OnRelayEvent relies on the gate's check of the sender.
    events_ = relay::RelayEventGate::Current().Subscribe([this](const platform::RelayEvent& e) { OnRelayEvent(e); });
}

void MatchStateManager::OnDisable() {
    if (!claimed_) return;
    relay_->RemoveCallbackTarget(this);
    events_.Reset();
}

void MatchStateManager::OnDestroy() { OnDisable(); }

// ---- requests of the other clients ----

void MatchStateManager::RequestStateSync() {
    auto& relay = Relay();
    // The master holds the state itself and has nobody to ask. For the others the answer comes
    // from OnSnapshotRequest on the master.
    if (!relay.InRoom() || relay.IsMasterClient()) return;
    relay.RaiseEvent(relay::Code(EnumPhoton::RequestSync), RelayValue(), relay::ToMaster());
}

void MatchStateManager::RequestVoluntaryCarromQuit() {
    auto& relay = Relay();
    // Actor number 0 means this client has no number in the room yet, so it could not be named as
    // the loser.
    if (!relay.InRoom() || relay.LocalPlayer().actorNumber == 0) return;
    const std::int32_t me = relay.LocalPlayer().actorNumber;
    // The master is the one who declares results, so it does so directly; any other client asks it
    // by event.
    if (relay.IsMasterClient())
        DeclareWinnerExcept(me, relay::reason::kVoluntaryQuit);
    else
        relay.RaiseEvent(relay::Code(EnumPhoton::CarromVoluntaryQuit), relay::EncodeVoluntaryQuit(me),
                         relay::ToMaster());
}

void MatchStateManager::OnRelayEvent(const platform::RelayEvent& event) {
    auto& relay = Relay();
    // Requests count only on the master. Were other clients to act on them too, several could
    // answer or declare.
    if (!relay.IsMasterClient()) return;
    switch (static_cast<EnumPhoton>(event.code)) {
        case EnumPhoton::RequestSync: OnSnapshotRequest(event.sender); break;
        case EnumPhoton::CarromVoluntaryQuit:
            // The event gate lets it through only when it names its sender.
            DeclareWinnerExcept(event.sender, relay::reason::kVoluntaryQuit);
            break;
        case EnumPhoton::ReadyToPlay:
            if (!GameManager::Instance().isSkillMode) break;
            ++readyCount;
            // With 2 required players the first ready event starts the match, with 4 the third.
            // The count starts again from 0 after leaving the room.
            if (readyCount >= GameManager::Instance().requiredPlayers - 1) CarromStart();
            break;
        default: break;
    }
}

// ---- the wait for humans ----

void MatchStateManager::SetMatchMode(const char* mode) {
    Relay().SetRoomProperties({{key::kMatchMode, RelayValue(mode)}});
    // Compared as strings, since comparing the two pointers would compare addresses. The room
    // property and this flag must change together: DeclareWinnerExcept reads the property, which a
    // new master can see as well.
    GameManager::Instance().isBotMatch = std::string(mode) == relay::kMatchModeBot;
}

void MatchStateManager::StopWait() {
    if (waitCoroutine.IsRunning()) StopCoroutine(waitCoroutine);
    // An emptied handle makes a repeated StopWait do nothing.
    waitCoroutine = {};
}

// Any earlier wait is stopped first, or two coroutines could each start the match. Setting the
// human mode also clears an isBotMatch left over from an earlier room.
void MatchStateManager::StartWait() {
    StopWait();
    SetMatchMode(relay::kMatchModeHuman);
    waitCoroutine = StartCoroutine(GameManager::Instance().isSkillMode ? CarromWait() : LudoWait());
}

void MatchStateManager::OnJoinedRoom() {
    resultDeclared_ = false;
    masterLeaver_.reset();
    auto& relay = Relay();
    // Only the master waits. A player being brought back, or a room whose match has started, must
    // not get a new wait that would end in a second start.
    if (!relay.IsMasterClient()) return;
    if (RejoinOnRecord()) return;
    if (const auto* room = relay.CurrentRoom(); room && PropText(*room, key::kStarted) == "1") return;
    StartWait();
}

engine::Routine MatchStateManager::CarromWait() {
    auto& gm = GameManager::Instance();
    double timer = 0;
    // The room is looked up again in every pass, because it can fill or vanish between frames.
    // This wait adds up scaled time, so a time scale of 0 holds it, whereas LudoWait uses unscaled
    // time.
    while (timer < humanWaitTime) {
        const auto* room = Relay().CurrentRoom();
        if (!room) co_return;
        if (room->playerCount() >= gm.requiredPlayers) {
            // The search was cancelled while the room filled, so the wait ends without a start.
            if (!Searching()) co_return;
            SetMatchMode(relay::kMatchModeHuman);
            CarromStart();
            co_return;
        }
        co_await engine::NextFrame();
        timer += engine::Time::deltaTime();
    }
    // Checked once more after the last frame, in which a player may still have arrived.
    const auto* room = Relay().CurrentRoom();
    if (!room) co_return;
    if (room->playerCount() >= gm.requiredPlayers) {
        SetMatchMode(relay::kMatchModeHuman);
        CarromStart();
    } else if (RejoinOnRecord()) {
        co_return;  // no bots while a player is being brought back
    } else if (Searching()) {
        gm.allowBotFallback = true;
        gm.isBotMatch = true;
        SetMatchMode(relay::kMatchModeBot);
        BotFill();
    }
}

engine::Routine MatchStateManager::LudoWait() {
    auto& gm = GameManager::Instance();
    double timer = 0;
    while (timer < humanWaitTime) {
        const auto* room = Relay().InRoom() ? Relay().CurrentRoom() : nullptr;
        // Leaving the room, switching to skill mode or cancelling the search ends this wait
        // silently, with no bots and no start.
        if (!room || gm.isSkillMode || !Searching()) co_return;
        if (room->playerCount() >= gm.requiredPlayers) {
            SetMatchMode(relay::kMatchModeHuman);
            LudoStart();
            co_return;
        }
        co_await engine::NextFrame();
        timer += engine::Time::unscaledDeltaTime();
    }
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    // The master role may have passed on during the wait. The new master then runs its own wait
    // from OnMasterClientSwitched, so this one must not start anything.
    if (!relay.InRoom() || !room || !relay.IsMasterClient()) co_return;
    if (RejoinOnRecord() || !Searching()) co_return;
    if (room->playerCount() < gm.requiredPlayers) {
        gm.allowBotFallback = true;
        gm.isBotMatch = true;
        gm.isPlayingWithComputer = true;
        SetMatchMode(relay::kMatchModeBot);
        // BotFill raises the start event itself, so no LudoStart may follow.
        BotFill();
    } else {
        SetMatchMode(relay::kMatchModeHuman);
        LudoStart();
    }
}

void MatchStateManager::BotFill() {
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    if (!room || !relay.IsMasterClient()) return;
    auto& gm = GameManager::Instance();
    // Free seats follow the room's capacity, not requiredPlayers: a room for 4 with 1 player gets
    // 3 bots. No free seat means no bots, and the start still follows.
    const int n = static_cast<int>(room->maxPlayers) - room->playerCount();
    static thread_local std::mt19937 rng{std::random_device{}()};
    for (int b = 0; b < n; ++b) {
        // An empty roster (the bot list did not load) still gives a bot.
        size_t index = 0;
        // The upper bound is inclusive, hence size minus 1. For an empty list that would wrap
        // round to a huge number, so index 0 is kept instead.
        if (!gm.botsName.empty()) index = std::uniform_int_distribution<size_t>(0, gm.botsName.size() - 1)(rng);
        // One index serves the name, ID and picture lists, so the three belong to the same bot. A
        // shorter list or an unset entry gives an empty text.
        auto at = [index](const std::vector<OptionalText>& list) {
            return index < list.size() && list[index] ? *list[index] : std::string();
        };
        std::string name = at(gm.botsName);
        if (name.empty()) name = "Bot";
        std::string id = at(gm.botid);
        // A picture address in the ID list is no usable ID. For index 3 such an entry, or an empty
        // one, becomes BOT_FALLBACK_3.
        if (id.empty() || id.starts_with("http") || id.find("/Avatar/") != std::string::npos) {
            engine::LogError("[MatchState] Bot " + std::to_string(index) + " has no back-end id; using a fallback.");
            id = "BOT_FALLBACK_" + std::to_string(index);
        }
        relay.RaiseEvent(relay::Code(EnumPhoton::AddBot), relay::AddBotEvent{name, id, at(gm.botsImage)}.Encode(),
                         relay::ToAll());
    }
    // Raised after the AddBot events, so the bots are announced before the start.
    CarromStart();
}

// Reached from the wait, the bot fill, the ready events and a player's entry, so the room and
// master conditions are tested here for all of them. The room is closed and hidden before the
// start event, to keep newcomers out of a running match.
void MatchStateManager::CarromStart() {
    auto& relay = Relay();
    if (!relay.InRoom() || !relay.IsMasterClient()) return;
    relay.RemoveOwnBufferedRpcs();
    relay.SetRoomOpen(false);
    relay.SetRoomVisible(false);
    relay.RaiseEvent(relay::Code(EnumPhoton::StartGame), relay::EncodeStartGame(false), relay::ToAll());
}

void MatchStateManager::LudoStart() {
    auto& relay = Relay();
    if (!relay.InRoom() || !relay.IsMasterClient()) return;
    relay.SetRoomOpen(false);
    relay.SetRoomVisible(false);
    // The payload is true here and false in CarromStart, which is how receivers can tell the two
    // starts apart.
    relay.RaiseEvent(relay::Code(EnumPhoton::StartGame), relay::EncodeStartGame(true), relay::ToAll());
}

// ---- players coming and going ----

void MatchStateManager::OnPlayerEnteredRoom(const platform::RelayPlayer& player) {
    auto& relay = Relay();
    if (!relay.IsMasterClient()) return;
    auto& gm = GameManager::Instance();
    if (!gm.isSkillMode) return;
    // Windows are keyed by actor number, so a returning player is recognised only when it comes
    // back under the same number.
    const bool waiting = disconnectedPlayers.count(player.actorNumber) != 0;
    if (InScene(relay::kLudoScene)) {
        if (waiting) {
            // Removing the entry stops the countdown in StepReconnectWindow; the event with false
            // then closes the notice that OpenWindow raised with true.
            disconnectedPlayers.erase(player.actorNumber);
            relay.RaiseEvent(relay::Code(EnumPhoton::PlayerReconnecting),
                             relay::PlayerReconnectingEvent{player.nickName, false, reconnectTimeout}.Encode(),
                             relay::ToAll());
        }
        return;
    }
    if (waiting) return;  // the window closes on that player's snapshot request
    const auto* room = relay.CurrentRoom();
    if (room && room->playerCount() >= gm.requiredPlayers) {
        // The wait is stopped first, or it would find the full room on its next pass and start the
        // match a second time.
        StopWait();
        SetMatchMode(relay::kMatchModeHuman);
        CarromStart();
    }
}

// Only the master acts at once. The others just note that it was the master who left, and whether
// its seat is kept, for OnMasterClientSwitched to use.
void MatchStateManager::OnPlayerLeftRoom(const platform::RelayPlayer& player) {
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    if (!relay.IsMasterClient()) {
        // The master itself went: the client that takes over handles it.
        if (room && player.actorNumber == room->masterClientId)
            masterLeaver_ = Leaver{player.actorNumber, player.isInactive};
        return;
    }
    PlayerGone(player.actorNumber, player.isInactive);
}

void MatchStateManager::PlayerGone(std::int32_t actor, bool inactive) {
    if (!GameManager::Instance().isSkillMode) return;
    const auto* room = Relay().CurrentRoom();
    // Leaving after the result is no loss. The flag covers a result declared on this device, the
    // room property also one declared by an earlier master.
    if (!room || PropTrue(*room, key::kMatchEnded) || resultDeclared_) return;
    // A player gone for good loses at once in the Carrom scene, but gets a full window in the Ludo
    // scene. One who is merely inactive gets a window in either, counted from the recorded pause
    // where there is one.
    if (!inactive) {
        if (InScene(relay::kCarromScene))
            DeclareWinnerExcept(actor, relay::reason::kHardQuit);
        else if (InScene(relay::kLudoScene))
            OpenWindow(actor, engine::Time::unscaledTime());
        return;
    }
    OpenWindow(actor, ReconnectStartTime(actor));
}

void MatchStateManager::OpenWindow(std::int32_t actor, double start) {
    // The start is in local unscaled time, the clock StepReconnectWindow reads. A second drop of
    // the same actor overwrites the entry and restarts its window.
    disconnectedPlayers[actor] = start;
    Relay().RaiseEvent(relay::Code(EnumPhoton::PlayerReconnecting),
                       relay::PlayerReconnectingEvent{NicknameOf(actor), true, reconnectTimeout}.Encode(),
                       relay::ToAll());
}

void MatchStateManager::OnMasterClientSwitched(const platform::RelayPlayer& master) {
    auto& relay = Relay();
    const auto leaver = masterLeaver_;
    // Cleared on every switch, even when another client takes over, so an old departure is not
    // charged to a later handover.
    masterLeaver_.reset();
    if (!relay.InRoom() || master.actorNumber != relay.LocalPlayer().actorNumber) return;
    auto& gm = GameManager::Instance();
    // Before the start there is nothing to win or lose, so the wait simply begins again from zero
    // on this device, unless a rejoin is on record.
    if (!gm.matchStarted) {
        engine::Log("[MatchState] Master handed over before the start; the wait goes on here.");
        if (!RejoinOnRecord()) StartWait();
        return;
    }
    engine::Log("[MatchState] Master handed over during the match.");
    // The old master is now judged by the same rules as any other leaver: a hard quit in the
    // Carrom scene makes it the loser.
    if (leaver) PlayerGone(leaver->actor, leaver->inactive);
}

double MatchStateManager::ReconnectStartTime(std::int32_t actor) const {
    const double now = engine::Time::unscaledTime();
    const auto* room = Relay().CurrentRoom();
    if (!room) return now;
    const auto* pauseActor = platform::FindProp(room->customProperties, key::kCarromPauseActor);
    const auto* pausedAt = platform::FindProp(room->customProperties, key::kCarromPauseStartedAt);
    // A pause recorded for another actor, or an actor value that is no number, says nothing about
    // this player, so the window starts now.
    if (!pauseActor || !pausedAt || relay::ToInt(*pauseActor) != actor) return now;
    double at = 0;
    // The time stamp may arrive as a double, a float or an integer. Any other type falls back to
    // the present moment.
    if (const auto* d = pausedAt->AsDouble())
        at = *d;
    else if (const auto* f = pausedAt->AsFloat())
        at = *f;
    else if (auto i = relay::ToInt(*pausedAt))
        at = *i;
    else
        return now;
    // Moves the server's time stamp onto the local clock. With a server time of 105, a pause at
    // 100 and a local time of 42, the result is 37, so 5 seconds are already used. A stamp ahead
    // of the server time is held to 0 seconds used.
    return now - std::max(0.0, Relay().ServerTime() - at);
}

std::string MatchStateManager::NicknameOf(std::int32_t actor) const {
    const auto* room = Relay().CurrentRoom();
    const auto* player = room ? room->Player(actor) : nullptr;
    // A player who has left may no longer be in the room's list, so a general name stands in.
    return player ? player->nickName : "Opponent";
}

// ---- the reconnect window ----

void MatchStateManager::Update() {
    if (!claimed_) return;
    auto& relay = Relay();
    // Only the master counts down; the others learn the time from its events.
    if (relay.InRoom() && relay.IsMasterClient()) StepReconnectWindow();
}

void MatchStateManager::StepReconnectWindow() {
    auto& relay = Relay();
    const double now = engine::Time::unscaledTime();
    // The loop works on a copy, because handling an expiry erases from the map, here and in
    // DeclareWinnerExcept.
    const auto entries = disconnectedPlayers;
    for (const auto& [actor, start] : entries) {
        const double elapsed = now - start;
        const double remaining = reconnectTimeout - elapsed;
        const double previous = remaining + engine::Time::unscaledDeltaTime();
        // True only in a frame where a whole second is crossed, so there is about one event a
        // second. With 14.99 left now and 15.01 a frame ago, the floors are 14 and 15, and the
        // rounded-up 15 is sent.
        if (std::floor(remaining) != std::floor(previous))
            relay.RaiseEvent(
                relay::Code(EnumPhoton::ReconnectCountdown),
                relay::ReconnectCountdownEvent{NicknameOf(actor), static_cast<std::int32_t>(std::ceil(remaining))}
                    .Encode(),
                relay::ToAll());
        if (elapsed < reconnectTimeout) continue;
        relay.RaiseEvent(relay::Code(EnumPhoton::PlayerReconnecting),
                         relay::PlayerReconnectingEvent{"", false, reconnectTimeout}.Encode(), relay::ToAll());
        if (InScene(relay::kCarromScene)) {
            DeclareWinnerExcept(actor, relay::reason::kReconnectTimeout);
        } else if (InScene(relay::kLudoScene)) {
            // Running out of time decides a Carrom match, but in Ludo it only marks the player
            // inactive, and only while the room still lists that player.
            if (const auto* room = relay.CurrentRoom(); room && room->Player(actor))
                relay.SetPlayerProperties(actor, {{relay::player_key::kInactiveLudo, RelayValue(true)}});
        }
        disconnectedPlayers.erase(actor);
        // One expiry per frame. Any other overdue entry is still overdue on the next frame and is
        // handled then.
        break;
    }
}

// ---- snapshot for a rejoining player ----

void MatchStateManager::OnSnapshotRequest(std::int32_t sender) {
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    const auto* requester = room ? room->Player(sender) : nullptr;
    if (!requester) return;
    const std::string nickname = requester->nickName;
    const double now = relay.ServerTime();
    // The cooldown is kept per requester and in server time. A first request has no entry and
    // passes.
    if (auto last = lastCarromSyncSentAt.find(sender);
        last != lastCarromSyncSentAt.end() && now - last->second < CARROM_SYNC_COOLDOWN) {
        engine::LogWarning("[MatchState] Snapshot for actor " + std::to_string(sender) + " sent moments ago; ignored.");
        return;
    }
    lastCarromSyncSentAt[sender] = now;
    // The snapshot request itself proves the player is back, so the window closes here even if no
    // snapshot is sent below.
    disconnectedPlayers.erase(sender);
    auto* carrom = CurrentCarromMatch();
    // Sent to the requester alone and before ResumeAfterReconnect, so it describes the board as it
    // stood before play resumed.
    if (!InScene(relay::kLudoScene) && carrom)
        relay.RaiseEvent(relay::Code(EnumPhoton::SyncState), carrom->BuildMatchStateSnapshot(), relay::ToActor(sender));
    ResetPauseProperties();
    relay.RaiseEvent(relay::Code(EnumPhoton::PlayerReconnecting),
                     relay::PlayerReconnectingEvent{nickname, false, reconnectTimeout}.Encode(), relay::ToAll());
    if (carrom) carrom->ResumeAfterReconnect();
}

void MatchStateManager::ResetPauseProperties() {
    // Actor -1 matches no player, so ReconnectStartTime ignores the record after this.
    Relay().SetRoomProperties({{key::kCarromPauseActive, RelayValue(false)},
                               {key::kCarromPauseActor, RelayValue(-1)},
                               {key::kCarromPauseName, RelayValue("")},
                               {key::kCarromPauseStartedAt, RelayValue(0.0)}});
}

// ---- the result ----

void MatchStateManager::DeclareWinnerExcept(std::int32_t loserActor, const std::string& reason) {
    auto& relay = Relay();
    const auto* room = relay.CurrentRoom();
    if (!room || !relay.IsMasterClient()) return;
    // The first result stands. A timeout and a quit can both lead here for the same match, and the
    // later one is dropped.
    if (resultDeclared_ || PropTrue(*room, key::kMatchEnded)) {
        engine::LogWarning("[MatchState] Match result already declared.");
        return;
    }
    std::optional<std::int32_t> winner;
    // An active player other than the loser is preferred, then an inactive one. With 1 losing, 2
    // inactive and 3 active, 3 wins; without 3, it would be 2.
    for (const auto& p : room->players)
        if (p.actorNumber != loserActor && !p.isInactive) {
            winner = p.actorNumber;
            break;
        }
    if (!winner)
        for (const auto& p : room->players)
            if (p.actorNumber != loserActor) {
                winner = p.actorNumber;
                break;
            }
    // Bots are not in the room's player list, so in a bot match with nobody else left the win goes
    // to the bot side.
    if (!winner && PropText(*room, key::kMatchMode) == relay::kMatchModeBot) winner = relay::kBotSideActor;
    if (!winner) {
        engine::LogError("[MatchState] No winner for a result against actor " + std::to_string(loserActor) + ".");
        return;
    }
    // Set before anything is sent, so a call arriving in the meantime finds the result taken.
    resultDeclared_ = true;
    const auto* carrom = CurrentCarromMatch();
    // The whole result goes into the room in one call, where a client that missed the event, or a
    // later master, can still read it. Without a Carrom match both scores are 0.
    platform::RelayProps props = {
        {key::kMatchEnded, RelayValue(true)},
        {key::kWinnerActor, RelayValue(*winner)},
        {key::kLoserActor, RelayValue(loserActor)},
        {key::kResultReason, RelayValue(reason)},
        {key::kCarromScoreSeatOne, RelayValue(carrom ? carrom->ScorePlayer() : 0)},
        {key::kCarromScoreSeatTwo, RelayValue(carrom ? carrom->ScoreEnemy() : 0)},
        {key::kMatchEndedAt, RelayValue(relay.ServerTime())},
        {key::kCarromPauseActive, RelayValue(false)},
        {key::kCarromPauseActor, RelayValue(-1)},
        {key::kCarromPauseName, RelayValue("")},
        {key::kCarromPauseStartedAt, RelayValue(0.0)},
    };
    relay.SetRoomProperties(std::move(props));
    // Otherwise the countdown would go on for a player who has already lost.
    disconnectedPlayers.erase(loserActor);
    ResetPauseProperties();
    relay.RaiseEvent(relay::Code(EnumPhoton::PlayerReconnecting),
                     relay::PlayerReconnectingEvent{"", false, reconnectTimeout}.Encode(), relay::ToAll());
    relay.RaiseEvent(relay::Code(EnumPhoton::MatchResult),
                     relay::MatchResultEvent{*winner, loserActor, reason}.Encode(), relay::ToAll());
    // Pushes the queued result out at once, which matters when the master itself is quitting and
    // may leave right after.
    relay.SendOutgoingCommands();
}

void MatchStateManager::OnLeftRoom() {
    // Actor numbers are given out per room, so entries kept from this one would hit other players
    // in the next.
    lastCarromSyncSentAt.clear();
    disconnectedPlayers.clear();
    readyCount = 0;
    resultDeclared_ = false;
    masterLeaver_.reset();
    StopWait();
}

}  // namespace orvistar
