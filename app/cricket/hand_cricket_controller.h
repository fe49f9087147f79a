#pragma once
// The hand-cricket window of scene "Home": the lobby that confirms the
// entry fee and starts a one-against-one relay search, and the match screen
// that plays it against a human on another device or against a bot.
//
// Search. The relay client (PlayFabManager) matches the search into a room
// of Hand Cricket's own key and fills the opponent slot from the room's
// players, or from the bot that the master's room flow seats after its
// human wait; the room's start event shows the match screen on both
// devices. The relay client also keeps the match for a rejoin after a drop;
// the match itself is not resumed: a device whose connection drops ends it
// on the totals reached, as the other device does when it sees the drop.
//
// Authority. Every device keeps its own view of the match, player1 being
// the local player, but only the relay room's master decides: it draws the
// toss and sends it with the start (StartGameForAll [toss as the master
// sees it]), starts each ball (RPC_NextBall [ball]) and ends it with both
// picks as it holds them (RPC_ShowResult [ball, master's pick, other
// pick]). The other device scores the master's record, never its own, so a
// pick that reaches the master after the ball ended counts on neither
// device. A pick (ReceiveData [run, ball]) is taken only for the ball it
// names while that ball runs; calls of the master's kind from anyone but
// the master are dropped.
//
// Money. Each device charges its own entry fee once, when its match screen
// starts (not for a league's first game); a refused charge ends the match on
// that device before it pays anything. The master starts the match only once
// its own fee is charged. A win credits the prize, a tie half the first
// prize to each side; requests are HandCricketRequests'.
//
// Main thread only; remote calls arrive through the relay client's frame hook.
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "app/cricket/hand_cricket_rules.h"
#include "app/lobby/league_leaderboard.h"
#include "engine/anim/animator.h"
#include "engine/audio/audio.h"
#include "engine/core/event.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/ui/graphic.h"
#include "engine/ui/selectable.h"
#include "platform/relay_client.h"

namespace orvistar {

class HandCricketRequests;
class ProgressBar;
class SetMyData;

class HandCricketController : public engine::Component, public platform::RelayCallbacks {
public:
    // The match screen's networked object, the same on every device.
    static constexpr std::int32_t kViewId = 8101;
    static constexpr float kStartTimer = 5;
    static constexpr float kBallSeconds = 10;
    static constexpr double kStartDelay = 3;
    static constexpr double kNextBallDelay = 3;
    static constexpr double kSwitchAfterOut = 7;
    static constexpr double kSwitchAfterSixBalls = 3;
    static constexpr double kEndGameDelay = 4;
    static constexpr int kWaitSeconds = 60;
    static constexpr std::string_view StillSearchingNotice = "No opponent yet. Still searching...";
    static constexpr std::string_view SearchFailedNotice = "No match could be found. Please try again.";
    static constexpr std::string_view EntryRefusedNotice =
        "Your entry fee could not be charged. Please check your balance and try again.";

    struct BallMarker {
        engine::Ref<engine::Text> text;
        engine::Ref<engine::Image> image;
    };
    using SpriteRef = std::shared_ptr<engine::Sprite>;
    using RowTemplate = std::function<engine::GameObject*(engine::GameObject* holder)>;

    // ---- match state ----
    float timer = kStartTimer;
    bool time_on = false;
    int toss = 1;  // 1: player1 bats first, 2: player2 does
    int inningscount = 1;
    int player1_score = 0, player2_score = 0;  // the current ball's picks
    int player1_ball_count = 0, player2_ball_count = 0;
    int p1_final_score = 0, p2_final_score = 0;
    bool isplayer1batting = false;
    std::array<int, 6> countr{};  // player1's presses of 1..6 in this innings
    std::array<int, 6> bot_countr{};  // the bot's picks of 1..6 in this innings

    // ---- lobby state ----
    int value = kWaitSeconds;  // seconds left in the waiting countdown

    // ---- match screen objects ----
    engine::Ref<engine::GameObject> matchScreen;  // the screen's root
    std::array<engine::Ref<engine::Button>, 6> r, b;
    std::array<BallMarker, 6> player1_ball, player2_ball;
    SpriteRef white_round, green_round, Perple_round, yellow_round, red_round, win_crown, loss_crown, bat, ball;
    std::vector<SpriteRef> bluehand, redhand;  // indexed by the pick 0..6
    engine::Ref<engine::Image> BlueHand, RedHand;
    engine::Ref<engine::Animator> hand_animator, blue_hand_animator, red_hand_animator;
    engine::Ref<engine::Text> timer_text, player1_status, player2_status, handblue, handred, OutText, BattinAniText,
        BallingAniText, opponent_name, prizepool, leaderboard_prizepool, PingText, ResultText, r_1_score, r_p2_score,
        resultopponentname;
    engine::Ref<engine::GameObject> StaringWindow, BattingAnimation, BallingAnimation, SixAni, OutAni, ResultWindow,
        WinObjetc, LossObject, YouCI, YouSI, OCI, OSI, PlayButton, LeaderBoardBt;
    std::array<engine::Ref<engine::GameObject>, 5> Ani;  // Ani1 .. Ani5
    engine::Ref<ProgressBar> startprogreessbar;
    engine::Ref<engine::Image> ResultCrown, myimage, myimage2, myimage3, OpponentImage, myresultimage,
        opponentresultimage, p1_icon, p2_icon;
    engine::Ref<engine::AudioSource> countsound, tap_sound, warningsound, win_sound, loss_sound, tie_sound, timer_sound,
        skip_sound;

