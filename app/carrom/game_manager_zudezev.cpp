/*
 * Runs a two-seat carrom match in a relay room: seats, colours, turns, timer, scoring and the end
 * of the match. The master simulates the pieces and decides; the other device receives its remote
 * calls and room properties and mirrors the board. A turn goes from SetTurn to either a shot,
 * judged in EvaluateTurnAfterPhysics, or an expired timer, and then to the next SendSetTurn. The
 * flags shotTakenThisTurn, turnExpiredHandled and evaluatingTurn keep those two endings apart.
 * Potted pieces, scores and the queen's state live in BoardScript, and its per-shot flags must
 * survive until the evaluation has read them.
 */
#include "app/carrom/game_manager_zudezev.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "app/carrom/board_pieces.h"
#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/striker_controller.h"
#include "app/ludo/game_manager.h"
#include "app/relay/relay_protocol.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"
#include "engine/prefs/prefs.h"
#include "engine/ui/camera.h"

namespace orvistar {

using engine::RigidbodyType2D;
using engine::Vector2;
using engine::Vector3;
using platform::RelayProps;
using platform::RelayValue;
using platform::RpcTarget;
namespace rpc = relay::rpc;

namespace {

// Holds the manager that Instance returns. Awake fills it, and OnDestroy empties it only while it
// still points to the same manager.
struct ControllerSlot {
    engine::Ref<GameManagerZudezev> instance;
};

std::optional<int> IntProp(const RelayProps& props, const char* key) {
    const RelayValue* v = platform::FindProp(props, key);
    if (!v) return std::nullopt;
    return relay::ToInt(*v);
}

}  // namespace

void GameManagerZudezev::SetShown(engine::GameObject* g, bool on) {
    // Skips the call when the state already matches, which matters because UpdateTurnUI comes
    // through here each frame.
    if (g && g->activeSelf() != on) g->SetActive(on);
}

GameManagerZudezev* GameManagerZudezev::Instance() {
    return engine::Runtime::Current().State<ControllerSlot>().instance.get();
}

void PagedText::Show() {
    // Pages count from 1, so page 1 shows pages[0]. A number outside the list leaves the old text
    // standing.
    if (text && currentPage >= 1 && currentPage <= static_cast<int>(pages.size()))
        text->SetText(pages[currentPage - 1]);
}

// ---- seat and colour rules ----

bool GameManagerZudezev::IsActorSeatOne(int actorNumber) const {
    // Seat numbers start at 0 for unassigned. The first test keeps an actor number of 0 from
    // matching an empty seat.
    return seatOneActor > 0 && seatOneActor == actorNumber;
}
bool GameManagerZudezev::IsLocalSeatOne() const { return IsActorSeatOne(carrom::LocalActor()); }
// Seat two looks at the board turned by half (see ApplyCamera), so its input is mirrored back into
// board coordinates: a slider at 1.5 means x -1.5.
float GameManagerZudezev::ConvertLocalSliderXToWorld(float rawX) const { return IsLocalSeatOne() ? rawX : -rawX; }
Vector2 GameManagerZudezev::ConvertLocalDragToWorld(Vector2 rawDrag) const {
    return IsLocalSeatOne() ? rawDrag : -rawDrag;
}
float GameManagerZudezev::GetStrikerYForActor(int actorNumber) const {
    // Anyone who is not seat one, the bot included, plays from the positive side.
    return IsActorSeatOne(actorNumber) ? -4.75f : 4.75f;
}

GameManagerZudezev::CoinType GameManagerZudezev::GetCoinTypeForActor(int actorNumber) const {
    if (matchType == MatchType::Bot && actorNumber == BOT_ACTOR) return player2Coin;
    return IsActorSeatOne(actorNumber) ? player1Coin : player2Coin;
}

std::string GameManagerZudezev::GetCoinTagForActor(int actorNumber) const {
    return GetCoinTypeForActor(actorNumber) == CoinType::White ? kWhiteTag : kBlackTag;
}

std::string GameManagerZudezev::GetOpponentCoinTagForActor(int actorNumber) const {
    return GetCoinTypeForActor(actorNumber) == CoinType::White ? kBlackTag : kWhiteTag;
}

bool GameManagerZudezev::IsTurnTimeValid() const { return turnEndNetworkTime - carrom::NetworkTime() > 0; }

bool GameManagerZudezev::AnyActiveWithTag(const std::string& tag) const {
    return engine::GameObject::FindWithTag(tag) != nullptr;
}

bool GameManagerZudezev::IsQueenOnBoard() const { return AnyActiveWithTag(kQueenTag); }

bool GameManagerZudezev::IsQueenCarryPendingForActor(int actorNumber) const {
    const auto& b = BoardScript::S();
    return b.queenNeedsCover && b.queenOwnerActor == actorNumber;
}

bool GameManagerZudezev::CanActorTryQueen(int actorNumber) const {
    // A queen can be taken only if no cover is owed by either seat and an own coin is still on the
    // board, since without one she could not be covered.
    return IsQueenOnBoard() && !BoardScript::S().queenNeedsCover && AnyActiveWithTag(GetCoinTagForActor(actorNumber));
}

// Returns a reference into BoardScript, so AddScoreForActor and DeductPoint change the stored
// score directly. Despite its name, scorePlayer belongs to seat one and not to the local player.
int& GameManagerZudezev::SeatScore(int actor) {
    auto& b = BoardScript::S();
    return IsActorSeatOne(actor) ? b.scorePlayer : b.scoreEnemy;
}

int GameManagerZudezev::LocalSeatScore() const {
    const auto& b = BoardScript::S();
    return IsLocalSeatOne() ? b.scorePlayer : b.scoreEnemy;
}

int GameManagerZudezev::OtherSeatScore() const {
    const auto& b = BoardScript::S();
    return IsLocalSeatOne() ? b.scoreEnemy : b.scorePlayer;
}

// ---- life ----

void GameManagerZudezev::Awake() {
    engine::Runtime::Current().State<ControllerSlot>().instance = this;
    RegisterCarromMatch(this, this);
    timerScript = GetComponent<TimerScript>();
    auto& gm = GameManager::Instance();
    if (PlayerName) PlayerName->SetText(gm.nameMy.value_or(""));
    if (OpponentName && !gm.opponentsNames.empty() && gm.opponentsNames[0])
        OpponentName->SetText(*gm.opponentsNames[0]);
    RefreshPlayerImages();
    if (FirstPlaceAmt) FirstPlaceAmt->SetText(std::to_string(gm.firstplaceprize));
    // On the first launch the timer stays stopped until NextPage closes the instructions. Later
    // launches find the stored 1 and start it at once.
    if (engine::Prefs::GetInt(FirstTimeLaunchKey, 0) == 0) {
        if (timerScript) timerScript->isTimerRunning = false;
        engine::Prefs::SetInt(FirstTimeLaunchKey, 1);
    } else if (timerScript) {
        timerScript->isTimerRunning = true;
    }
    instructionsText.Show();
}

void GameManagerZudezev::OnEnable() {
    carrom::Relay().AddCallbackTarget(this);
    callbacksAdded_ = true;
    engine::Ref<GameManagerZudezev> self(this);
    // The callback holds a checked reference, so a call that arrives after the manager is gone is
    // dropped.
    view_ = carrom::Relay().RegisterView(carrom::kControllerView, [self](const platform::RelayRpc& call) {
        if (self) self->HandleRpc(call);
    });
}

void GameManagerZudezev::OnDisable() {
    if (callbacksAdded_) carrom::Relay().RemoveCallbackTarget(this);
    callbacksAdded_ = false;
    view_.Reset();
}

void GameManagerZudezev::OnDestroy() {
    auto& slot = engine::Runtime::Current().State<ControllerSlot>();
    // Another manager may have taken the slot already, for example from a newly loaded scene; only
    // this manager's own entry may be cleared.
    if (slot.instance.get() == this) slot.instance.reset();
    UnregisterCarromMatch(this);
}

void GameManagerZudezev::Start() {
    engine::Time::SetTimeScale(1);
    StartCoroutine(RefreshAvatarsLater());
    // Has to come before the room state is read, or it would wipe the scores and pocketed pieces
    // just restored.
    BoardScript::ResetAll();
    const auto* room = carrom::Relay().CurrentRoom();
    ReadMatchType();
    // Needs the match type read above, because in a bot match the second seat goes to BOT_ACTOR.
    InitializeOrReadCarromSeats();
    // Both scores in the room mean that a match is already under way, so they are adopted.
    // Otherwise the master publishes its own fresh scores.
    if (room && platform::FindProp(room->customProperties, CarromScoreSeatOneKey) &&
        platform::FindProp(room->customProperties, CarromScoreSeatTwoKey))
        ApplyScoreState();
    else if (carrom::IsMaster())
        PublishScoreState();
    ApplyBoardState();
    ReadRoomPauseState();
    ConfigureStrikerObjects();
    ApplyPhysicsAuthority();
    ApplyCamera();
    if (carrom::IsMaster()) {
        // The two numbers sent with the assignment use 0 for White and 1 for Black, the coding
        // that SyncCoinAssignment reads.
        player1Coin = CoinType::White;
        player2Coin = CoinType::Black;
        carrom::Relay().Rpc(carrom::kControllerView, rpc::kSyncCoinAssignment, RpcTarget::Others,
                            {RelayValue(0), RelayValue(1)});
    }
    ApplyPlayerCoinUI();
    TryShowPersistedMatchResult();
    // If the room already holds a result, nothing below may run: no fee, no first turn and no
    // request for the board.
    if (gameOver) return;
    currentPlayerWinCoins = engine::Prefs::GetInt("WIN_COINS", 0);
    if (matchType == MatchType::Bot) ApplyCurrentBotDifficulty();
    // The master's first turn waits for its own entry fee (JoinFees).
    StartCoroutine(JoinFees());
    if (SnapshotAwaited()) StartCoroutine(RequestStateAfterSceneStart());
}

void GameManagerZudezev::StartFirstTurn() {
    // currentTurnActor is 0 until the first turn is set, so repeated calls, for instance after a
    // change of master, do not restart a match under way.
    if (carrom::IsMaster() && seatOneActor > 0 && currentTurnActor == 0 && !gameOver) SendSetTurn(seatOneActor);
}

engine::Routine GameManagerZudezev::RefreshAvatarsLater() {
    // Refreshes the pictures 0.2 seconds and again one second after the start, so an avatar set in
    // the meantime still appears.
    co_await engine::WaitForSeconds(0.2);
    RefreshPlayerImages();
    co_await engine::WaitForSeconds(0.8);
    RefreshPlayerImages();
}

// ---- seats, strikers, authority, camera, colours ----

void GameManagerZudezev::InitializeOrReadCarromSeats() {
    if (!carrom::InRoom()) return;
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room) return;
    auto one = IntProp(room->customProperties, CarromSeatOneKey);
    auto two = IntProp(room->customProperties, CarromSeatTwoKey);
    // Seats stored in the room win over a new assignment, so a rejoin or a change of master leaves
    // players where they were.
    if (one && two) {
        seatOneActor = *one;
        seatTwoActor = *two;
    } else {
        std::vector<int> actors;
        for (const auto& p : room->players) actors.push_back(p.actorNumber);
        if (actors.empty()) return;
        // The lowest actor number takes seat one: players 3 and 1 give seat one to 1 and seat two
        // to 3. Sorting lets each device reach the same result from the same player list, though
        // only the master writes it to the room.
        std::sort(actors.begin(), actors.end());
        seatOneActor = actors[0];
        if (matchType == MatchType::Bot)
            seatTwoActor = BOT_ACTOR;
        else
            seatTwoActor = actors.size() >= 2 ? actors[1] : 0;
        if (carrom::IsMaster())
            carrom::Relay().SetRoomProperties(
                {{CarromSeatOneKey, RelayValue(seatOneActor)}, {CarromSeatTwoKey, RelayValue(seatTwoActor)}});
    }
    // Colours follow the seats on every device, so a device that loads the
    // scene again without the master's assignment still knows them.
    if (seatOneActor > 0) {
        player1Coin = CoinType::White;
        player2Coin = CoinType::Black;
    }
}

