/*
 * Moves a content rectangle inside a view and, on top of that, snaps it to pages. The scrolling
 * half measures both rectangles in the view's local space, turns pointer and wheel input into a
 * new anchored position, and finds gaps at the edges through one offset calculation. Its
 * LateUpdate springs or clamps the content back and reports changes. The paging half sits on the
 * same object and steers the same anchored position: drag events choose a page, GoToScreen sets a
 * target x, and its own LateUpdate glides there.
 */
#include "engine/ui/scroll_rect.h"

#include <algorithm>
#include <cmath>
#include <random>

#include "engine/core/engine.h"
#include "engine/ui/affine.h"
#include "engine/ui/selectable.h"
#include "engine/ui/ui_system.h"

namespace engine {

namespace {

float Get(Vector2 v, int axis) { return axis == 0 ? v.x : v.y; }
void Put(Vector2& v, int axis, float value) { (axis == 0 ? v.x : v.y) = value; }

// Visible stretch for a given overshoot: it grows ever more slowly and stays below viewSize. In a
// 400 wide view, 30 past the edge shows as about 15.8 and 400 as about 142.
float RubberDelta(float overStretching, float viewSize) {
    if (viewSize <= 0) return 0;
    float s = overStretching < 0 ? -1.0f : 1.0f;
    return (1 - 1 / ((std::fabs(overStretching) * 0.55f / viewSize) + 1)) * viewSize * s;
}

// Critically damped approach of `target`, as springs in UI usually move.
float SmoothDamp(float current, float target, float& velocity, float smoothTime, float dt) {
    smoothTime = std::max(0.0001f, smoothTime);
    float omega = 2 / smoothTime;
    float x = omega * dt;
    // Polynomial approximation of exp(-x). It stays between 0 and 1 for x >= 0, so a long frame
    // cannot make the step blow up.
    float e = 1 / (1 + x + 0.48f * x * x + 0.235f * x * x * x);
    float change = current - target;
    float temp = (velocity + omega * change) * dt;
    velocity = (velocity - omega * temp) * e;
    float out = target + (change + temp) * e;
    // True when the step crossed the target from either side; landing on it with zero velocity
    // prevents oscillation.
    if ((target - current > 0) == (out > target)) {
        out = target;
        velocity = 0;
    }
    return out;
}

bool LocalPoint(const RectTransform* rt, Vector2 screen, Vector2& out) {
    return RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, screen, out);
}

}  // namespace

// ---- ScrollRect ----

RectTransform* ScrollRect::viewRect() const {
    if (RectTransform* v = viewport()) return v;
    return rectTransform();
}

Rect ScrollRect::viewBounds() const { return viewRect()->rect(); }

// The content's bounding box in the view's local space, directly comparable with viewBounds.
// Without content, or when the view's matrix cannot be inverted, it equals the view, so no edge
// shows a gap.
Rect ScrollRect::contentBounds() const {
    RectTransform* c = content();
    Rect view = viewBounds();
    if (!c) return view;
    ui::detail::Affine2 inv;
    if (!ui::detail::WorldMatrix(viewRect()).Invert(inv)) return view;
    ui::detail::Affine2 m = inv * ui::detail::WorldMatrix(c);
    auto corners = c->localCorners();
    float x0 = 1e30f, y0 = 1e30f, x1 = -1e30f, y1 = -1e30f;
    for (auto& p : corners) {
        Vector2 q = m.Apply(p);
        x0 = std::min(x0, q.x);
        y0 = std::min(y0, q.y);
        x1 = std::max(x1, q.x);
        y1 = std::max(y1, q.y);
    }
    Vector2 size{x1 - x0, y1 - y0};
    Vector2 center{(x0 + x1) / 2, (y0 + y1) / 2};
    Vector2 pivot = c->pivot();
    // Content smaller than the view counts as view-sized, placed by its pivot.
    Vector2 excess = view.size() - size;
    // Content 200 wide with pivot.x 0 in a 400 wide view has an excess of 200: the centre moves
    // right by 100, so the left edge stays put while the box widens.
    if (excess.x > 0) {
        center.x -= excess.x * (pivot.x - 0.5f);
        size.x = view.width;
    }
    if (excess.y > 0) {
        center.y -= excess.y * (pivot.y - 0.5f);
        size.y = view.height;
    }
    return {center.x - size.x / 2, center.y - size.y / 2, size.x, size.y};
}

