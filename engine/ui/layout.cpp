/*
 * Computes sizes and positions for trees of UI rectangles. Layout elements report minimum,
 * preferred and flexible sizes; groups combine those of their children and then place the
 * children, while a fitter resizes its own rectangle. A pass runs widths first and heights second,
 * inputs going up the tree and control coming down, because heights can depend on final widths.
 * Between passes, changes leave marks on nodes and their ancestors, so that an ordinary pass
 * visits little more than the changed paths. Results are cached in each rectangle's layout node,
 * which the groups read while a pass runs.
 */
#include "engine/ui/layout.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>

#include "engine/ui/ui_node.h"

namespace engine {

namespace {

// Throughout, axis 0 is horizontal (x) and axis 1 vertical (y).
float Axis(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void SetAxis(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// Active children taking part in layout, in sibling order.
void LayoutChildren(const GameObject* go, std::vector<RectTransform*>& out) {
    out.clear();
    for (GameObject* c : go->children()) {
        if (!c->activeInHierarchy() || c->isDestroying()) continue;
        RectTransform* rt = GetRectTransform(c);
        if (!rt || rt->nodeComponents().ignoresLayout()) continue;
        out.push_back(rt);
    }
}

// The highest priority wins, and the largest value among equals. A negative value means "not set"
// and does not claim its priority, so a lower one can still answer: with -1 at priority 1 and 30
// and 50 at priority 0, the result is 50. A null or inactive rectangle gives the default.
template <class Fn>
float LayoutProperty(const RectTransform* rect, float defaultValue, Fn&& property) {
    if (!rect || !rect->gameObject()->activeInHierarchy()) return defaultValue;
    float value = defaultValue;
    int maxPriority = INT_MIN;
    const auto& node = rect->nodeComponents();
    for (auto& [c, e] : node.layoutElements) {
        if (!c->enabled() || c->isDestroying()) continue;
        int priority = e->layoutPriority();
        if (priority < maxPriority) continue;
        float prop = property(e);
        if (prop < 0) continue;
        if (priority > maxPriority) {
            value = prop;
            maxPriority = priority;
        } else if (prop > value) {
            value = prop;
        }
    }
    return value;
}

}  // namespace

// ---- LayoutUtility ----

float LayoutUtility::GetMinSize(const RectTransform* rect, int axis) {
    return axis == 0 ? LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->minWidth(); })
                     : LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->minHeight(); });
}

float LayoutUtility::GetPreferredSize(const RectTransform* rect, int axis) {
    // Minimum and preferred size may come from different components, so the preferred one is
    // raised to the minimum: 80 and 50 give 80.
    if (axis == 0)
        return std::max(LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->minWidth(); }),
                        LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->preferredWidth(); }));
    return std::max(LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->minHeight(); }),
                    LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->preferredHeight(); }));
}

float LayoutUtility::GetFlexibleSize(const RectTransform* rect, int axis) {
    return axis == 0 ? LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->flexibleWidth(); })
                     : LayoutProperty(rect, 0, [](const ILayoutElement* e) { return e->flexibleHeight(); });
}

// ---- LayoutGroup ----

uint64_t LayoutGroup::LayoutSignature() const {
    // Derived groups continue from this value with their own settings. A new setting that affects
    // layout has to be mixed in as well, or changing it leaves the signature as it was.
    uint64_t h = 1469598103934665603ull;
    h = Mix(h, padding.left);
    h = Mix(h, padding.right);
    h = Mix(h, padding.top);
    h = Mix(h, padding.bottom);
    h = Mix(h, static_cast<int>(childAlignment));
    return h;
}

// Collects the children for all four phases of a pass; the later ones reuse rectChildren_ without
// refreshing it. Overrides therefore call this before they compute anything.
void LayoutGroup::CalculateLayoutInputHorizontal() { LayoutChildren(gameObject(), rectChildren_); }

void LayoutGroup::SetLayoutInputForAxis(float totalMin, float totalPreferred, float totalFlexible, int axis) {
    totalMin_[axis] = totalMin;
    totalPreferred_[axis] = totalPreferred;
    totalFlexible_[axis] = totalFlexible;
}