void GameManagerZudezev::ConfigureStrikerObjects() {
    auto all = engine::FindObjectsOfType<StrikerController>(true);
    // Looks in the assigned player object first and only then takes the first controller found in
    // the scene. The search includes inactive objects, because a striker may be hidden at this
    // point.
    if (!striker && playerStriker) striker = playerStriker->GetComponentInChildren<StrikerController>(true);
    if (!striker && !all.empty()) {
        striker = all.front();
        engine::LogWarning("[CARROM STRIKER] Using the first StrikerController in the scene: " +
                           striker->gameObject()->name());
    }
    if (!striker) {
        engine::LogError("[CARROM STRIKER] No main StrikerController found.");
        return;
    }
    if (!playerStriker) playerStriker = striker->gameObject();
    playerStriker->SetActive(true);
    if (matchType == MatchType::Multiplayer) {
        // The two fields may name the same object, and hiding it would then take away the only
        // striker. In a bot match enemyStriker is left alone, since the bot needs it.
        if (enemyStriker && enemyStriker != playerStriker) enemyStriker->SetActive(false);
        for (auto* other : all)
            if (other != striker && other->gameObject()->activeSelf()) {
                engine::LogWarning("[CARROM STRIKER] One striker serves both seats; hiding " +
                                   other->gameObject()->name());
                other->gameObject()->SetActive(false);
            }
    }
    striker->gameObject()->SetActive(true);
}

// Gives the pieces to the physics engine on the master and makes them kinematic elsewhere, so that
// two simulations cannot drift apart. It runs again whenever the master may have changed.
void GameManagerZudezev::ApplyPhysicsAuthority() {
    const bool master = carrom::IsMaster();
    const auto type = master ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic;
    for (size_t i = 0; i < coinBodies.size(); ++i) {
        auto* rb = coinBodies[i];
        if (!rb) continue;
        rb->SetBodyType(type);
        rb->SetSimulated(true);
        if (gamePausedForReconnect || !master) {
            rb->SetVelocity({});
            rb->SetAngularVelocity(0);
        } else if (hasNetworkState && i < targetCoinVelocities.size()) {
            rb->SetVelocity(targetCoinVelocities[i]);
        }
        // Potted coins are inactive and are skipped, so their colliders are left as they are.
        if (rb->gameObject()->activeInHierarchy()) {
            for (auto* c : rb->gameObject()->GetComponentsInChildren<engine::Collider2D>(true)) c->SetEnabled(true);
            rb->WakeUp();
        }
    }
    if (striker && striker->rb) {
        auto* rb = striker->rb;
        rb->SetBodyType(type);
        rb->SetSimulated(true);
        if (gamePausedForReconnect || !master) {
            rb->SetVelocity({});
            rb->SetAngularVelocity(0);
        } else if (hasNetworkState) {
            rb->SetVelocity(targetStrikerVel);
        }
        rb->WakeUp();
    }
    // The synced velocities are used once. A later call on the same master must not push the
    // pieces with old values.
    if (master) hasNetworkState = false;
}

