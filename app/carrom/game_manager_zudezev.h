#pragma once
// The controller of one carrom match (scene "carrom"): seats and colours,
// physics authority, the turn cycle with its timer on the relay's shared
// clock, the shot evaluation on the master, the board mirror on the other
// device, avatars and menus. The master client of the relay room decides;
// the other device shows what it sends.
#include <climits>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/relay/relay_match_ports.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/physics2d/physics2d.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/relay_client.h"

namespace orvistar {

class StrikerController;
class TimerScript;
class Coin;

// What the controller drives of the bot's striker.
class BotStrikerPort {
public:
    virtual ~BotStrikerPort() = default;
    virtual void PlayBotTurn() = 0;
    virtual void ResetAndHide() = 0;
    virtual void SetDifficultyByWinCoins(int winCoins) = 0;
    virtual void ReportBotShotOutcome(bool legalCoinPotted, bool foul) = 0;
};

// Instruction pages shown one at a time.
struct PagedText {
    engine::Text* text = nullptr;
    std::vector<std::string> pages;
    int currentPage = 1;  // 1-based
    void Show();
};

class GameManagerZudezev : public engine::Component, public platform::RelayCallbacks, public ICarromMatchPort {
public:
    // One row of the result panel.
    struct ResultPlayer {
        std::string name;
        int score = 0;
        int winAmount = 0;
        bool isMe = false;
        std::shared_ptr<engine::Sprite> avatar;
    };
    // A row template: builds one row under the parent and returns it.
    using RowPrefab = std::function<engine::GameObject*(engine::GameObject* parent)>;

    enum class CoinType { White = 0, Black = 1 };
    enum class MatchType { Multiplayer = 0, Bot = 1 };

    static constexpr int BOT_ACTOR = -999;
    static constexpr int QUEEN_BONUS = 1;
    static constexpr double DuplicateSyncWindow = 2.0;
    static constexpr float ReconnectTurnGrace = 5.0f;
    static constexpr const char* CarromSeatOneKey = "carromSeatOneActor";
    static constexpr const char* CarromSeatTwoKey = "carromSeatTwoActor";
    static constexpr const char* CarromScoreSeatOneKey = "carromScoreSeatOne";
    static constexpr const char* CarromScoreSeatTwoKey = "carromScoreSeatTwo";
    static constexpr const char* CarromPauseActiveKey = "carromPauseActive";
    static constexpr const char* CarromPauseActorKey = "carromPauseActor";
    static constexpr const char* CarromPauseNameKey = "carromPauseName";
    static constexpr const char* CarromPauseStartedAtKey = "carromPauseStartedAt";
    static constexpr const char* FirstTimeLaunchKey = "FirstTimeLaunch";
    // Reconnect timings, seconds.
    static constexpr double kSnapshotFallback = 1.5;
    static constexpr double kRequestDelayAfterJoin = 0.8;
    static constexpr double kRequestDelayAfterStart = 1.0;
    static constexpr float kReconnectTimeoutWithoutFlow = 60;
    static constexpr const char* kReconnectChoiceMessage =
        "You were disconnected from the match.\nDo you want to continue?";
    // Seconds between two board syncs of the master.
    static constexpr float kSyncInterval = 0.05f;
    // Longest wait for the board to settle before the pieces are stopped.
    static constexpr float kSettleTimeout = 20.0f;
    // The room whose entry fee this device has paid (preference).
    static constexpr const char* kFeeRoomKey = "CARROM_FEE_ROOM";
    static constexpr const char* kFeeRefusedMessage =
        "Your entry fee could not be charged. Please check your balance and try again.";

    // The scene's controller; null once scene "carrom" is gone.
    static GameManagerZudezev* Instance();

