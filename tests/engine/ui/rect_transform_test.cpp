/*
 * Checks how anchors, pivot, offset and size delta combine into local and screen rectangles, and
 * how canvas scaling and screen changes feed into them. The layout tests build small object trees
 * under the fixture's canvas, change them through the RectTransform setters, and compare the
 * result with hand-computed pixel rectangles whose y grows upwards. Two table-driven suites cover
 * placement arithmetic and scale factors, while the single tests cover setters, reparenting and
 * point conversion. Unless a test sets another resolution, the expected numbers assume a 1080 x
 * 1920 screen.
 */
#include <cmath>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;

namespace {

struct RectCase {
    // Becomes the suffix of the generated test name, so it must be unique in the table and hold
    // only letters, digits or underscores.
    const char* name;
    Vector2 parentSize;  // a centred parent of this size on the canvas
    // Given in the order anchor min, anchor max, pivot, anchored position, size delta. Size is the
    // anchor span times the parent size plus the delta: StretchWithInsets gets 1080 - 40 = 1040 by
    // 1920 - 60 = 1860. Its pivot lands at (540 + 5, 960 - 5), so the lower-left corner is (545 -
    // 520, 955 - 930) = (25, 25).
    Placement child;
    Rect expectedWorld;  // screen pixels
};

class RectLayoutTest : public UiTest, public ::testing::WithParamInterface<RectCase> {};

TEST_P(RectLayoutTest, WorldRectFollowsAnchorsPivotAndOffsets) {
    const RectCase& c = GetParam();
    GameObject* parent = Node(canvasObject, "parent", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, c.parentSize});
    GameObject* child = Node(parent, "child", c.child);
    ExpectRect(GetRectTransform(child)->worldRect(), c.expectedWorld);
}

// Parent 1080 x 1920 fills the screen; parent 500 x 40 sits at (290, 940).
INSTANTIATE_TEST_SUITE_P(
    Table, RectLayoutTest,
    ::testing::Values(
        RectCase{"Centred",
                 {1080, 1920},
                 {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}},
                 {440, 910, 200, 100}},
        RectCase{"BottomLeftCorner", {1080, 1920}, {{0, 0}, {0, 0}, {0, 0}, {10, 20}, {100, 50}}, {10, 20, 100, 50}},
        RectCase{"TopRightChip", {1080, 1920}, {{1, 1}, {1, 1}, {1, 1}, {-6, -6}, {126, 32}}, {948, 1882, 126, 32}},
        RectCase{"StretchAll", {1080, 1920}, {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {0, 0, 1080, 1920}},
        RectCase{"StretchWithInsets",
                 {1080, 1920},
                 {{0, 0}, {1, 1}, {0.5f, 0.5f}, {5, -5}, {-40, -60}},
                 {25, 25, 1040, 1860}},
        RectCase{"TopBarStretchedWide",
                 {1080, 1920},
                 {{0, 1}, {1, 1}, {0.5f, 1}, {0, -10}, {-40, 100}},
                 {20, 1810, 1040, 100}},
        RectCase{"PivotOffCentre",
                 {1080, 1920},
                 {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {100, 100}},
                 {540, 860, 100, 100}},
        RectCase{"FillBarThirty", {500, 40}, {{0, 0}, {0.3f, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}, {290, 940, 150, 40}},
        RectCase{"RightHalf", {500, 40}, {{0.5f, 0}, {1, 1}, {0, 0}, {0, 0}, {0, 0}}, {540, 940, 250, 40}}),
    [](const auto& info) { return std::string(info.param.name); });

using RectTransformTest = UiTest;

TEST_F(RectTransformTest, RootCanvasSpansTheScreen) {
    auto* rt = GetRectTransform(canvasObject);
    // The local rectangle is measured from the pivot, so a centred pivot puts its corner at minus
    // half the size, while the world rectangle starts at the screen's lower-left corner.
    ExpectRect(rt->rect(), {-540, -960, 1080, 1920});
    ExpectRect(rt->worldRect(), {0, 0, 1080, 1920});
}

TEST_F(RectTransformTest, RectIsRelativeToPivot) {
    auto* rt = GetRectTransform(Node(canvasObject, "a", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.25f, 1}, {0, 0}, {200, 100}}));
    // The corner is minus pivot times size: -0.25 * 200 = -50 and -1 * 100 = -100.
    ExpectRect(rt->rect(), {-50, -100, 200, 100});
    // The upper edge is y + h * (1 - pivot.y) from the anchored position.
    EXPECT_FLOAT_EQ(rt->anchoredPosition().y + rt->rect().height * (1 - rt->pivot().y), 0);
}

