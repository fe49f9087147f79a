#pragma once
// Tweens of UI properties. Each takes its start value when it starts (after
// its delay) and dies with the component it changes.
#include "engine/tween/tween.h"

namespace engine {
class RectTransform;
class Graphic;
class Image;
class CanvasGroup;
}  // namespace engine

namespace engine::tween {

Tween AnchoredMove(RectTransform* rect, Vector2 to, double duration);
Tween AnchoredMoveX(RectTransform* rect, float x, double duration);
Tween AnchoredMoveY(RectTransform* rect, float y, double duration);
// The alpha of a graphic's colour (Image, Text) or of a canvas group; alpha and
// colour stay within 0..1 under overshooting eases.
Tween Fade(Graphic* graphic, float alpha, double duration);
Tween Fade(CanvasGroup* group, float alpha, double duration);
Tween ColorTo(Graphic* graphic, Color to, double duration);
// Image fill amount (clamped to 0..1 by the image, so overshooting eases stop at the ends).
Tween Fill(Image* image, float amount, double duration);

}  // namespace engine::tween
