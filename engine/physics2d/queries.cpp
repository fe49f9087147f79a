// Overlap and circle-cast queries. Box2D's tree gives candidates by fattened
// boxes; each candidate is then tested exactly.
#include <algorithm>
#include <cmath>

#include <box2d/b2_distance.h>

#include "engine/physics2d/world.h"

namespace engine {

namespace {

// Active colliders whose proxy boxes touch `box`, in creation order.
std::vector<Collider2D*> Candidates(const b2AABB& box, QueryTriggers triggers) {
    // One fixture can be reported several times, since Box2D gives each child of a chain its own
    // box.
    struct Callback : b2QueryCallback {
        std::vector<Collider2D*> found;
        bool ReportFixture(b2Fixture* f) override {
            if (auto* c = ColliderOf(f)) found.push_back(c);
            return true;
        }
    } cb;
    PhysicsWorld2D::Of().world.QueryAABB(&cb, box);
    auto& out = cb.found;
    std::erase_if(
        out, [&](Collider2D* c) { return !c->isActive() || (triggers == QueryTriggers::Ignore && c->isTrigger()); });
    // Sorting by serial gives a stable creation order and also puts repeats side by side, which
    // std::unique needs.
    std::sort(out.begin(), out.end(), [](auto* a, auto* b) { return a->serial() < b->serial(); });
    out.erase(std::unique(out.begin(), out.end()), out.end());
    return out;
}

// Bounds of a circle of radius r swept from a to b. For a = (0, 0), b = (3, -1), r = 0.5 that is
// (-0.5, -1.5) to (3.5, 0.5).
b2AABB Box(Vector2 a, Vector2 b, float r) {
    b2AABB box;
    box.lowerBound = {std::min(a.x, b.x) - r, std::min(a.y, b.y) - r};
    box.upperBound = {std::max(a.x, b.x) + r, std::max(a.y, b.y) + r};
    return box;
}

}  // namespace

std::vector<Collider2D*> Physics2D::OverlapCircleAll(Vector2 center, float radius, QueryTriggers triggers) {
    std::vector<Collider2D*> out;
    b2CircleShape probe;
    probe.m_radius = radius;
    b2Transform at(ToB2(center), b2Rot(0));
    for (auto* c : Candidates(Box(center, center, radius), triggers)) {
        if (auto* circle = dynamic_cast<CircleCollider2D*>(c)) {
            // Circles are compared by centre distance, and mere touching does not count: radii 1
            // and 0.5 at distance 1.5 give 2.25 < 2.25, which is false.
            float reach = circle->radius() + radius;
            if ((circle->worldCenter() - center).sqrMagnitude() < reach * reach) out.push_back(c);
            continue;
        }
        b2Fixture* f = c->box2dFixture();
        if (!f) continue;
        const b2Shape* shape = f->GetShape();
        for (int i = 0; i < shape->GetChildCount(); ++i)
            if (b2TestOverlap(shape, i, &probe, 0, f->GetBody()->GetTransform(), at)) {
                // One overlapping child is enough; stopping here keeps the collider from being
                // listed twice.
                out.push_back(c);
                break;
            }
    }
    return out;
}

Collider2D* Physics2D::OverlapCircle(Vector2 center, float radius, QueryTriggers triggers) {
    auto all = OverlapCircleAll(center, radius, triggers);
    // The first entry is the earliest created collider, not the nearest one.
    return all.empty() ? nullptr : all.front();
}

std::vector<RaycastHit2D> Physics2D::CircleCastAll(Vector2 from, Vector2 to, float radius, QueryTriggers triggers) {
    std::vector<RaycastHit2D> hits;
    Vector2 d = to - from;
    float len = d.magnitude();
    for (auto* c : Candidates(Box(from, to, radius), triggers)) {
        if (auto* circle = dynamic_cast<CircleCollider2D*>(c)) {
            // Segment from-to against a circle of the summed radius.
            float reach = circle->radius() + radius;
            Vector2 m = from - circle->worldCenter();
            // Contact is where |m + d*t| equals reach, so a*t*t + 2*b*t + cterm = 0. A negative
            // cterm means the circles overlap at the start, reported as fraction 0.
            float cterm = m.sqrMagnitude() - reach * reach;
            if (cterm < 0) {
                hits.push_back({c, 0, 0, from});
                continue;
            }
            // Without movement a would be 0 and the division below invalid.
            if (len <= 0) continue;
            float a = d.sqrMagnitude(), b = Vector2::Dot(m, d);
            float disc = b * b - a * cterm;
            // With b >= 0 the probe is not approaching; with disc < 0 its line misses the circle.
            if (b >= 0 || disc < 0) continue;
            // The smaller root is the entry point. Casting (0, 0) to (10, 0) against a circle at
            // (6, 0) with reach 2 gives a = 100, b = -60, cterm = 32, disc = 400, so t = 0.4 and
            // the distance is 4.
            float t = (-b - std::sqrt(disc)) / a;
            if (t > 1) continue;
            hits.push_back({c, t, t * len, from + d * t});
            continue;
        }
        b2Fixture* f = c->box2dFixture();
        if (!f) continue;
        const b2Shape* shape = f->GetShape();
        b2CircleShape probe;
        probe.m_radius = radius;
        // Hits have fractions from 0 to 1, so 2 stands for no hit.
        float best = 2;
        for (int i = 0; i < shape->GetChildCount(); ++i) {
            b2ShapeCastInput in;
            in.proxyA.Set(shape, i);
            in.proxyB.Set(&probe, 0);
            in.transformA = f->GetBody()->GetTransform();
            in.transformB = b2Transform(ToB2(from), b2Rot(0));
            in.translationB = ToB2(d);
            b2DistanceInput din;
            din.proxyA = in.proxyA;
            din.proxyB = in.proxyB;
            din.transformA = in.transformA;
            din.transformB = in.transformB;
            din.useRadii = true;
            b2SimplexCache cache;
            // A zero count tells b2Distance that there is no earlier simplex to start from.
            cache.count = 0;
            b2DistanceOutput dout;
            b2Distance(&dout, &cache, &din);
            // An overlap at the start is settled here as fraction 0 instead of being left to the
            // shape cast.
            if (dout.distance <= 0) {
                best = 0;
                break;
            }
            b2ShapeCastOutput out;
            if (b2ShapeCast(&out, &in)) best = std::min(best, out.lambda);
        }
        if (best <= 1) hits.push_back({c, best, best * len, from + d * best});
    }
    // Equal fractions keep the candidates' creation order because the sort is stable.
    std::stable_sort(hits.begin(), hits.end(), [](const auto& a, const auto& b) { return a.fraction < b.fraction; });
    return hits;
}

}  // namespace engine
