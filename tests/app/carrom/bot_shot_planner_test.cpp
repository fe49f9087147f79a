// The hard bot's shot search on boards set up by hand: what it plans, what it
// refuses, its budget and its memory of failed shots.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "app/carrom/bot_shot_planner.h"
#include "app/carrom/carrom_board.h"
#include "engine/core/log.h"
#include "tests/support/harness.h"

namespace orvistar {
namespace {

using carrom::BoardPieces;
using engine::Vector2;

// Shoot adds this to the coin it watches. CompareTag gives a bool, so a pocket's trigger adds 1
// and a trigger with another tag adds 0.
struct PocketCounter : engine::Component, engine::PhysicsReceiver2D {
    int pockets = 0;
    void OnTriggerEnter2D(engine::Collider2D* other) override {
        pockets += other->gameObject()->CompareTag(kPocketTag);
    }
};

struct Piece {
    const char* tag;
    Vector2 at;
};

// The board with only the given pieces on it and the bot's striker resting
// at the middle of its baseline (kinematic, a trigger, as between shots).
struct PlannerBoard {
    BoardPieces board;
    engine::Rigidbody2D* bot = nullptr;
    engine::CircleCollider2D* botCollider = nullptr;
    // Holds the pieces in the order they were given, so placed[0] is the first entry of the list.
    // The tests use that to name the coin they expect as target.
    std::vector<engine::GameObject*> placed;

    explicit PlannerBoard(const std::vector<Piece>& pieces) {
        board = carrom::BuildBoardPieces();
        // The board is built with its full set of coins, then emptied. The loop below brings back
        // one hidden coin of the right tag per entry, and since that coin is now active, a second
        // entry with the same tag gets another one. A test can ask for no more pieces of a tag
        // than the set holds.
        for (auto* c : board.coins) c->gameObject()->SetActive(false);
        for (const auto& p : pieces) {
            engine::Rigidbody2D* free = nullptr;
            for (auto* c : board.coins)
                if (!c->gameObject()->activeSelf() && c->gameObject()->CompareTag(p.tag)) {
                    free = c;
                    break;
                }
            EXPECT_NE(free, nullptr) << "no spare " << p.tag;
            free->gameObject()->SetActive(true);
            free->SetPosition(p.at);
            placed.push_back(free->gameObject());
        }
        bot = carrom::BuildBotStrikerBody(board.root);
        botCollider = bot->GetComponent<engine::CircleCollider2D>();
    }

    // Leaves the clock and the stale check as PlannerInput sets them; the budget test replaces
    // them on the returned value. The memory is passed as a pointer, so a caller's memory must
    // outlive the search, and null means a search without one.
    PlannerInput Input(PlannerRules rules, const BotShotMemory* memory = nullptr) const {
        PlannerInput in;
        in.rules = std::move(rules);
        in.memory = memory;
        in.strikerBody = bot;
        in.strikerCollider = botCollider;
        return in;
    }