float LayoutGroup::GetAlignmentOnAxis(int axis) const {
    // The alignment is read as a cell of a 3 by 3 table, row by row. Value 5 gives 5 % 3 = 2, so
    // 1.0 (right), and 5 / 3 = 1, so 0.5 (middle).
    int a = static_cast<int>(childAlignment);
    return axis == 0 ? (a % 3) * 0.5f : (a / 3) * 0.5f;
}

// Where the content starts, measured from the left or top edge. With a width of 200, padding of 10
// on both sides and content of 100, the surplus is 80; centred, the content starts at 10 + 40 =
// 50. A negative surplus moves a centred start towards or past the edge, so the overflow is shared
// by both sides.
float LayoutGroup::GetStartOffset(int axis, float requiredSpaceWithoutPadding) const {
    float requiredSpace = requiredSpaceWithoutPadding + (axis == 0 ? padding.horizontal() : padding.vertical());
    float availableSpace = Axis(rectTransform()->rect().size(), axis);
    float surplus = availableSpace - requiredSpace;
    return (axis == 0 ? padding.left : padding.top) + surplus * GetAlignmentOnAxis(axis);
}

// Moves the child and keeps the size it has, for groups that do not control child sizes.
void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos) {
    SetChildAlongAxis(rect, axis, pos, Axis(rect->sizeDelta(), axis));
}

void LayoutGroup::SetChildAlongAxis(RectTransform* rect, int axis, float pos, float size) {
    if (!rect) return;
    // With both anchors on the parent's top left corner, sizeDelta is the child's size and
    // anchoredPosition is the distance from that corner to the pivot.
    rect->SetAnchors({0, 1}, {0, 1});
    Vector2 sd = rect->sizeDelta();
    SetAxis(sd, axis, size);
    rect->SetSizeDelta(sd);
    Vector2 ap = rect->anchoredPosition();
    float pv = Axis(rect->pivot(), axis);
    // `pos` runs right or down from the corner, while y grows upwards, hence the signs. For pos
    // 10, size 40 and a pivot of 0.5, x is 10 + 20 = 30 and y is -10 - 20 = -30.
    SetAxis(ap, axis, axis == 0 ? pos + size * pv : -pos - size * (1 - pv));
    rect->SetAnchoredPosition(ap);
}

// ---- Horizontal / vertical ----

uint64_t HorizontalOrVerticalLayoutGroup::LayoutSignature() const {
    uint64_t h = LayoutGroup::LayoutSignature();
    h = Mix(h, spacing);
    // Each flag has a bit of its own, so no two combinations give the same number.
    h = Mix(h, childForceExpandWidth * 1 + childForceExpandHeight * 2 + childControlWidth * 4 + childControlHeight * 8 +
                   reverseArrangement * 16);
    return h;
}

void HorizontalOrVerticalLayoutGroup::GetChildSizes(RectTransform* child, int axis, bool controlSize, bool forceExpand,
                                                    float& min, float& pref, float& flex) const {
    if (!controlSize) {
        // A child whose size is not controlled counts with its current size as both minimum and
        // preferred, and does not stretch by itself.
        min = Axis(child->sizeDelta(), axis);
        pref = min;
        flex = 0;
    } else if (const auto& n = child->layoutNode(); ui::detail::layoutRunning && n.hasInputs[axis]) {
        // Inside a pass a child's inputs are current: computed earlier in
        // this pass, or unchanged since (every change marks its node).
        min = n.inputs[axis][0];
        pref = n.inputs[axis][1];
        flex = n.inputs[axis][2];
    } else {
        // Outside a pass the cached inputs may be out of date, and before a child's first
        // calculation there are none, so the components are asked directly.
        min = LayoutUtility::GetMinSize(child, axis);
        pref = LayoutUtility::GetPreferredSize(child, axis);
        flex = LayoutUtility::GetFlexibleSize(child, axis);
    }
    // Forced expansion gives every child a share of at least 1 and keeps a larger one.
    if (forceExpand) flex = std::max(flex, 1.0f);
}

