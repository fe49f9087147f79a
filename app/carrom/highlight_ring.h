#pragma once
// The ring that spins round a striker while its seat may place it: it turns
// at a steady speed and shrinks a little while the striker slides, easing
// back to its rest scale once the slide has been still for the hold time.
// Both strikers (the human seats' and the bot's) drive it through these
// calls, each keeping its rest scale and hold timer. Main thread only.
#include "engine/core/math.h"
#include "engine/core/object.h"

namespace orvistar::carrom {

struct RingMotion {
    float rotationSpeed = 100;  // degrees a second, clockwise
    float shrinkAmount = 0.2f;  // taken off x and y while sliding
    float scaleSmoothSpeed = 12;
};

// The rest scale a ring keeps over a disable: one captured before the
// ring was sized (zero) is taken anew from the ring.
engine::Vector3 RingRestScale(const engine::Transform& ring, engine::Vector3 kept);

// Shows the ring at its rest scale.
void ShowRing(engine::Transform* ring, engine::Vector3 restScale);

// One frame of a shown ring: counts `movingTimer` down by `dt`, turns the
// ring and eases its scale toward the rest scale, shrunk while the timer
// runs. A hidden or missing ring is left alone.
void AnimateRing(engine::Transform* ring, engine::Vector3 restScale, float& movingTimer, const RingMotion& motion,
                 float dt);

}  // namespace orvistar::carrom
