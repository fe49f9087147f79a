#pragma once
// RectTransform: the transform of every UI object, a rectangle placed
// relative to its parent's rectangle.
//
// Coordinates: y up. A root canvas (screen-space overlay) spans the screen:
// its world space is screen pixels with the origin at the bottom-left, so
// world corners and world positions of UI objects are screen pixels.
//
//   size            = parentSize * (anchorMax - anchorMin) + sizeDelta
//   rect()          = (-pivot * size, size), local to the pivot
//   localPosition   = parentRect.min + parentRect.size * lerp(anchorMin, anchorMax, pivot)
//                     + anchoredPosition
//   offsetMin / Max = the lower-left / upper-right corner relative to the
//                     matching anchor corner
//
// anchoredPosition is what is stored, so when a parent is resized its
// children keep their anchored positions and localPosition follows.
// Adding a RectTransform to an object replaces its plain Transform
// (GameObject::Attach) and keeps its local position; UI components add one
// themselves. CreateUiObject makes an object with anchoredPosition 0.
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <typeinfo>

#include "engine/core/object.h"

namespace engine {

class Canvas;
class RectTransform;

namespace ui::detail {
struct NodeComponents;
// Process-wide stamps (main thread only). They only invalidate caches, so
// sharing them between runtimes does no harm.
inline uint64_t layoutVersion = 1;
inline uint64_t componentVersion = 1;
// Bumped by every change that can alter a rectangle's size or the layout
// (cached sizes and the layout pass compare against it).
inline uint64_t LayoutVersion() { return layoutVersion; }
inline void BumpLayout() { ++layoutVersion; }
// Bumped when UI components appear or go away (cached component look-ups).
inline uint64_t ComponentVersion() { return componentVersion; }
inline void BumpComponents() {
    ++componentVersion;
    ++layoutVersion;
}
// Bumped when a canvas's sorting changes (the draw order of canvases).
inline uint64_t sortingVersion = 1;
// Bumped by changes that re-lay out every canvas (screen size, canvas
// scale, text metrics); implies BumpLayout.
inline uint64_t globalLayoutVersion = 1;
inline void BumpLayoutAll() {
    ++globalLayoutVersion;
    ++layoutVersion;
}

// What the layout pass keeps per node between frames (engine/ui/layout.cpp).
struct LayoutNode {
    static constexpr uint8_t kDirty = 1;  // the node's own inputs or controls changed
    static constexpr uint8_t kChild = 2;  // some node below is marked
    uint8_t marks = 0;
    bool known = false;  // `size` comes from a finished pass
    bool hasInputs[2] = {false, false};
    float inputs[2][3] = {};  // min, preferred, flexible per axis, as a parent reads them
    Vector2 size{};  // rect size when last laid out
    // Within one pass (valid while `pass` is that pass's number).
    uint64_t pass = 0;
    bool inputsChanged[2] = {false, false};
    bool childInputsChanged[2] = {false, false};
};
// Set while a layout pass runs: its own setter calls mark nothing.
inline bool layoutRunning = false;
// Marks a node for the next layout pass (and its ancestors as leading to it).
void MarkLayoutDirty(RectTransform* rect);
// The pass over a whole subtree, and over the marked parts only.
void LayOutAll(RectTransform* root);
void LayOutMarked(RectTransform* root);
}  // namespace ui::detail

class RectTransform final : public Transform {
public:
    enum class Axis { Horizontal = 0, Vertical = 1 };
    enum class Edge { Left, Right, Top, Bottom };

    RectTransform();
    ~RectTransform() override;

    Vector2 anchorMin() const { return anchorMin_; }
    void SetAnchorMin(Vector2 v);
    Vector2 anchorMax() const { return anchorMax_; }
    void SetAnchorMax(Vector2 v);
    // Both anchors at once.
    void SetAnchors(Vector2 min, Vector2 max);
    Vector2 pivot() const { return pivot_; }
    void SetPivot(Vector2 v);
    Vector2 anchoredPosition() const { return anchoredPosition_; }
    void SetAnchoredPosition(Vector2 v);
    Vector3 anchoredPosition3D() const { return {anchoredPosition_.x, anchoredPosition_.y, z_}; }
    void SetAnchoredPosition3D(Vector3 v);
    Vector2 sizeDelta() const { return sizeDelta_; }
    void SetSizeDelta(Vector2 v);
    Vector2 offsetMin() const;
    void SetOffsetMin(Vector2 v);
    Vector2 offsetMax() const;
    void SetOffsetMax(Vector2 v);

