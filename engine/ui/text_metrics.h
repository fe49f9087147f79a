#pragma once
// Text measurement for layout and drawing. The UI measures text through
// ITextMetrics; the built-in estimate (fixed advance per character) keeps
// headless tests independent of fonts, and the renderer installs real font
// metrics with SetTextMetrics so that what is measured is what is drawn.
//
// Rich text: <b>, <i>, <color=#rrggbb>, <color=#rrggbbaa>, <color=name>,
// <size=n> and their closing tags. Unknown tags stay as literal text.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/core/math.h"
#include "engine/graphics/text.h"

namespace engine {

// The current runtime's metrics; the built-in estimate until replaced.
ITextMetrics& GetTextMetrics();
// Null puts the built-in estimate back.
void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics);

// The built-in estimate: 0.55 em per character (0.6 bold), 0.3 em per
// space, lines 1.2 em apart.
class EstimatedTextMetrics : public ITextMetrics {
public:
    float MeasureWidth(std::string_view utf8, int fontSize, bool bold, bool italic, std::string_view font) override;
    float LineHeight(int fontSize, std::string_view font) override;
};

// Splits rich text into styled runs; `baseSize` / `baseBold` / `baseItalic`
// are the component's own settings. With rich text off the whole text is
// one run.
std::vector<TextRun> ParseRichText(std::string_view text, bool richText, int baseSize, bool baseBold, bool baseItalic);
// The text with the recognised tags removed.
std::string StripRichText(std::string_view text);

namespace utf8 {
// Number of code points.
size_t Length(std::string_view s);
// Byte offset of code point `index` (size() when past the end).
size_t Offset(std::string_view s, size_t index);
// Decodes the code point at byte `pos`, advancing pos; invalid bytes read as U+FFFD.
char32_t Next(std::string_view s, size_t& pos);
void Append(std::string& out, char32_t cp);
}  // namespace utf8

}  // namespace engine