void GameManagerZudezev::ApplyCamera() {
    if (auto* cam = engine::Camera::main()) cam->transform()->SetRotation(IsLocalSeatOne() ? 0.0f : 180.0f);
}

void GameManagerZudezev::ApplyPlayerCoinUI() {
    CoinType mine = IsLocalSeatOne() ? player1Coin : player2Coin;
    CoinType theirs = IsLocalSeatOne() ? player2Coin : player1Coin;
    auto sprite = [&](CoinType t) { return t == CoinType::Black ? blackCoinSprite : whiteCoinSprite; };
    if (myPlayerCoinImage) myPlayerCoinImage->SetSprite(sprite(mine));
    if (opponentPlayerCoinImage) opponentPlayerCoinImage->SetSprite(sprite(theirs));
    if (scoreTextPlayer) scoreTextPlayer->SetText(std::to_string(LocalSeatScore()));
    if (scoreTextEnemy) scoreTextEnemy->SetText(std::to_string(OtherSeatScore()));
}

void GameManagerZudezev::SyncCoinAssignment(int p1, int p2) {
    // Any number other than 1 is taken as White.
    player1Coin = p1 == 1 ? CoinType::Black : CoinType::White;
    player2Coin = p2 == 1 ? CoinType::Black : CoinType::White;
    ApplyPlayerCoinUI();
}

void GameManagerZudezev::ApplyCurrentBotDifficulty() {
    if (matchType != MatchType::Bot) return;
    if (!botStriker) {
        engine::LogError("[CARROM BOT] No bot striker to set the difficulty of.");
        return;
    }
    // A negative count is raised to 0, which gives the Easy level.
    botStriker->SetDifficultyByWinCoins(std::max(0, currentPlayerWinCoins));
}

void GameManagerZudezev::RefreshPlayerImages() {
    auto& gm = GameManager::Instance();
    if (playerImg) {
        playerImg->gameObject()->SetActive(true);
        playerImg->color = engine::Color::white();
        if (gm.avatarMy) {
            playerImg->SetSprite(gm.avatarMy);
        } else {
            engine::LogWarning("[CARROM] No own avatar; showing the default.");
            playerImg->SetSprite(defaultAvatar);
        }
    } else {
        engine::LogError("[CARROM] playerImg is missing.");
    }
    if (EnemyImg) {
        EnemyImg->gameObject()->SetActive(true);
        EnemyImg->color = engine::Color::white();
        auto avatar = gm.opponentsAvatars.empty() ? nullptr : gm.opponentsAvatars[0];
        // An opponent avatar identical to the player's own counts as missing, so the same picture
        // does not stand on both sides.
        if (avatar && avatar != gm.avatarMy) {
            EnemyImg->SetSprite(avatar);
        } else {
            engine::LogWarning("[CARROM] No opponent avatar; showing the default.");
            EnemyImg->SetSprite(defaultAvatar);
        }
    } else {
        engine::LogError("[CARROM] EnemyImg is missing.");
    }
}

void GameManagerZudezev::PublishScoreState() {
    const auto& b = BoardScript::S();
    if (!carrom::IsMaster()) return;
    // The property stays in the room for a device that joins or reloads later, while the call
    // below reaches those already present.
    carrom::Relay().SetRoomProperties(
        {{CarromScoreSeatOneKey, RelayValue(b.scorePlayer)}, {CarromScoreSeatTwoKey, RelayValue(b.scoreEnemy)}});
    carrom::Relay().Rpc(carrom::kControllerView, rpc::kSyncScore, RpcTarget::Others,
                        {RelayValue(b.scorePlayer), RelayValue(b.scoreEnemy)});
}

void GameManagerZudezev::PublishBoardState() {
    if (!carrom::IsMaster()) return;
    // Pieces travel as indices into coinBodies, so the list must have the same order on each
    // device. A piece that is not in it becomes -1.
    auto indexOf = [&](const engine::GameObject* g) {
        for (size_t i = 0; i < coinBodies.size(); ++i)
            if (coinBodies[i] && coinBodies[i]->gameObject() == g) return static_cast<std::int32_t>(i);
        return std::int32_t{-1};
    };
    auto indices = [&](const std::vector<engine::Ref<engine::GameObject>>& list) {
        std::vector<std::int32_t> out;
        for (const auto& r : list)
            if (r) out.push_back(indexOf(r.get()));
        return out;
    };
    const auto& b = BoardScript::S();
    // Four numbers: cover owed, owing actor, queen covered, queen's index. For example, {1, 2, 0,
    // 5} says that actor 2 still has to cover the queen, who is coinBodies[5].
    std::vector<std::int32_t> queen{b.queenNeedsCover ? 1 : 0, b.queenOwnerActor, b.queenCoveredSuccessfully ? 1 : 0,
                                    b.queenObject ? indexOf(b.queenObject.get()) : -1};
    carrom::Relay().SetRoomProperties({{CarromQueenStateKey, RelayValue(queen)},
                                       {CarromSeatOnePocketedKey, RelayValue(indices(b.playerPocketedCoins))},
                                       {CarromSeatTwoPocketedKey, RelayValue(indices(b.enemyPocketedCoins))}});
}

void GameManagerZudezev::ApplyBoardState() {
    // The master is the writer; an echo of its own older state must not
    // overwrite what it has decided since.
    if (carrom::IsMaster()) return;
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room) return;
    auto piece = [&](std::int32_t i) -> engine::GameObject* {
        // Indices outside the list, -1 among them, and empty slots become null, so a message
        // cannot reach past the end of coinBodies.
        return i >= 0 && static_cast<size_t>(i) < coinBodies.size() && coinBodies[i] ? coinBodies[i]->gameObject()
                                                                                     : nullptr;
    };
    auto& b = BoardScript::S();
    const RelayValue* q = platform::FindProp(room->customProperties, CarromQueenStateKey);
    // A missing or shorter value leaves the present queen state unchanged.
    if (q && q->AsInts() && q->AsInts()->size() >= 4) {
        const auto& v = *q->AsInts();
        b.queenNeedsCover = v[0] != 0;
        b.queenOwnerActor = v[1];
        b.queenCoveredSuccessfully = v[2] != 0;
        b.queenObject = piece(v[3]);
    }
    auto list = [&](const char* key, std::vector<engine::Ref<engine::GameObject>>& out) {
        const RelayValue* v = platform::FindProp(room->customProperties, key);
        if (!v || !v->AsInts()) return;
        // The list is emptied only once a valid property has been found, so an absent key does not
        // erase what is known. Indices that lead to no piece are left out.
        out.clear();
        for (auto i : *v->AsInts())
            if (auto* g = piece(i)) out.emplace_back(g);
    };
    list(CarromSeatOnePocketedKey, b.playerPocketedCoins);
    list(CarromSeatTwoPocketedKey, b.enemyPocketedCoins);
}

