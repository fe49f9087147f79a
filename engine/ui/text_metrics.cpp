/*
 * Decodes and encodes UTF-8, supplies text measurements and splits marked-up text into styled
 * runs. Measurement goes through the metrics object installed in the current Runtime, or a shared
 * estimator when none is set. The estimator walks text with the same decoder that counts and
 * indexes code points, so malformed bytes are treated alike in both. Markup parsing collects plain
 * text and cuts a run at each recognised tag; stripping markup reuses that parser and joins the
 * run texts.
 */
#include "engine/ui/text_metrics.h"

#include <cctype>
#include <cstdlib>

#include "engine/core/runtime.h"
#include "engine/ui/rect_transform.h"

namespace engine {

// ---- utf8 ----

namespace utf8 {

// Requires pos < s.size(). Malformed input yields U+FFFD and advances a single byte, so callers'
// loops make progress and decoding can pick up again at the next lead byte.
char32_t Next(std::string_view s, size_t& pos) {
    unsigned char b0 = static_cast<unsigned char>(s[pos]);
    if (b0 < 0x80) {
        ++pos;
        return b0;
    }
    int extra;
    char32_t cp;
    if ((b0 & 0xE0) == 0xC0) {
        extra = 1;
        // The lead byte's low bits start the code point and each continuation byte adds six more:
        // C3 A9 gives 3, then 3 * 64 + 41 = 233, which is U+00E9.
        cp = b0 & 0x1F;
    } else if ((b0 & 0xF0) == 0xE0) {
        extra = 2;
        cp = b0 & 0x0F;
    } else if ((b0 & 0xF8) == 0xF0) {
        extra = 3;
        cp = b0 & 0x07;
    } else {
        ++pos;
        return 0xFFFD;
    }
    // The last continuation byte sits at pos + extra, so that index must exist. A sequence cut off
    // at the end of the string is reported as malformed instead of being read past.
    if (pos + extra >= s.size()) {
        ++pos;
        return 0xFFFD;
    }
    for (int i = 1; i <= extra; ++i) {
        unsigned char b = static_cast<unsigned char>(s[pos + i]);
        if ((b & 0xC0) != 0x80) {
            ++pos;
            return 0xFFFD;
        }
        cp = (cp << 6) | (b & 0x3F);
    }
    // pos moves past the sequence only after every continuation byte has been checked.
    pos += extra + 1;
    return cp;
}

size_t Length(std::string_view s) {
    size_t n = 0;
    for (size_t pos = 0; pos < s.size(); ++n) Next(s, pos);
    return n;
}

// Converts a code point index to a byte offset by decoding from the start, so the cost grows with
// the index. An index past the end returns s.size().
size_t Offset(std::string_view s, size_t index) {
    size_t pos = 0;
    for (size_t i = 0; i < index && pos < s.size(); ++i) Next(s, pos);
    return pos;
}

void Append(std::string& out, char32_t cp) {
    if (cp < 0x80) {
        out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
        out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
        // Three bytes carry 4, 6 and 6 bits: U+20AC becomes E2 82 AC.
        out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
        out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
        out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
}

}  // namespace utf8

// ---- metrics ----

namespace {
struct MetricsSlot {
    std::shared_ptr<ITextMetrics> metrics;
};
EstimatedTextMetrics& Estimate() {
    static EstimatedTextMetrics e;
    return e;
}
}  // namespace

// The reference to an installed object is valid only while the slot holds it, so don't keep it
// across a SetTextMetrics call.
ITextMetrics& GetTextMetrics() {
    auto& slot = Runtime::Current().State<MetricsSlot>();
    if (slot.metrics) return *slot.metrics;
    return Estimate();
}

// Passing null returns to the estimator. The slot is replaced before layouts are bumped, so a
// layout redone afterwards measures with the new metrics.
void SetTextMetrics(std::shared_ptr<ITextMetrics> metrics) {
    Runtime::Current().State<MetricsSlot>().metrics = std::move(metrics);
    ui::detail::BumpLayoutAll();
}

// Sums per-character widths in units of the font size: "a b" at size 20 is (0.55 + 0.3 + 0.55) *
// 20 = 28. Line breaks add nothing and do not restart the sum, so pass one line at a time to get
// that line's width.
float EstimatedTextMetrics::MeasureWidth(std::string_view s, int fontSize, bool bold, bool, std::string_view) {
    float w = 0;
    for (size_t pos = 0; pos < s.size();) {
        char32_t cp = utf8::Next(s, pos);
        if (cp == '\n' || cp == '\r') continue;
        w += cp == ' ' ? 0.3f : (bold ? 0.6f : 0.55f);
    }
    return w * static_cast<float>(fontSize);
}

float EstimatedTextMetrics::LineHeight(int fontSize, std::string_view) { return 1.2f * static_cast<float>(fontSize); }

// ---- rich text ----

namespace {

// Takes six or eight hex digits, with or without a leading #, and writes out only on success.
// "#FF8000" gives 255, 128, 0 and the preset alpha of 255.
bool ParseHexColor(std::string_view hex, Color& out) {
    if (!hex.empty() && hex.front() == '#') hex.remove_prefix(1);
    if (hex.size() != 6 && hex.size() != 8) return false;
    unsigned v[4] = {0, 0, 0, 255};
    for (size_t i = 0; i < hex.size() / 2; ++i) {
        unsigned byte = 0;
        for (size_t k = 0; k < 2; ++k) {
            char ch = hex[i * 2 + k];
            int d = std::isdigit(static_cast<unsigned char>(ch)) ? ch - '0'
                    : (ch >= 'a' && ch <= 'f')                   ? ch - 'a' + 10
                    : (ch >= 'A' && ch <= 'F')                   ? ch - 'A' + 10
                                                                 : -1;
            if (d < 0) return false;
            byte = byte * 16 + static_cast<unsigned>(d);
        }
        v[i] = byte;
    }
    out = Color::Rgb(static_cast<int>(v[0]), static_cast<int>(v[1]), static_cast<int>(v[2]), static_cast<int>(v[3]));
    return true;
}

bool NamedColor(std::string_view name, Color& out) {
    struct Named {
        const char* name;
        Color color;
    };
    // Matching is exact and case-sensitive, so "Red" is not found. Note that green is the
    // half-bright 0, 128, 0, while lime is the full one.
    static const Named table[] = {
        {"black", Color::black()},
        {"white", Color::white()},
        {"red", Color::red()},
        {"green", Color::Rgb(0, 128, 0)},
        {"blue", Color::blue()},
        {"yellow", Color::Rgb(255, 255, 0)},
        {"orange", Color::Rgb(255, 165, 0)},
        {"grey", Color::Rgb(128, 128, 128)},
        {"gray", Color::Rgb(128, 128, 128)},
        {"cyan", Color::Rgb(0, 255, 255)},
        {"magenta", Color::Rgb(255, 0, 255)},
        {"lime", Color::Rgb(0, 255, 0)},
        {"purple", Color::Rgb(128, 0, 128)},
    };
    for (auto& n : table)
        if (name == n.name) {
            out = n.color;
            return true;
        }
    return false;
}

std::string_view Unquote(std::string_view v) {
    // Both ends must carry the same quote character. The length check keeps a lone quote from
    // counting as its own partner.
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

}  // namespace

std::vector<TextRun> ParseRichText(std::string_view text, bool richText, int baseSize, bool baseBold, bool baseItalic) {
    std::vector<TextRun> runs;
    if (!richText) {
        // Plain mode yields exactly one run, even for empty text; in rich mode empty text yields
        // no runs.
        runs.push_back({std::string(text), baseBold, baseItalic, baseSize, false, {}});
        return runs;
    }
    // Bold and italic are counted so that nested tags close properly: in <b><b>x</b>y</b> the y is
    // still bold. Colours and sizes are stacks, so a closing tag restores the enclosing value.
    int boldDepth = 0, italicDepth = 0;
    std::vector<Color> colors;
    std::vector<int> sizes;
    std::string current;
    // Must run before a tag changes the style, because the text collected so far belongs to the
    // style still in force. Adjacent tags produce no empty runs.
    auto flush = [&] {
        if (current.empty()) return;
        TextRun r;
        r.text = std::move(current);
        // A moved-from string has an unspecified value, so it is emptied explicitly before reuse.
        current.clear();
        r.bold = baseBold || boldDepth > 0;
        r.italic = baseItalic || italicDepth > 0;
        r.size = sizes.empty() ? baseSize : sizes.back();
        r.hasColor = !colors.empty();
        if (r.hasColor) r.color = colors.back();
        runs.push_back(std::move(r));
    };
    size_t i = 0;
    while (i < text.size()) {
        if (text[i] == '<') {
            size_t close = text.find('>', i + 1);
            if (close != std::string_view::npos) {
                std::string_view tag = text.substr(i + 1, close - i - 1);
                bool known = true;
                Color c;
                if (tag == "b") {
                    flush();
                    ++boldDepth;
                } else if (tag == "/b") {
                    flush();
                    // A closing tag without an opener changes no style but still counts as known,
                    // so it is removed from the text.
                    if (boldDepth > 0) --boldDepth;
                } else if (tag == "i") {
                    flush();
                    ++italicDepth;
                } else if (tag == "/i") {
                    flush();
                    if (italicDepth > 0) --italicDepth;
                } else if (tag.starts_with("color=")) {
                    std::string_view v = Unquote(tag.substr(6));
                    if (ParseHexColor(v, c) || NamedColor(v, c)) {
                        flush();
                        colors.push_back(c);
                    } else {
                        known = false;
                    }
                } else if (tag == "/color") {
                    flush();
                    if (!colors.empty()) colors.pop_back();
                } else if (tag.starts_with("size=")) {
                    // Copied because strtol needs a terminated string. Trailing characters are
                    // ignored, so 20px reads as 20; a missing number or one outside 1 to 999
                    // leaves the tag as literal text.
                    std::string v(Unquote(tag.substr(5)));
                    char* end = nullptr;
                    long n = std::strtol(v.c_str(), &end, 10);
                    if (end != v.c_str() && n > 0 && n < 1000) {
                        flush();
                        sizes.push_back(static_cast<int>(n));
                    } else {
                        known = false;
                    }
                } else if (tag == "/size") {
                    flush();
                    if (!sizes.empty()) sizes.pop_back();
                } else {
                    known = false;
                }
                if (known) {
                    i = close + 1;
                    continue;
                }
            }
        }
        // An unknown tag loses its special meaning one character at a time: only the < is copied,
        // then scanning resumes right after it. In <<b>x the first < stays as text and <b> still
        // takes effect.
        current.push_back(text[i]);
        ++i;
    }
    flush();
    return runs;
}

std::string StripRichText(std::string_view text) {
    std::string out;
    // Sizes and styles are discarded, so the base values passed here don't matter. Unknown tags
    // stay in the result, just as they do in the parsed runs.
    for (auto& r : ParseRichText(text, true, 1, false, false)) out += r.text;
    return out;
}

}  // namespace engine