TEST_F(RectTransformTest, OffsetsReadAndWriteTheCornersAgainstTheAnchors) {
    auto* rt = GetRectTransform(Node(canvasObject, "a", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}));
    rt->SetOffsetMin({10, 20});
    rt->SetOffsetMax({-30, -40});
    EXPECT_EQ(rt->offsetMin(), (Vector2{10, 20}));
    EXPECT_EQ(rt->offsetMax(), (Vector2{-30, -40}));
    // The offsets are distances from the anchored corners, here the parent's own: width 1080 - 10
    // - 30 = 1040 and height 1920 - 20 - 40 = 1860.
    ExpectRect(rt->worldRect(), {10, 20, 1040, 1860});
}

TEST_F(RectTransformTest, SetSizeWithCurrentAnchorsKeepsStretchedAnchors) {
    auto* rt = GetRectTransform(Node(canvasObject, "a", {{0, 0}, {1, 0}, {0.5f, 0}, {0, 0}, {0, 50}}));
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Horizontal, 600);
    rt->SetSizeWithCurrentAnchors(RectTransform::Axis::Vertical, 80);
    EXPECT_EQ(rt->anchorMin(), (Vector2{0, 0}));
    EXPECT_EQ(rt->anchorMax(), (Vector2{1, 0}));
    // On a stretched axis the delta is the wanted size minus the anchor span, here -480. The
    // vertical anchors coincide, so there the delta would be the height itself.
    EXPECT_FLOAT_EQ(rt->sizeDelta().x, 600 - 1080);
    EXPECT_FLOAT_EQ(rt->rect().width, 600);
    EXPECT_FLOAT_EQ(rt->rect().height, 80);
}

TEST_F(RectTransformTest, InsetFromParentEdge) {
    auto* rt = GetRectTransform(Node(canvasObject, "a", {}));
    // Each call settles one axis, and the final rectangle shows that the second call leaves the
    // first one's result alone.
    rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Top, 30, 200);
    rt->SetInsetAndSizeFromParentEdge(RectTransform::Edge::Right, 10, 300);
    ExpectRect(rt->worldRect(), {1080 - 10 - 300, 1920 - 30 - 200, 300, 200});
}

TEST_F(RectTransformTest, ResizedParentKeepsChildAnchoredPosition) {
    GameObject* parent = Node(canvasObject, "panel", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {400, 400}});
    auto* child = GetRectTransform(Node(parent, "close", {{1, 1}, {1, 1}, {1, 1}, {-10, -10}, {50, 50}}));
    ExpectRect(child->worldRect(), {740 - 10 - 50, 1160 - 10 - 50, 50, 50});
    // Widening the centred parent by 200 moves its right edge by only 100, from 740 to 840. The
    // child follows that edge because its anchors are there; its anchored position stays put and
    // its local position is what changes.
    GetRectTransform(parent)->SetSizeDelta({600, 400});
    EXPECT_EQ(child->anchoredPosition(), (Vector2{-10, -10}));
    ExpectRect(child->worldRect(), {840 - 10 - 50, 1160 - 10 - 50, 50, 50});
    EXPECT_FLOAT_EQ(child->localPosition().x, 300 - 10);  // the pivot sits at the top-right corner
}

