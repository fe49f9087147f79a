/*
 * Runs the bot's side of a carrom turn as a chain of coroutines: think, settle on a shot, slide
 * the striker into place, shoot, and wait for the pieces to rest. PlayBotTurn opens the chain
 * under a fresh number in activeTurnId, and ResetAndHide cancels it by raising that number. The
 * coroutines only wait for the slide; FixedUpdate moves the striker. Once the shot is handed over,
 * the manager calls ReportBotShotOutcome, which compares the target coin with what AdoptProPlan
 * stored and updates the memory that the planner is given on the next Hard turn.
 */
#include "app/carrom/enemy_striker_controller.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <sstream>

#include "app/carrom/board_pieces.h"
#include "app/carrom/board_script.h"
#include "app/carrom/carrom_net.h"
#include "app/carrom/highlight_ring.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace orvistar {

using engine::GameObject;
using engine::RigidbodyType2D;
using engine::Vector2;
using engine::Vector3;

namespace {

// At Hard these bounds take the place of minForce and maxForce in RandomizeForce. PlanFallbackShot
// applies them on top of the general bounds, so a fallback force of 30 is cut to 24 there.
constexpr float kHardForceMin = 8, kHardForceMax = 24;

const char* Flag(bool on) { return on ? "True" : "False"; }

const char* Name(const GameObject* g) { return g ? g->name().c_str() : "null"; }

float SmoothStep(float t) { return t * t * (3 - 2 * t); }

// Positive degrees turn counter-clockwise: (1, 0) turned by 90 gives (0, 1). The length is kept,
// so a unit direction stays a unit direction and the impulse in Shoot depends on the force alone.
Vector2 Rotate(Vector2 v, float degrees) {
    const float a = degrees * std::numbers::pi_v<float> / 180;
    const float c = std::cos(a), s = std::sin(a);
    return {v.x * c - v.y * s, v.x * s + v.y * c};
}

}  // namespace

// ---- difficulty ----

void EnemyStrikerController::SetDifficultyByWinCoins(int winCoins) {
    engine::Log("[BOT AI] Setting difficulty by winCoins: " + std::to_string(winCoins));
    // These three are written on each call, whatever the level, so values set elsewhere do not
    // outlast it. The manager calls this again before each bot turn.
    forceMultiplier = 4.5f;
    minForce = 5;
    maxForce = 40;
    // Upper bounds are inclusive: 50 is still Easy, 51 and 100 are Medium, and 101 is Hard. Easy
    // and Medium each write their own aim fields, and CurrentAimSpread reads the pair that belongs
    // to the current level.
    if (winCoins <= 50) {
        difficulty = BotDifficulty::Easy;
        aimErrorEasy = 16;
        missChanceEasy = 0.38f;
        powerRandomness = 0.22f;
        minThinkTime = 1.8f;
        maxThinkTime = 3.8f;
        engine::Log("[BOT AI] Difficulty set: EASY | Range 0-50");
    } else if (winCoins <= 100) {
        difficulty = BotDifficulty::Medium;
        aimErrorMedium = 8;
        missChanceMedium = 0.18f;
        powerRandomness = 0.16f;
        minThinkTime = 1.3f;
        maxThinkTime = 3.0f;
        engine::Log("[BOT AI] Difficulty set: MEDIUM | Range 51-100");
    } else {
        difficulty = BotDifficulty::Hard;
        powerRandomness = 0.003f;
        minThinkTime = 0.08f;
        maxThinkTime = 0.18f;
        engine::Log("[BOT AI] Difficulty set: HARD/PRO | Range 101+");
    }
}

// Hard gets the zero spread. For the others a pending cover tightens both values: at Easy an error
// of 16 degrees becomes 8.8 and a miss chance of 0.38 becomes 0.133.
EnemyStrikerController::AimSpread EnemyStrikerController::CurrentAimSpread(bool coverPending) const {
    AimSpread a;
    if (Hard()) return a;
    const bool easy = difficulty == BotDifficulty::Easy;
    a.error = easy ? aimErrorEasy : aimErrorMedium;
    a.missChance = easy ? missChanceEasy : missChanceMedium;
    if (coverPending) {
        a.error *= 0.55f;
        a.missChance *= 0.35f;
    }
    return a;
}