// Computes the group's own inputs from its children and stores them for the parent and for
// SetChildrenAlongAxis, which needs these totals to share out the space.
void HorizontalOrVerticalLayoutGroup::CalcAlongAxis(int axis, bool isVertical) {
    float combinedPadding = axis == 0 ? padding.horizontal() : padding.vertical();
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float totalMin = combinedPadding, totalPreferred = combinedPadding, totalFlexible = 0;
    // True when the axis runs across the direction of stacking: the width of a vertical group or
    // the height of a horizontal one. There the largest child decides; along the stack the
    // children add up.
    bool alongOtherAxis = isVertical ^ (axis == 1);
    for (RectTransform* child : rectChildren_) {
        float min, pref, flex;
        GetChildSizes(child, axis, controlSize, forceExpand, min, pref, flex);
        if (alongOtherAxis) {
            totalMin = std::max(min + combinedPadding, totalMin);
            totalPreferred = std::max(pref + combinedPadding, totalPreferred);
            totalFlexible = std::max(flex, totalFlexible);
        } else {
            totalMin += min + spacing;
            totalPreferred += pref + spacing;
            totalFlexible += flex;
        }
    }
    // The loop added a gap after every child, including the last. Widths 30 and 50 with a gap of
    // 10 and padding of 20 sum to 120, less one gap 110. Without children no gap was added, so
    // none is taken off.
    if (!alongOtherAxis && !rectChildren_.empty()) {
        totalMin -= spacing;
        totalPreferred -= spacing;
    }
    totalPreferred = std::max(totalMin, totalPreferred);
    SetLayoutInputForAxis(totalMin, totalPreferred, totalFlexible, axis);
}

// Relies on rectChildren_ and on the totals that CalcAlongAxis stored for the same axis.
void HorizontalOrVerticalLayoutGroup::SetChildrenAlongAxis(int axis, bool isVertical) {
    float size = Axis(rectTransform()->rect().size(), axis);
    bool controlSize = axis == 0 ? childControlWidth : childControlHeight;
    bool forceExpand = axis == 0 ? childForceExpandWidth : childForceExpandHeight;
    float alignmentOnAxis = GetAlignmentOnAxis(axis);
    bool alongOtherAxis = isVertical ^ (axis == 1);
    const int count = static_cast<int>(rectChildren_.size());
    auto childAt = [&](int i) { return rectChildren_[reverseArrangement ? count - 1 - i : i]; };

    if (alongOtherAxis) {
        float innerSize = size - (axis == 0 ? padding.horizontal() : padding.vertical());
        for (int i = 0; i < count; ++i) {
            RectTransform* child = childAt(i);
            float min, pref, flex;
            GetChildSizes(child, axis, controlSize, forceExpand, min, pref, flex);
            // A flexible child fills the inner space, another stops at its preferred size, and
            // neither goes below its minimum. With 100 inside, minimum 20 and preferred 60, the
            // result is 60, or 100 when flexible; with 10 inside it is 20 and the child sticks
            // out. The inner max keeps the upper bound of the clamp from falling below the lower.
            float requiredSpace = std::clamp(innerSize, min, std::max(min, flex > 0 ? size : pref));
            float startOffset = GetStartOffset(axis, requiredSpace);
            if (controlSize) {
                SetChildAlongAxis(child, axis, startOffset, requiredSpace);
            } else {
                // The child keeps its own size and is aligned within the space reserved for it.
                float offsetInCell = (requiredSpace - Axis(child->sizeDelta(), axis)) * alignmentOnAxis;
                SetChildAlongAxis(child, axis, startOffset + offsetInCell);
            }
        }
        return;
    }

    float pos = axis == 0 ? padding.left : padding.top;
    float itemFlexibleMultiplier = 0;
    // Space beyond the preferred total goes one of two ways. With no flexible child the whole
    // block is aligned; padding is subtracted there because GetStartOffset adds it again.
    // Otherwise it is divided by weight: a size of 300 with 200 preferred and weights 1 and 3
    // gives 25 per unit, so 25 and 75 extra.
    float surplusSpace = size - GetTotalPreferredSize(axis);
    if (surplusSpace > 0) {
        if (GetTotalFlexibleSize(axis) == 0)
            pos = GetStartOffset(axis,
                                 GetTotalPreferredSize(axis) - (axis == 0 ? padding.horizontal() : padding.vertical()));
        else if (GetTotalFlexibleSize(axis) > 0)
            itemFlexibleMultiplier = surplusSpace / GetTotalFlexibleSize(axis);
    }
    // How far between minimum and preferred size the children can grow: a size of 150 with totals
    // of 100 and 200 gives 0.5. Below the minimum total it stays at 0 and the children overflow.
    // The check for equal totals avoids a division by zero.
    float minMaxLerp = 0;
    if (GetTotalMinSize(axis) != GetTotalPreferredSize(axis))
        minMaxLerp =
            mathf::Clamp01((size - GetTotalMinSize(axis)) / (GetTotalPreferredSize(axis) - GetTotalMinSize(axis)));
    for (int i = 0; i < count; ++i) {
        RectTransform* child = childAt(i);
        float min, pref, flex;
        GetChildSizes(child, axis, controlSize, forceExpand, min, pref, flex);
        float childSize = mathf::LerpUnclamped(min, pref, minMaxLerp) + flex * itemFlexibleMultiplier;
        if (controlSize) {
            SetChildAlongAxis(child, axis, pos, childSize);
        } else {
            float offsetInCell = (childSize - Axis(child->sizeDelta(), axis)) * alignmentOnAxis;
            SetChildAlongAxis(child, axis, pos + offsetInCell);
        }
        // Advances by the reserved size, not by the child's own, so children of uncontrolled size
        // still keep to their cells.
        pos += childSize + spacing;
    }
}

void HorizontalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, false);
}
void HorizontalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, false); }
void HorizontalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, false); }
void HorizontalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, false); }

void VerticalLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    CalcAlongAxis(0, true);
}
void VerticalLayoutGroup::CalculateLayoutInputVertical() { CalcAlongAxis(1, true); }
void VerticalLayoutGroup::SetLayoutHorizontal() { SetChildrenAlongAxis(0, true); }
void VerticalLayoutGroup::SetLayoutVertical() { SetChildrenAlongAxis(1, true); }

// ---- Grid ----

uint64_t GridLayoutGroup::LayoutSignature() const {
    uint64_t h = LayoutGroup::LayoutSignature();
    h = Mix(h, static_cast<int>(startCorner) * 16 + static_cast<int>(startAxis) * 4 + static_cast<int>(constraint));
    h = Mix(h, cellSize.x);
    h = Mix(h, cellSize.y);
    h = Mix(h, spacing.x);
    h = Mix(h, spacing.y);
    h = Mix(h, constraintCount);
    return h;
}

void GridLayoutGroup::CalculateLayoutInputHorizontal() {
    LayoutGroup::CalculateLayoutInputHorizontal();
    const int count = static_cast<int>(rectChildren_.size());
    int cc = std::max(1, constraintCount);
    int minColumns, preferredColumns;
    if (constraint == Constraint::FixedColumnCount) {
        minColumns = preferredColumns = cc;
    } else if (constraint == Constraint::FixedRowCount) {
        // Rounds up, so 7 children in 3 rows need 3 columns. The small subtraction keeps an exact
        // quotient from being rounded up by a float error.
        minColumns = preferredColumns = static_cast<int>(std::ceil(count / static_cast<float>(cc) - 0.001f));
    } else {
        // A flexible grid can shrink to one column but prefers a roughly square shape: 10 children
        // ask for 4 columns.
        minColumns = 1;
        preferredColumns = static_cast<int>(std::ceil(std::sqrt(static_cast<float>(count))));
    }
    // n cells have n - 1 gaps, so one spacing is taken off again. The -1 for flexible size means
    // "not set", which LayoutProperty passes over.
    SetLayoutInputForAxis(padding.horizontal() + (cellSize.x + spacing.x) * minColumns - spacing.x,
                          padding.horizontal() + (cellSize.x + spacing.x) * preferredColumns - spacing.x, -1, 0);
}

