#pragma once
// Text layout: rich-text tags, word wrap, alignment and best-fit sizing,
// measured with the font library. Sizes are given in layout units and
// multiplied by `scale` (pixels per unit); results are in pixels.
//
// Rich-text tags: <b>…</b>, <color=#RRGGBB>, <color=#RRGGBBAA> or a colour
// name …</color>, <size=N>…</size>; <i>…</i> is accepted and drawn upright.
// Any other tag is shown as written.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/render/font.h"

namespace engine::text {

enum class HAlign { Left, Center, Right };
enum class VAlign { Top, Middle, Bottom };

struct TextSettings {
    float fontSize = 14;
    bool bold = false;
    Color color = Color::black();
    bool richText = true;
    bool wrap = true;  // break lines at the box width
    bool truncateVertical = false;  // drop lines below the box (the first line always stays)
    HAlign hAlign = HAlign::Left;
    VAlign vAlign = VAlign::Top;
    float lineSpacing = 1;
    bool autoSize = false;  // largest whole size in [minSize, maxSize] that fits the box
    float minSize = 10, maxSize = 40;
    float scale = 1;  // pixels per unit
};

// A stretch of one style on one line.
struct Run {
    std::string text;
    int pixelSize = 0;
    bool bold = false;
    Color color;
    float x = 0;  // left edge, from the box's left
    float baseline = 0;  // from the box's top
    float width = 0;
};

struct Line {
    std::vector<Run> runs;
    float top = 0, height = 0, width = 0;
};

struct Layout {
    std::vector<Line> lines;
    float fontSize = 0;  // in units, after best fit
    float width = 0;  // widest line, pixels
    float height = 0;  // all lines, pixels
    bool fits = true;  // every line inside the box
};

// Lays text out in a box of boxWidth x boxHeight pixels.
Layout LayoutText(std::string_view text, const TextSettings& settings, float boxWidth, float boxHeight,
                  FontLibrary& fonts = FontLibrary::Shared());

// Measurement in units (fontSize is in units, results too).
float MeasureWidth(std::string_view text, float fontSize, bool bold, bool richText = false,
                   FontLibrary& fonts = FontLibrary::Shared());
float LineHeight(float fontSize, bool bold = false, FontLibrary& fonts = FontLibrary::Shared());
// The lines a width breaks the text into (tags removed when richText).
std::vector<std::string> WrapLines(std::string_view text, float fontSize, bool bold, float maxWidth,
                                   bool richText = false, FontLibrary& fonts = FontLibrary::Shared());
// The text without its rich-text tags.
std::string StripTags(std::string_view text);
// Parses "#RGB", "#RRGGBB", "#RRGGBBAA" or a colour name.
bool ParseColor(std::string_view text, Color& out);

}  // namespace engine::text
