#pragma once
// The hard bot's shot search against the board at rest: direct shots into a
// pocket, bank shots off one wall, and (only when neither is found) a shot
// that pushes a coin off the wall it touches. For each target and pocket
// (and wall) it finds where the striker must touch the coin, walks the
// bot's baseline, drops positions that failed before, overlap a coin, cut
// too thin or whose path is blocked, rates the rest and keeps the lowest
// score; an equal score keeps the earlier plan.
//
// The search pauses at every planEvaluationsPerFrame-th candidate so that
// its owner can wait a frame (Step returns true), and ends at the real-time
// budget, the candidate cap or when the caller's turn goes stale. It reads
// the live board through the engine's 2-D queries; main thread only.
#include <coroutine>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/carrom/bot_shot_memory.h"
#include "engine/core/math.h"
#include "engine/core/object.h"
#include "engine/physics2d/physics2d.h"

namespace orvistar {

struct ProShotPlan {
    AdvancedShotType shotType = AdvancedShotType::DirectPocket;
    engine::GameObject* target = nullptr;
    engine::GameObject* pocket = nullptr;  // none for a wall release
    engine::Vector2 strikerPosition;
    engine::Vector2 contactPoint;  // the striker's centre at contact; the aim
    engine::Vector2 bouncePoint;  // bank shots; zero otherwise
    float force = 0;
    float score = 0;
    float cutAngle = 0;  // degrees
    bool followThroughRisk = false;
    float confidence = 0;
    std::string planKey;
};

// The planner's tuning, with the bot's baseline copied in by its owner.
struct ShotPlannerSettings {
    float minX = -3.8f, maxX = 3.8f, strikerY = 3.9f;
    float proPlacementStep = 0.12f;
    float proCoinRadius = 0.22f;
    float proPathRadius = 0.17f;
    float proContactGap = 0.025f;
    float proMaxCutAngle = 34;
    float advancedPlanningBudget = 0.65f;
    std::int32_t maximumPlanEvaluations = 3500;
    std::int32_t planEvaluationsPerFrame = 120;
    bool enableBankShots = true, enableWallReleaseShots = true;
    float boardMinX = -5.25f, boardMaxX = 5.25f, boardMinY = -5.25f, boardMaxY = 5.25f;
    float boardContactMargin = 0.08f;
    float bankShotScorePenalty = 11;
    float bankForceBonus = 2.5f;
    float bankMaximumCutAngle = 27;
    float bankMinimumFirstLeg = 0.35f;
    float bankCornerSafety = 0.75f;
    float trappedCoinWallGap = 0.16f;
    float wallReleaseMaxApproachAngle = 25;
    float wallReleaseBaseForce = 10.5f, wallReleaseDistanceForce = 0.65f;
    float wallReleaseScore = 45;
    std::int32_t rejectPlanAfterFailures = 2;
    float failedPlanPenalty = 8;
    float minimumProConfidence = 0.3f;
    float minimumQueenCoverConfidence = 0.52f;
    float confidenceScoreWeight = 7;
    float proCutForceBonus = 0.1f;
    float proMaximumSafeForce = 24;
    float proStraightShotForceCap = 15;
    float proMinShotForce = 8, proMaxShotForce = 28;
    float proStrikerForcePerUnit = 1.15f, proCoinForcePerUnit = 0.55f;
    float proForceScoreWeight = 0.12f;
    float proFollowThroughAngle = 12, proFollowThroughDistance = 4;
    float proFollowThroughPenalty = 6;
    float proBaseForce = 5.5f;
    float proQueenPriorityBonus = 3.5f;
    float proBorderPenalty = 1.1f;
    float strikerCheckRadius = 0.34f;