float EnemyStrikerController::Uniform(float lo, float hi) {
    // An empty or reversed range yields lo, because the standard distribution requires lo not to
    // exceed hi. Written as a negation, the test also catches NaN bounds.
    if (!(hi > lo)) return lo;
    return std::uniform_real_distribution<float>(lo, hi)(random);
}

// Draws either a wide miss or an ordinary error, then turns the unit direction by that angle. With
// an error of 8, a wide miss lands 8 to 12.8 degrees off on a random side, while an ordinary shot
// stays within 8 degrees either way. Without a manager no cover counts as pending.
Vector2 EnemyStrikerController::ApplyAimError(Vector2 direction) {
    auto* gm = GameManagerZudezev::Instance();
    const AimSpread a = CurrentAimSpread(gm && gm->IsQueenCarryPendingForActor(botActor));
    float angle;
    if (Uniform(0, 1) < a.missChance) {
        angle = Uniform(a.error, 1.6f * a.error);
        if (!(Uniform(0, 1) > 0.5f)) angle = -angle;
    } else {
        angle = Uniform(-a.error, a.error);
    }
    return Rotate(direction.normalized(), angle);
}

// The clamp comes after the random factor, so a force near a bound can only vary inwards. At
// Medium, 40 with a spread of 0.16 ends between 33.6 and 40, since anything above is cut back.
float EnemyStrikerController::RandomizeForce(float force) {
    if (Hard()) return std::clamp(force * Uniform(0.997f, 1.003f), kHardForceMin, kHardForceMax);
    return std::clamp(force * Uniform(1 - powerRandomness, 1 + powerRandomness), minForce, maxForce);
}

// ---- life ----

void EnemyStrikerController::Awake() {
    rb = GetComponent<engine::Rigidbody2D>();
    strikerCollider = GetComponent<engine::Collider2D>();
    if (!spriteRenderer) spriteRenderer = GetComponent<WorldSprite>();
    // Taken before the ring is animated, so that this is its resting size and not a size from the
    // middle of a pulse.
    if (strikerHighlightRing) ringRestScale_ = strikerHighlightRing->localScale();
    IdleBody();
    // Leaves the object inactive with resultSubmitted set, so no turn number counts as current
    // until PlayBotTurn clears that flag.
    ResetAndHide();
}

void EnemyStrikerController::OnEnable() {
    // Activation comes before PlayBotTurn in the manager's bot step; a leftover true here would
    // make PlayBotTurn ignore the turn.
    isMoving = false;
    if (strikerHighlightRing) ringRestScale_ = carrom::RingRestScale(*strikerHighlightRing, ringRestScale_);
    ShowRing();
    // OnTriggerEnter2D hides the sprite when the striker is pocketed, so it has to be shown again
    // for the next turn.
    if (spriteRenderer) spriteRenderer->visible = true;
    Tint(true);
    RecomputeHome();
    IdleBody();
    StopBody();
    PutAt(homePosition);
}

void EnemyStrikerController::RecomputeHome() {
    homePosition = resetPoint ? Vector2(resetPoint->position()) : fallbackResetPosition;
}

// ---- the turn ----

void EnemyStrikerController::PlayBotTurn() {
    // isMoving is set when the coroutine starts and stays set until the turn is finished or reset,
    // or the object is enabled again. A second call in between therefore cannot start a rival
    // turn.
    if (isMoving) {
        engine::Log("[BOT] PlayBotTurn ignored because bot is already moving");
        return;
    }
    // Without a body there is nothing to shoot and nothing to evaluate. The shot flags are cleared
    // and the turn goes straight to the other seat through OnBotTurnFinished, bypassing
    // OnShotFinished.
    if (!rb) {
        engine::LogError("[BOT] The bot striker has no Rigidbody2D; its turn passes without a shot.");
        StopRoutines();
        HideRing();
        auto& b = BoardScript::S();
        b.coinPottedThisTurn = false;
        b.strikerFoul = false;
        b.queenPottedThisTurn = false;
        if (auto* gm = GameManagerZudezev::Instance())
            gm->OnBotTurnFinished(false);
        else
            engine::LogError("[BOT] GameManagerZudezev.Instance is null");
        gameObject()->SetActive(false);
        return;
    }
    // IsCurrent tests both the flag and the number, so both must be set before the coroutine
    // starts. StopRoutines also has to come first, because it would otherwise stop the new routine
    // and clear its handle.
    resultSubmitted = false;
    ++activeTurnId;
    ShowRing();
    StopRoutines();
    botRoutine = StartCoroutine(BotThinkMoveAndShoot(activeTurnId));
}

