/*
 * Holds the one Ludo room the player is in and takes it through joining, attaching to the game
 * scene, leaving and reconnecting. The async calls hand back a Task at once while a coroutine does
 * the work and settles it. Search state lives in the shared SearchState, outside the component,
 * and the reconnect keys live in Prefs. Room-left handlers may fire on another thread, so they
 * queue their work and Update drains it. LudoRoom is the shared slot: a routine that waits for a
 * leave either empties it first or compares it again afterwards, since a newer room may have
 * arrived.
 */
#include "app/roomserver/colyseus_network_manager.h"

#include <cmath>
#include <deque>
#include <exception>
#include <mutex>

#include "app/roomserver/colyseus_mode.h"
#include "app/roomserver/game_over_sheet.h"
#include "app/roomserver/join_options.h"
#include "app/roomserver/ludo_colyseus_adapter.h"
#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/search_state.h"
#include "engine/core/log.h"
#include "engine/core/singleton.h"
#include "engine/input/input.h"
#include "engine/json/json.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/event_system.h"

namespace orvistar {

using colyseus::LudoRoomPtr;
using engine::Prefs;
using engine::Task;
using engine::TaskCompletionSource;

namespace {

constexpr std::string_view kLudoScene = "LudoGame";

double Now() { return engine::Time::realtimeSinceStartup(); }

// Does not save; the callers follow it with Prefs::Save.
void DeleteReconnectKeys() {
    Prefs::DeleteKey(ColyseusMode::PrefsReconnectRoom);
    Prefs::DeleteKey(ColyseusMode::PrefsReconnectToken);
}

}  // namespace

colyseus::SearchState& colyseus::Search() { return engine::Runtime::Current().State<SearchState>(); }

// The mutex lets other threads add actions while Update drains them on the main thread.
struct ColyseusNetworkManager::QueueState {
    std::mutex mutex;
    std::deque<std::function<void()>> actions;
};

ColyseusNetworkManager::~ColyseusNetworkManager() = default;

// ---- entry charge reply ----

bool ColyseusNetworkManager::ParseJoinGameResponse(std::string_view body, JoinGameResponse& out, std::string& error) {
    auto parsed = engine::json::Parse(body);
    if (!parsed.ok) {
        error = parsed.error;
        return false;
    }
    const auto& v = parsed.value;
    if (!v.IsObject()) {
        error = "the reply is not a JSON object";
        return false;
    }
    // The ticket and the match id name the seat that was paid for: sent as
    // anything but text, the reply is broken rather than ticketless.
    for (std::string_view key : {"matchTicket", "matchId"}) {
        const auto& field = v[key];
        if (!field.IsAbsent() && !field.IsNull() && !field.IsString()) {
            error = "\"" + std::string(key) + "\" is not a string";
            return false;
        }
    }
    // Written once the checks above have passed, so a refused reply leaves the caller's value
    // untouched.
    out = {};
    out.notice = v["notice"].AsString();
    out.totalcoin = v["totalcoin"].AsString();
    out.wincoin = v["wincoin"].AsString();
    out.matchId = v["matchId"].AsString();
    out.matchTicket = v["matchTicket"].AsString();
    out.serverTime = v["serverTime"].AsDouble();
    out.searchDeadline = v["searchDeadline"].AsDouble();
    return true;
}

// ---- seams ----

void ColyseusNetworkManager::SetAdapterAttach(AdapterAttach attach) { colyseus::Search().attach = std::move(attach); }

// ---- singleton ----

ColyseusNetworkManager* ColyseusNetworkManager::Instance() {
    return engine::InstanceOf<ColyseusNetworkManager>().get();
}

// Reads Instance() again instead of returning the new component, because Awake decides which copy
// becomes the instance.
ColyseusNetworkManager* ColyseusNetworkManager::Ensure() {
    if (!Instance()) {
        auto* go = engine::GameObject::Create("ColyseusNetworkManager");
        engine::DontDestroyOnLoad(go);
        go->AddComponent<ColyseusNetworkManager>();
    }
    return Instance();
}

void ColyseusNetworkManager::Awake() {
    // The first instance wins; a second copy destroys its own object.
    if (!engine::ClaimPersistentInstance(this)) return;
    // A refused duplicate returns before this point and has no queue, which is why the queue
    // methods test queue_ for null.
    queue_ = std::make_shared<QueueState>();
    sceneLoaded_ = engine::SceneManager::sceneLoaded().Subscribe([this](engine::Scene& s) { OnSceneLoaded(s); });
    RegisterRoomSession(this, this);
}

void ColyseusNetworkManager::OnDestroy() {
    sceneLoaded_.Reset();
    UnregisterRoomSession(this);
}

void ColyseusNetworkManager::LeaveMatchRoom() { (void)LeaveLudoAsync(); }

void ColyseusNetworkManager::SendMatchQuit() { (void)SendQuit(); }

bool ColyseusNetworkManager::ResultSheetShown() const { return GameOverSheet::current() != nullptr; }

// ---- static search state ----

bool& ColyseusNetworkManager::matchFlowActive() { return colyseus::Search().matchFlowActive; }
bool& ColyseusNetworkManager::matchFlowCancelled() { return colyseus::Search().matchFlowCancelled; }
int& ColyseusNetworkManager::searchGeneration() { return colyseus::Search().searchGeneration; }
double& ColyseusNetworkManager::SearchEndsAt() { return colyseus::Search().searchEndsAt; }
double& ColyseusNetworkManager::SearchStartedAt() { return colyseus::Search().searchStartedAt; }
colyseus::SearchEvent<float>& ColyseusNetworkManager::OnSearchTick() { return colyseus::Search().tick; }
colyseus::SearchEvent<>& ColyseusNetworkManager::OnSearchEnded() { return colyseus::Search().ended; }
colyseus::SearchEvent<std::string>& ColyseusNetworkManager::OnSearchFailed() { return colyseus::Search().failed; }

// Returns -1 when no search is active or no deadline is set. A running countdown is held at 0 or
// above, so an expired search cannot be mistaken for none: with a deadline of 100, time 97.5 gives
// 2.5 and time 103 gives 0.
float ColyseusNetworkManager::CurrentRemainingSeconds() {
    const auto& s = colyseus::Search();
    if (!s.matchFlowActive || s.searchEndsAt < 0) return -1.0f;
    return static_cast<float>(std::max(0.0, s.searchEndsAt - Now()));
}

void ColyseusNetworkManager::NotifySearchEnded() { OnSearchEnded().Raise(); }

// A failed search raises both events, the reason first, so listeners that tidy up on the end of a
// search need not handle failure separately.
void ColyseusNetworkManager::NotifySearchFailed(const std::string& reason) {
    OnSearchFailed().Raise(reason);
    NotifySearchEnded();
}

// Leaves the reconnect keys and the cancelled mark alone. LeaveRoutine relies on this: it calls
// here first and decides about the reconnect keys after its wait.
void ColyseusNetworkManager::ClearMatchmakingFlags() {
    auto& s = colyseus::Search();
    s.matchFlowActive = false;
    s.searchEndsAt = -1;
    s.searchStartedAt = -1;
    Prefs::SetInt("MATCHMAKING_ACTIVE", 0);
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::Save();
}

// Also drops the ticket and match id, so nothing of the abandoned search is picked up later. The
// charge keys are left in place, since they identify an entry charge that may have been taken
// without leading to a match.
void ColyseusNetworkManager::PurgePendingSessions() {
    ClearMatchmakingFlags();
    DeleteReconnectKeys();
    Prefs::DeleteKey(ColyseusMode::PrefsMatchId);
    Prefs::DeleteKey(ColyseusMode::PrefsMatchTicket);
    Prefs::Save();
}

void ColyseusNetworkManager::RestoreInputSystem() {
    engine::Time::SetTimeScale(1);
    engine::EventSystem::current().enabled = true;
}

// ---- client core ----

void ColyseusNetworkManager::Connect(std::string_view jwt) {
    // The client is created once and then kept, with just its token renewed on later calls. A
    // change through SetServerUrl must therefore come before the first Connect to have an effect
    // on it.
    if (!Client) Client = platform::CreateRoomClient(ColyseusMode::ServerUrl());
    Client->SetAuthToken(std::string(jwt));
}

// Joins outside a search: generation 0 makes JoinRoutine store the room without a staleness test,
// and with no giveUp it waits for the server's answer however long that takes.
Task<LudoRoomPtr> ColyseusNetworkManager::JoinLudoAsync(std::string jwt, std::string matchKey, std::string variant,
                                                        int maxPlayers, int entryFee, int totalTurns,
                                                        std::string matchTicket, bool forceBot) {
    auto done = std::make_shared<TaskCompletionSource<LudoRoomPtr>>();
    StartCoroutine(JoinRoutine(std::move(jwt), std::move(matchKey), std::move(variant), maxPlayers, entryFee,
                               totalTurns, std::move(matchTicket), forceBot, 0, done));
    return done->task();
}

// Leaves the room already held, asks for a new one and reports through `done`, as a room or as an
// error text. The steps run in that order so that the player is not knowingly kept in two rooms,
// though the wait for the old one is limited. A search passes its generation, and giveUp to stop
// waiting early.
engine::Routine ColyseusNetworkManager::JoinRoutine(std::string jwt, std::string matchKey, std::string variant,
                                                    int maxPlayers, int entryFee, int totalTurns,
                                                    std::string matchTicket, bool forceBot, int generation,
                                                    std::shared_ptr<TaskCompletionSource<LudoRoomPtr>> done,
                                                    std::function<bool()> giveUp) {
    Connect(jwt);
    auto options =
        colyseus::BuildJoinOptions(jwt, matchKey, variant, maxPlayers, entryFee, totalTurns, matchTicket, forceBot);
    if (LudoRoom) {
        // Taken first, so the room-left handling of the old room finds
        // nothing of ours to clear; a failed leave is of no consequence here.
        auto held = std::exchange(LudoRoom, nullptr);
        co_await WaitForLeave(held->Leave(true));
    }
    auto join = Client->JoinOrCreate(std::string(colyseus::kLudoRoomName), std::move(options));
    if (giveUp) {
        std::function<bool()> settled = [join, giveUp] { return join.IsCompleted() || giveUp(); };
        if (!settled()) co_await engine::WaitUntil(settled);
        // The join is tested rather than giveUp, so an answer that arrives just as the search
        // gives up is still used. An unanswered join may yet be granted, so it is handed to
        // LeaveWhenAnswered before the caller gets the error.
        if (!join.IsCompleted()) {
            StartCoroutine(LeaveWhenAnswered(join));
            done->TrySetException(std::string(JoinUnansweredError));
            co_return;
        }
    }
    platform::RoomPtr raw;
    try {
        // Awaiting a failed join throws; the error is passed on through `done` so that it reaches
        // whoever awaits the task.
        raw = co_await join;
    } catch (const std::exception& e) {
        done->TrySetException(e.what());
        co_return;
    }
    auto room = std::make_shared<colyseus::LudoRoom>(std::move(raw));
    // A superseded search must not take over the room slot a newer search
    // may be using; its stage leaves the room itself.
    if (generation == 0 || !search_.IsStale(generation)) {
        LudoRoom = room;
        WatchRoomLeft(room);
    }
    // A superseded search gets its room here too, although it was neither stored nor watched,
    // because its stage needs it in order to leave.
    done->TrySetResult(room);
}

// Takes over a join or reconnection that its caller stopped waiting for. Without it, a late
// success would leave the player in a room that no code holds. The wait for the answer has no time
// limit; a failed or null answer needs no leave.
engine::Routine ColyseusNetworkManager::LeaveWhenAnswered(Task<platform::RoomPtr> answer) {
    std::function<bool()> answered = [answer] { return answer.IsCompleted(); };
    if (!answer.IsCompleted()) co_await engine::WaitUntil(answered);
    if (!answer.IsCompletedSuccessfully() || !answer.Result()) co_return;
    engine::Log("[COLYSEUS] a room arrived after nobody waited for it; leaving it.");
    co_await WaitForLeave(answer.Result()->Leave(true));
}

void ColyseusNetworkManager::WatchRoomLeft(const LudoRoomPtr& room) {
    // Weak on both sides: the room's handlers must not keep the room alive.
    std::weak_ptr<colyseus::LudoRoom> weak = room;
    engine::Ref<ColyseusNetworkManager> self(this);
    // Both references are resolved when the handler runs: if the manager is gone nothing happens,
    // and if the room is gone a null is passed on, which OnLudoRoomLeft ignores.
    room->OnLeave([self, weak](int code) {
        if (auto* m = self.get()) m->OnLudoRoomLeft(weak.lock(), code);
    });
}

// Without a room the message is dropped with a warning and the task returned is already complete,
// so awaiting it does not prove that anything was sent. SendRoll behaves the same way.
Task<void> ColyseusNetworkManager::SendQuit() {
    if (!LudoRoom) {
        engine::LogWarning("[COLYSEUS] SendQuit dropped: not in a Ludo room.");
        return engine::CompletedTask();
    }
    return LudoRoom->Send(std::string(colyseus::kQuitType));
}

Task<void> ColyseusNetworkManager::SendRoll() {
    if (!LudoRoom) {
        engine::LogWarning("[COLYSEUS] SendRoll dropped: not in a Ludo room.");
        return engine::CompletedTask();
    }
    return LudoRoom->Send(std::string(colyseus::kRollType));
}

void ColyseusNetworkManager::EnqueueMainThread(std::function<void()> action) {
    if (!action || !queue_) return;
    std::lock_guard lock(queue_->mutex);
    queue_->actions.push_back(std::move(action));
}

// The wrapper is itself a valid action, so an empty `action` still passes through the queue and
// completes the task. Exceptions go into the task instead of the log in DrainMainThreadQueue. The
// action runs when Update next drains, so main-thread code must not block waiting for it.
Task<void> ColyseusNetworkManager::RunOnMainThreadAsync(std::function<void()> action) {
    auto tcs = std::make_shared<TaskCompletionSource<void>>();
    EnqueueMainThread([tcs, action = std::move(action)] {
        try {
            if (action) action();
            tcs->TrySetResult();
        } catch (const std::exception& e) {
            tcs->TrySetException(e.what());
        } catch (...) {
            tcs->TrySetException("unknown error");
        }
    });
    return tcs->task();
}

void ColyseusNetworkManager::DrainMainThreadQueue() {
    if (!queue_) return;
    // The lock is released before the action runs, so an action may enqueue more without
    // deadlocking. Such additions run in this same drain, which ends when the queue is empty; an
    // action must therefore not re-enqueue itself unconditionally. One that throws is logged and
    // the rest still run.
    while (true) {
        std::function<void()> action;
        {
            std::lock_guard lock(queue_->mutex);
            if (queue_->actions.empty()) return;
            action = std::move(queue_->actions.front());
            queue_->actions.pop_front();
        }
        if (!action) continue;
        try {
            action();
        } catch (const std::exception& e) {
            engine::LogError(std::string("[COLYSEUS] main-thread action error: ") + e.what());
        } catch (...) {
            engine::LogError("[COLYSEUS] main-thread action error: unknown error");
        }
    }
}

// ---- frame, focus, scenes ----

void ColyseusNetworkManager::Update() {
    // Drained first, so a room loss reported from another thread has already cleared LudoRoom when
    // `busy` is worked out.
    DrainMainThreadQueue();
    const bool busy = matchFlowActive() || LudoRoom;
    // Covers the time from the start of a search, through holding a room, until the game scene is
    // active; inside that scene, Back is not handled here.
    if (busy && engine::SceneManager::GetActiveScene().name() != kLudoScene) {
        // The escape key code is the phone's hardware Back key.
        if (engine::Input::GetKeyDown(engine::KeyCode::Escape)) {
            engine::Log("[COLYSEUS] hardware Back pressed during search; cancelling.");
            CancelMatchmaking();
            return;
        }
    }
    if (matchFlowActive()) search_.SearchWindowStep();
}

void ColyseusNetworkManager::OnApplicationFocus(bool focused) {
    if (focused) RestoreInputSystem();
}

void ColyseusNetworkManager::OnApplicationPause(bool paused) {
    if (!paused) RestoreInputSystem();
}

// Connects the held room to the game once its scene exists. A function given to SetAdapterAttach
// takes the place of the built-in adapter.
void ColyseusNetworkManager::OnSceneLoaded(engine::Scene& scene) {
    if (!LudoRoom || scene.name() != kLudoScene) return;
    if (auto& attach = colyseus::Search().attach)
        attach(LudoRoom);
    else
        LudoColyseusAdapter::EnsureAttached(LudoRoom);
}

// ---- cancel, leave, exit, reconnect ----

void ColyseusNetworkManager::ClearRoomIf(const LudoRoomPtr& room) {
    if (room && LudoRoom == room) LudoRoom.reset();
}

// Waits until the leave finishes or LeaveWaitSeconds pass, so a silent server cannot hold up the
// caller. The leave is polled, not awaited, so its error is not thrown here; a caller that cares
// inspects the task afterwards, as LeaveRoutine does. The 1e-9 absorbs rounding when the clock
// lands on the end time.
engine::Routine ColyseusNetworkManager::WaitForLeave(Task<void> leave) {
    const double end = Now() + LeaveWaitSeconds;
    std::function<bool()> over = [leave, end] { return leave.IsCompleted() || Now() + 1e-9 >= end; };
    if (!over()) co_await engine::WaitUntil(over);
}

// Takes effect at once for the player; just the server's leave goes on in the background. The
// generation moves on so that work begun earlier can be told apart as superseded. The room is
// taken out of the slot before listeners are told, so they see none held, and the later room-left
// notice finds nothing to clear.
void ColyseusNetworkManager::CancelMatchmaking() {
    matchFlowCancelled() = true;
    ++searchGeneration();
    auto room = std::exchange(LudoRoom, nullptr);
    PurgePendingSessions();
    NotifySearchEnded();
    if (room)
        StartCoroutine(CancelLeaveRoutine(std::move(room)));
    else
        engine::Log("[COLYSEUS] matchmaking cancelled by the player; sessions purged.");
}

engine::Routine ColyseusNetworkManager::CancelLeaveRoutine(LudoRoomPtr room) {
    // Whatever the leave does, immediately or later, it no longer matters.
    co_await WaitForLeave(room->Leave(true));
    engine::Log("[COLYSEUS] matchmaking cancelled by the player; sessions purged.");
}

Task<void> ColyseusNetworkManager::LeaveLudoAsync() {
    auto done = std::make_shared<TaskCompletionSource<void>>();
    StartCoroutine(LeaveRoutine(done));
    return done->task();
}

// Keeps the room in LudoRoom during the wait, unlike CancelMatchmaking, so the room-left handler
// may clear it first. A faulted or unanswered leave is logged and `done` still completes normally.
// With no room held, the flags are cleared and nothing else is done.
engine::Routine ColyseusNetworkManager::LeaveRoutine(std::shared_ptr<TaskCompletionSource<void>> done) {
    ClearMatchmakingFlags();
    if (!LudoRoom) {
        done->TrySetResult();
        co_return;
    }
    auto room = LudoRoom;
    auto leave = room->Leave(true);
    co_await WaitForLeave(leave);
    if (leave.IsFaulted())
        engine::LogWarning("[COLYSEUS] leave: " + leave.Error());
    else if (!leave.IsCompleted())
        engine::LogWarning("[COLYSEUS] leave: no answer from the room server; the room is dropped.");
    // Compares before clearing, because another join may have filled the slot during the wait.
    ClearRoomIf(room);
    // A room joined meanwhile keeps its keys.
    if (!LudoRoom) {
        DeleteReconnectKeys();
        Prefs::Save();
    }
    done->TrySetResult();
}

Task<void> ColyseusNetworkManager::ExitToHomeAsync() {
    auto done = std::make_shared<TaskCompletionSource<void>>();
    StartCoroutine(ExitRoutine(done));
    return done->task();
}

// Home loads even when the leave fails, and the bounded wait in LeaveRoutine keeps a silent server
// from trapping the player in the match.
engine::Routine ColyseusNetworkManager::ExitRoutine(std::shared_ptr<TaskCompletionSource<void>> done) {
    auto leave = LeaveLudoAsync();
    try {
        co_await leave;
    } catch (const std::exception& e) {
        engine::LogWarning(std::string("[COLYSEUS] exit leave: ") + e.what());
    }
    // Cleared again after the wait, which covers values written while the leave was pending.
    Prefs::SetInt("IN_MATCH", 0);
    Prefs::SetInt("RECONNECT_REQUESTED", 0);
    Prefs::DeleteKey("LAST_ROOM");
    Prefs::DeleteKey("LAST_GAME_SCENE");
    Prefs::Save();
    engine::SceneManager::LoadScene("Home");
    done->TrySetResult();
}

void ColyseusNetworkManager::OnLudoRoomLeft(const LudoRoomPtr& room, int /*code*/) {
    // May be called on any thread: the work waits for the main thread.
    engine::Ref<ColyseusNetworkManager> self(this);
    EnqueueMainThread([self, room] {
        auto* m = self.get();
        // A late notice about an earlier room must not wipe the current one: if room A's notice is
        // handled while room B is held, the comparison fails and B keeps its slot and keys.
        if (!m || !room || m->LudoRoom != room) return;
        m->LudoRoom.reset();
        ClearMatchmakingFlags();
        DeleteReconnectKeys();
        Prefs::Save();
    });
}

Task<LudoRoomPtr> ColyseusNetworkManager::ReconnectLudoAsync() {
    auto done = std::make_shared<TaskCompletionSource<LudoRoomPtr>>();
    StartCoroutine(ReconnectRoutine(done));
    return done->task();
}

// Tells two outcomes apart for the caller: a null room means there was nothing to reconnect to,
// while an exception means the attempt was made and failed or ran out of time.
engine::Routine ColyseusNetworkManager::ReconnectRoutine(std::shared_ptr<TaskCompletionSource<LudoRoomPtr>> done) {
    // Copied before the waits below, so a deletion of the keys in the meantime does not alter this
    // attempt.
    const std::string roomId = Prefs::GetString(ColyseusMode::PrefsReconnectRoom, "");
    const std::string token = Prefs::GetString(ColyseusMode::PrefsReconnectToken, "");
    // No client yet means no join in this run: the stored keys are of an
    // earlier run and stay unused.
    if (!Client || roomId.empty() || token.empty()) {
        done->TrySetResult(nullptr);
        co_return;
    }
    if (LudoRoom) {
        auto held = std::exchange(LudoRoom, nullptr);
        co_await WaitForLeave(held->Leave(true));
    }
    auto reconnect = Client->Reconnect({roomId, token});
    // Counted from after the old room's leave, so the whole call can take up to LeaveWaitSeconds
    // plus ReconnectWaitSeconds.
    const double deadline = Now() + ReconnectWaitSeconds;
    std::function<bool()> settled = [reconnect, deadline] { return reconnect.IsCompleted() || Now() >= deadline; };
    if (!settled()) co_await engine::WaitUntil(settled);
    if (!reconnect.IsCompleted()) {
        // The answer may still come after the deadline; the room is then left, since the caller
        // has already been told of the failure.
        StartCoroutine(LeaveWhenAnswered(reconnect));
        done->TrySetException("The room server did not answer the reconnection in time.");
        co_return;
    }
    platform::RoomPtr raw;
    try {
        raw = co_await reconnect;
    } catch (const std::exception& e) {
        done->TrySetException(e.what());
        co_return;
    }
    auto room = std::make_shared<colyseus::LudoRoom>(std::move(raw));
    LudoRoom = room;
    // The rejoined room is a new LudoRoom object, so it needs its own handler; without one its
    // loss would leave LudoRoom and the stored keys in place.
    WatchRoomLeft(room);
    done->TrySetResult(room);
}

}  // namespace orvistar
