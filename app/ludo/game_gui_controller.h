#pragma once
// The controller of the Ludo match scene. The room server decides the match;
// this controller waits for the adapter's roster, lays out two or four seats
// once, then shows turns, turn rings, the Timer-Ludo game clock and the
// header on the server's word.
//
// Three index spaces meet here: a server seat (index into the room's seat
// list), a local slot (index into playerObjects, the roster sorted by id, the
// same on every device) and a screen position (0..3, 0 being the local
// player's place at the bottom left).
#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "app/ludo/player_object.h"
#include "app/ludo/roster.h"
#include "engine/audio/audio.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/graphics/texture.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"

namespace orvistar {

class LudoGameController;
class PlayerAvatarController;
class UpdatePlayerTimer;

// The four pawn objects of one screen position.
struct MultiDimensionalGameObject {
    std::vector<engine::Ref<engine::GameObject>> objectsArray;
};

class GameGUIController : public engine::Component {
public:
    // Path cell at which each server seat's pawns enter the board.
    static constexpr std::array<int, 2> STARTS_2P_C{28, 2};
    static constexpr std::array<int, 4> STARTS_4P_C{28, 41, 2, 15};
    static constexpr int kTrackCells = 52;
    static constexpr int kGameClockSeconds = 300;
    static constexpr int kFirstTurnWaitRounds = 300;
    static constexpr double kFirstTurnWaitRound = 0.1;

    // ---- scene references, arrays indexed by screen position ----
    std::array<engine::Ref<engine::GameObject>, 4> Players;  // seat panels (PlayerAvatarController)
    std::array<engine::Ref<engine::GameObject>, 4> PlayersTimers;
    std::array<engine::Ref<engine::GameObject>, 4> PlayersChatBubbles;
    std::array<engine::Ref<engine::GameObject>, 4> PlayersChatBubblesText;
    std::array<engine::Ref<engine::GameObject>, 4> PlayersChatBubblesImage;
    std::array<engine::Ref<engine::GameObject>, 4> PlayersDices;
    std::array<MultiDimensionalGameObject, 4> PlayersPawns;
    std::array<engine::Ref<engine::GameObject>, 4> HomeLockObjects;
    std::array<engine::Ref<engine::Button>, 4> PlayersAvatarsButton;

    // ---- single scene objects ----
    engine::Ref<engine::GameObject> StartingWindow;
    engine::Ref<engine::GameObject> MyDice;
    engine::Ref<engine::GameObject> PrizeTopBar;
    engine::Ref<engine::Text> firstPrizeText;
    engine::Ref<engine::GameObject> SecondPrizeObject;
    engine::Ref<engine::GameObject> connectionLostwindow;
    engine::Ref<engine::Text> connectiontext;
    engine::Ref<engine::GameObject> NointernetWindow;
    engine::Ref<engine::Text> TimerText;  // game-clock label; its parent is the game-clock panel
    engine::Ref<engine::Text> NewTimerText;
    engine::Ref<engine::Text> PingText;
    engine::Ref<engine::GameObject> ChatWindow;
    engine::Ref<engine::GameObject> ChatButton;  // its label is a Text below it
    engine::Ref<engine::GameObject> dropdownBtn;
    engine::Ref<engine::GameObject> TIPObject;
    engine::Ref<engine::GameObject> MissedWindow;
    engine::Ref<engine::GameObject> PlayerInfoWindow;  // carries the player card (IPlayerInfoView)
    engine::Ref<engine::GameObject> reconnectChoicePopup;
    std::shared_ptr<engine::AudioMixer> audioMixer;
    engine::Ref<engine::AudioSource> WinSound;
    engine::Ref<engine::AudioSource> myTurnSource;
    engine::Ref<engine::AudioSource> oppoTurnSource;
    std::array<engine::Ref<engine::Text>, 4> playersname;
    std::array<engine::Ref<engine::Text>, 4> ps;
    std::string f;  // label font