    float MaxForce() const;  // min(proMaxShotForce, proMaximumSafeForce)
};

// What the match's rules allow the bot to aim at, read from the controller
// when the search starts.
struct PlannerRules {
    std::string ownTag;
    bool coverPending = false;
    bool queenOnBoard = false;
    bool canTryQueen = false;
};

struct PlannerInput {
    std::optional<PlannerRules> rules;  // none: there is no controller
    const BotShotMemory* memory = nullptr;
    engine::Rigidbody2D* strikerBody = nullptr;  // the bot's own, never an obstacle
    engine::Collider2D* strikerCollider = nullptr;
    std::function<double()> now;  // real seconds; the engine's real time when empty
    std::function<bool()> stale;  // the bot's turn is over
};

// The figures of a pocket plan that do not depend on the board.
struct PocketPlanRating {
    bool followThroughRisk = false;
    float force = 0;
    float confidence = 0;
    float leastConfidence = 0;
    float score = 0;  // without failures, border and queen bonus
};
PocketPlanRating RatePocketPlan(const ShotPlannerSettings& s, AdvancedShotType type, float strikerTravel,
                                float coinTravel, float cut, float allowedCut, bool coverShot, float extraPenalty);

// Where a coin of radius r at T, sent to P, meets wall w (0 left, 1 right,
// 2 bottom, 3 top), and the coin's first direction.
struct BankBounce {
    engine::Vector2 point;
    engine::Vector2 direction;
};
std::optional<BankBounce> MirrorBounce(const ShotPlannerSettings& s, engine::Vector2 T, engine::Vector2 P, float r,
                                       int wall);

// One line for the log: type, target, pocket, spots, force, score, confidence,
// cut and follow-through risk.
std::string DescribePlan(const ProShotPlan& plan);

// No active white, black or queen collider other than `own`'s overlaps a
// circle of `radius` at `position`.
bool StrikerPlacementClear(engine::Vector2 position, float radius, const engine::Rigidbody2D* own);

class BotShotPlanner {
public:
    ShotPlannerSettings settings;

    ProShotPlan advancedBestPlan;
    bool advancedPlanFound = false;
    std::int32_t advancedEvaluationCount = 0;
    double advancedPlanningStart = 0, advancedPlanningDeadline = 0;

    BotShotPlanner() = default;
    BotShotPlanner(const BotShotPlanner&) = delete;
    BotShotPlanner& operator=(const BotShotPlanner&) = delete;
    ~BotShotPlanner();

    // Resets the result and starts a search (nothing runs yet).
    void Begin(PlannerInput input);
    // Runs the search up to its next frame pause: true while it has more to
    // do, false once it has ended.
    bool Step();
    // Runs the whole search at once, ignoring the pauses.
    void RunToEnd();
    void Cancel();
    bool running() const;

    bool InsidePlayableBoard(engine::Vector2 p, float margin) const;
    bool PathClear(engine::Vector2 start, engine::Vector2 end, const engine::GameObject* exempt, float radius) const;

    // The search's pausing coroutine (public for the coroutine machinery).
    class Steps {
    public:
        struct promise_type {
            Steps get_return_object() { return Steps(std::coroutine_handle<promise_type>::from_promise(*this)); }
            std::suspend_always initial_suspend() noexcept { return {}; }
            std::suspend_always final_suspend() noexcept { return {}; }
            std::suspend_always yield_value(int) noexcept { return {}; }
            void return_void() {}
            void unhandled_exception();
        };
        Steps() = default;
        Steps(Steps&& o) noexcept;
        Steps& operator=(Steps&& o) noexcept;
        ~Steps();
        // Runs to the next pause; false once finished.
        bool Resume();
        bool done() const { return !h_ || h_.done(); }

    private:
        explicit Steps(std::coroutine_handle<promise_type> h) : h_(h) {}
        std::coroutine_handle<promise_type> h_;
    };

private:
    struct Target {
        engine::GameObject* object;
        engine::Vector2 position;
        float radius;
    };
    struct Pocket {
        engine::GameObject* object;
        engine::Vector2 aim;
    };

    // A pocket shot's coin side, found once per target and pocket (and wall).
    struct PocketShot {
        AdvancedShotType type;
        engine::Vector2 contact;  // C
        engine::Vector2 coinDirection;  // u, or f for a bank
        engine::Vector2 bounce;  // B, zero for a direct shot
        float coinTravel;  // L
        float allowedCut;
        float extraPenalty;
        float step;  // between candidate x values
    };

    Steps Search();
    // The baseline walk of one pocket shot: each candidate rated or dropped.
    Steps PocketWalk(const Target t, const Pocket p, const PocketShot shot);
    Steps DirectStage();
    Steps BankStage();
    Steps WallReleaseStage();
    bool Expired() const;
    // Counts a candidate; true when the stage pauses for a frame first.
    bool CountCandidate();
    bool CandidateUsable(const engine::GameObject* target, const engine::GameObject* pocket, engine::Vector2 S) const;
    void ConsiderPocketPlan(AdvancedShotType type, const Target& t, const Pocket& p, engine::Vector2 S,
                            engine::Vector2 C, engine::Vector2 B, float d, float L, float cut, float allowedCut,
                            float extraPenalty);
    std::vector<engine::GameObject*> LegalTargets() const;
    Target ReadTarget(engine::GameObject* g) const;
    std::int32_t Failures(const std::string& key) const;
    double Now() const;

    PlannerInput in_;
    std::vector<engine::GameObject*> targets_;
    std::vector<Pocket> pockets_;
    float strikerRadius_ = 0.34f;
    bool coverShot_ = false;
    Steps search_;
};

}  // namespace orvistar
