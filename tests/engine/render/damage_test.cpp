// Damage tracking: a frame drawn again over the last one composites only
// what changed, and the pixels always equal a full redraw.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "engine/frame/frame.h"
#include "engine/render/procedural.h"
#include "engine/ui/canvas.h"
#include "engine/ui/draw_list.h"
#include "engine/ui/graphic.h"
#include "engine/ui/rect_transform.h"
#include "engine/ui/screen.h"
#include "engine/ui/ui_node.h"
#include "engine/ui/ui_system.h"
#include "tests/support/harness.h"

namespace {

using namespace engine;

// Used for the screen and for both textures, so a node's coordinates in the canvas count in the
// same units as the pixels being compared.
constexpr int kWidth = 240, kHeight = 320;

// The renderer and its texture live as long as one test, because the second and later draws are
// only partial if both still hold the previous frame.
class DamageTest : public ::testing::Test {
protected:
    // Runs before each test body, so the resolution and the text metrics are in place before a
    // test makes its first node or measures text.
    void SetUp() override {
        Screen::SetResolution(kWidth, kHeight);
        InstallFontTextMetrics();
        canvas = CreateUiObject("Canvas");
        canvas->AddComponent<Canvas>();
    }

    // Both anchors and the pivot sit at (0, 0), so r is an offset from the parent's corner and the
    // size delta is the size itself. Offsets add up through parents: a label at (8, 2) in a row at
    // (10, 10) in a panel at (20, 40) starts at (38, 52) in the canvas.
    GameObject* Node(const std::string& name, GameObject* parent, Rect r) {
        GameObject* g = CreateUiObject(name, parent);
        auto* rt = GetRectTransform(g);
        rt->SetAnchors({0, 0}, {0, 0});
        rt->SetPivot({0, 0});
        rt->SetAnchoredPosition({r.x, r.y});
        rt->SetSizeDelta({r.width, r.height});
        return g;
    }

    // Draws incrementally into the kept frame and in full into a fresh one
    // with a renderer that remembers nothing; they must match.
    void DrawBothWays(const std::string& step) {
        // One list feeds both renderers, so a mismatch can only come from how they draw, not from
        // how the list was built.
        gfx::DrawList items;
        ui::BuildDrawList(items);
        incremental.Render(items, kept, kWidth, kHeight);
        Renderer fresh;
        Texture full(kWidth, kHeight);
        fresh.Render(items, full, kWidth, kHeight);
        // Read through the const overload: a later test writes through the non-const pixels() and
        // expects a full redraw after it, so comparing must not look like such a write.
        const auto& a = std::as_const(kept).pixels();
        const auto& b = std::as_const(full).pixels();
        // The loop below indexes both arrays by the size of one, so unequal sizes have to stop
        // here.
        ASSERT_EQ(a.size(), b.size());
        // Counts every mismatch but keeps the index of the first alone, since differ++ yields 0
        // just once. Index 500 is reported as (20, 2): 500 % 240 and 500 / 240.
        size_t differ = 0, first = 0;
        for (size_t i = 0; i < b.size(); ++i)
            if (a[i] != b[i] && differ++ == 0) first = i;
        // A failed ASSERT returns from this helper, not from the test, so a caller that loops must
        // check HasFatalFailure() itself.
        ASSERT_EQ(differ, 0u) << step << ": first at (" << first % kWidth << ", " << first / kWidth << ")";
    }

    // Declared first, so it is constructed before the other members and destroyed after them.
    testsupport::Harness h;
    GameObject* canvas = nullptr;
    Renderer incremental;
    Texture kept{kWidth, kHeight};
};

// Makes one random change per step and compares the pixels after each. Equal pixels alone would
// also pass if every frame were redrawn in full, so the statistics are checked too, to prove that
// partial draws took place.
TEST_F(DamageTest, RandomChangesDrawTheSamePixelsAsAFullRedraw) {
    // A fixed seed repeats the same run with a given toolchain. The standard leaves the
    // distributions' algorithms open, so another standard library may produce a different
    // sequence.
    std::mt19937 rng(1234);
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    // Gives an index from 0 to n - 1. n must not be 0, because n - 1 would wrap to the largest
    // size_t.
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };

    Node("Back", canvas, {0, 0, kWidth, kHeight})->AddComponent<Image>()->color = Color::Rgb(20, 60, 40);
    auto round = procedural::SlicedSprite(procedural::RoundedRect(32, 32, 10), 12);
    auto disc = Sprite::FromTexture(procedural::Circle(40));
    auto ring = Sprite::FromTexture(procedural::Ring(48, 5, Color(1, 0.8f, 0.2f)));
    auto grad = Sprite::FromTexture(procedural::VerticalGradient(30, 60, Color::red(), Color::blue(), 6));
    // Entry 0 is null so that the sprite change can also take a sprite away; the pieces below
    // start at entry 1 and so begin with a real one.
    const std::vector<std::shared_ptr<Sprite>> sprites{nullptr, round, disc, ring, grad};

    // A clipped panel holding a list, and loose items above it.
    GameObject* panel = Node("Panel", canvas, {20, 40, 200, 180});
    panel->AddComponent<Image>()->color = Color(0.1f, 0.1f, 0.3f, 0.9f);
    auto* mask = panel->AddComponent<RectMask2D>();
    auto* group = panel->AddComponent<CanvasGroup>();
    // Rows go in first and pieces second, in step with images: 0 to 5 are rows and 6 to 13 are
    // pieces in both vectors. The changes below rely on these positions, so adding a row or
    // reordering the loops means adjusting them.
    std::vector<GameObject*> movable;
    std::vector<Image*> images;
    std::vector<Text*> texts;
    for (int i = 0; i < 6; ++i) {
        // Rows are 34 apart, so row 5 spans 180 to 210 in a panel 180 high and starts just outside
        // the clip. Random moves can carry it in, and carry others out.
        GameObject* row = Node("Row" + std::to_string(i), panel, {10, 10.0f + 34 * i, 180, 30});
        auto* img = row->AddComponent<Image>();
        img->SetSprite(round);
        img->type = Image::Type::Sliced;
        img->color = Color(0.9f, 0.9f, 0.95f, 0.8f);
        images.push_back(img);
        auto* t = Node("Label", row, {8, 2, 160, 26})->AddComponent<Text>();
        t->SetText("Row " + std::to_string(i));
        t->SetFontSize(18);
        t->color = Color::black();
        texts.push_back(t);
        movable.push_back(row);
    }
    for (int i = 0; i < 8; ++i) {
        GameObject* g = Node("Piece" + std::to_string(i), canvas, {real(0, 200), real(0, 280), 40, 40});
        auto* img = g->AddComponent<Image>();
        // Cycles through entries 1 to 4, so each real sprite is on two pieces.
        img->SetSprite(sprites[1 + i % 4]);
        img->color = Color(real(0.3f, 1), real(0.3f, 1), real(0.3f, 1), 1);
        // Piece 3 is images[9], after the six rows; the fill change below addresses it by that
        // index.
        if (i == 3) {
            img->type = Image::Type::Filled;
            img->fillMethod = Image::FillMethod::Radial360;
        }
        images.push_back(img);
        movable.push_back(g);
    }
    auto* title = Node("Title", canvas, {10, 280, 220, 36})->AddComponent<Text>();
    title->SetText("<b>Score</b> <color=#ffcc00>12</color>");
    title->SetFontSize(22);
    texts.push_back(title);

    DrawBothWays("first frame");
    // With no earlier frame to build on, the first draw has to cover everything.
    EXPECT_TRUE(incremental.lastStats().full);
    DrawBothWays("nothing changed");
    // An unchanged list must leave no damaged rectangle at all, while the pixel comparison shows
    // the old frame is still intact.
    EXPECT_EQ(incremental.lastStats().rects, 0);

