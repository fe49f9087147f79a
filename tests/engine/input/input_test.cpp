/*
 * Drives the UI and the polling API with injected input and checks who receives it. Inject queues
 * pointer, key and text events, and h.Step() runs a frame that delivers them, first to last.
 * Routed events reach the top-most hit object, or a parent that handles them, while Input shows
 * the same events as per-frame state. Screen positions are in pixels with y growing upwards, which
 * the expected rectangles below depend on. Button clicks land in one shared list that the tests
 * take and compare as a sequence.
 */
#include <string>
#include <vector>

#include "engine/input/input.h"
#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;
using engine::input::Inject;

namespace {

// Clicks from different buttons go into one list, so a test can tap several points and then
// compare both who was hit and in what order. A tap that reaches no button leaves no entry, which
// is why some expected lists are shorter than the number of taps.
class InputTest : public UiTest {
protected:
    // A button with an image covering the given screen rect, logging its clicks.
    Button* MakeButton(GameObject* parent, const std::string& name, Rect r) {
        GameObject* go = Node(parent, name, At(r.x, r.y, r.width, r.height));
        // The image is what a tap hits; the button only reacts to it. Without it there would be
        // nothing to catch the pointer.
        go->AddComponent<Image>();
        auto* b = go->AddComponent<Button>();
        // The name is captured by value because the listener runs long after this call has
        // returned.
        b->onClick.AddListener([this, name] { clicks.push_back(name); }, "On" + name);
        return b;
    }
    void TapAndStep(Vector2 p) {
        // Tap queues a press and a release. One frame is enough for the click, even though polling
        // shows the release a frame later (see TouchPhasesAcrossFrames).
        Inject::Tap(p);
        h.Step();
    }
    // Empties the list while returning it, so the next Take holds only the clicks made since this
    // one.
    std::vector<std::string> Take() { return std::exchange(clicks, {}); }
    std::vector<std::string> clicks;
};

using Names = std::vector<std::string>;

// ---- hit-testing ----

TEST_F(InputTest, TapReachesTheTopMostTarget) {
    MakeButton(canvasObject, "Under", {100, 100, 300, 300});
    MakeButton(canvasObject, "Over", {200, 200, 300, 300});  // later sibling: on top
    // The squares span 100..400 and 200..500. Point 250 lies in both and goes to the later
    // sibling, 150 lies only in Under, and 450 only in Over.
    TapAndStep({250, 250});
    TapAndStep({150, 150});
    TapAndStep({450, 450});
    TapAndStep({900, 900});  // nothing there
    EXPECT_EQ(Take(), (Names{"Over", "Under", "Over"}));
}

TEST_F(InputTest, SortingOrderBeatsHierarchy) {
    MakeButton(canvasObject, "Main", {0, 0, 500, 500});
    GameObject* popupCanvas = CreateUiObject("PopupCanvas");
    popupCanvas->AddComponent<Canvas>()->SetSortingOrder(999);
    MakeButton(popupCanvas, "Popup", {0, 0, 500, 500});
    // Created later but sorted below.
    GameObject* backCanvas = CreateUiObject("BackCanvas");
    backCanvas->AddComponent<Canvas>()->SetSortingOrder(-5);
    MakeButton(backCanvas, "Back", {0, 0, 800, 800});
    // Point 100 lies in the buttons of all three canvases and goes to sorting order 999. Point 700
    // is outside the two 500 squares, so only Back, 800 wide at order -5, is left to take it.
    TapAndStep({100, 100});
    TapAndStep({700, 700});
    EXPECT_EQ(Take(), (Names{"Popup", "Back"}));

    // A nested canvas that overrides sorting lifts its subtree above the popup.
    GameObject* lifted = Node(canvasObject, "Lifted", At(0, 0, 500, 500));
    auto* lc = lifted->AddComponent<Canvas>();
    lc->SetOverrideSorting(true);
    lc->SetSortingOrder(1000);
    MakeButton(lifted, "Toast", {0, 0, 50, 50});
    // Point 10 is inside the 50 px toast at order 1000. Point 100 is inside Lifted but outside the
    // toast, and Lifted has no graphic of its own, so the tap falls through to the popup at 999.
    TapAndStep({10, 10});
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Toast", "Popup"}));
}

TEST_F(InputTest, ChildImageTapsItsParentButton) {
    Button* b = MakeButton(canvasObject, "Join", {0, 0, 400, 100});
    GameObject* icon = Node(b->gameObject(), "Icon", At(10, 10, 50, 50));
    icon->AddComponent<Image>();
    auto* label = Node(b->gameObject(), "Label", At(0, 0, 400, 100))->AddComponent<Text>();
    label->SetText("JOIN");
    // Point (20, 20) hits the icon, which spans 10..60, and (300, 50) hits only the label over the
    // button. Neither child handles clicks, so the click goes up to the parent button both times.
    TapAndStep({20, 20});
    TapAndStep({300, 50});
    EXPECT_EQ(Take(), (Names{"Join", "Join"}));
}

TEST_F(InputTest, RaycastTargetOffLetsTapsThrough) {
    MakeButton(canvasObject, "Below", {0, 0, 400, 400});
    GameObject* chip = Node(canvasObject, "ComingSoon", At(0, 0, 400, 400));
    // An image without any click handler still stops the tap as long as it is a raycast target;
    // the tap does not look for a handler further down the stack.
    auto* img = chip->AddComponent<Image>();
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), Names{});  // the chip swallows it
    img->raycastTarget = false;
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Below"}));
}