    // ---- match and turn state ----
    MatchType matchType = MatchType::Multiplayer;
    int seatOneActor = 0, seatTwoActor = 0;
    CoinType player1Coin = CoinType::White, player2Coin = CoinType::White;
    int currentTurnActor = 0;
    bool isPlayerTurn = false;
    double turnEndNetworkTime = 0;
    float maxTurnTime = 20;
    bool shotTakenThisTurn = false;
    bool turnExpiredHandled = false;
    bool strictTournamentMode = true;
    bool evaluatingTurn = false;
    int evaluatingActor = INT_MIN;
    bool botPlaying = false;
    int currentPlayerWinCoins = 0;
    bool gameOver = false;
    bool isPaused = false;
    bool finishHandled = false;
    bool quitResultShown = false, quitResultMode = false, goHomeRequested = false;
    // Set by the striker when its rest routine hands over.
    float playerTurnTimer = 0;
    // This device's entry fee for the match is paid; its player shoots only then.
    bool entryFeeSettled = false;

    // ---- mirror and reconnect state ----
    float syncTimer = 0;
    std::vector<engine::Vector2> targetCoinPositions;
    std::vector<engine::Vector2> targetCoinVelocities;
    std::vector<bool> targetCoinActive;
    engine::Vector2 targetStrikerPos, targetStrikerVel;
    bool hasNetworkState = false;
    double lastSyncTime = 0;
    bool gamePausedForReconnect = false;
    float pausedRemainingTurnTime = 0;
    bool wasInPhoneBackground = false;
    bool waitingForCarromResumeSync = false;
    engine::Coroutine carromSyncFallbackRoutine;
    bool carromSyncAppliedThisReconnect = false;
    double lastCarromSyncApplyTime = -999;
    bool roomPauseActive = false;
    int roomPausedActor = -1;
    std::string roomPausedName;
    double roomPauseStartedAt = 0;
    int lastRoomPauseSecond = -1;

    // ---- scene references ----
    std::vector<engine::Rigidbody2D*> coinBodies;
    StrikerController* striker = nullptr;
    engine::GameObject* playerStriker = nullptr;
    engine::GameObject* enemyStriker = nullptr;
    BotStrikerPort* botStriker = nullptr;
    engine::Slider* slider = nullptr;
    engine::GameObject* turnText = nullptr;
    engine::GameObject* powerMeter = nullptr;
    engine::Image* myTurnTimerImage = nullptr;
    engine::Image* enemyTurnTimerImage = nullptr;
    engine::Text* PlayerName = nullptr;
    engine::Text* OpponentName = nullptr;
    engine::Image* playerImg = nullptr;
    engine::Image* EnemyImg = nullptr;
    std::shared_ptr<engine::Sprite> defaultAvatar;
    engine::Image* myPlayerCoinImage = nullptr;
    engine::Image* opponentPlayerCoinImage = nullptr;
    std::shared_ptr<engine::Sprite> whiteCoinSprite, blackCoinSprite;
    engine::Text* scoreTextPlayer = nullptr;
    engine::Text* scoreTextEnemy = nullptr;
    engine::Text* FirstPlaceAmt = nullptr;
    engine::GameObject* gameFinishPanel = nullptr;
    engine::Transform* resultListParent = nullptr;
    RowPrefab firstPlacePrefab;
    RowPrefab otherPlacePrefab;
    engine::Text* resultMessageText = nullptr;
    engine::GameObject* reconnectPanel = nullptr;
    engine::Text* reconnectText = nullptr;
    engine::GameObject* reconnectChoicePopup = nullptr;
    engine::Text* reconnectChoiceText = nullptr;
    engine::GameObject* pauseMenu = nullptr;
    engine::GameObject* instructionsMenu = nullptr;
    PagedText instructionsText;
    TimerScript* timerScript = nullptr;