    // Counts the frames that were not full and touched under half the pixels, that is fewer than
    // 38400 of 76800.
    int partial = 0;
    for (int step = 0; step < 250; ++step) {
        std::string what;
        switch (pick(10)) {
            case 0: {  // a move, by a fraction of a pixel or far
                // Offsets add to the current position, so an item drifts over many steps and may
                // leave its clip or the screen and come back.
                auto* rt = GetRectTransform(movable[pick(movable.size())]);
                rt->SetAnchoredPosition(rt->anchoredPosition() + Vector2{real(-30, 30), real(-30, 30)});
                what = "move";
                break;
            }
            case 1: {
                Image* img = images[pick(images.size())];
                img->color = Color(real(0, 1), real(0, 1), real(0, 1), real(0.2f, 1));
                what = "fade";
                break;
            }
            case 2: {
                Text* t = texts[pick(texts.size())];
                t->SetText(std::to_string(pick(100000)) + (pick(2) ? " coins" : ""));
                what = "text edit";
                break;
            }
            case 3: {
                GameObject* g = movable[pick(movable.size())];
                // The index is drawn from the parent's present child count, so it stays in range.
                // A piece shares its parent with Back, so index 0 puts it behind the full-screen
                // background.
                g->transform()->SetSiblingIndex(static_cast<int>(pick(g->parent()->children().size())));
                what = "reorder";
                break;
            }
            case 4: {
                GameObject* g = movable[pick(movable.size())];
                // A hidden item stays in the vectors, so later steps may change it while it is not
                // drawn and then show it again.
                g->SetActive(!g->activeSelf());
                what = "show or hide";
                break;
            }
            case 5:
                // The clip changes while the rows under it stay put, so the damage must come from
                // the clip and not from an item's own rectangle.
                mask->paddingTop = real(0, 60);
                mask->paddingLeft = real(0, 40);
                what = "clip";
                break;
            case 6:
                group->alpha = real(0.3f, 1);
                what = "group alpha";
                break;
            case 7: {
                // 6 + pick(8) selects a piece, never a row, so the rows keep their sliced sprite.
                Image* img = images[6 + pick(8)];
                img->SetSprite(sprites[pick(sprites.size())]);
                what = "sprite";
                break;
            }
            case 8:
                images[9]->SetFillAmount(real(0, 1));
                images[9]->type = Image::Type::Filled;
                what = "fill";
                break;
            case 9:
                // Pieces only. The pivot is at the corner, so a turn swings the whole piece and
                // the area it covers is no longer an upright rectangle.
                movable[6 + pick(8)]->transform()->SetLocalRotation(real(-40, 40));
                what = "rotate";
                break;
        }
        // The label names the step and the kind of change, which together with the fixed seed is
        // enough to find the failing change again.
        DrawBothWays("step " + std::to_string(step) + " (" + what + ")");
        // Stops at the first mismatch; without this the loop would go on and bury it under later
        // failures.
        if (::testing::Test::HasFatalFailure()) return;
        const auto& st = incremental.lastStats();
        if (!st.full && st.pixels < int64_t{kWidth} * kHeight / 2) ++partial;
    }
    // Most changes touched a small part of the frame.
    EXPECT_GT(partial, 150);
}

// The old place (20 to 50) and the new one (120 to 150 across, 200 to 230 along y) are far apart,
// so they must stay two rectangles. One rectangle around both would cover 130 by 210, or 27300
// pixels.
TEST_F(DamageTest, AMovedItemDamagesItsOldAndNewPlaceOnly) {
    Node("Back", canvas, {0, 0, kWidth, kHeight})->AddComponent<Image>()->color = Color::Rgb(0, 0, 80);
    GameObject* piece = Node("Piece", canvas, {20, 20, 30, 30});
    piece->AddComponent<Image>()->SetSprite(Sprite::FromTexture(procedural::Circle(30)));
    DrawBothWays("first");
    GetRectTransform(piece)->SetAnchoredPosition({120, 200});
    DrawBothWays("moved");
    const auto& st = incremental.lastStats();
    EXPECT_FALSE(st.full);
    EXPECT_EQ(st.rects, 2);
    // The piece is 30 by 30, so 32 by 32 leaves a margin of one pixel on each side: 2048 pixels
    // for both places.
    EXPECT_LE(st.pixels, 2 * 32 * 32);
}

// Partial drawing is valid only over pixels the renderer knows. An outside write must cost a full
// redraw, while a copy handed over with Adopt can be continued from.
TEST_F(DamageTest, AFrameHeldElsewhereIsDrawnFullyAndTheCopyPartially) {
    Node("Back", canvas, {0, 0, kWidth, kHeight})->AddComponent<Image>()->color = Color::Rgb(0, 80, 0);
    Node("Piece", canvas, {20, 20, 30, 30})->AddComponent<Image>();
    DrawBothWays("first");
    kept.pixels()[0] = 0;  // written behind the renderer's back
    DrawBothWays("after an outside write");
    // DrawBothWays has already shown that the overwritten pixel was repaired; this shows it was
    // done by a full redraw.
    EXPECT_TRUE(incremental.lastStats().full);

    Texture copy(kept);
    // The copy holds the pixels of the frame just drawn, so the renderer can take it as its last
    // frame and draw only the difference into it.
    incremental.Adopt(copy);
    // The scene has two images and either will do, since only the full flag is checked below, not
    // the size of the damage.
    auto* piece = FindObjectOfType<Image>();
    piece->color = Color::red();
    gfx::DrawList items;
    ui::BuildDrawList(items);
    // Called directly because DrawBothWays always draws into kept, and the target here is the
    // copy.
    incremental.Render(items, copy, kWidth, kHeight);
    EXPECT_FALSE(incremental.lastStats().full);
}