void GridLayoutGroup::CalculateLayoutInputVertical() {
    const int count = static_cast<int>(rectChildren_.size());
    int cc = std::max(1, constraintCount);
    int minRows;
    if (constraint == Constraint::FixedColumnCount) {
        minRows = static_cast<int>(std::ceil(count / static_cast<float>(cc) - 0.001f));
    } else if (constraint == Constraint::FixedRowCount) {
        minRows = cc;
    } else {
        // Reads the actual width, so it has to run after the horizontal control phase has settled
        // it. With a width of 320, padding of 20, cells of 90 and spacing of 10, 310 / 100 allows
        // 3 columns, and 7 children need 3 rows.
        float width = rectTransform()->rect().width;
        int cellCountX = std::max(1, static_cast<int>(std::floor((width - padding.horizontal() + spacing.x + 0.001f) /
                                                                 (cellSize.x + spacing.x))));
        minRows = static_cast<int>(std::ceil(count / static_cast<float>(cellCountX)));
    }
    float minSpace = padding.vertical() + (cellSize.y + spacing.y) * minRows - spacing.y;
    SetLayoutInputForAxis(minSpace, minSpace, -1, 1);
}

void GridLayoutGroup::SetLayoutHorizontal() { SetCellsAlongAxis(0); }
void GridLayoutGroup::SetLayoutVertical() { SetCellsAlongAxis(1); }

void GridLayoutGroup::SetCellsAlongAxis(int axis) {
    const int count = static_cast<int>(rectChildren_.size());
    if (axis == 0) {
        // Sizes are set in the horizontal pass, positions in the vertical one.
        for (RectTransform* child : rectChildren_) {
            child->SetAnchors({0, 1}, {0, 1});
            child->SetSizeDelta(cellSize);
        }
        return;
    }
    // Besides saving work, this keeps the clamps below valid, whose upper bounds would be 0 and so
    // below their lower bound of 1.
    if (count == 0) return;
    Vector2 size = rectTransform()->rect().size();
    int cc = std::max(1, constraintCount);
    int cellCountX = 1, cellCountY = 1;
    if (constraint == Constraint::FixedColumnCount) {
        cellCountX = cc;
        // Division rounded up: 7 children in 3 columns give 2 full rows and one more.
        if (count > cellCountX) cellCountY = count / cellCountX + (count % cellCountX > 0 ? 1 : 0);
    } else if (constraint == Constraint::FixedRowCount) {
        cellCountY = cc;
        if (count > cellCountY) cellCountX = count / cellCountY + (count % cellCountY > 0 ? 1 : 0);
    } else {
        // As many cells as fit, but at least one. When cell and spacing add up to nothing or less,
        // any number fits; INT_MAX stands for that and avoids dividing by zero. The clamps below
        // bring it down to the number of children.
        cellCountX =
            cellSize.x + spacing.x <= 0
                ? INT_MAX
                : std::max(1, static_cast<int>(std::floor((size.x - padding.horizontal() + spacing.x + 0.001f) /
                                                          (cellSize.x + spacing.x))));
        cellCountY = cellSize.y + spacing.y <= 0
                         ? INT_MAX
                         : std::max(1, static_cast<int>(std::floor((size.y - padding.vertical() + spacing.y + 0.001f) /
                                                                   (cellSize.y + spacing.y))));
    }
    // The corner's low bit chooses right over left, the next one bottom over top.
    int cornerX = static_cast<int>(startCorner) % 2;
    int cornerY = static_cast<int>(startCorner) / 2;
    // actualX and actualY are the columns and rows in use, not those that would fit, so alignment
    // moves the occupied block. Two children in a grid with room for 5 columns give 2 by 1.
    int cellsPerMainAxis, actualX, actualY;
    if (startAxis == Axis::Horizontal) {
        cellsPerMainAxis = cellCountX;
        actualX = std::clamp(cellCountX, 1, count);
        actualY = std::clamp(cellCountY, 1, static_cast<int>(std::ceil(count / static_cast<float>(cellsPerMainAxis))));
    } else {
        cellsPerMainAxis = cellCountY;
        actualY = std::clamp(cellCountY, 1, count);
        actualX = std::clamp(cellCountX, 1, static_cast<int>(std::ceil(count / static_cast<float>(cellsPerMainAxis))));
    }
    Vector2 required{actualX * cellSize.x + (actualX - 1) * spacing.x,
                     actualY * cellSize.y + (actualY - 1) * spacing.y};
    Vector2 start{GetStartOffset(0, required.x), GetStartOffset(1, required.y)};
    for (int i = 0; i < count; ++i) {
        int posX, posY;
        // The start axis is filled first: with 3 cells per line, child 4 lands in column 1 of row
        // 1 for a horizontal start, and the two are swapped for a vertical one.
        if (startAxis == Axis::Horizontal) {
            posX = i % cellsPerMainAxis;
            posY = i / cellsPerMainAxis;
        } else {
            posX = i / cellsPerMainAxis;
            posY = i % cellsPerMainAxis;
        }
        // Starting from the right or bottom mirrors the index within the cells in use: column 0 of
        // 3 becomes column 2.
        if (cornerX == 1) posX = actualX - 1 - posX;
        if (cornerY == 1) posY = actualY - 1 - posY;
        SetChildAlongAxis(rectChildren_[i], 0, start.x + (cellSize.x + spacing.x) * posX, cellSize.x);
        SetChildAlongAxis(rectChildren_[i], 1, start.y + (cellSize.y + spacing.y) * posY, cellSize.y);
    }
}

