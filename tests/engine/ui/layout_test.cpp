/*
 * Runs layout groups, grids, fitters and layout elements against positions worked out by hand. Two
 * table-driven suites build a group from a case and compare each child's box, measured from the
 * parent's top left corner; the single tests cover nesting, text, and which changes a frame
 * notices. Layout happens either in h.Step(), which handles what changed, or on demand through a
 * forced rebuild, so placements are read after one of them. The last test applies random changes
 * to two equal trees and requires frame-by-frame layout to match laying out everything.
 */
#include <random>
#include <string>
#include <vector>

#include "engine/render/procedural.h"
#include "engine/ui/ui_node.h"

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;

namespace {

// Settings for one child. A negative value leaves that property unset on the LayoutElement;
// sizeDelta shows in the result just where the group doesn't control the size.
struct ChildSpec {
    Vector2 sizeDelta{100, 100};
    float preferredWidth = -1, preferredHeight = -1;
    float flexibleWidth = -1, flexibleHeight = -1;
};

// One row of the table. children and expected run in parallel, and PlacesChildren stops if their
// lengths differ; each expected box is left, top, width, height, with top growing downwards.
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
    // Where control is off, children keep their sizeDelta and the group only places them: 100 and
    // 50 tall with spacing 10 need 160 of 1000, so when centred the first one starts at (1000 -
    // 160) / 2 = 420.
    g->childControlWidth = c.controlWidth;
    g->childControlHeight = c.controlHeight;
    // Forced expansion hands out surplus even to children that ask for none: two of 100 in a
    // height of 1000 leave 800, so each gets 400 more and ends at 500.
    g->childForceExpandWidth = c.expandWidth;
    g->childForceExpandHeight = c.expandHeight;
    std::vector<RectTransform*> kids;
    for (size_t i = 0; i < c.children.size(); ++i) {
        const ChildSpec& s = c.children[i];
        GameObject* k =
            Node(parent, "c" + std::to_string(i), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, s.sizeDelta});
        auto* le = k->AddComponent<LayoutElement>();
        le->SetPreferredWidth(s.preferredWidth).SetPreferredHeight(s.preferredHeight);
        // Flexible sizes are weights for the surplus: 1 and 3 in a row of 400, with preferred
        // width 0, give 100 and 300. The heights in that case stay 0, as no preferred height is
        // set and nothing expands.
        le->SetFlexibleWidth(s.flexibleWidth).SetFlexibleHeight(s.flexibleHeight);
        kids.push_back(GetRectTransform(k));
    }
    h.Step();  // automatic layout in the frame
    // Must stop here on a mismatch, since the loop indexes expected by child.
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

