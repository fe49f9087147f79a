#pragma once
// The bridge between one room of the room server and the Ludo match scene:
// a persistent singleton that attaches to the joined room, maps the server's
// seats onto the match controller's local slots, turns the server's
// messages into dice rolls, pawn walks, turns, skips and scores on the
// board, and sends the player's roll and move requests.
//
// Three index spaces meet here and are never assumed equal: a seat (index
// into the room state's seat list), a local slot (index into
// GameGUIController::playerObjects) and the screen place the controller
// gives that slot. Every handler finds a seat's slot through
// PlayerObjectForSeat.
//
// Everything runs on the main thread: engine callbacks, the room's message
// and connection handlers (the room-server library delivers them there) and
// the adapter's timed routines. Stored times are real seconds since start-up;
// waits inside routines use scaled game time and stand still at time scale 0.
//
// Numbers from the server are doubles and go through colyseus::ToInt; a bad
// number becomes colyseus::kBadInt, which every range check rejects.
#include <cstdint>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/ludo/board_adapter_port.h"
#include "app/ludo/match_adapter_port.h"
#include "app/roomserver/colyseus_room.h"
#include "app/roomserver/ludo_finish_presenter.h"
#include "app/roomserver/ludo_messages.h"
#include "app/roomserver/ludo_reconnect_presenter.h"
#include "app/roomserver/ludo_server_events.h"
#include "app/roomserver/ludo_state.h"
#include "app/roomserver/ludo_turn_requests.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "platform/room_client.h"

namespace orvistar {

class GameGUIController;
class LudoGameController;
class LudoPawnController;
class GameOverSheet;
struct PlayerObject;
namespace zandoro::ui {
class ZandoroReconnect;
}

class LudoColyseusAdapter : public engine::Component, public IBoardAdapterPort, public IMatchAdapterPort {
public:
    static constexpr const char* kObjectName = "LudoColyseusAdapter";

    // Frames the attachment waits for the scene's match controller.
    static constexpr int GuiSearchFrames = 15;
    // Request answer time-outs (game time) and staleness limits (real time).
    static constexpr double RollAnswerTimeout = 3.0;
    static constexpr double MoveAnswerTimeout = 1.5;
    static constexpr double StaleRollSeconds = 2.0;
    static constexpr double StaleDiceSeconds = 1.5;
    static constexpr double LocalTurnCheckPeriod = 0.5;
    static constexpr double ArmAgainSeconds = 0.5;
    // Failed move sends in a row for one stored dice after which the
    // highlights are no longer restored automatically (each restore of a
    // single movable pawn sends it again).
    static constexpr int MoveSendRetryLimit = 3;
    // Ping figure.
    static constexpr double PingResampleSeconds = 2.0;
    static constexpr int MeasuredRttMinMs = 22;
    static constexpr int MeasuredRttMaxMs = 220;
    static constexpr int PingBaseMinMs = 24;
    static constexpr int PingBaseMaxMs = 180;
    static constexpr int PingNothingMeasuredMs = 42;
    static constexpr int PingJitterMinMs = -6;
    static constexpr int PingJitterMaxMs = 8;
    static constexpr int PingMinMs = 22;
    static constexpr int PingMaxMs = 180;
    // Dice faces the server may roll.
    static constexpr int DiceMin = 1;
    static constexpr int DiceMax = 6;
    // Pawns per seat.
    static constexpr int PawnsPerSeat = 4;
    // A bot picture that does not arrive within this many seconds is given up,
    // so one hung download does not hold back the others.
    static constexpr int AvatarTimeoutSeconds = 15;

    // ---- creation ----
    // The adapter, or null before the first "LudoGame" load with a room.
    static LudoColyseusAdapter* Instance();
    // Creates the persistent adapter when there is none, then attaches it
    // to `room`; returns the adapter.
    static LudoColyseusAdapter* EnsureAttached(const colyseus::LudoRoomPtr& room);

