/*
 * Searches for the bot's next shot and keeps the lowest-scoring plan. Begin stores the input,
 * resets result and budget and creates the search coroutine; each Step runs it to its next pause,
 * so the work can be spread over frames. Search collects legal targets and pockets, then runs the
 * direct, bank and wall-release stages under one shared evaluation count and deadline. Pocket
 * shots pass through PocketWalk and ConsiderPocketPlan, while wall releases are scored in their
 * own stage. When a limit stops the search, the best plan so far remains in advancedBestPlan.
 */
#include "app/carrom/bot_shot_planner.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <exception>
#include <numbers>
#include <sstream>

#include "app/carrom/board_pieces.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"

namespace orvistar {

using engine::GameObject;
using engine::Vector2;

namespace {

const char* Flag(bool on) { return on ? "True" : "False"; }
float Clamp01(float v) { return std::clamp(v, 0.0f, 1.0f); }

bool IsPieceTag(const std::string& tag) { return tag == kWhiteTag || tag == kBlackTag || tag == kQueenTag; }

// Degrees between two directions; `v` of length `d`, `u` a unit vector.
float AngleDegrees(Vector2 v, float d, Vector2 u) {
    // Rounding can push the dot product just past 1, where acos would return NaN.
    float c = std::clamp(Vector2::Dot(v / d, u), -1.0f, 1.0f);
    return std::acos(c) * 180.0f / std::numbers::pi_v<float>;
}

engine::Collider2D* ColliderOf(const GameObject* g) {
    if (auto* c = g->GetComponent<engine::Collider2D>()) return c;
    return g->GetComponentInChildren<engine::Collider2D>();
}

// Returns 0 without a collider, which lets callers fall back to a radius from the settings.
float SmallerHalfExtent(const engine::Collider2D* c) {
    if (!c) return 0;
    Vector2 e = c->bounds().extents();
    return std::min(e.x, e.y);
}

// The object itself counts, so a target made of a parent and child colliders is matched whichever
// part was hit.
bool IsSelfOrChildOf(const GameObject* g, const GameObject* root) {
    for (; g; g = g->parent())
        if (g == root) return true;
    return false;
}

}  // namespace

// The lower of the two limits wins; pocket plans and wall releases are both clamped to it.
float ShotPlannerSettings::MaxForce() const { return std::min(proMaxShotForce, proMaximumSafeForce); }

// ---- pure rules ----

PocketPlanRating RatePocketPlan(const ShotPlannerSettings& s, AdvancedShotType type, float d, float L, float cut,
                                float allowedCut, bool coverShot, float extraPenalty) {
    // Force grows in a straight line with the striker's way d, the coin's way L and the cut angle.
    // Confidence and score are then worked out from the clamped force, so the order of these steps
    // matters.
    PocketPlanRating r;
    const bool bank = type == AdvancedShotType::BankPocket;
    r.followThroughRisk =
        type == AdvancedShotType::DirectPocket && cut <= s.proFollowThroughAngle && L <= s.proFollowThroughDistance;
    float raw = s.proBaseForce + s.proStrikerForcePerUnit * d + s.proCoinForcePerUnit * L + s.proCutForceBonus * cut;
    if (bank) raw += s.bankForceBonus;
    // Caps only short, nearly straight direct shots. The clamp that follows can still raise the
    // force to the minimum if the cap lies below it.
    if (r.followThroughRisk) raw = std::min(raw, s.proStraightShotForceCap);
    const float maxForce = s.MaxForce();
    r.force = std::clamp(raw, s.proMinShotForce, maxForce);
    // The weights add up to 1 before the deductions. With d + L = 10, a cut of half the allowed
    // angle and the least force, the parts are 0.15, 0.275 and 0.15, giving 0.575. The lower
    // bounds of 1 keep the divisors from reaching zero.
    r.confidence = 0.30f * (1 - Clamp01((d + L) / 20)) + 0.55f * (1 - Clamp01(cut / std::max(allowedCut, 1.0f))) +
                   0.15f * (1 - Clamp01((r.force - s.proMinShotForce) / std::max(maxForce - s.proMinShotForce, 1.0f)));
    if (bank) r.confidence -= 0.12f;
    if (r.followThroughRisk) r.confidence -= 0.15f;
    r.leastConfidence = coverShot ? s.minimumQueenCoverConfidence : s.minimumProConfidence;
    // Bank shots may be 0.08 less certain, but not below 0.18: a threshold of 0.30 becomes 0.22,
    // while 0.20 becomes 0.18.
    if (bank) r.leastConfidence = std::max(r.leastConfidence - 0.08f, 0.18f);
    // Lower is better. The coin's travel costs 0.65 per unit against 1 for the striker's, and ten
    // degrees of cut cost as much as one unit of striker travel.
    r.score = 0.65f * L + d + 0.1f * cut + s.proForceScoreWeight * r.force +
              s.confidenceScoreWeight * (1 - r.confidence) + extraPenalty;
    if (r.followThroughRisk) r.score += s.proFollowThroughPenalty;
    return r;
}

// Reflects the pocket P across the wall and finds where the straight line from the coin T to that
// image crosses it. With the wall line at x = -4, T (0, 0) and P (0, 4), k is -8 and t is 0.5, so
// the bounce is at (-4, 2). Walls 0 to 3 are left, right, bottom and top.
std::optional<BankBounce> MirrorBounce(const ShotPlannerSettings& s, Vector2 T, Vector2 P, float r, int wall) {
    const float m = s.boardContactMargin;
    // The lines are moved inwards by the coin's radius and the margin, because the coin's centre
    // turns there and not at the wall itself.
    const float left = s.boardMinX + r + m, right = s.boardMaxX - r - m;
    const float bottom = s.boardMinY + r + m, top = s.boardMaxY - r - m;
    Vector2 B;
    if (wall == 0 || wall == 1) {
        const float X = wall == 0 ? left : right;
        const float k = (2 * X - P.x) - T.x;
        // The line runs almost parallel to the wall, so dividing by k would give no usable
        // crossing.
        if (std::fabs(k) < 0.001f) return std::nullopt;
        const float t = (X - T.x) / k;
        // Outside 0 to 1 the crossing does not lie between the coin and the mirrored pocket, for
        // instance when the pocket is beyond the wall line.
        if (!(t > 0 && t < 1)) return std::nullopt;
        B = {X, T.y + (P.y - T.y) * t};
        if (B.y < bottom + s.bankCornerSafety || B.y > top - s.bankCornerSafety) return std::nullopt;
    } else {
        const float Y = wall == 2 ? bottom : top;
        const float k = (2 * Y - P.y) - T.y;
        if (std::fabs(k) < 0.001f) return std::nullopt;
        const float t = (Y - T.y) / k;
        if (!(t > 0 && t < 1)) return std::nullopt;
        B = {T.x + (P.x - T.x) * t, Y};
        if (B.x < left + s.bankCornerSafety || B.x > right - s.bankCornerSafety) return std::nullopt;
    }
    Vector2 f = (B - T).normalized();
    // A proper unit vector has squared length 1, so this drops a direction that could not be
    // normalised.
    if (f.sqrMagnitude() <= 0.5f) return std::nullopt;
    return BankBounce{B, f};
}

// Only coins and the queen block a placement; pockets and other colliders in the circle are
// ignored, and so is the striker's own body.
bool StrikerPlacementClear(Vector2 position, float radius, const engine::Rigidbody2D* own) {
    for (auto* c : engine::Physics2D::OverlapCircleAll(position, radius)) {
        if (!c->isActive()) continue;
        if (own && c->attachedRigidbody() == own) continue;
        if (IsPieceTag(c->tag())) return false;
    }
    return true;
}

// ---- the pausing coroutine ----

void BotShotPlanner::Steps::promise_type::unhandled_exception() { std::terminate(); }

// The source is left with an empty handle, so exactly one Steps destroys the coroutine frame.
BotShotPlanner::Steps::Steps(Steps&& o) noexcept : h_(std::exchange(o.h_, {})) {}

BotShotPlanner::Steps& BotShotPlanner::Steps::operator=(Steps&& o) noexcept {
    if (this != &o) {
        if (h_) h_.destroy();
        h_ = std::exchange(o.h_, {});
    }
    return *this;
}

BotShotPlanner::Steps::~Steps() {
    if (h_) h_.destroy();
}

// Runs to the next co_yield. True means it paused and has more to do, false that it has finished
// or was already done.
bool BotShotPlanner::Steps::Resume() {
    if (done()) return false;
    h_.resume();
    return !h_.done();
}

// ---- the search ----

BotShotPlanner::~BotShotPlanner() = default;

// The old search is destroyed first, since it works on the members replaced here. The input must
// be in place before Now() is called, because the clock may come from it, and the new search is
// created only after the reset.
void BotShotPlanner::Begin(PlannerInput input) {
    search_ = Steps();
    in_ = std::move(input);
    advancedBestPlan = ProShotPlan{};
    // Starting from the largest float lets the first acceptable candidate win.
    advancedBestPlan.score = FLT_MAX;
    advancedPlanFound = false;
    advancedEvaluationCount = 0;
    advancedPlanningStart = Now();
    // The budget is at least 0.05 seconds, even when set to zero or less.
    advancedPlanningDeadline = advancedPlanningStart + std::max(settings.advancedPlanningBudget, 0.05f);
    targets_.clear();
    pockets_.clear();
    search_ = Search();
}

bool BotShotPlanner::Step() { return search_.Resume(); }

void BotShotPlanner::RunToEnd() {
    while (Step()) {}
}

void BotShotPlanner::Cancel() { search_ = Steps(); }

bool BotShotPlanner::running() const { return !search_.done(); }

double BotShotPlanner::Now() const { return in_.now ? in_.now() : engine::Time::realtimeSinceStartup(); }

// A stale input, the evaluation limit and the deadline all stop the stages in the same way, and
// the plan found up to then is kept.
bool BotShotPlanner::Expired() const {
    return (in_.stale && in_.stale()) || advancedEvaluationCount >= settings.maximumPlanEvaluations ||
           Now() >= advancedPlanningDeadline;
}

// Returns true when the caller should pause: with 40 evaluations per frame, at 40, 80, 120 and so
// on. A setting below 1 pauses after every candidate and avoids a modulo by zero.
bool BotShotPlanner::CountCandidate() {
    ++advancedEvaluationCount;
    const std::int32_t every = std::max<std::int32_t>(settings.planEvaluationsPerFrame, 1);
    return advancedEvaluationCount % every == 0;
}

std::int32_t BotShotPlanner::Failures(const std::string& key) const {
    return in_.memory ? in_.memory->FailureCount(key) : 0;
}

// The remembered positions are looked up first, so a rejected x skips the physics query. A null
// pocket selects the wall-release memory.
bool BotShotPlanner::CandidateUsable(const GameObject* target, const GameObject* pocket, Vector2 S) const {
    if (in_.memory && in_.memory->IsRejectedStuckPosition(target, pocket, S.x)) return false;
    return StrikerPlacementClear(S, settings.strikerCheckRadius, in_.strikerBody);
}

// The contact margin is added to the caller's: 0.2 on top of 0.05 keeps the point 0.25 inside
// every edge.
bool BotShotPlanner::InsidePlayableBoard(Vector2 p, float margin) const {
    const auto& s = settings;
    const float m = margin + s.boardContactMargin;
    return s.boardMinX + m <= p.x && p.x <= s.boardMaxX - m && s.boardMinY + m <= p.y && p.y <= s.boardMaxY - m;
}

// Sweeps a circle along the way and fails on any coin or queen except the striker's own body and
// the exempt object. The exemption is needed for the target, which the sweep touches at its end or
// starts from.
bool BotShotPlanner::PathClear(Vector2 start, Vector2 end, const GameObject* exempt, float radius) const {
    if (Vector2::Distance(start, end) < 0.01f) return true;
    const GameObject* own = in_.strikerBody ? in_.strikerBody->gameObject() : nullptr;
    for (const auto& hit : engine::Physics2D::CircleCastAll(start, end, radius)) {
        const GameObject* g = hit.collider->gameObject();
        if (own && g == own) continue;
        if (in_.strikerBody && hit.collider->attachedRigidbody() == in_.strikerBody) continue;
        if (exempt && IsSelfOrChildOf(g, exempt)) continue;
        if (IsPieceTag(g->tag())) return false;
    }
    return true;
}

BotShotPlanner::Target BotShotPlanner::ReadTarget(GameObject* g) const {
    float r = SmallerHalfExtent(ColliderOf(g));
    if (r <= 0.01f) r = settings.proCoinRadius;
    return {g, Vector2(g->transform()->position()), r};
}

// Needs in_.rules, which Search checks beforehand. While a cover is pending only own coins are
// legal; with a single own coin left and the queen available only the queen is; otherwise both are
// offered.
std::vector<GameObject*> BotShotPlanner::LegalTargets() const {
    const auto& rules = *in_.rules;
    auto own = GameObject::FindGameObjectsWithTag(rules.ownTag);
    std::ostringstream line;
    line << "[BOT PRO TARGETS] OwnTag=" << rules.ownTag << " OwnRemaining=" << own.size()
         << " QueenOnBoard=" << Flag(rules.queenOnBoard) << " CanTryQueen=" << Flag(rules.canTryQueen)
         << " QueenCoverPending=" << Flag(rules.coverPending);
    engine::Log(line.str());
    if (rules.coverPending) {
        engine::Log("[BOT PRO TARGETS] Queen cover pending. Only own coins are legal.");
        return own;
    }
    const bool queenAllowed = rules.queenOnBoard && rules.canTryQueen;
    auto queens = queenAllowed ? GameObject::FindGameObjectsWithTag(kQueenTag) : std::vector<GameObject*>{};
    if (own.size() == 1 && queenAllowed) {
        engine::Log("[BOT PRO TARGETS] Final own coin remains. Queen is mandatory before final coin.");
        return queens;
    }
    own.insert(own.end(), queens.begin(), queens.end());
    return own;
}

// Direct shots are tried first. Bank shots follow even when a plan exists, because they may score
// better, but wall releases are tried only when no pocket plan was found.
BotShotPlanner::Steps BotShotPlanner::Search() {
    if (!in_.rules) {
        engine::LogError("[BOT ADVANCED] GameManagerZudezev.Instance is null");
        co_return;
    }
    targets_ = LegalTargets();
    if (targets_.empty()) {
        engine::LogWarning("[BOT ADVANCED] No legal target coins available");
        co_return;
    }
    // Aims at the centre of the pocket's collider, which may differ from the object's position.
    for (auto* g : GameObject::FindGameObjectsWithTag(kPocketTag)) {
        auto* c = ColliderOf(g);
        pockets_.push_back({g, c ? c->bounds().center() : Vector2(g->transform()->position())});
    }
    if (pockets_.empty()) {
        engine::LogError("[BOT ADVANCED] No objects tagged Pocket found");
        co_return;
    }
    strikerRadius_ = SmallerHalfExtent(in_.strikerCollider);
    if (!in_.strikerCollider || strikerRadius_ <= 0.01f) strikerRadius_ = settings.strikerCheckRadius;
    coverShot_ = in_.rules->coverPending;

    {
        // The stage is a coroutine of its own, so each of its pauses is passed on by yielding
        // here. As a local it is destroyed together with this search when that is cancelled.
        auto stage = DirectStage();
        while (stage.Resume()) co_yield 0;
    }
    if (!Expired() && settings.enableBankShots) {
        auto stage = BankStage();
        while (stage.Resume()) co_yield 0;
    }
    if (!Expired() && !advancedPlanFound && settings.enableWallReleaseShots) {
        auto stage = WallReleaseStage();
        while (stage.Resume()) co_yield 0;
    }
    std::ostringstream line;
    line.setf(std::ios::fixed);
    line.precision(3);
    line << "[BOT ADVANCED] Planning complete | Found=" << Flag(advancedPlanFound)
         << " | Evaluations=" << advancedEvaluationCount << " | Time=" << (Now() - advancedPlanningStart) << "s";
    if (advancedPlanFound) line << " | BestType=" << ShotTypeName(advancedBestPlan.shotType);
    engine::Log(line.str());
}

BotShotPlanner::Steps BotShotPlanner::DirectStage() {
    const auto& s = settings;
    const float sr = strikerRadius_;
    // A shot that must cover the queen accepts at most 20 degrees of cut, even if the setting
    // allows more.
    const float allowedCut = coverShot_ ? std::min(s.proMaxCutAngle, 20.0f) : s.proMaxCutAngle;
    for (auto* g : targets_) {
        if (!g->activeInHierarchy()) continue;
        const Target t = ReadTarget(g);
        const Vector2 T = t.position;
        for (const auto& p : pockets_) {
            if (Expired()) co_return;
            if (!p.object->activeInHierarchy()) continue;
            const float L = Vector2::Distance(p.aim, T);
            // Keeps the division below away from a near-zero distance.
            if (L < 0.1f) continue;
            const Vector2 u = (p.aim - T) / L;
            const float gap = s.trappedCoinWallGap;
            const float left = T.x - s.boardMinX - t.radius, right = s.boardMaxX - T.x - t.radius;
            const float bottom = T.y - s.boardMinY - t.radius, top = s.boardMaxY - T.y - t.radius;
            // Skips a coin that nearly touches a wall and would have to travel towards it; a
            // component of up to 0.15 counts as running along the wall.
            if ((u.x < -0.15f && left <= gap) || (u.x > 0.15f && right <= gap) || (u.y < -0.15f && bottom <= gap) ||
                (u.y > 0.15f && top <= gap))
                continue;
            // The striker's centre at the moment of contact, behind the coin as seen from the
            // pocket. With radii 0.3 and 0.25, a gap of 0.02 and a coin at the origin going up,
            // that is (0, -0.57).
            const Vector2 C = T - u * (sr + t.radius + s.proContactGap);
            if (!InsidePlayableBoard(C, sr * 0.55f)) continue;
            // The coin's way does not depend on where the striker stands, so it is tested once
            // before the positions are walked.
            if (!PathClear(T, p.aim, g, std::max(s.proPathRadius, t.radius * 0.9f))) continue;
            auto walk =
                PocketWalk(t, p, {AdvancedShotType::DirectPocket, C, u, {}, L, allowedCut, 0, s.proPlacementStep});
            while (walk.Resume()) co_yield 0;
            // PocketWalk also ends normally when time runs out, so the limit has to be tested
            // again here.
            if (Expired()) co_return;
        }
    }
}

// The parameters are taken by value because the coroutine resumes after the calling expression,
// when the braced PocketShot passed in is gone. It tries striker positions from minX to maxX along
// the line y = strikerY.
BotShotPlanner::Steps BotShotPlanner::PocketWalk(const Target t, const Pocket p, const PocketShot shot) {
    const auto& s = settings;
    const float pathRadius = std::max(s.proPathRadius, strikerRadius_ * 0.85f);
    for (int i = 0;; ++i) {
        // Computed from the index rather than by adding the step each time, so rounding errors do
        // not build up along the line.
        const float x = s.minX + static_cast<float>(i) * shot.step;
        if (x > s.maxX) break;
        if (Expired()) co_return;
        // Counted before the filters, so rejected positions use up the budget too.
        if (CountCandidate()) co_yield 0;
        const Vector2 S{x, s.strikerY};
        if (!CandidateUsable(t.object, p.object, S)) continue;
        const Vector2 v = shot.contact - S;
        const float d = v.magnitude();
        if (d < 0.1f) continue;
        // Angle between the striker's path and the coin's wanted direction; 0 is a straight hit.
        const float cut = AngleDegrees(v, d, shot.coinDirection);
        if (cut > shot.allowedCut) continue;
        if (!PathClear(S, shot.contact, t.object, pathRadius)) continue;
        ConsiderPocketPlan(shot.type, t, p, S, shot.contact, shot.bounce, d, shot.coinTravel, cut, shot.allowedCut,
                           shot.extraPenalty);
    }
}

BotShotPlanner::Steps BotShotPlanner::BankStage() {
    const auto& s = settings;
    const float sr = strikerRadius_;
    // Steps 1.5 times as coarse as for direct shots, as up to four walls are walked for each coin
    // and pocket.
    const float step = s.proPlacementStep * 1.5f;
    const float allowedCut = coverShot_ ? std::min(s.bankMaximumCutAngle, 18.0f) : s.bankMaximumCutAngle;
    for (auto* g : targets_) {
        if (!g->activeInHierarchy()) continue;
        const Target t = ReadTarget(g);
        const Vector2 T = t.position;
        const float contact = t.radius + sr + s.proContactGap;
        for (const auto& p : pockets_) {
            if (!p.object->activeInHierarchy()) continue;
            for (int wall = 0; wall < 4; ++wall) {
                if (Expired()) co_return;
                const auto bounce = MirrorBounce(s, T, p.aim, t.radius, wall);
                if (!bounce) continue;
                const Vector2 B = bounce->point, f = bounce->direction;
                const float first = Vector2::Distance(T, B), second = Vector2::Distance(B, p.aim);
                if (first < s.bankMinimumFirstLeg) continue;
                const float legRadius = std::max(s.proPathRadius, t.radius * 0.82f);
                if (!PathClear(T, B, g, legRadius) || !PathClear(B, p.aim, nullptr, legRadius)) continue;
                // The contact point follows from the first leg: the striker sends the coin at the
                // bounce point, not at the pocket.
                const Vector2 C = T - f * contact;
                if (!InsidePlayableBoard(C, sr * 0.55f)) continue;
                // The coin's travel is the sum of both legs, so legs of 3 and 4 are rated as 7.
                auto walk = PocketWalk(
                    t, p,
                    {AdvancedShotType::BankPocket, C, f, B, first + second, allowedCut, s.bankShotScorePenalty, step});
                while (walk.Resume()) co_yield 0;
                if (Expired()) co_return;
            }
        }
    }
}

BotShotPlanner::Steps BotShotPlanner::WallReleaseStage() {
    const auto& s = settings;
    const float sr = strikerRadius_;
    for (auto* g : targets_) {
        if (!g->activeInHierarchy()) continue;
        const Target t = ReadTarget(g);
        const Vector2 T = t.position;
        const float gaps[4] = {T.x - s.boardMinX - t.radius, s.boardMaxX - T.x - t.radius, T.y - s.boardMinY - t.radius,
                               s.boardMaxY - T.y - t.radius};
        const Vector2 away[4] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
        // Indexes of gaps and away match, in the order left, right, bottom, top. On equal gaps the
        // lower index stays.
        int nearest = 0;
        for (int w = 1; w < 4; ++w)
            if (gaps[w] < gaps[nearest]) nearest = w;
        const float gap = gaps[nearest];
        if (gap > s.trappedCoinWallGap) continue;
        const Vector2 R = away[nearest];
        const Vector2 C = T - R * (t.radius + sr + s.proContactGap);
        if (!InsidePlayableBoard(C, sr * 0.45f)) continue;
        const std::string key = BotShotMemory::PlanKey(g, nullptr, AdvancedShotType::ReleaseFromWall);
        const std::int32_t failures = Failures(key);
        for (int i = 0;; ++i) {
            const float x = s.minX + static_cast<float>(i) * s.proPlacementStep;
            if (x > s.maxX) break;
            if (Expired()) co_return;
            if (CountCandidate()) co_yield 0;
            const Vector2 S{x, s.strikerY};
            if (!CandidateUsable(g, nullptr, S)) continue;
            const Vector2 v = C - S;
            const float d = v.magnitude();
            if (d < 0.1f) continue;
            const float approach = AngleDegrees(v, d, R);
            if (approach > s.wallReleaseMaxApproachAngle) continue;
            if (!PathClear(S, C, g, std::max(s.proPathRadius, sr * 0.85f))) continue;
            // Failures are stored per coin for this shot type, not per position, so a coin at the
            // limit is refused at every x.
            if (failures >= s.rejectPlanAfterFailures) continue;
            // With d = 4, an approach of 10 degrees and a gap of 0.1, the shot adds 1.2 + 3.5 +
            // 0.5 = 5.2 to the base score and the failure penalty.
            const float score =
                0.3f * d + 0.35f * approach + s.wallReleaseScore + s.failedPlanPenalty * failures + 5 * gap;
            if (!(score < advancedBestPlan.score)) continue;
            ProShotPlan plan;
            plan.shotType = AdvancedShotType::ReleaseFromWall;
            plan.target = g;
            plan.strikerPosition = S;
            plan.contactPoint = C;
            plan.force =
                std::clamp(s.wallReleaseBaseForce + s.wallReleaseDistanceForce * d, s.proMinShotForce, s.MaxForce());
            plan.score = score;
            plan.cutAngle = approach;
            // Recorded with the plan but not used as a threshold here. A distance of 6 and half
            // the allowed angle give 0.175 + 0.325 = 0.5.
            plan.confidence = 0.35f * (1 - std::min(d / 12, 1.0f)) +
                              0.65f * (1 - Clamp01(approach / std::max(s.wallReleaseMaxApproachAngle, 1.0f)));
            plan.planKey = key;
            advancedBestPlan = std::move(plan);
            advancedPlanFound = true;
        }
    }
}

// Applies the tests in order: confidence, earlier failures, then score against the best plan. Only
// a strictly lower score replaces it, so on a tie the earlier candidate stays.
void BotShotPlanner::ConsiderPocketPlan(AdvancedShotType type, const Target& t, const Pocket& p, Vector2 S, Vector2 C,
                                        Vector2 B, float d, float L, float cut, float allowedCut, float extraPenalty) {
    const auto& s = settings;
    const auto rating = RatePocketPlan(s, type, d, L, cut, allowedCut, coverShot_, extraPenalty);
    if (rating.confidence < rating.leastConfidence) return;
    std::string key = BotShotMemory::PlanKey(t.object, p.object, type);
    const std::int32_t failures = Failures(key);
    if (failures >= s.rejectPlanAfterFailures) return;
    // Within 0.3 of either end of the striker's line the border penalty is added.
    const bool nearEnd = std::fabs(S.x - s.minX) <= 0.3f || std::fabs(S.x - s.maxX) <= 0.3f;
    float score = rating.score + (nearEnd ? s.proBorderPenalty : 0) + s.failedPlanPenalty * failures;
    // Lower scores win, so subtracting the bonus favours the queen.
    if (t.object->CompareTag(kQueenTag)) score -= s.proQueenPriorityBonus;
    if (!(score < advancedBestPlan.score)) return;
    ProShotPlan plan;
    plan.shotType = type;
    plan.target = t.object;
    plan.pocket = p.object;
    plan.strikerPosition = S;
    plan.contactPoint = C;
    plan.bouncePoint = B;
    plan.force = rating.force;
    plan.score = score;
    plan.cutAngle = cut;
    plan.followThroughRisk = rating.followThroughRisk;
    plan.confidence = rating.confidence;
    plan.planKey = std::move(key);
    advancedBestPlan = std::move(plan);
    advancedPlanFound = true;
}

std::string DescribePlan(const ProShotPlan& plan) {
    std::ostringstream out;
    // A missing target or pocket is written as a word, so an empty plan or a wall release can be
    // described too.
    out << "Type=" << ShotTypeName(plan.shotType) << " | Target=" << (plan.target ? plan.target->name() : "null")
        << " | Pocket=" << (plan.pocket ? plan.pocket->name() : "None")
        << " | Striker=" << PointText(plan.strikerPosition) << " | Contact=" << PointText(plan.contactPoint)
        << " | Bounce=" << PointText(plan.bouncePoint) << " | Force=" << plan.force << " | Score=" << plan.score
        << " | Confidence=" << plan.confidence << " | Cut=" << plan.cutAngle
        << " | FollowThroughRisk=" << Flag(plan.followThroughRisk);
    return out.str();
}

}  // namespace orvistar
