// The board's physics as measured tables: full-power shots against a coin
// and at every pocket, and how long a break takes to settle.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "app/carrom/board_pieces.h"
#include "app/carrom/carrom_board.h"
#include "tests/support/harness.h"

namespace orvistar::carrom {
namespace {

using engine::Vector2;

// Counts collisions by the name of the other object, so touching a wall or another piece does not
// add to the count.
struct HitCounter : engine::Component, engine::PhysicsReceiver2D {
    // A test without the striker sets this to the name of the coin it shoots.
    std::string from = "Striker";
    int strikerHits = 0;
    void OnCollisionEnter2D(const engine::Collision2D& c) override {
        strikerHits += c.otherCollider->gameObject()->name() == from;
    }
};

// Counts entries, so a piece that enters twice counts twice; the tests ask for at least one.
struct PocketCounter : engine::Component, engine::PhysicsReceiver2D {
    int pockets = 0;
    void OnTriggerEnter2D(engine::Collider2D* other) override {
        pockets += other->gameObject()->CompareTag(kPocketTag);
    }
};

// A square around the origin, with the wall's inner edge itself already outside.
bool OnBoard(Vector2 p) { return std::fabs(p.x) < kWallInner && std::fabs(p.y) < kWallInner; }

// Squared speeds avoid the root, so limits must be squared too. Coins that are switched off are
// left out, as they would say nothing about the pieces in play.
float MaxSpeedSq(const BoardPieces& b) {
    float m = b.striker->velocity().sqrMagnitude();
    for (auto* c : b.coins)
        if (c->gameObject()->activeSelf()) m = std::max(m, c->velocity().sqrMagnitude());
    return m;
}

struct CoinShot {
    Vector2 striker;
    Vector2 coin;
};

// At 20 units/s a piece covers a third of a unit in a sixtieth of a second, so it could jump over
// a coin if contacts were looked for at the end of each step alone. The shots run from nearly
// touching to across the board.
TEST(CarromBoardPhysics, AFullPowerStrikerAlwaysHitsTheCoinInItsPath) {
    const std::vector<CoinShot> shots = {
        {{0, -4.75f}, {0, -4.2f}}, {{0, -4.75f}, {0, -2}},        {{0, -4.75f}, {0, 0}},
        {{0, -4.75f}, {0, 4.9f}},  {{-3.6f, -4.75f}, {3, 3}},     {{3.6f, -4.75f}, {-4.9f, 4.9f}},
        {{2, -4.75f}, {2.1f, 1}},  {{-1, -4.75f}, {4.8f, -4.5f}},
    };
    for (const auto& s : shots) {
        testsupport::Harness h;
        h.On([&] {
            auto b = BuildBoardPieces();
            // All coins go off first and one comes back, so nothing else can stand in the path.
            for (auto* c : b.coins) c->gameObject()->SetActive(false);
            auto* coin = b.coins[1];
            coin->gameObject()->SetActive(true);
            coin->SetPosition(s.coin);
            auto* hits = coin->gameObject()->AddComponent<HitCounter>();
            b.striker->SetPosition(s.striker);
            Vector2 dir = (s.coin - s.striker).normalized();
            b.striker->AddImpulse(dir * 30);
            // An impulse of 30 gives a speed of 20, so the striker's mass is 1.5. A change of mass
            // or impulse would make this another shot than full power.
            EXPECT_NEAR(b.striker->velocity().magnitude(), 20, 1e-3f);
            h.RunFor(3.0, 1.0 / 60);
            EXPECT_GE(hits->strikerHits, 1) << "striker from (" << s.striker.x << "," << s.striker.y
                                            << ") tunnelled through a coin at (" << s.coin.x << "," << s.coin.y << ")";
            EXPECT_TRUE(OnBoard(b.striker->position()));
            EXPECT_TRUE(OnBoard(coin->position()));
        });
    }
}

// A coin struck head-on at full power leaves at 30 units/s, the fastest any
// piece moves: it still meets every coin in its way.
TEST(CarromBoardPhysics, TheFastestCoinNeverPassesThroughAnother) {
    // At 30 units/s a coin covers half a unit per frame. The gaps from 0.05 to 0.53 are 0.08
    // apart, so the contact falls at different points within a frame.
    for (float gap : {0.05f, 0.13f, 0.21f, 0.29f, 0.37f, 0.45f, 0.53f, 1.0f, 3.3f, 6.1f}) {
        testsupport::Harness h;
        h.On([&] {
            auto b = BuildBoardPieces();
            for (auto* c : b.coins) c->gameObject()->SetActive(false);
            b.striker->gameObject()->SetActive(false);
            auto* mover = b.coins[1];
            auto* target = b.coins[2];
            mover->gameObject()->SetActive(true);
            target->gameObject()->SetActive(true);
            // Centres two radii apart would touch, so gap is the free space between the edges.
            const float targetY = -4.5f + 2 * kCoinRadius + gap;
            // The small shift to the side keeps the hit from being perfectly central.
            mover->SetPosition({0.01f, -4.5f});
            target->SetPosition({0, targetY});
            auto* hits = target->gameObject()->AddComponent<HitCounter>();
            // The mover is a coin, so the counter's default name would miss it.
            hits->from = mover->gameObject()->name();
            // One step at rest comes between placing the coins and setting the speed.
            h.Step(1.0 / 60);
            mover->SetVelocity({0, 30});
            bool passed = false;
            // Ends at the first hit, which is why exactly one is expected below. Sixty frames are
            // one second, time for about 30 units against a longest gap of 6.1.
            for (int frame = 0; frame < 60 && hits->strikerHits == 0; ++frame) {
                h.Step(1.0 / 60);
                passed = passed || mover->position().y > targetY;
            }
            EXPECT_EQ(hits->strikerHits, 1) << "gap " << gap;
            EXPECT_FALSE(passed && hits->strikerHits == 0) << "gap " << gap;
            EXPECT_GT(target->velocity().y, 10) << "gap " << gap;
        });
    }
}

TEST(CarromBoardPhysics, AFullPowerStrikerFallsIntoEveryPocketItIsAimedAt) {
    // Four starts and four pockets give sixteen shots, each on a new board.
    const std::vector<Vector2> starts = {{0, -4.75f}, {-3.6f, -4.75f}, {3.6f, -4.75f}, {0, 4.75f}};
    for (int pocket = 0; pocket < 4; ++pocket)
        for (Vector2 start : starts) {
            testsupport::Harness h;
            h.On([&] {
                auto b = BuildBoardPieces();
                for (auto* c : b.coins) c->gameObject()->SetActive(false);
                auto* counter = b.striker->gameObject()->AddComponent<PocketCounter>();
                Vector2 target = b.pockets[static_cast<size_t>(pocket)]->transform()->position();
                b.striker->SetPosition(start);
                b.striker->AddImpulse((target - start).normalized() * 30);
                h.RunFor(1.5, 1.0 / 60);
                EXPECT_GE(counter->pockets, 1) << "pocket " << pocket << " from (" << start.x << "," << start.y << ")";
            });
        }
}

TEST(CarromBoardPhysics, AFullPowerBreakSettlesWithinSixSecondsAndStaysOnTheBoard) {
    testsupport::Harness h;
    h.On([&] {
        auto b = BuildBoardPieces();
        // The coins get counters but the striker does not, so a pocketed striker plays no part in
        // the checks.
        for (auto* c : b.coins) c->gameObject()->AddComponent<PocketCounter>();
        b.striker->AddImpulse({0, 30});
        double t = 0;
        h.Step(1.0 / 60);
        t += 1.0 / 60;
        // The limit is 0.05 units/s squared. The stop at 30 seconds ends the loop if the pieces
        // keep moving, and the six-second check then fails.
        while (MaxSpeedSq(b) > 0.0025f && t < 30) {
            h.Step(1.0 / 60);
            t += 1.0 / 60;
        }
        ::testing::Test::RecordProperty("break_settle_seconds", std::to_string(t));
        EXPECT_LT(t, 6.0);
        EXPECT_GT(t, 1.0) << "the break moved the rack";
        int pocketed = 0;
        for (auto* c : b.coins) {
            auto* counter = c->GetComponent<PocketCounter>();
            pocketed += counter->pockets > 0;
            // A coin that entered a pocket may lie anywhere afterwards, so the board check covers
            // the others.
            if (counter->pockets == 0) {
                EXPECT_TRUE(OnBoard(c->position())) << c->gameObject()->name();
            }
        }
        int moved = 0;
        auto rack = OpeningRack();
        // Relies on the coins being built in the order of OpeningRack, as each is compared with
        // its own starting place. A shift of 0.2 or less does not count as moved.
        for (size_t i = 0; i < rack.size(); ++i)
            moved += Vector2::Distance(b.coins[i]->position(), rack[i].position) > 0.2f;
        EXPECT_GE(moved, 10);
    });
}

}  // namespace
}  // namespace orvistar::carrom
