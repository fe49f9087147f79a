#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;

namespace {

struct ChildSpec {
    Vector2 sizeDelta{100, 100};
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

struct GroupCase {
    const char* name;
    bool vertical;
    Vector2 parentSize;
    RectOffset padding;
    float spacing;
    TextAnchor alignment;
    bool controlWidth, controlHeight, expandWidth, expandHeight;
    std::vector<ChildSpec> children;
    std::vector<Box> expected;
};

class LayoutGroupTest : public UiTest, public ::testing::WithParamInterface<GroupCase> {};

TEST_P(LayoutGroupTest, PlacesChildren) {
    const GroupCase& c = GetParam();
    GameObject* parent = Node(canvasObject, "group", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, c.parentSize});
    HorizontalOrVerticalLayoutGroup* g;
    if (c.vertical)
        g = parent->AddComponent<VerticalLayoutGroup>();
    else
        g = parent->AddComponent<HorizontalLayoutGroup>();
    g->padding = c.padding;
    g->spacing = c.spacing;
    g->childAlignment = c.alignment;
    g->childControlWidth = c.controlWidth;
    g->childControlHeight = c.controlHeight;
    g->childForceExpandWidth = c.expandWidth;
    g->childForceExpandHeight = c.expandHeight;
    std::vector<RectTransform*> kids;
    for (size_t i = 0; i < c.children.size(); ++i) {
        const ChildSpec& s = c.children[i];
        GameObject* k = Node(parent, "c" + std::to_string(i), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, s.sizeDelta});
        auto* le = k->AddComponent<LayoutElement>();
        le->SetPreferredWidth(s.preferredWidth).SetPreferredHeight(s.preferredHeight);
        le->SetFlexibleWidth(s.flexibleWidth).SetFlexibleHeight(s.flexibleHeight);
        kids.push_back(GetRectTransform(k));
    }
    h.Step();  // automatic layout in the frame
    ASSERT_EQ(kids.size(), c.expected.size());
    for (size_t i = 0; i < kids.size(); ++i) {
        SCOPED_TRACE("child " + std::to_string(i));
        Box b = BoxInParent(kids[i]);
        EXPECT_NEAR(b.left, c.expected[i].left, 0.01);
        EXPECT_NEAR(b.top, c.expected[i].top, 0.01);
        EXPECT_NEAR(b.width, c.expected[i].width, 0.01);
        EXPECT_NEAR(b.height, c.expected[i].height, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, LayoutGroupTest,
    ::testing::Values(
        // Padding (l, r, t, b), spacing, control size, expand width only.
        GroupCase{"VerticalPaddingSpacing", true, {400, 1000}, {10, 20, 30, 40}, 5, TextAnchor::UpperLeft,
                  true, true, true, false,
                  {{{0, 0}, -1, 100}, {{0, 0}, -1, 50}},
                  {{10, 30, 370, 100}, {10, 135, 370, 50}}},
        // Forced expansion shares the surplus height equally.
        GroupCase{"VerticalForceExpand", true, {400, 1000}, {}, 0, TextAnchor::UpperLeft, true, true, true, true,
                  {{{0, 0}, -1, 100}, {{0, 0}, -1, 100}},
                  {{0, 0, 400, 500}, {0, 500, 400, 500}}},
        // Sizes left to the children, centred both ways.
        GroupCase{"VerticalCentredUncontrolled", true, {400, 1000}, {}, 10, TextAnchor::MiddleCenter,
                  false, false, false, false,
                  {{{100, 100}}, {{200, 50}}},
                  {{150, 420, 100, 100}, {100, 530, 200, 50}}},
        GroupCase{"VerticalLowerRight", true, {400, 1000}, {0, 10, 0, 20}, 0, TextAnchor::LowerRight,
                  false, false, false, false,
                  {{{100, 100}}},
                  {{290, 880, 100, 100}}},
        GroupCase{"HorizontalPreferredWidths", false, {1000, 200}, {20, 0, 0, 0}, 10, TextAnchor::UpperLeft,
                  true, true, false, true,
                  {{{0, 0}, 100}, {{0, 0}, 200}},
                  {{20, 0, 100, 200}, {130, 0, 200, 200}}},
        GroupCase{"HorizontalFlexibleShares", false, {400, 100}, {}, 0, TextAnchor::UpperLeft, true, true, false, false,
                  {{{0, 0}, 0, -1, 1}, {{0, 0}, 0, -1, 3}},
                  {{0, 0, 100, 0}, {100, 0, 300, 0}}},
        GroupCase{"HorizontalCentredRow", false, {1000, 200}, {}, 0, TextAnchor::MiddleCenter, false, false, false,
                  false,
                  {{{100, 50}}, {{100, 50}}},
                  {{400, 75, 100, 50}, {500, 75, 100, 50}}}),
    [](const auto& info) { return std::string(info.param.name); });

struct GridCase {
    const char* name;
    Vector2 parentSize;
    GridLayoutGroup::Constraint constraint;
    int constraintCount;
    TextAnchor alignment;
    GridLayoutGroup::Corner corner;
    int children;
    std::vector<Vector2> expectedLeftTop;
};

class GridLayoutTest : public UiTest, public ::testing::WithParamInterface<GridCase> {};

TEST_P(GridLayoutTest, PlacesCells) {
    const GridCase& c = GetParam();
    GameObject* parent = Node(canvasObject, "grid", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, c.parentSize});
    auto* g = parent->AddComponent<GridLayoutGroup>();
    g->cellSize = {100, 100};
    g->spacing = {10, 10};
    g->constraint = c.constraint;
    g->constraintCount = c.constraintCount;
    g->childAlignment = c.alignment;
    g->startCorner = c.corner;
    std::vector<RectTransform*> kids;
    for (int i = 0; i < c.children; ++i)
        kids.push_back(GetRectTransform(Node(parent, "cell" + std::to_string(i), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {7, 7}})));
    LayoutRebuilder::ForceRebuildLayoutImmediate(GetRectTransform(parent));
    for (int i = 0; i < c.children; ++i) {
        SCOPED_TRACE("cell " + std::to_string(i));
        Box b = BoxInParent(kids[i]);
        EXPECT_NEAR(b.left, c.expectedLeftTop[i].x, 0.01);
        EXPECT_NEAR(b.top, c.expectedLeftTop[i].y, 0.01);
        EXPECT_NEAR(b.width, 100, 0.01);
        EXPECT_NEAR(b.height, 100, 0.01);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, GridLayoutTest,
    ::testing::Values(
        GridCase{"FlexibleFourPerRow", {500, 500}, GridLayoutGroup::Constraint::Flexible, 0, TextAnchor::UpperLeft,
                 GridLayoutGroup::Corner::UpperLeft, 5, {{0, 0}, {110, 0}, {220, 0}, {330, 0}, {0, 110}}},
        GridCase{"TwoColumnsCentred", {500, 500}, GridLayoutGroup::Constraint::FixedColumnCount, 2,
                 TextAnchor::UpperCenter, GridLayoutGroup::Corner::UpperLeft, 3, {{145, 0}, {255, 0}, {145, 110}}},
        GridCase{"OneRowFromTheRight", {500, 500}, GridLayoutGroup::Constraint::FixedRowCount, 1,
                 TextAnchor::UpperLeft, GridLayoutGroup::Corner::UpperRight, 3, {{220, 0}, {110, 0}, {0, 0}}}),
    [](const auto& info) { return std::string(info.param.name); });

using LayoutTest = UiTest;

GameObject* Row(GameObject* parent, const std::string& name, float height) {
    GameObject* row = CreateUiObject(name, parent);
    row->AddComponent<LayoutElement>()->SetMinHeight(height).SetPreferredHeight(height);
    return row;
}

TEST_F(LayoutTest, ContentSizeFitterTakesTheGroupsPreferredHeight) {
    GameObject* content = Node(canvasObject, "Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* vlg = content->AddComponent<VerticalLayoutGroup>();
    vlg->padding = {0, 0, 10, 10};
    vlg->spacing = 16;
    vlg->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 3; ++i) Row(content, "row" + std::to_string(i), 96);
    LayoutRebuilder::ForceRebuildLayoutImmediate(GetRectTransform(content));
    EXPECT_FLOAT_EQ(GetRectTransform(content)->rect().height, 20 + 3 * 96 + 2 * 16);
    EXPECT_FLOAT_EQ(GetRectTransform(content)->rect().width, 1080);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(content->GetChild(2))).top, 10 + 2 * (96 + 16));
}

