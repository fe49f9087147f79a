/*
 * Exercises text and image graphics from their input to what a renderer is handed. Text goes
 * through tag parsing into styled runs, then through measuring and line layout; images go through
 * fill, aspect and preferred size; the last tests walk canvases with ui::ForEachDrawable and
 * compare order, alpha and clipping. Expected text sizes rest on the built-in estimate, in which a
 * letter is 11 wide at size 20, so a test that installs other metrics has to put the estimate
 * back. Results are mostly read straight after a change, without stepping a frame.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "tests/engine/ui/ui_fixture.h"

using namespace engine;
using namespace uitest;

namespace {

using GraphicTest = UiTest;

std::shared_ptr<Sprite> MakeSprite(int w, int h, Border border = {}) {
    return Sprite::Create(std::make_shared<Texture>(w, h), Rect(0, 0, float(w), float(h)), {0.5f, 0.5f}, 100, border);
}

// ---- rich text ----

TEST(RichText, TagsBecomeStyledRuns) {
    // The blanks between the tags form runs of their own, which makes five: Win, blank, 100,
    // blank, coins. Text outside a tag falls back to the base style passed in, here size 20 and
    // not bold.
    auto runs = ParseRichText("<b>Win</b> <color=#ff0000>100</color> <size=30>coins</size>", true, 20, false, false);
    ASSERT_EQ(runs.size(), 5u);
    EXPECT_EQ(runs[0].text, "Win");
    EXPECT_TRUE(runs[0].bold);
    EXPECT_FALSE(runs[1].bold);
    EXPECT_EQ(runs[2].text, "100");
    ASSERT_TRUE(runs[2].hasColor);
    EXPECT_EQ(runs[2].color, Color::red());
    EXPECT_FALSE(runs[3].hasColor);
    EXPECT_EQ(runs[4].text, "coins");
    EXPECT_EQ(runs[4].size, 30);
    EXPECT_EQ(runs[3].size, 20);
}

TEST(RichText, StripKeepsUnknownTagsAndPlainModeKeepsEverything) {
    struct Case {
        const char* in;
        const char* stripped;
    };
    // A tag that isn't understood stays as literal text. For size=abc the opening tag is kept
    // since its value is no number, while the closing tag is still removed; an unclosed b is a
    // valid tag and goes.
    for (auto c : std::vector<Case>{{"<b>A</b>", "A"},
                                    {"a <x> b", "a <x> b"},
                                    {"<color=red>R</color><color=#00ff0080>G</color>", "RG"},
                                    {"<size=abc>s</size>", "<size=abc>s"},
                                    {"1 < 2 > 0", "1 < 2 > 0"},
                                    {"<b>unclosed", "unclosed"}}) {
        EXPECT_EQ(StripRichText(c.in), c.stripped) << c.in;
    }
    auto plain = ParseRichText("<b>x</b>", false, 14, false, false);
    ASSERT_EQ(plain.size(), 1u);
    EXPECT_EQ(plain[0].text, "<b>x</b>");
}

// ---- text layout (built-in estimate: 0.55 em a letter, 0.3 em a blank, 1.2 em lines) ----

struct AlignCase {
    TextAnchor anchor;
    float x, top;
};

TEST_F(GraphicTest, TextLinesFollowAlignment) {
    auto* text =
        Node(canvasObject, "t", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {200, 100}})->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("Hi");  // 22 x 24
    // The rect runs from -100 to 100 across and from 50 down to -50. Right aligned, the line
    // starts at 100 - 22 = 78; centred, at -11 with its top at 12; at the bottom its top is -50 +
    // 24 = -26.
    for (auto c : std::vector<AlignCase>{{TextAnchor::UpperLeft, -100, 50},
                                         {TextAnchor::UpperRight, 78, 50},
                                         {TextAnchor::MiddleCenter, -11, 12},
                                         {TextAnchor::LowerRight, 78, -26},
                                         {TextAnchor::LowerCenter, -11, -26}}) {
        text->SetAlignment(c.anchor);
        TextLayout l = text->Layout();
        ASSERT_EQ(l.lines.size(), 1u);
        EXPECT_FLOAT_EQ(l.lines[0].x, c.x) << int(c.anchor);
        EXPECT_FLOAT_EQ(l.lines[0].top, c.top) << int(c.anchor);
    }
}

TEST_F(GraphicTest, WrappingTruncationAndSingleLine) {
    auto* rt = GetRectTransform(Node(canvasObject, "t", {{0.5f, 0.5f}, {0.5f, 0.5f}, {0.5f, 0.5f}, {0, 0}, {120, 30}}));
    auto* text = rt->gameObject()->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("aaaaa bbbbb ccccc");
    // Two lines need 48 and the rect has 30, so overflow must be allowed for both to be returned.
    text->SetVerticalOverflow(VerticalWrapMode::Overflow);
    auto l = text->Layout();
    // Two words take 55 + 6 + 55 = 116 of the 120 available; with the third it would be 177.
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].runs[0].text, "aaaaa bbbbb");
    EXPECT_EQ(l.lines[1].runs[0].text, "ccccc");

    text->SetVerticalOverflow(VerticalWrapMode::Truncate);  // 30 tall: the second line does not fit
    EXPECT_EQ(text->Layout().lines.size(), 1u);

    text->SetWordWrap(false);
    l = text->Layout();
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_FLOAT_EQ(l.lines[0].width, 177);

    text->SetText("one\ntwo");
    text->SetVerticalOverflow(VerticalWrapMode::Overflow);
    EXPECT_EQ(text->Layout().lines.size(), 2u);
    text->SetSingleLine(true);
    l = text->Layout();
    ASSERT_EQ(l.lines.size(), 1u);
    EXPECT_EQ(l.lines[0].runs[0].text, "one two");
}

TEST_F(GraphicTest, LongWordBreaksBetweenCharacters) {
    auto* text = Node(canvasObject, "t", At(0, 0, 60, 200))->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("abcdefghij");  // 110 wide at 11 a letter: 5 per line
    auto l = text->Layout();
    ASSERT_EQ(l.lines.size(), 2u);
    EXPECT_EQ(l.lines[0].runs[0].text, "abcde");
    EXPECT_EQ(l.lines[1].runs[0].text, "fghij");
}

// Letters are 11 wide at size 20 (bold 12), a blank 6; a line's runs are
// joined with "|".
struct WrapCase {
    const char* what;
    const char* text;
    float width;
    std::vector<std::string> lines;
};

TEST_F(GraphicTest, WrappedLinesDropTheBlanksAWrapFellOnAndKeepWordsAcrossRuns) {
    auto* text = Node(canvasObject, "t", At(0, 0, 100, 400))->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetVerticalOverflow(VerticalWrapMode::Overflow);
    auto* rect = GetRectTransform(text->gameObject());
    // Worked widths: bold ab and plain cd take 24 + 22 = 46 of 50, and the blank and ef no longer
    // fit, so the wrap comes after cd and not where the style changes. The nine-letter word is 99
    // wide, more than a line of 60 holds; it leaves ab alone and then breaks after five letters.
    for (const auto& c : std::vector<WrapCase>{
             {"blanks at a wrap are dropped", "aa   bb", 30, {"aa", "bb"}},
             {"blanks after a line break stay", "aa\n  bb", 200, {"aa", "  bb"}},
             {"trailing blanks are not drawn", "ab   ", 200, {"ab"}},
             {"a word exactly as wide as the line fits", "aaaaa", 55, {"aaaaa"}},
             {"a styled word continues into the next run", "<b>ab</b>cd ef", 50, {"ab|cd", "ef"}},
             {"a long word moves to its own lines", "ab cdefghijk", 60, {"ab", "cdefg", "hijk"}},
             {"an empty text has no lines", "", 100, {}},
         }) {
        rect->SetSizeDelta({c.width, 400});
        text->SetText(c.text);
        std::vector<std::string> lines;
        for (const auto& line : text->Layout().lines) {
            std::string joined;
            for (const auto& run : line.runs) joined += (joined.empty() ? "" : "|") + run.text;
            lines.push_back(joined);
        }
        EXPECT_EQ(lines, c.lines) << c.what;
    }
}

TEST_F(GraphicTest, BestFitPicksTheLargestSizeThatFits) {
    auto* text = Node(canvasObject, "t", At(0, 0, 110, 100))->AddComponent<Text>();
    // Wrapping has to be off: with it the long word could break over several lines, and a larger
    // size would fit in the 100 of height.
    text->SetWordWrap(false);
    text->SetText("aaaaaaaaaa");  // 5.5 em wide
    text->SetAutoSize(true);
    text->SetAutoSizeRange(10, 40);
    // 110 / 5.5 = 20, which both ranges contain, so the limits don't show in the result.
    EXPECT_EQ(text->resolvedFontSize(), 20);
    text->SetAutoSizeRange(16, 22);
    EXPECT_EQ(text->resolvedFontSize(), 20);
    text->SetText("aaaaaaaaaaaaaaaaaaaaaaaaaaaaaa");  // fits at no size: the minimum
    EXPECT_EQ(text->resolvedFontSize(), 16);
    text->SetAutoSize(false);
    EXPECT_EQ(text->resolvedFontSize(), text->fontSize());
}

TEST_F(GraphicTest, RichTextMeasuresWithoutTags) {
    auto* text = Node(canvasObject, "t", At(0, 0, 500, 100))->AddComponent<Text>();
    text->SetFontSize(20);
    text->SetText("<b>ab</b>c");
    EXPECT_FLOAT_EQ(text->preferredWidth(), 2 * 12 + 11);  // bold letters 0.6 em
    EXPECT_EQ(text->plainText(), "abc");
    text->SetRichText(false);
    EXPECT_EQ(text->plainText(), "<b>ab</b>c");
    EXPECT_FLOAT_EQ(text->preferredWidth(), 10 * 11);
    text->SetText("");
    EXPECT_FLOAT_EQ(text->preferredHeight(), 0);
}

TEST_F(GraphicTest, SetTextThroughAHandleWritesOnlyWhileTheLabelLives) {
    auto* text = Node(canvasObject, "t", At(0, 0, 500, 100))->AddComponent<Text>();
    Ref<Text> ref(text);
    SetText(ref, "ready");
    EXPECT_EQ(text->plainText(), "ready");
    Destroy(text->gameObject());
    // The destruction is completed by this frame; from here on the Ref is used, as the raw pointer
    // no longer leads to a live label.
    h.Step();
    SetText(ref, "late");  // gone: nothing written, nothing read
    SetText(Ref<Text>(), "unset");
    EXPECT_FALSE(ref);
}

// Metrics with round numbers that differ clearly from the estimate: width is the byte count times
// the size, so it suits ASCII text, and style is ignored.
struct FixedMetrics : ITextMetrics {
    float MeasureWidth(std::string_view s, int size, bool, bool, std::string_view) override {
        return static_cast<float>(s.size()) * size;
    }
    float LineHeight(int size, std::string_view) override { return 2.0f * size; }
};

TEST_F(GraphicTest, InstalledMetricsReplaceTheEstimate) {
    auto* text = Node(canvasObject, "t", At(0, 0, 500, 100))->AddComponent<Text>();
    text->SetFontSize(10);
    text->SetText("abc");
    EXPECT_FLOAT_EQ(text->preferredWidth(), 16.5f);
    SetTextMetrics(std::make_shared<FixedMetrics>());
    // The text itself has not changed, so a width kept from the old metrics would still read 16.5
    // here; 3 letters at size 10 give 30.
    EXPECT_FLOAT_EQ(text->preferredWidth(), 30);
    EXPECT_FLOAT_EQ(text->preferredHeight(), 20);
    // Installed metrics outlive the test. Null brings the estimate back, and without it later
    // tests in the same process would measure with these; being EXPECTs, the checks above let a
    // failing test still get here.
    SetTextMetrics(nullptr);
    EXPECT_FLOAT_EQ(text->preferredWidth(), 16.5f);
}

TEST(Utf8, LengthOffsetAndInvalidBytes) {
    std::string s = "a\xC3\xA9\xE2\x82\xAC";  // a, e-acute, euro sign
    EXPECT_EQ(utf8::Length(s), 3u);
    // Offsets are in bytes and indices in characters: two characters in is 1 + 2 = 3 bytes. An
    // index past the end yields the byte length.
    EXPECT_EQ(utf8::Offset(s, 2), 3u);
    EXPECT_EQ(utf8::Offset(s, 9), s.size());
    std::string bad = "\xE2\x82";  // truncated
    size_t pos = 0;
    // A broken sequence yields the replacement character and moves on by one byte, so a decoding
    // loop makes progress on bad input.
    EXPECT_EQ(utf8::Next(bad, pos), char32_t(0xFFFD));
    EXPECT_EQ(pos, 1u);
    std::string out;
    utf8::Append(out, 0x20AC);
    EXPECT_EQ(out, "\xE2\x82\xAC");
}

// ---- images ----

TEST_F(GraphicTest, FillAmountIsClamped) {
    auto* image = CreateUiObject("i", canvasObject)->AddComponent<Image>();
    // NaN needs its own case: it fails ordered comparisons, so a clamp built on less-than tests
    // can let it through.
    for (auto [in, out] : std::vector<std::pair<float, float>>{
             {0.4f, 0.4f}, {1.5f, 1}, {-1, 0}, {std::numeric_limits<float>::quiet_NaN(), 0}}) {
        image->SetFillAmount(in);
        EXPECT_FLOAT_EQ(image->fillAmount(), out);
    }
}

struct FillCase {
    Image::FillMethod method;
    int origin;
    bool clockwise;
    float amount;
    Vector2 point;  // local, in a 100 x 100 centred image
    bool filled;
};

TEST_F(GraphicTest, FilledImageCoversTheFilledPart) {
    auto* image = Node(canvasObject, "ring", {})->AddComponent<Image>();
    image->type = Image::Type::Filled;
    using M = Image::FillMethod;
    // Horizontal at 0.3 covers x from -50 to -20, which takes in -25 and leaves out -15; from
    // origin 1 it covers 20 to 50. Radial90 at 0.5 sweeps 45 of its 90 degrees from straight up,
    // so a point near the left edge is in and one near the bottom edge is out. Amounts 1 and 0
    // stand for the whole image and nothing.
    for (auto c : std::vector<FillCase>{
             {M::Radial360, 0, true, 0.25f, {-30, -30}, true},  // bottom, clockwise: bottom-left first
             {M::Radial360, 0, true, 0.25f, {-30, 30}, false},
             {M::Radial360, 0, true, 0.25f, {30, -30}, false},
             {M::Radial360, 0, false, 0.25f, {30, -30}, true},  // counter-clockwise: bottom-right first
             {M::Radial360, 2, true, 0.5f, {30, 10}, true},  // from the top, clockwise: right half
             {M::Radial360, 2, true, 0.5f, {-30, 10}, false},
             {M::Radial360, 0, true, 1.0f, {49, 49}, true},
             {M::Radial360, 0, true, 0.0f, {0, -49}, false},
             {M::Horizontal, 0, true, 0.3f, {-25, 0}, true},
             {M::Horizontal, 0, true, 0.3f, {-15, 0}, false},
             {M::Horizontal, 1, true, 0.3f, {25, 0}, true},
             {M::Vertical, 0, true, 0.5f, {0, -10}, true},
             {M::Vertical, 0, true, 0.5f, {0, 10}, false},
             {M::Radial180, 0, true, 0.5f, {-30, 10}, true},  // bottom edge, clockwise from the left
             {M::Radial180, 0, true, 0.5f, {30, 10}, false},
             {M::Radial90, 0, true, 0.5f, {-45, 40}, true},  // bottom-left corner, clockwise from up
             {M::Radial90, 0, true, 0.5f, {40, -45}, false}}) {
        image->fillMethod = c.method;
        image->fillOrigin = c.origin;
        image->fillClockwise = c.clockwise;
        image->SetFillAmount(c.amount);
        EXPECT_EQ(image->IsFilledAt(c.point), c.filled)
            << "method " << int(c.method) << " origin " << c.origin << " cw " << c.clockwise << " amount " << c.amount
            << " at " << c.point.x << "," << c.point.y;
    }
}

TEST_F(GraphicTest, PreserveAspectNarrowsTheDrawingRect) {
    auto* image = Node(canvasObject, "i", {})->AddComponent<Image>();
    image->SetSprite(MakeSprite(200, 100));
    ExpectRect(image->DrawingRect(), {-50, -50, 100, 100});
    image->preserveAspect = true;
    // The sprite is twice as wide as tall, so full width 100 gives height 50, centred in the rect;
    // the taller sprite below is limited by height instead.
    ExpectRect(image->DrawingRect(), {-50, -25, 100, 50});
    image->SetSprite(MakeSprite(50, 100));
    ExpectRect(image->DrawingRect(), {-25, -50, 50, 100});
}

TEST_F(GraphicTest, ImagePreferredSizeFromSpriteAndPixelsPerUnit) {
    auto* image = Node(canvasObject, "i", {})->AddComponent<Image>();
    auto* rt = image->rectTransform();
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 0);
    image->SetSprite(MakeSprite(64, 32, {10, 6, 10, 6}));
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 64);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(rt), 32);
    image->pixelsPerUnitMultiplier = 2;
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 32);
    image->type = Image::Type::Sliced;
    // A sliced image asks for no more than its borders: (10 + 10) / 2 = 10 across and (6 + 6) / 2
    // = 6 down, with the multiplier of 2 still in force.
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredWidth(rt), 10);
    EXPECT_FLOAT_EQ(LayoutUtility::GetPreferredHeight(rt), 6);
    image->pixelsPerUnitMultiplier = 1;
    image->type = Image::Type::Simple;
    image->SetNativeSize();
    EXPECT_EQ(rt->sizeDelta(), (Vector2{64, 32}));
}

// ---- what the renderer sees ----

std::vector<std::string> DrawnNames() {
    std::vector<std::string> out;
    ui::ForEachDrawable([&](const ui::DrawItem& d) { out.push_back(d.graphic->name()); });
    return out;
}

TEST_F(GraphicTest, DrawOrderFollowsCanvasSortingThenHierarchy) {
    Node(canvasObject, "A", At(0, 0, 10, 10))->AddComponent<Image>();
    GameObject* b = Node(canvasObject, "B", At(0, 0, 10, 10));
    b->AddComponent<Image>();
    Node(b, "B1", At(0, 0, 10, 10))->AddComponent<Text>();
    Node(b, "B2", At(0, 0, 10, 10))->AddComponent<Image>()->gameObject()->SetActive(false);
    GameObject* sorted = Node(canvasObject, "Overlay", At(0, 0, 10, 10));
    auto* sc = sorted->AddComponent<Canvas>();
    sc->SetOverrideSorting(true);
    sc->SetSortingOrder(5);
    Node(sorted, "D", At(0, 0, 10, 10))->AddComponent<Image>();
    Node(canvasObject, "E", At(0, 0, 10, 10))->AddComponent<Image>();

    GameObject* back = CreateUiObject("BackCanvas");
    back->AddComponent<Canvas>()->SetSortingOrder(-1);
    Node(back, "C", At(0, 0, 10, 10))->AddComponent<Image>();

    // Sorting orders are -1, 0 and 5. D sits on the nested canvas that overrides sorting, so it
    // comes after E though its parent is the earlier sibling; Overlay has no graphic and isn't
    // listed, and B2 is inactive.
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"C", "A", "B", "B1", "E", "D"}));

    b->SetSiblingIndex(0);  // B and its child now draw first on the main canvas
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"C", "B", "B1", "A", "E", "D"}));

    b->GetComponent<Image>()->SetEnabled(false);  // its child still draws
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"C", "B1", "A", "E", "D"}));
}

TEST_F(GraphicTest, DrawItemsCarryGroupAlphaTintAndMaskClip) {
    canvasObject->AddComponent<CanvasScaler>();
    Screen::SetResolution(540, 960);  // scale 0.5
    GameObject* panel = Node(canvasObject, "Panel", At(100, 100, 400, 400));
    panel->AddComponent<CanvasGroup>()->alpha = 0.5f;
    panel->AddComponent<RectMask2D>();
    GameObject* inner = Node(panel, "Inner", At(300, 300, 400, 400));
    auto* img = inner->AddComponent<Image>();
    img->color = Color{1, 0, 0, 0.8f};
    img->CrossFadeColor({0.5f, 0.5f, 0.5f, 1});
    auto* group = inner->AddComponent<CanvasGroup>();
    group->alpha = 0.5f;

    std::vector<ui::DrawItem> items;
    ui::ForEachDrawable([&](const ui::DrawItem& d) { items.push_back(d); });
    ASSERT_EQ(items.size(), 1u);
    const auto& d = items[0];
    ExpectRect(d.screenRect, {200, 200, 200, 200});  // (100+300) * 0.5
    EXPECT_FLOAT_EQ(d.pixelScale, 0.5f);
    // 0.5 from each of the two groups. The image's own alpha of 0.8 goes into color, not into this
    // value.
    EXPECT_FLOAT_EQ(d.alpha, 0.25f);
    EXPECT_FLOAT_EQ(d.color.r, 0.5f);
    EXPECT_FLOAT_EQ(d.color.a, 0.8f * 0.25f);
    ASSERT_TRUE(d.clipped);
    // The clip is Panel's rect, 100 to 500, at scale 0.5. The screen rect above reaches 400 and
    // isn't cut to the clip, so the two have to be combined when drawing.
    ExpectRect(d.clipRect, {50, 50, 200, 200});
    EXPECT_FLOAT_EQ(ui::EffectiveAlpha(inner), 0.25f);
    Rect clip;
    ASSERT_TRUE(ui::ClipRectOf(inner, clip));
    ExpectRect(clip, {50, 50, 200, 200});
    // A RectMask2D clips what lies below it, not its own object.
    EXPECT_FALSE(ui::ClipRectOf(panel, clip));

    // The parent's 0.5 then drops out and the group's own 0.5 is left.
    group->ignoreParentGroups = true;
    EXPECT_FLOAT_EQ(ui::EffectiveAlpha(inner), 0.5f);
}

TEST_F(GraphicTest, MaskCanHideItsOwnGraphic) {
    GameObject* viewport = Node(canvasObject, "Viewport", At(0, 0, 100, 100));
    viewport->AddComponent<Image>();
    auto* mask = viewport->AddComponent<Mask>();
    Node(viewport, "Row", At(0, 0, 10, 10))->AddComponent<Image>();
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"Viewport", "Row"}));
    // The mask's own image disappears while its child goes on being drawn.
    mask->showMaskGraphic = false;
    EXPECT_EQ(DrawnNames(), (std::vector<std::string>{"Row"}));
}

TEST_F(GraphicTest, DestroyedCanvasAndHiddenCanvasDrawNothing) {
    Node(canvasObject, "A", At(0, 0, 10, 10))->AddComponent<Image>();
    canvasObject->SetActive(false);
    EXPECT_TRUE(DrawnNames().empty());
    canvasObject->SetActive(true);
    EXPECT_EQ(DrawnNames().size(), 1u);
    // Takes effect at once, so the canvas list is empty without a frame in between.
    DestroyImmediate(canvasObject);
    EXPECT_TRUE(DrawnNames().empty());
    EXPECT_TRUE(ui::CanvasesInDrawOrder().empty());
}

}  // namespace