    // ---- roster ----
    std::vector<std::shared_ptr<PlayerObject>> playerObjects;  // local-slot order
    std::vector<engine::Ref<engine::GameObject>> ActivePlayers;  // seat panels in use
    std::string myId;
    int myIndex = 0;
    int currentPlayerIndex = 0;
    int colyseusMySeat = -1;
    int ActivePlayersInRoom = 0;
    int requiredToStart = 0;
    int firstPlacePrize = 0;
    int secondPlacePrize = 0;
    bool proceedDone = false;
    std::string CurrentPlayerID;
    int checkplayerstatus = 1;

    // ---- turns ----
    int colyseusLocalTurnIndex = -1;
    int colyseusTurnWaitTicks = 0;
    bool AllPlayersReady = false;
    int lastCountedTurnSeat = -1;
    bool reconnectSyncLock = false;
    bool waitingForResumeSync = false;
    bool suppressMissWindowDuringReconnect = false;
    int resumeSyncRetryCount = 0;
    engine::Coroutine resumeSyncFallbackRoutine;
    engine::Coroutine reconnectApplyRoutine;

    // ---- clocks ----
    int Timer = kGameClockSeconds;
    int NewTimer = kGameClockSeconds;
    float timeRemaining = 60;
    bool timerIsRunning = false;
    bool WasInBG = false;

    // ---- match end ----
    // Real-time seconds a quit waits for the room server's answer before the
    // match is left without it.
    static constexpr double QuitAnswerSeconds = 10.0;
    engine::Ref<engine::GameObject> GameFinishWindow;  // carries GameFinishWindowController
    engine::Ref<engine::Text> GameFinishTitle;
    engine::Ref<engine::GameObject> positionwindow;  // the rows of playersname and ps
    engine::Ref<engine::GameObject> skipwindow;
    engine::Ref<engine::GameObject> TIPButtonObject;
    engine::Ref<engine::GameObject> ScreenShotController;  // carries ScreenShotShare
    std::vector<std::shared_ptr<PlayerObject>> playersFinished;  // first entry first place
    bool FinishWindowActive = false;
    bool FinishedGamee = false;  // a finisher has been recorded
    bool iFinished = false;  // the local player has been recorded as finished
    bool quitLossResultShown = false;
    bool voluntaryExit = false;
    bool forceQuitLoss = false;  // the finish window treats the local player as a loser
    std::string Wintype = "twoplayerwin";
    // The four seat scores of a clock end, highest first.
    int first = 0;
    int second = 0;
    int thrirdMaxValue = 0;
    int fourthMaxValue = 0;

    // ---- called by the room-server adapter ----
    // Once per room, one entry per server seat in seat order; mySeat is the
    // local player's seat or -1.
    void ProceedWithServerRoster(const std::vector<std::string>& seatPlayerRefs,
                                 const std::vector<std::string>& seatNames, const std::vector<bool>& seatIsBot,
                                 int mySeat);
    void SetOpponentAvatar(int playerIndex, std::shared_ptr<engine::Sprite> sprite);
    void ApplyServerTurn(int playerIndex);
    void ApplyServerExtraTurn(int playerIndex);
    void EnsureLocalTurnReady();
    void StopTimers();
    bool ReconnectLockHeld() const { return reconnectSyncLock || waitingForResumeSync; }
    void ClearColyseusReconnectState();

    // ---- called by the relay client ----
    void OnPhotonRoomRejoined();

    // ---- called by the board, pawns and dice ----
    void PauseTimers();
    void restartTimer();

    // ---- layout ----
    void ProceedOnce(std::string_view reason);
    void Proceed();
    void MarkBotPlayers();
    bool IsBotOpponent(std::string_view id) const;
    int GetPlayerPosition(std::string_view id) const;
    static bool IsInvalidPlayerId(std::string_view id) { return roster::IsInvalidPlayerId(id); }
    static std::string FirstName(std::string_view full) { return roster::FirstName(full); }
    // Screen position of each local slot. `slotSeats` holds each slot's server
    // seat (-1 when unknown); when every slot has one and the room's seats are
    // all in the roster, seats keep their places around the board relative to
    // `mySeat`, as the server's track numbering needs; otherwise the slots are
    // walked from `myIndex`.
    static std::vector<int> ScreenPositions(int myIndex, const std::vector<int>& slotSeats, int seatCount, int mySeat);
    void ApplyTopHudSafeArea();

