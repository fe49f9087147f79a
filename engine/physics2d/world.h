#pragma once
// The Box2D world of one runtime (internal to engine/physics2d).
#include <box2d/box2d.h>

#include <set>
#include <utility>
#include <vector>

#include "engine/physics2d/physics2d.h"

namespace engine {

struct PhysicsWorld2D {
    PhysicsWorld2D();
    PhysicsWorld2D(const PhysicsWorld2D&) = delete;
    PhysicsWorld2D& operator=(const PhysicsWorld2D&) = delete;

    // The current runtime's world, made on first use.
    static PhysicsWorld2D& Of();

    void FixedStep(double dt);
    void Deliver();
    void DropPairsOf(const Collider2D* c);
    bool locked() const { return world.IsLocked(); }

    struct Listener : b2ContactListener {
        PhysicsWorld2D* owner = nullptr;
        void BeginContact(b2Contact* contact) override;
    };
    struct Filter : b2ContactFilter {
        bool ShouldCollide(b2Fixture* a, b2Fixture* b) override;
    };
    struct Pending {
        bool trigger;
        Ref<Collider2D> a, b;
        Vector2 point, relativeVelocity;  // b's point velocity minus a's
    };

    b2World world{b2Vec2(0, 0)};
    Listener listener;
    Filter filter;
    int substeps = 2;
    uint64_t steps = 0;
    std::vector<Rigidbody2D*> bodies;  // in creation order
    std::vector<Collider2D*> colliders;  // attached ones, by serial
    std::vector<Pending> pending;
    std::set<std::pair<uint64_t, uint64_t>> triggerPairs;  // overlapping (lower serial, higher serial)

private:
    void SyncTransformsIn();
    void SyncTransformsOut();
    void RecordCenters();
    void FindTriggers();
};

Collider2D* ColliderOf(const b2Fixture* f);
inline b2Vec2 ToB2(Vector2 v) { return {v.x, v.y}; }
inline Vector2 FromB2(b2Vec2 v) { return {v.x, v.y}; }

}  // namespace engine
