/*
 * Maps linear progress to eased progress with one closed formula per curve, and gives the curves'
 * names as text.
 */
#include "engine/tween/ease.h"

#include <cmath>

#include "engine/core/math.h"

namespace engine::tween {

float Evaluate(Ease ease, float t) {
    if (!(t > 0)) return 0;  // NaN reads as the start
    // OutExpo needs this exact end: its formula gives only 1 - 2^-10, about 0.999, at t = 1.
    if (t >= 1) return 1;
    switch (ease) {
        case Ease::Linear: return t;
        case Ease::OutQuad: return 1 - (1 - t) * (1 - t);
        case Ease::OutCubic: {
            float u = 1 - t;
            return 1 - u * u * u;
        }
        case Ease::OutExpo: return 1 - std::pow(2.0f, -10 * t);
        case Ease::OutBack: {
            constexpr float s = 1.70158f;
            float u = t - 1;
            // Overshoots before settling: t = 0.5 gives u = -0.5 and a result of about 1.088.
            return u * u * ((s + 1) * u + s) + 1;
        }
        case Ease::InOutSine: return -(std::cos(mathf::PI * t) - 1) / 2;
    }
    return t;
}

std::string_view EaseName(Ease ease) {
    switch (ease) {
        case Ease::Linear: return "Linear";
        case Ease::OutQuad: return "OutQuad";
        case Ease::OutCubic: return "OutCubic";
        case Ease::OutExpo: return "OutExpo";
        case Ease::OutBack: return "OutBack";
        case Ease::InOutSine: return "InOutSine";
    }
    return "?";
}

}  // namespace engine::tween