TEST_F(InputTest, CanvasGroupBlocksAndDisables) {
    MakeButton(canvasObject, "Below", {0, 0, 400, 400});
    GameObject* dialog = Node(canvasObject, "Dialog", At(0, 0, 400, 400));
    auto* group = dialog->AddComponent<CanvasGroup>();
    MakeButton(dialog, "Ok", {0, 0, 400, 400});

    TapAndStep({100, 100});
    group->interactable = false;  // still catches the tap, does nothing
    TapAndStep({100, 100});
    group->blocksRaycasts = false;  // invisible to taps: the one below gets it
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Ok", "Below"}));

    // A nested group that ignores its parents decides for itself.
    group->blocksRaycasts = true;
    group->interactable = false;
    // Child 0 is the Ok button, so the new group sits on the button itself. The dialog's group
    // still has interactable off, and the click gets through only because the inner group ignores
    // it.
    auto* inner = dialog->transform()->GetChild(0)->gameObject()->AddComponent<CanvasGroup>();
    inner->ignoreParentGroups = true;
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Ok"}));
}

TEST_F(InputTest, NonInteractableButtonSwallowsTheTap) {
    MakeButton(canvasObject, "Below", {0, 0, 400, 400});
    Button* top = MakeButton(canvasObject, "Top", {0, 0, 400, 400});
    top->SetInteractable(false);
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), Names{});
    top->SetInteractable(true);
    top->SetEnabled(false);  // a disabled button's image still catches the tap
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), Names{});
}

TEST_F(InputTest, HiddenParentHidesItsChildrenFromTaps) {
    MakeButton(canvasObject, "Below", {0, 0, 400, 400});
    GameObject* panel = Node(canvasObject, "Panel", At(0, 0, 400, 400));
    MakeButton(panel, "InPanel", {0, 0, 400, 400});
    TapAndStep({100, 100});
    panel->SetActive(false);
    TapAndStep({100, 100});
    // The panel is switched back on first, so that only the inactive canvas can explain the
    // missing third click. Below disappears with the canvas too, hence no entry for that tap.
    panel->SetActive(true);
    canvasObject->SetActive(false);
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"InPanel", "Below"}));
}

TEST_F(InputTest, MasksClipHitsOutsideTheViewport) {
    GameObject* viewport = Node(canvasObject, "Viewport", At(0, 0, 400, 400));
    viewport->AddComponent<RectMask2D>();
    MakeButton(viewport, "Row", {0, 300, 400, 200});  // half outside
    MakeButton(canvasObject, "Below", {0, 0, 1080, 1920});
    // Below was created after the viewport and would cover it; index 1 puts the viewport last, and
    // so on top.
    viewport->transform()->SetSiblingIndex(1);  // rows above the backdrop
    // The row spans y 300..500 but the viewport ends at 400. Point 350 hits the visible half.
    // Point 450 is inside the row's rect yet clipped by the mask, so the tap passes on to Below.
    TapAndStep({100, 350});
    TapAndStep({100, 450});
    EXPECT_EQ(Take(), (Names{"Row", "Below"}));
}