TEST_F(LayoutTest, InactiveAndIgnoringChildrenAreLeftOut) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 300, 600));
    auto* vlg = list->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    GameObject* a = Row(list, "a", 50);
    GameObject* hidden = Row(list, "hidden", 50);
    GameObject* free = Row(list, "free", 50);
    GameObject* b = Row(list, "b", 50);
    hidden->SetActive(false);
    free->GetComponent<LayoutElement>()->SetIgnoreLayout(true);
    Place(free, At(7, 7, 10, 10));
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(a)).top, 0);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(b)).top, 50);
    ExpectRect(GetRectTransform(free)->worldRect(), {7, 7, 10, 10});
}

TEST_F(LayoutTest, FramesRelayoutAfterChangesOnly) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 300, 600));
    auto* vlg = list->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    GameObject* a = Row(list, "a", 50);
    GameObject* b = Row(list, "b", 50);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(b)).top, 50);

    // A public field changed: noticed by the next frame.
    vlg->spacing = 10;
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(b)).top, 60);

    // Reordered siblings.
    b->SetSiblingIndex(0);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(a)).top, 60);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(b)).top, 0);

    // A child deactivated: the other moves up.
    b->SetActive(false);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(a)).top, 0);

    // Moving a laid-out child by hand sticks until something changes.
    GetRectTransform(a)->SetAnchoredPosition({5, -5});
    h.Step();
    EXPECT_EQ(GetRectTransform(a)->anchoredPosition(), (Vector2{5, -5}));
    a->GetComponent<LayoutElement>()->SetPreferredHeight(70);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(a)).top, 0);
    EXPECT_FLOAT_EQ(GetRectTransform(a)->rect().height, 70);
}

