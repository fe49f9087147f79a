#pragma once
// Automatic layout: vertical, horizontal and grid groups, layout elements,
// content size fitters, and the rebuild.
//
// Layout runs by itself once per frame (Late phase) over what changed: a
// layout property (the public fields below, and an image's type, are
// checked every frame), a rect size, a text or a sprite marks its node, and
// the pass lays out the marked nodes, the groups above them as far as their
// sizes changed, and the children whose size changed. An object activated,
// added, removed or reordered, a component added or switched, the screen
// or the text metrics changing lay out every canvas whole.
// LayoutRebuilder::ForceRebuildLayoutImmediate lays out one subtree whole at
// once, for code that reads sizes right after filling a list.
//
// Groups place their active children that do not ignore layout. With
// childControlWidth/Height a child gets a size between its min and
// preferred size (from LayoutElement, Text, Image or a nested group) plus a
// share of the surplus by flexible size; childForceExpand makes every
// child's flexible size at least 1. Children are anchored to the group's
// top-left corner.
#include <bit>
#include <cstdint>
#include <vector>

#include "engine/ui/graphic.h"
#include "engine/ui/layout_interfaces.h"
#include "engine/ui/ui_behaviour.h"

namespace engine {

struct RectOffset {
    int left = 0, right = 0, top = 0, bottom = 0;
    int horizontal() const { return left + right; }
    int vertical() const { return top + bottom; }
};

class LayoutGroup : public UIBehaviour,
                    public ILayoutElement,
                    public ILayoutGroup,
                    public ui::detail::ILayoutSignature {
public:
    RectOffset padding;
    TextAnchor childAlignment = TextAnchor::UpperLeft;

    void CalculateLayoutInputHorizontal() override;
    float minWidth() const override { return totalMin_[0]; }
    float preferredWidth() const override { return totalPreferred_[0]; }
    float flexibleWidth() const override { return totalFlexible_[0]; }
    float minHeight() const override { return totalMin_[1]; }
    float preferredHeight() const override { return totalPreferred_[1]; }
    float flexibleHeight() const override { return totalFlexible_[1]; }

    // The children this group places (after the horizontal input pass).
    const std::vector<RectTransform*>& rectChildren() const { return rectChildren_; }
    uint64_t LayoutSignature() const override;

protected:
    void SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis);
    float GetStartOffset(int axis, float requiredSpaceWithoutPadding) const;
    float GetAlignmentOnAxis(int axis) const;
    float GetTotalMinSize(int axis) const { return totalMin_[axis]; }
    float GetTotalPreferredSize(int axis) const { return totalPreferred_[axis]; }
    float GetTotalFlexibleSize(int axis) const { return totalFlexible_[axis]; }
    static void SetChildAlongAxis(RectTransform* rect, int axis, float pos);
    static void SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size);
    // Folds a setting into a signature. Each fold rotates what came before,
    // so a change to any one setting always changes the result.
    static uint64_t Mix(uint64_t h, double v) { return std::rotl(h, 23) ^ std::bit_cast<uint64_t>(v); }

    std::vector<RectTransform*> rectChildren_;

private:
    float totalMin_[2] = {0, 0};
    float totalPreferred_[2] = {0, 0};
    float totalFlexible_[2] = {0, 0};
};

class HorizontalOrVerticalLayoutGroup : public LayoutGroup {
public:
    float spacing = 0;
    bool childForceExpandWidth = true;
    bool childForceExpandHeight = true;
    bool childControlWidth = true;
    bool childControlHeight = true;
    bool reverseArrangement = false;

    uint64_t LayoutSignature() const override;

protected:
    void CalcAlongAxis(int axis, bool isVertical);
    void SetChildrenAlongAxis(int axis, bool isVertical);

private:
    void GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand, float& min, float& pref,
                       float& flex) const;
};

class HorizontalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class VerticalLayoutGroup : public HorizontalOrVerticalLayoutGroup {
public:
    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
};

class GridLayoutGroup : public LayoutGroup {
public:
    enum class Corner { UpperLeft, UpperRight, LowerLeft, LowerRight };
    enum class Axis { Horizontal, Vertical };
    enum class Constraint { Flexible, FixedColumnCount, FixedRowCount };

