// The bot in a match against it: its level and human-like errors, a turn
// from thinking to the evaluation, a cancelled turn, a pocketed bot striker,
// what it learns from an outcome, and whole matches to a result.
#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "app/carrom/carrom_board.h"
#include "tests/app/carrom/match_fixture.h"

namespace carromtest {
namespace {

using engine::Vector2;
using orvistar::AdvancedShotType;
using orvistar::BotDifficulty;
using orvistar::EnemyStrikerController;

constexpr int kAlice = 1;
// The bot's seat number, which the log lines in these tests show as Actor=-999.
constexpr int kBot = GameManagerZudezev::BOT_ACTOR;

// The server's answer to the entry fee, with its numbers sent as strings. The wincoin value
// decides the bot's level, so each match test picks its level through it: 80 gives Medium, 150
// gives Hard.
std::string FeeReply(int winCoins) {
    return R"({"notice":"Coin Updated","totalcoin":"90","wincoin":")" + std::to_string(winCoins) + R"("})";
}

// A bot's striker made for a test on its own object (it wakes hidden).
EnemyStrikerController* LoneBot() {
    auto* g = engine::GameObject::Create("Bot");
    auto* bot = g->AddComponent<EnemyStrikerController>();
    // A fixed seed makes the error draws the same in each run, so the statistical checks below do
    // not fail by chance now and then.
    bot->random.seed(11);
    return bot;
}

// ---- level ----

struct Level {
    int winCoins;
    BotDifficulty level;
    float aim, miss, power, thinkMin, thinkMax;
    const char* line;
};

TEST(CarromBotLevel, WinCoinsPickTheLevelWithItsErrorsAndThinkTime) {
    // The rows stand on both sides of each border: 50 and 51, 100 and 101. An amount below zero
    // counts as Easy.
    const std::vector<Level> rows = {
        {0, BotDifficulty::Easy, 16, 0.38f, 0.22f, 1.8f, 3.8f, "EASY | Range 0-50"},
        {50, BotDifficulty::Easy, 16, 0.38f, 0.22f, 1.8f, 3.8f, "EASY | Range 0-50"},
        {51, BotDifficulty::Medium, 8, 0.18f, 0.16f, 1.3f, 3.0f, "MEDIUM | Range 51-100"},
        {100, BotDifficulty::Medium, 8, 0.18f, 0.16f, 1.3f, 3.0f, "MEDIUM | Range 51-100"},
        {101, BotDifficulty::Hard, 0, 0, 0.003f, 0.08f, 0.18f, "HARD/PRO | Range 101+"},
        {-20, BotDifficulty::Easy, 16, 0.38f, 0.22f, 1.8f, 3.8f, "EASY | Range 0-50"},
    };
    testsupport::Harness h;
    h.On([&] {
        auto* bot = LoneBot();
        for (const auto& r : rows) {
            // Made anew for each row, so a line logged for the row before cannot satisfy this
            // row's checks.
            engine::LogCapture log;
            bot->SetDifficultyByWinCoins(r.winCoins);
            EXPECT_EQ(bot->difficulty, r.level) << r.winCoins;
            auto spread = bot->CurrentAimSpread(false);
            EXPECT_FLOAT_EQ(spread.error, r.aim) << r.winCoins;
            EXPECT_FLOAT_EQ(spread.missChance, r.miss) << r.winCoins;
            EXPECT_FLOAT_EQ(bot->powerRandomness, r.power) << r.winCoins;
            EXPECT_FLOAT_EQ(bot->minThinkTime, r.thinkMin) << r.winCoins;
            EXPECT_FLOAT_EQ(bot->maxThinkTime, r.thinkMax) << r.winCoins;
            EXPECT_FLOAT_EQ(bot->forceMultiplier, 4.5f);
            EXPECT_TRUE(log.Contains("[BOT AI] Setting difficulty by winCoins: " + std::to_string(r.winCoins)));
            EXPECT_TRUE(log.Contains(std::string("[BOT AI] Difficulty set: ") + r.line)) << r.winCoins;
        }
        bot->SetDifficultyByWinCoins(10);
        auto cover = bot->CurrentAimSpread(true);
        // At Easy the cover shot has 0.55 of the usual error, 16 to 8.8 degrees, and 0.35 of the
        // usual chance of a wide miss, 0.38 to 0.133.
        EXPECT_NEAR(cover.error, 8.8f, 1e-4f) << "a cover shot is aimed more carefully";
        EXPECT_NEAR(cover.missChance, 0.133f, 1e-4f);
    });
}

TEST(CarromBotLevel, AimAndForceErrorsStayInsideTheirBounds) {
    testsupport::Harness h;
    h.On([&] {
        auto* bot = LoneBot();
        // 10 coins give Easy and 80 give Medium. Hard has no aim error, so it is left out here and
        // its force is checked after the loop.
        for (int coins : {10, 80}) {
            bot->SetDifficultyByWinCoins(coins);
            const auto spread = bot->CurrentAimSpread(false);
            int wide = 0;
            const int draws = 4000;
            for (int i = 0; i < draws; ++i) {
                // The direction passed in has length 2 and the result must have length 1, so
                // callers can scale it by the force alone.
                Vector2 d = bot->ApplyAimError({0, -2});
                EXPECT_NEAR(d.magnitude(), 1.0f, 1e-4f);
                // Measures the angle from straight down, the direction passed in: (0, -1) gives 0,
                // and a lean to either side gives a positive or negative angle.
                float degrees = std::atan2(d.x, -d.y) * 180 / std::numbers::pi_v<float>;
                // A wide miss may reach 1.6 times the level's error, which is 25.6 degrees at Easy
                // and 12.8 at Medium. Angles beyond the plain error are counted as wide.
                ASSERT_LE(std::fabs(degrees), 1.6f * spread.error + 1e-3f) << coins;
                wide += std::fabs(degrees) > spread.error;
            }
            // With 4000 draws the share of wide misses strays by less than 0.01 as a rule, so 0.04
            // is a loose bound for a fixed chance of 0.38 or 0.18.
            EXPECT_NEAR(static_cast<float>(wide) / draws, spread.missChance, 0.04f) << "wide misses at " << coins;
            const float p = bot->powerRandomness;
            for (int i = 0; i < 500; ++i) {
                float f = bot->RandomizeForce(20);
                ASSERT_GE(f, 20 * (1 - p) - 1e-4f);
                ASSERT_LE(f, 20 * (1 + p) + 1e-4f);
                // The random part could carry 39 up to 47.6 at Easy, so the result must be held to
                // 40; likewise a force of 4 must come out as at least 5.
                ASSERT_LE(bot->RandomizeForce(39), 40.0f);
                ASSERT_GE(bot->RandomizeForce(4), 5.0f);
            }
        }
        bot->SetDifficultyByWinCoins(500);
        for (int i = 0; i < 500; ++i) {
            float f = bot->RandomizeForce(20);
            ASSERT_NEAR(f, 20, 0.06f + 1e-4f);
            // Hard has the narrower range of 8 to 24, the same as the planner's. Its error of 0.3
            // percent cannot bring 30 or 3 into that range, so the results are exactly the limits.
            ASSERT_FLOAT_EQ(bot->RandomizeForce(30), 24);
            ASSERT_FLOAT_EQ(bot->RandomizeForce(3), 8);
        }
    });
}

// ---- learning ----

struct Outcome {
    const char* what;
    AdvancedShotType type;
    bool planned;
    float moved;
    bool potted, foul;
    int failuresAfter;  // of the plan key, which held 1 before
    bool stuckAfter;  // a stuck position is listed for the target and pocket
};

TEST(CarromBotLearning, EachOutcomeSucceedsFailsOrRemembersAStuckPosition) {
    const std::vector<Outcome> rows = {
        {"potted cleanly", AdvancedShotType::DirectPocket, true, 2.0f, true, false, 0, false},
        {"potted with a foul", AdvancedShotType::BankPocket, true, 2.0f, true, true, 3, true},
        {"moved but missed", AdvancedShotType::DirectPocket, true, 1.0f, false, false, 2, true},
        {"barely moved", AdvancedShotType::DirectPocket, true, 0.05f, false, false, 2, true},
        {"a foul that did not move it", AdvancedShotType::DirectPocket, true, 0.0f, false, true, 3, true},
        {"released far enough", AdvancedShotType::ReleaseFromWall, true, 0.4f, false, false, 0, false},
        {"released too little", AdvancedShotType::ReleaseFromWall, true, 0.2f, false, false, 2, true},
        {"a fallback shot learns nothing", AdvancedShotType::DirectPocket, false, 0.0f, false, false, 1, true},
    };
    for (const auto& r : rows) {
        testsupport::Harness h;
        h.On([&] {
            auto* bot = LoneBot();
            auto* target = engine::GameObject::Create("Black3");
            auto* pocket =
                r.type == AdvancedShotType::ReleaseFromWall ? nullptr : engine::GameObject::Create("Pocket2");
            const std::string key = orvistar::BotShotMemory::PlanKey(target, pocket, r.type);
            // Starting at 1 tells the outcomes apart: 0 means cleared, 1 untouched, 2 a plain
            // failure and 3 a foul, which counts twice.
            bot->memory.failedProPlans[key] = 1;
            bot->memory.RememberStuckPosition(target, pocket, -3.0f);
            // These fields stand in for a shot just taken. ReportBotShotOutcome judges from them
            // which plan was tried, from where, and how far the target has moved since.
            bot->lastShotUsedProPlan = r.planned;
            bot->lastProPlanKey = key;
            bot->lastProShotType = r.type;
            bot->lastProTarget = target;
            bot->lastProPocket = pocket;
            bot->lastProStrikerX = 1.5f;
            bot->lastProTargetStartPosition = {0, 0};
            // The target started at the origin and moves along x alone, so the distance it
            // travelled equals the row's value.
            target->transform()->SetPosition({r.moved, 0, 0});
            if (r.potted) target->SetActive(false);
            bot->ReportBotShotOutcome(r.potted, r.foul);
            EXPECT_EQ(bot->memory.FailureCount(key), r.failuresAfter) << r.what;
            EXPECT_EQ(bot->memory.IsRejectedStuckPosition(target, pocket, -3.0f), r.stuckAfter) << r.what;
            // The position seeded above is -3.0, and 1.5 lies 4.5 away from it, far outside the
            // 0.75 zone. A rejection here can therefore come just from this shot having been
            // remembered.
            const bool remembersThisShot = bot->memory.IsRejectedStuckPosition(target, pocket, 1.5f);
            // A stuck position is one where a planned, clean shot left the target within 0.08 of
            // its start. The release that moved it 0.2 is a failure but not stuck, and the
            // fallback shot did not move it but had no plan to learn from.
            EXPECT_EQ(remembersThisShot, r.planned && !r.foul && r.moved < 0.08f) << r.what;
            // The record of the shot is used up by the report, so a second report cannot count the
            // same plan again.
            EXPECT_TRUE(bot->lastProPlanKey.empty()) << r.what;
            EXPECT_FALSE(bot->lastShotUsedProPlan) << r.what;
        });
    }
}

// ---- a turn in a match ----

// The player's turn passes without a shot; then it is the bot's.
void ToTheBotsTurn(CarromMatch& m) {
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.Gm(0)->currentTurnActor == kBot; }, 2000));
}