// The draw list of a frame where nothing moved comes from the kept walk of
// the tree; after any sequence of changes it must equal a fresh walk's.
TEST_F(DamageTest, TheKeptWalkAlwaysGivesTheItemsOfAFreshWalk) {
    std::mt19937 rng(99);
    auto real = [&](float lo, float hi) { return std::uniform_real_distribution<float>(lo, hi)(rng); };
    auto pick = [&](size_t n) { return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(rng)); };

    Node("Back", canvas, {0, 0, kWidth, kHeight})->AddComponent<Image>()->color = Color::Rgb(20, 60, 40);
    auto disc = Sprite::FromTexture(procedural::Circle(24));
    GameObject* view = Node("View", canvas, {10, 60, 200, 160});
    auto* rmask = view->AddComponent<RectMask2D>();
    auto* group = view->AddComponent<CanvasGroup>();
    // Has no graphic of its own. Moving it scrolls the items below it under the clip of View.
    GameObject* content = Node("Content", view, {0, 0, 200, 160});
    GameObject* framed = Node("Framed", canvas, {120, 200, 100, 100});
    framed->AddComponent<Image>()->color = Color::white();
    auto* mask = framed->AddComponent<Mask>();
    auto* inner = framed->AddComponent<CanvasGroup>();
    GameObject* popup = Node("Popup", canvas, {40, 40, 120, 80});
    // A canvas inside a canvas, so its items can be sorted apart from their place in the tree.
    auto* popupCanvas = popup->AddComponent<Canvas>();
    popup->AddComponent<Image>()->color = Color(0.2f, 0.2f, 0.2f, 0.9f);
    // nodes[i] carries graphics[i]. Each change that adds or removes must update both vectors
    // alike; texts is an unordered subset of graphics and has to drop a Text before it is
    // destroyed.
    std::vector<GameObject*> nodes;
    std::vector<Graphic*> graphics;
    std::vector<Text*> texts;
    for (int i = 0; i < 24; ++i) {
        // Items 0 to 13 go under the scrolled content, 14 to 18 under the mask and 19 to 23 under
        // the popup, so each kind of parent gets some.
        GameObject* parent = i < 14 ? content : i < 19 ? framed : popup;
        GameObject* g = Node("Item" + std::to_string(i), parent, {real(-20, 180), real(-60, 200), 40, 24});
        if (i % 3 == 0) {
            auto* t = g->AddComponent<Text>();
            t->SetText("item " + std::to_string(i));
            t->SetFontSize(14);
            texts.push_back(t);
            graphics.push_back(t);
        } else {
            auto* img = g->AddComponent<Image>();
            if (i % 3 == 1) img->SetSprite(disc);
            img->color = Color(real(0, 1), real(0, 1), real(0, 1), 1);
            graphics.push_back(img);
        }
        nodes.push_back(g);
    }

    // Returns void because ASSERT needs it, and a failure leaves only the lambda. The clip
    // rectangle is compared only for clipped items, as it carries no meaning for the others.
    auto same = [](const gfx::DrawList& a, const gfx::DrawList& b, const std::string& step) {
        ASSERT_EQ(a.size(), b.size()) << step;
        for (size_t i = 0; i < a.size(); ++i) {
            const auto &x = a[i], &y = b[i];
            const std::string at = step + ", item " + std::to_string(i);
            ASSERT_EQ(x.source, y.source) << at;
            for (int c = 0; c < 4; ++c) ASSERT_EQ(x.corners[c], y.corners[c]) << at;
            ASSERT_EQ(x.color, y.color) << at;
            ASSERT_EQ(x.clipped, y.clipped) << at;
            if (x.clipped) {
                ASSERT_EQ(x.clipRect, y.clipRect) << at;
            }
            ASSERT_EQ(x.localRect, y.localRect) << at;
            ASSERT_EQ(x.pixelScale, y.pixelScale) << at;
            ASSERT_EQ(x.sprite, y.sprite) << at;
            ASSERT_EQ(x.fillAmount, y.fillAmount) << at;
            ASSERT_EQ(x.textStamp, y.textStamp) << at;
            ASSERT_EQ(x.textAlpha, y.textAlpha) << at;
        }
    };
    // Only these four are picked as new parents, never an entry of nodes. So reparenting cannot
    // form a cycle, and destroying one entry cannot take another with it.
    GameObject* parents[] = {content, framed, popup, canvas};
    // Kind 0 is a text, 1 an image with the disc and 2 an image without a sprite. It registers a
    // text in texts but leaves graphics to the caller, who either appends the result or puts it
    // into an existing slot.
    auto addGraphic = [&](GameObject* g, size_t kind) -> Graphic* {
        if (kind == 0) {
            auto* t = g->AddComponent<Text>();
            t->SetText("item " + std::to_string(pick(1000)));
            t->SetFontSize(14);
            texts.push_back(t);
            return t;
        }
        auto* img = g->AddComponent<Image>();
        if (kind == 1) img->SetSprite(disc);
        img->color = Color(real(0, 1), real(0, 1), real(0, 1), 1);
        return img;
    };
    // Every entry of the walk, culled or not, in draw order.
    auto walked = [] {
        // An unclipped entry gets an empty Rect in place of its clip, so a leftover value there
        // cannot make two walks differ.
        std::vector<std::tuple<const Graphic*, const Canvas*, Rect, bool, Rect, Color>> out;
        ui::ForEachDrawable([&](const ui::DrawItem& d) {
            out.emplace_back(d.graphic, d.canvas, d.screenRect, d.clipped, d.clipped ? d.clipRect : Rect{}, d.color);
        });
        return out;
    };
    std::vector<GameObject*> plains;  // objects with a plain transform
    auto& ui = ui::detail::State();
    // The counter belongs to shared state and may already be above zero, so the final check uses
    // the difference.
    const uint64_t keptBefore = ui.drawWalksKeepingSubtrees;
    int held = 0;
    for (int step = 0; step < 400; ++step) {
        std::string what;
        bool destroyQueued = false;
        std::vector<size_t> swapped;  // nodes whose graphic goes at the end of the frame
        for (size_t k = pick(3); k > 0; --k) {  // none, one or two changes
            switch (pick(21)) {
                case 0: {
                    auto* rt = GetRectTransform(nodes[pick(nodes.size())]);
                    rt->SetAnchoredPosition(rt->anchoredPosition() + Vector2{real(-40, 40), real(-40, 40)});
                    what += " move";
                    break;
                }
                case 1: {
                    Color c(real(0, 1), real(0, 1), real(0, 1), pick(4) == 0 ? 0.0f : real(0.2f, 1));
                    graphics[pick(graphics.size())]->color = c;
                    what += " colour";
                    break;
                }
                case 2:
                    // pick(0) would wrap. Leaving early also leaves the label untouched, so the
                    // step may still count as one without a change.
                    if (texts.empty()) break;
                    texts[pick(texts.size())]->SetText(pick(4) == 0 ? "" : std::to_string(pick(1000)));
                    what += " text";
                    break;
                case 3: {
                    GameObject* g = nodes[pick(nodes.size())];
                    g->transform()->SetSiblingIndex(static_cast<int>(pick(g->parent()->children().size())));
                    what += " reorder";
                    break;
                }
                case 4: {
                    GameObject* g = nodes[pick(nodes.size())];
                    g->SetActive(!g->activeSelf());
                    what += " show/hide";
                    break;
                }
                // Switches off the component alone; its object stays active, unlike the change
                // above.
                case 5: {
                    Graphic* g = graphics[pick(graphics.size())];
                    g->SetEnabled(!g->enabled());
                    what += " enable";
                    break;
                }
                case 6:
                    rmask->paddingLeft = real(0, 50);
                    rmask->paddingTop = real(0, 50);
                    what += " padding";
                    break;
                case 7:
                    (pick(2) ? group : inner)->alpha = pick(5) == 0 ? 0.0f : real(0.2f, 1);
                    inner->ignoreParentGroups = pick(2) == 0;
                    what += " group";
                    break;
                case 8:
                    mask->showMaskGraphic = !mask->showMaskGraphic;
                    what += " mask graphic";
                    break;
                case 9: {
                    Transform* t = nodes[pick(nodes.size())]->transform();
                    if (pick(2))
                        t->SetLocalRotation(real(-30, 30));
                    else
                        t->SetLocalScale({real(0.5f, 1.5f), real(0.5f, 1.5f), 1});
                    what += " rotate/scale";
                    break;
                }
                case 10:
                    popupCanvas->SetOverrideSorting(!popupCanvas->overrideSorting());
                    // Converted to int before subtracting, since an unsigned 0 - 1 would wrap. The
                    // order is -1, 0 or 1, so the popup falls below, level with or above order 0.
                    popupCanvas->SetSortingOrder(static_cast<int>(pick(3)) - 1);
                    what += " sorting";
                    break;
                case 11:
                    nodes[pick(nodes.size())]->SetParent(parents[pick(4)], pick(2) == 0);
                    what += " reparent";
                    break;
                case 12:
                    GetRectTransform(content)->SetAnchoredPosition({0, real(-200, 200)});
                    what += " scroll";
                    break;
                case 13:
                    // Removing a node shifts the later indices, which would make those in swapped
                    // point at other nodes, so such a step only resizes. The size limit keeps at
                    // least 15 nodes.
                    if (pick(2) || nodes.size() < 16 || !swapped.empty()) {
                        Screen::SetResolution(pick(2) ? kWidth : kWidth / 2, kHeight);
                    } else {
                        size_t i = pick(nodes.size());  // graphics[i] is on nodes[i]
                        // Must come before DestroyImmediate: afterwards graphics[i] points to a
                        // destroyed object and could not be cast.
                        if (auto* t = dynamic_cast<Text*>(graphics[i])) std::erase(texts, t);
                        graphics.erase(graphics.begin() + static_cast<ptrdiff_t>(i));
                        DestroyImmediate(nodes[i]);
                        nodes.erase(nodes.begin() + static_cast<ptrdiff_t>(i));
                    }
                    what += " resize/destroy";
                    break;
                case 14: {  // a new object, anywhere in its parent's children
                    GameObject* parent = parents[pick(4)];
                    GameObject* g =
                        Node("Added" + std::to_string(step), parent, {real(-20, 180), real(-60, 200), 40, 24});
                    // The child count already includes the new object, so it may land anywhere
                    // from first to last.
                    g->transform()->SetSiblingIndex(static_cast<int>(pick(parent->children().size())));
                    graphics.push_back(addGraphic(g, pick(3)));
                    nodes.push_back(g);
                    what += " add";
                    break;
                }
                case 15: {
                    GameObject* g = nodes[pick(nodes.size())];
                    if (g->GetComponent<CanvasGroup>()) break;
                    g->AddComponent<CanvasGroup>()->alpha = real(0.2f, 1);
                    what += " add group";
                    break;
                }
                case 16: {  // gone at the end of the frame, skipped until then
                    if (nodes.size() < 16 || !swapped.empty()) break;
                    // The node leaves the vectors at once, though it lives until h.Step(), so a
                    // second change in this step cannot pick it.
                    size_t i = pick(nodes.size());
                    if (auto* t = dynamic_cast<Text*>(graphics[i])) std::erase(texts, t);
                    graphics.erase(graphics.begin() + static_cast<ptrdiff_t>(i));
                    Destroy(nodes[i]);
                    nodes.erase(nodes.begin() + static_cast<ptrdiff_t>(i));
                    destroyQueued = true;
                    what += " destroy later";
                    break;
                }
                case 17: {  // the graphic goes at the end of the frame, another comes after
                    size_t i = pick(nodes.size());
                    // An index may be queued only once, or its node would get two new graphics.
                    // Together with the checks in the other cases, this keeps queued nodes and
                    // queued graphics out of the same step.
                    if (destroyQueued || std::find(swapped.begin(), swapped.end(), i) != swapped.end()) break;
                    if (auto* t = dynamic_cast<Text*>(graphics[i])) std::erase(texts, t);
                    Destroy(graphics[i]);
                    // The slot in graphics is kept, not erased, so that the indices stay aligned
                    // until the replacement is stored at the end of the step.
                    swapped.push_back(i);
                    what += " destroy graphic";
                    break;
                }
                case 18:
                    popupCanvas->SetEnabled(!popupCanvas->enabled());
                    what += " popup canvas";
                    break;
                case 19: {  // a plain object holding a drawn one
                    // Made without Node, so a parent without a rect transform sits between the
                    // container and the drawn item.
                    GameObject* plain = GameObject::Create("Plain", parents[pick(4)]);
                    GameObject* g = Node("Held" + std::to_string(step), plain, {real(0, 160), real(0, 200), 40, 24});
                    graphics.push_back(addGraphic(g, pick(3)));
                    nodes.push_back(g);
                    plains.push_back(plain);
                    what += " add plain";
                    break;
                }
                case 20:  // its transform replaced by a rect transform
                    if (plains.empty()) break;
                    EnsureRectTransform(plains.back());
                    // Dropped from the list so that each plain object is converted at most once.
                    plains.pop_back();
                    what += " plain to rect";
                    break;
            }
        }
        // A local draw list that hides the fixture's texture of the same name.
        gfx::DrawList kept;
        ui::BuildDrawList(kept);
        const auto keptWalk = walked();
        // Moving the walk out leaves the state without it, so the next build has to go through the
        // tree again. Both results then describe the same tree with nothing changed in between.
        auto walk = std::move(ui.drawWalk);
        gfx::DrawList fresh;
        ui::BuildDrawList(fresh);
        const auto freshWalk = walked();
        // Puts the kept walk back, so the next step builds on it and not on the fresh one.
        // Otherwise an error in keeping it could never carry over from step to step.
        ui.drawWalk = std::move(walk);
        const std::string at = "step " + std::to_string(step) + ":" + (what.empty() ? " nothing" : what);
        same(kept, fresh, at);
        if (::testing::Test::HasFatalFailure()) return;
        // Covers entries that the draw list leaves out, such as culled ones, where a stale walk
        // would not yet show in the items.
        ASSERT_TRUE(keptWalk == freshWalk) << at << ": the walks differ where nothing is drawn";
        // Judged by the label: steps without a change, or with a single colour change. About a
        // third of the 400 steps draw no change at all, which is why more than 100 can be
        // expected.
        if (what.empty() || what == " colour") ++held;
        // Finishes the queued destroys only after the lists were compared, so the comparison also
        // sees objects waiting to go. It must run before the refill, so that the old graphic is
        // gone when its node gets a new one.
        if (destroyQueued || !swapped.empty()) h.Step();
        for (size_t i : swapped) graphics[i] = addGraphic(nodes[i], pick(3));
    }
    EXPECT_GT(held, 100);  // many frames came from the kept walk
    // and many changes to the tree's shape kept most of it
    EXPECT_GT(ui.drawWalksKeepingSubtrees - keptBefore, 80u);
}

