#pragma once
// The app's one client of the room server: a persistent singleton that owns
// the library client and the joined Ludo room, runs the contest search (entry
// charge, search window, join with bot fallback, wait for the match start,
// load of "LudoGame"), cancels, leaves and reconnects, and hands the room to
// the board's adapter when "LudoGame" loads.
//
// Long work runs as routines of this component on the main thread and checks
// the search generation after every wait, so a cancel or a newer search
// overtakes it. Work that arrives on other threads reaches the main thread
// through the action queue drained at the start of every frame.
//
// The search-wide state is process-wide: the static accessors below read and
// write it in the current runtime.
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "app/ludo/match_adapter_port.h"
#include "app/roomserver/colyseus_room.h"
#include "app/roomserver/contest_search.h"
#include "app/roomserver/search_event.h"
#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/task.h"
#include "platform/room_client.h"

namespace orvistar {

class ColyseusNetworkManager : public engine::Component, public IRoomSessionPort {
public:
    static constexpr int SearchTimeoutSeconds = 60;
    static constexpr double BotFallbackSeconds = 40.0;
    // Longest wait for a leave the server does not answer.
    static constexpr double LeaveWaitSeconds = 3.0;
    // Longest wait for a reconnection the server does not answer.
    static constexpr double ReconnectWaitSeconds = 15.0;
    // Longest search window the back-end may set.
    static constexpr double MaxServerWindowSeconds = 600.0;
    static constexpr std::string_view JoinGamePath = "api/join/game";
    static constexpr std::string_view IdempotencyHeader = "Idempotency-Key";
    // The error of a join given up before the room server answered it.
    static constexpr std::string_view JoinUnansweredError = "The room server did not answer the join in time.";

    // What the entry charge answers (fields read by name).
    struct JoinGameResponse {
        std::string notice;
        std::string totalcoin;
        std::string wincoin;
        std::string matchId;
        std::string matchTicket;
        double serverTime = 0;
        double searchDeadline = 0;
    };
    // Reads a reply body; false with `error` set when it is not a JSON object.
    static bool ParseJoinGameResponse(std::string_view body, JoinGameResponse& out, std::string& error);

    // Called when "LudoGame" loads while a room is held, in place of the
    // default hand-over to LudoColyseusAdapter::EnsureAttached (tests record
    // the hand-over with it).
    using AdapterAttach = std::function<void(const colyseus::LudoRoomPtr&)>;
    static void SetAdapterAttach(AdapterAttach attach);

    // ---- the singleton ----
    static ColyseusNetworkManager* Instance();
    // Creates the persistent object "ColyseusNetworkManager" when there is
    // no instance; returns the instance.
    static ColyseusNetworkManager* Ensure();

    // ---- process-wide search state ----
    static bool& matchFlowActive();
    static bool& matchFlowCancelled();
    static int& searchGeneration();
    static double& SearchEndsAt();  // real time since start-up, -1 when no window
    static double& SearchStartedAt();  // -1 when no search
    static colyseus::SearchEvent<float>& OnSearchTick();
    static colyseus::SearchEvent<>& OnSearchEnded();
    static colyseus::SearchEvent<std::string>& OnSearchFailed();

    // -1 when no search runs or no window is set; otherwise the seconds left,
    // never below 0.
    static float CurrentRemainingSeconds();
    static void NotifySearchEnded();
    static void NotifySearchFailed(const std::string& reason);
    // Search flags off, no window, relay bookkeeping keys reset; saved.
    static void ClearMatchmakingFlags();
    // ClearMatchmakingFlags, then the room-server session keys deleted; saved.
    static void PurgePendingSessions();
    // Time scale 1 and the UI event system switched back on.
    static void RestoreInputSystem();

    // ---- instance state ----
    std::shared_ptr<platform::RoomClient> Client;
    colyseus::LudoRoomPtr LudoRoom;
    int lastTickSecond = -1;
    bool botFallbackTriggered = false;

