#pragma once
// The UI tree as the renderer and the input router see it: the layout pass,
// draw-order traversal, effective alpha, mask clipping and hit-testing.
//
// Draw order: root canvases (and nested canvases with overrideSorting) by
// sortingOrder, ties in hierarchy order (active scene first); inside a
// canvas depth first in hierarchy order, a parent before its children and
// later siblings on top. Inactive objects and their subtrees are skipped;
// a disabled graphic is skipped but its children are drawn.
#include <functional>
#include <vector>

#include "engine/core/math.h"
#include "engine/ui/event_data.h"

namespace engine {

class Canvas;
class Graphic;
class RectTransform;

namespace ui {

struct DrawItem {
    Graphic* graphic = nullptr;  // an Image, RawImage or Text (dynamic_cast to tell)
    RectTransform* rect = nullptr;
    Canvas* canvas = nullptr;  // the root or sorting canvas it draws with
    // World corners = screen pixels, origin bottom-left: bottom-left,
    // top-left, top-right, bottom-right.
    Vector3 corners[4];
    Rect screenRect;  // axis-aligned bounds of the corners
    float pixelScale = 1;  // screen pixels per local unit (font sizes, borders)
    float alpha = 1;  // product of the CanvasGroup alphas above
    Color color;  // graphic->EffectiveColor() with alpha * this->alpha
    bool clipped = false;  // inside a Mask / RectMask2D
    Rect clipRect;  // screen pixels, when clipped
    int depth = 0;  // position in draw order
};

// Runs a layout pass when anything changed since the last one (property
// changes, objects activated, added, removed or reordered); cheap otherwise.
// Runs automatically in the Late phase of each frame, before hit-testing,
// and should be called by the renderer before it draws.
void UpdateLayout();

// Visits every visible graphic in draw order (layout brought up to date first).
void ForEachDrawable(const std::function<void(const DrawItem&)>& visit);
// The same for a visitor that culls: it returns false for an item it leaves
// out for where the item is (its corners, clip, screen or text layout), and
// while nothing moves, resizes, reorders or clips differently, later visits
// skip that item without walking the tree (colours are read again). There
// is one such visitor per runtime (the frame's draw list).
void ForEachDrawableCulled(const std::function<bool(const DrawItem&)>& visit);

// Root and sorting canvases in draw order.
std::vector<Canvas*> CanvasesInDrawOrder();

// Product of the CanvasGroup alphas from `go` upwards (stopping after a
// group with ignoreParentGroups).
float EffectiveAlpha(const GameObject* go);
// Whether every CanvasGroup above lets taps through to `go` (blocksRaycasts).
bool GroupsAllowRaycasts(const GameObject* go);
// Whether every CanvasGroup above is interactable.
bool GroupsInteractable(const GameObject* go);
// The intersection of the Mask / RectMask2D rects above `go` (not its own),
// in screen pixels; false when nothing clips it.
bool ClipRectOf(const GameObject* go, Rect& clip);

// Every raycast target under the screen point, top-most first. Respects
// active objects, enabled canvases and graphics, raycastTarget, CanvasGroup
// blocksRaycasts, masks and disabled GraphicRaycasters.
std::vector<RaycastResult> RaycastAll(Vector2 screenPoint);
// The top-most one (invalid result when none).
RaycastResult Raycast(Vector2 screenPoint);

}  // namespace ui
}  // namespace engine