TEST(CarromBotTurn, TheBotSlidesShootsAndHandsItsShotToTheEvaluation) {
    CarromMatch m(true, false, FeeReply(80));
    auto* gm = m.Gm(0);
    auto* bot = m.scene[0].bot;
    ToTheBotsTurn(m);
    m.Frames(2);
    EXPECT_TRUE(bot->gameObject()->activeSelf()) << "shown on its turn";
    EXPECT_EQ(bot->difficulty, BotDifficulty::Medium);
    EXPECT_TRUE(bot->isMoving);
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return bot->botShotInProgress; }, 600));
    // At Medium the bot shoots without the planner's search; the fallback line in the log shows
    // which way it went.
    EXPECT_TRUE(m.Log().Contains("[BOT] Using fallback shot | Difficulty=Medium"));
    EXPECT_TRUE(m.Log().Contains("[BOT] Human-like shot"));
    EXPECT_NEAR(bot->rb->position().y, 3.9f, 0.05f) << "shot from its baseline";
    // Marked when the striker is hit, not when it comes to rest. The turn clock test below depends
    // on the shot being safe from a time-out while it rolls.
    EXPECT_TRUE(gm->shotTakenThisTurn) << "the shot counts as taken at once";
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.Log().Contains("[TURN EVAL] Actor=-999"); }, 1200));
    EXPECT_TRUE(m.Log().Contains("[BOT] Bot shot finished"));
    EXPECT_FALSE(bot->gameObject()->activeSelf()) << "hidden once handed over";
    EXPECT_FALSE(bot->isMoving);
    m.Frames(5);
    // Who plays next depends on what the shot did, so either seat is a valid answer.
    EXPECT_TRUE(gm->currentTurnActor == kAlice || gm->currentTurnActor == kBot);
}

