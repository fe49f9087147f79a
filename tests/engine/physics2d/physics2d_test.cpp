/*
 * Runs small 2D physics scenes and checks how bodies move, which contacts are reported and what
 * shape queries return. A scene is built inside the harness's On callback, time is advanced with
 * Step, Frames or RunFor, and the results are read from the bodies, from a query, or from the
 * Recorder on an object. Recorders fill up while time advances, so their lists say nothing about a
 * contact until enough steps have run. The last test creates a harness of its own for each run,
 * because it compares two separate worlds.
 */
#include "engine/physics2d/physics2d.h"

#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "tests/support/harness.h"

namespace engine {
namespace {

// Records what reaches its object, and may switch the object off on a trigger.
struct Recorder : Component, PhysicsReceiver2D {
    std::vector<std::string> triggers;
    std::vector<float> impacts;
    bool deactivateOnTrigger = false;
    bool typeChangeOnTrigger = false;
    // The name is stored before either switch acts, so a handler that turns its object off still
    // leaves one entry. The body type changes while the object is still active, and deactivation
    // comes last.
    void OnTriggerEnter2D(Collider2D* other) override {
        triggers.push_back(other->gameObject()->name());
        if (typeChangeOnTrigger) GetComponent<Rigidbody2D>()->SetBodyType(RigidbodyType2D::Kinematic);
        if (deactivateOnTrigger) gameObject()->SetActive(false);
    }
    void OnCollisionEnter2D(const Collision2D& c) override { impacts.push_back(c.relativeVelocity.magnitude()); }
};

// GoogleTest builds a new fixture for each test, so the harness and its objects do not carry over
// between tests.
struct PhysicsFixture : ::testing::Test {
    testsupport::Harness h;