TEST_F(RectTransformTest, LocalPositionAndAnchoredPositionAgree) {
    GameObject* parent = Node(canvasObject, "p", {{0, 0}, {0, 0}, {0, 0}, {0, 0}, {300, 200}});
    auto* rt = GetRectTransform(Node(parent, "c", {{0, 1}, {0, 1}, {0.5f, 0.5f}, {0, 0}, {10, 10}}));
    // The parent's pivot is its bottom-left, so the top-left anchor is (0, 200) locally.
    EXPECT_EQ(rt->localPosition(), (Vector3{0, 200, 0}));
    rt->SetLocalPosition({50, 150, 0});
    // Anchored position is local position minus the anchor point: (50, 150) - (0, 200) = (50,
    // -50).
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{50, -50}));
    rt->SetPosition({100, 100, 0});  // world = screen pixels
    EXPECT_EQ(rt->anchoredPosition(), (Vector2{100, -100}));
}

TEST_F(RectTransformTest, AddingARectTransformReplacesThePlainTransformKeepingPlacement) {
    GameObject* go = GameObject::Create("plain", canvasObject);
    // Set before the component is added, so that the checks below prove the values are carried
    // over to the replacement.
    go->transform()->SetLocalPosition({12, 34, 0});
    go->transform()->SetLocalScale({2, 2, 1});
    auto* rt = go->AddComponent<RectTransform>();
    EXPECT_EQ(go->transform(), rt);
    EXPECT_EQ(rt->localPosition(), (Vector3{12, 34, 0}));
    EXPECT_EQ(rt->localScale(), (Vector3{2, 2, 1}));
    EXPECT_EQ(EnsureRectTransform(go), rt);  // no second replacement
}

TEST_F(RectTransformTest, NewUiObjectsSitOnTheirAnchorsWhateverTheParentPivot) {
    GameObject* parent = Node(canvasObject, "list", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0, 1}, {0, 0}, {400, 180}});
    auto* child = GetRectTransform(CreateUiObject("viewport", parent));
    // The parent's pivot is its top-left corner, not its centre. With centre anchors, for example,
    // a local position left at zero would read as (-200, 90) here instead of zero.
    EXPECT_EQ(child->anchoredPosition(), (Vector2{0, 0}));
    child->SetAnchors({0, 0}, {1, 1});
    child->SetSizeDelta({0, 0});
    child->SetPivot({0, 1});
    // Full stretch with zero delta matches the parent only while the anchored position is still
    // zero, so this also relies on the check above.
    ExpectRect(child->worldRect(), GetRectTransform(parent)->worldRect());
}

TEST_F(RectTransformTest, ReparentingKeepsWorldOrLocalLayout) {
    GameObject* a = Node(canvasObject, "a", At(100, 100, 400, 400));
    GameObject* b = Node(canvasObject, "b", At(600, 600, 400, 400));
    auto* child = GetRectTransform(Node(a, "child", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50}}));
    // Passing true keeps the world rectangle, so the anchored position is recomputed against b:
    // 110 - 600 = -490 on both axes.
    child->SetParent(GetRectTransform(b), true);
    ExpectRect(child->worldRect(), {110, 110, 50, 50});
    // Passing false keeps the anchored position instead. The child moves off to a and returns to b
    // with -490 unchanged, which brings it back to 110.
    child->SetParent(GetRectTransform(a), false);
    child->SetParent(GetRectTransform(b), false);
    EXPECT_EQ(child->anchoredPosition(), (Vector2{-490, -490}));
    ExpectRect(child->worldRect(), {110, 110, 50, 50});
    auto* other = GetRectTransform(Node(a, "other", {{0, 0}, {0, 0}, {0, 0}, {10, 10}, {50, 50}}));
    other->SetParent(GetRectTransform(b), false);
    // The kept offset of 10 now counts from b's corner at 600.
    ExpectRect(other->worldRect(), {610, 610, 50, 50});
}

