/*
 * Checks text handling from single font faces up to laid-out blocks: measuring, rendering and
 * caching runs, then wrapping, tags, alignment, automatic sizing and truncation. Tests that shrink
 * the cache, age it or use missing font files build their own FontLibrary, because the shared one
 * keeps its faces and cached runs for the whole program. Widths are mostly compared with other
 * measured widths instead of fixed pixel counts, so the checks depend little on exact glyph
 * metrics.
 */
#include <gtest/gtest.h>

#include "engine/core/log.h"
#include "engine/render/font.h"
#include "engine/render/text_layout.h"

namespace {

using namespace engine;
using namespace engine::text;

TEST(Font, DejaVuIsAvailableAndMeasures) {
    auto& fonts = FontLibrary::Shared();
    ASSERT_TRUE(fonts.available());
    // This reference is held while other sizes and weights are requested, so adding faces must not
    // move existing ones; the address check at the end relies on that too.
    FontFace& f = fonts.Face(24, false);
    EXPECT_TRUE(f.real());
    EXPECT_GT(f.MeasureWidth("Hello world"), f.MeasureWidth("Hello"));
    EXPECT_GT(fonts.Face(48, false).MeasureWidth("Hello"), f.MeasureWidth("Hello"));
    EXPECT_GT(fonts.Face(24, true).MeasureWidth("Hello world"), f.MeasureWidth("Hello world"));
    EXPECT_GE(f.lineSkip(), 24);
    EXPECT_LT(f.lineSkip(), 40);
    EXPECT_EQ(f.MeasureWidth(""), 0);
    EXPECT_EQ(&fonts.Face(24, false), &f);  // cached per size and weight
}

TEST(Font, RenderGivesCoverageOfTheMeasuredSize) {
    FontFace& f = FontLibrary::Shared().Face(32, false);
    auto mask = f.Render("Ag");
    ASSERT_TRUE(mask);
    // The mask is exactly as wide as the measurement, so positions worked out from measured widths
    // agree with the rendered pixels.
    EXPECT_EQ(mask->width, f.MeasureWidth("Ag"));
    EXPECT_EQ(mask->height, f.height());
    int inked = 0;
    for (auto v : mask->data) inked += v > 128;
    EXPECT_GT(inked, 30);
    EXPECT_EQ(f.Render("Ag"), mask);  // cached
    // Empty text gives a null mask, not a zero-sized one, so callers must test the pointer.
    EXPECT_EQ(f.Render(""), nullptr);
}

TEST(Font, CacheBudgetEmptiesOldRuns) {
    FontLibrary fonts;
    fonts.SetCacheBudget(4096);
    FontFace& f = fonts.Face(40, false);
    auto first = f.Render("first run of text");
    // Each string differs, so every call adds a new run instead of hitting the cache.
    for (int i = 0; i < 50; ++i) f.Render("text " + std::to_string(i));
    // The budget need not hold to the byte: the check allows 4096 + 48000 = 52096 bytes, leaving
    // room for recent runs larger than the budget.
    EXPECT_LE(fonts.cachedBytes(), 4096u + 40 * 60 * 20);
    ASSERT_TRUE(first);  // what a caller holds stays valid
    EXPECT_GT(first->width, 0);
}

TEST(Font, RunsNotAskedForWithinTheKeptFramesAreDropped) {
    FontLibrary fonts;
    FontFace& f = fonts.Face(40, false);
    auto shown = f.Render("shown every frame");
    auto passed = f.Render("00:59");
    // Size with both masks cached. It must drop once the unused run goes and return to this exact
    // figure when that run is rendered again.
    const size_t both = fonts.cachedBytes();
    // Runs 32 frames past the keep limit, so a clean-up that comes a little late still passes.
    // Asking for the first run each frame keeps it in use, and the unchanged pointer shows it was
    // never rendered again.
    for (uint64_t i = 0; i < FontLibrary::kKeepFrames + 32; ++i) {
        fonts.NextFrame();
        ASSERT_EQ(f.Render("shown every frame"), shown) << "frame " << i;
    }
    EXPECT_LT(fonts.cachedBytes(), both);
    EXPECT_GT(fonts.cachedBytes(), 0u);
    auto again = f.Render("00:59");  // rendered afresh, the same coverage
    // The old mask is still held by passed, so its address cannot be reused and a different
    // pointer proves a new rendering.
    EXPECT_NE(again, passed);
    EXPECT_EQ(again->data, passed->data);
    EXPECT_EQ(fonts.cachedBytes(), both);
}

TEST(Font, MissingFilesFallBackAndLogOnce) {
    LogCapture log;
    FontLibrary fonts("/nonexistent/Regular.ttf", "/nonexistent/Bold.ttf");
    EXPECT_FALSE(fonts.available());
    EXPECT_TRUE(log.Contains(LogLevel::Warning, "Font not found: /nonexistent/Regular.ttf"));
    // Counted after the constructor has logged its warning; the last check compares against it
    // after measuring, rendering and wrapping.
    size_t lines = log.entries().size();
    FontFace& f = fonts.Face(20, false);
    EXPECT_FALSE(f.real());
    EXPECT_GT(f.MeasureWidth("Hello world"), f.MeasureWidth("Hello"));
    EXPECT_GT(f.lineSkip(), 0);
    // The fallback can measure text but not draw it: layout still works, while Render returns null
    // even for non-empty text.
    EXPECT_EQ(f.Render("Hello"), nullptr);
    auto lines2 = WrapLines("one two three four", 20, false, 60, false, fonts);
    EXPECT_GT(lines2.size(), 1u);
    fonts.Face(30, true).MeasureWidth("x");
    EXPECT_EQ(log.entries().size(), lines);  // no further warnings
}

TEST(TextLayout, WrapSplitsAtSpacesAndLongWords) {
    const float size = 20;
    float wOne = MeasureWidth("alpha", size, false);
    // 2.2 times the width of "alpha" holds two words and the space between them, but not a third
    // word.
    auto lines = WrapLines("alpha beta gamma delta", size, false, wOne * 2.2f);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "alpha beta");
    for (const auto& l : lines) EXPECT_LE(MeasureWidth(l, size, false), wOne * 2.2f + 0.5f) << l;
    std::string joined;
    for (const auto& l : lines) joined += (joined.empty() ? "" : " ") + l;
    // The space at a break belongs to neither line, so joining with single spaces must restore the
    // text with no word lost or repeated.
    EXPECT_EQ(joined, "alpha beta gamma delta");