TEST_F(InputTest, DisabledRaycasterTurnsOffACanvas) {
    MakeButton(canvasObject, "Main", {0, 0, 400, 400});
    auto* raycaster = canvasObject->AddComponent<GraphicRaycaster>();
    // This tap is the control: the same point clicks Main while the raycaster is enabled, so the
    // missing second click can only come from switching it off.
    TapAndStep({100, 100});
    raycaster->SetEnabled(false);
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Main"}));
}

TEST_F(InputTest, TapsUseScreenPixelsUnderAScaledCanvas) {
    Screen::SetResolution(540, 960);
    canvasObject->AddComponent<CanvasScaler>();
    MakeButton(canvasObject, "Half", {0, 0, 400, 400});  // 200 x 200 pixels
    // At half scale the 400 unit button covers 200 pixels. Point 150 hits it. Point 250 would
    // still be inside if taps were read in canvas units, so the miss shows that they are read in
    // pixels.
    TapAndStep({150, 150});
    TapAndStep({250, 150});
    EXPECT_EQ(Take(), (Names{"Half"}));
}

TEST_F(InputTest, RaycastAllListsTopMostFirst) {
    MakeButton(canvasObject, "A", {0, 0, 400, 400});
    MakeButton(canvasObject, "B", {0, 0, 400, 400});
    // Called directly, without a tap or a frame, so the list reflects the scene as it stands. Both
    // buttons are listed although a tap would reach only B.
    auto hits = ui::RaycastAll({10, 10});
    ASSERT_EQ(hits.size(), 2u);
    EXPECT_EQ(hits[0].gameObject->name(), "B");
    EXPECT_EQ(hits[1].gameObject->name(), "A");
    EXPECT_GT(hits[0].depth, hits[1].depth);
}

TEST_F(InputTest, LayoutIsCurrentBeforeTheFirstTap) {
    GameObject* list = Node(canvasObject, "List", At(0, 0, 400, 1000));
    // With force-expand off the rows keep their preferred height of 100 instead of sharing the
    // list's 1000. Row0 then takes y 900..1000 and Row1 800..900, so the tap at 850 belongs to
    // Row1.
    list->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    for (const char* name : {"Row0", "Row1"}) {
        // The 1 x 1 start size cannot contain the tap point, so a hit proves that the layout has
        // run.
        Button* b = MakeButton(list, name, {0, 0, 1, 1});
        b->gameObject()->AddComponent<LayoutElement>()->SetPreferredHeight(100);
    }
    // No frame ran since the rows were made: the tap still sees them laid out.
    TapAndStep({50, 850});
    EXPECT_EQ(Take(), (Names{"Row1"}));
}

TEST_F(InputTest, DropdownOpensOnTapAndTheListSitsAboveEverything) {
    GameObject* go = Node(canvasObject, "Country", At(100, 1500, 400, 80));
    go->AddComponent<Image>();
    auto* dd = go->AddComponent<Dropdown>();
    dd->AddOptions(std::vector<std::string>{"India", "Bangladesh", "Nepal"});
    // Drawn after the dropdown, where the list will open: the list must still win.
    MakeButton(canvasObject, "Below", {0, 0, 1080, 1490});
    int changed = -1;
    dd->onValueChanged.AddListener([&](int v) { changed = v; });

    // The button made above ends at y 1490 and the dropdown starts at 1500, so this tap has only
    // the dropdown under it.
    TapAndStep({300, 1540});
    ASSERT_TRUE(dd->IsExpanded());
    TapAndStep({300, 1500 - 60 - 30});  // the second item (60 tall each)
    EXPECT_EQ(changed, 1);
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(Take(), Names{});

    TapAndStep({300, 1540});
    ASSERT_TRUE(dd->IsExpanded());
    TapAndStep({900, 100});  // outside the list: closes it, reaches nothing else
    EXPECT_FALSE(dd->IsExpanded());
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(Take(), Names{});
    // The same point again, now that the list is closed: this time Below gets the click. That
    // shows the previous tap was used up by the closing and did not miss the button.
    TapAndStep({900, 100});
    EXPECT_EQ(Take(), (Names{"Below"}));
}