    // ---- turns ----
    void SetTurn();
    void SetMyTurn();
    void SetOpponentTurn();
    void BotTurn();
    void StartTimer();

    // ---- game clock ----
    bool IsClassicLudoGame() const;
    bool ShouldUseGameTimer() const;
    // The room server has ended the match or given the player a result.
    static bool MatchDecidedByServer();
    void StartGameTimer();
    void Clock();
    void HideGameTimer();
    static std::string ClockText(int seconds);

    // ---- match end ----
    // The room server's normal finish: the roster entries in finishing
    // order (null entries are skipped) replace the finish list and the
    // finish window opens. Records no finisher and sends nothing itself.
    void ShowServerFinishWindow(const std::vector<std::shared_ptr<PlayerObject>>& ranked);
    // The Timer-Ludo clock end: ranks the seats by score, records the top
    // seat as first finisher and opens the finish window.
    void GameOver();
    // Opens the finish window, once per scene.
    void ShowGameFinishWindow();
    // Records a finisher (once per scene); `me` when it is the local player.
    void SetFinishGame(const std::string& id, bool me);
    void CheckPlayersIfShouldFinishGame(bool won);
    void StopAndFinishGame(bool won);
    // The scene's exit buttons; `finishWindow` when pressed on the finish window.
    void LeaveGame(bool finishWindow);
    // Gives the match up: "quit" to the room server, the quit history, the
    // reconnect keys cleared. Once per scene.
    void ShowQuitLossResult();
    // The scene's share button.
    void ShareScreenShot();
    // The text shared with the screenshot.
    static std::string ShareText();
    // The id before any "_BOT" suffix (the whole id without one).
    static std::string GetStringBeforeBot(const std::string& id);

    // ---- buttons ----
    void ButtonClick(const std::string& id);
    void ShowHideChatWindow();
    void ShowHideDropdown();
    void TIPButton();
    void SetMute(bool isMuted);
    void HideStartWindow();
    void ShowMissWindow();

    // ---- connectivity ----
    void CheckInternetConnection();

    void Start() override;
    void Update() override;
    void OnDestroy() override;
    void OnApplicationPause(bool paused) override;
    void OnApplicationFocus(bool focused) override;

    // The game-clock panel (TimerText's parent), or null.
    engine::GameObject* GameClockPanel() const;
    // The seat panel of a local slot, or null.
    PlayerAvatarController* PanelOf(int slot) const;
    UpdatePlayerTimer* RingOf(int slot) const;

private:
    engine::Routine waitForPlayersToStart();
    engine::Routine RejoinSnapshotRequest();
    void ResumeLocalBotMatch(const std::string& source);
    // Stops the reconnect routines and clears the wait's flags and count;
    // time runs at its normal speed again.
    void EndReconnectWait();
    bool IsSoloBotRoom() const;
    void RefreshInput();
    void LayoutCheck(const std::vector<int>& slotSeats, bool bySeat);
    // The steps of Proceed that touch the scene.
    void ShowSeatPanels(int players);
    void NoteJoinFees();
    void PlaceLocalPlayer(const std::vector<roster::Entry>& entries);
    void BindSlotToSeat(int slot, int screenPosition);
    void ShowPrizes();
    LudoGameController* Board() const;
    bool ValidSlot(int slot) const { return slot >= 0 && slot < static_cast<int>(playerObjects.size()); }
    void ShowDice(int slot, bool armed);
    void OpenGameFinishPanel();
    // The roster by seat score, highest first (ties in slot order).
    std::vector<std::shared_ptr<PlayerObject>> RankedForPositionRows() const;
    void FillPositionRows(const std::vector<std::shared_ptr<PlayerObject>>& ranked);
    void SendLeaguePoints(const std::vector<std::shared_ptr<PlayerObject>>& rows);
    void LeaveToHome();
    engine::Routine AwaitQuitAnswer();

    std::vector<std::string> serverSeatIds_;
    int layoutTurnIndex_ = 0;
    engine::Coroutine firstTurnWait_;
    bool leftToHome_ = false;
};

}  // namespace orvistar