    // Builds a body with a circle collider and a Recorder, and returns the body because the tests
    // mostly drive velocity. The transform is placed before the body is added. Bullet mode asks
    // Box2D for continuous collision against moving bodies as well.
    Rigidbody2D* Disc(const std::string& name, Vector2 at, float r, float mass = 1, std::string tag = "Untagged") {
        auto* g = GameObject::Create(name);
        g->SetTag(std::move(tag));
        g->transform()->SetPosition({at.x, at.y, 0});
        auto* rb = g->AddComponent<Rigidbody2D>();
        rb->SetMass(mass);
        rb->SetBullet(true);
        g->AddComponent<CircleCollider2D>()->SetRadius(r);
        g->AddComponent<Recorder>();
        return rb;
    }
    // Adds no Rigidbody2D, so the sensor stays where it is put. It returns the collider, from
    // which Rec can still reach the Recorder.
    CircleCollider2D* Sensor(const std::string& name, Vector2 at, float r) {
        auto* g = GameObject::Create(name);
        g->transform()->SetPosition({at.x, at.y, 0});
        auto* c = g->AddComponent<CircleCollider2D>();
        c->SetRadius(r);
        c->SetTrigger(true);
        g->AddComponent<Recorder>();
        return c;
    }
    // The tests use the result without a null check, so pass a component of an object made by Disc
    // or Sensor; the walls carry no Recorder.
    static Recorder* Rec(Component* c) { return c->GetComponent<Recorder>(); }
};

TEST_F(PhysicsFixture, AnImpulseMovesABodyByItsMassAndTheTransformFollows) {
    h.On([&] {
        auto* rb = Disc("puck", {0, 0}, 0.25f, 2.0f);
        rb->AddImpulse({10, 0});
        // Impulse over mass, 10 / 2 = 5, shows in the velocity at once, before a step has run.
        EXPECT_FLOAT_EQ(rb->velocity().x, 5.0f);
        h.Step(0.02);  // one fixed step
        EXPECT_NEAR(rb->position().x, 0.1f, 1e-4f);
        EXPECT_FLOAT_EQ(rb->transform()->position().x, rb->position().x);

        // Not dynamic: the impulse does nothing.
        rb->SetVelocity({});
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        rb->AddImpulse({10, 0});
        EXPECT_EQ(rb->velocity().x, 0);
        // A kinematic body keeps its set velocity.
        rb->SetVelocity({1, 0});
        // The dynamic step above already moved the body to about 0.1, so the expected 1 * 0.02 is
        // added to the position read here.
        float x = rb->position().x;
        h.Step(0.02);
        EXPECT_NEAR(rb->position().x, x + 0.02f, 1e-4f);
    });
}

TEST_F(PhysicsFixture, NothingMovesAtTimeScaleZeroAndAMovedTransformMovesTheBody) {
    h.On([&] {
        auto* rb = Disc("puck", {0, 0}, 0.25f);
        rb->SetVelocity({3, 0});
        Time::SetTimeScale(0);
        h.Frames(30);
        EXPECT_EQ(rb->position().x, 0);
        Time::SetTimeScale(1);
        h.Step(0.02);
        EXPECT_GT(rb->position().x, 0);

        // With the velocity cleared, the moved transform is the one thing that can bring the body
        // to (4, 1).
        rb->SetVelocity({});
        rb->transform()->SetPosition({4, 1, 0});
        h.Step(0.02);
        EXPECT_NEAR(rb->position().x, 4, 1e-5f);
        EXPECT_NEAR(rb->position().y, 1, 1e-5f);
    });
}

TEST_F(PhysicsFixture, DampingBringsABodyToRest) {
    h.On([&] {
        auto* rb = Disc("puck", {0, 0}, 0.25f);
        rb->SetLinearDamping(1.5f);
        rb->SetVelocity({20, 0});
        h.RunFor(6.0, 0.02);
        // The limit is a squared speed, so it stands for 0.05 units/s. Decay at 1.5 per second
        // over 6 s leaves about 20 * e^-9 = 0.0025 units/s, far below it.
        EXPECT_LT(rb->velocity().sqrMagnitude(), 0.0025f);
    });
}

TEST_F(PhysicsFixture, AFastBodyEntersASmallTriggerItCrossesWithinOneStep) {
    h.On([&] {
        // 150 units/s: 1.5 units per Box2D step, a sensor 0.2 across.
        auto* pocket = Sensor("pocket", {3, 0}, 0.1f);
        auto* rb = Disc("coin", {0, 0}, 0.05f);
        rb->SetVelocity({150, 0});
        // Five steps are 0.1 s, or 15 units of travel, which carries the coin well past the
        // sensor. Each side must still report exactly one entry.
        for (int i = 0; i < 5; ++i) h.Step(0.02);
        EXPECT_EQ(Rec(pocket)->triggers, std::vector<std::string>{"coin"});
        EXPECT_EQ(Rec(rb)->triggers, std::vector<std::string>{"pocket"});
    });
}

TEST_F(PhysicsFixture, ATriggerEntersOnceUntilThePairSeparates) {
    h.On([&] {
        auto* zone = Sensor("zone", {0, 0}, 1.0f);
        auto* rb = Disc("coin", {-2, 0}, 0.2f);
        rb->SetVelocity({2, 0});
        // Contact begins at centre distance 1.0 + 0.2 = 1.2. After 0.6 s at 2 units/s the coin is
        // near x = -0.8.
        h.RunFor(0.6, 0.02);  // inside
        EXPECT_EQ(Rec(zone)->triggers.size(), 1u);
        h.RunFor(1.0, 0.02);  // still inside
        EXPECT_EQ(Rec(zone)->triggers.size(), 1u);
        rb->SetVelocity({-2, 0});
        // Going back for 1.6 s ends near x = -2, beyond the contact distance of 1.2, so the pair
        // has separated and the next approach counts as a new entry.
        h.RunFor(1.6, 0.02);  // out the way it came
        rb->SetVelocity({2, 0});
        h.RunFor(0.6, 0.02);  // in again
        EXPECT_EQ(Rec(zone)->triggers.size(), 2u);
        // Same type again drops nothing and raises nothing.
        rb->SetBodyType(RigidbodyType2D::Dynamic);
        h.RunFor(0.1, 0.02);
        EXPECT_EQ(Rec(zone)->triggers.size(), 2u);
    });
}

TEST_F(PhysicsFixture, HandlersRunAfterTheStepAndMayDeactivateTheirObject) {
    h.On([&] {
        // Two overlapping pockets reached in the same step.
        auto* a = Sensor("a", {2, 0.1f}, 0.3f);
        auto* b = Sensor("b", {2, -0.1f}, 0.3f);
        auto* rb = Disc("coin", {0, 0}, 0.2f);
        // Both pockets are touched at x = 2 - sqrt(0.5² - 0.1²), about 1.51, and the coin covers 1
        // unit per Box2D step, so both contacts fall in one step. The first handler must then
        // silence the second.
        Rec(rb)->deactivateOnTrigger = true;
        Rec(rb)->typeChangeOnTrigger = true;
        rb->SetVelocity({100, 0});
        h.Frames(3, 0.02);
        EXPECT_EQ(Rec(rb)->triggers.size(), 1u) << "the coin switched itself off after the first";
        // The sum leaves open which pocket is reported first.
        EXPECT_EQ(Rec(a)->triggers.size() + Rec(b)->triggers.size(), 1u);
        EXPECT_FALSE(rb->gameObject()->activeSelf());
        EXPECT_EQ(rb->bodyType(), RigidbodyType2D::Kinematic);
    });
}

TEST_F(PhysicsFixture, KinematicAndStaticPairsRaiseNoTrigger) {
    h.On([&] {
        auto* pocket = Sensor("pocket", {1, 0}, 0.3f);
        auto* rb = Disc("striker", {0, 0}, 0.2f);
        rb->SetBodyType(RigidbodyType2D::Kinematic);
        rb->SetVelocity({5, 0});
        // The striker travels 5 * 0.5 = 2.5 units, right across the pocket at x = 1, so the
        // silence comes from the body type and not from a miss.
        h.RunFor(0.5, 0.02);
        EXPECT_TRUE(Rec(pocket)->triggers.empty());
    });
}

TEST_F(PhysicsFixture, CollisionsReportTheImpactSpeedAndDisabledCollidersAreIgnored) {
    h.On([&] {
        auto* striker = Disc("striker", {0, 0}, 0.3f, 2);
        auto* coin = Disc("coin", {2, 0}, 0.2f, 1);
        // The ghost stands on the striker's path to the coin, so an active collider there would be
        // hit first.
        auto* ghost = Disc("ghost", {1, 0}, 0.2f, 1);
        ghost->GetComponent<CircleCollider2D>()->SetEnabled(false);
        striker->SetVelocity({10, 0});
        h.RunFor(0.3, 0.02);
        ASSERT_EQ(Rec(coin)->impacts.size(), 1u);
        EXPECT_NEAR(Rec(coin)->impacts[0], 10, 0.5f);
        EXPECT_EQ(Rec(striker)->impacts.size(), 1u);
        EXPECT_TRUE(Rec(ghost)->impacts.empty());
        EXPECT_EQ(ghost->position().x, 1);
        // Momentum gives the coin at least 2 * 10 / 3 = 6.7 units/s, even with no bounce.
        EXPECT_GT(coin->velocity().x, 5);
    });
}

TEST_F(PhysicsFixture, OverlapQueriesAreExactAndSkipWhatIsOff) {
    h.On([&] {
        auto* a = Disc("a", {0, 0}, 0.5f);
        auto* b = Disc("b", {2, 0}, 0.5f);
        auto* t = Sensor("t", {0, 2}, 0.5f);
        auto* wall = GameObject::Create("wall");
        wall->AddComponent<EdgeCollider2D>()->SetPoints({{-5, -1}, {5, -1}});
        h.Step(0.02);
        // Keeps the order of the query result, so the comparisons below also check that "a" comes
        // before "b".
        auto names = [](const std::vector<Collider2D*>& v) {
            std::vector<std::string> out;
            for (auto* c : v) out.push_back(c->gameObject()->name());
            return out;
        };
        // Touching at one point is no overlap; a hair closer is.
        EXPECT_EQ(names(Physics2D::OverlapCircleAll({1, 0}, 0.5f)), std::vector<std::string>{});
        EXPECT_EQ(names(Physics2D::OverlapCircleAll({1, 0}, 0.501f)), (std::vector<std::string>{"a", "b"}));
        // The centre is 0.8 from "t", inside 0.4 + 0.5 = 0.9, but 1.2 from "a", which stays out.
        EXPECT_EQ(names(Physics2D::OverlapCircleAll({0, 1.2f}, 0.4f)), std::vector<std::string>{"t"});
        EXPECT_TRUE(Physics2D::OverlapCircleAll({0, 1.2f}, 0.4f, QueryTriggers::Ignore).empty());
        EXPECT_EQ(names(Physics2D::OverlapCircleAll({3, -0.8f}, 0.3f)), std::vector<std::string>{"wall"});
        // One circle is switched off through its object and the other through its collider. At
        // distance 1, a radius of 0.6 would otherwise reach both.
        b->gameObject()->SetActive(false);
        a->GetComponent<CircleCollider2D>()->SetEnabled(false);
        EXPECT_TRUE(Physics2D::OverlapCircleAll({1, 0}, 0.6f).empty());
        // Exact bounds, not the fattened proxy box.
        Bounds2D box = t->bounds();
        EXPECT_FLOAT_EQ(box.min.x, -0.5f);
        EXPECT_FLOAT_EQ(box.max.y, 2.5f);
    });
}

TEST_F(PhysicsFixture, CircleCastsReportStartOverlapsFirstThenNearestHits) {
    h.On([&] {
        Disc("start", {0, 0}, 0.2f);
        // "far" is created before "near", so creation order cannot produce the expected result.
        Disc("far", {0, 4}, 0.2f);
        Disc("near", {0.3f, 2}, 0.2f);
        Disc("aside", {2, 2}, 0.2f);
        auto* wall = GameObject::Create("wall");
        wall->AddComponent<EdgeCollider2D>()->SetPoints({{-5, 6}, {5, 6}});
        h.Step(0.02);
        auto hits = Physics2D::CircleCastAll({0, 0}, {0, 8}, 0.25f);
        ASSERT_EQ(hits.size(), 4u);
        EXPECT_EQ(hits[0].collider->gameObject()->name(), "start");
        EXPECT_EQ(hits[0].distance, 0);
        EXPECT_EQ(hits[1].collider->gameObject()->name(), "near");
        // Centre distance 0.45 reached where dx 0.3 leaves dy = sqrt(0.45² − 0.3²).
        EXPECT_NEAR(hits[1].distance, 2 - std::sqrt(0.45f * 0.45f - 0.09f), 1e-3f);
        EXPECT_EQ(hits[2].collider->gameObject()->name(), "far");
        // The circles meet at centre distance 0.25 + 0.2 = 0.45, and 4 - 0.45 = 3.55.
        EXPECT_NEAR(hits[2].distance, 3.55f, 1e-3f);
        EXPECT_EQ(hits[3].collider->gameObject()->name(), "wall");
        EXPECT_NEAR(hits[3].distance, 5.75f, 0.02f);
    });
}

// The same shots twice give the same board, to the bit.
TEST_F(PhysicsFixture, SteppingIsDeterministic) {
    // Returns plain floats, because the bodies belong to a harness that ends with the call.
    auto run = [] {
        testsupport::Harness local;
        return local.On([&] {
            std::vector<Rigidbody2D*> bodies;
            auto* walls = GameObject::Create("walls");
            walls->AddComponent<EdgeCollider2D>()->SetPoints({{-3, -3}, {3, -3}, {3, 3}, {-3, 3}}, true);
            for (int i = 0; i < 10; ++i) {
                auto* g = GameObject::Create("c" + std::to_string(i));
                // Fills rows of five: i = 7 gives column 2 and row 1, so x = -0.1 and y = 0.45.
                // The 0.45 spacing exceeds the 0.4 diameter, so no discs overlap at the start.
                g->transform()->SetPosition({-1.0f + 0.45f * (i % 5), 0.45f * (i / 5), 0});
                auto* rb = g->AddComponent<Rigidbody2D>();
                rb->SetLinearDamping(0.8f);
                auto* c = g->AddComponent<CircleCollider2D>();
                c->SetRadius(0.2f);
                c->SetBounciness(0.8f);
                bodies.push_back(rb);
            }
            bodies[0]->AddImpulse({7, 11});
            local.RunFor(3.0, 1.0 / 60);
            std::vector<float> out;
            for (auto* rb : bodies) {
                out.push_back(rb->position().x);
                out.push_back(rb->position().y);
            }
            return out;
        });
    };
    // The vectors are compared without a tolerance, so a difference in one coordinate fails the
    // test.
    EXPECT_EQ(run(), run());
}

}  // namespace
}  // namespace engine