engine::Routine EnemyStrikerController::BotThinkMoveAndShoot(std::int32_t turn) {
    isMoving = true;
    ClearTracking();
    IdleBody();
    StopBody();
    PutAt(homePosition);
    co_await engine::WaitForSeconds(Hard() ? Uniform(0.08f, 0.18f) : Uniform(minThinkTime, maxThinkTime));
    // A wait gives control back to the engine, and ResetAndHide may run meanwhile. The turn is
    // therefore tested again before the bot goes on to act.
    if (!IsCurrent(turn)) {
        engine::Log("[BOT] Turn cancelled during thinking");
        co_return;
    }
    BotShot shot;
    shot.spot = {0, strikerY};
    shot.force = minForce;

    bool planned = false;
    if (Hard()) {
        co_await RunPlanner(turn);
        if (!IsCurrent(turn)) co_return;
        // When the search finds no plan, Hard falls through to the same fallback shot as the other
        // levels.
        if (planner.advancedPlanFound) {
            AdoptProPlan(shot);
            planned = true;
        }
    }
    // A false result means that PlanFallbackShot has already finished the turn, so only the exit
    // is left to do here.
    if (!planned && !PlanFallbackShot(shot, turn)) co_return;

    co_await MoveToShootPosition(shot.spot, moveToShotDuration);
    if (!IsCurrent(turn)) co_return;
    if (!Hard()) {
        co_await HumanStrikerAdjustment();
        if (!IsCurrent(turn)) co_return;
    }
    // The slide and the nudge decide where the striker really stands, so the direction is measured
    // from the body and not from the planned spot. The aim point stays as chosen, which makes the
    // bot correct for its own nudge.
    shot.spot = rb->position();
    HideRing();
    co_await engine::WaitForSeconds(Hard() ? Uniform(0.08f, 0.18f) : Uniform(0.2f, 0.6f));
    co_await engine::WaitForSeconds(afterPositionDelay);
    if (!IsCurrent(turn)) co_return;
    Vector2 direction = shot.aim - shot.spot;
    // The limit is a squared length, so it rejects aims closer than 0.1, where the direction would
    // mean little. Finishing through the evaluation instead of just returning keeps the turn from
    // hanging.
    if (direction.sqrMagnitude() < 0.01f) {
        engine::Log("[BOT] Invalid shot direction");
        FinishBotShotForEvaluation(turn);
        co_return;
    }
    direction = Hard() ? direction.normalized() : ApplyAimError(direction);
    const float force = RandomizeForce(shot.force);
    std::ostringstream line;
    if (Hard())
        line << "[BOT ADVANCED] Shooting | Type=" << shot.typeName << " | Target=" << Name(shot.target)
             << " | Pocket=" << shot.pocketName << " | Force=" << force << " | Confidence=" << shot.confidence
             << " | FollowThroughRisk=" << Flag(shot.followThrough) << " | Planned=" << Flag(planned);
    else
        line << "[BOT] Human-like shot | Target=" << Name(shot.target) << " | Force=" << force;
    engine::Log(line.str());
    if (!IsCurrent(turn)) {
        engine::Log("[BOT] Old bot turn cancelled before shoot");
        co_return;
    }
    Shoot(direction, force, turn);
}