// In the first case the width is 400 - 10 - 20 = 370 and the second child starts at 30 + 100 + 5 =
// 135. LowerRight measures from the far edges: 400 - 10 - 100 = 290 and 1000 - 20 - 100 = 880. In
// the row of preferred widths the second child starts at 20 + 100 + 10 = 130, and height expansion
// fills all 200. The centred row starts at (1000 - 200) / 2 = 400, and (200 - 50) / 2 = 75 from
// the top.
INSTANTIATE_TEST_SUITE_P(Table, LayoutGroupTest,
                         ::testing::Values(
                             // Padding (l, r, t, b), spacing, control size, expand width only.
                             GroupCase{"VerticalPaddingSpacing",
                                       true,
                                       {400, 1000},
                                       {10, 20, 30, 40},
                                       5,
                                       TextAnchor::UpperLeft,
                                       true,
                                       true,
                                       true,
                                       false,
                                       {{{0, 0}, -1, 100}, {{0, 0}, -1, 50}},
                                       {{10, 30, 370, 100}, {10, 135, 370, 50}}},
                             // Forced expansion shares the surplus height equally.
                             GroupCase{"VerticalForceExpand",
                                       true,
                                       {400, 1000},
                                       {},
                                       0,
                                       TextAnchor::UpperLeft,
                                       true,
                                       true,
                                       true,
                                       true,
                                       {{{0, 0}, -1, 100}, {{0, 0}, -1, 100}},
                                       {{0, 0, 400, 500}, {0, 500, 400, 500}}},
                             // Sizes left to the children, centred both ways.
                             GroupCase{"VerticalCentredUncontrolled",
                                       true,
                                       {400, 1000},
                                       {},
                                       10,
                                       TextAnchor::MiddleCenter,
                                       false,
                                       false,
                                       false,
                                       false,
                                       {{{100, 100}}, {{200, 50}}},
                                       {{150, 420, 100, 100}, {100, 530, 200, 50}}},
                             GroupCase{"VerticalLowerRight",
                                       true,
                                       {400, 1000},
                                       {0, 10, 0, 20},
                                       0,
                                       TextAnchor::LowerRight,
                                       false,
                                       false,
                                       false,
                                       false,
                                       {{{100, 100}}},
                                       {{290, 880, 100, 100}}},
                             GroupCase{"HorizontalPreferredWidths",
                                       false,
                                       {1000, 200},
                                       {20, 0, 0, 0},
                                       10,
                                       TextAnchor::UpperLeft,
                                       true,
                                       true,
                                       false,
                                       true,
                                       {{{0, 0}, 100}, {{0, 0}, 200}},
                                       {{20, 0, 100, 200}, {130, 0, 200, 200}}},
                             GroupCase{"HorizontalFlexibleShares",
                                       false,
                                       {400, 100},
                                       {},
                                       0,
                                       TextAnchor::UpperLeft,
                                       true,
                                       true,
                                       false,
                                       false,
                                       {{{0, 0}, 0, -1, 1}, {{0, 0}, 0, -1, 3}},
                                       {{0, 0, 100, 0}, {100, 0, 300, 0}}},
                             GroupCase{"HorizontalCentredRow",
                                       false,
                                       {1000, 200},
                                       {},
                                       0,
                                       TextAnchor::MiddleCenter,
                                       false,
                                       false,
                                       false,
                                       false,
                                       {{{100, 50}}, {{100, 50}}},
                                       {{400, 75, 100, 50}, {500, 75, 100, 50}}}),
                         [](const auto& info) { return std::string(info.param.name); });

// expectedLeftTop needs an entry for each child, as PlacesCells indexes it without checking its
// length. constraintCount is 0 in the Flexible case, where the parent's width sets the number of
// columns.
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
    // The children start at 7 x 7, far from the cell size, so a result of 100 x 100 shows that the
    // grid has set it.
    for (int i = 0; i < c.children; ++i)
        kids.push_back(GetRectTransform(
            Node(parent, "cell" + std::to_string(i), {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {7, 7}})));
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

// Four cells need 4 * 100 + 3 * 10 = 430 of 500 and a fifth would need 540, so the flexible grid
// wraps after four. Two columns are 210 wide and start at (500 - 210) / 2 = 145; the single cell
// of the last row keeps to the first column instead of being centred by itself. With the corner at
// the right, cells fill leftwards within the 320 wide block, which still sits at the left, so the
// first one is at 220.
INSTANTIATE_TEST_SUITE_P(Table, GridLayoutTest,
                         ::testing::Values(GridCase{"FlexibleFourPerRow",
                                                    {500, 500},
                                                    GridLayoutGroup::Constraint::Flexible,
                                                    0,
                                                    TextAnchor::UpperLeft,
                                                    GridLayoutGroup::Corner::UpperLeft,
                                                    5,
                                                    {{0, 0}, {110, 0}, {220, 0}, {330, 0}, {0, 110}}},
                                           GridCase{"TwoColumnsCentred",
                                                    {500, 500},
                                                    GridLayoutGroup::Constraint::FixedColumnCount,
                                                    2,
                                                    TextAnchor::UpperCenter,
                                                    GridLayoutGroup::Corner::UpperLeft,
                                                    3,
                                                    {{145, 0}, {255, 0}, {145, 110}}},
                                           GridCase{"OneRowFromTheRight",
                                                    {500, 500},
                                                    GridLayoutGroup::Constraint::FixedRowCount,
                                                    1,
                                                    TextAnchor::UpperLeft,
                                                    GridLayoutGroup::Corner::UpperRight,
                                                    3,
                                                    {{220, 0}, {110, 0}, {0, 0}}}),
                         [](const auto& info) { return std::string(info.param.name); });