Vector2 ScrollRect::CalculateOffset(Vector2 delta) const {
    Vector2 offset;
    if (movementType == MovementType::Unrestricted || !content()) return offset;
    Rect view = viewBounds(), cont = contentBounds();
    Vector2 min = cont.min(), max = cont.max();
    if (horizontal) {
        min.x += delta.x;
        max.x += delta.x;
        float maxOffset = view.xMax() - max.x;
        float minOffset = view.xMin() - min.x;
        if (minOffset < -0.001f)
            offset.x = minOffset;
        else if (maxOffset > 0.001f)
            offset.x = maxOffset;
    }
    if (vertical) {
        min.y += delta.y;
        max.y += delta.y;
        float maxOffset = view.yMax() - max.y;
        float minOffset = view.yMin() - min.y;
        if (maxOffset > 0.001f)
            offset.y = maxOffset;
        else if (minOffset < -0.001f)
            offset.y = minOffset;
    }
    return offset;
}

// A disabled axis keeps its current value, so callers can pass a full position without checking
// the flags.
void ScrollRect::SetContentAnchoredPosition(Vector2 position) {
    RectTransform* c = content();
    if (!c) return;
    Vector2 cur = c->anchoredPosition();
    if (!horizontal) position.x = cur.x;
    if (!vertical) position.y = cur.y;
    if (position == cur) return;
    c->SetAnchoredPosition(position);
}

// 0 when the min edges meet, 1 when the max edges meet, and outside that range while
// overstretched. View 0..400 with content -150..850 gives 150 / 600 = 0.25.
float ScrollRect::NormalizedAxis(int axis) const {
    Rect view = viewBounds(), cont = contentBounds();
    float cs = Get(cont.size(), axis), vs = Get(view.size(), axis);
    float vmin = Get(view.min(), axis), cmin = Get(cont.min(), axis);
    if (cs <= vs + 0.0001f) return vmin > cmin ? 1.0f : 0.0f;
    return (vmin - cmin) / (cs - vs);
}

float ScrollRect::horizontalNormalizedPosition() const { return NormalizedAxis(0); }
float ScrollRect::verticalNormalizedPosition() const { return NormalizedAxis(1); }

// Inverse of NormalizedAxis: with 600 hidden, 0.25 puts the content's min edge 150 below the
// view's. The value is taken as given, so 1.5 moves the content past its end.
void ScrollRect::SetNormalizedAxis(float value, int axis) {
    RectTransform* c = content();
    if (!c) return;
    Rect view = viewBounds(), cont = contentBounds();
    float hidden = Get(cont.size(), axis) - Get(view.size(), axis);
    float contentMin = Get(view.min(), axis) - value * hidden;
    float delta = contentMin - Get(cont.min(), axis);
    if (std::fabs(delta) <= 0.01f) return;
    Vector2 ap = c->anchoredPosition();
    Put(ap, axis, Get(ap, axis) + delta);
    c->SetAnchoredPosition(ap);
    Put(velocity_, axis, 0);
}

void ScrollRect::SetHorizontalNormalizedPosition(float v) { SetNormalizedAxis(v, 0); }
void ScrollRect::SetVerticalNormalizedPosition(float v) { SetNormalizedAxis(v, 1); }
void ScrollRect::SetNormalizedPosition(Vector2 v) {
    SetNormalizedAxis(v.x, 0);
    SetNormalizedAxis(v.y, 1);
}

void ScrollRect::OnInitializePotentialDrag(PointerEventData&) { velocity_ = {}; }