    // Newlines break even where the width is ample, and two in a row leave an empty line.
    EXPECT_EQ(WrapLines("one\ntwo\n\nthree", size, false, 1000), (std::vector<std::string>{"one", "two", "", "three"}));

    // A word wider than the box breaks between characters.
    auto broken = WrapLines("abcdefghijklmnopqrstuvwxyz", size, false, MeasureWidth("abcdefgh", size, false));
    ASSERT_GE(broken.size(), 3u);
    std::string all;
    for (const auto& l : broken) all += l;
    EXPECT_EQ(all, "abcdefghijklmnopqrstuvwxyz");

    // A box narrower than one character still makes progress.
    auto tiny = WrapLines("abc", size, false, 1);
    EXPECT_EQ(tiny, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(TextLayout, RichTagsStyleAndAreNotShown) {
    EXPECT_EQ(StripTags("<b>Win</b> <color=#ff0000>Rs 10</color> <size=40>big</size>"), "Win Rs 10 big");
    // A lone "<" and an unrecognised tag are ordinary text and stay visible.
    EXPECT_EQ(StripTags("a < b and <unknown>tag"), "a < b and <unknown>tag");
    EXPECT_GT(MeasureWidth("<b>Hello</b>", 20, false, true), MeasureWidth("Hello", 20, false, true));
    // Tag handling is off by default, so the tags are measured as plain characters and both calls
    // agree.
    EXPECT_EQ(MeasureWidth("<b>Hello</b>", 20, false, false), MeasureWidth("<b>Hello</b>", 20, false));

    TextSettings s;
    s.fontSize = 20;
    s.color = Color::white();
    auto layout = LayoutText("ab<color=#00ff00>cd</color><size=40>ef</size>", s, 1000, 100);
    ASSERT_EQ(layout.lines.size(), 1u);
    const auto& runs = layout.lines[0].runs;
    // A new run starts where the style changes: "ab" in the base style, "cd" in green, "ef" at
    // size 40.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].color, Color::white());
    EXPECT_EQ(runs[1].color, Color(0, 1, 0));
    EXPECT_EQ(runs[2].pixelSize, 40);
    EXPECT_EQ(runs[0].baseline, runs[2].baseline);  // one baseline across sizes
    EXPECT_LT(runs[0].x, runs[1].x);
    EXPECT_LT(runs[1].x, runs[2].x);

    Color c;
    EXPECT_TRUE(ParseColor("#FF000080", c));
    // Alpha 0x80 is 128, and 128 / 255 is about 0.502.
    EXPECT_NEAR(c.a, 0.5f, 0.01f);
    EXPECT_TRUE(ParseColor("yellow", c));
    EXPECT_FALSE(ParseColor("#12", c));
    EXPECT_FALSE(ParseColor("nonsense", c));
}

TEST(TextLayout, AlignmentPlacesLinesInTheBox) {
    TextSettings s;
    s.fontSize = 20;
    s.wrap = false;
    struct Case {
        HAlign h;
        VAlign v;
    };
    // Three pairs use each horizontal and each vertical setting once, not all nine combinations.
    for (auto c :
         {Case{HAlign::Left, VAlign::Top}, Case{HAlign::Center, VAlign::Middle}, Case{HAlign::Right, VAlign::Bottom}}) {
        s.hAlign = c.h;
        s.vAlign = c.v;
        auto l = LayoutText("Hi", s, 200, 100);
        ASSERT_EQ(l.lines.size(), 1u);
        const auto& line = l.lines[0];
        float left = line.runs[0].x, right = left + line.width, top = line.top, bottom = top + line.height;
        switch (c.h) {
            case HAlign::Left: EXPECT_EQ(left, 0); break;
            // Centred means equal gaps on both sides; the tolerance of one pixel covers rounding.
            case HAlign::Center: EXPECT_NEAR(left, 200 - right, 1); break;
            case HAlign::Right: EXPECT_NEAR(right, 200, 0.5f); break;
        }
        switch (c.v) {
            case VAlign::Top: EXPECT_EQ(top, 0); break;
            case VAlign::Middle: EXPECT_NEAR(top, 100 - bottom, 1); break;
            case VAlign::Bottom: EXPECT_NEAR(bottom, 100, 0.5f); break;
        }
    }
}

TEST(TextLayout, AutoSizePicksTheLargestSizeThatFits) {
    TextSettings s;
    s.autoSize = true;
    s.minSize = 10;
    s.maxSize = 60;
    s.wrap = true;
    auto roomy = LayoutText("OK", s, 1000, 1000);
    EXPECT_EQ(roomy.fontSize, 60);
    auto tight = LayoutText("A longer sentence that must shrink", s, 300, 60);
    EXPECT_LT(tight.fontSize, 60);
    EXPECT_GT(tight.fontSize, 10);
    EXPECT_TRUE(tight.fits);
    // Pinning both limits one above the chosen size leaves no smaller size to fall back on. That
    // size must not fit, which shows the search stopped at the largest one that does.
    s.maxSize = tight.fontSize + 1;
    s.minSize = tight.fontSize + 1;
    EXPECT_FALSE(LayoutText("A longer sentence that must shrink", s, 300, 60).fits);
    // Nothing fits: the smallest size is used.
    s.minSize = 10;
    s.maxSize = 20;
    EXPECT_EQ(LayoutText("word word word word word", s, 40, 5).fontSize, 10);
}

TEST(TextLayout, TruncateKeepsOnlyLinesThatFit) {
    TextSettings s;
    s.fontSize = 20;
    s.truncateVertical = true;
    float lh = LineHeight(20);
    // At 2.5 line heights the second line ends at 2.0 and fits, while the third would end at 3.0
    // and is dropped.
    auto l = LayoutText("a\nb\nc\nd", s, 500, lh * 2.5f);
    EXPECT_EQ(l.lines.size(), 2u);
    auto one = LayoutText("a\nb", s, 500, 2);  // the first line always stays
    EXPECT_EQ(one.lines.size(), 1u);
    s.truncateVertical = false;
    EXPECT_EQ(LayoutText("a\nb\nc\nd", s, 500, lh * 2.5f).lines.size(), 4u);
}

TEST(TextLayout, ScaleMultipliesPixelSizes) {
    TextSettings s;
    s.fontSize = 20;
    s.scale = 2;
    auto l = LayoutText("Hello", s, 1000, 1000);
    EXPECT_EQ(l.lines[0].runs[0].pixelSize, 40);
    // The width comes from the face at 20 * 2 = 40 pixels, the size the run is drawn at.
    EXPECT_NEAR(l.width, FontLibrary::Shared().Face(40, false).MeasureWidth("Hello"), 0.5f);
}

}  // namespace