// ---- LayoutElement ----

uint64_t LayoutElement::LayoutSignature() const {
    // As LayoutGroup::Mix: any one changed setting changes the result.
    uint64_t h = static_cast<uint32_t>(priority) * 2ull + (ignoreLayoutFlag ? 1 : 0);
    // Rotation and XOR can both be undone, so a change to one value cannot vanish. The rotation
    // also gives each field its own place, so the same number as width or as height counts
    // differently.
    for (float v : {minWidthValue, minHeightValue, preferredWidthValue, preferredHeightValue, flexibleWidthValue,
                    flexibleHeightValue})
        h = std::rotl(h, 23) ^ std::bit_cast<uint32_t>(v);
    return h;
}

// ---- ContentSizeFitter ----

uint64_t ContentSizeFitter::LayoutSignature() const {
    // Seven times the horizontal mode stays below one vertical step of 131 for mode values up to
    // 18, so different pairs of modes give different signatures.
    return static_cast<uint64_t>(horizontalFit) * 7 + static_cast<uint64_t>(verticalFit) * 131 + 17;
}

// Sets the rectangle's own size from its own inputs, so the inputs for the axis must have been
// calculated first. An unconstrained axis is left to whoever else sets it.
void ContentSizeFitter::HandleSelfFittingAlongAxis(int axis) {
    FitMode fit = axis == 0 ? horizontalFit : verticalFit;
    if (fit == FitMode::Unconstrained) return;
    RectTransform* rt = rectTransform();
    float size =
        fit == FitMode::MinSize ? LayoutUtility::GetMinSize(rt, axis) : LayoutUtility::GetPreferredSize(rt, axis);
    rt->SetSizeWithCurrentAnchors(axis == 0 ? RectTransform::Axis::Horizontal : RectTransform::Axis::Vertical, size);
}

void ContentSizeFitter::SetLayoutHorizontal() { HandleSelfFittingAlongAxis(0); }
void ContentSizeFitter::SetLayoutVertical() { HandleSelfFittingAlongAxis(1); }

// ---- LayoutRebuilder ----
//
// A pass runs the four phases (horizontal inputs children first, horizontal
// control parents first, then both vertically) over the nodes that need
// them. Every change marks its node (ui::detail::MarkLayoutDirty) and its
// ancestors as leading to it; a pass walks the marked paths only. A node's
// inputs are computed again when it is marked or a child's inputs changed,
// and its parent follows only when they came out different; controls run
// again on marked nodes, on groups whose children's inputs changed and on
// nodes whose size changed, and walk into children whose size changed.
// A forced pass does all of a subtree.