TEST_F(RectTransformTest, ScreenAndLocalConversionsUnderAScaledCanvas) {
    Screen::SetResolution(540, 960);
    // Both axes give the ratio 0.5, so the result does not depend on the width/height match
    // setting.
    canvasObject->AddComponent<CanvasScaler>();  // reference 1080 x 1920
    EXPECT_FLOAT_EQ(canvas->scaleFactor(), 0.5f);
    auto* rt = GetRectTransform(Node(canvasObject, "a", At(100, 200, 300, 400)));
    ExpectRect(rt->worldRect(), {50, 100, 150, 200});
    Vector2 local;
    // ASSERT rather than EXPECT, because local has no initial value and must not be read if the
    // conversion fails. The expected point is ((125 - 50) / 0.5, (200 - 100) / 0.5) = (150, 200).
    ASSERT_TRUE(RectTransformUtility::ScreenPointToLocalPointInRectangle(rt, {125, 200}, local));
    EXPECT_NEAR(local.x, 150, 1e-3);  // pivot at the bottom-left
    EXPECT_NEAR(local.y, 200, 1e-3);
    // The rectangle spans x 50 to 200 and y 100 to 300 on screen, so these two points lie just
    // inside and just outside its right edge.
    EXPECT_TRUE(RectTransformUtility::RectangleContainsScreenPoint(rt, {199, 299}));
    EXPECT_FALSE(RectTransformUtility::RectangleContainsScreenPoint(rt, {201, 150}));
    Vector2 screen = RectTransformUtility::WorldToScreenPoint(rt->TransformPoint({300, 400, 0}));
    EXPECT_NEAR(screen.x, 200, 1e-3);
    EXPECT_NEAR(screen.y, 300, 1e-3);
}

struct ScaleCase {
    int width, height;
    // 0 follows the width ratio, 1 the height ratio, and values between blend the two logarithms.
    float match;
    float expected;
};

class CanvasScalerTest : public UiTest, public ::testing::WithParamInterface<ScaleCase> {};

// For 1080 x 2400 at match 0.5 the ratios are 1 and 1.25, and the blend is their geometric mean,
// about 1.118. A linear blend would give 1.125, which the 1e-4 tolerance rejects.
TEST_P(CanvasScalerTest, ScaleFactorMatchesWidthOrHeightInLogSpace) {
    const auto& c = GetParam();
    Screen::SetResolution(c.width, c.height);
    auto* scaler = canvasObject->AddComponent<CanvasScaler>();
    scaler->SetMatchWidthOrHeight(c.match);
    EXPECT_NEAR(canvas->scaleFactor(), c.expected, 1e-4);
    Rect r = GetRectTransform(canvasObject)->rect();
    // The canvas's own size is the screen size divided by the scale, so scaling it back up must
    // cover the screen exactly, as the world rectangle check confirms.
    EXPECT_NEAR(r.width, c.width / c.expected, 0.01);
    EXPECT_NEAR(r.height, c.height / c.expected, 0.01);
    ExpectRect(GetRectTransform(canvasObject)->worldRect(), {0, 0, float(c.width), float(c.height)}, 0.05f);
}

INSTANTIATE_TEST_SUITE_P(Table, CanvasScalerTest,
                         ::testing::Values(ScaleCase{1080, 1920, 0, 1}, ScaleCase{720, 1280, 0, 2.0f / 3},
                                           ScaleCase{1080, 2400, 0, 1}, ScaleCase{1080, 2400, 1, 1.25f},
                                           ScaleCase{1080, 2400, 0.5f, std::sqrt(1.25f)}, ScaleCase{2160, 1920, 1, 1}));

TEST_F(RectTransformTest, ScreenChangeReachesTheCanvasRect) {
    auto* child = GetRectTransform(Node(canvasObject, "full", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {0, 0}}));
    Screen::SetResolution(720, 1600);
    ExpectRect(child->worldRect(), {0, 0, 720, 1600});
    // With no safe area set in this test, it equals the whole new screen; an explicit one is then
    // returned as given.
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 720, 1600}));
    Screen::SetSafeArea({0, 40, 720, 1500});
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 40, 720, 1500}));
}

// Uses plain TEST so that it controls the harness lifetime itself. The inner scope destroys the
// first harness before the second is built, and the 100 x 100 resolution must not carry over.
TEST(ScreenDefaults, PortraitFullHdPerRuntime) {
    {
        testsupport::Harness h;
        Screen::SetResolution(100, 100);
    }
    testsupport::Harness h;
    EXPECT_EQ(Screen::width(), 1080);
    EXPECT_EQ(Screen::height(), 1920);
    EXPECT_EQ(Screen::safeArea(), (Rect{0, 0, 1080, 1920}));
}

}  // namespace
