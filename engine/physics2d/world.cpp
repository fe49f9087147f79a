/*
 * Runs the physics of a runtime on a Box2D world and ties bodies and colliders to it. Each fixed
 * step copies moved Transforms into the bodies, advances the world in substeps, and copies the
 * results back. Contacts and trigger entries found on the way are only queued in pending; Deliver
 * calls the receivers afterwards, when the world is unlocked and handlers may change it. Colliders
 * attach to the nearest Rigidbody2D at or above their object, or else to a static body of their
 * own. Fixtures carry a pointer to their collider, which is how Box2D callbacks find their way
 * back.
 */
#include "engine/physics2d/world.h"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/core/runtime.h"

namespace engine {

namespace {

constexpr float kRadToDeg = 180.0f / std::numbers::pi_v<float>;
// Serials only grow and stay with a collider when it is attached again, so they double as creation
// order and as keys for trigger pairs.
uint64_t g_nextSerial = 1;

b2BodyType B2Type(RigidbodyType2D t) {
    switch (t) {
        case RigidbodyType2D::Dynamic: return b2_dynamicBody;
        case RigidbodyType2D::Kinematic: return b2_kinematicBody;
        case RigidbodyType2D::Static: break;
    }
    return b2_staticBody;
}

bool IsCircle(const Collider2D* c) { return dynamic_cast<const CircleCollider2D*>(c) != nullptr; }

// Squared distance from the origin to the segment a-b.
float SegmentDistanceSq(Vector2 a, Vector2 b) {
    Vector2 d = b - a;
    float len2 = d.sqrMagnitude();
    // Projects the origin onto the segment and clamps to its ends. For a = (-2, 1), b = (2, 1), t
    // is 8 / 16 = 0.5 and the result 1. A segment of no length uses a itself.
    float t = len2 > 0 ? std::clamp(-Vector2::Dot(a, d) / len2, 0.0f, 1.0f) : 0.0f;
    return (a + d * t).sqrMagnitude();
}

// Calls the receivers on the collider's own object first, then those on its body's object if that
// is a different one. Targets are collected before the first call because a handler may add or
// remove components while the list is being walked.
template <class Call>
void ForReceivers(Collider2D* c, Call&& call) {
    std::vector<GameObject*> objects{c->gameObject()};
    if (auto* rb = c->attachedRigidbody(); rb && rb->gameObject() != c->gameObject())
        objects.push_back(rb->gameObject());
    for (auto* g : objects) {
        Ref<GameObject> alive(g);
        std::vector<Ref<Component>> targets;
        for (const auto& comp : g->components())
            if (dynamic_cast<PhysicsReceiver2D*>(comp.get())) targets.emplace_back(comp.get());
        for (auto& t : targets) {
            // Checked again for each target, since an earlier call may have destroyed or disabled
            // it.
            if (!t || !alive || !t->isActiveAndEnabled()) continue;
            call(dynamic_cast<PhysicsReceiver2D*>(t.get()));
        }
    }
}

}  // namespace

Collider2D* ColliderOf(const b2Fixture* f) {
    return f ? reinterpret_cast<Collider2D*>(const_cast<b2Fixture*>(f)->GetUserData().pointer) : nullptr;
}

// ---- world ----

PhysicsWorld2D::PhysicsWorld2D() {
    // Box2D keeps bare pointers to the listener and the filter, so both live in this object, which
    // cannot be copied.
    listener.owner = this;
    world.SetContactListener(&listener);
    world.SetContactFilter(&filter);
    world.SetAllowSleeping(true);
    world.SetContinuousPhysics(true);
    // The world is state of the runtime: the hook lasts as long as it does.
    Runtime::Current().hooks().Add(HookPoint::FixedStep, [this] {
        FixedStep(Time::fixedDeltaTime());
        Deliver();
    });
}

PhysicsWorld2D& PhysicsWorld2D::Of() { return Runtime::Current().State<PhysicsWorld2D>(); }

// Advances the world by dt without calling any receiver; the caller follows with Deliver. With dt
// = 0.02 and 2 substeps, each step is 0.01. A dt of zero or less does nothing, not even the
// Transform sync.
void PhysicsWorld2D::FixedStep(double dt) {
    if (dt <= 0) return;
    SyncTransformsIn();
    const float h = static_cast<float>(dt / substeps);
    for (int i = 0; i < substeps; ++i) {
        // Centres must be taken before the step moves the bodies: FindTriggers sweeps from them to
        // the new ones, one substep at a time.
        RecordCenters();
        world.Step(h, 8, 3);
        ++steps;
        FindTriggers();
    }
    SyncTransformsOut();
}

void PhysicsWorld2D::SyncTransformsIn() {
    for (auto* rb : bodies) {
        if (!rb->body_) continue;
        Vector2 p = rb->transform()->position();
        // Comparing with the last synced position, not the body's, picks out Transforms moved from
        // outside. Only the position is carried in; the body keeps its own angle.
        if (p != rb->syncedPosition_) {
            rb->body_->SetTransform(engine::ToB2(p), rb->body_->GetAngle());
            rb->syncedPosition_ = p;
        }
    }
}

void PhysicsWorld2D::SyncTransformsOut() {
    for (auto* rb : bodies) {
        if (!rb->body_ || !rb->body_->IsEnabled() || rb->body_->GetType() == b2_staticBody) continue;
        Vector2 p = FromB2(rb->body_->GetPosition());
        Transform* t = rb->transform();
        t->SetPosition({p.x, p.y, t->position().z});
        t->SetRotation(rb->body_->GetAngle() * kRadToDeg);
        // Read back from the Transform instead of storing p, so that a small difference in what it
        // returns is not taken for an outside move at the next step.
        rb->syncedPosition_ = Vector2(t->position());
    }
}

void PhysicsWorld2D::RecordCenters() {
    for (auto* c : colliders)
        if (auto* circle = dynamic_cast<CircleCollider2D*>(c)) c->prevCenter_ = circle->worldCenter();
}

// Finds entries between circles by sweeping their centres, so a fast circle that passes through a
// trigger within one substep is still noticed. triggerPairs remembers who overlaps now, which
// limits a lasting overlap to one event.
void PhysicsWorld2D::FindTriggers() {
    for (auto* s : colliders) {
        if (!s->trigger_ || !IsCircle(s) || !s->isActive()) continue;
        auto* sc = static_cast<CircleCollider2D*>(s);
        for (auto* f : colliders) {
            if (f == s || !IsCircle(f) || f->body_ == s->body_) continue;
            if (f->trigger_ && f->serial_ < s->serial_) continue;  // a trigger pair is seen from its first side
            // Lower serial first, so a pair has the same key whichever side is the trigger.
            auto key = std::minmax(s->serial_, f->serial_);
            // At least one body must be dynamic. A pair that fails this or goes inactive is
            // forgotten, so it counts as a new entry if it overlaps later.
            if (!f->isActive() || (s->body_->GetType() != b2_dynamicBody && f->body_->GetType() != b2_dynamicBody)) {
                triggerPairs.erase(key);
                continue;
            }
            auto* fc = static_cast<CircleCollider2D*>(f);
            float reach = sc->radius() + fc->radius();
            // Working with f relative to s reduces two moving circles to one moving point. From
            // (-2, 0) to (2, 0) with reach 1, both ends lie outside but the segment passes at
            // distance 0: crossed is true while now is false.
            Vector2 rel0 = f->prevCenter_ - s->prevCenter_, rel1 = fc->worldCenter() - sc->worldCenter();
            bool now = rel1.sqrMagnitude() < reach * reach;
            bool crossed = SegmentDistanceSq(rel0, rel1) < reach * reach;
            if (crossed && !triggerPairs.count(key)) pending.push_back({true, s, f, fc->worldCenter(), {}});
            // Only the end position decides what is remembered, so a circle that passed right
            // through can enter again in a later substep.
            if (now)
                triggerPairs.insert(key);
            else
                triggerPairs.erase(key);
        }
    }
}

void PhysicsWorld2D::Deliver() {
    // The queue is taken over first, because a handler may step the world itself and add to
    // pending while this loop runs.
    auto events = std::move(pending);
    pending.clear();
    for (auto& e : events) {
        // A side switched off by an earlier handler of this step hears nothing more.
        if (!e.a || !e.b || !e.a->isActive() || !e.b->isActive()) continue;
        Collider2D* a = e.a.get();
        Collider2D* b = e.b.get();
        if (e.trigger) {
            ForReceivers(a, [&](PhysicsReceiver2D* r) {
                if (e.b) r->OnTriggerEnter2D(e.b.get());
            });
            // The handlers of a may have destroyed or disabled b. Here b must still be active to
            // be told, while a only has to exist.
            if (!e.a || !e.b || !e.b->isActive()) continue;
            ForReceivers(b, [&](PhysicsReceiver2D* r) {
                if (e.a) r->OnTriggerEnter2D(e.a.get());
            });
        } else {
            ForReceivers(a, [&](PhysicsReceiver2D* r) {
                if (e.b) r->OnCollisionEnter2D({a, e.b.get(), e.point, e.relativeVelocity});
            });
            if (!e.a || !e.b || !e.b->isActive()) continue;
            ForReceivers(b, [&](PhysicsReceiver2D* r) {
                // Each side sees the velocity of the other relative to itself. If a moves at (1,
                // 0) and b at (-2, 0), a receives (-3, 0) and b receives (3, 0).
                if (e.a) r->OnCollisionEnter2D({b, e.a.get(), e.point, -e.relativeVelocity});
            });
        }
    }
}

// Forgetting the pairs makes an overlap that persists, or comes back, report as a new entry.
void PhysicsWorld2D::DropPairsOf(const Collider2D* c) {
    std::erase_if(triggerPairs, [&](const auto& p) { return p.first == c->serial_ || p.second == c->serial_; });
}

// Box2D calls this in the middle of a step, while the world is locked, so events are queued and no
// receiver runs here.
void PhysicsWorld2D::Listener::BeginContact(b2Contact* contact) {
    b2Fixture* fa = contact->GetFixtureA();
    b2Fixture* fb = contact->GetFixtureB();
    Collider2D* a = ColliderOf(fa);
    Collider2D* b = ColliderOf(fb);
    if (!a || !b) return;
    bool sensor = fa->IsSensor() || fb->IsSensor();
    if (sensor) {
        // Circle pairs are found from the swept centres instead.
        if (IsCircle(a) && IsCircle(b)) return;
        owner->pending.push_back({true, a, b, FromB2(fa->GetBody()->GetPosition()), {}});
        return;
    }
    b2WorldManifold wm;
    contact->GetWorldManifold(&wm);
    int points = contact->GetManifold()->pointCount;
    b2Vec2 p = points > 0 ? wm.points[0] : fa->GetBody()->GetPosition();
    // Two contact points, as when a box lands flat, are reduced to their midpoint: (0, 0) and (1,
    // 0) give (0.5, 0).
    if (points > 1) p = 0.5f * (wm.points[0] + wm.points[1]);
    // Velocities are taken at the contact point, so spin counts, and before this contact is
    // solved, so they show the approach and not the rebound.
    b2Vec2 va = fa->GetBody()->GetLinearVelocityFromWorldPoint(p);
    b2Vec2 vb = fb->GetBody()->GetLinearVelocityFromWorldPoint(p);
    owner->pending.push_back({false, a, b, FromB2(p), FromB2(vb - va)});
}

// Replaces Box2D's default filter, so category and mask bits play no part. Contacts flagged by
// Refilter are put through this test again.
bool PhysicsWorld2D::Filter::ShouldCollide(b2Fixture* a, b2Fixture* b) {
    Collider2D* ca = ColliderOf(a);
    Collider2D* cb = ColliderOf(b);
    if (!ca || !cb) return false;
    return ca->isActive() && cb->isActive();
}

// ---- Rigidbody2D ----

Rigidbody2D::~Rigidbody2D() {
    if (!body_) return;
    auto& w = *world_;
    // Walks a copy because Detach erases from w.colliders. Colliders must let go before
    // DestroyBody, which frees their fixtures and would leave them with dangling pointers.
    for (auto* c : std::vector<Collider2D*>(w.colliders))
        if (c->rigidbody_ == this) c->Detach();
    std::erase(w.bodies, this);
    w.world.DestroyBody(body_);
    body_ = nullptr;
}

// Creates the body on first need and returns the existing one after that; null if there is no game
// object. body_ is set before the colliders are moved over, so the EnsureBody call inside their
// Attach returns at once.
b2Body* Rigidbody2D::EnsureBody() {
    if (body_ || !gameObject()) return body_;
    world_ = &PhysicsWorld2D::Of();
    auto& w = *world_;
    b2BodyDef def;
    def.type = B2Type(type_);
    Vector2 p = transform()->position();
    def.position = engine::ToB2(p);
    def.angle = transform()->rotation() / kRadToDeg;
    def.linearDamping = linearDamping_;
    def.angularDamping = angularDamping_;
    def.bullet = bullet_;
    def.enabled = inSimulation();
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    body_ = w.world.CreateBody(&def);
    syncedPosition_ = p;
    w.bodies.push_back(this);
    // Colliders already on this object or its children move onto this body.
    for (auto* c : gameObject()->GetComponentsInChildren<Collider2D>(true)) {
        if (c->rigidbody_ == this) continue;
        // A collider whose nearest Rigidbody2D is another one stays with that body.
        if (c->GetComponentInParent<Rigidbody2D>(true) != this) continue;
        c->Detach();
        c->Attach();
    }
    ApplyMass();
    return body_;
}

void Rigidbody2D::Awake() { EnsureBody(); }
void Rigidbody2D::OnEnable() { RefreshEnabled(); }
void Rigidbody2D::OnDisable() { RefreshEnabled(); }

bool Rigidbody2D::inSimulation() const {
    return simulated_ && enabled() && gameObject() && gameObject()->activeInHierarchy() && !isDestroying();
}

void Rigidbody2D::RefreshEnabled() {
    if (!EnsureBody()) return;
    bool on = inSimulation();
    // A body just made by EnsureBody already has the right state and stops here.
    if (body_->IsEnabled() == on) return;
    auto& w = *world_;
    if (w.locked()) {
        LogError("Rigidbody2D: enable changed inside a physics step");
        return;
    }
    body_->SetEnabled(on);
    // Trigger pairs are dropped so that enabling the body again inside a trigger reports an entry.
    if (!on)
        for (auto* c : w.colliders)
            if (c->rigidbody_ == this) w.DropPairsOf(c);
}

void Rigidbody2D::SetBodyType(RigidbodyType2D type) {
    if (type == type_ && body_) return;
    type_ = type;
    if (!EnsureBody()) return;
    // If EnsureBody has only now made the body, it already used the new type.
    if (body_->GetType() == B2Type(type)) return;
    body_->SetType(B2Type(type));
    // Box2D recomputes mass from the shapes when the type changes, so the mass as set has to be
    // applied again.
    ApplyMass();
}

void Rigidbody2D::SetSimulated(bool on) {
    simulated_ = on;
    RefreshEnabled();
}

Vector2 Rigidbody2D::position() const {
    return body_ ? FromB2(body_->GetPosition()) : Vector2(transform()->position());
}

void Rigidbody2D::SetPosition(Vector2 p) {
    if (EnsureBody()) body_->SetTransform(engine::ToB2(p), body_->GetAngle());
    Transform* t = transform();
    t->SetPosition({p.x, p.y, t->position().z});
    // The body then takes the position as the Transform reports it. All three values agree, and
    // the next SyncTransformsIn finds nothing to move.
    syncedPosition_ = Vector2(t->position());
    if (body_) body_->SetTransform(engine::ToB2(syncedPosition_), body_->GetAngle());
}

float Rigidbody2D::rotation() const { return body_ ? body_->GetAngle() * kRadToDeg : transform()->rotation(); }
Vector2 Rigidbody2D::velocity() const { return body_ ? FromB2(body_->GetLinearVelocity()) : Vector2{}; }

void Rigidbody2D::SetVelocity(Vector2 v) {
    if (EnsureBody() && body_->GetType() != b2_staticBody) body_->SetLinearVelocity(engine::ToB2(v));
}

float Rigidbody2D::angularVelocity() const { return body_ ? body_->GetAngularVelocity() * kRadToDeg : 0; }

void Rigidbody2D::SetAngularVelocity(float degreesPerSecond) {
    if (EnsureBody() && body_->GetType() != b2_staticBody) body_->SetAngularVelocity(degreesPerSecond / kRadToDeg);
}

void Rigidbody2D::WakeUp() {
    if (EnsureBody()) body_->SetAwake(true);
}

bool Rigidbody2D::IsAwake() const { return body_ && body_->IsAwake(); }

void Rigidbody2D::SetBullet(bool on) {
    // Stored before EnsureBody, so a body created by this very call already gets the value.
    bullet_ = on;
    if (EnsureBody()) body_->SetBullet(on);
}

void Rigidbody2D::SetLinearDamping(float v) {
    linearDamping_ = std::max(0.0f, v);
    if (EnsureBody()) body_->SetLinearDamping(linearDamping_);
}

void Rigidbody2D::SetAngularDamping(float v) {
    angularDamping_ = std::max(0.0f, v);
    if (EnsureBody()) body_->SetAngularDamping(angularDamping_);
}

void Rigidbody2D::SetMass(float m) {
    // Kept above zero, since Box2D replaces a mass of zero or less with 1.
    mass_ = std::max(1e-4f, m);
    ApplyMass();
}

// The mass as set, with the inertia of the shapes at a uniform density.
void Rigidbody2D::ApplyMass() {
    if (!body_ || body_->GetType() != b2_dynamicBody) return;
    // With density 1 the mass of a shape is its area. SetDensity alone does not update the body;
    // ResetMassData does.
    for (b2Fixture* f = body_->GetFixtureList(); f; f = f->GetNext()) f->SetDensity(1);
    body_->ResetMassData();
    b2MassData md;
    body_->GetMassData(&md);
    float shapesMass = md.mass;
    if (shapesMass > 0 && body_->GetFixtureList()) {
        float k = mass_ / shapesMass;
        // Inertia about the centre of mass, then back about the body origin.
        float centreTerm = shapesMass * b2Dot(md.center, md.center);
        // A circle of radius 1 centred at (2, 0) has mass 3.14 and inertia 14.14 about the origin,
        // 1.57 about its centre. For a set mass of 2, k is 0.637 and the result 1 + 2 * 4 = 9.
        md.I = (md.I - centreTerm) * k + mass_ * b2Dot(md.center, md.center);
        md.mass = mass_;
    } else {
        md.mass = mass_;
        md.center.SetZero();
        // Zero inertia means the body cannot be turned by torque.
        md.I = 0;
    }
    body_->SetMassData(&md);
}

void Rigidbody2D::AddImpulse(Vector2 impulse) {
    if (!EnsureBody() || body_->GetType() != b2_dynamicBody) return;
    body_->ApplyLinearImpulseToCenter(engine::ToB2(impulse), true);
}

// ---- Collider2D ----

Collider2D::Collider2D() : serial_(g_nextSerial++) {}

Collider2D::~Collider2D() { Detach(); }

void Collider2D::Awake() { Attach(); }

void Collider2D::OnEnable() {
    // Covers a collider that Awake could not attach or whose Rigidbody2D has been destroyed since.
    if (!fixture_) Attach();
    Refilter();
}

void Collider2D::OnDisable() {
    Refilter();
    if (fixture_) world_->DropPairsOf(this);
}

// A fixture is needed first, and it implies a body, so body_ can be used below without a check.
bool Collider2D::isActive() const {
    if (!fixture_ || !enabled() || isDestroying() || !gameObject() || !gameObject()->activeInHierarchy()) return false;
    return body_->IsEnabled();
}

Rigidbody2D* Collider2D::attachedRigidbody() const { return rigidbody_; }
const std::string& Collider2D::tag() const { return gameObject()->tag(); }

void Collider2D::Attach() {
    if (fixture_ || !gameObject() || isDestroying()) return;
    world_ = &PhysicsWorld2D::Of();
    auto& w = *world_;
    // Box2D cannot create bodies or fixtures during a step.
    if (w.locked()) {
        LogError("Collider2D: made inside a physics step");
        return;
    }
    rigidbody_ = nullptr;
    for (GameObject* g = gameObject(); g; g = g->parent())
        if (auto* rb = g->GetComponent<Rigidbody2D>(); rb && !rb->isDestroying()) {
            rigidbody_ = rb;
            break;
        }
    Vector2 local = offset_;
    if (rigidbody_) {
        body_ = rigidbody_->EnsureBody();
        // The shape is placed relative to the body: a body at (10, 0), a child at (12, 1) and an
        // offset of (0.5, 0) give (2.5, 1).
        Vector2 rel = Vector2(gameObject()->transform()->position()) - Vector2(rigidbody_->transform()->position());
        local = local + rel;
        if (!body_) return;
        // EnsureBody may have attached this collider already.
        if (fixture_) return;
    } else {
        b2BodyDef def;
        def.type = b2_staticBody;
        Vector2 p = transform()->position();
        def.position = engine::ToB2(p);
        def.enabled = gameObject()->activeInHierarchy();
        body_ = w.world.CreateBody(&def);
    }
    AddShape(body_, local);
    // Inserting by serial keeps the list in creation order even when an old collider attaches
    // again.
    auto it = std::lower_bound(w.colliders.begin(), w.colliders.end(), serial_,
                               [](const Collider2D* c, uint64_t s) { return c->serial_ < s; });
    w.colliders.insert(it, this);
    // The new shape changes the body's computed mass, so the set mass is spread over all shapes
    // anew.
    if (rigidbody_) rigidbody_->ApplyMass();
    if (auto* circle = dynamic_cast<CircleCollider2D*>(this)) prevCenter_ = circle->worldCenter();
}

void Collider2D::Detach() {
    // Tests the body and not the fixture, because an edge collider with too few points has a body
    // but no fixture.
    if (!body_) return;
    auto& w = *world_;
    std::erase(w.colliders, this);
    w.DropPairsOf(this);
    if (rigidbody_) {
        if (fixture_) body_->DestroyFixture(fixture_);
        if (!rigidbody_->isDestroying()) rigidbody_->ApplyMass();
    } else {
        // Destroying the collider's own body frees its fixture too.
        w.world.DestroyBody(body_);
    }
    fixture_ = nullptr;
    body_ = nullptr;
    rigidbody_ = nullptr;
}

// Box2D holds its own copy of the shape, so a new size or offset needs a new fixture. Overlaps
// that persist can be reported as entries again. Without a body there is nothing to do; the next
// Attach reads the current fields.
void Collider2D::Rebuild() {
    if (!body_) return;
    Detach();
    Attach();
}

void Collider2D::Refilter() {
    if (!fixture_) return;
    // An own static body follows the object's activity; a shared body is
    // switched by its Rigidbody2D.
    if (!rigidbody_) {
        bool on = gameObject()->activeInHierarchy() && enabled();
        if (body_->IsEnabled() != on && !world_->locked()) body_->SetEnabled(on);
    }
    // Has Box2D ask the filter again about existing contacts, which ends those of a collider that
    // is now inactive.
    fixture_->Refilter();
}

b2Fixture* Collider2D::MakeFixture(b2Body* body, const b2Shape& shape) {
    b2FixtureDef def;
    def.shape = &shape;
    def.density = 1;
    def.friction = friction_;
    def.restitution = bounciness_;
    // Box2D drops the bounce below this approach speed; its usual threshold of 1 would stop slow
    // bounces.
    def.restitutionThreshold = 0.05f;
    def.isSensor = trigger_;
    def.userData.pointer = reinterpret_cast<uintptr_t>(this);
    fixture_ = body->CreateFixture(&def);
    return fixture_;
}

void Collider2D::SetTrigger(bool on) {
    if (trigger_ == on) return;
    trigger_ = on;
    if (fixture_) {
        fixture_->SetSensor(on);
        // Pairs start afresh, so a circle already inside a new trigger is reported as entering.
        world_->DropPairsOf(this);
    }
}

void Collider2D::SetFriction(float v) {
    friction_ = v;
    // Contacts that already exist keep the friction they were made with.
    if (fixture_) fixture_->SetFriction(v);
}

void Collider2D::SetBounciness(float v) {
    bounciness_ = v;
    if (fixture_) fixture_->SetRestitution(v);
}

void Collider2D::SetOffset(Vector2 v) {
    offset_ = v;
    Rebuild();
}

Bounds2D Collider2D::bounds() const {
    if (!fixture_) {
        Vector2 p = transform()->position();
        return {p, p};
    }
    b2AABB box{};
    const b2Shape* shape = fixture_->GetShape();
    for (int i = 0; i < shape->GetChildCount(); ++i) {
        b2AABB child;
        shape->ComputeAABB(&child, body_->GetTransform(), i);
        // The first child replaces the zeroed box; combining with it would stretch the bounds to
        // the world origin.
        if (i == 0)
            box = child;
        else
            box.Combine(child);
    }
    return {FromB2(box.lowerBound), FromB2(box.upperBound)};
}

// ---- shapes ----

void CircleCollider2D::SetRadius(float r) {
    radius_ = std::max(0.001f, r);
    Rebuild();
}

// Reads the body and not the Transform, which is only updated after the last substep, so
// RecordCenters and FindTriggers see the true place in between.
Vector2 CircleCollider2D::worldCenter() const {
    b2Fixture* f = box2dFixture();
    if (!f) return Vector2(transform()->position()) + offset();
    auto* shape = static_cast<const b2CircleShape*>(f->GetShape());
    return FromB2(f->GetBody()->GetWorldPoint(shape->m_p));
}

void CircleCollider2D::AddShape(b2Body* body, Vector2 localOffset) {
    b2CircleShape shape;
    shape.m_radius = radius_;
    shape.m_p = engine::ToB2(localOffset);
    MakeFixture(body, shape);
}

void EdgeCollider2D::SetPoints(std::vector<Vector2> points, bool loop) {
    points_ = std::move(points);
    loop_ = loop;
    Rebuild();
}

void EdgeCollider2D::AddShape(b2Body* body, Vector2 localOffset) {
    // No fixture is made, so the collider stays inactive until it gets enough points.
    if (points_.size() < 2) return;
    std::vector<b2Vec2> v;
    for (auto p : points_) v.push_back(engine::ToB2(p + localOffset));
    b2ChainShape shape;
    // A loop needs three points; with two, the points form an open chain even if loop_ is set.
    if (loop_ && v.size() >= 3) {
        // Box2D 2.4 chains collide only from the right of their direction: a
        // clockwise loop holds what is inside it.
        float area = 0;
        // Sums to twice the signed area, positive when counterclockwise. The square (0, 0), (1,
        // 0), (1, 1), (0, 1) gives 2 and is reversed.
        for (size_t i = 0; i < v.size(); ++i) area += b2Cross(v[i], v[(i + 1) % v.size()]);
        if (area > 0) std::reverse(v.begin(), v.end());
        shape.CreateLoop(v.data(), static_cast<int32>(v.size()));
    } else
        shape.CreateChain(v.data(), static_cast<int32>(v.size()), v.front(), v.back());
    MakeFixture(body, shape);
}

// ---- settings ----

void Physics2D::SetSubsteps(int n) { PhysicsWorld2D::Of().substeps = std::clamp(n, 1, 16); }
int Physics2D::substeps() { return PhysicsWorld2D::Of().substeps; }
// Counts substeps: one FixedStep with 2 substeps adds 2.
uint64_t Physics2D::stepCount() { return PhysicsWorld2D::Of().steps; }

// Does what the fixed step hook does, with a dt of the caller's choice; receivers have been called
// by the time it returns.
void Physics2D::Simulate(double dt) {
    auto& w = PhysicsWorld2D::Of();
    w.FixedStep(dt);
    w.Deliver();
}

}  // namespace engine