TEST(CarromBotTurn, TheTurnClockCannotPassTheBotsShotWhileItRolls) {
    CarromMatch m(true, false, FeeReply(80));
    auto* gm = m.Gm(0);
    auto* bot = m.scene[0].bot;
    ToTheBotsTurn(m);
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return bot->botShotInProgress; }, 600));
    // The turn's end passes while the shot is still moving.
    m.d.On(0, [&] { gm->turnEndNetworkTime = orvistar::carrom::NetworkTime() - 1; });
    // Gives the turn clock a few frames to notice that its end is already past before the checks
    // below.
    m.Frames(3);
    EXPECT_EQ(gm->currentTurnActor, kBot) << "not passed mid-shot";
    EXPECT_TRUE(bot->botShotInProgress);
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.Log().Contains("[TURN EVAL] Actor=-999"); }, 1200))
        << "the shot is judged as the bot's";
}

TEST(CarromBotTurn, ATurnCancelledWhileThinkingOrPlanningNeverShoots) {
    // 20 coins give an Easy bot, caught while it thinks; 300 give a Hard one, caught while its
    // planner is running. The two waits end in different code, so both must be cancelled by the
    // turn change.
    for (int coins : {20, 300}) {
        CarromMatch m(true, false, FeeReply(coins));
        auto* gm = m.Gm(0);
        auto* bot = m.scene[0].bot;
        ToTheBotsTurn(m);
        m.Frames(2);
        if (coins > 100) {
            ASSERT_TRUE(m.d.devices.RunUntil([&] { return bot->planner.running(); }, 120)) << "planning";
        } else {
            ASSERT_TRUE(bot->isMoving) << "thinking";
        }
        m.d.On(0, [&] { gm->SendSetTurn(kAlice); });
        m.Frames(2);
        EXPECT_FALSE(bot->gameObject()->activeSelf()) << coins;
        EXPECT_FALSE(bot->isMoving) << coins;
        EXPECT_FALSE(bot->planner.running()) << coins;
        // Lets the match go on after the cancelled turn, so that a delayed shot left over from it
        // would have time to show in the log.
        m.RunFor(8);
        EXPECT_FALSE(m.Log().Contains("Human-like shot")) << coins;
        EXPECT_FALSE(m.Log().Contains("[BOT ADVANCED] Shooting")) << coins;
        EXPECT_FALSE(m.Log().Contains("[TURN EVAL] Actor=-999")) << coins;
    }
}