// ---- press, release, drag ----

struct Recorder : Component,
                  IPointerDownHandler,
                  IPointerUpHandler,
                  IPointerClickHandler,
                  IBeginDragHandler,
                  IDragHandler,
                  IEndDragHandler {
    // Borrowed from the test that adds the component. Add writes through it without a null check,
    // so it must be set before the first event arrives.
    std::vector<std::string>* log = nullptr;
    void OnPointerDown(PointerEventData& e) override { Add("down", e); }
    void OnPointerUp(PointerEventData& e) override { Add("up", e); }
    void OnPointerClick(PointerEventData& e) override { Add("click", e); }
    void OnBeginDrag(PointerEventData& e) override { Add("begin", e); }
    void OnDrag(PointerEventData& e) override { Add("drag", e); }
    void OnEndDrag(PointerEventData& e) override { Add("end", e); }
    void Add(const char* what, const PointerEventData& e) {
        // The cast to int keeps the text short ("down@100,100" rather than six decimals) and drops
        // fractions, so tests should use whole coordinates.
        log->push_back(std::string(what) + "@" + std::to_string(int(e.position.x)) + "," +
                       std::to_string(int(e.position.y)));
    }
};

TEST_F(InputTest, HandlersSeePressDragAndReleaseInOrder) {
    GameObject* pad = Node(canvasObject, "Pad", At(0, 0, 500, 500));
    pad->AddComponent<Image>();
    std::vector<std::string> log;
    pad->AddComponent<Recorder>()->log = &log;

    Inject::PointerDown({100, 100});
    h.Step();
    Inject::PointerMove({105, 100});  // under the drag threshold
    h.Step();
    // The two moves share a frame but are delivered one by one. The first is 30 px from the press
    // and crosses the threshold, so it gives both "begin" and "drag" at 130; the second gives only
    // "drag".
    Inject::PointerMove({130, 100});
    Inject::PointerMove({160, 120});
    h.Step();
    // Dragging does not cost the pad its click, because the pad is both the pressed and the
    // dragged object. In DraggingAScrollListCancelsTheRowClick the drag belongs to the scroll view
    // instead, and the pressed row gets no click. The end of the drag comes after the click.
    Inject::PointerUp({160, 120});
    h.Step();
    EXPECT_EQ(log, (Names{"down@100,100", "begin@130,100", "drag@130,100", "drag@160,120", "up@160,120",
                          "click@160,120", "end@160,120"}));

    log.clear();
    Inject::PointerDown({100, 100});
    // The point is outside the 500 px pad, but the pad still gets the "up" because it took the
    // press.
    Inject::PointerUp({600, 600});  // released elsewhere: no click
    h.Step();
    EXPECT_EQ(log, (Names{"down@100,100", "up@600,600"}));

    log.clear();
    Inject::PointerDown({100, 100});
    // Cancel carries no position of its own: the "up" reports the last known point, and no click
    // follows although that point is over the pad.
    Inject::PointerCancel();
    h.Step();
    EXPECT_EQ(log, (Names{"down@100,100", "up@100,100"}));
}