    // ---- lobby objects ----
    engine::Ref<engine::GameObject> ConfirmDialog;
    engine::Ref<engine::Text> Confirm_entry_text;
    engine::Ref<engine::GameObject> botTimer, botNotice;
    engine::Ref<engine::GameObject> matchPlayer, backButtonMatchPlayers, MatchPlayersCanvas;
    engine::Ref<engine::GameObject> ranklistitemHolder;
    RowTemplate ranklistitemprefab;
    engine::Ref<HandCricketRequests> requests;

    // ---- lobby handlers ----
    void ShowConfirmDialog();
    // A head-to-head search for the fee "EN" and the prize previousprizepool.
    void StartGame();
    // A league game of GameManager.league_id: the league fields are kept.
    void StartLeagueGame();
    // The matchmaking panel's back button: the search ends, the room is left.
    void CancelSearch();
    void GoHome();
    void OpenLeaderBoard();
    // The result window's Play Again: the confirmation for another match.
    void PlayAgain();

    // ---- match handlers ----
    void Selectrun(int run);
    void InactiveALlBtn(int a);
    void PlayTapSound();
    void SetPlayer1();
    void SetPlayer2();

    // The match screen shows once the room holds the opponent or a bot.
    void ShowMatchScreen();
    // Called when the match screen's object becomes active; acts once a match.
    void OnMatchScreenStarted();

    // ---- views for tests and the screen ----
    bool matchStarted() const { return matchStarted_; }
    bool resultShown() const { return resultShown_; }
    bool searching() const { return searching_; }
    int ballNumber() const { return ballSerial_; }
    bool ballOpen() const { return ballOpen_; }
    const cricket::Innings& innings() const { return innings_; }
    bool OpponentIsBot() const;
    void SeedBot(std::uint32_t seed) { rng_.seed(seed); }

    // ---- engine ----
    void Awake() override;
    void OnDestroy() override;
    void Update() override;

    // ---- relay ----
    void OnLeftRoom() override;
    void OnPlayerLeftRoom(const platform::RelayPlayer& player) override;
    void OnDisconnected(platform::RelayDisconnectCause cause) override;

    // The hand-cricket rooms' own match key: no Ludo or Carrom search with
    // the same fee lands in one.
    static std::string MatchKey(int fee, std::string_view leagueId);

private:
    // lobby
    void BeginSearch(bool league);
    void StartWaitingCountdown();
    void startTimerForOTP();
    void OnRelayEvent(const platform::RelayEvent& event);
    void StartRelaySearch();
    engine::Routine SearchOnceOutOfTheRoom();
    void LeaveRelayRoom();
    void StopSearchDisplay();
    void FailSearch(const std::string& log);
    void ShowNotice(std::string_view text);
    // Clears the last match (screen, result, balls, fee) before another one.
    void ResetMatch();

    // match
    void OnRemoteCall(const platform::RelayRpc& call);
    bool FromMaster(const platform::RelayRpc& call) const;
    bool IsMaster() const;
    void SendToAll(std::string method, platform::RelayArray args);
    void StartwithDelay();
    void StartGameForAll(int masterToss, bool fromSelf);
    void CallRPC_NextBall();
    void NextBall(int ballNumber);
    void EndBallOnMaster();
    void ShowResult(int ballNumber, int player1Pick, int player2Pick);
    void ShowBatting(const cricket::BallResult& result, bool player1Bats);
    void ShowOut(const cricket::BallResult& result, bool player1Bats);
    void EndOfInnings(bool afterOut);
    void ResetUseCounters();
    void ShitchDelay();
    void SwitchRoles();
    void EndGame();
    void StopMatchForRefusedFee();
    void OnFeeAnswered(bool charged);
    void SyncFields();
    void SetMarker(const BallMarker& marker, const std::string& text, const SpriteRef& sprite);
    void PlayHands(int pick1, int pick2);

    std::shared_ptr<platform::RelayClient> relay_;
    engine::Subscription view_;
    cricket::Innings innings_;
    std::mt19937 rng_{std::random_device{}()};
    bool matchScreenStarted_ = false;
    bool matchStarted_ = false;
    bool resultShown_ = false;
    bool searching_ = false;
    bool leagueSearch_ = false;
    bool ballOpen_ = false;
    int ballSerial_ = 0;
    enum class Fee { NotAsked, Pending, Charged, NotNeeded, Refused };
    Fee fee_ = Fee::NotAsked;
    engine::Subscription events_, searchEnded_;
    engine::Coroutine searchAfterLeave_;
    bool leftRoom_ = false;
    LeagueLeaderboard leaderboard_;
};

// Forwards the activation of the match screen's object to the controller,
// which starts each match's screen once.
class HandCricketScreen : public engine::Component {
public:
    engine::Ref<HandCricketController> controller;
    void OnEnable() override;
};

}  // namespace orvistar