using LayoutTest = UiTest;

// A child of fixed height for the groups under test. Minimum and preferred height are equal, so a
// group short of space has no range to shrink it in; the width is left unset.
GameObject* Row(GameObject* parent, const std::string& name, float height) {
    GameObject* row = CreateUiObject(name, parent);
    row->AddComponent<LayoutElement>()->SetMinHeight(height).SetPreferredHeight(height);
    return row;
}

TEST_F(LayoutTest, ContentSizeFitterTakesTheGroupsPreferredHeight) {
    // Anchored across the full width and to the top edge. A sizeDelta of 0 thus gives the canvas
    // width of 1080, while the height starts at 0 and comes from the fitter.
    GameObject* content = Node(canvasObject, "Content", {{0, 1}, {1, 1}, {0.5f, 1}, {0, 0}, {0, 0}});
    auto* vlg = content->AddComponent<VerticalLayoutGroup>();
    vlg->padding = {0, 0, 10, 10};
    vlg->spacing = 16;
    vlg->childForceExpandHeight = false;
    content->AddComponent<ContentSizeFitter>()->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
    for (int i = 0; i < 3; ++i) Row(content, "row" + std::to_string(i), 96);
    LayoutRebuilder::ForceRebuildLayoutImmediate(GetRectTransform(content));
    // 20 of padding, three rows of 96 and two gaps of 16 make 340; the third row starts at 10 + 2
    // * 112 = 234.
    EXPECT_FLOAT_EQ(GetRectTransform(content)->rect().height, 20 + 3 * 96 + 2 * 16);
    EXPECT_FLOAT_EQ(GetRectTransform(content)->rect().width, 1080);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(content->GetChild(2))).top, 10 + 2 * (96 + 16));
}

TEST_F(LayoutTest, InactiveAndIgnoringChildrenAreLeftOut) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 300, 600));
    auto* vlg = list->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    // hidden and free stand between a and b, so b starting at 50 shows that neither takes up a
    // slot.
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

// Each block makes one kind of change and steps a frame, building on the state the block before it
// left; once spacing is 10, the lower of the two rows stands at 50 + 10 = 60.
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
    // A position isn't watched as an input of layout, so this frame finds nothing to do and the
    // row stays at 5, -5.
    h.Step();
    EXPECT_EQ(GetRectTransform(a)->anchoredPosition(), (Vector2{5, -5}));
    // A watched change brings the list up to date again: the row gets the new height, and its
    // moved position is put back to the top.
    a->GetComponent<LayoutElement>()->SetPreferredHeight(70);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(a)).top, 0);
    EXPECT_FLOAT_EQ(GetRectTransform(a)->rect().height, 70);
}

