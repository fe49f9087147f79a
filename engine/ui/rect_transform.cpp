/*
 * Turns the stored anchors, pivot, size delta and anchored position into sizes, local positions
 * and corners, and converts edits back into those stored values. Sizes are worked out on demand up
 * the chain of parent rects, ending at a root canvas that takes its size from the screen, and stay
 * cached until the layout version moves. Edits that affect a size or pivot store the value first
 * and then mark the node and its parent for layout. The record of UI components per node and the
 * search for the root canvas are cached too, the latter against a separate component version.
 */
#include "engine/ui/rect_transform.h"

#include <algorithm>
#include <typeinfo>

#include "engine/ui/affine.h"
#include "engine/ui/canvas.h"
#include "engine/ui/graphic.h"
#include "engine/ui/layout.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_node.h"

namespace engine {

namespace ui::detail {

// Null counts as unusable, so callers can pass a slot that was never filled.
bool NodeComponents::Usable(const Component* c) const { return c && c->enabled() && !c->isDestroying(); }
Canvas* NodeComponents::enabledCanvas() const { return Usable(canvas) ? canvas : nullptr; }
CanvasGroup* NodeComponents::enabledGroup() const { return Usable(group) ? group : nullptr; }
// One usable ignorer that says yes is enough; disabled ones have no vote.
bool NodeComponents::ignoresLayout() const {
    for (auto& [c, i] : ignorers)
        if (Usable(c) && i->ignoreLayout()) return true;
    return false;
}

const NodeComponents* NodeOf(const GameObject* go) {
    RectTransform* rt = GetRectTransform(go);
    return rt ? &rt->nodeComponents() : nullptr;
}
}  // namespace ui::detail

using ui::detail::BumpLayout;

namespace {
// Exact comparison without tolerance, so even a tiny size change reaches layout.
bool Differs(Vector2 a, Vector2 b) { return a.x != b.x || a.y != b.y; }
}  // namespace

// A change to this rect's size or placement rule: the node and the group
// that places it (which reads sizes and pivots) are laid out again.
void RectTransform::LayoutChanged() {
    // A size depends on its ancestors, so the shared version is moved and ComputedSize recomputes
    // everywhere instead of only here.
    BumpLayout();
    Touch();
    ui::detail::MarkLayoutDirty(this);
    ui::detail::MarkLayoutDirty(parentRect());
}

RectTransform::RectTransform() { ui::detail::BumpComponents(); }
RectTransform::~RectTransform() { ui::detail::BumpComponents(); }

// Refills the cached record in place. Disabled components are recorded as well, because the
// enabled test happens on reading, as in enabledCanvas().
const ui::detail::NodeComponents& RectTransform::RebuildNode() const {
    if (!node_) node_ = std::make_unique<ui::detail::NodeComponents>();
    auto& n = *node_;
    n = {};
    nodeStale_ = false;
    for (const auto& owned : gameObject()->components()) {
        Component* c = owned.get();
        // Only UI components are cached: their construction and destruction
        // bump the version, whether or not they ever woke up.
        if (c->isDestroying() || !dynamic_cast<UIBehaviour*>(c)) continue;
        // Each single slot keeps the first match in component order; later components of that kind
        // are passed over.
        if (!n.canvas)
            if (auto* x = dynamic_cast<Canvas*>(c)) n.canvas = x;
        if (!n.group)
            if (auto* x = dynamic_cast<CanvasGroup*>(c)) n.group = x;
        if (!n.graphic)
            if (auto* x = dynamic_cast<Graphic*>(c)) n.graphic = x;
        if (!n.mask)
            if (auto* x = dynamic_cast<Mask*>(c)) n.mask = x;
        if (!n.rectMask)
            if (auto* x = dynamic_cast<RectMask2D*>(c)) n.rectMask = x;
        if (!n.raycaster)
            if (auto* x = dynamic_cast<GraphicRaycaster*>(c)) n.raycaster = x;
        // These tests are not exclusive: a LayoutGroup lands in the elements, signatures and
        // controllers lists. The component is stored beside its interface because the interface
        // alone cannot tell whether it is enabled.
        if (auto* x = dynamic_cast<ILayoutElement*>(c)) n.layoutElements.emplace_back(c, x);
        if (auto* x = dynamic_cast<ILayoutIgnorer*>(c)) n.ignorers.emplace_back(c, x);
        if (auto* x = dynamic_cast<ui::detail::ILayoutSignature*>(c)) n.signatures.emplace_back(c, x);
        if (auto* x = dynamic_cast<ILayoutController*>(c)) {
            n.layoutControllers.emplace_back(c, x);
            if (dynamic_cast<ILayoutGroup*>(c)) n.hasLayoutGroup = true;
        }
    }
    // Keep self controllers ahead of groups in the order they were added.
    std::stable_partition(n.layoutControllers.begin(), n.layoutControllers.end(),
                          [](auto& p) { return dynamic_cast<ILayoutSelfController*>(p.first) != nullptr; });
    return n;
}

// Gives this object's canvas only if no ancestor has an enabled one. With canvases on A and on its
// child B, A is driven by the screen while B gets null and is sized like an ordinary rect. Null is
// cached too, so whatever could change the answer must move the component version.
Canvas* RectTransform::drivingCanvas() const {
    if (drivingVersion_ == ui::detail::ComponentVersion()) return driving_;
    drivingVersion_ = ui::detail::ComponentVersion();
    driving_ = nodeComponents().enabledCanvas();
    if (driving_)
        for (GameObject* p = gameObject()->parent(); p; p = p->parent()) {
            // Ancestors without a rect transform are stepped over, so a plain object in between
            // does not hide a canvas higher up.
            auto* node = ui::detail::NodeOf(p);
            if (node && node->enabledCanvas()) {
                driving_ = nullptr;
                break;
            }
        }
    return driving_;
}

// Looks at the direct parent only; a plain object there gives null even if a rect lies above it.
RectTransform* RectTransform::parentRect() const {
    GameObject* p = gameObject()->parent();
    return p ? GetRectTransform(p) : nullptr;
}

// Const because the size and position getters call it. It writes only on a difference, so repeated
// reads leave the transform alone.
void RectTransform::SyncRootCanvasScale(Canvas* canvas) const {
    float s = canvas->scaleFactor();
    Vector3 cur = localScale();
    if (cur.x != s || cur.y != s) const_cast<RectTransform*>(this)->SetLocalScale({s, s, 1});
}

// Size is the parent's size times the anchor span, plus sizeDelta_. A 1920x1080 screen at scale 2
// makes a 960x540 root; a child anchored 0 to 1 with a size delta of -20 is then 940 wide, while
// with both anchors at 0.5 the span is 0 and the size delta is the whole size.
Vector2 RectTransform::ComputedSize() const {
    if (sizeVersion_ == ui::detail::LayoutVersion()) return cachedSize_;
    Vector2 size;
    if (Canvas* c = drivingCanvas()) {
        float s = c->scaleFactor();
        if (s <= 0) s = 1;
        size = {Screen::width() / s, Screen::height() / s};
        SyncRootCanvasScale(c);
    } else {
        Vector2 parentSize;
        if (RectTransform* p = parentRect()) parentSize = p->ComputedSize();
        size = {parentSize.x * (anchorMax_.x - anchorMin_.x) + sizeDelta_.x,
                parentSize.y * (anchorMax_.y - anchorMin_.y) + sizeDelta_.y};
    }
    cachedSize_ = size;
    // Read after the work, so that if syncing the scale moved the version, the entry just stored
    // still matches.
    sizeVersion_ = ui::detail::LayoutVersion();
    return size;
}

// The rect is relative to the pivot: size 100x40 with pivot (0, 1) gives x 0 and y -40. A root
// canvas uses its centre whatever pivot_ holds, to agree with localPosition(), which puts it at
// mid-screen.
Rect RectTransform::rect() const {
    Vector2 size = ComputedSize();
    Vector2 pv = drivingCanvas() ? Vector2{0.5f, 0.5f} : pivot_;
    return {-pv.x * size.x, -pv.y * size.y, size.x, size.y};
}

// Finds the point in the parent's space from which anchoredPosition_ is measured, by blending the
// two anchors by the pivot. For a parent 200 wide with a centred pivot, anchors 0 to 1 and pivot
// 0.25 give -100 + 200 * 0.25 = -50.
Vector2 RectTransform::AnchorReference() const {
    RectTransform* p = parentRect();
    if (!p) return {};
    Rect pr = p->rect();
    return {pr.x + pr.width * (anchorMin_.x + (anchorMax_.x - anchorMin_.x) * pivot_.x),
            pr.y + pr.height * (anchorMin_.y + (anchorMax_.y - anchorMin_.y) * pivot_.y)};
}

Vector3 RectTransform::localPosition() const {
    if (Canvas* c = drivingCanvas()) {
        SyncRootCanvasScale(c);
        return {Screen::width() * 0.5f, Screen::height() * 0.5f, z_};
    }
    Vector2 ref = AnchorReference();
    return {ref.x + anchoredPosition_.x, ref.y + anchoredPosition_.y, z_};
}

// Inverse of localPosition(). Only the offset from the anchors is kept, so a later change of the
// parent's size moves the local position again.
void RectTransform::SetLocalPosition(Vector3 p) {
    Touch();
    z_ = p.z;
    if (drivingCanvas()) return;  // a root canvas stays on the screen
    Vector2 ref = AnchorReference();
    anchoredPosition_ = {p.x - ref.x, p.y - ref.y};
}

void RectTransform::SetAnchorMin(Vector2 v) {
    if (!Differs(v, anchorMin_)) return;
    anchorMin_ = v;
    LayoutChanged();
}
void RectTransform::SetAnchorMax(Vector2 v) {
    if (!Differs(v, anchorMax_)) return;
    anchorMax_ = v;
    LayoutChanged();
}
// sizeDelta_ is left as it is, so the rect itself changes size: under a parent 200 wide, a size
// delta of 50 means 50 with both anchors at 0.5 but 250 with anchors 0 to 1.
void RectTransform::SetAnchors(Vector2 min, Vector2 max) {
    SetAnchorMin(min);
    SetAnchorMax(max);
}
void RectTransform::SetPivot(Vector2 v) {
    if (!Differs(v, pivot_)) return;
    pivot_ = v;
    LayoutChanged();
}
// Moving a rect alters no size, so Touch() is enough and no layout is marked.
void RectTransform::SetAnchoredPosition(Vector2 v) {
    if (v != anchoredPosition_) Touch();
    anchoredPosition_ = v;
}
void RectTransform::SetAnchoredPosition3D(Vector3 v) {
    if (v != anchoredPosition3D()) Touch();
    anchoredPosition_ = {v.x, v.y};
    z_ = v.z;
}
void RectTransform::SetSizeDelta(Vector2 v) {
    if (!Differs(v, sizeDelta_)) return;
    sizeDelta_ = v;
    LayoutChanged();
}

// Offset of the lower-left corner from the lower-left anchor; the parent's size cancels out, so it
// is not needed.
Vector2 RectTransform::offsetMin() const { return anchoredPosition_ - Vector2::Scale(sizeDelta_, pivot_); }
Vector2 RectTransform::offsetMax() const {
    return anchoredPosition_ + Vector2::Scale(sizeDelta_, Vector2::one() - pivot_);
}
// Moves the lower-left corner and keeps offsetMax() fixed. With position 0, size delta 100 and
// pivot 0.5, going from -50 to -30 gives offset 20, size delta 80 and position 10, and offsetMax()
// stays 50. The offset must be taken before the size delta changes, as offsetMin() reads it.
void RectTransform::SetOffsetMin(Vector2 v) {
    Vector2 offset = v - offsetMin();
    SetSizeDelta(sizeDelta_ - offset);
    SetAnchoredPosition(anchoredPosition_ + Vector2::Scale(offset, Vector2::one() - pivot_));
}
// The mirror case: the position shifts by the pivot's share of the offset, which holds offsetMin()
// still.
void RectTransform::SetOffsetMax(Vector2 v) {
    Vector2 offset = v - offsetMax();
    SetSizeDelta(sizeDelta_ + offset);
    SetAnchoredPosition(anchoredPosition_ + Vector2::Scale(offset, pivot_));
}

// Solves the size formula for sizeDelta_: with a parent 200 wide and anchors 0 to 0.5, a size of
// 150 needs a size delta of 50. With stretched anchors the result holds only until the parent's
// size changes.
void RectTransform::SetSizeWithCurrentAnchors(Axis axis, float size) {
    Vector2 parentSize;
    if (RectTransform* p = parentRect()) parentSize = p->ComputedSize();
    Vector2 sd = sizeDelta_;
    if (axis == Axis::Horizontal)
        sd.x = size - parentSize.x * (anchorMax_.x - anchorMin_.x);
    else
        sd.y = size - parentSize.y * (anchorMax_.y - anchorMin_.y);
    SetSizeDelta(sd);
}

void RectTransform::SetInsetAndSizeFromParentEdge(Edge edge, float inset, float size) {
    int axis = (edge == Edge::Top || edge == Edge::Bottom) ? 1 : 0;
    bool end = edge == Edge::Top || edge == Edge::Right;
    float anchor = end ? 1.0f : 0.0f;
    Vector2 amin = anchorMin_, amax = anchorMax_, sd = sizeDelta_, ap = anchoredPosition_;
    float pv = axis == 0 ? pivot_.x : pivot_.y;
    // Both anchors collapse onto the chosen edge, so the size delta equals the size and the
    // position runs from that edge to the pivot. Right edge, inset 10, size 100, pivot 0.5 gives
    // -10 - 50 = -60, which puts the rect's right side at -10. The other axis keeps its values.
    float pos = end ? -inset - size * (1 - pv) : inset + size * pv;
    if (axis == 0) {
        amin.x = amax.x = anchor;
        sd.x = size;
        ap.x = pos;
    } else {
        amin.y = amax.y = anchor;
        sd.y = size;
        ap.y = pos;
    }
    SetAnchors(amin, amax);
    SetSizeDelta(sd);
    SetAnchoredPosition(ap);
}

// Order is lower left, upper left, upper right, lower right; worldCorners() keeps it.
std::array<Vector3, 4> RectTransform::localCorners() const {
    Rect r = rect();
    return {Vector3{r.xMin(), r.yMin(), 0}, Vector3{r.xMin(), r.yMax(), 0}, Vector3{r.xMax(), r.yMax(), 0},
            Vector3{r.xMax(), r.yMin(), 0}};
}

std::array<Vector3, 4> RectTransform::worldCorners() const {
    auto local = localCorners();
    auto m = ui::detail::WorldMatrix(this);
    std::array<Vector3, 4> out;
    for (int i = 0; i < 4; ++i) out[i] = m.Apply(local[i]);
    return out;
}

// The array size in the parameter is not enforced, so the caller must supply room for four
// corners.
void RectTransform::GetLocalCorners(Vector3 out[4]) const {
    auto c = localCorners();
    for (int i = 0; i < 4; ++i) out[i] = c[i];
}
void RectTransform::GetWorldCorners(Vector3 out[4]) const {
    auto c = worldCorners();
    for (int i = 0; i < 4; ++i) out[i] = c[i];
}

// Axis-aligned bounds of the four corners, so a rotated rect reports more than its own area: a
// 100x100 square turned by 45 degrees is about 141 wide.
Rect RectTransform::worldRect() const {
    auto c = worldCorners();
    float x0 = c[0].x, x1 = c[0].x, y0 = c[0].y, y1 = c[0].y;
    for (auto& p : c) {
        x0 = std::min(x0, p.x);
        x1 = std::max(x1, p.x);
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    return {x0, y0, x1 - x0, y1 - y0};
}

void RectTransform::CopyLayoutFrom(const RectTransform& o) {
    SetAnchors(o.anchorMin_, o.anchorMax_);
    SetPivot(o.pivot_);
    SetSizeDelta(o.sizeDelta_);
    SetAnchoredPosition3D(o.anchoredPosition3D());
}

// A node that moved, left, came or went changes the group that places it;
// its own subtree follows through the size it is given. A change to a
// node's components changes its own layout too. What changed inside a
// subtree while it was inactive marked its nodes then (the settings of
// layout components mark theirs when they are enabled again).
void RectTransform::OnParentChanged() {
    // A new parent can put this rect under a canvas or take it out of one, so cached
    // drivingCanvas() answers have to be dropped.
    ui::detail::BumpComponents();
    ui::detail::MarkLayoutDirty(parentRect());
}

void RectTransform::OnTreeChange(TreeChange change) {
    BumpLayout();
    if (change == TreeChange::Components) {
        // Only flags the component record as out of date; the refill is not done here.
        nodeStale_ = true;
        ui::detail::MarkLayoutDirty(this);
    }
    ui::detail::MarkLayoutDirty(parentRect());
}

// A plain transform has no anchors to copy, so its local position is converted against the anchors
// this rect already has.
void RectTransform::CopyFrom(const Transform& other) {
    Transform::CopyFrom(other);
    if (auto* r = dynamic_cast<const RectTransform*>(&other))
        CopyLayoutFrom(*r);
    else
        SetLocalPosition(other.localPosition());
    ui::detail::BumpComponents();
}

RectTransform* EnsureRectTransform(GameObject* go) {
    if (!go) return nullptr;
    if (auto* rt = GetRectTransform(go)) return rt;
    return go->AddComponent<RectTransform>();
}

GameObject* CreateUiObject(std::string name, GameObject* parent) {
    GameObject* go = GameObject::Create(std::move(name), parent);
    // A new UI object sits on its anchors; converting its plain transform
    // would place it at the parent's pivot instead.
    EnsureRectTransform(go)->SetAnchoredPosition3D({0, 0, 0});
    return go;
}

// ---- RectTransformUtility ----

bool RectTransformUtility::ScreenPointToLocalPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              Vector2& localPoint) {
    if (!rect) return false;
    ui::detail::Affine2 inv;
    // The matrix has no inverse when, for example, a scale is zero; localPoint is then left
    // untouched.
    if (!ui::detail::WorldMatrix(rect).Invert(inv)) return false;
    localPoint = inv.Apply(screenPoint);
    return true;
}

// The result is not limited to the rect's area; the rect supplies only the z.
bool RectTransformUtility::ScreenPointToWorldPointInRectangle(const RectTransform* rect, Vector2 screenPoint,
                                                              Vector3& worldPoint) {
    if (!rect) return false;
    // Overlay canvases lie in the screen plane: the world point is the screen point.
    worldPoint = {screenPoint.x, screenPoint.y, rect->position().z};
    return true;
}

// Tests in the rect's own space, so rotation and scale are accounted for. All edges are inclusive,
// so a point on the border shared by two adjoining rects is inside both.
bool RectTransformUtility::RectangleContainsScreenPoint(const RectTransform* rect, Vector2 screenPoint) {
    Vector2 local;
    if (!ScreenPointToLocalPointInRectangle(rect, screenPoint, local)) return false;
    Rect r = rect->rect();
    return local.x >= r.xMin() && local.x <= r.xMax() && local.y >= r.yMin() && local.y <= r.yMax();
}

Vector2 RectTransformUtility::WorldToScreenPoint(Vector3 worldPoint) { return {worldPoint.x, worldPoint.y}; }

}  // namespace engine