    // ---- fields ----
    colyseus::LudoRoomPtr room;
    engine::Ref<GameGUIController> gui;
    engine::Ref<LudoGameController> ludo;
    std::map<int, int> seatToPlayerObject;  // seat -> local slot
    std::vector<platform::Removal> unsubscribers;  // message subscriptions of `room`
    std::map<int, engine::Ref<engine::GameObject>> reconnectBadges;
    engine::Ref<engine::GameObject> localReconnectBadge;
    engine::Ref<zandoro::ui::ZandoroReconnect> reconnectOverlay;
    engine::Ref<GameOverSheet> resultSheet;
    std::string myPid;
    bool rollPending = false;
    double rollSentAt = -1;
    bool movePending = false;
    double moveSentAt = -1;
    int measuredRttMs = 42;
    mutable int simulatedPingMs = 42;
    mutable double nextPingSampleAt = 0;
    int lastTurnSeat = -1;
    int mySeat = -1;
    bool attached = false;
    bool rosterBuilt = false;
    int pendingDiceSeat = -1;
    int pendingDiceValue = 0;
    double pendingDiceAt = -1;
    std::vector<int> pendingMovablePawnIds;
    bool socketDown = false;
    double lastResumeAt = -1;
    int resumeGeneration = 0;
    double nextEnsureAt = 0;

    // ---- attachment and seat map ----
    // Attaches to `newRoom` across frames (controller search, first state),
    // then subscribes. The same room attached or being attached: nothing.
    void AttachToRoom(colyseus::LudoRoomPtr newRoom);
    void Subscribe();
    void PersistReconnectToken();
    // Sends the stored match ticket to the instance's room.
    static void PushTicket();
    int ResolveMySeat();
    int EnsureMySeat();
    void BuildSeatMap();
    // The seat's local slot, rebuilding the map once on a miss; -1 when none.
    int PlayerObjectForSeat(int seat);
    std::string SeatDisplayName(int seat, const std::vector<std::string>* names) const;
    static std::string FirstName(std::string_view full);
    void MarkBotSeats();
    engine::Routine LoadBotAvatars();
    engine::Routine DownloadAvatar(int slot, std::string address);
    void ApplyServerSeatIndices();

    // ---- requests (LudoTurnRequests) ----
    void RequestRoll() override { requests_.RequestRoll(); }
    bool CanRollNow() { return requests_.CanRollNow(); }
    void SendRollNow() { requests_.SendRollNow(); }
    void RequestMove(int pawnIndex) override { requests_.RequestMove(pawnIndex); }
    bool RecoverStuckTurn() { return requests_.RecoverStuckTurn(); }
    int CurrentPingMs() const override { return requests_.CurrentPingMs(); }
    // A finish in the room state, the player's seat put out, or the result
    // sheet on screen.
    bool MatchDecided() const override;
    engine::Routine ArmLocalDiceAfterSceneReady() { return requests_.ArmLocalDiceAfterSceneReady(); }

    // ---- server events (LudoServerEvents) ----
    // `names` may be null (late join, a finish without a roster).
    void OnMatchBegan(int turnSeat, const std::vector<std::string>* names) { events_.OnMatchBegan(turnSeat, names); }
    void ApplyServerTurn(int serverSeat) { events_.ApplyServerTurn(serverSeat); }
    void OnDiceRolled(const colyseus::DiceRolledMessage& message) { events_.OnDiceRolled(message); }
    void OnDiceAnimationCompleted() override { events_.OnDiceAnimationCompleted(); }
    // `fromSent` / `toSent`: the message carried those fields (a missing
    // number would otherwise read as cell 0).
    void OnPawnMoved(const colyseus::PawnMovedMessage& message, bool fromSent = true, bool toSent = true) {
        events_.OnPawnMoved(message, fromSent, toSent);
    }
    void OnTurnAdvanced(const colyseus::TurnAdvancedMessage& message) { events_.OnTurnAdvanced(message); }
    void OnTimerSkip(const colyseus::TimerSkipMessage& message) { events_.OnTimerSkip(message); }
    void SyncScores() override { events_.SyncScores(); }