    Corner startCorner = Corner::UpperLeft;
    Axis startAxis = Axis::Horizontal;
    Vector2 cellSize{100, 100};
    Vector2 spacing{0, 0};
    Constraint constraint = Constraint::Flexible;
    int constraintCount = 2;

    void CalculateLayoutInputHorizontal() override;
    void CalculateLayoutInputVertical() override;
    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    uint64_t LayoutSignature() const override;

private:
    void SetCellsAlongAxis(int axis);
};

// Overrides the sizes a layout group reads for this object; -1 leaves a
// value to the other layout elements on the object.
class LayoutElement : public UIBehaviour,
                      public ILayoutElement,
                      public ILayoutIgnorer,
                      public ui::detail::ILayoutSignature {
public:
    bool ignoreLayoutFlag = false;
    float minWidthValue = -1, minHeightValue = -1;
    float preferredWidthValue = -1, preferredHeightValue = -1;
    float flexibleWidthValue = -1, flexibleHeightValue = -1;
    int priority = 1;

    // Chainable setters with the engine model's names.
    LayoutElement& SetIgnoreLayout(bool v) {
        ignoreLayoutFlag = v;
        return *this;
    }
    LayoutElement& SetMinWidth(float v) {
        minWidthValue = v;
        return *this;
    }
    LayoutElement& SetMinHeight(float v) {
        minHeightValue = v;
        return *this;
    }
    LayoutElement& SetPreferredWidth(float v) {
        preferredWidthValue = v;
        return *this;
    }
    LayoutElement& SetPreferredHeight(float v) {
        preferredHeightValue = v;
        return *this;
    }
    LayoutElement& SetFlexibleWidth(float v) {
        flexibleWidthValue = v;
        return *this;
    }
    LayoutElement& SetFlexibleHeight(float v) {
        flexibleHeightValue = v;
        return *this;
    }

    bool ignoreLayout() const override { return ignoreLayoutFlag; }
    float minWidth() const override { return minWidthValue; }
    float minHeight() const override { return minHeightValue; }
    float preferredWidth() const override { return preferredWidthValue; }
    float preferredHeight() const override { return preferredHeightValue; }
    float flexibleWidth() const override { return flexibleWidthValue; }
    float flexibleHeight() const override { return flexibleHeightValue; }
    int layoutPriority() const override { return priority; }
    uint64_t LayoutSignature() const override;
};

// Sizes its own rect to the min or preferred size of the object's layout
// elements (a group's content, a text), keeping the anchors.
class ContentSizeFitter : public UIBehaviour, public ILayoutSelfController, public ui::detail::ILayoutSignature {
public:
    enum class FitMode { Unconstrained, MinSize, PreferredSize };
    FitMode horizontalFit = FitMode::Unconstrained;
    FitMode verticalFit = FitMode::Unconstrained;

    void SetLayoutHorizontal() override;
    void SetLayoutVertical() override;
    uint64_t LayoutSignature() const override;

private:
    void HandleSelfFittingAlongAxis(int axis);
};

struct LayoutUtility {
    // axis 0 horizontal, 1 vertical. Over the enabled layout elements of the
    // object: the highest priority wins, ties take the largest value.
    static float GetMinSize(const RectTransform* rect, int axis);
    static float GetPreferredSize(const RectTransform* rect, int axis);  // at least the min size
    static float GetFlexibleSize(const RectTransform* rect, int axis);
    static float GetMinWidth(const RectTransform* r) { return GetMinSize(r, 0); }
    static float GetMinHeight(const RectTransform* r) { return GetMinSize(r, 1); }
    static float GetPreferredWidth(const RectTransform* r) { return GetPreferredSize(r, 0); }
    static float GetPreferredHeight(const RectTransform* r) { return GetPreferredSize(r, 1); }
    static float GetFlexibleWidth(const RectTransform* r) { return GetFlexibleSize(r, 0); }
    static float GetFlexibleHeight(const RectTransform* r) { return GetFlexibleSize(r, 1); }
};

struct LayoutRebuilder {
    // Lays out `rect` and everything below it now.
    static void ForceRebuildLayoutImmediate(RectTransform* rect);
    // Asks for a layout pass at the end of this frame.
    static void MarkLayoutForRebuild(RectTransform* rect);
};

}  // namespace engine