    // ---- seat and colour rules ----
    bool IsActorSeatOne(int actorNumber) const;
    bool IsLocalSeatOne() const;
    bool IsLocalViewRotated() const { return !IsLocalSeatOne(); }
    float ConvertLocalSliderXToWorld(float rawX) const;
    engine::Vector2 ConvertLocalDragToWorld(engine::Vector2 rawDrag) const;
    float GetStrikerYForActor(int actorNumber) const;
    CoinType GetCoinTypeForActor(int actorNumber) const;
    std::string GetCoinTagForActor(int actorNumber) const;
    std::string GetOpponentCoinTagForActor(int actorNumber) const;
    bool IsTurnTimeValid() const;
    bool IsQueenOnBoard() const;
    bool IsQueenCarryPendingForActor(int actorNumber) const;
    bool CanActorTryQueen(int actorNumber) const;

    // ---- turn cycle ----
    void MarkShotTakenImmediate();
    void OnShotFinished();
    void OnBotTurnFinished(bool botScored);
    void HandleImmediateFoulTurnEnd();
    int GetNextPlayerActor() const;
    void AutoPassTurn();
    // Sends SetTurn to all (runs here at once); applied locally outside a room.
    void SendSetTurn(int actorNumber);
    // The remote call as it runs on each device.
    void SetTurn(int actorNumber);
    void SyncCoinAssignment(int p1, int p2);

    // ---- set-up steps, also run on room changes ----
    void InitializeOrReadCarromSeats();
    void ConfigureStrikerObjects();
    void ApplyPhysicsAuthority();
    void ApplyCamera();
    void ApplyPlayerCoinUI();
    void ApplyCurrentBotDifficulty();
    void RefreshPlayerImages() override;
    void PublishScoreState();
    void ApplyScoreState();
    // The queen's state and both seats' pocketed coins, as room properties
    // (master), so a device that becomes master keeps the rules' memory.
    void PublishBoardState();
    void ApplyBoardState();
    static constexpr const char* CarromQueenStateKey = "carromQueenState";
    static constexpr const char* CarromSeatOnePocketedKey = "carromSeatOnePocketed";
    static constexpr const char* CarromSeatTwoPocketedKey = "carromSeatTwoPocketed";
    int LocalSeatScore() const;
    int OtherSeatScore() const;

    // ---- shot evaluation (master) ----
    bool AllPiecesStopped() const;
    void AddScoreForActor(int actor, int points);
    void DeductPoint(int actor);
    engine::Vector3 FindQueenReturnPosition() const;
    void ReturnQueen();
    void ResetBoardFlags();
    bool CheckIfActorCompletedGame(int actor);
    bool TryFinishGameNow(int actor);
    void OnGameOverRPC();

    // ---- board mirror ----
    void SendBoardState();
    void ApplyBoardSync(const std::vector<engine::Vector2>& positions, const std::vector<engine::Vector2>& velocities,
                        const std::vector<bool>& active, engine::Vector2 strikerPos, engine::Vector2 strikerVel);

    // ---- match end ----
    void ShowForcedResultPanel(int winnerActor, int loserActor, const std::string& reason) override;
    void ShowMatchResultPanel(bool won, const std::string& message) override;
    void OnConfirmQuit();
    void ShowQuitLossResult();
    void GoHomeAfterResult();
    void TryShowPersistedMatchResult();
    // Relay event 182's content; false (logged) when it is not [winner, loser, reason].
    bool HandleMatchResultEvent(const platform::RelayValue& content);
    std::string GetMyDisplayName() const;
    std::string GetOpponentDisplayName() const;
    std::string GetNameByActor(int actor) const;
    std::shared_ptr<engine::Sprite> GetMyDisplayAvatar() const;
    std::shared_ptr<engine::Sprite> GetOpponentDisplayAvatar() const;
    std::shared_ptr<engine::Sprite> GetAvatarByActor(int actor) const;
    int GetScoreByActor(int actor) const;
    engine::Routine History(std::string status, int WinM);

