#pragma once
// The bot's own striker, on the master only and not networked. Each bot
// turn thinks for a while, picks a target and a baseline spot (at Hard
// through the shot planner first), slides there, nudges like a hand would
// (below Hard), aims with a human-like error, shoots and waits until the
// board is still or a time limit passes, then hands the shot to the
// controller's evaluation. The evaluation reports the outcome back, and the
// bot remembers plans that failed and spots from which a coin did not move.
//
// Every step of a turn checks that its turn number is still current and the
// turn not yet handed over, so a cancelled or superseded turn never acts.
// Main thread only.
#include <cstdint>
#include <random>
#include <string>

#include "app/carrom/board_view.h"
#include "app/carrom/bot_shot_memory.h"
#include "app/carrom/bot_shot_planner.h"
#include "app/carrom/game_manager_zudezev.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/physics2d/physics2d.h"

namespace orvistar {

class EnemyStrikerController : public engine::Component, public engine::PhysicsReceiver2D, public BotStrikerPort {
public:
    BotDifficulty difficulty = BotDifficulty::Medium;
    float aimErrorEasy = 16, aimErrorMedium = 8;
    float missChanceEasy = 0.38f, missChanceMedium = 0.18f;
    float powerRandomness = 0.16f;
    float strikerAdjustTime = 0.35f;
    engine::Color validColor{1, 1, 1, 1};
    engine::Color invalidColor{1, 1, 1, 0.35f};
    engine::Transform* strikerHighlightRing = nullptr;
    float highlightRotationSpeed = 100, highlightShrinkAmount = 0.2f, highlightScaleSmoothSpeed = 12,
          highlightMoveHoldTime = 0.12f;
    engine::Rigidbody2D* rb = nullptr;
    WorldSprite* spriteRenderer = nullptr;
    engine::Collider2D* strikerCollider = nullptr;
    bool botShotInProgress = false;
    engine::Coroutine botRoutine, shotRoutine;
    std::int32_t activeTurnId = 0;
    bool resultSubmitted = false;
    engine::Transform* resetPoint = nullptr;
    engine::Vector2 fallbackResetPosition{0, 3.9f};
    float minX = -3.8f, maxX = 3.8f, strikerY = 3.9f;
    float moveToShotDuration = 0.45f;
    float minForce = 5, maxForce = 40, forceMultiplier = 4.5f;
    float stuckCoinMovementThreshold = 0.08f;
    // stuckRetryMinimumXDistance, maxRememberedStuckPositions,
    // stuckShotPositions and failedProPlans, for the whole match.
    BotShotMemory memory;
    engine::Ref<engine::GameObject> lastProTarget, lastProPocket;
    engine::Vector2 lastProTargetStartPosition;
    float lastProStrikerX = 0;
    bool lastShotUsedProPlan = false;
    AdvancedShotType lastProShotType = AdvancedShotType::DirectPocket;
    std::string lastProPlanKey;
    float wallReleaseSuccessDistance = 0.35f;
    float minThinkTime = 1.3f, maxThinkTime = 3.0f;
    float afterPositionDelay = 0.25f;
    float minMoveTime = 1.2f, maxShotTime = 5, stopSpeed = 0.08f;
    bool isMoving = false;
    engine::Vector2 homePosition;
    float strikerCheckRadius = 0.34f;
    // The Hard level's search (its settings: rejectPlanAfterFailures,
    // failedPlanPenalty and the other planner fields).
    BotShotPlanner planner;
    // The seat whose coins the bot plays; the bot's own seat in a match.
    int botActor = GameManagerZudezev::BOT_ACTOR;
    std::mt19937 random{std::random_device{}()};

    // ---- the controller's calls ----
    void SetDifficultyByWinCoins(int winCoins) override;
    void PlayBotTurn() override;
    void ResetAndHide() override;
    void ReportBotShotOutcome(bool legalCoinPotted, bool foul) override;

    // ---- the human-like errors (below Hard) ----
    // The aim spread in degrees and the chance of a wide miss at the current
    // level, smaller while the bot owes the queen a cover.
    struct AimSpread {
        float error = 0;
        float missChance = 0;
    };
    AimSpread CurrentAimSpread(bool coverPending) const;
    // The direction turned by the level's aim error.
    engine::Vector2 ApplyAimError(engine::Vector2 direction);
    // The shot force with the level's spread, within the level's bounds.
    float RandomizeForce(float force);

    // ---- choices of the fallback shot ----
    engine::GameObject* RuleAwareTarget();
    engine::Vector2 BestBaselineSpot(engine::GameObject* target);
    bool CheckPlacement(engine::Vector2 position) const;

    void Awake() override;
    void OnEnable() override;
    void Update() override;
    void FixedUpdate() override;
    void OnTriggerEnter2D(engine::Collider2D* other) override;

private:
    // The shot the bot settled on, and what its log lines say of it.
    struct BotShot {
        engine::GameObject* target = nullptr;
        engine::Vector2 spot, aim;
        float force = 0;
        std::string typeName = "Fallback", pocketName = "None";
        float confidence = 0;
        bool followThrough = false;
    };
    engine::Routine BotThinkMoveAndShoot(std::int32_t turn);
    // Takes the planner's best plan, remembering it for the shot's outcome.
    void AdoptProPlan(BotShot& shot);
    // The rule-aware target from the baseline; false, the turn finished, when
    // there is no legal target or no direction to it.
    bool PlanFallbackShot(BotShot& shot, std::int32_t turn);
    engine::Routine RunPlanner(std::int32_t turn);
    engine::Routine MoveToShootPosition(engine::Vector2 target, float duration);
    engine::Routine HumanStrikerAdjustment();
    engine::Routine WaitForStopOrTimeout(std::int32_t turn);
    void Shoot(engine::Vector2 direction, float force, std::int32_t turn);
    void FinishBotShotForEvaluation(std::int32_t turn);
    bool IsCurrent(std::int32_t turn) const { return turn == activeTurnId && !resultSubmitted; }
    bool Hard() const { return difficulty == BotDifficulty::Hard; }
    float Uniform(float lo, float hi);
    engine::GameObject* BestCoinWithTag(const std::string& tag);
    bool BoardStill(float threshold) const;
    void ClearTracking();
    void StopRoutines();
    void StopBody();
    void PutAt(engine::Vector2 position);
    void IdleBody();
    void PositioningBody();
    void ShotBody();
    void ShowRing();
    void HideRing();
    void Tint(bool valid);
    void RecomputeHome();

    struct Slide {
        bool active = false;
        engine::Vector2 start, target;
        float elapsed = 0, duration = 0;
    };
    Slide slide_;
    engine::Vector3 ringRestScale_{1, 1, 1};
    float ringMovingTimer_ = 0;
};

}  // namespace orvistar