// Copies the plan into the shot and also into the lastPro fields, which ReportBotShotOutcome reads
// after the board has settled. The plan must have a target; its pocket may be null and is then
// logged as None.
void EnemyStrikerController::AdoptProPlan(BotShot& shot) {
    const ProShotPlan& plan = planner.advancedBestPlan;
    shot.target = plan.target;
    shot.spot = plan.strikerPosition;
    shot.aim = plan.contactPoint;
    shot.force = plan.force;
    shot.typeName = ShotTypeName(plan.shotType);
    shot.pocketName = plan.pocket ? plan.pocket->name() : "None";
    shot.confidence = plan.confidence;
    shot.followThrough = plan.followThroughRisk;
    lastProPlanKey = plan.planKey;
    lastProShotType = plan.shotType;
    lastShotUsedProPlan = true;
    lastProTarget = plan.target;
    lastProPocket = plan.pocket;
    lastProStrikerX = shot.spot.x;
    // Read from the live coin before the shot. The outcome later measures the coin's movement from
    // this point.
    lastProTargetStartPosition = Vector2(plan.target->transform()->position());
    engine::Log("[BOT ADVANCED] Plan selected | " + DescribePlan(plan) +
                " | Failures=" + std::to_string(memory.FailureCount(plan.planKey)));
}

bool EnemyStrikerController::PlanFallbackShot(BotShot& shot, std::int32_t turn) {
    // Marks the shot as not coming from the planner, so ReportBotShotOutcome learns nothing from a
    // fallback shot.
    ClearTracking();
    shot.target = RuleAwareTarget();
    if (!shot.target) {
        engine::Log("[BOT] No legal target coin found");
        FinishBotShotForEvaluation(turn);
        return false;
    }
    shot.spot = BestBaselineSpot(shot.target);
    shot.aim = Vector2(shot.target->transform()->position());
    if ((shot.aim - shot.spot).sqrMagnitude() < 0.01f) {
        engine::Log("[BOT] Fallback target direction invalid");
        FinishBotShotForEvaluation(turn);
        return false;
    }
    // Force grows with distance: 6 units times 4.5 gives 27, which lies within 5 to 40. Hard then
    // cuts that to 24.
    shot.force = std::clamp(Vector2::Distance(shot.aim, shot.spot) * forceMultiplier, minForce, maxForce);
    if (Hard()) shot.force = std::clamp(shot.force, kHardForceMin, kHardForceMax);
    std::ostringstream line;
    line << "[BOT] Using fallback shot | Difficulty=" << DifficultyName(difficulty) << " | Target=" << Name(shot.target)
         << " | Position=" << PointText(shot.spot) << " | Force=" << shot.force;
    engine::Log(line.str());
    return true;
}

engine::Routine EnemyStrikerController::RunPlanner(std::int32_t turn) {
    auto* gm = GameManagerZudezev::Instance();
    PlannerInput in;
    if (gm)
        in.rules = PlannerRules{gm->GetCoinTagForActor(botActor), gm->IsQueenCarryPendingForActor(botActor),
                                gm->IsQueenOnBoard(), gm->CanActorTryQueen(botActor)};
    in.memory = &memory;
    in.strikerBody = rb;
    in.strikerCollider = strikerCollider;
    engine::Ref<EnemyStrikerController> self(this);
    // The planner can ask whether its turn still counts. The reference makes a destroyed
    // controller read as stale, so the callback does not touch a dead object.
    in.stale = [self, turn] { return !self || !self->IsCurrent(turn); };
    planner.settings.minX = minX;
    planner.settings.maxX = maxX;
    planner.settings.strikerY = strikerY;
    planner.settings.strikerCheckRadius = strikerCheckRadius;
    // The settings are filled in before Begin so that the search covers the same stretch of
    // baseline as the fallback. The loop below then spreads the search over frames instead of
    // blocking one.
    planner.Begin(std::move(in));
    while (planner.Step()) co_await engine::NextFrame();
}

// ---- fallback choices ----

GameObject* EnemyStrikerController::BestCoinWithTag(const std::string& tag) {
    // Picks the nearest coin with up to 0.6 of random extra cost, so near ties vary. Coins at 3.0
    // and 3.4 can each win, but one at 3.7 cannot beat one at 3.0. The result is null when no coin
    // carries the tag.
    const Vector2 from = rb ? rb->position() : Vector2{0, strikerY};
    GameObject* best = nullptr;
    float bestCost = 0;
    for (auto* g : GameObject::FindGameObjectsWithTag(tag)) {
        const float cost = Vector2::Distance(Vector2(g->transform()->position()), from) + Uniform(0, 0.6f);
        if (!best || cost < bestCost) {
            best = g;
            bestCost = cost;
        }
    }
    return best;
}