TEST(CarromBotTurn, APocketedBotStrikerIsAFoulVanishesAndLeavesThePocketOpen) {
    CarromMatch m(true, false, FeeReply(80));
    auto* gm = m.Gm(0);
    auto* bot = m.scene[0].bot;
    ToTheBotsTurn(m);
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return bot->botShotInProgress; }, 600));
    // The shot must already be in progress, so that the pocketing belongs to it. The striker is
    // then set on the corner's diagonal and sent outwards, to fall in whatever its own aim was.
    m.d.On(0, [&] {
        bot->rb->SetPosition({4.3f, 4.3f});
        bot->rb->SetVelocity({6, 6});
    });
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return m.Log().Contains("[BOT FOUL] Bot striker pocketed"); }, 60));
    EXPECT_TRUE(m.Board(0).strikerFoul);
    // The striker's picture is off while its shot is still being judged, so the striker must also
    // stop taking part in collisions. The coin sent next along the same diagonal checks that.
    EXPECT_FALSE(bot->spriteRenderer->visible);
    // A coin rolling into the same pocket meets no hidden striker there.
    auto* coin = m.scene[0].board.coins[1];
    m.d.On(0, [&] {
        coin->SetPosition({3.9f, 3.9f});
        coin->SetVelocity({5, 5});
    });
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return !coin->gameObject()->activeSelf(); }, 120)) << "pocketed";
    // The shot still ends when the board is still, and the foul passes the turn.
    ASSERT_TRUE(m.d.devices.RunUntil([&] { return gm->currentTurnActor == kAlice; }, 1200));
    EXPECT_TRUE(m.Log().Contains("[FOUL] Applying penalty. Actor=-999"));
}