void GameManagerZudezev::ApplyScoreState() {
    const auto* room = carrom::Relay().CurrentRoom();
    if (!room) return;
    auto& b = BoardScript::S();
    // A missing key keeps the current score, and a negative value is raised to 0.
    if (auto v = IntProp(room->customProperties, CarromScoreSeatOneKey)) b.scorePlayer = std::max(0, *v);
    if (auto v = IntProp(room->customProperties, CarromScoreSeatTwoKey)) b.scoreEnemy = std::max(0, *v);
    if (scoreTextPlayer) scoreTextPlayer->SetText(std::to_string(LocalSeatScore()));
    if (scoreTextEnemy) scoreTextEnemy->SetText(std::to_string(OtherSeatScore()));
}

// ---- turn cycle ----

void GameManagerZudezev::SendSetTurn(int actorNumber) {
    // The call goes to all devices including this one, so SetTurn normally runs through HandleRpc.
    // If the relay does not take the call, the turn is set locally and the match goes on here.
    if (!carrom::Relay().Rpc(carrom::kControllerView, rpc::kSetTurn, RpcTarget::All, {RelayValue(actorNumber)}))
        SetTurn(actorNumber);
}

void GameManagerZudezev::SetTurn(int actorNumber) {
    // Runs on each device for each turn, also when the same actor shoots again. It must therefore
    // clear all the flags that the last shot or the expired timer left behind.
    currentTurnActor = actorNumber;
    botPlaying = false;
    evaluatingTurn = false;
    const bool botTurn = matchType == MatchType::Bot && actorNumber == BOT_ACTOR;
    isPlayerTurn = !botTurn && actorNumber == carrom::LocalActor();
    // Stops a bot turn still in progress, so its coroutines cannot shoot into the player's turn.
    if (!botTurn && botStriker) botStriker->ResetAndHide();
    double length = maxTurnTime;
    // After a pause the turn gets what was left of it: with 12 seconds left, the deadline is 12
    // seconds from now. The stored value is then cleared, so the next turn has its full length.
    if (gamePausedForReconnect && pausedRemainingTurnTime > 0) {
        length = pausedRemainingTurnTime;
        pausedRemainingTurnTime = 0;
    }
    // The deadline is a point on the network clock and not a countdown, so frame rate does not
    // affect it.
    turnEndNetworkTime = carrom::NetworkTime() + length;
    shotTakenThisTurn = false;
    turnExpiredHandled = false;
    if (striker) {
        // In the bot's turn the shared striker is hidden, because the bot plays with its own.
        striker->gameObject()->SetActive(!botTurn);
        // The striker is placed on the baseline of the actor whose turn it is, then stopped below,
        // so no speed from the last shot is carried over.
        if (striker->rb) striker->rb->SetPosition({0, GetStrikerYForActor(actorNumber)});
        striker->ResetForTurn();
        if (auto* rb = striker->rb) {
            rb->SetVelocity({});
            rb->SetAngularVelocity(0);
            rb->SetBodyType(carrom::IsMaster() ? RigidbodyType2D::Dynamic : RigidbodyType2D::Kinematic);
            rb->SetSimulated(true);
        }
    }
    SetTurnControlsVisible(isPlayerTurn);
    // Centres the slider without raising its change event, so the reset is not mistaken for a drag
    // by the player.
    if (isPlayerTurn && slider) slider->SetValueWithoutNotify(0);
}

void GameManagerZudezev::SetTurnControlsVisible(bool visible) {
    if (slider) SetShown(slider->gameObject(), visible);
    SetShown(turnText, visible);
    SetShown(powerMeter, visible);
}

int GameManagerZudezev::GetNextPlayerActor() const {
    // Starts from the actor whose turn it is now. In multiplayer an empty second seat hands the
    // turn back to seat one, and with neither seat assigned it stays where it is.
    if (matchType == MatchType::Bot) return currentTurnActor == BOT_ACTOR ? seatOneActor : BOT_ACTOR;
    if (IsActorSeatOne(currentTurnActor) && seatTwoActor > 0) return seatTwoActor;
    if (seatOneActor > 0) return seatOneActor;
    return currentTurnActor;
}

int GameManagerZudezev::NextActorAfterShot(int actor) const {
    if (matchType == MatchType::Bot) return actor == BOT_ACTOR ? seatOneActor : BOT_ACTOR;
    int next = IsActorSeatOne(actor) ? seatTwoActor : seatOneActor;
    // A room of one keeps the turn where it is rather than giving it to no one.
    return next > 0 ? next : actor;
}

void GameManagerZudezev::MarkShotTakenImmediate() {
    // A second call for the same shot changes nothing.
    if (gameOver || shotTakenThisTurn) return;
    shotTakenThisTurn = true;
    // Marks the deadline as dealt with too, so UpdateTurnTimerUI cannot pass the turn while the
    // pieces are still moving.
    turnExpiredHandled = true;
    SetTurnControlsVisible(false);
    if (myTurnTimerImage) myTurnTimerImage->SetFillAmount(0);
    if (enemyTurnTimerImage) enemyTurnTimerImage->SetFillAmount(0);
}

void GameManagerZudezev::OnShotFinished() {
    if (!carrom::IsMaster() || gameOver) return;
    // A second evaluation of the same shot would score or punish it twice, so later reports are
    // dropped until the first is done.
    if (evaluatingTurn) {
        engine::LogWarning("[TURN EVAL] Already evaluating the shot of Actor=" + std::to_string(evaluatingActor));
        return;
    }
    // Set here as well, because a bot turn without a legal target comes here without any shot, and
    // the timer must not pass it too.
    shotTakenThisTurn = true;
    evaluatingTurn = true;
    evaluatingActor = currentTurnActor;
    StartCoroutine(EvaluateTurnAfterPhysics(currentTurnActor));
}

// Sets the next turn without evaluating anything. The bot uses it when it has no body to shoot
// with.
void GameManagerZudezev::OnBotTurnFinished(bool botScored) {
    if (!carrom::IsMaster()) return;
    botPlaying = false;
    SendSetTurn(botScored ? BOT_ACTOR : seatOneActor);
}

void GameManagerZudezev::HandleImmediateFoulTurnEnd() {
    if (!carrom::IsMaster() || gameOver) return;
    // The penalty comes before ResetBoardFlags, which publishes the pocketed lists; the other
    // device thus receives lists that already lack the returned coin.
    DeductPoint(currentTurnActor);
    ReturnPenaltyCoin(currentTurnActor);
    ResetBoardFlags();
    SendSetTurn(GetNextPlayerActor());
}

void GameManagerZudezev::AutoPassTurn() {
    if (gameOver || !carrom::IsMaster()) return;
    // A shot may have begun just before the deadline. Its evaluation will pick the next actor, so
    // passing here would move the turn on twice.
    if (shotTakenThisTurn || evaluatingTurn) {
        engine::Log("[TURN] Not passing: a shot is in progress.");
        return;
    }
    ResetBoardFlags();
    SendSetTurn(GetNextPlayerActor());
}

