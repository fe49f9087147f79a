/*
 * Spins a highlight ring and eases it to a smaller size while its moving timer runs, then back to
 * its rest scale.
 */
#include "app/carrom/highlight_ring.h"

#include <algorithm>
#include <cmath>

namespace orvistar::carrom {

using engine::Vector3;

// A kept scale of almost zero length counts as not yet stored, so the ring's current scale is
// used.
Vector3 RingRestScale(const engine::Transform& ring, Vector3 kept) {
    if (kept.x * kept.x + kept.y * kept.y + kept.z * kept.z < 1e-10f) return ring.localScale();
    return kept;
}

void ShowRing(engine::Transform* ring, Vector3 restScale) {
    if (!ring) return;
    ring->gameObject()->SetActive(true);
    ring->SetLocalScale(restScale);
}

void AnimateRing(engine::Transform* ring, Vector3 restScale, float& movingTimer, const RingMotion& motion, float dt) {
    if (!ring || !ring->gameObject()->activeInHierarchy()) return;
    ring->SetLocalRotation(ring->localRotation() - motion.rotationSpeed * dt);
    movingTimer = std::max(0.0f, movingTimer - dt);
    Vector3 target = restScale;
    if (movingTimer > 0) {
        target.x = std::max(0.01f, target.x - motion.shrinkAmount);
        target.y = std::max(0.01f, target.y - motion.shrinkAmount);
    }
    // The exponential keeps easing even across frame rates: speed 10 and dt 0.1 give k of about
    // 0.63.
    const float k = std::clamp(1.0f - std::exp(-motion.scaleSmoothSpeed * dt), 0.0f, 1.0f);
    ring->SetLocalScale(Vector3::Lerp(ring->localScale(), target, k));
}

}  // namespace orvistar::carrom