void ScrollRect::OnBeginDrag(PointerEventData& eventData) {
    if (!IsActive() || !content()) return;
    // The flag is set only after both start points are known, so OnDrag ignores a gesture whose
    // start could not be mapped.
    if (!LocalPoint(viewRect(), eventData.position, pointerStartLocal_)) return;
    contentStartPosition_ = content()->anchoredPosition();
    dragging_ = true;
}

void ScrollRect::OnDrag(PointerEventData& eventData) {
    if (!dragging_ || !IsActive() || !content()) return;
    Vector2 local;
    if (!LocalPoint(viewRect(), eventData.position, local)) return;
    // Works from the start of the drag instead of adding up steps, so the rubber band's damping
    // does not accumulate.
    Vector2 position = contentStartPosition_ + (local - pointerStartLocal_);
    Vector2 offset = CalculateOffset(position - content()->anchoredPosition());
    position += offset;
    if (movementType == MovementType::Elastic) {
        Rect view = viewBounds();
        // `position` now lies on the edge and the offset points back inside, so subtracting puts
        // the content a damped distance outside again: an offset of -30 in a 400 view leaves it
        // about 15.8 past the edge.
        if (offset.x != 0) position.x -= RubberDelta(offset.x, view.width);
        if (offset.y != 0) position.y -= RubberDelta(offset.y, view.height);
    }
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnEndDrag(PointerEventData&) { dragging_ = false; }

void ScrollRect::OnScroll(PointerEventData& eventData) {
    if (!IsActive() || !content()) return;
    Vector2 delta = eventData.scrollDelta;
    delta.y *= -1;
    if (vertical && !horizontal) {
        // A one-axis scroller follows the stronger wheel axis: here a delta of (3, -1) becomes (0,
        // 3).
        if (std::fabs(delta.x) > std::fabs(delta.y)) delta.y = delta.x;
        delta.x = 0;
    }
    if (horizontal && !vertical) {
        if (std::fabs(delta.y) > std::fabs(delta.x)) delta.x = delta.y;
        delta.y = 0;
    }
    Vector2 position = content()->anchoredPosition() + delta * scrollSensitivity;
    if (movementType == MovementType::Clamped) position += CalculateOffset(position - content()->anchoredPosition());
    SetContentAnchoredPosition(position);
}

void ScrollRect::OnDisable() {
    UIBehaviour::OnDisable();
    // Ends a drag cut short by disabling; a leftover flag would keep LateUpdate from correcting
    // the position.
    dragging_ = false;
    velocity_ = {};
}

void ScrollRect::LateUpdate() {
    RectTransform* c = content();
    if (!c) return;
    const float dt = static_cast<float>(Time::unscaledDeltaTime());
    Vector2 offset = CalculateOffset({});
    // During a drag the pointer owns the position. Leftover velocity also enters this block, so
    // that it is cleared once the gap has closed.
    if (!dragging_ && (offset.x != 0 || offset.y != 0 || velocity_.x != 0 || velocity_.y != 0)) {
        Vector2 position = c->anchoredPosition();
        for (int axis = 0; axis < 2; ++axis) {
            float off = Get(offset, axis);
            if (movementType == MovementType::Elastic && off != 0) {
                float speed = Get(velocity_, axis);
                // The target is the edge itself. The offset is measured afresh each frame, so a
                // resize during the spring shifts the target with it.
                float p = SmoothDamp(Get(position, axis), Get(position, axis) + off, speed, elasticity, dt);
                if (std::fabs(speed) < 1) speed = 0;
                // Close enough: land exactly on the edge.
                if (std::fabs(p - (Get(position, axis) + off)) < 0.01f) {
                    p = Get(position, axis) + off;
                    speed = 0;
                }
                Put(position, axis, p);
                Put(velocity_, axis, speed);
            } else {
                Put(velocity_, axis, 0);
            }
        }
        // For Clamped the loop left `position` unchanged, so this closes the whole gap in one
        // frame.
        if (movementType == MovementType::Clamped) position += CalculateOffset(position - c->anchoredPosition());
        SetContentAnchoredPosition(position);
    }
    Rect view = viewBounds(), cont = contentBounds();
    Vector2 pos = c->anchoredPosition();
    // The first run only records the state. The values stored were read before the callback, so a
    // listener that moves the content causes another notification on the next frame.
    if (!havePrev_ || !(view == prevView_) || !(cont == prevContent_) || !(pos == prevPosition_)) {
        if (havePrev_) onValueChanged.Invoke(normalizedPosition());
        havePrev_ = true;
        prevView_ = view;
        prevContent_ = cont;
        prevPosition_ = pos;
    }
}

// ---- HorizontalScrollSnap ----

ScrollRect* HorizontalScrollSnap::scrollRect() const { return GetComponent<ScrollRect>(); }

// Page indices count only these children, so hiding one shifts the pages after it down by one.
std::vector<RectTransform*> HorizontalScrollSnap::Pages() const {
    std::vector<RectTransform*> out;
    ScrollRect* sr = scrollRect();
    if (!sr || !sr->content()) return out;
    for (GameObject* c : sr->content()->gameObject()->children())
        if (c->activeSelf() && !c->isDestroying())
            if (RectTransform* rt = GetRectTransform(c)) out.push_back(rt);
    return out;
}

int HorizontalScrollSnap::pageCount() const { return static_cast<int>(Pages().size()); }

// The anchored x at which the page sits centred in the view. With the content at -100 and the page
// centre 400 right of the view centre, that is -500. If the view cannot be inverted, the current x
// is returned, meaning no movement.
float HorizontalScrollSnap::PagePosition(int index) const {
    ScrollRect* sr = scrollRect();
    auto pages = Pages();
    if (!sr || !sr->content() || pages.empty()) return 0;
    index = std::clamp(index, 0, static_cast<int>(pages.size()) - 1);
    RectTransform* view = sr->viewRect();
    ui::detail::Affine2 inv;
    if (!ui::detail::WorldMatrix(view).Invert(inv)) return sr->content()->anchoredPosition().x;
    Vector2 pageCentre = (inv * ui::detail::WorldMatrix(pages[index])).Apply(pages[index]->rect().center());
    float viewCentre = view->rect().center().x;
    return sr->content()->anchoredPosition().x + (viewCentre - pageCentre.x);
}

int HorizontalScrollSnap::NearestPage() const {
    auto pages = Pages();
    ScrollRect* sr = scrollRect();
    if (pages.empty() || !sr || !sr->content()) return 0;
    float x = sr->content()->anchoredPosition().x;
    int best = 0;
    float bestDist = 1e30f;
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        float d = std::fabs(PagePosition(i) - x);
        // The strict comparison gives a tie to the lower index.
        if (d < bestDist) {
            bestDist = d;
            best = i;
        }
    }
    return best;
}