// ---- per frame ----

void GameManagerZudezev::Update() {
    if (!gamePausedForReconnect) UpdateTurnUI();
    UpdateRoomPauseCountdown();
    UpdateTurnTimerUI();
    UpdateBoardMirror();
    UpdateBotTurn();
}

void GameManagerZudezev::LateUpdate() {
    if (gameOver) return;
    if (scoreTextPlayer) scoreTextPlayer->SetText(std::to_string(LocalSeatScore()));
    if (scoreTextEnemy) scoreTextEnemy->SetText(std::to_string(OtherSeatScore()));
}

void GameManagerZudezev::UpdateTurnUI() {
    // Evaluated each frame, so the controls disappear as soon as any of these conditions changes,
    // whichever function changed it.
    SetTurnControlsVisible(isPlayerTurn && !gameOver && !shotTakenThisTurn && !evaluatingTurn);
}

void GameManagerZudezev::UpdateTurnTimerUI() {
    if (gameOver || gamePausedForReconnect) return;
    if (shotTakenThisTurn || evaluatingTurn) {
        if (myTurnTimerImage) myTurnTimerImage->SetFillAmount(0);
        if (enemyTurnTimerImage) enemyTurnTimerImage->SetFillAmount(0);
    } else {
        double now = carrom::NetworkTime();
        float remaining = static_cast<float>(std::max(0.0, turnEndNetworkTime - now));
        // The bar shows the remaining share of the turn and fades from green to red. With 5 of 20
        // seconds left it is a quarter full, with 0.75 red and 0.25 green.
        float f = maxTurnTime > 0 ? remaining / maxTurnTime : 0;
        float t = std::clamp(f, 0.0f, 1.0f);
        engine::Image* mine = isPlayerTurn ? myTurnTimerImage : enemyTurnTimerImage;
        engine::Image* other = isPlayerTurn ? enemyTurnTimerImage : myTurnTimerImage;
        if (mine) {
            mine->SetFillAmount(f);
            mine->color = {1 - t, t, 0, 1};
        }
        if (other) {
            other->SetFillAmount(0);
            other->color = {0, 1, 0, 1};
        }
    }
    if (carrom::IsMaster() && turnEndNetworkTime - carrom::NetworkTime() <= 0 && currentTurnActor != 0 &&
        !turnExpiredHandled && !shotTakenThisTurn && !evaluatingTurn) {
        // Set before passing, because the new turn may arrive by remote call some frames later and
        // the turn must not be passed again meanwhile. SetTurn clears it.
        turnExpiredHandled = true;
        AutoPassTurn();
    }
}

void GameManagerZudezev::UpdateBotTurn() {
    if (gameOver || gamePausedForReconnect || matchType != MatchType::Bot || !carrom::IsMaster()) return;
    if (evaluatingTurn || shotTakenThisTurn || currentTurnActor != BOT_ACTOR || botPlaying) return;
    // Guards against a second start while the bot thinks, since this runs each frame. SetTurn
    // clears it for the next turn.
    botPlaying = true;
    // The bot hides its object after each shot, and a coroutine needs an active one. Activation
    // has to precede PlayBotTurn for that reason.
    if (enemyStriker && !enemyStriker->activeSelf()) enemyStriker->SetActive(true);
    ApplyCurrentBotDifficulty();
    if (!botStriker) {
        engine::LogError("[CARROM BOT] No bot striker to play the bot's turn.");
        botPlaying = false;
        return;
    }
    botStriker->PlayBotTurn();
}

// ---- board sync ----

void GameManagerZudezev::FixedUpdate() {
    if (!carrom::IsMaster() || gameOver || quitResultMode || gamePausedForReconnect) return;
    syncTimer += static_cast<float>(engine::Time::fixedDeltaTime());
    // The small tolerance lets a sum of steps that rounds to just under the interval still count
    // as full.
    if (syncTimer + 1e-6f < kSyncInterval) return;
    // The remainder carries over, so the board goes out 20 times a second
    // whatever the fixed step.
    syncTimer = std::max(0.0f, syncTimer - kSyncInterval);
    SendBoardState();
}

void GameManagerZudezev::SendBoardState() {
    if (!striker || !striker->rb) return;
    std::vector<Vector2> positions, velocities;
    std::vector<bool> active;
    ReadCoinBodies(positions, velocities, active);
    carrom::Relay().Rpc(carrom::kControllerView, rpc::kSyncBoard, RpcTarget::Others,
                        {RelayValue(positions), RelayValue(velocities), RelayValue(active),
                         RelayValue(striker->rb->position()), RelayValue(striker->rb->velocity())});
}

void GameManagerZudezev::ReadCoinBodies(std::vector<Vector2>& positions, std::vector<Vector2>& velocities,
                                        std::vector<bool>& active) const {
    for (auto* rb : coinBodies) {
        // An empty slot still adds an entry to each of the three lists, so an index means the same
        // piece here and on the receiving device.
        positions.push_back(rb ? rb->position() : Vector2{});
        velocities.push_back(rb ? rb->velocity() : Vector2{});
        active.push_back(rb && rb->gameObject()->activeSelf());
    }
}

void GameManagerZudezev::ApplyBoardSync(const std::vector<Vector2>& positions, const std::vector<Vector2>& velocities,
                                        const std::vector<bool>& active, Vector2 strikerPos, Vector2 strikerVel) {
    // Stores the master's snapshot as targets; UpdateBoardMirror then moves the pieces towards
    // them over the following frames. Only appearing and disappearing is applied at once.
    if (carrom::IsMaster()) return;
    targetCoinPositions = positions;
    targetCoinVelocities = velocities;
    targetCoinActive = active;
    targetStrikerPos = strikerPos;
    targetStrikerVel = strikerVel;
    hasNetworkState = true;
    lastSyncTime = engine::Time::time();
    for (size_t i = 0; i < coinBodies.size() && i < active.size(); ++i) {
        auto* rb = coinBodies[i];
        if (!rb || rb->gameObject()->activeSelf() == active[i]) continue;
        rb->gameObject()->SetActive(active[i]);
        // Kept as the opposite of active, so a coin that returns to the board is no longer marked
        // as handled by a pocket.
        if (auto* coin = rb->GetComponent<Coin>()) coin->pocketHandled = !active[i];
    }
}

void GameManagerZudezev::UpdateBoardMirror() {
    if (carrom::IsMaster() || !hasNetworkState) return;
    float dt = static_cast<float>(engine::Time::deltaTime());
    // Pieces are projected forward from the last snapshot by at most 0.1 seconds. At speed 3 that
    // is 0.3 units, so a silent master does not send them off the board.
    float age = static_cast<float>(std::min(0.1, engine::Time::time() - lastSyncTime));
    // The share of the gap closed in one frame: about a third at 60 frames a second, and the whole
    // gap once a frame takes 0.05 seconds or longer.
    float k = std::min(1.0f, dt * 20);
    auto follow = [&](engine::Rigidbody2D* rb, Vector2 pos, Vector2 vel) {
        Vector2 target = pos + vel * age;
        Vector2 now = rb->position();
        // Small gaps are closed smoothly. Beyond 2 units the piece jumps, as when the striker
        // changes sides between turns, instead of gliding across the board.
        rb->SetPosition(Vector2::Distance(now, target) > 2.0f ? target : Vector2::Lerp(now, target, k));
        // Moved by position only: a kinematic body with a velocity would
        // drift through the walls between syncs.
        rb->SetVelocity({});
    };
    for (size_t i = 0; i < coinBodies.size() && i < targetCoinPositions.size(); ++i) {
        auto* rb = coinBodies[i];
        if (!rb || !rb->gameObject()->activeInHierarchy()) continue;
        follow(rb, targetCoinPositions[i], i < targetCoinVelocities.size() ? targetCoinVelocities[i] : Vector2{});
    }
    if (striker && striker->rb && striker->gameObject()->activeInHierarchy()) {
        // While the local player is placing the striker, snapshots that lag behind the drag would
        // pull it back, so mirroring is left out until the shot.
        bool placing = striker->IsLocalPlacementPredictionActive() && isPlayerTurn && !shotTakenThisTurn;
        if (!placing) follow(striker->rb, targetStrikerPos, targetStrikerVel);
    }
}