    // Local rectangle relative to the pivot, in local units.
    Rect rect() const;
    // Makes the size along one axis `size` without moving the anchors.
    void SetSizeWithCurrentAnchors(Axis axis, float size);
    // Anchors to one edge of the parent with an inset from it and a size.
    void SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size);

    // Corners in the order bottom-left, top-left, top-right, bottom-right.
    std::array<Vector3, 4> localCorners() const;
    std::array<Vector3, 4> worldCorners() const;
    void GetLocalCorners(Vector3 out[4]) const;
    void GetWorldCorners(Vector3 out[4]) const;
    // Axis-aligned bounds of the world corners: screen pixels under an
    // overlay canvas.
    Rect worldRect() const;

    // The parent's rect transform, if the parent has one.
    RectTransform* parentRect() const;
    // Copies anchors, pivot, size and anchored position (z included).
    void CopyLayoutFrom(const RectTransform& other);

    Vector3 localPosition() const override;
    void SetLocalPosition(Vector3 p) override;
    void OnParentChanged() override;
    void OnTreeChange(TreeChange change) override;
    void CopyFrom(const Transform& other) override;

    // UI components on this object, looked up once per change to them (internal).
    const ui::detail::NodeComponents& nodeComponents() const {
        if (!nodeStale_) return *node_;
        return RebuildNode();
    }
    // The enabled root canvas this rect is, or null (internal).
    Canvas* drivingCanvas() const;
    // Layout bookkeeping (internal).
    ui::detail::LayoutNode& layoutNode() const { return layoutNode_; }

private:
    void LayoutChanged();
    const ui::detail::NodeComponents& RebuildNode() const;
    Vector2 ComputedSize() const;
    Vector2 AnchorReference() const;
    void SyncRootCanvasScale(Canvas* canvas) const;

    Vector2 anchorMin_{0.5f, 0.5f};
    Vector2 anchorMax_{0.5f, 0.5f};
    Vector2 pivot_{0.5f, 0.5f};
    Vector2 anchoredPosition_{};
    Vector2 sizeDelta_{100, 100};
    float z_ = 0;

    mutable uint64_t sizeVersion_ = 0;
    mutable Vector2 cachedSize_{};
    mutable std::unique_ptr<ui::detail::NodeComponents> node_;
    mutable bool nodeStale_ = true;
    mutable uint64_t drivingVersion_ = 0;
    mutable Canvas* driving_ = nullptr;
    mutable ui::detail::LayoutNode layoutNode_;
};

// The object's rect transform, or null when it has a plain transform.
inline RectTransform* GetRectTransform(const GameObject* go) {
    if (!go || go->components().empty()) return nullptr;
    Component* t = go->components().front().get();
    // RectTransform is final: an exact type check is enough and much cheaper than a cast.
    return typeid(*t) == typeid(RectTransform) ? static_cast<RectTransform*>(t) : nullptr;
}
// The object's rect transform, replacing a plain transform when needed.
RectTransform* EnsureRectTransform(GameObject* go);

// A new object with a rect transform under `parent` (a root when null).
GameObject* CreateUiObject(std::string name, GameObject* parent = nullptr);
inline GameObject* CreateUiObject(std::string name, std::nullptr_t) {
    return CreateUiObject(std::move(name), static_cast<GameObject*>(nullptr));
}
inline GameObject* CreateUiObject(std::string name, Transform* parent) {
    return CreateUiObject(std::move(name), parent ? parent->gameObject() : nullptr);
}

// Conversions between screen pixels and rectangles. Overlay canvases have
// no camera: world space is screen space.
struct RectTransformUtility {
    // The screen point in the rect's local space (relative to its pivot).
    // False when the rect cannot be inverted (a zero scale).
    static bool ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint, Vector2& localPoint);
    static bool ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint, Vector3& worldPoint);
    static bool RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint);
    static Vector2 WorldToScreenPoint(Vector3 worldPoint);
};

}  // namespace engine