void HorizontalScrollSnap::SetCurrent(int page) {
    if (page == currentPage_) return;
    // Stored before the callback, so a listener that selects the same page again does not cause
    // another notification.
    currentPage_ = page;
    MarkDots();
    onPageChange.Invoke(page);
}

void HorizontalScrollSnap::MarkDots() {
    Transform* dots = pagination();
    if (!dots) return;
    int i = 0;
    for (GameObject* c : dots->gameObject()->children()) {
        if (c->isDestroying()) continue;
        if (Toggle* t = c->GetComponent<Toggle>()) t->SetIsOnWithoutNotify(i == currentPage_);
        // Children without a Toggle and inactive ones still use up an index; only those being
        // destroyed are skipped.
        ++i;
    }
}

void HorizontalScrollSnap::Init(bool randomStart) {
    initialised_ = true;
    int count = pageCount();
    // With no pages, count - 1 is -1; std::clamp requires an upper bound not below the lower one.
    int start = std::clamp(startingScreen, 0, std::max(0, count - 1));
    if (randomStart && count > 1) {
        static std::mt19937 rng{std::random_device{}()};
        start = std::uniform_int_distribution<int>(0, count - 1)(rng);
    }
    if (ScrollRect* sr = scrollRect()) sr->StopMovement();
    lerping_ = false;
    // No page matches -1, so the start page is reported even if it was current before. Without
    // pages GoToScreen returns early, and the check after it still reports page 0.
    currentPage_ = -1;
    GoToScreen(start, true);
    if (currentPage_ != start) SetCurrent(start);
    MarkDots();
}