// ---- whole matches ----

// Frames until `done` or the match is over, at most `seconds` of match time.
bool PlayUntilOver(CarromMatch& m, double seconds, const std::function<void()>& each) {
    auto* gm = m.Gm(0);
    const double dt = 1.0 / 30;
    for (double t = 0; t < seconds && !gm->gameOver; t += dt) {
        each();
        m.d.devices.Step(dt);
    }
    return gm->gameOver;
}

void ExpectAResult(CarromMatch& m) {
    auto* gm = m.Gm(0);
    EXPECT_TRUE(gm->gameFinishPanel->activeInHierarchy());
    // The winner is left open, since these matches are about reaching an end. The title must be
    // one of the three results, which also rules out an empty one.
    const std::string title = gm->resultMessageText->text();
    EXPECT_TRUE(title == "Congratulations" || title == "Better luck next time" || title == "It's a Draw") << title;
}

TEST(CarromBotMatch, APlayerPlaysTheBotThroughTheControlsToAResult) {
    CarromMatch m(true, false, FeeReply(150));
    auto* gm = m.Gm(0);
    // The player aims as the hard bot would from the player's own baseline,
    // and shoots through the slider and a drag.
    orvistar::BotShotPlanner aim;
    // The search is the bot's own; these settings move it to the player's side, with a baseline at
    // y = -4.75 and the slider's reach of 3.6 to either side.
    aim.settings.minX = -3.6f;
    aim.settings.maxX = 3.6f;
    aim.settings.strikerY = -4.75f;
    aim.settings.strikerCheckRadius = 0.34f;
    bool aiming = false;
    const bool over = PlayUntilOver(m, 3000, [&] {
        // Runs before each frame, so it must do nothing unless the player is free to shoot: not on
        // the other seat's turn, not after the shot is taken, and not while it is being judged.
        if (!gm->isPlayerTurn || gm->shotTakenThisTurn || gm->evaluatingTurn || aiming) return;
        aiming = true;
        Vector2 spot{0, -4.75f}, at;
        float force = 20;
        m.d.On(0, [&] {
            orvistar::PlannerInput in;
            in.rules = orvistar::PlannerRules{gm->GetCoinTagForActor(kAlice), gm->IsQueenCarryPendingForActor(kAlice),
                                              gm->IsQueenOnBoard(), gm->CanActorTryQueen(kAlice)};
            in.strikerBody = m.scene[0].striker->rb;
            // A clock that stands still keeps the time budget from cutting the search short, so
            // the plan does not depend on how fast the machine is.
            in.now = [] { return 0.0; };
            aim.Begin(in);
            aim.RunToEnd();
            if (aim.advancedPlanFound) {
                spot = aim.advancedBestPlan.strikerPosition;
                at = aim.advancedBestPlan.contactPoint;
                force = aim.advancedBestPlan.force;
            } else if (auto* coin = engine::GameObject::FindWithTag(gm->GetCoinTagForActor(kAlice))) {
                at = Vector2(coin->transform()->position());
                // Without a plan the player shoots straight at one of its coins with the default
                // force of 20. The spot is held to the slider's reach: a coin at x = 4.2 is shot
                // at from 3.6.
                spot.x = std::clamp(at.x, -3.6f, 3.6f);
            } else {
                at = {0, 0};
            }
        });
        m.Slide(0, spot.x);
        // Read back after the slide, because the direction must start from where the striker
        // really stands, not from the spot that was asked for.
        Vector2 from = m.d.On(0, [&] { return m.scene[0].striker->rb->position(); });
        Vector2 dir = (at - from).normalized();
        // The drag goes away from the target, as with a slingshot. One unit of drag is worth 0.05
        // of force, so a force of 20 needs a drag of 400, and the cap of 28 gives 560.
        m.Drag(0, -dir * (std::min(force, 28.0f) / 0.05f));
        aiming = false;
    });
    ASSERT_TRUE(over) << "scores " << m.Board(0).scorePlayer << ":" << m.Board(0).scoreEnemy;
    ExpectAResult(m);
    EXPECT_TRUE(m.Log().Contains("[BOT ADVANCED] Planning complete"));
}