TEST_F(InputTest, DraggingAScrollListCancelsTheRowClick) {
    GameObject* view = Node(canvasObject, "Scroll", At(0, 0, 400, 500));
    view->AddComponent<Image>();
    view->AddComponent<RectMask2D>();
    auto* sr = view->AddComponent<ScrollRect>();
    sr->horizontal = false;
    sr->movementType = ScrollRect::MovementType::Clamped;
    // The content hangs from the view's top edge and is 1500 tall in a view of 500, so its
    // anchored y runs from 0 at the top of the list to 1000 at its end.
    auto* content = GetRectTransform(Node(view, "Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 1500}}));
    sr->SetContent(content);
    // A row 100 below the content's top: screen y 300..400 while the list is at its top.
    GameObject* row = Node(content->gameObject(), "Row", {{0, 1}, {1, 1}, {0.5f, 1}, {0, -100}, {0, 100}});
    row->AddComponent<Image>();
    row->AddComponent<Button>()->onClick.AddListener([this] { clicks.push_back("Row"); });
    h.Step();

    TapAndStep({100, 350});
    EXPECT_EQ(Take(), (Names{"Row"}));

    Inject::PointerDown({100, 350});
    h.Step();
    Inject::PointerMove({100, 400});
    h.Step();
    // The finger travels 200 px in total, but the first 50 only start the drag. The content moves
    // by 550 - 400 = 150.
    Inject::PointerMove({100, 550});
    h.Step();
    EXPECT_TRUE(sr->isDragging());
    // The drag starts where the threshold was crossed (y 400).
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 150);
    Inject::PointerUp({100, 550});
    h.Step();
    EXPECT_EQ(Take(), Names{});
    EXPECT_FALSE(sr->isDragging());
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 150);  // no inertia

    // Dragging past the end is clamped.
    Inject::PointerDown({100, 100});
    Inject::PointerMove({100, 120});
    // From 150 the content would move on by 2000 - 120 = 1880 to 2030. Clamped movement stops it
    // at 1500 - 500 = 1000, which is normalized position 0, the bottom.
    Inject::PointerMove({100, 2000});
    h.Step();
    Inject::PointerUp({100, 2000});
    h.Step();
    EXPECT_FLOAT_EQ(content->anchoredPosition().y, 1000);
    EXPECT_FLOAT_EQ(sr->verticalNormalizedPosition(), 0);
}

TEST_F(InputTest, SwipingACarouselSnapsToAPage) {
    GameObject* view = Node(canvasObject, "Banner", At(40, 1000, 1000, 400));
    view->AddComponent<Image>();
    auto* sr = view->AddComponent<ScrollRect>();
    sr->vertical = false;
    sr->movementType = ScrollRect::MovementType::Clamped;
    auto* content = GetRectTransform(Node(view, "Pages", {{0, 0}, {0, 1}, {0, 0.5f}, {0, 0}, {3000, 0}}));
    // The layout group shares the 3000 px between three pages, so a page is 1000 wide and page n
    // rests at x = -1000 * n.
    content->gameObject()->AddComponent<HorizontalLayoutGroup>();
    for (int i = 0; i < 3; ++i)
        CreateUiObject("page" + std::to_string(i), content->gameObject())->AddComponent<Image>();
    sr->SetContent(content);
    auto* snap = view->AddComponent<HorizontalScrollSnap>();
    // With fast swipes off only the distance decides the page, however quick the injected drag is.
    snap->useFastSwipe = false;
    h.Step();

    // Drags start 20 px into the move, where the threshold is crossed.
    auto drag = [&](float from, float to) {
        Inject::PointerDown({from, 1200});
        // The 20 px step goes in the direction of the drag, so that crossing the threshold never
        // moves the finger the wrong way.
        Inject::PointerMove({from + (to < from ? -20.0f : 20.0f), 1200});
        h.Step();
        Inject::PointerMove({to, 1200});
        h.Step();
    };
    auto release = [&](float at) {
        // Returns false if the snap is still moving when the limit of 600 is reached, which is why
        // callers assert the result before they look at the page.
        Inject::PointerUp({at, 1200});
        h.Step();
        return h.RunUntil([&] { return !snap->isMoving(); }, 600);
    };

    // A short drag left: back to the page it started on.
    drag(600, 450);
    // The drag counts from 600 - 20 = 580, so the content is at 450 - 580 = -130. That is less
    // than half a page, and the release goes back to page 0.
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, -130);
    ASSERT_TRUE(release(450));
    EXPECT_EQ(snap->currentPage(), 0);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, 0);

    // A drag of more than half a page: the next one.
    drag(900, 300);
    // The content is at 300 - 880 = -580, past the half-page mark at -500, so page 1 is already
    // the nearest one before the release.
    EXPECT_EQ(snap->currentPage(), 1);  // follows the finger
    ASSERT_TRUE(release(300));
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, -1000);

    // With fast swipes on, a short quick drag also turns the page.
    snap->useFastSwipe = true;
    // The same 130 px as the first drag, which went back. From -1000 it reaches only -1130, so
    // page 2 can come only from the swipe rule.
    drag(600, 450);
    ASSERT_TRUE(release(450));
    EXPECT_EQ(snap->currentPage(), 2);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, -2000);

    // And a drag right goes back.
    drag(300, 450);
    ASSERT_TRUE(release(450));
    EXPECT_EQ(snap->currentPage(), 1);
    EXPECT_FLOAT_EQ(content->anchoredPosition().x, -1000);
}