    // Puts the bot's striker at the plan's spot and shoots it at the contact
    // point with the plan's force; true when `coin` fell into a pocket.
    bool Shoot(const ProShotPlan& plan, engine::GameObject* coin) {
        auto* counter = coin->AddComponent<PocketCounter>();
        // The order matters: the striker is moved while still a trigger, then made solid so that
        // it hits the coin rather than passing through, then made dynamic so that the impulse can
        // move it.
        bot->SetPosition(plan.strikerPosition);
        botCollider->SetTrigger(false);
        bot->SetBodyType(engine::RigidbodyType2D::Dynamic);
        bot->AddImpulse((plan.contactPoint - plan.strikerPosition).normalized() * plan.force);
        // Gives the shot up to 600 steps of 0.02 s, which is 12 s of play, and stops at the first
        // pocket hit. A miss is recorded as a failure with the coin's last position.
        for (int i = 0; i < 600 && counter->pockets == 0; ++i) engine::Physics2D::Simulate(0.02);
        if (counter->pockets == 0)
            ADD_FAILURE() << DescribePlan(plan) << " left the coin at " << coin->transform()->position().x << ", "
                          << coin->transform()->position().y;
        return counter->pockets > 0;
    }
};

// The three flags are, in the order the match test fills them: a queen cover is owed, the queen is
// on the board, the seat may try the queen. With all three false the search is about black coins
// alone.
PlannerRules Black() { return {"Black", false, false, false}; }

// Runs a whole search as the bot's turn would, counting the frame pauses.
int Plan(BotShotPlanner& planner, PlannerInput in) {
    // Step returns true when the search wants to go on in another frame, so the count is of pauses
    // between pieces of work. The call that finishes the search returns false and is not counted.
    planner.Begin(std::move(in));
    int pauses = 0;
    while (planner.Step()) ++pauses;
    return pauses;
}

// ---- the rating ----

struct RatingCase {
    const char* what;
    AdvancedShotType type;
    float d, L, cut, allowed;
    bool cover;
    float extra;
    bool followThrough;
    // A confidence or score of 0 in a row means the value is not checked, not that 0 is expected.
    // Force and the least confidence are compared in each row.
    float force, confidence, least, score;
};

TEST(BotShotPlannerRating, ForceConfidenceAndScoreFollowTheFormulas) {
    const std::vector<RatingCase> cases = {
        {"short straight direct: follow-through risk", AdvancedShotType::DirectPocket, 5, 2, 10, 34, false, 0, true,
         13.35f, 0.533f, 0.3f, 18.17f},
        {"longer, thicker direct: no risk, and it scores better", AdvancedShotType::DirectPocket, 5, 6, 20, 34, false,
         0, false, 16.55f, 0.431f, 0.3f, 16.87f},
        {"bank: bonus force, less confidence, lower bar", AdvancedShotType::BankPocket, 5, 6, 10, 27, false, 11, false,
         18.05f, 0.417f, 0.22f, 27.15f},
        {"cover shot raises the bar", AdvancedShotType::DirectPocket, 5, 6, 9, 20, true, 0, false, 15.45f, 0.518f,
         0.52f, 0},
        {"a long shot is held to the safe force", AdvancedShotType::DirectPocket, 14, 9, 30, 34, false, 0, false, 24, 0,
         0.3f, 0},
        {"a tap is raised to the least force", AdvancedShotType::DirectPocket, 0.5f, 0.5f, 0, 34, false, 0, true, 8, 0,
         0.3f, 0},
    };
    // The expected numbers belong to the default settings, so a change to a default there needs
    // new numbers in the rows above. A lower score is better: the second row's 16.87 beats the
    // first row's 18.17.
    ShotPlannerSettings s;
    for (const auto& c : cases) {
        auto r = RatePocketPlan(s, c.type, c.d, c.L, c.cut, c.allowed, c.cover, c.extra);
        EXPECT_EQ(r.followThroughRisk, c.followThrough) << c.what;
        EXPECT_NEAR(r.force, c.force, 0.01f) << c.what;
        EXPECT_NEAR(r.leastConfidence, c.least, 1e-4f) << c.what;
        if (c.confidence > 0) {
            EXPECT_NEAR(r.confidence, c.confidence, 0.001f) << c.what;
        }
        if (c.score > 0) {
            EXPECT_NEAR(r.score, c.score, 0.01f) << c.what;
        }
    }
    // The same inputs as the cover row above. Its confidence of about 0.518 falls just short of
    // the 0.52 that a cover shot needs, although it would pass the 0.3 bar of an ordinary direct
    // shot.
    auto cover = RatePocketPlan(s, AdvancedShotType::DirectPocket, 5, 6, 9, 20, true, 0);
    EXPECT_LT(cover.confidence, cover.leastConfidence) << "refused while the queen waits for its cover";
}

TEST(BotShotPlannerRating, TheMirrorRuleBouncesOnTheInnerLineAwayFromCorners) {
    ShotPlannerSettings s;
    // T is where the coin lies and P is the bottom left pocket. Mirrored in the line x = 4.95, P
    // lands at x = 14.83, and the straight line from T to that point crosses x = 4.95 at about y =
    // -1.13, which is the bounce.
    const Vector2 T{2, 0}, P{-4.93f, -4.93f};
    auto right = MirrorBounce(s, T, P, 0.22f, 1);
    ASSERT_TRUE(right);
    // The coin's centre turns back before the wall at 5.25: its radius of 0.22 and a further 0.08
    // come off, which leaves 4.95.
    EXPECT_NEAR(right->point.x, 5.25f - 0.22f - 0.08f, 1e-4f);
    // Angle in equals angle out: the bounce mirrors the pocket in the wall.
    Vector2 out = (P - right->point).normalized();
    EXPECT_NEAR(out.y, right->direction.y, 1e-3f);
    EXPECT_NEAR(out.x, -right->direction.x, 1e-3f);
    EXPECT_FALSE(MirrorBounce(s, T, P, 0.22f, 0)) << "the pocket's own wall meets it in the corner";
    EXPECT_FALSE(MirrorBounce(s, T, P, 0.22f, 2)) << "the pocket's own wall meets it in the corner";
    // Here the mirrored pocket lies at x = 4.97, barely past the bounce line, so the coin would
    // meet the wall at about y = -4.55, almost at the pocket's own height of -4.93.
    EXPECT_FALSE(MirrorBounce(s, {4.5f, 4.0f}, {4.93f, -4.93f}, 0.22f, 1)) << "too close to the corner";
}

// ---- boards ----

TEST(BotShotPlannerBoards, AnOpenCoinIsPlannedStraightIntoItsPocketAndTheShotPotsIt) {
    testsupport::Harness h;
    h.On([&] {
        // The bottom right pocket is about 5.7 away from this coin and the bottom left about 8.5.
        // The line from the bottom right pocket back through the coin meets the baseline y = 3.9
        // near x = -0.32, well inside the striker's range, so a nearly straight shot exists.
        PlannerBoard b({{"Black", {2.0f, 0.0f}}});
        BotShotPlanner planner;
        Plan(planner, b.Input(Black()));
        ASSERT_TRUE(planner.advancedPlanFound);
        const auto& plan = planner.advancedBestPlan;
        EXPECT_EQ(plan.shotType, AdvancedShotType::DirectPocket);
        EXPECT_EQ(plan.target, b.placed[0]);
        EXPECT_EQ(plan.pocket, b.board.pockets[1]) << "bottom right";
        EXPECT_NEAR(plan.strikerPosition.y, 3.9f, 1e-5f);
        EXPECT_LT(plan.cutAngle, 5.0f);
        EXPECT_EQ(plan.planKey,
                  BotShotMemory::PlanKey(b.placed[0], b.board.pockets[1], AdvancedShotType::DirectPocket));
    });
    // Open coins with a direct line: the planned shot pots them.
    const std::vector<Vector2> coins = {{2, 0}, {-1.5f, -1}, {-3, 1}, {3.5f, 2.5f}, {-0.3f, 2.2f}, {1, -1.5f}};
    for (Vector2 at : coins) {
        // Each coin gets a harness and a board of its own, because the shot before it has moved
        // the striker and pocketed a coin.
        testsupport::Harness each;
        each.On([&] {
            PlannerBoard b({{"Black", at}});
            BotShotPlanner planner;
            Plan(planner, b.Input(Black()));
            ASSERT_TRUE(planner.advancedPlanFound) << at.x << ", " << at.y;
            const auto& plan = planner.advancedBestPlan;
            // The spot must stay within the baseline's reach of 3.8 to either side, and the force
            // between the 8 and 24 that the rating test also meets as its lowest and highest
            // values.
            EXPECT_GE(plan.strikerPosition.x, -3.8f);
            EXPECT_LE(plan.strikerPosition.x, 3.8f);
            EXPECT_GE(plan.force, 8.0f);
            EXPECT_LE(plan.force, 24.0f);
            EXPECT_TRUE(b.Shoot(plan, b.placed[0])) << at.x << ", " << at.y;
        });
    }
}

TEST(BotShotPlannerBoards, ABlockedDirectShotLeavesABankOffTheWall) {
    testsupport::Harness h;
    h.On([&] {
        const Vector2 T{2, 0};
        // Gives the point a set distance from the coin towards a pocket. With 1.5, the whites land
        // near (0.78, -0.87) and (2.77, -1.29), squarely on the two direct lines. The upper
        // pockets need no blocker, since a striker coming from above cannot push the coin back up.
        auto on = [&](Vector2 pocket, float along) { return T + (pocket - T).normalized() * along; };
        PlannerBoard b({{"Black", T}, {"White", on({-4.93f, -4.93f}, 1.5f)}, {"White", on({4.93f, -4.93f}, 1.5f)}});
        BotShotPlanner planner;
        Plan(planner, b.Input(Black()));
        ASSERT_TRUE(planner.advancedPlanFound);
        const auto& plan = planner.advancedBestPlan;
        EXPECT_EQ(plan.shotType, AdvancedShotType::BankPocket);
        EXPECT_EQ(plan.target, b.placed[0]);
        const float line = 5.25f - 0.22f - 0.08f;
        // The bounce may be on a side wall or on the top or bottom one, so the larger of the two
        // coordinates is the one that must lie on the inner line, at 4.95.
        EXPECT_NEAR(std::max(std::fabs(plan.bouncePoint.x), std::fabs(plan.bouncePoint.y)), line, 1e-4f)
            << "the coin meets a wall's inner line";
        EXPECT_LE(plan.cutAngle, 27.0f);
        EXPECT_GE(plan.score, 11.0f) << "a bank carries its penalty";
    });
}

TEST(BotShotPlannerBoards, ACoinWalledInByTheOpponentGivesNoPlan) {
    testsupport::Harness h;
    h.On([&] {
        std::vector<Piece> pieces{{"Black", {0, 0}}};
        // Six whites stand 0.45 from the black coin and, being 60 degrees apart, also 0.45 from
        // each other. Coins of radius 0.22 are 0.44 wide, so the gaps are 0.01 and the black coin
        // has no way out.
        for (int i = 0; i < 6; ++i) {
            float a = static_cast<float>(i) * 3.14159265f / 3;
            pieces.push_back({"White", {0.45f * std::cos(a), 0.45f * std::sin(a)}});
        }
        PlannerBoard b(pieces);
        engine::LogCapture log;
        BotShotPlanner planner;
        Plan(planner, b.Input(Black()));
        EXPECT_FALSE(planner.advancedPlanFound);
        EXPECT_EQ(planner.advancedEvaluationCount, 0) << "every path of the coin is shut before a spot is tried";
        EXPECT_TRUE(log.Contains("[BOT ADVANCED] Planning complete | Found=False"));
        // And with nothing of its colour left the search does not start.
        b.placed[0]->SetActive(false);
        // Begin has no target to work with here, and RunToEnd must still return rather than wait
        // for a plan. The log capture made above is still open and picks up the warning.
        planner.Begin(b.Input(Black()));
        planner.RunToEnd();
        EXPECT_FALSE(planner.advancedPlanFound);
        EXPECT_TRUE(log.Contains(engine::LogLevel::Warning, "[BOT ADVANCED] No legal target coins available"));
    });
}

TEST(BotShotPlannerBoards, ACoinAtTheWallIsNotPushedIntoItAndNeverGetsAWallRelease) {
    testsupport::Harness h;
    h.On([&] {
        // Edge 0.1 from the left wall, open to every pocket.
        PlannerBoard b({{"Black", {-5.25f + 0.22f + 0.1f, 0.5f}}});
        BotShotPlanner planner;
        Plan(planner, b.Input(Black()));
        // Finding no plan is accepted too; the checks below limit what a plan may be if there is
        // one.
        if (planner.advancedPlanFound) {
            EXPECT_NE(planner.advancedBestPlan.shotType, AdvancedShotType::ReleaseFromWall);
            if (planner.advancedBestPlan.pocket) {
                Vector2 u = (Vector2(planner.advancedBestPlan.pocket->transform()->position()) -
                             Vector2(b.placed[0]->transform()->position()))
                                .normalized();
                // The coin's centre is at x = -4.93, level with the left pockets, so a shot along
                // the wall has u.x near 0 and passes. The limit of -0.15 leaves a little room
                // before a direction counts as into the wall.
                EXPECT_GE(u.x, -0.15f) << "no shot drives it into the wall it touches";
            }
        }
    });
    // The release stage alone, for coins touching each wall along its
    // length: its contact point always lies beyond the wall, so it never
    // finds a plan.
    for (int wall = 0; wall < 4; ++wall)
        for (float along = -4.2f; along <= 4.2f; along += 0.6f) {
            testsupport::Harness each;
            each.On([&] {
                // Puts the centre at 5.01, so the coin's edge is 0.02 short of the wall.
                const float edge = 5.25f - 0.22f - 0.02f;
                Vector2 at = wall == 0   ? Vector2{-edge, along}
                             : wall == 1 ? Vector2{edge, along}
                             : wall == 2 ? Vector2{along, -edge}
                                         : Vector2{along, edge};
                PlannerBoard b({{"Black", at}});
                BotShotPlanner planner;
                // No direct or bank plan: the release stage always runs.
                planner.settings.proMaxCutAngle = -1;
                planner.settings.enableBankShots = false;
                Plan(planner, b.Input(Black()));
                EXPECT_FALSE(planner.advancedPlanFound) << "wall " << wall << " at " << along;
            });
        }
}

// ---- budget, cap and pauses ----

TEST(BotShotPlannerBudget, TheSearchStopsAtItsTimeBudgetAndItsCandidateCap) {
    testsupport::Harness h;
    h.On([&] {
        std::vector<Piece> rack;
        for (const auto& spot : carrom::OpeningRack())
            rack.push_back({spot.kind == carrom::PieceKind::Queen   ? kQueenTag
                            : spot.kind == carrom::PieceKind::White ? kWhiteTag
                                                                    : kBlackTag,
                            spot.position});
        PlannerBoard b(rack);
        // The full rack with the queen on the board and open to black gives the search many
        // candidates, so that the clock or the cap ends it before it runs out of them.
        PlannerRules rules{"Black", false, true, true};

        // A clock that moves 1 ms per reading: the search ends at its deadline.
        double t = 100;
        BotShotPlanner timed;
        auto in = b.Input(rules);
        // The lambda holds t by reference, so copies of this input share one clock. The second
        // search below goes on from the time where the first one stopped.
        in.now = [&] { return t += 0.001; };
        Plan(timed, in);
        EXPECT_NEAR(timed.advancedPlanningDeadline - timed.advancedPlanningStart, 0.65, 1e-6);
        // The allowance of 0.01 s is ten readings of this clock: the search may overrun its
        // deadline by a few readings but must not go on.
        EXPECT_LE(t - timed.advancedPlanningStart, 0.65 + 0.01) << "read the clock past the deadline";
        EXPECT_LT(timed.advancedEvaluationCount, 3500);

        // A budget below the floor is raised to 0.05 s.
        BotShotPlanner tight;
        tight.settings.advancedPlanningBudget = 0.01f;
        Plan(tight, in);
        EXPECT_NEAR(tight.advancedPlanningDeadline - tight.advancedPlanningStart, 0.05, 1e-6);

        // A still clock: only the cap ends it, with one pause per 120 candidates.
        BotShotPlanner capped;
        capped.settings.maximumPlanEvaluations = 1000;
        auto still = b.Input(rules);
        still.now = [] { return 5.0; };
        int pauses = Plan(capped, still);
        EXPECT_EQ(capped.advancedEvaluationCount, 1000);
        // The pauses come after candidates 120, 240 and so on up to 960, which makes 8. The last
        // 40 candidates reach the cap and end the search without another pause.
        EXPECT_EQ(pauses, 1000 / 120);

        // A turn that goes stale stops it at once.
        BotShotPlanner stale;
        int checks = 0;
        auto gone = b.Input(rules);
        gone.now = [] { return 5.0; };
        // Turns true on the 201st question. A count below 200 therefore shows that the search asks
        // about the turn about as often as it tries a candidate, not just once per pause.
        gone.stale = [&] { return ++checks > 200; };
        Plan(stale, gone);
        EXPECT_LT(stale.advancedEvaluationCount, 200);
    });
}

// ---- memory ----

TEST(BotShotPlannerMemory, FailedPlansAndStuckPositionsAreSkipped) {
    testsupport::Harness h;
    h.On([&] {
        PlannerBoard b({{"Black", {2.0f, 0.0f}}});
        BotShotMemory memory;
        BotShotPlanner planner;
        Plan(planner, b.Input(Black(), &memory));
        ASSERT_TRUE(planner.advancedPlanFound);
        // Kept as a copy, because the next search on the same planner writes its own result into
        // advancedBestPlan.
        const ProShotPlan first = planner.advancedBestPlan;

        memory.RecordFailure(first.planKey, false);
        Plan(planner, b.Input(Black(), &memory));
        ASSERT_TRUE(planner.advancedPlanFound);
        EXPECT_EQ(planner.advancedBestPlan.planKey, first.planKey) << "one failure only costs score";
        // One plain failure adds 8 to the score, where lower is better, so the plan loses ground
        // but can still be the best one.
        EXPECT_NEAR(planner.advancedBestPlan.score, first.score + 8, 1e-3f);

        memory.RecordFailure(first.planKey, false);
        Plan(planner, b.Input(Black(), &memory));
        EXPECT_TRUE(!planner.advancedPlanFound || planner.advancedBestPlan.planKey != first.planKey)
            << "two failures skip the plan";

        BotShotMemory stuck;
        // This memory holds no failures, so the plan's key is still allowed; just the striker's x
        // is barred. The same target and pocket may come back from a spot at least 0.75 away.
        stuck.RememberStuckPosition(first.target, first.pocket, first.strikerPosition.x);
        Plan(planner, b.Input(Black(), &stuck));
        if (planner.advancedPlanFound && planner.advancedBestPlan.planKey == first.planKey) {
            EXPECT_GE(std::fabs(planner.advancedBestPlan.strikerPosition.x - first.strikerPosition.x), 0.75f);
        }
    });
}

TEST(BotShotMemoryRules, StuckPositionsRejectNearbyXAndKeepTheNewestFive) {
    testsupport::Harness h;
    h.On([&] {
        auto* coin = engine::GameObject::Create("Black1");
        auto* pocket = engine::GameObject::Create("Pocket1");
        BotShotMemory m;
        m.RememberStuckPosition(coin, pocket, 1.0f);
        // Around 1.0 the barred zone is less than 0.75 wide on each side: 0.26 is 0.74 away and
        // rejected, 0.25 is exactly 0.75 away and allowed.
        for (float x : {0.26f, 1.0f, 1.74f}) EXPECT_TRUE(m.IsRejectedStuckPosition(coin, pocket, x)) << x;
        for (float x : {0.25f, 1.75f, -1.0f}) EXPECT_FALSE(m.IsRejectedStuckPosition(coin, pocket, x)) << x;
        EXPECT_FALSE(m.IsRejectedStuckPosition(coin, nullptr, 1.0f)) << "a wall release is its own key";
        m.RememberStuckPosition(coin, pocket, 1.05f);
        EXPECT_EQ(m.stuckShotPositions.begin()->second.size(), 1u) << "within 0.1 of one listed";
        // The list holds 1.0 before this loop, and five more make six. The oldest goes, which
        // leaves 2, 3, -1, -2, -3 in the order they were added.
        for (float x : {2.0f, 3.0f, -1.0f, -2.0f, -3.0f}) m.RememberStuckPosition(coin, pocket, x);
        const auto& list = m.stuckShotPositions[BotShotMemory::TargetPocketKey(coin, pocket)];
        ASSERT_EQ(list.size(), 5u);
        EXPECT_FLOAT_EQ(list.front(), 2.0f) << "the first one dropped";
        EXPECT_EQ(BotShotMemory::TargetPocketKey(coin, nullptr), std::to_string(coin->instanceId()) + "|RELEASE");

        const std::string key = BotShotMemory::PlanKey(coin, pocket, AdvancedShotType::BankPocket);
        EXPECT_EQ(key, std::to_string(coin->instanceId()) + "|" + std::to_string(pocket->instanceId()) + "|BankPocket");
        EXPECT_EQ(m.RecordFailure(key, true), 2) << "a foul counts twice";
        EXPECT_EQ(m.RecordFailure(key, false), 3);
        m.ClearFailures(key);
        EXPECT_EQ(m.FailureCount(key), 0);
    });
}

}  // namespace
}  // namespace orvistar