namespace {

using ui::detail::LayoutNode;

// Stamped on a node at its first visit in a pass. Comparing stamps lets Fresh reset old change
// flags on demand instead of clearing the whole tree beforehand.
uint64_t passNumber = 0;  // main thread only

// Unlike LayoutChildren, this includes children that ignore layout: their parent does not place
// them, but they may hold groups of their own.
template <class Fn>
void ForLayoutChildren(RectTransform* rect, Fn&& fn) {
    GameObject* go = rect->gameObject();
    // By index, fetched afresh: an action may change the children.
    for (size_t i = 0; i < go->children().size(); ++i) {
        GameObject* c = go->children()[i];
        if (!c->activeInHierarchy() || c->isDestroying()) continue;
        if (RectTransform* crt = GetRectTransform(c)) fn(crt);
    }
}

LayoutNode& Fresh(RectTransform* rect) {
    LayoutNode& n = rect->layoutNode();
    // Later visits in the same pass keep the flags, because Control reads what Calculate recorded.
    // A node that Calculate skipped starts here with all flags false.
    if (n.pass != passNumber) {
        n.pass = passNumber;
        n.inputsChanged[0] = n.inputsChanged[1] = false;
        n.childInputsChanged[0] = n.childInputsChanged[1] = false;
    }
    return n;
}

bool WidthChanged(const RectTransform* rect) {
    const LayoutNode& n = rect->layoutNode();
    // n.size is the size at the end of the node's last pass. A node that has never finished one
    // counts as changed.
    return !n.known || rect->rect().width != n.size.x;
}

bool SizeChanged(const RectTransform* rect) {
    const LayoutNode& n = rect->layoutNode();
    return !n.known || rect->rect().size() != n.size;
}

// Inputs children first; true when the node's inputs on the axis changed.
bool Calculate(RectTransform* rect, int axis, bool forced) {
    LayoutNode& n = Fresh(rect);
    // A node without a finished pass has no usable cache below it either, so the whole branch
    // under it is treated as forced.
    forced = forced || !n.known;
    bool children = false;
    ForLayoutChildren(rect, [&](RectTransform* c) {
        // The |= evaluates its right side each time, so a change found in one child does not stop
        // the others from being calculated.
        if (forced || c->layoutNode().marks || (axis == 1 && WidthChanged(c))) children |= Calculate(c, axis, forced);
    });
    n.childInputsChanged[axis] = children;
    // Vertical inputs may follow the width (wrapped text, grids).
    const bool run = forced || (n.marks & LayoutNode::kDirty) || children || (axis == 1 && WidthChanged(rect));
    // The stored inputs still hold, and false tells the parent that it need not recompute on this
    // node's account.
    if (!run) return false;
    // By index, fetched afresh: an action may add components and renew the cache.
    for (size_t i = 0; i < rect->nodeComponents().layoutElements.size(); ++i) {
        auto [c, e] = rect->nodeComponents().layoutElements[i];
        if (!c->enabled() || c->isDestroying()) continue;
        if (axis == 0)
            e->CalculateLayoutInputHorizontal();
        else
            e->CalculateLayoutInputVertical();
    }
    // Read back through LayoutUtility, so priorities between several components are already
    // settled in the cached values that GetChildSizes uses.
    const float now[3] = {LayoutUtility::GetMinSize(rect, axis), LayoutUtility::GetPreferredSize(rect, axis),
                          LayoutUtility::GetFlexibleSize(rect, axis)};
    // An exact comparison that stops the spread upwards: when a changed text still asks for the
    // same sizes, its parent does not recompute for it. The first calculation always counts as a
    // change.
    const bool changed = !n.hasInputs[axis] || !std::equal(now, now + 3, n.inputs[axis]);
    std::copy(now, now + 3, n.inputs[axis]);
    n.hasInputs[axis] = true;
    n.inputsChanged[axis] = changed;
    return changed;
}

// Controls parents first. The vertical phase ends the node's pass.
void Control(RectTransform* rect, int axis, bool forced) {
    LayoutNode& n = Fresh(rect);
    forced = forced || !n.known;
    // The group runs again even when its own inputs came out equal but a child's did not: with a
    // fixed total, the children may still have to share the space differently.
    const bool run = forced || (n.marks & LayoutNode::kDirty) || n.childInputsChanged[axis] || n.inputsChanged[axis] ||
                     SizeChanged(rect);
    if (run)
        for (size_t i = 0; i < rect->nodeComponents().layoutControllers.size(); ++i) {
            auto [c, ctrl] = rect->nodeComponents().layoutControllers[i];
            if (!c->enabled() || c->isDestroying()) continue;
            if (axis == 0)
                ctrl->SetLayoutHorizontal();
            else
                ctrl->SetLayoutVertical();
        }
    // Comes after the node's own controllers, which may just have resized these children;
    // SizeChanged picks that up.
    ForLayoutChildren(rect, [&](RectTransform* c) {
        if (forced || c->layoutNode().marks || SizeChanged(c)) Control(c, axis, forced);
    });
    // Marks must survive the horizontal half, since the vertical phases still use them to find
    // their way. The size recorded here is what the next pass compares with.
    if (axis == 1) {
        n.size = rect->rect().size();
        n.known = true;
        n.marks = 0;
    }
}

void RunPass(RectTransform* rect, bool forced) {
    // A layout callback may ask for a rebuild and so start a pass within a pass. The inner one
    // shares the pass number and leaves the running flag set for the outer one to clear.
    const bool outer = !ui::detail::layoutRunning;
    ui::detail::layoutRunning = true;
    if (outer) ++passNumber;
    // The order is fixed: control on an axis needs its inputs, and vertical inputs need the widths
    // that horizontal control has set.
    Calculate(rect, 0, forced);
    Control(rect, 0, forced);
    Calculate(rect, 1, forced);
    Control(rect, 1, forced);
    if (outer) ui::detail::layoutRunning = false;
}

}  // namespace