// Public fields of layout components are only watched while enabled: what
// changed while a panel was hidden is laid out when it is shown again.
TEST_F(LayoutTest, SettingsChangedWhileHiddenAreLaidOutWhenShown) {
    GameObject* panel = Node(canvasObject, "panel", At(0, 0, 400, 800));
    auto* column = panel->AddComponent<VerticalLayoutGroup>();
    column->childForceExpandHeight = false;
    GameObject* top = Row(panel, "top", 50);
    GameObject* gridObject = Row(panel, "grid", 200);
    auto* grid = gridObject->AddComponent<GridLayoutGroup>();
    grid->cellSize = {50, 50};
    for (int i = 0; i < 4; ++i) CreateUiObject("cell" + std::to_string(i), gridObject);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(gridObject->GetChild(1))).left, 50);

    panel->SetActive(false);
    h.Step();
    grid->cellSize = {80, 30};
    // Written to the field directly, past the setter, so no call announces the change.
    top->GetComponent<LayoutElement>()->preferredHeightValue = 70;
    h.Step();
    panel->SetActive(true);
    h.Step();
    // The row is 70 tall, as the preferred height exceeds the minimum of 50, and the grid below
    // moves down with it.
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(gridObject)).top, 70);
    EXPECT_FLOAT_EQ(GetRectTransform(gridObject->GetChild(1))->rect().width, 80);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(gridObject->GetChild(1))).left, 80);
}

// Width has to be settled before height is asked for. At its preferred width of 177 the text would
// be one line of 24; at the 120 given by the list the first two words take 116, the third wraps,
// and the height is 48.
TEST_F(LayoutTest, WrappedTextHeightDependsOnTheWidthGivenByTheGroup) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 120, 1000));
    auto* vlg = list->AddComponent<VerticalLayoutGroup>();
    vlg->childForceExpandHeight = false;
    GameObject* label = CreateUiObject("label", list);
    auto* text = label->AddComponent<Text>();
    text->SetFontSize(20);  // estimate: 11 px a letter, 6 a blank, lines 24 apart
    text->SetText("aaaaa bbbbb ccccc");  // 55 + 6 + 55 + 6 + 55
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
    // The element wins although it asks for less than the text's 5 * 11 = 55.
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
    // Row sets no width, so the two cells share the 600 by forced expansion, 300 each.
    for (int i = 0; i < 2; ++i) Row(inner, "cell", 40);
    GameObject* below = Row(outer, "below", 10);
    h.Step();
    // The inner group reports 5 + 40 + 5 = 50 as its own preferred height, which the outer group
    // then uses to place below.
    EXPECT_FLOAT_EQ(GetRectTransform(inner)->rect().height, 50);
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(below)).top, 50);
    EXPECT_FLOAT_EQ(GetRectTransform(inner->GetChild(1))->rect().width, 300);
}

TEST_F(LayoutTest, ClearChildrenLetsAListBeRefilledInTheSameFrame) {
    GameObject* list = Node(canvasObject, "list", At(0, 0, 300, 600));
    list->AddComponent<VerticalLayoutGroup>()->childForceExpandHeight = false;
    for (int i = 0; i < 3; ++i) Row(list, "old" + std::to_string(i), 50);
    h.Step();
    // Takes the old rows out of the list immediately. If they still counted when the frame lays
    // out, the new row would land below them at 150.
    ClearChildren(list->transform());
    EXPECT_EQ(list->childCount(), 0);
    GameObject* fresh = Row(list, "new", 50);
    EXPECT_EQ(list->childCount(), 1);
    h.Step();
    EXPECT_FLOAT_EQ(BoxInParent(GetRectTransform(fresh)).top, 0);
    EXPECT_EQ(GameObject::Find("old0"), nullptr);
}