// Rows scrolled out of their clip are left out of the frame's items.
TEST_F(DamageTest, RowsOutsideTheirClipAreNotHandedToTheRenderer) {
    GameObject* view = Node("View", canvas, {0, 100, kWidth, 100});
    view->AddComponent<RectMask2D>();
    GameObject* content = Node("Content", view, {0, 0, kWidth, 100});
    for (int i = 0; i < 50; ++i) {  // 20 high, 60 apart: two in view
        // Row i starts at 75 - 60 * i: row 0 spans 75 to 95 and row 1 spans 15 to 35, both inside
        // the 100 high view, while row 2 at -45 to -25 is already below it.
        auto* t = Node("Row", content, {0, 75.0f - 60 * i, kWidth, 20})->AddComponent<Text>();
        t->SetText("row " + std::to_string(i));
        t->SetFontSize(14);
    }
    // The cast holds because the rows' texts are the only graphics in this test; adding an image
    // to the scene would break it.
    auto shown = [] {
        gfx::DrawList items;
        ui::BuildDrawList(items);
        std::vector<std::string> out;
        for (const auto& d : items) out.push_back(static_cast<const Text*>(d.source)->text());
        return out;
    };
    EXPECT_EQ(shown(), (std::vector<std::string>{"row 0", "row 1"}));
    GetRectTransform(content)->SetAnchoredPosition({0, 600});  // scrolled by ten rows
    // Row 10 now starts at 75 - 600 + 600 = 75, where row 0 was, and row 9 at 135 has left at the
    // other end. Only the parent moved, so culling must follow a change further up the tree.
    EXPECT_EQ(shown(), (std::vector<std::string>{"row 10", "row 11"}));
}

}  // namespace