namespace ui::detail {

void MarkLayoutDirty(RectTransform* rect) {
    // Resizing done by the pass itself must not ask for another pass, so marks are ignored while
    // one runs.
    if (!rect || layoutRunning) return;
    rect->layoutNode().marks |= LayoutNode::kDirty;
    for (RectTransform* p = rect->parentRect(); p; p = p->parentRect()) {
        LayoutNode& n = p->layoutNode();
        // An ancestor that already leads to a change has passed this on to those above it, so the
        // walk can stop. Marking a second sibling ends at the shared parent.
        if (n.marks & LayoutNode::kChild) break;
        n.marks |= LayoutNode::kChild;
    }
}

void LayOutAll(RectTransform* root) {
    if (root && root->gameObject()->activeInHierarchy()) RunPass(root, true);
}

void LayOutMarked(RectTransform* root) {
    // With no marks on the root there is nothing changed beneath it, which makes a frame without
    // changes nearly free.
    if (root && root->layoutNode().marks && root->gameObject()->activeInHierarchy()) RunPass(root, false);
}

}  // namespace ui::detail

void LayoutRebuilder::ForceRebuildLayoutImmediate(RectTransform* rect) {
    if (!rect || !rect->gameObject()->activeInHierarchy()) return;
    RunPass(rect, true);
    // What lies above may read this subtree's new sizes: the frame's pass
    // picks it up from here.
    if (!ui::detail::layoutRunning) {
        ui::detail::BumpLayout();
        // Has to follow RunPass, which clears the marks of the nodes it visits. A call from inside
        // a pass skips this, as the mark would be ignored there.
        ui::detail::MarkLayoutDirty(rect);
    }
}

// Does no layout itself: the work waits until a later LayOutMarked reaches the marked path from
// its root.
void LayoutRebuilder::MarkLayoutForRebuild(RectTransform* rect) {
    ui::detail::BumpLayout();
    ui::detail::MarkLayoutDirty(rect);
}

}  // namespace engine