    // ---- reconnect and resume (LudoReconnectPresenter) ----
    void OnAppResumed() override { reconnect_.OnAppResumed(); }
    void HandleReconnectState() { reconnect_.HandleReconnectState(); }
    void ShowLocalReconnectIndicator() { reconnect_.ShowLocalReconnectIndicator(); }
    void HideLocalReconnectIndicator() { reconnect_.HideLocalReconnectIndicator(); }
    bool EnsureReconnectOverlay() { return reconnect_.EnsureReconnectOverlay(); }
    void SetReconnectBadge(int seat, bool show, int seconds) { reconnect_.SetReconnectBadge(seat, show, seconds); }
    std::string BadgeFont() const { return reconnect_.BadgeFont(); }
    void OnSeatEliminated(const colyseus::SeatEliminatedMessage& message) { reconnect_.OnSeatEliminated(message); }

    // ---- finish (LudoFinishPresenter) ----
    void OnMatchFinished(const colyseus::MatchFinishedMessage& message) { finish_.OnMatchFinished(message); }
    // The ranked finish window, unless the player lost for a reason that
    // happened to them (inactive, dropped, quit), which gets the result sheet.
    void PresentFinish(int winnerSeat, const std::string& reason) { finish_.PresentFinish(winnerSeat, reason); }
    static bool IsFaultReason(std::string_view reason);
    static std::string SubtitleFor(std::string_view reason);
    // The winner first, then the other seats by the server's score.
    void ShowStandardFinish(int winnerSeat) { finish_.ShowStandardFinish(winnerSeat); }
    // The result sheet with PLAY AGAIN and EXIT; one at a time.
    void ShowResult(const std::string& subtitle) { finish_.ShowResult(subtitle); }
    void SuppressResultSheet() { finish_.SuppressResultSheet(); }
    // The sheet's buttons: back to the contest list, or Home.
    void HandlePlayAgain() { finish_.HandlePlayAgain(); }
    engine::Routine OpenContestAfterSceneLoad() { return finish_.OpenContestAfterSceneLoad(); }
    void HandleExit() { finish_.HandleExit(); }

    // ---- component ----
    void Awake() override;
    void Start() override;
    void Update() override;
    void OnDestroy() override;

    // ---- reading helpers ----
    // The attached room's current state, or null.
    std::shared_ptr<const colyseus::LudoState> State() const;
    // The PlayerObject of a local slot, or null.
    PlayerObject* SlotObject(int slot) const;
    // The pawn controller of pawn `pawn` of a local slot, or null.
    LudoPawnController* PawnOf(int slot, int pawn) const;

private:
    friend class LudoTurnRequests;
    friend class LudoServerEvents;
    friend class LudoFinishPresenter;
    friend class LudoReconnectPresenter;

    engine::Routine AttachRoutine(colyseus::LudoRoomPtr target, std::uint64_t generation);
    engine::Routine StartRoutine();
    // One look for the scene's match controller; true once it is known.
    bool FoundGui();
    bool AttachStillCurrent(const colyseus::LudoRoomPtr& target, std::uint64_t generation) const;
    void RemoveSubscriptions();
    void HandOverRoster(const std::vector<std::string>* names);
    void FindBoard();
    LudoGameController* Board();
    // Forgets the stored dice (seat -1, no movable pawns).
    void ClearPendingDice();
    void EnsureLocalTurnReady();
    void NotePidMismatch(int humanSeats);
    bool ValidSeat(int seat) const { return events_.ValidSeat(seat); }

    // The attachment under way (room and generation) and the generation of
    // the latest AttachToRoom, so a superseded attachment stops.
    colyseus::LudoRoomPtr attachingRoom_;
    std::uint64_t attachGeneration_ = 0;
    // Drop, reconnect and left handlers of `room`.
    std::vector<platform::Removal> connectionUnsubscribers_;
    bool pidMismatchLogged_ = false;

    LudoTurnRequests requests_{*this};
    LudoServerEvents events_{*this};
    LudoFinishPresenter finish_{*this};
    LudoReconnectPresenter reconnect_{*this};
};

}  // namespace orvistar