GameObject* EnemyStrikerController::RuleAwareTarget() {
    auto* gm = GameManagerZudezev::Instance();
    if (!gm) {
        engine::LogError("[BOT] GameManagerZudezev.Instance is null");
        return nullptr;
    }
    const std::string own = gm->GetCoinTagForActor(botActor);
    const bool cover = gm->IsQueenCarryPendingForActor(botActor);
    const bool queenOnBoard = gm->IsQueenOnBoard();
    const bool canTryQueen = gm->CanActorTryQueen(botActor);
    const size_t ownLeft = GameObject::FindGameObjectsWithTag(own).size();
    std::ostringstream line;
    line << "[BOT AI] ownCoin=" << own << " coverPending=" << Flag(cover) << " queenOnBoard=" << Flag(queenOnBoard)
         << " canTryQueen=" << Flag(canTryQueen) << " ownRemaining=" << ownLeft;
    engine::Log(line.str());
    // A pending cover outranks the other choices: only an own coin can cover the queen, and a miss
    // sends her back to the board.
    if (cover) {
        GameObject* coin = BestCoinWithTag(own);
        engine::Log(coin ? "[BOT AI] Queen cover pending. Targeting own coin for cover."
                         : "[BOT AI] Queen cover pending but no own coin was found.");
        return coin;
    }
    const bool queenAllowed = queenOnBoard && canTryQueen;
    // Potting the last own coin before the queen is secured makes the manager return it, so the
    // queen has to go first. If she is not found the result is null, and the caller ends the turn
    // without a shot.
    if (ownLeft == 1 && queenAllowed) {
        GameObject* queen = BestCoinWithTag(kQueenTag);
        engine::Log(queen ? "[BOT AI] One own coin remains. Queen selected as mandatory target."
                          : "[BOT AI] Queen should be mandatory, but no active Queen object was found.");
        return queen;
    }
    if (queenAllowed) {
        // With several own coins left the queen is optional, and stronger levels try for her more
        // often. A failed draw, or no queen found, falls through to an own coin.
        const float chance = difficulty == BotDifficulty::Easy     ? 0.2f
                             : difficulty == BotDifficulty::Medium ? 0.35f
                                                                   : 0.55f;
        if (Uniform(0, 1) < chance)
            if (GameObject* queen = BestCoinWithTag(kQueenTag)) {
                engine::Log("[BOT AI] Choosing queen during normal play.");
                return queen;
            }
    }
    GameObject* coin = BestCoinWithTag(own);
    if (coin)
        engine::Log("[BOT AI] Targeting own coin: " + own);
    else
        engine::Log("[BOT AI] No legal own target found. Bot will miss/pass.");
    return coin;
}

bool EnemyStrikerController::CheckPlacement(Vector2 position) const {
    return StrikerPlacementClear(position, strikerCheckRadius, rb);
}

Vector2 EnemyStrikerController::BestBaselineSpot(GameObject* target) {
    const float targetX = target->transform()->position().x;
    bool found = false;
    Vector2 best;
    float bestCost = 0;
    // Each x is computed from the index, so rounding errors do not pile up. With the range -3.8 to
    // 3.8 this tries 43 spots, the last at 3.76.
    for (int i = 0;; ++i) {
        const float x = minX + static_cast<float>(i) * 0.18f;
        if (x > maxX) break;
        const Vector2 spot{x, strikerY};
        if (!CheckPlacement(spot)) continue;
        // Spots within 0.25 of either end cost 1.5 more. For a coin at x 3.7, the spot at 3.76
        // costs 1.56 and the one at 3.4 only 0.3, before the random part of up to 0.35, so the
        // inner spot wins.
        const bool nearEnd = std::fabs(x - minX) <= 0.25f || std::fabs(x - maxX) <= 0.25f;
        const float cost = std::fabs(x - targetX) + (nearEnd ? 1.5f : 0) + Uniform(0, 0.35f);
        if (!found || cost < bestCost) {
            found = true;
            best = spot;
            bestCost = cost;
        }
    }
    if (!found) {
        engine::Log("[BOT] No clean striker position found. Using fallback center.");
        return {0, strikerY};
    }
    engine::Log("[BOT] Best shoot position found: " + PointText(best));
    return best;
}

