/*
 * Builds tweens for UI properties by giving To a getter and a setter for one property of a
 * component. The getter runs once when the tween starts, and the setter runs on each step with the
 * interpolated value. The component is passed as the target, so the manager checks that it still
 * lives before either is called.
 */
#include "engine/tween/ui_tweens.h"

#include <string>

#include "engine/core/log.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"

namespace engine::tween {

// As with the transform tweens, the setters only run while their target
// lives, so the raw pointers they capture are safe.

namespace {
bool Missing(const void* target, const char* what) {
    if (target) return false;
    LogError(std::string("tween: ") + what + " was given no target; nothing is tweened");
    return true;
}
// Overshooting eases must not push a colour out of range.
Color Clamped(Color c) { return {mathf::Clamp01(c.r), mathf::Clamp01(c.g), mathf::Clamp01(c.b), mathf::Clamp01(c.a)}; }
}  // namespace

Tween AnchoredMove(RectTransform* r, Vector2 to, double duration) {
    if (Missing(r, "AnchoredMove")) return {};
    return To<Vector2>(
        r, [r] { return r->anchoredPosition(); }, [r](Vector2 v) { r->SetAnchoredPosition(v); }, to, duration);
}

Tween AnchoredMoveX(RectTransform* r, float x, double duration) {
    if (Missing(r, "AnchoredMoveX")) return {};
    return To<float>(
        r, [r] { return r->anchoredPosition().x; },
        [r](float v) {
            // Only x is replaced and y is read back each time, so AnchoredMoveX and AnchoredMoveY
            // can run together on one rect.
            r->SetAnchoredPosition({v, r->anchoredPosition().y});
        },
        x, duration);
}

Tween AnchoredMoveY(RectTransform* r, float y, double duration) {
    if (Missing(r, "AnchoredMoveY")) return {};
    return To<float>(
        r, [r] { return r->anchoredPosition().y; },
        [r](float v) {
            r->SetAnchoredPosition({r->anchoredPosition().x, v});
        },
        y, duration);
}

// Writes only the alpha. Running it together with ColorTo on the same graphic makes both write
// alpha, and the tween made later wins each frame.
Tween Fade(Graphic* g, float alpha, double duration) {
    if (Missing(g, "Fade")) return {};
    return To<float>(
        g, [g] { return g->color.a; }, [g](float v) { g->color.a = mathf::Clamp01(v); }, alpha, duration);
}

// Clamped on each write: fading from 0 to 1 with OutBack reaches about 1.088 halfway, which is
// stored as 1.
Tween Fade(CanvasGroup* group, float alpha, double duration) {
    if (Missing(group, "Fade")) return {};
    return To<float>(
        group, [group] { return group->alpha; }, [group](float v) { group->alpha = mathf::Clamp01(v); }, alpha,
        duration);
}

// Drives all four channels, alpha included, so `to` must carry the wanted alpha as well.
Tween ColorTo(Graphic* g, Color to, double duration) {
    if (Missing(g, "ColorTo")) return {};
    return To<Color>(
        g, [g] { return g->color; }, [g](Color v) { g->color = Clamped(v); }, to, duration);
}

Tween Fill(Image* image, float amount, double duration) {
    if (Missing(image, "Fill")) return {};
    return To<float>(
        image, [image] { return image->fillAmount(); }, [image](float v) { image->SetFillAmount(v); }, amount,
        duration);
}

}  // namespace engine::tween
