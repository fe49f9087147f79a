#pragma once
// ScrollRect: a viewport showing part of a larger content rect that the
// player drags. No inertia: the content follows the finger and stops when
// it is released. Clamped keeps the content covering the viewport; Elastic
// lets it stretch past the edges while dragged and springs back after
// release (unscaled time); Unrestricted does neither.
//
// normalizedPosition: (0, 0) shows the content's bottom-left, (1, 1) its
// top-right; vertical 1 is the top.
//
// HorizontalScrollSnap: put it beside a horizontal ScrollRect whose content
// children are the pages (one viewport wide each, laid out left to right).
// A release snaps to the nearest page (a quick drag of more than
// fastSwipeThreshold moves one page), NextScreen / PreviousScreen /
// GoToScreen move by code, and the toggles under `pagination` mark the
// current page.
#include "engine/ui/event_data.h"
#include "engine/ui/ui_behaviour.h"
#include "engine/ui/ui_event.h"

namespace engine {

class ScrollRect : public UIBehaviour,
                   public IInitializePotentialDragHandler,
                   public IBeginDragHandler,
                   public IDragHandler,
                   public IEndDragHandler,
                   public IScrollHandler {
public:
    enum class MovementType { Unrestricted, Elastic, Clamped };
    using ScrollRectEvent = UiEvent<Vector2>;

    bool horizontal = true;
    bool vertical = true;
    MovementType movementType = MovementType::Elastic;
    float elasticity = 0.1f;
    // Wheel steps to local units.
    float scrollSensitivity = 1;
    // Fires when the content moved or the bounds changed, with normalizedPosition.
    ScrollRectEvent onValueChanged;

    RectTransform* content() const { return content_.get(); }
    void SetContent(RectTransform* r) { content_ = Ref<RectTransform>(r); }
    // The visible area; the ScrollRect's own rect when none is set.
    RectTransform* viewport() const { return viewport_.get(); }
    void SetViewport(RectTransform* r) { viewport_ = Ref<RectTransform>(r); }
    RectTransform* viewRect() const;

    Vector2 normalizedPosition() const { return {horizontalNormalizedPosition(), verticalNormalizedPosition()}; }
    void SetNormalizedPosition(Vector2 v);
    float horizontalNormalizedPosition() const;
    void SetHorizontalNormalizedPosition(float v);
    float verticalNormalizedPosition() const;
    void SetVerticalNormalizedPosition(float v);

    Vector2 velocity() const { return velocity_; }
    void StopMovement() { velocity_ = {}; }
    bool isDragging() const { return dragging_; }

    // The content's and the viewport's bounds in the viewport's local space
    // (content smaller than the view is grown to it around its pivot).
    Rect viewBounds() const;
    Rect contentBounds() const;

    void OnInitializePotentialDrag(PointerEventData& eventData) override;
    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void OnScroll(PointerEventData& eventData) override;
    void LateUpdate() override;
    void OnDisable() override;

private:
    Vector2 CalculateOffset(Vector2 delta) const;
    void SetContentAnchoredPosition(Vector2 position);
    void SetNormalizedAxis(float value, int axis);
    float NormalizedAxis(int axis) const;

    Ref<RectTransform> content_, viewport_;
    bool dragging_ = false;
    Vector2 pointerStartLocal_;
    Vector2 contentStartPosition_;
    Vector2 velocity_;
    bool havePrev_ = false;
    Rect prevView_, prevContent_;
    Vector2 prevPosition_;
};

class HorizontalScrollSnap : public UIBehaviour, public IBeginDragHandler, public IEndDragHandler, public IDragHandler {
public:
    int startingScreen = 0;
    // Fraction of the remaining distance covered per second of unscaled time, roughly.
    float transitionSpeed = 7.5f;
    bool useFastSwipe = true;
    float fastSwipeThreshold = 100;
    // Fires with the new page index when the current page changes.
    UiEvent<int> onPageChange;

    // Toggles under this transform are the page dots, one per page.
    Transform* pagination() const { return pagination_.get(); }
    void SetPagination(Transform* t) { pagination_ = Ref<Transform>(t); }
    ScrollRect* scrollRect() const;

    // Back to startingScreen (a random page when randomStart), marks the dots.
    void Init(bool randomStart = false);
    void NextScreen();
    void PreviousScreen();
    // Moves to a page; instant jumps without the slide.
    void GoToScreen(int index, bool instant = false);
    int currentPage() const { return currentPage_; }
    int pageCount() const;
    bool isMoving() const { return lerping_; }
    // The content position that centres page `index` in the viewport.
    float PagePosition(int index) const;

    void OnBeginDrag(PointerEventData& eventData) override;
    void OnDrag(PointerEventData& eventData) override;
    void OnEndDrag(PointerEventData& eventData) override;
    void Start() override;
    void LateUpdate() override;

private:
    std::vector<RectTransform*> Pages() const;
    int NearestPage() const;
    void SetCurrent(int page);
    void MarkDots();

    Ref<Transform> pagination_;
    int currentPage_ = 0;
    bool lerping_ = false;
    float target_ = 0;
    float dragStartX_ = 0;
    int dragStartPage_ = 0;
    bool initialised_ = false;
};

}  // namespace engine