// ---- moving the striker ----

engine::Routine EnemyStrikerController::MoveToShootPosition(Vector2 target, float duration) {
    // Kinematic and trigger mode let the striker pass over coins without pushing them. FixedUpdate
    // carries out the slide described by slide_ and clears its active flag on arrival, which lets
    // this wait end.
    PositioningBody();
    slide_ = Slide{true, rb->position(), target, 0, duration};
    auto arrived = [this] { return !slide_.active; };
    co_await engine::WaitUntil(arrived);
}

engine::Routine EnemyStrikerController::HumanStrikerAdjustment() {
    const Vector2 now = rb->position();
    // The nudge is at most 0.25 to either side and stays within the baseline. If the new place is
    // taken, the striker keeps the spot it already has.
    const Vector2 to{std::clamp(now.x + Uniform(-0.25f, 0.25f), minX, maxX), strikerY};
    if (!CheckPlacement(to)) co_return;
    co_await MoveToShootPosition(to, strikerAdjustTime);
}

void EnemyStrikerController::FixedUpdate() {
    if (!slide_.active || !rb) return;
    slide_.elapsed += static_cast<float>(engine::Time::fixedDeltaTime());
    // A duration of zero or less counts as complete at once, which also avoids dividing by zero.
    const float t = slide_.duration > 0 ? std::clamp(slide_.elapsed / slide_.duration, 0.0f, 1.0f) : 1.0f;
    const Vector2 at = slide_.start + (slide_.target - slide_.start) * SmoothStep(t);
    rb->SetPosition(at);
    ringMovingTimer_ = highlightMoveHoldTime;
    // The striker is tinted by whether the place it is passing over is free, so it can change
    // colour during the slide.
    Tint(CheckPlacement(at));
    // PutAt lands body and transform on the exact target before the flag is cleared, so the
    // waiting coroutine reads the final position.
    if (slide_.elapsed >= slide_.duration) {
        PutAt(slide_.target);
        slide_.active = false;
    }
}

// ---- the shot ----

void EnemyStrikerController::Shoot(Vector2 direction, float force, std::int32_t turn) {
    if (!IsCurrent(turn)) return;
    HideRing();
    // The body has to be dynamic before the impulse, because a kinematic body does not react to
    // one. Clearing the velocity first makes the shot depend only on this impulse.
    ShotBody();
    StopBody();
    rb->WakeUp();
    rb->AddImpulse(direction * force);
    // From here the shot is under way: the turn must not be passed over it.
    if (auto* gm = GameManagerZudezev::Instance()) gm->MarkShotTakenImmediate();
    if (shotRoutine) StopCoroutine(shotRoutine);
    shotRoutine = StartCoroutine(WaitForStopOrTimeout(turn));
}

// Takes the squared speed, which saves a square root for each coin. Only coins and queen are
// checked here; WaitForStopOrTimeout tests the striker itself.
bool EnemyStrikerController::BoardStill(float threshold) const {
    for (const char* tag : {kWhiteTag, kBlackTag, kQueenTag})
        for (auto* g : GameObject::FindGameObjectsWithTag(tag))
            if (auto* body = g->GetComponent<engine::Rigidbody2D>())
                if (body->velocity().sqrMagnitude() > threshold) return false;
    return true;
}

engine::Routine EnemyStrikerController::WaitForStopOrTimeout(std::int32_t turn) {
    float elapsed = 0;
    const float threshold = stopSpeed * stopSpeed;
    while (elapsed < maxShotTime) {
        if (!IsCurrent(turn)) co_return;
        elapsed += static_cast<float>(engine::Time::deltaTime());
        // Past the minimum time the striker loses 1.5 percent of its speed each frame on top of
        // the physics damping; sixty such frames leave about 40 percent.
        if (elapsed > minMoveTime) {
            rb->SetVelocity(rb->velocity() * 0.985f);
            rb->SetAngularVelocity(rb->angularVelocity() * 0.985f);
        }
        // The minimum time keeps a shot from counting as finished before it has got going. If
        // maxShotTime runs out first, the loop just ends, and the manager's evaluation still waits
        // for the remaining pieces.
        if (BoardStill(threshold) && rb->velocity().sqrMagnitude() <= threshold && elapsed >= minMoveTime) break;
        co_await engine::NextFrame();
    }
    if (!IsCurrent(turn)) co_return;
    engine::Log("[BOT] Bot shot finished → sending to GameManager rule evaluation");
    FinishBotShotForEvaluation(turn);
}

