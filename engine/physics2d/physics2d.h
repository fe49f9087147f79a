#pragma once
// 2-D physics on Box2D 2.4: rigid bodies, circle and edge colliders,
// trigger and collision-begin events, overlap and circle-cast queries.
//
// Units and stepping. One world unit is one Box2D metre; pieces should be
// 0.1 to 10 units. Gravity is zero (a top-down table). The world steps at
// the engine's fixed step, on scaled time (none at time scale 0), each fixed
// step split into `substeps` Box2D steps (default 2: 0.01 s at the default
// 0.02 s step), so that a body at 30 units/s moves 0.3 units per Box2D step.
// Box2D moves at most 2 units per Box2D step (200 units/s at 0.01 s).
// Stepping is deterministic: the same bodies made in the same order with
// the same inputs give the same positions.
//
// Frame order per fixed step: FixedUpdate of every component, then the
// Box2D steps, then the transforms of moving bodies follow their bodies,
// then the events of the step are delivered. Events are queued during the
// step and delivered after it, so handlers may change types, enable flags
// and positions freely (Box2D forbids that inside a step).
//
// Bodies. A Rigidbody2D is the body of its object; colliders on that object
// and on its children belong to it. A collider without a body in its
// parents gets a static body of its own. A body is in the simulation while
// its object is active, the component enabled and `simulated` set; out of
// it, queries and events do not see it. The transform follows the body
// after each step; a transform moved by hand moves the body at the next
// step (SetPosition moves both at once).
//
// Box2D differences handled here:
// - No per-collider enable: a disabled collider is filtered out of contacts
//   and skipped by the queries.
// - Sensors get no continuous collision and a fast body can jump over one
//   between steps: circle triggers are found from the segment each body
//   travelled in the Box2D step, so a coin crossing a pocket in one step
//   still enters it. Each trigger enter is raised once until the pair
//   separates (or a side is disabled and enabled again).
// - Box2D makes no contact between two non-dynamic bodies; triggers follow
//   the same rule (a kinematic striker over a static pocket raises nothing).
// - Mass is set directly (default 1), with the inertia of the shapes.
// - SetBodyType is a no-op when the type is unchanged, so contacts and
//   trigger pairs are not dropped and raised again.
// - An impulse on a body that is not dynamic does nothing.
// - Kinematic bodies move at their velocity and pass through everything.
// - Bounds are exact (not Box2D's fattened proxy boxes).
// - Circle casts are analytic against circles and report shapes that
//   overlap the start at distance 0; edges go through b2ShapeCast.
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/core/math.h"
#include "engine/core/object.h"

class b2Body;
class b2Fixture;
class b2Shape;

namespace engine {

class Collider2D;
class Rigidbody2D;
struct PhysicsWorld2D;

enum class RigidbodyType2D { Dynamic, Kinematic, Static };

struct Bounds2D {
    Vector2 min, max;
    Vector2 center() const { return (min + max) * 0.5f; }
    Vector2 extents() const { return (max - min) * 0.5f; }
    Vector2 size() const { return max - min; }
};

struct Collision2D {
    Collider2D* collider = nullptr;  // the receiver's own collider
    Collider2D* otherCollider = nullptr;  // what it touched
    Vector2 point;  // a contact point in world units
    Vector2 relativeVelocity;  // other's point velocity minus own, when contact began
};

// Components on a collider's object, and on its body's object when that
// is another one, that implement this get the events.
class PhysicsReceiver2D {
public:
    virtual ~PhysicsReceiver2D() = default;
    virtual void OnTriggerEnter2D(Collider2D* /*other*/) {}
    virtual void OnCollisionEnter2D(const Collision2D& /*collision*/) {}
};

class Rigidbody2D : public Component {
public:
    Rigidbody2D() = default;
    ~Rigidbody2D() override;

    RigidbodyType2D bodyType() const { return type_; }
    void SetBodyType(RigidbodyType2D type);
    bool simulated() const { return simulated_; }
    void SetSimulated(bool on);
    // In the simulation now (object active, component enabled, simulated).
    bool inSimulation() const;

    Vector2 position() const;
    void SetPosition(Vector2 p);
    float rotation() const;  // degrees
    Vector2 velocity() const;
    void SetVelocity(Vector2 v);
    float angularVelocity() const;  // degrees per second
    void SetAngularVelocity(float degreesPerSecond);
    void WakeUp();
    bool IsAwake() const;

    bool isBullet() const { return bullet_; }
    void SetBullet(bool on);
    float linearDamping() const { return linearDamping_; }
    void SetLinearDamping(float v);
    float angularDamping() const { return angularDamping_; }
    void SetAngularDamping(float v);
    float mass() const { return mass_; }
    void SetMass(float m);