TEST_F(InputTest, SliderFollowsTheFinger) {
    GameObject* go = Node(canvasObject, "Volume", At(100, 100, 400, 40));
    go->AddComponent<Image>();
    auto* slider = go->AddComponent<Slider>();
    std::vector<float> seen;
    slider->onValueChanged.AddListener([&](float v) { seen.push_back(v); });
    // The press alone sets the value, with no drag needed: (200 - 100) / 400 = 0.25. The move
    // gives (400 - 100) / 400 = 0.75, and the release reports no further change.
    Inject::PointerDown({200, 120});
    h.Step();
    EXPECT_FLOAT_EQ(slider->value(), 0.25f);
    Inject::PointerMove({400, 120});
    h.Step();
    Inject::PointerUp({400, 120});
    h.Step();
    EXPECT_FLOAT_EQ(slider->value(), 0.75f);
    EXPECT_EQ(seen, (std::vector<float>{0.25f, 0.75f}));
}

// ---- polling ----

TEST_F(InputTest, TouchPhasesAcrossFrames) {
    struct Frame {
        const char* event;
        int touches;
        TouchPhase phase;
        Vector2 position, delta;
    };
    auto expect = [&](const Frame& f) {
        SCOPED_TRACE(f.event);
        ASSERT_EQ(Input::touchCount(), f.touches);
        // Without a touch there is nothing to compare, so the phase and positions in the rows with
        // 0 touches are only fillers.
        if (f.touches == 0) return;
        Touch t = Input::GetTouch(0);
        EXPECT_EQ(t.phase, f.phase);
        EXPECT_EQ(t.position, f.position);
        EXPECT_EQ(t.deltaPosition, f.delta);
    };
    Inject::PointerDown({10, 20});
    h.Step();
    expect({"down", 1, TouchPhase::Began, {10, 20}, {0, 0}});
    h.Step();
    expect({"held", 1, TouchPhase::Stationary, {10, 20}, {0, 0}});
    Inject::PointerMove({15, 20});
    // Moves within one frame are merged for polling: the position is the last one and the delta
    // covers the whole way from (10, 20), which is (20, 30). Routed drags, by contrast, see both
    // moves.
    Inject::PointerMove({30, 50});
    h.Step();
    expect({"moved", 1, TouchPhase::Moved, {30, 50}, {20, 30}});
    EXPECT_EQ(Input::GetTouch(0).rawPosition, (Vector2{10, 20}));
    Inject::PointerUp({30, 50});
    h.Step();
    expect({"up", 1, TouchPhase::Ended, {30, 50}, {0, 0}});
    h.Step();
    expect({"gone", 0, TouchPhase::Ended, {}, {}});
    EXPECT_EQ(Input::GetTouch(0).phase, TouchPhase::Canceled);  // out of range

    // Down and up within one frame: Began, then Ended the frame after.
    Inject::Tap({5, 5});
    h.Step();
    expect({"tap", 1, TouchPhase::Began, {5, 5}, {0, 0}});
    EXPECT_TRUE(Input::GetMouseButtonDown(0));
    h.Step();
    expect({"tap end", 1, TouchPhase::Ended, {5, 5}, {0, 0}});
    EXPECT_TRUE(Input::GetMouseButtonUp(0));
    h.Step();
    expect({"tap gone", 0, TouchPhase::Ended, {}, {}});
    // The mouse position stays at the last touch after the touch is gone.
    EXPECT_EQ(Input::mousePosition(), (Vector2{5, 5}));
}

