#pragma once
// Easing curves: progress 0..1 in, eased progress out (OutBack overshoots 1).
#include <string_view>

namespace engine::tween {

enum class Ease { Linear, OutQuad, OutCubic, OutExpo, OutBack, InOutSine };

// t is clamped to 0..1 first; Evaluate(e, 0) == 0 and Evaluate(e, 1) == 1 for every curve.
float Evaluate(Ease ease, float t);

std::string_view EaseName(Ease ease);

}  // namespace engine::tween