    void AddImpulse(Vector2 impulse);

    b2Body* box2dBody() const { return body_; }
    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

private:
    friend class Collider2D;
    friend struct PhysicsWorld2D;
    b2Body* EnsureBody();
    void RefreshEnabled();
    void ApplyMass();

    PhysicsWorld2D* world_ = nullptr;
    b2Body* body_ = nullptr;
    RigidbodyType2D type_ = RigidbodyType2D::Dynamic;
    bool simulated_ = true;
    bool bullet_ = false;
    float linearDamping_ = 0, angularDamping_ = 0.05f, mass_ = 1;
    Vector2 syncedPosition_;  // where the transform was last put
};

class Collider2D : public Component {
public:
    ~Collider2D() override;

    bool isTrigger() const { return trigger_; }
    void SetTrigger(bool on);
    float friction() const { return friction_; }
    void SetFriction(float v);
    float bounciness() const { return bounciness_; }
    void SetBounciness(float v);
    Vector2 offset() const { return offset_; }
    void SetOffset(Vector2 v);
    // Enabled component on an active object of a body in the simulation.
    bool isActive() const;
    Rigidbody2D* attachedRigidbody() const;
    // Exact world bounds of the shape.
    Bounds2D bounds() const;
    const std::string& tag() const;
    uint64_t serial() const { return serial_; }
    b2Fixture* box2dFixture() const { return fixture_; }

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;

protected:
    Collider2D();
    // Rebuilds the fixture after a shape change.
    void Rebuild();
    virtual void AddShape(b2Body* body, Vector2 localOffset) = 0;

private:
    friend class Rigidbody2D;
    friend struct PhysicsWorld2D;
    void Attach();
    void Detach();
    void Refilter();

    PhysicsWorld2D* world_ = nullptr;
    b2Fixture* fixture_ = nullptr;
    b2Body* body_ = nullptr;
    Rigidbody2D* rigidbody_ = nullptr;  // null: own static body
    bool trigger_ = false;
    float friction_ = 0.4f, bounciness_ = 0;
    Vector2 offset_;
    uint64_t serial_;
    Vector2 prevCenter_;  // circle centre before the Box2D step

protected:
    b2Fixture* MakeFixture(b2Body* body, const b2Shape& shape);
};

class CircleCollider2D : public Collider2D {
public:
    float radius() const { return radius_; }
    void SetRadius(float r);
    // Centre in world units.
    Vector2 worldCenter() const;

protected:
    void AddShape(b2Body* body, Vector2 localOffset) override;

private:
    float radius_ = 0.5f;
};

// A chain of edges through points given relative to the object; `loop`
// joins the last point to the first. Box2D 2.4 chains are one-sided: a loop
// keeps bodies inside it (whichever way its points run); an open chain
// stops bodies coming from the right of its direction (the left side lets
// them through).
class EdgeCollider2D : public Collider2D {
public:
    const std::vector<Vector2>& points() const { return points_; }
    void SetPoints(std::vector<Vector2> points, bool loop = false);

protected:
    void AddShape(b2Body* body, Vector2 localOffset) override;

private:
    std::vector<Vector2> points_;
    bool loop_ = false;
};

struct RaycastHit2D {
    Collider2D* collider = nullptr;
    float fraction = 0;  // along the cast, 0 when overlapping at the start
    float distance = 0;
    Vector2 centroid;  // the cast circle's centre at the hit
};

enum class QueryTriggers { Include, Ignore };

struct Physics2D {
    // Colliders that overlap the circle (touching at a single point does not
    // count), in creation order.
    static std::vector<Collider2D*> OverlapCircleAll(Vector2 center, float radius,
                                                     QueryTriggers triggers = QueryTriggers::Include);
    static Collider2D* OverlapCircle(Vector2 center, float radius, QueryTriggers triggers = QueryTriggers::Include);
    // Colliders that a circle of `radius` moving from `from` to `to` touches,
    // nearest first; those overlapping at the start come first at distance 0.
    static std::vector<RaycastHit2D> CircleCastAll(Vector2 from, Vector2 to, float radius,
                                                   QueryTriggers triggers = QueryTriggers::Include);

    // Box2D steps per fixed step of the current runtime's world (1 to 16).
    static void SetSubsteps(int n);
    static int substeps();
    // Box2D steps run so far.
    static uint64_t stepCount();
    // Steps the world at once by `dt` (split into substeps) and delivers the
    // events, outside the frame loop (benchmarks, tools).
    static void Simulate(double dt);
};

}  // namespace engine