TEST_F(InputTest, OnlyTheFirstTouchIsRouted) {
    MakeButton(canvasObject, "Left", {0, 0, 400, 400});
    MakeButton(canvasObject, "Right", {600, 0, 400, 400});
    Inject::PointerDown({100, 100}, 0);
    Inject::PointerDown({700, 100}, 1);
    h.Step();
    EXPECT_EQ(Input::touchCount(), 2);
    EXPECT_EQ(Input::GetTouch(0).fingerId, 0);
    EXPECT_EQ(Input::GetTouch(1).fingerId, 1);
    // The second finger goes up over Right, where it also went down, yet gives no click. Both
    // fingers show up in polling, but only finger 0 is routed to the UI.
    Inject::PointerUp({700, 100}, 1);
    Inject::PointerUp({100, 100}, 0);
    h.Step();
    EXPECT_EQ(Take(), (Names{"Left"}));
}

TEST_F(InputTest, KeysAreDownForOneFrame) {
    Inject::KeyDown(KeyCode::Escape);
    h.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    EXPECT_TRUE(Input::anyKeyDown());
    h.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_TRUE(Input::GetKey(KeyCode::Escape));
    Inject::KeyUp(KeyCode::Escape);
    h.Step();
    EXPECT_TRUE(Input::GetKeyUp(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));

    // Key queues down and up together. Both are applied in the same frame, so GetKeyDown is true
    // while GetKey is already false. Touches differ here: their end is held back to the next
    // frame.
    Inject::Key(KeyCode::Escape);
    h.Step();
    EXPECT_TRUE(Input::GetKeyDown(KeyCode::Escape));
    EXPECT_FALSE(Input::GetKey(KeyCode::Escape));
    h.Step();
    EXPECT_FALSE(Input::GetKeyDown(KeyCode::Escape));
}

// Polls for the key in Update. It sits on the canvas and not on the panel, so it is not switched
// off together with the panel it closes.
struct BackCloser : Component {
    GameObject* panel = nullptr;
    void Update() override {
        if (Input::GetKeyDown(KeyCode::Escape)) panel->SetActive(false);
    }
};

TEST_F(InputTest, BackKeyClosesAPanelInUpdate) {
    GameObject* support = Node(canvasObject, "SupportPanel", {});
    canvasObject->AddComponent<BackCloser>()->panel = support;
    h.Step();
    EXPECT_TRUE(support->activeSelf());
    Inject::Key(KeyCode::Escape);
    // One key press is two queued events, down and up. Nothing has been applied yet; that happens
    // in the Step below.
    EXPECT_EQ(Inject::pending(), 2u);
    h.Step();
    EXPECT_FALSE(support->activeSelf());
}

TEST_F(InputTest, TypingGoesToTheTappedField) {
    auto makeField = [&](const std::string& name, Rect r) {
        GameObject* go = Node(canvasObject, name, At(r.x, r.y, r.width, r.height));
        go->AddComponent<Image>();
        return go->AddComponent<InputField>();
    };
    InputField* phone = makeField("Phone", {0, 0, 500, 100});
    InputField* code = makeField("Code", {0, 200, 500, 100});
    phone->SetContentType(InputField::ContentType::PhoneNumber);
    phone->SetCharacterLimit(10);
    std::vector<std::string> ends;
    phone->onEndEdit.AddListener([&](std::string s) { ends.push_back(s); });

    Inject::Text("98");  // nothing selected yet: lost
    h.Step();
    TapAndStep({100, 50});
    EXPECT_TRUE(phone->isFocused());
    // Text and backspace are applied in the order they were queued. The phone field drops the "x",
    // leaving 9876, and the backspace makes it 987. inputString still reports the typed text
    // unfiltered, without the backspace.
    Inject::Text("98x76");
    Inject::Key(KeyCode::Backspace);
    h.Step();
    EXPECT_EQ(phone->text(), "987");
    EXPECT_EQ(Input::inputString(), "98x76");

    TapAndStep({100, 250});  // another field: the first ends its edit
    EXPECT_FALSE(phone->isFocused());
    EXPECT_TRUE(code->isFocused());
    EXPECT_EQ(ends, (Names{"987"}));
    Inject::Text("1234");
    h.Step();
    EXPECT_EQ(code->text(), "1234");

    TapAndStep({900, 1800});  // empty space deselects
    EXPECT_FALSE(code->isFocused());
    EXPECT_EQ(EventSystem::current().currentSelectedGameObject(), nullptr);
}