void EnemyStrikerController::FinishBotShotForEvaluation(std::int32_t turn) {
    if (!IsCurrent(turn)) return;
    // Set before anything else, so a second call for the same turn stops at the check above and
    // the shot is handed over once. The lastPro fields are left alone, because the evaluation
    // still needs them.
    resultSubmitted = true;
    isMoving = false;
    StopRoutines();
    StopBody();
    PutAt(homePosition);
    HideRing();
    gameObject()->SetActive(false);
    // The manager is told last, when the bot is already stopped, at home and hidden, because its
    // evaluation may move on to another turn.
    if (auto* gm = GameManagerZudezev::Instance())
        gm->OnShotFinished();
    else
        engine::LogError("[BOT] GameManagerZudezev.Instance is null");
}

void EnemyStrikerController::OnTriggerEnter2D(engine::Collider2D* other) {
    if (!other || !other->gameObject()->CompareTag(kPocketTag)) return;
    // While sliding, the striker is itself a trigger and may touch a pocket without any foul. Only
    // contact during a running shot counts, and only on the master.
    if (!carrom::IsMaster() || !botShotInProgress) return;
    engine::Log("[BOT FOUL] Bot striker pocketed");
    // The foul is only noted here. The shot runs on until the coins rest, and the manager applies
    // the penalty when it evaluates the turn.
    BoardScript::S().strikerFoul = true;
    StopBody();
    HideRing();
    if (spriteRenderer) spriteRenderer->visible = false;
    // Out of the simulation, so a coin rolling into the same pocket meets
    // nothing there while the shot runs on.
    if (rb) rb->SetSimulated(false);
}

// ---- cancel ----

void EnemyStrikerController::ResetAndHide() {
    // Cancels whatever the bot is doing without reporting to the manager. SetTurn calls this for
    // each turn that is not the bot's, so it has to work when nothing is running too.
    isMoving = false;
    resultSubmitted = true;
    ++activeTurnId;
    StopRoutines();
    StopBody();
    // An abandoned plan must not be judged by the outcome of a later shot.
    ClearTracking();
    RecomputeHome();
    PutAt(homePosition);
    Tint(true);
    HideRing();
    gameObject()->SetActive(false);
}

void EnemyStrikerController::StopRoutines() {
    if (botRoutine) StopCoroutine(botRoutine);
    if (shotRoutine) StopCoroutine(shotRoutine);
    botRoutine = {};
    shotRoutine = {};
    // Neither the planner's search state nor the slide ends with its coroutine. If active stayed
    // set, FixedUpdate would go on moving the striker after a cancel.
    planner.Cancel();
    slide_.active = false;
}

void EnemyStrikerController::ClearTracking() {
    lastShotUsedProPlan = false;
    lastProTarget.reset();
    lastProPocket.reset();
    lastProStrikerX = 0;
    lastProShotType = AdvancedShotType::DirectPocket;
    lastProPlanKey.clear();
}

// ---- learning ----