    // ---- client core ----
    // Creates the client on ColyseusMode::ServerUrl once, then sets its auth
    // token (empty text for none).
    void Connect(std::string_view jwt);
    // Leaves any held room, then joins or creates "ludo" with the options
    // built from the arguments; fails with the join's error.
    engine::Task<colyseus::LudoRoomPtr> JoinLudoAsync(std::string jwt, std::string matchKey, std::string variant,
                                                      int maxPlayers, int entryFee, int totalTurns,
                                                      std::string matchTicket, bool forceBot);
    // "quit" / "roll" to the held room; without one a warning and a task
    // that has already completed.
    engine::Task<void> SendQuit();
    engine::Task<void> SendRoll();
    // Safe from any thread; a missing action is ignored.
    void EnqueueMainThread(std::function<void()> action);
    // Runs the action on the main thread in the next drain; the task fails
    // with the action's exception.
    engine::Task<void> RunOnMainThreadAsync(std::function<void()> action);
    // Runs every queued action, including those queued while draining;
    // a throwing action is logged and the rest still run.
    void DrainMainThreadQueue();

    // ---- search (ContestSearch) ----
    void StartColyseusMatchFlow() { search_.Start(); }

    // ---- cancel, leave, exit, reconnect ----
    void CancelMatchmaking();
    engine::Task<void> LeaveLudoAsync();
    engine::Task<void> ExitToHomeAsync();
    void OnLudoRoomLeft(const colyseus::LudoRoomPtr& room, int code);
    // The stored room rejoined with its reconnection token; null when no
    // client exists yet in this run or a key is missing. Fails when the
    // server has not answered within ReconnectWaitSeconds; a room that comes
    // later is left.
    engine::Task<colyseus::LudoRoomPtr> ReconnectLudoAsync();

    // ---- component ----
    void Awake() override;
    void OnDestroy() override;

    // The match screen's view of the session.
    void LeaveMatchRoom() override;
    void SendMatchQuit() override;
    bool ResultSheetShown() const override;
    void Update() override;
    void OnApplicationFocus(bool focused) override;
    void OnApplicationPause(bool paused) override;
    void OnSceneLoaded(engine::Scene& scene);

    ~ColyseusNetworkManager() override;

private:
    struct QueueState;
    // Runs its stages on this component and joins through JoinRoutine.
    friend class ContestSearch;

    // Join of one room; generation 0 outside a search. A search's join that
    // finds its search superseded does not take the room over.
    engine::Routine JoinRoutine(std::string jwt, std::string matchKey, std::string variant, int maxPlayers,
                                int entryFee, int totalTurns, std::string matchTicket, bool forceBot, int generation,
                                std::shared_ptr<engine::TaskCompletionSource<colyseus::LudoRoomPtr>> done,
                                std::function<bool()> giveUp = {});
    // Leaves the room of a join or reconnection that completes after nobody
    // waits for it any more.
    engine::Routine LeaveWhenAnswered(engine::Task<platform::RoomPtr> answer);
    engine::Routine LeaveRoutine(std::shared_ptr<engine::TaskCompletionSource<void>> done);
    engine::Routine ExitRoutine(std::shared_ptr<engine::TaskCompletionSource<void>> done);
    engine::Routine ReconnectRoutine(std::shared_ptr<engine::TaskCompletionSource<colyseus::LudoRoomPtr>> done);
    engine::Routine CancelLeaveRoutine(colyseus::LudoRoomPtr room);
    // Waits until the leave has finished or LeaveWaitSeconds have passed.
    engine::Routine WaitForLeave(engine::Task<void> leave);

    void ClearRoomIf(const colyseus::LudoRoomPtr& room);
    void WatchRoomLeft(const colyseus::LudoRoomPtr& room);

    ContestSearch search_{*this};
    std::shared_ptr<QueueState> queue_;
    engine::Subscription sceneLoaded_;
};

}  // namespace orvistar