// ---- remote calls ----

void GameManagerZudezev::HandleRpc(const platform::RelayRpc& call) {
    const auto& a = call.args;
    auto intAt = [&](size_t i) -> std::optional<int> {
        // A missing argument gives no value, and the handlers below then leave the state alone.
        if (i >= a.size()) return std::nullopt;
        return relay::ToInt(a[i]);
    };
    // Only the master decides turns, colours, scores, the board and the end.
    if (call.method == rpc::kRequestState) {
        // Master: a rejoining player asks for the board; it goes to that player only.
        auto requester = intAt(0);
        if (!carrom::IsMaster() || !requester) return;
        const auto* room = carrom::Relay().CurrentRoom();
        // The actor named in the request must be the one who sent it and must still be in the
        // room. This check stands before the master test below, because such requests come from
        // other players.
        if (*requester != call.sender || !room || !room->Player(*requester)) {
            engine::LogWarning("[Carrom Reconnect] RequestState for Actor=" + std::to_string(*requester) +
                               " from Actor=" + std::to_string(call.sender) + " ignored.");
            return;
        }
        SendCurrentGameStateTo(*requester);
        return;
    }
    if (!carrom::FromMaster(call)) {
        engine::LogWarning("[CARROM] Ignored " + call.method + " from Actor=" + std::to_string(call.sender) +
                           ", who is not the master.");
        return;
    }
    if (call.method == rpc::kSetTurn) {
        if (auto actor = intAt(0)) SetTurn(*actor);
    } else if (call.method == rpc::kSyncCoinAssignment) {
        auto p1 = intAt(0), p2 = intAt(1);
        if (p1 && p2) SyncCoinAssignment(*p1, *p2);
    } else if (call.method == rpc::kSyncScore) {
        auto s1 = intAt(0), s2 = intAt(1);
        // The master's own scores are the source, so it does not take them back from a message.
        if (s1 && s2 && !carrom::IsMaster()) {
            BoardScript::S().scorePlayer = std::max(0, *s1);
            BoardScript::S().scoreEnemy = std::max(0, *s2);
            ApplyPlayerCoinUI();
        }
    } else if (call.method == rpc::kSyncBoard) {
        if (a.size() < 5) return;
        const auto* pos = a[0].AsVec2s();
        const auto* vel = a[1].AsVec2s();
        const auto* act = a[2].AsBools();
        const auto* sp = a[3].AsVec2();
        const auto* sv = a[4].AsVec2();
        // The snapshot is applied whole or not at all: a single part of the wrong type drops it,
        // so positions and activity cannot come from different moments.
        if (pos && vel && act && sp && sv) ApplyBoardSync(*pos, *vel, *act, *sp, *sv);
    } else if (call.method == rpc::kOnGameOverRPC) {
        OnGameOverRPC();
    }
}

// ---- shot evaluation ----

bool GameManagerZudezev::AllPiecesStopped() const {
    // The limit is a squared speed, so a piece counts as stopped at 0.05 or slower. Potted coins
    // are ignored. The bot's striker is not tested, since it has stopped and hidden itself before
    // it reports.
    for (auto* rb : coinBodies)
        if (rb && rb->gameObject()->activeInHierarchy() && rb->velocity().sqrMagnitude() > 0.0025f) return false;
    if (striker && striker->rb && striker->rb->velocity().sqrMagnitude() > 0.0025f) return false;
    return true;
}

int GameManagerZudezev::OwnCount(int actor) const {
    std::string own = GetCoinTagForActor(actor);
    int n = 0;
    // The comparison adds 1 for each potted piece with the actor's own tag and 0 for the others.
    for (const auto& d : BoardScript::S().coinsPottedThisTurn) n += d.tag == own;
    return n;
}

bool GameManagerZudezev::HasWrongCoinPottedThisTurn(int actor) const {
    std::string other = GetOpponentCoinTagForActor(actor);
    const auto& list = BoardScript::S().coinsPottedThisTurn;
    return std::any_of(list.begin(), list.end(), [&](const auto& d) { return d.tag == other; });
}

bool GameManagerZudezev::OwnCoinsCleared(int actor) const { return !AnyActiveWithTag(GetCoinTagForActor(actor)); }

bool GameManagerZudezev::IsQueenSecured() const {
    const auto& b = BoardScript::S();
    // Being off the board is not enough, because a queen still waiting for her cover is off it
    // too.
    return !IsQueenOnBoard() && !b.queenNeedsCover && b.queenCoveredSuccessfully;
}