// Seat one and the bot keep one coin each, the queen is secured and the
// scores stand at 9 to 8: whoever pots their last coin ends the match.
void LateBoard(CarromMatch& m) {
    m.d.On(0, [&] {
        auto& b = orvistar::BoardScript::S();
        engine::Rigidbody2D *white = nullptr, *black = nullptr;
        // Keeps the first white and the first black coin found. Later coins of either colour and
        // the queen go to the last branch and are taken off the board, where the queen is also
        // noted for the board's rules.
        for (auto* rb : m.scene[0].board.coins) {
            auto* g = rb->gameObject();
            if (g->CompareTag("White") && !white) {
                white = rb;
            } else if (g->CompareTag("Black") && !black) {
                black = rb;
            } else {
                if (g->CompareTag("Queen")) b.queenObject = g;
                g->GetComponent<orvistar::Coin>()->DeactivateCoin();
            }
        }
        white->SetPosition({-1.5f, 0.8f});
        black->SetPosition({1.8f, -0.6f});
        // With the queen already settled, the last coin of either colour can end the match without
        // a cover being owed.
        b.queenCoveredSuccessfully = true;
        b.scorePlayer = 9;
        b.scoreEnemy = 8;
    });
}

struct BotMatch {
    const char* what;
    int winCoins;
    bool late;  // from the late board; else from the opening rack
};

TEST(CarromBotMatch, ABotPlaysABotToAResultOnEveryLevel) {
    // The weaker levels pot too rarely against their own fouls to clear a
    // whole rack in a test's time; they play a late board to its end.
    const std::vector<BotMatch> rows = {
        {"hard, the whole match", 200, false},
        {"medium, from a late board", 80, true},
        {"easy, from a late board", 30, true},
    };
    for (const auto& row : rows) {
        const int coins = row.winCoins;
        CarromMatch m(true, false, FeeReply(coins));
        auto* gm = m.Gm(0);
        // Four times the pace: the same physics steps, fewer frames.
        m.d.On(0, [] { engine::Time::SetTimeScale(4); });
        if (row.late) LateBoard(m);
        // A second bot plays seat one's coins from the bottom.
        auto* other = m.d.On(0, [&] {
            auto* g = orvistar::carrom::BuildBotStrikerBody(m.scene[0].board.root)->gameObject();
            // Switched off before the component is added and on again after the seat, baseline,
            // reset spot and seed are set, so the second bot does not start up with the settings
            // of the bot at the top.
            g->SetActive(false);
            g->transform()->SetPosition({0, -3.9f, 0});
            auto* b = g->AddComponent<EnemyStrikerController>();
            b->botActor = kAlice;
            b->strikerY = -3.9f;
            b->fallbackResetPosition = {0, -3.9f};
            b->random.seed(static_cast<unsigned>(coins));
            g->SetActive(true);
            return b;
        });
        // Both bots have fixed seeds, so a match plays the same way each time, and the seeds
        // differ so that the two do not draw the same errors.
        m.scene[0].bot->random.seed(static_cast<unsigned>(coins + 1));
        const bool over = PlayUntilOver(m, 1500, [&] {
            // The isMoving check keeps a turn from being started again on each frame while the
            // second bot is still thinking or shooting.
            if (gm->currentTurnActor != kAlice || gm->shotTakenThisTurn || gm->evaluatingTurn || other->isMoving)
                return;
            m.d.On(0, [&] {
                // A bot is hidden once its shot is handed over, so it has to be shown again before
                // each of its turns.
                other->gameObject()->SetActive(true);
                other->SetDifficultyByWinCoins(coins);
                other->PlayBotTurn();
            });
        });
        ASSERT_TRUE(over) << row.what << ": scores " << m.Board(0).scorePlayer << ":" << m.Board(0).scoreEnemy;
        ExpectAResult(m);
    }
}

}  // namespace
}  // namespace carromtest
