#pragma once
// Canvas, CanvasScaler, CanvasGroup and GraphicRaycaster.
//
// Every canvas draws as a screen-space overlay. A root canvas (no canvas
// above it) spans the screen: its rect is Screen size / scaleFactor in local
// units, centred on the screen, with localScale = scaleFactor, so one local
// unit is scaleFactor screen pixels. Root canvases draw in order of
// sortingOrder (then hierarchy order, active scene before the persistent
// one); a nested canvas with overrideSorting draws with its own sortingOrder
// among them, a nested canvas without it draws in place.
#include "engine/ui/ui_behaviour.h"

namespace engine {

class CanvasScaler;

enum class RenderMode { ScreenSpaceOverlay, ScreenSpaceCamera, WorldSpace };

class Canvas : public UIBehaviour {
public:
    RenderMode renderMode = RenderMode::ScreenSpaceOverlay;  // all draw as overlays here
    float referencePixelsPerUnit = 100;

    int sortingOrder() const { return sortingOrder_; }
    void SetSortingOrder(int order) {
        if (order != sortingOrder_) ++ui::detail::sortingVersion;
        sortingOrder_ = order;
    }
    bool overrideSorting() const { return overrideSorting_; }
    void SetOverrideSorting(bool value) {
        if (value != overrideSorting_) ++ui::detail::sortingVersion;
        overrideSorting_ = value;
    }

    // Screen pixels per local unit: the scaler's factor when the object has
    // an enabled CanvasScaler, else the value set here (default 1). Nested
    // canvases report their root's.
    float scaleFactor() const;
    void SetScaleFactor(float value);

    bool isRootCanvas() const;
    Canvas* rootCanvas() const;
    // The canvas's area on screen, in pixels.
    Rect pixelRect() const;

    // Runs a layout pass now if anything changed.
    static void ForceUpdateCanvases();

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

    // Internal: the scaler on this object registers here.
    void SetScaler(CanvasScaler* scaler) { scaler_ = scaler; }
    CanvasScaler* scaler() const { return scaler_; }
    // Internal: localScale follows scaleFactor on root canvases.
    void ApplyScale();

private:
    int sortingOrder_ = 0;
    bool overrideSorting_ = false;
    float scaleFactor_ = 1;
    CanvasScaler* scaler_ = nullptr;
};

// Scales a root canvas with the screen. ScaleWithScreenSize interpolates
// in log space between width / refWidth (match 0) and height / refHeight
// (match 1); Expand takes the smaller, Shrink the larger.
class CanvasScaler : public UIBehaviour {
public:
    enum class ScaleMode { ConstantPixelSize, ScaleWithScreenSize };
    enum class ScreenMatchMode { MatchWidthOrHeight, Expand, Shrink };

    ScaleMode uiScaleMode() const { return uiScaleMode_; }
    void SetUiScaleMode(ScaleMode m);
    Vector2 referenceResolution() const { return referenceResolution_; }
    void SetReferenceResolution(Vector2 r);
    ScreenMatchMode screenMatchMode() const { return screenMatchMode_; }
    void SetScreenMatchMode(ScreenMatchMode m);
    float matchWidthOrHeight() const { return match_; }
    void SetMatchWidthOrHeight(float m);
    // For ConstantPixelSize.
    float scaleFactor() const { return constantScale_; }
    void SetScaleFactor(float s);

    // The factor for the current screen.
    float ComputeScaleFactor() const;

    void Awake() override;
    void OnEnable() override;
    void OnDisable() override;
    void OnDestroy() override;

private:
    void Changed();
    ScaleMode uiScaleMode_ = ScaleMode::ScaleWithScreenSize;
    Vector2 referenceResolution_{1080, 1920};
    ScreenMatchMode screenMatchMode_ = ScreenMatchMode::MatchWidthOrHeight;
    float match_ = 0;
    float constantScale_ = 1;
};

// Alpha and input switches for a subtree. Alphas multiply down the tree;
// interactable and blocksRaycasts must hold on every group up to (and
// including) the first one with ignoreParentGroups.
class CanvasGroup : public UIBehaviour {
public:
    float alpha = 1;
    bool interactable = true;
    bool blocksRaycasts = true;
    bool ignoreParentGroups = false;
};

// A canvas takes taps unless its object holds a disabled GraphicRaycaster;
// adding one is therefore optional.
class GraphicRaycaster : public UIBehaviour {
public:
    bool ignoreReversedGraphics = true;
};

}  // namespace engine