void EnemyStrikerController::ReportBotShotOutcome(bool legalCoinPotted, bool foul) {
    if (!lastShotUsedProPlan) {
        lastProPlanKey.clear();
        return;
    }
    // The coin object can be gone by now; with nothing to measure, the shot teaches neither
    // success nor failure.
    if (!lastProTarget) {
        engine::Log("[BOT LEARN] Intended target reference missing");
        ClearTracking();
        return;
    }
    GameObject* target = lastProTarget.get();
    GameObject* pocket = lastProPocket.get();
    const bool release = lastProShotType == AdvancedShotType::ReleaseFromWall;
    // The manager reports before it returns any piece to the board, so an inactive target here
    // means that it was potted.
    const bool potted = !target->activeInHierarchy();
    const Vector2 now = Vector2(target->transform()->position());
    const float movement = Vector2::Distance(lastProTargetStartPosition, now);
    const char* type = ShotTypeName(lastProShotType);
    std::ostringstream line;
    line << "[BOT LEARN] Shot outcome | Type=" << type << " | Target=" << target->name()
         << " | Start=" << PointText(lastProTargetStartPosition) << " | Final=" << PointText(now)
         << " | Movement=" << movement << " | TargetPotted=" << Flag(potted)
         << " | LegalCoinPotted=" << Flag(legalCoinPotted) << " | Foul=" << Flag(foul);
    engine::Log(line.str());
    // A wall release is judged by distance, the other types by potting, and a foul spoils both.
    // Without a foul, a coin moved by 0.4 is a success for a release (limit 0.35) but a failure
    // for a direct shot.
    const bool success = release ? !foul && movement >= wallReleaseSuccessDistance : potted && !foul;
    if (success) {
        engine::Log(std::string("[BOT LEARN] Plan succeeded | Type=") + type + " | Target=" + target->name());
        memory.ForgetStuckPositions(target, pocket);
        memory.ClearFailures(lastProPlanKey);
    } else {
        // A coin that moved less than 0.08 without a foul is remembered as stuck for this striker
        // position. The plan's failure is counted below as well, so one shot can update both
        // memories.
        if (!foul && movement < stuckCoinMovementThreshold) {
            std::ostringstream stuck;
            stuck << "[BOT STUCK] Intended coin did not move enough | Type=" << type << " | Target=" << target->name()
                  << " | Movement=" << movement << " | StrikerX=" << lastProStrikerX;
            engine::Log(stuck.str());
            memory.RememberStuckPosition(target, pocket, lastProStrikerX);
        }
        if (!lastProPlanKey.empty()) {
            const std::int32_t count = memory.RecordFailure(lastProPlanKey, foul);
            engine::Log(std::string("[BOT LEARN] Plan failed | Type=") + type + " | Key=" + lastProPlanKey +
                        " | FailureCount=" + std::to_string(count));
        }
    }
    ClearTracking();
}

// ---- body modes, ring and tint ----

void EnemyStrikerController::StopBody() {
    if (!rb) return;
    rb->SetVelocity({});
    rb->SetAngularVelocity(0);
}

void EnemyStrikerController::PutAt(Vector2 position) {
    if (rb) rb->SetPosition(position);
    // The transform is set as well as the body, so the position also holds without a body. The z
    // value is kept, which leaves the drawing depth unchanged.
    transform()->SetPosition({position.x, position.y, transform()->position().z});
}

void EnemyStrikerController::PositioningBody() {
    if (rb) {
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        // Switches simulation back on after OnTriggerEnter2D has taken a pocketed striker out of
        // it.
        rb->SetSimulated(true);
        StopBody();
    }
    if (strikerCollider) strikerCollider->SetTrigger(true);
    botShotInProgress = false;
}

void EnemyStrikerController::IdleBody() {
    PositioningBody();
    if (rb) rb->SetBullet(true);
}

// The counterpart of PositioningBody: the striker becomes solid and dynamic so that it strikes
// coins. Bullet mode asks for continuous collision checks, which keep a fast body from skipping
// through others between steps. Setting botShotInProgress arms the pocket foul.
void EnemyStrikerController::ShotBody() {
    if (strikerCollider) strikerCollider->SetTrigger(false);
    if (rb) {
        rb->SetBodyType(RigidbodyType2D::Dynamic);
        rb->SetSimulated(true);
        StopBody();
        rb->SetBullet(true);
    }
    botShotInProgress = true;
    Tint(true);
}

void EnemyStrikerController::Tint(bool valid) {
    if (spriteRenderer) spriteRenderer->color = valid ? validColor : invalidColor;
}

void EnemyStrikerController::ShowRing() {
    ringMovingTimer_ = 0;
    carrom::ShowRing(strikerHighlightRing, ringRestScale_);
}

void EnemyStrikerController::HideRing() {
    if (strikerHighlightRing) strikerHighlightRing->gameObject()->SetActive(false);
}

void EnemyStrikerController::Update() {
    carrom::AnimateRing(strikerHighlightRing, ringRestScale_, ringMovingTimer_,
                        {highlightRotationSpeed, highlightShrinkAmount, highlightScaleSmoothSpeed},
                        static_cast<float>(engine::Time::deltaTime()));
}

}  // namespace orvistar
