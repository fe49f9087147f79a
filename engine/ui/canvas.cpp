/*
 * Keeps root canvases scaled to the screen. A CanvasScaler registers itself with the Canvas on its
 * object, and its setters run Changed, which bumps the layout and has the canvas copy its current
 * factor into localScale through ApplyScale. Enabled canvases are also listed in the shared UI
 * state, which OnEnable and OnDisable keep in step.
 */
#include "engine/ui/canvas.h"

#include <algorithm>
#include <cmath>

#include "engine/ui/screen.h"
#include "engine/ui/ui_node.h"
#include "engine/ui/ui_system.h"

namespace engine {

// ---- Canvas ----

bool Canvas::isRootCanvas() const {
    for (GameObject* p = gameObject()->parent(); p; p = p->parent()) {
        auto* node = ui::detail::NodeOf(p);
        if (node && node->enabledCanvas()) return false;
    }
    return true;
}

Canvas* Canvas::rootCanvas() const {
    const Canvas* root = this;
    for (GameObject* p = gameObject()->parent(); p; p = p->parent()) {
        auto* node = ui::detail::NodeOf(p);
        // No early exit: each enabled canvas higher up replaces the last, so the outermost one
        // wins.
        if (node && node->enabledCanvas()) root = node->enabledCanvas();
    }
    return const_cast<Canvas*>(root);
}

float Canvas::scaleFactor() const {
    // The outermost canvas is itself a root, so this recurses one level at most.
    if (!isRootCanvas()) return rootCanvas()->scaleFactor();
    if (scaler_ && scaler_->isActiveAndEnabled()) {
        float s = scaler_->ComputeScaleFactor();
        return s > 0 ? s : 1;
    }
    return scaleFactor_;
}

void Canvas::SetScaleFactor(float value) {
    // With an active scaler the stored value has no visible effect until that scaler is disabled
    // or removed.
    if (value <= 0 || value == scaleFactor_) return;
    scaleFactor_ = value;
    ApplyScale();
}

Rect Canvas::pixelRect() const {
    if (isRootCanvas()) return {0, 0, static_cast<float>(Screen::width()), static_cast<float>(Screen::height())};
    return rectTransform()->worldRect();
}

void Canvas::ForceUpdateCanvases() { ui::UpdateLayout(); }

void Canvas::ApplyScale() {
    if (!isRootCanvas()) return;
    float s = scaleFactor();
    RectTransform* rt = rectTransform();
    Vector3 cur = rt->localScale();
    // Comparing first keeps an unchanged factor from triggering another layout of everything.
    if (cur.x != s || cur.y != s) {
        rt->SetLocalScale({s, s, 1});
        ui::detail::BumpLayoutAll();
    }
}

void Canvas::Awake() { UIBehaviour::Awake(); }

void Canvas::OnEnable() {
    UIBehaviour::OnEnable();
    auto& list = ui::detail::State().canvases;
    // The search keeps a canvas from being listed twice.
    if (std::find(list.begin(), list.end(), this) == list.end()) list.push_back(this);
    ApplyScale();
}

void Canvas::OnDisable() {
    UIBehaviour::OnDisable();
    std::erase(ui::detail::State().canvases, this);
}

void Canvas::OnDestroy() {
    UIBehaviour::OnDestroy();
    std::erase(ui::detail::State().canvases, this);
}

// ---- CanvasScaler ----

void CanvasScaler::Awake() {
    UIBehaviour::Awake();
    Canvas* canvas = GetComponent<Canvas>();
    if (!canvas) canvas = gameObject()->AddComponent<Canvas>();
    canvas->SetScaler(this);
}

void CanvasScaler::OnEnable() {
    UIBehaviour::OnEnable();
    Changed();
}

void CanvasScaler::OnDisable() {
    UIBehaviour::OnDisable();
    Changed();
}

void CanvasScaler::OnDestroy() {
    UIBehaviour::OnDestroy();
    // Another scaler may have registered since, and its registration must stay. After clearing,
    // ApplyScale falls back to the canvas's own factor.
    if (Canvas* canvas = GetComponent<Canvas>(); canvas && canvas->scaler() == this) {
        canvas->SetScaler(nullptr);
        canvas->ApplyScale();
    }
}

void CanvasScaler::Changed() {
    ui::detail::BumpLayoutAll();
    if (Canvas* canvas = GetComponent<Canvas>()) canvas->ApplyScale();
}

void CanvasScaler::SetUiScaleMode(ScaleMode m) {
    uiScaleMode_ = m;
    Changed();
}
void CanvasScaler::SetReferenceResolution(Vector2 r) {
    referenceResolution_ = r;
    Changed();
}
void CanvasScaler::SetScreenMatchMode(ScreenMatchMode m) {
    screenMatchMode_ = m;
    Changed();
}
void CanvasScaler::SetMatchWidthOrHeight(float m) {
    match_ = mathf::Clamp01(m);
    Changed();
}
void CanvasScaler::SetScaleFactor(float s) {
    if (s > 0) constantScale_ = s;
    Changed();
}

float CanvasScaler::ComputeScaleFactor() const {
    if (uiScaleMode_ == ScaleMode::ConstantPixelSize) return constantScale_;
    // A reference side of zero or less counts as 1, which avoids dividing by zero.
    float rw = referenceResolution_.x > 0 ? referenceResolution_.x : 1;
    float rh = referenceResolution_.y > 0 ? referenceResolution_.y : 1;
    float sw = static_cast<float>(Screen::width()) / rw;
    float sh = static_cast<float>(Screen::height()) / rh;
    switch (screenMatchMode_) {
        case ScreenMatchMode::Expand: return std::min(sw, sh);
        case ScreenMatchMode::Shrink: return std::max(sw, sh);
        case ScreenMatchMode::MatchWidthOrHeight: break;
    }
    // Blending logarithms makes doubling and halving cancel out. A 2160 x 960 screen against 1080
    // x 1920 gives ratios 2 and 0.5, so logs 1 and -1; match 0.5 yields 0 and a factor of 1, where
    // a plain average would give 1.25.
    float logW = std::log2(sw), logH = std::log2(sh);
    return std::exp2(logW + (logH - logW) * match_);
}

}  // namespace engine