void HorizontalScrollSnap::Start() {
    // An earlier Init call wins; running it again would discard the page chosen there.
    if (!initialised_) Init(false);
}

void HorizontalScrollSnap::GoToScreen(int index, bool instant) {
    ui::UpdateLayout();  // pages placed by a layout group this frame
    int count = pageCount();
    ScrollRect* sr = scrollRect();
    if (count == 0 || !sr || !sr->content()) return;
    index = std::clamp(index, 0, count - 1);
    target_ = PagePosition(index);
    if (instant) {
        Vector2 ap = sr->content()->anchoredPosition();
        sr->content()->SetAnchoredPosition({target_, ap.y});
        lerping_ = false;
    } else {
        lerping_ = true;
    }
    // The page is reported when the glide begins, not on arrival. Coming last lets a listener call
    // GoToScreen itself without its target being overwritten here.
    SetCurrent(index);
}

void HorizontalScrollSnap::NextScreen() {
    if (currentPage_ < pageCount() - 1) GoToScreen(currentPage_ + 1);
}

void HorizontalScrollSnap::PreviousScreen() {
    if (currentPage_ > 0) GoToScreen(currentPage_ - 1);
}

void HorizontalScrollSnap::OnBeginDrag(PointerEventData&) {
    lerping_ = false;
    ScrollRect* sr = scrollRect();
    dragStartX_ = sr && sr->content() ? sr->content()->anchoredPosition().x : 0;
    // Kept apart because OnDrag changes currentPage_ while the content moves.
    dragStartPage_ = currentPage_;
}

void HorizontalScrollSnap::OnDrag(PointerEventData&) {
    int nearest = NearestPage();
    if (nearest != currentPage_) SetCurrent(nearest);
}

void HorizontalScrollSnap::OnEndDrag(PointerEventData&) {
    ScrollRect* sr = scrollRect();
    if (!sr || !sr->content()) return;
    float moved = sr->content()->anchoredPosition().x - dragStartX_;
    int target = NearestPage();
    // Lets a short swipe turn the page. With a threshold of 100, moving -120 from page 2 while 2
    // is still nearest targets page 3; GoToScreen clamps a result beyond either end.
    if (useFastSwipe && std::fabs(moved) > fastSwipeThreshold && target == dragStartPage_)
        target = dragStartPage_ + (moved < 0 ? 1 : -1);  // content moved left: the next page
    GoToScreen(target);
}

void HorizontalScrollSnap::LateUpdate() {
    if (!lerping_) return;
    ScrollRect* sr = scrollRect();
    // A glide requested during a drag waits here instead of fighting the pointer.
    if (!sr || !sr->content() || sr->isDragging()) return;
    RectTransform* c = sr->content();
    Vector2 ap = c->anchoredPosition();
    // Share of the remaining distance to cover. A dt of 0.02 at speed 7.5 gives 0.15, so going
    // from 0 to -400 reaches -60, then -111. The cap at 1 prevents overshoot on long frames.
    float t = mathf::Clamp01(static_cast<float>(Time::unscaledDeltaTime()) * transitionSpeed);
    float x = ap.x + (target_ - ap.x) * t;
    // Fractional steps alone only creep closer, so the last half unit is jumped to end the glide.
    if (std::fabs(target_ - x) < 0.5f) {
        x = target_;
        lerping_ = false;
    }
    c->SetAnchoredPosition({x, ap.y});
}

}  // namespace engine