    // ---- snapshot, pause and resume ----
    platform::RelayValue BuildMatchStateSnapshot() override;
    void ResumeAfterReconnect() override;
    int ScorePlayer() const override;
    int ScoreEnemy() const override;
    void PauseForReconnect();
    // Applies a snapshot (event 5's content); false (logged) when it is not
    // a version 2 snapshot of at least 14 items.
    bool ApplyMatchState(const platform::RelayValue& content);
    // Event 5 as it arrives: applied once per reconnect, then the match resumes.
    void OnSyncStateReceived(const platform::RelayValue& content);
    // Master: event 5 to one actor, built now.
    void SendCurrentGameStateTo(int actor);
    void ShowReconnectPanel(const std::string& playerName, int seconds);
    void HideReconnectPanel();
    void OnCarromReconnectContinueClicked();
    void OnCarromReconnectLeaveClicked();
    bool IsSoloCarromBotMatch() const;
    void ResumeSoloCarromBotMatchLocally(const std::string& source);
    void ForceCleanCarromReconnect();
    // The other client's background pause, read from the room.
    void ReadRoomPauseState();
    // The reconnect window's length: the room flow's, else 60 s.
    float ReconnectTimeout() const;

    // ---- menus ----
    void PauseGame();
    void ResumeGame();
    void RestartGame();
    void QuitGame();
    void NextPage();

    // ---- engine calls ----
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;
    void Start() override;
    void FixedUpdate() override;
    void Update() override;
    void LateUpdate() override;
    void OnApplicationPause(bool paused) override;

    // ---- relay callbacks ----
    void OnJoinedRoom() override;
    void OnMasterClientSwitched(const platform::RelayPlayer& newMaster) override;
    void OnRoomPropertiesUpdate(const platform::RelayProps& changed) override;
    void OnLeftRoom() override;
    void OnEvent(const platform::RelayEvent& event) override;

private:
    engine::Routine EvaluateTurnAfterPhysics(int shotActor);
    engine::Routine CarromResumeSyncFallback();
    engine::Routine RequestCarromSyncAfterJoin();
    engine::Routine RequestStateAfterSceneStart();
    void RefreshTurnAfterResume();
    void RequestSnapshot();
    void RestartSyncFallback();
    void StopSyncFallback();
    void UpdateRoomPauseCountdown();
    void ClearRoomPauseProperties();
    bool SnapshotAwaited() const;
    void ReadMatchType();
    // Each coin body's position, velocity and active state, in coinBodies order.
    void ReadCoinBodies(std::vector<engine::Vector2>& positions, std::vector<engine::Vector2>& velocities,
                        std::vector<bool>& active) const;
    engine::Routine RefreshAvatarsLater();
    void HandleTurnFoul(int foulActor);
    void ReturnPenaltyCoin(int actor);
    void ReturnLastOwnPottedCoins(int actor);
    void ReturnPiece(engine::GameObject* piece);
    void KeepTurn(int actor);
    void PassTurn(int actor);
    int NextActorAfterShot(int actor) const;
    int& SeatScore(int actor);
    int OwnCount(int actor) const;
    bool HasWrongCoinPottedThisTurn(int actor) const;
    bool OwnCoinsCleared(int actor) const;
    bool IsQueenSecured() const;
    bool AnyActiveWithTag(const std::string& tag) const;
    void UpdateTurnUI();
    void UpdateTurnTimerUI();
    void UpdateBoardMirror();
    void UpdateBotTurn();
    void SetTurnControlsVisible(bool visible);
    void LeaveMatchRoom();
    void HandleRpc(const platform::RelayRpc& call);
    Coin* CoinOf(engine::GameObject* piece) const;
    static void SetShown(engine::GameObject* g, bool on);
    void OpenGameFinishPanel();
    void CreateResultRow(const ResultPlayer& player, int rank, bool showCrown);
    void ClearResultRows();
    void SetResultTitle(const std::string& title);
    void ShowResultUI();
    void ShowFinalResult();
    engine::Routine FreezeAfterDelay();
    engine::Routine JoinFees();
    engine::Routine WinAmount();
    void RefuseMatchForFee();
    // Master: the first turn goes to seat one once this device's fee is paid.
    void StartFirstTurn();

    engine::Subscription view_;
    bool callbacksAdded_ = false;
};

}  // namespace orvistar