// A frame lays out only what changed; what it leaves must be what laying
// out everything from the same state gives (the same tree, built twice: one
// under the canvas, laid out by the frames; one under a plain root, laid out
// whole after every change).
TEST_F(LayoutTest, LayingOutWhatChangedEqualsLayingOutEverything) {
    // The fixed seed repeats the same sequence on each run with a given standard library, so a
    // failing step can be reproduced.
    std::mt19937 rng(77);
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Gives 0 to n - 1; n must be at least 1, as n - 1 wraps around for an unsigned zero.
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };
    const char* words[] = {"", "a", "Rs 10", "Classic Ludo 12", "a much longer label that wraps over lines"};
    auto sliced = procedural::SlicedSprite(procedural::RoundedRect(32, 32, 8), 10);
    auto plain = Sprite::FromTexture(procedural::Circle(24));

    // A list of rows, and a stretched panel with a fitted text and a grid.
    struct Tree {
        // Handles on the nodes the changes below pick from. Both trees fill their vectors in the
        // same order, so one index means matching nodes. Apart from extras, nothing held here is
        // destroyed by the changes, which keeps the pointers valid.
        GameObject* root;
        VerticalLayoutGroup *list, *column;
        GameObject *panel, *inner;
        ContentSizeFitter* fitter;
        GridLayoutGroup* grid;
        std::vector<GameObject*> cells, rows, extras;
        std::vector<HorizontalLayoutGroup*> rowGroups;
        std::vector<LayoutElement*> elements;
        std::vector<Text*> texts;
        std::vector<Image*> images;
    };
    auto build = [&](GameObject* root) {
        Tree t{};
        t.root = root;
        GameObject* list = Node(root, "List", At(0, 0, 500, 1500));
        t.list = list->AddComponent<VerticalLayoutGroup>();
        t.list->childForceExpandHeight = false;
        t.panel = Node(root, "Panel", At(520, 100, 400, 900));
        // Stretched over Panel with 20 less in each direction, so resizing Panel in case 7 reaches
        // the column, the fitted text and the grid.
        t.inner = Node(t.panel, "Inner", {{0, 0}, {1, 1}, {0.5f, 0.5f}, {0, 0}, {-20, -20}});
        t.column = t.inner->AddComponent<VerticalLayoutGroup>();
        GameObject* fitted = CreateUiObject("Fitted", t.inner);
        t.fitter = fitted->AddComponent<ContentSizeFitter>();
        t.fitter->verticalFit = ContentSizeFitter::FitMode::PreferredSize;
        t.texts.push_back(fitted->AddComponent<Text>());
        GameObject* grid = CreateUiObject("Grid", t.inner);
        t.grid = grid->AddComponent<GridLayoutGroup>();
        for (int i = 0; i < 5; ++i) t.cells.push_back(CreateUiObject("Cell" + std::to_string(i), grid));
        for (int i = 0; i < 8; ++i) {
            GameObject* row = CreateUiObject("Row" + std::to_string(i), list);
            t.rows.push_back(row);
            t.images.push_back(row->AddComponent<Image>());
            auto* hlg = row->AddComponent<HorizontalLayoutGroup>();
            // Expansion, layout elements and font sizes vary with i, so the eight rows differ from
            // one another in how they are sized.
            hlg->childForceExpandWidth = i % 2 == 0;
            hlg->padding = {4, 4, 2, 2};
            t.rowGroups.push_back(hlg);
            if (i % 3 != 2) t.elements.push_back(&row->AddComponent<LayoutElement>()->SetMinHeight(40));
            for (int k = 0; k < 2; ++k) {
                auto* text = CreateUiObject("Label" + std::to_string(k), row)->AddComponent<Text>();
                text->SetFontSize(10 + 2 * (i + k));
                text->SetText(words[(i + k) % 5]);
                t.texts.push_back(text);
                if (k == 0)
                    t.elements.push_back(&text->gameObject()->AddComponent<LayoutElement>()->SetFlexibleWidth(1));
            }
        }
        return t;
    };
    // A row made after the first layout, at a place among `parent`'s children.
    auto extraRow = [&](GameObject* parent, const std::string& name, int index, float height) {
        GameObject* row = CreateUiObject(name, parent);
        row->SetSiblingIndex(index);
        row->AddComponent<HorizontalLayoutGroup>()->childForceExpandWidth = false;
        row->AddComponent<LayoutElement>()->SetMinHeight(height);
        auto* text = CreateUiObject("Label", row)->AddComponent<Text>();
        text->SetFontSize(14);
        text->SetText(words[index % 5]);
        return row;
    };
    // Has no canvas, so frames leave it alone and LayOutAll does its layout. Its size has to match
    // the canvas, because positions of nodes under the root depend on it.
    GameObject* plainRoot = Node(nullptr, "Plain", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {1080, 1920}});
    Tree framed = build(canvasObject), whole = build(plainRoot);
    Tree* both[] = {&framed, &whole};

    // Placement of every node below the root, by path.
    auto snapshot = [](const Tree& t) {
        std::vector<std::pair<std::string, std::vector<float>>> out;
        auto walk = [&](auto& self, GameObject* g, const std::string& path) -> void {
            for (int i = 0; i < g->childCount(); ++i) {
                GameObject* c = g->GetChild(i);
                // Hidden nodes are skipped with all below them: their placement may be out of date
                // until they are shown again.
                if (!c->activeSelf()) continue;
                auto* rt = GetRectTransform(c);
                Rect r = rt->rect();
                Vector3 lp = rt->localPosition();
                const std::string at = path + "/" + c->name();
                out.push_back({at,
                               {rt->anchorMin().x, rt->anchorMin().y, rt->anchorMax().x, rt->anchorMax().y,
                                rt->anchoredPosition().x, rt->anchoredPosition().y, rt->sizeDelta().x,
                                rt->sizeDelta().y, r.x, r.y, r.width, r.height, lp.x, lp.y}});
                self(self, c, at);
            }
        };
        walk(walk, t.root, "");
        return out;
    };

    h.Step();
    ui::detail::LayOutAll(GetRectTransform(plainRoot));
    for (int step = 0; step < 300; ++step) {
        std::string what;
        // One to three changes fall in the same frame, so their interplay is tested too.
        for (size_t k = pick(3) + 1; k > 0; --k) {
            const size_t kind = pick(23);
            const size_t i = pick(64);
            // Random values are drawn here, before the loop over the trees and whether or not the
            // case uses them. A draw inside that loop would give the two trees different changes.
            const float x = real(0, 1), y = real(0, 1), z = real(0, 1);
            const size_t m = pick(3), n = pick(9);
            what += " " + std::to_string(kind);
            for (Tree* tp : both) {
                Tree& t = *tp;
                // No case merely moves a laid-out child: a frame lets such a move stand, as
                // FramesRelayoutAfterChangesOnly shows, while LayOutAll would undo it, and the
                // trees would rightly differ.
                switch (kind) {
                    // m and n % 3 are each 0 to 2, so the sum stays within the five words.
                    case 0: t.texts[i % t.texts.size()]->SetText(words[m + (n % 3)]); break;
                    case 1: t.texts[i % t.texts.size()]->SetFontSize(static_cast<int>(8 + n * 2)); break;
                    case 2: t.texts[i % t.texts.size()]->SetWordWrap(m == 0); break;
                    case 3: {
                        LayoutElement* e = t.elements[i % t.elements.size()];
                        // Fields are written directly here and in several cases below, so the
                        // frame has to notice the change without a setter; -1 unsets a value.
                        e->preferredWidthValue = m == 0 ? -1 : 10 + 190 * x;
                        e->preferredHeightValue = n < 3 ? -1 : 10 + 110 * y;
                        e->flexibleWidthValue = n % 2 ? -1 : 2 * z;
                        break;
                    }
                    case 4: {
                        HorizontalLayoutGroup* g = t.rowGroups[i % t.rowGroups.size()];
                        g->spacing = 12 * x;
                        g->childControlWidth = m != 0;
                        // n runs from 0 to 8 and is cast straight to the enum, as m is from 0 to 2
                        // in cases 11 and 12; the ranges drawn above decide which values are
                        // reached.
                        g->childAlignment = static_cast<TextAnchor>(n);
                        break;
                    }
                    case 5:
                        t.list->spacing = 20 * x;
                        t.list->padding.top = static_cast<int>(n * 3);
                        break;
                    case 6:
                        t.column->childForceExpandHeight = m == 0;
                        t.column->childControlHeight = n != 0;
                        break;
                    case 7: GetRectTransform(t.panel)->SetSizeDelta({200 + 400 * x, 300 + 900 * y}); break;
                    case 8: GetRectTransform(t.inner)->SetAnchorMax({0.5f + 0.5f * x, 1}); break;
                    case 9: t.images[i % t.images.size()]->SetSprite(m == 0 ? nullptr : m == 1 ? sliced : plain); break;
                    case 10: t.images[i % t.images.size()]->type = m ? Image::Type::Sliced : Image::Type::Simple; break;
                    case 11: t.fitter->horizontalFit = static_cast<ContentSizeFitter::FitMode>(m); break;
                    case 12:
                        t.grid->cellSize = {20 + 100 * x, 20 + 60 * y};
                        t.grid->constraint = static_cast<GridLayoutGroup::Constraint>(m);
                        break;
                    case 13: GetRectTransform(t.cells[i % t.cells.size()])->SetPivot({x, y}); break;
                    // Hides in about one of three picks; a hidden row keeps collecting changes
                    // until a later pick shows it.
                    case 14: t.rows[i % t.rows.size()]->SetActive(m != 0); break;
                    case 15:
                        GetRectTransform(t.rows[i % t.rows.size()])->SetSizeDelta({50 + 350 * x, 20 + 70 * y});
                        break;
                    // Structure: order, parents, components, objects made and destroyed.
                    case 16: t.rows[i % t.rows.size()]->SetSiblingIndex(static_cast<int>(n)); break;
                    case 17:
                        t.rows[i % t.rows.size()]->SetParent(m == 0 ? t.inner : t.list->gameObject(), n % 2 == 0);
                        break;
                    case 18: {
                        // Label1 is used because its element isn't held in elements. Label0's is,
                        // and destroying that one would leave a dangling pointer for case 3.
                        GameObject* label = t.rows[i % t.rows.size()]->FindChild("Label1");
                        if (auto* e = label->GetComponent<LayoutElement>())
                            Destroy(e);
                        else
                            label->AddComponent<LayoutElement>()->SetPreferredWidth(20 + 100 * x);
                        break;
                    }
                    case 19: t.rowGroups[i % t.rowGroups.size()]->SetEnabled(m != 0); break;
                    case 20:
                        // Step and k make the name unique over the run and equal in both trees.
                        t.extras.push_back(extraRow(m == 0 ? t.inner : t.list->gameObject(),
                                                    "Extra" + std::to_string(step) + "_" + std::to_string(k),
                                                    static_cast<int>(n), 10 + 50 * x));
                        break;
                    case 21:
                        if (!t.extras.empty()) {
                            GameObject* gone = t.extras[i % t.extras.size()];
                            // Forgotten before it is destroyed, so no later pick reaches a dead
                            // object. Both ways of destroying are tried: at once, and deferred to
                            // the frame.
                            std::erase(t.extras, gone);
                            if (m == 0)
                                DestroyImmediate(gone);
                            else
                                Destroy(gone);
                        }
                        break;
                    // Takes the column with its text, grid and any rows moved there out of layout,
                    // and later brings them back with the changes made meanwhile.
                    case 22: t.inner->SetActive(m != 0); break;
                }
            }
        }
        // The frame must come before LayOutAll: it also completes pending Destroy calls in the
        // plain tree, which would otherwise be laid out with the doomed objects still in place.
        h.Step();
        ui::detail::LayOutAll(GetRectTransform(plainRoot));
        const auto a = snapshot(framed), b = snapshot(whole);
        ASSERT_EQ(a.size(), b.size());
        // Floats are compared exactly, without a tolerance; the message names the step, the kinds
        // of change and the first node that differs.
        for (size_t i = 0; i < b.size(); ++i)
            ASSERT_EQ(a[i].second, b[i].second) << "step " << step << ", changes" << what << ": " << b[i].first;
    }
}

}  // namespace