engine::Routine GameManagerZudezev::EvaluateTurnAfterPhysics(int shotActor) {
    // The board always settles: damping stops every piece well within the
    // time-out, which only guards against a piece that never comes to rest.
    double waited = 0;
    while (!AllPiecesStopped()) {
        if (waited >= kSettleTimeout) {
            engine::LogWarning("[TURN EVAL] The board did not settle; stopping every piece.");
            for (auto* rb : coinBodies)
                if (rb) rb->SetVelocity({});
            if (striker && striker->rb) striker->rb->SetVelocity({});
            break;
        }
        co_await engine::NextFrame();
        waited += engine::Time::deltaTime();
    }
    // The match may have ended during the wait. The evaluation is then closed without scoring or
    // setting a turn.
    if (gameOver) {
        evaluatingTurn = false;
        evaluatingActor = INT_MIN;
        co_return;
    }
    auto& b = BoardScript::S();
    // Read into plain values first, because the branches below return pieces and clear the shot's
    // flags.
    const int own = OwnCount(shotActor);
    const bool queen = b.queenPottedThisTurn;
    const bool strikerFoul = b.strikerFoul;
    const bool wrong = HasWrongCoinPottedThisTurn(shotActor);
    // Has to come before any piece returns to the board, because the bot takes an inactive target
    // as potted.
    if (shotActor == BOT_ACTOR && botStriker) botStriker->ReportBotShotOutcome(own > 0 || queen, wrong || strikerFoul);
    std::ostringstream line;
    line << "[TURN EVAL] Actor=" << shotActor << " OwnCoins=" << own << " Queen=" << (queen ? "True" : "False")
         << " StrikerFoul=" << (strikerFoul ? "True" : "False") << " WrongCoin=" << (wrong ? "True" : "False");
    engine::Log(line.str());

    auto coverAndScore = [&] {
        // Scores the own coins and the queen's bonus together, so two coins give 2 plus
        // QUEEN_BONUS. The queen has to be marked as covered before TryFinishGameNow, which
        // otherwise would not accept her as secured.
        AddScoreForActor(shotActor, own + QUEEN_BONUS);
        b.queenNeedsCover = false;
        b.queenOwnerActor = -1;
        b.queenCoveredSuccessfully = true;
        if (!TryFinishGameNow(shotActor)) KeepTurn(shotActor);
    };
    if (strikerFoul || wrong) {
        // Fouls are tested first, so a foul cancels whatever else the shot potted, the queen
        // included.
        HandleTurnFoul(shotActor);
    } else if (queen) {
        // An own coin in the same shot covers the queen at once. Without one the actor owes a
        // cover and gets another shot for it.
        if (own > 0) {
            coverAndScore();
        } else {
            b.queenNeedsCover = true;
            b.queenOwnerActor = shotActor;
            KeepTurn(shotActor);
        }
    } else if (b.queenNeedsCover && b.queenOwnerActor == shotActor) {
        if (own > 0) {
            coverAndScore();
        } else {
            // The covering shot potted no own coin: the queen returns to the board, the debt is
            // cleared and the turn moves on.
            ReturnQueen();
            b.queenNeedsCover = false;
            b.queenOwnerActor = -1;
            b.queenCoveredSuccessfully = false;
            PassTurn(shotActor);
        }
    } else if (own == 0) {
        PassTurn(shotActor);
    } else if (IsQueenSecured() || !OwnCoinsCleared(shotActor)) {
        // Reached with own coins potted and either the queen secured or own coins still on the
        // board. The actor scores one point per coin and shoots again unless that ended the match.
        AddScoreForActor(shotActor, own);
        if (!TryFinishGameNow(shotActor)) KeepTurn(shotActor);
    } else {
        // The last own coins went in before the queen was secured: they come
        // back, every one of them, so none is lost without its points.
        ReturnLastOwnPottedCoins(shotActor);
        PassTurn(shotActor);
    }
}

void GameManagerZudezev::KeepTurn(int actor) {
    // Clears the shot's flags and publishes the board state before the turn is announced. The
    // evaluation is closed first too, with INT_MIN standing for no actor.
    ResetBoardFlags();
    evaluatingTurn = false;
    evaluatingActor = INT_MIN;
    SendSetTurn(actor);
}

void GameManagerZudezev::PassTurn(int actor) {
    ResetBoardFlags();
    evaluatingTurn = false;
    evaluatingActor = INT_MIN;
    // Works from the actor who shot and not from currentTurnActor, so the result follows the shot
    // that was judged.
    SendSetTurn(NextActorAfterShot(actor));
}

void GameManagerZudezev::HandleTurnFoul(int foulActor) {
    auto& b = BoardScript::S();
    std::ostringstream line;
    line << "[FOUL] Applying penalty. Actor=" << foulActor << " StrikerFoul=" << (b.strikerFoul ? "True" : "False")
         << " PottedCount=" << b.coinsPottedThisTurn.size();
    engine::Log(line.str());
    const bool queenThisShot = b.queenPottedThisTurn;
    // Loops over a copy, so returning a piece cannot disturb the loop by changing the original
    // list.
    auto potted = b.coinsPottedThisTurn;
    for (const auto& d : potted)
        if (d.coin) ReturnPiece(d.coin.get());
    // Comes on top of returning this shot's pieces. An actor with 3 points who pots an own coin
    // and the striker gets that coin put back, drops to 2 points and returns one coin from an
    // earlier shot as well.
    DeductPoint(foulActor);
    ReturnPenaltyCoin(foulActor);
    // The queen returns if she fell in this shot or if this actor still owed her a cover. A queen
    // already covered is not affected.
    if (queenThisShot || (b.queenNeedsCover && b.queenOwnerActor == foulActor)) {
        ReturnQueen();
        b.queenNeedsCover = false;
        b.queenOwnerActor = -1;
        b.queenCoveredSuccessfully = false;
    }
    PassTurn(foulActor);
}

Coin* GameManagerZudezev::CoinOf(engine::GameObject* piece) const {
    return piece ? piece->GetComponent<Coin>() : nullptr;
}

void GameManagerZudezev::ReturnPiece(engine::GameObject* piece) {
    auto& b = BoardScript::S();
    // The piece leaves both pocketed lists, so it cannot be chosen again as a penalty coin while
    // it is on the board.
    auto drop = [&](auto& list) { std::erase_if(list, [&](const auto& r) { return r.get() == piece; }); };
    drop(b.playerPocketedCoins);
    drop(b.enemyPocketedCoins);
    Coin* coin = CoinOf(piece);
    // The return spot is looked up separately for each piece, so several returned pieces can be
    // given different places.
    if (!coin || !coin->SendReactivate(FindQueenReturnPosition()))
        engine::LogError("[CARROM] " + piece->name() + " has no networked object; it stays off the board.");
}

void GameManagerZudezev::ReturnPenaltyCoin(int actor) {
    auto& b = BoardScript::S();
    auto& list = IsActorSeatOne(actor) ? b.playerPocketedCoins : b.enemyPocketedCoins;
    while (!list.empty() && !list.back()) list.pop_back();
    // With no pocketed coin left the foul costs only the point. References to objects that no
    // longer exist have been dropped above.
    if (list.empty()) return;
    engine::GameObject* coin = list.back().get();
    list.pop_back();
    ReturnPiece(coin);
}

void GameManagerZudezev::ReturnLastOwnPottedCoins(int actor) {
    std::string own = GetCoinTagForActor(actor);
    // Copied for the same reason as in HandleTurnFoul. The pieces return in reverse order of
    // potting.
    auto potted = BoardScript::S().coinsPottedThisTurn;
    for (auto it = potted.rbegin(); it != potted.rend(); ++it)
        if (it->coin && it->tag == own) ReturnPiece(it->coin.get());
}

Vector3 GameManagerZudezev::FindQueenReturnPosition() const {
    // Tries the centre first, then places above and below it in steps of 0.3, and takes the first
    // with no collider within 0.25. If the centre is taken, the next try is y 0.3 and then -0.3.
    // ReturnPiece uses this for ordinary coins too.
    static constexpr Vector2 kSpots[] = {{0, 0}, {0, 0.3f}, {0, -0.3f}, {0, 0.6f}, {0, -0.6f}, {0, 0.9f}, {0, -0.9f}};
    for (Vector2 s : kSpots)
        if (!engine::Physics2D::OverlapCircle(s, 0.25f)) return {s.x, s.y, 0};
    return {0, 1.2f, 0};
}

void GameManagerZudezev::ReturnQueen() {
    if (!carrom::IsMaster()) return;
    auto& b = BoardScript::S();
    if (b.queenObject) ReturnPiece(b.queenObject.get());
    // The reference is dropped after the return, so a second call does not bring the queen back
    // again.
    b.queenObject.reset();
    b.queenCoveredSuccessfully = false;
}

void GameManagerZudezev::ResetBoardFlags() {
    // The flags are cleared before publishing, so the room receives the state that the next turn
    // starts from.
    BoardScript::ClearShotFlags();
    PublishBoardState();
}

