#pragma once
// Laid-out text as plain data, and the measuring interface behind it: the
// UI lays text out through ITextMetrics and hands the lines to the
// renderer, which measures with the same fonts.
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"

namespace engine {

class ITextMetrics {
public:
    virtual ~ITextMetrics() = default;
    // Advance width, in pixels at `fontSize`, of text without line breaks.
    virtual float MeasureWidth(std::string_view utf8, int fontSize, bool bold, bool italic, std::string_view font) = 0;
    // Distance between the tops of two consecutive lines.
    virtual float LineHeight(int fontSize, std::string_view font) = 0;
};

// A stretch of text with one style.
struct TextRun {
    std::string text;
    bool bold = false;
    bool italic = false;
    int size = 0;  // font size of the run
    bool hasColor = false;
    Color color;  // when hasColor; else the Text's colour
};

// One laid-out line. x is the left edge and top the upper edge of the line
// box, in the Text's local space (relative to its pivot, y up).
struct TextLine {
    std::vector<TextRun> runs;
    float x = 0;
    float top = 0;
    float width = 0;
    float height = 0;
};

struct TextLayout {
    int fontSize = 0;  // after best fit
    float lineHeight = 0;
    std::vector<TextLine> lines;
    float width = 0;  // widest line
    float height = 0;  // all lines
};

}  // namespace engine