TEST_F(InputTest, DisabledEventSystemRoutesNothingButPollingWorks) {
    MakeButton(canvasObject, "Ok", {0, 0, 400, 400});
    EventSystem::current().enabled = false;
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), Names{});
    // The event system only does the routing, so the touch is still counted while it is off.
    EXPECT_EQ(Input::touchCount(), 1);
    EventSystem::current().enabled = true;
    h.Step();
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Ok"}));
}

TEST_F(InputTest, PointerOverUiWhileTouching) {
    MakeButton(canvasObject, "Ok", {0, 0, 400, 400});
    Inject::PointerDown({100, 100});
    h.Step();
    EXPECT_TRUE(EventSystem::current().IsPointerOverGameObject());
    Inject::PointerUp({100, 100});
    // The finger was lifted over the button, but without a touch the pointer is over nothing.
    h.Step();
    EXPECT_FALSE(EventSystem::current().IsPointerOverGameObject());
    Inject::PointerDown({900, 900});
    h.Step();
    EXPECT_FALSE(EventSystem::current().IsPointerOverGameObject());
}

TEST_F(InputTest, ButtonDestroyedByItsOwnClickIsSafe) {
    Button* b = MakeButton(canvasObject, "Close", {0, 0, 400, 400});
    // Runs after the listener that MakeButton added, so "Close" is logged before the object goes.
    // The button is destroyed while its own click is still being delivered.
    b->onClick.AddListener([b] { DestroyImmediate(b->gameObject()); });
    Inject::PointerDown({100, 100});
    // The move goes well past the drag threshold but stays on the button, and the release is back
    // at the start, so the click still happens.
    Inject::PointerMove({300, 300});
    Inject::PointerUp({100, 100});
    h.Step();
    EXPECT_EQ(GameObject::Find("Close"), nullptr);
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Close"}));
}

TEST_F(InputTest, PressTargetDestroyedByItsPointerDownIsSafe) {
    // A backdrop that closes its popup as soon as it is touched.
    MakeButton(canvasObject, "Under", {0, 0, 800, 800});
    GameObject* popup = Node(canvasObject, "Popup", At(0, 0, 500, 500));
    popup->AddComponent<Image>();
    struct CloseOnDown : Component, IPointerDownHandler {
        void OnPointerDown(PointerEventData&) override { DestroyImmediate(gameObject()); }
    };
    popup->AddComponent<CloseOnDown>();
    Inject::PointerDown({100, 100});
    // The release is in the same frame as the press, so it is handled when the pressed object no
    // longer exists. It must not be passed on to Under instead.
    Inject::PointerUp({100, 100});
    h.Step();
    EXPECT_EQ(GameObject::Find("Popup"), nullptr);
    EXPECT_TRUE(Take().empty());  // the press went to the popup, not the button below
    TapAndStep({100, 100});
    EXPECT_EQ(Take(), (Names{"Under"}));
}

struct LifeRecorder : Component {
    std::vector<std::string>* log = nullptr;
    void OnApplicationPause(bool p) override { log->push_back(p ? "pause" : "resume"); }
    void OnApplicationFocus(bool f) override { log->push_back(f ? "focus" : "blur"); }
};

TEST_F(InputTest, PauseAndFocusReachComponentsAtOnce) {
    std::vector<std::string> log;
    canvasObject->AddComponent<LifeRecorder>()->log = &log;
    // No Step follows: these calls reach the components directly and do not wait in the queue as
    // pointer and key events do.
    Inject::ApplicationFocus(false);
    Inject::ApplicationPause(true);
    Inject::ApplicationPause(false);
    Inject::ApplicationFocus(true);
    EXPECT_EQ(log, (Names{"blur", "pause", "resume", "focus"}));
}

}  // namespace