void GameManagerZudezev::AddScoreForActor(int actor, int points) {
    // Nothing is published when there is nothing to add.
    if (points <= 0) return;
    SeatScore(actor) += points;
    PublishScoreState();
}

void GameManagerZudezev::DeductPoint(int actor) {
    int& s = SeatScore(actor);
    // A score does not fall below 0, so a foul at 0 points leaves it there.
    s = std::max(0, s - 1);
    PublishScoreState();
}

bool GameManagerZudezev::CheckIfActorCompletedGame(int actor) {
    if (!carrom::IsMaster()) return false;
    const auto& b = BoardScript::S();
    // Reads the flags of the current shot, so it has to run before ResetBoardFlags clears them.
    // TryFinishGameNow keeps to that order.
    if (b.strikerFoul) {
        engine::Log("[GAME OVER CHECK] Striker foul this shot. Actor=" + std::to_string(actor));
        return false;
    }
    if (HasWrongCoinPottedThisTurn(actor)) {
        engine::Log("[GAME OVER CHECK] Opponent coin pocketed this shot. Actor=" + std::to_string(actor));
        return false;
    }
    if (!OwnCoinsCleared(actor)) return false;
    // Clearing the own coins wins only together with a secured queen.
    if (IsQueenSecured()) return true;
    engine::Log("[GAME OVER CHECK] Actor cleared coins, but queen is not secured. Actor=" + std::to_string(actor));
    return false;
}

bool GameManagerZudezev::TryFinishGameNow(int actor) {
    if (!CheckIfActorCompletedGame(actor)) return false;
    evaluatingTurn = false;
    evaluatingActor = INT_MIN;
    ResetBoardFlags();
    // As with SendSetTurn, the call reaches this device too, and the local call stands in when the
    // relay does not take it. Returning true tells the caller not to start another turn.
    if (!carrom::Relay().Rpc(carrom::kControllerView, rpc::kOnGameOverRPC, RpcTarget::All)) OnGameOverRPC();
    return true;
}

// ---- menus ----

void GameManagerZudezev::PauseGame() {
    isPaused = true;
    SetShown(pauseMenu, true);
    engine::Time::SetTimeScale(0);
}

void GameManagerZudezev::ResumeGame() {
    isPaused = false;
    SetShown(pauseMenu, false);
    engine::Time::SetTimeScale(1);
}

void GameManagerZudezev::LeaveMatchRoom() {
    // Leaving for good frees the seat at once: the other device becomes
    // master (when it was not) and its match goes on instead of freezing.
    engine::Prefs::SetInt(relay::pref::kInMatch, 0);
    engine::Prefs::SetInt(relay::pref::kReconnectRequested, 0);
    engine::Prefs::DeleteKey(relay::pref::kLastRoom);
    engine::Prefs::DeleteKey(relay::pref::kLastGameScene);
    engine::Prefs::Save();
    if (carrom::InRoom()) carrom::Relay().LeaveRoom(false);
}

void GameManagerZudezev::RestartGame() {
    // The time scale outlives the scene, and PauseGame may have left it at 0, which would freeze
    // the next scene.
    engine::Time::SetTimeScale(1);
    LeaveMatchRoom();
    engine::SceneManager::LoadScene("Home");
}

void GameManagerZudezev::QuitGame() {
    engine::Time::SetTimeScale(1);
    LeaveMatchRoom();
    engine::SceneManager::LoadScene("Home");
}

void GameManagerZudezev::NextPage() {
    ++instructionsText.currentPage;
    instructionsText.Show();
    // Reaching page 3 closes the instructions and starts the timer that Awake left stopped on a
    // first launch.
    if (instructionsText.currentPage >= 3) {
        engine::Time::SetTimeScale(1);
        if (timerScript) timerScript->isTimerRunning = true;
        SetShown(instructionsMenu, false);
    }
}

// ---- relay callbacks ----

void GameManagerZudezev::OnJoinedRoom() {
    // The order matters: seats depend on the match type, and camera and coin pictures depend on
    // the seats.
    ReadMatchType();
    InitializeOrReadCarromSeats();
    ApplyPhysicsAuthority();
    ApplyCamera();
    ApplyPlayerCoinUI();
    ApplyBoardState();
    TryShowPersistedMatchResult();
    if (gameOver || !SnapshotAwaited()) return;
    // A match against the bot has no other device to ask for the board, so it resumes from local
    // state; otherwise the board is requested from the master.
    if (IsSoloCarromBotMatch())
        ResumeSoloCarromBotMatchLocally("OnJoinedRoom");
    else
        StartCoroutine(RequestCarromSyncAfterJoin());
}

void GameManagerZudezev::OnMasterClientSwitched(const platform::RelayPlayer&) {
    // Read first, because ApplyPhysicsAuthority clears hasNetworkState on the new master.
    const bool wasMirroring = hasNetworkState;
    InitializeOrReadCarromSeats();
    ApplyPhysicsAuthority();
    ApplyCamera();
    if (!carrom::IsMaster() || gameOver || evaluatingTurn) return;
    // Changes nothing once a turn has been set. Before the entry fee is settled the first turn has
    // to wait.
    if (entryFeeSettled) StartFirstTurn();
    // The old master left mid-shot (this device shot, or the board it mirrored
    // was moving): this device judges the shot once the board it carries on
    // with comes to rest, so the turn cannot stall.
    bool moving = false;
    if (wasMirroring)
        for (auto v : targetCoinVelocities) moving = moving || v.sqrMagnitude() > 0.0025f;
    if (wasMirroring && targetStrikerVel.sqrMagnitude() > 0.0025f) moving = true;
    if (shotTakenThisTurn || moving) {
        // Sets the same flags that a normal shot and its report would set, so neither the timer
        // nor a second report can touch the turn while it is being judged.
        shotTakenThisTurn = true;
        turnExpiredHandled = true;
        evaluatingTurn = true;
        evaluatingActor = currentTurnActor;
        StartCoroutine(EvaluateTurnAfterPhysics(currentTurnActor));
    }
}

void GameManagerZudezev::OnRoomPropertiesUpdate(const RelayProps& changed) {
    // Only the groups with a changed key are read again. Seats come first, because the score texts
    // and coin pictures depend on which seat is local.
    if (platform::FindProp(changed, CarromSeatOneKey) || platform::FindProp(changed, CarromSeatTwoKey)) {
        InitializeOrReadCarromSeats();
        ApplyCamera();
        ApplyPlayerCoinUI();
    }
    if (platform::FindProp(changed, CarromScoreSeatOneKey) || platform::FindProp(changed, CarromScoreSeatTwoKey))
        ApplyScoreState();
    if (platform::FindProp(changed, CarromQueenStateKey) || platform::FindProp(changed, CarromSeatOnePocketedKey) ||
        platform::FindProp(changed, CarromSeatTwoPocketedKey))
        ApplyBoardState();
    if (platform::FindProp(changed, CarromPauseActiveKey) || platform::FindProp(changed, CarromPauseActorKey) ||
        platform::FindProp(changed, CarromPauseStartedAtKey))
        ReadRoomPauseState();
    // The result may arrive as a room property alone, for example when the game-over call was
    // missed, so it is looked for here too.
    if (platform::FindProp(changed, relay::room_key::kMatchEnded)) TryShowPersistedMatchResult();
}

}  // namespace orvistar