TEST_F(LayoutTest, WrappedTextHeightDependsOnTheWidthGivenByTheGroup) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 120, 1000));
    auto* vlg = list->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    GameObject* label = CreateUiObject("label", list);
    auto* text = label->AddComponent<Text>();
    text->SetFontSize(20);                 // estimate: 11 px a letter, 6 a blank, lines 24 apart
    text->SetText("aaaaa bbbbb ccccc");    // 55 + 6 + 55 + 6 + 55
    GameObject* after = Row(list, "after", 10);
    h.Step();
    EXPECT_FLOAT_EQ(GetRectTransform(label)->rect().width, 120);
    EXPECT_FLOAT_EQ(GetRectTransform(label)->rect().height, 48);  // two lines at 120
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(after)).top, 48);
    text->SetText("aaaaa");
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(after)).top, 24);
}

TEST_F(LayoutTest, LayoutElementPriorityOverridesTextPreferredSize) {
    GameObject* go = CreateUiObject("t", canvasObject);
    auto* text = go->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("Hello");
    auto* rt = GetRectTransform(go);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 55);
    go->AddComponent<LayoutElement>()->SetPreferredWidth(30);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 30);
    go->GetComponent<LayoutElement>()->SetMinWidth(40);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 40);  // never below the min
}

TEST_F(LayoutTest, NestedGroupsReportTheirContent) {
    GameObject* outer = Node(canvasObject, "outer", At(0, 0, 600, 600));
    auto* v = outer->AddComponent<VerticalLayoutGroup>();
    v->childForceExpandHeight = false;
    GameObject* inner = CreateUiObject("inner", outer);
    auto* hg = inner->AddComponent<HorizontalLayoutGroup>();
    hg->padding = {0, 0, 5, 5};
    hg->childForceExpandHeight = false;  // else the inner row would take the outer surplus
    for (int i = 0; i < 2; ++i) Row(inner, "cell", 40);
    GameObject* below = Row(outer, "below", 10);
    h.Step();
    EXPECT_FLOAT_EQ(GetRectTransform(inner)->rect().height, 50);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(below)).top, 50);
    EXPECT_FLOAT_EQ(GetRectTransform(inner->GetChild(1))->rect().width, 300);
}

TEST_F(LayoutTest, ClearChildrenLetsAListBeRefilledInTheSameFrame) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 300, 600));
    list->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    for (int i = 0; i < 3; ++i) Row(list, "old" + std::to_string(i), 50);
    h.Step();
    ClearChildren(list->transform());
    EXPECT_EQ(list->childCount(), 0);
    GameObject* fresh = Row(list, "new", 50);
    EXPECT_EQ(list->childCount(), 1);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(fresh)).top, 0);
    EXPECT_EQ(GameObject::Find("old0"), nullptr);
}

}  // namespace
