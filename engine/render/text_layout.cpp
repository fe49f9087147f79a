/*
 * Turns text, optionally with rich tags, into positioned lines and runs for a box measured in
 * pixels. Parse cuts the text into spans of one style, MakeAtoms splits these into measured words,
 * spaces and breaks, BreakLines distributes them over lines, and Build merges them into runs with
 * baselines and sizes. LayoutText drives these steps, repeating them at several font sizes when
 * auto-sizing, and calls Place once at the end to cut off overflowing lines and align the rest.
 * The measuring and wrapping helpers go through LayoutText too, so their results follow the same
 * rules.
 */
#include "engine/render/text_layout.h"
#include "engine/core/strings.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>

namespace engine::text {
namespace {

struct Style {
    float size;
    bool bold;
    Color color;
};

// A stretch of text in one style. Parse never emits an empty one.
struct Span {
    std::string text;
    Style style;
};

using engine::ToLower;

// Removes one pair of matching quotes. A lone quote or a mismatched pair is returned unchanged.
std::string_view Unquote(std::string_view v) {
    if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front())
        return v.substr(1, v.size() - 2);
    return v;
}

int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Applies one tag to the style stacks; false when the tag is not one of ours.
struct StyleStack {
    std::vector<bool> bold;
    std::vector<Color> color;
    std::vector<float> size;
    // Only counted so that the tags are consumed; Current does not pass it on.
    int italic = 0;

    // Needs all three stacks to be non-empty. Parse seeds each with the base style and Pop never
    // removes that last entry.
    Style Current() const { return {size.back(), bold.back(), color.back()}; }

    // Tag is the text between the angle brackets. Names match in any case. A false return changes
    // no stack, and Parse then shows the tag as ordinary text.
    bool Apply(std::string_view tag) {
        std::string t = ToLower(tag);
        if (t == "b") return bold.push_back(true), true;
        if (t == "/b") return Pop(bold), true;
        if (t == "i") return ++italic, true;  // accepted; no oblique face is drawn
        if (t == "/i") return italic = std::max(0, italic - 1), true;
        if (t == "/color") return Pop(color), true;
        if (t == "/size") return Pop(size), true;
        if (t.rfind("color=", 0) == 0) {
            Color c;
            // The value is cut from the original tag after the six characters of "color=", with or
            // without quotes.
            if (!ParseColor(Unquote(std::string_view(tag).substr(6)), c)) return false;
            color.push_back(c);
            return true;
        }
        if (t.rfind("size=", 0) == 0) {
            std::string_view v = Unquote(std::string_view(tag).substr(5));
            float n = 0;
            auto [end, ec] = std::from_chars(v.data(), v.data() + v.size(), n);
            if (ec != std::errc() || n <= 0) return false;
            // After the number only "px" may follow: 20 and 20px are both taken as 20, while 150%
            // is refused.
            if (end != v.data() + v.size() && std::string_view(end, v.data() + v.size() - end) != "px") return false;
            size.push_back(n);
            return true;
        }
        return false;
    }

    template <class T>
    static void Pop(std::vector<T>& v) {
        // Keeps the base entry, so a closing tag without an opening one has no effect.
        if (v.size() > 1) v.pop_back();
    }
};

// Consecutive pieces of equal style are joined into one span, so a tag that changes nothing, such
// as the italic one, does not split a word. Line breaks stay in the text for MakeAtoms.
std::vector<Span> Parse(std::string_view text, const Style& base, bool rich) {
    std::vector<Span> spans;
    auto append = [&](std::string_view s, const Style& st) {
        if (s.empty()) return;
        if (!spans.empty() && spans.back().style.size == st.size && spans.back().style.bold == st.bold &&
            spans.back().style.color == st.color)
            spans.back().text.append(s);
        else
            spans.push_back({std::string(s), st});
    };
    if (!rich) {
        append(text, base);
        return spans;
    }
    // The first entry of each stack is the style that applies outside all tags.
    StyleStack stack{{base.bold}, {base.color}, {base.size}};
    size_t i = 0;
    while (i < text.size()) {
        size_t lt = text.find('<', i);
        if (lt == std::string_view::npos) {
            append(text.substr(i), stack.Current());
            break;
        }
        append(text.substr(i, lt - i), stack.Current());
        size_t gt = text.find('>', lt + 1);
        // With no closing bracket left, no later tag can be complete either, so the rest is plain
        // text.
        if (gt == std::string_view::npos) {
            append(text.substr(lt), stack.Current());
            break;
        }
        std::string_view tag = text.substr(lt + 1, gt - lt - 1);
        if (stack.Apply(tag)) {
            i = gt + 1;
        } else {
            // Only the bracket itself is emitted and scanning resumes right behind it. In "a < b
            // <b>c" the first candidate is " b <b", which is refused, and the real tag is still
            // found afterwards.
            append(text.substr(lt, 1), stack.Current());
            i = lt + 1;
        }
    }
    return spans;
}

enum class Kind { Word, Space, Break };

// The smallest unit line breaking handles. Width is in pixels at the face's size; a break has no
// text and no width.
struct Atom {
    std::string text;
    Kind kind;
    FontFace* face;
    Color color;
    float width;
};

// Font units to whole pixels, never below 1: size 14 at scale 1.5 gives 21.
int PixelSize(float units, float scale) { return std::max(1, static_cast<int>(std::lround(units * scale))); }

// The atoms keep pointers to their faces, so the library must leave a face in place while it hands
// out others.
std::vector<Atom> MakeAtoms(const std::vector<Span>& spans, float scale, FontLibrary& fonts) {
    std::vector<Atom> atoms;
    for (const auto& sp : spans) {
        FontFace* face = &fonts.Face(PixelSize(sp.style.size, scale), sp.style.bold);
        const std::string& s = sp.text;
        size_t i = 0;
        while (i < s.size()) {
            char c = s[i];
            if (c == '\n') {
                atoms.push_back({"", Kind::Break, face, sp.style.color, 0});
                ++i;
                continue;
            }
            // Dropped, so that "\r\n" counts as one line break.
            if (c == '\r') {
                ++i;
                continue;
            }
            // A piece runs on while its characters stay on the same side of this test, so several
            // spaces in a row form one atom.
            bool space = c == ' ' || c == '\t';
            size_t j = i;
            while (j < s.size() && s[j] != '\n' && s[j] != '\r' && ((s[j] == ' ' || s[j] == '\t') == space)) ++j;
            std::string piece = s.substr(i, j - i);
            // A tab is measured and drawn as a single space.
            if (space) std::replace(piece.begin(), piece.end(), '\t', ' ');
            float w = static_cast<float>(face->MeasureWidth(piece));
            atoms.push_back({std::move(piece), space ? Kind::Space : Kind::Word, face, sp.style.color, w});
            i = j;
        }
    }
    return atoms;
}

// A line being filled. Width is kept equal to the sum of its atoms' widths by add and
// TrimTrailingSpaces.
struct LineAtoms {
    std::vector<Atom> atoms;
    float width = 0;
    bool HasWord() const {
        return std::any_of(atoms.begin(), atoms.end(), [](const Atom& a) { return a.kind == Kind::Word; });
    }
    void TrimTrailingSpaces() {
        while (!atoms.empty() && atoms.back().kind == Kind::Space) {
            width -= atoms.back().width;
            atoms.pop_back();
        }
    }
};

// Always returns at least one line, so empty text yields one empty line, and a final line break
// yields an empty last line.
std::vector<LineAtoms> BreakLines(const std::vector<Atom>& atoms, bool wrap, float maxWidth) {
    std::vector<LineAtoms> lines(1);
    auto newLine = [&] {
        lines.back().TrimTrailingSpaces();
        lines.emplace_back();
    };
    auto add = [&](Atom a) {
        lines.back().width += a.width;
        lines.back().atoms.push_back(std::move(a));
    };
    // Small tolerance, so that rounding in the summed float widths does not push out a word that
    // fits exactly.
    const float limit = maxWidth + 0.01f;
    size_t i = 0;
    while (i < atoms.size()) {
        const Atom& a = atoms[i];
        if (a.kind == Kind::Break) {
            newLine();
            ++i;
            continue;
        }
        if (a.kind == Kind::Space) {
            // A wrapped line does not start with the space it broke at.
            if (!(wrap && lines.size() > 1 && lines.back().atoms.empty())) add(a);
            ++i;
            continue;
        }
        // Neighbouring words without a space between them are one word whose style changes inside,
        // as in "ab<b>cd</b>". They are measured and moved together so that the style change is no
        // place to break.
        size_t j = i;
        float groupWidth = 0;
        while (j < atoms.size() && atoms[j].kind == Kind::Word) groupWidth += atoms[j++].width;
        if (!wrap) {
            for (; i < j; ++i) add(atoms[i]);
            continue;
        }
        // A line that has only spaces so far is not closed here, since there is no word in front
        // to break after.
        if (lines.back().HasWord() && lines.back().width + groupWidth > limit) newLine();
        if (lines.back().width + groupWidth <= limit) {
            for (; i < j; ++i) add(atoms[i]);
            continue;
        }
        // A word wider than the box: break it between characters.
        for (; i < j; ++i) {
            std::string rest = atoms[i].text;
            FontFace* face = atoms[i].face;
            while (!rest.empty()) {
                float w = static_cast<float>(face->MeasureWidth(rest));
                if (lines.back().width + w <= limit) {
                    add({rest, Kind::Word, face, atoms[i].color, w});
                    break;
                }
                // Room left on the line in whole pixels; FitBytes gives the number of bytes of the
                // text that go into it.
                int avail = static_cast<int>(std::floor(limit - lines.back().width));
                size_t n = face->FitBytes(rest, std::max(0, avail));
                std::string head = rest.substr(0, n);
                float hw = static_cast<float>(face->MeasureWidth(head));
                // Not even the piece returned fits behind what is on the line, so the same text is
                // tried again on a fresh line. On an empty line the piece is taken even if it is
                // too wide, otherwise the loop would not advance.
                if (!lines.back().atoms.empty() && lines.back().width + hw > limit) {
                    newLine();
                    continue;
                }
                add({head, Kind::Word, face, atoms[i].color, hw});
                rest.erase(0, n);
                if (!rest.empty()) newLine();
            }
        }
    }
    lines.back().TrimTrailingSpaces();
    return lines;
}

// Lays out at one font size with lines starting at x = 0 and y = 0; Place does the alignment
// later. The size given here picks the face for empty lines, while the spans already carry their
// own sizes.
Layout Build(const std::vector<Span>& spans, const TextSettings& s, float fontSize, float boxWidth, float boxHeight,
             FontLibrary& fonts) {
    Layout out;
    out.fontSize = fontSize;
    auto atoms = MakeAtoms(spans, s.scale, fonts);
    auto lines = BreakLines(atoms, s.wrap, boxWidth);
    FontFace& baseFace = fonts.Face(PixelSize(fontSize, s.scale), s.bold);
    const float spacing = s.lineSpacing > 0 ? s.lineSpacing : 1;
    float y = 0;
    for (auto& la : lines) {
        Line line;
        int ascent = 0, skip = 0;
        // The largest face on a line sets its baseline and height, so mixed sizes share one
        // baseline.
        for (const auto& a : la.atoms) {
            ascent = std::max(ascent, a.face->ascent());
            skip = std::max(skip, a.face->lineSkip());
        }
        // A blank line has no atoms to take a height from, so it gets that of the base font.
        if (la.atoms.empty()) {
            ascent = baseFace.ascent();
            skip = baseFace.lineSkip();
        }
        line.top = y;
        line.height = skip * spacing;
        // Runs: neighbouring atoms of one face and colour drawn together.
        float x = 0;
        for (const auto& a : la.atoms) {
            if (!line.runs.empty() && line.runs.back().pixelSize == a.face->pixelSize() &&
                line.runs.back().bold == a.face->bold() && line.runs.back().color == a.color) {
                line.runs.back().text += a.text;
                continue;
            }
            line.runs.push_back({a.text, a.face->pixelSize(), a.face->bold(), a.color, 0, y + ascent, 0});
        }
        for (auto& r : line.runs) {
            r.x = x;
            // The joined text is measured again as one string, so each run starts where the drawn
            // text before it ends.
            r.width = static_cast<float>(fonts.Face(r.pixelSize, r.bold).MeasureWidth(r.text));
            x += r.width;
        }
        line.width = x;
        y += line.height;
        out.width = std::max(out.width, line.width);
        out.lines.push_back(std::move(line));
    }
    out.height = y;
    // Half a pixel of overflow is tolerated. Width counts only without wrapping, because wrapping
    // has already broken the lines to the box.
    out.fits = out.height <= boxHeight + 0.5f && (s.wrap || out.width <= boxWidth + 0.5f);
    return out;
}

// Changes the layout in place and must run once, since the offsets are added to the existing
// positions.
void Place(Layout& layout, const TextSettings& s, float boxWidth, float boxHeight) {
    if (s.truncateVertical) {
        // The first line is kept even if it is taller than the box. Size and width are then
        // recomputed from the lines left, so that alignment uses only what remains.
        size_t keep = 1;
        while (keep < layout.lines.size() && layout.lines[keep].top + layout.lines[keep].height <= boxHeight + 0.5f)
            ++keep;
        if (keep < layout.lines.size()) {
            layout.lines.resize(keep);
            layout.height = layout.lines.back().top + layout.lines.back().height;
            layout.width = 0;
            for (const auto& l : layout.lines) layout.width = std::max(layout.width, l.width);
        }
    }
    float k = s.vAlign == VAlign::Top ? 0.0f : s.vAlign == VAlign::Middle ? 0.5f : 1.0f;
    // Rounded to keep text on whole pixels. A height of 60 in a box of 100 moves down by 20 for
    // middle and 40 for bottom; text taller than the box gets a negative offset unless it is
    // aligned to the top.
    float dy = std::round((boxHeight - layout.height) * k);
    float kx = s.hAlign == HAlign::Left ? 0.0f : s.hAlign == HAlign::Center ? 0.5f : 1.0f;
    for (auto& line : layout.lines) {
        // Each line is aligned by its own width, not by that of the widest one.
        float dx = std::round((boxWidth - line.width) * kx);
        line.top += dy;
        for (auto& r : line.runs) {
            r.x += dx;
            r.baseline += dy;
        }
    }
}

}  // namespace

// Accepts # with 3, 4, 6 or 8 hex digits, or one of the names below in any case. On failure out is
// left as it was.
bool ParseColor(std::string_view text, Color& out) {
    if (text.empty()) return false;
    if (text[0] == '#') {
        std::string_view h = text.substr(1);
        if (h.size() != 3 && h.size() != 4 && h.size() != 6 && h.size() != 8) return false;
        int v[8] = {};
        for (size_t i = 0; i < h.size(); ++i)
            if ((v[i] = HexDigit(h[i])) < 0) return false;
        if (h.size() <= 4) {
            // A single digit stands for itself doubled: multiplying by 17 turns 8 into 136, which
            // is 0x88. So #f80 equals #ff8800, and alpha is 1 when it is not given.
            out = Color(v[0] * 17 / 255.0f, v[1] * 17 / 255.0f, v[2] * 17 / 255.0f,
                        h.size() == 4 ? v[3] * 17 / 255.0f : 1);
        } else {
            auto byte = [&](int i) { return (v[i] * 16 + v[i + 1]) / 255.0f; };
            out = Color(byte(0), byte(2), byte(4), h.size() == 8 ? byte(6) : 1);
        }
        return true;
    }
    static const std::pair<const char*, Color> names[] = {
        {"black", Color::black()},      {"white", Color::white()},        {"red", Color::red()},
        {"green", Color(0, 0.5f, 0)},   {"blue", Color::blue()},          {"yellow", Color(1, 1, 0)},
        {"orange", Color(1, 0.65f, 0)}, {"purple", Color(0.5f, 0, 0.5f)}, {"grey", Color::gray()},
        {"gray", Color::gray()},        {"cyan", Color(0, 1, 1)},         {"magenta", Color(1, 0, 1)},
        {"lime", Color(0, 1, 0)},
    };
    std::string lower = ToLower(text);
    for (const auto& [name, c] : names)
        if (lower == name) {
            out = c;
            return true;
        }
    return false;
}

// Runs the real parser, so exactly the tags that layout would consume disappear and unrecognised
// ones stay. The style passed in has no effect on the result.
std::string StripTags(std::string_view text) {
    std::string out;
    for (const auto& sp : Parse(text, {14, false, Color::black()}, true)) out += sp.text;
    return out;
}

// A scale of 0 or less is treated as 1. The box is in pixels, whereas font sizes are multiplied by
// the scale before measuring.
Layout LayoutText(std::string_view text, const TextSettings& s, float boxWidth, float boxHeight, FontLibrary& fonts) {
    const float scale = s.scale > 0 ? s.scale : 1;
    TextSettings st = s;
    st.scale = scale;
    // Parsing is repeated for each size because the base size is stored in the spans. Text inside
    // a size tag keeps its own size in every trial.
    auto layoutAt = [&](float size) {
        auto spans = Parse(text, {size, s.bold, s.color}, s.richText);
        return Build(spans, st, size, boxWidth, boxHeight, fonts);
    };
    Layout layout;
    if (s.autoSize) {
        // Only whole sizes are tried, and swapped limits are accepted. Limits of 10.5 and 20.7
        // give 11 to 20.
        int lo = std::max(1, static_cast<int>(std::ceil(std::min(s.minSize, s.maxSize))));
        int hi = std::max(lo, static_cast<int>(std::floor(std::max(s.minSize, s.maxSize))));
        // Largest size that fits; the smallest when none does.
        layout = layoutAt(static_cast<float>(hi));
        if (!layout.fits) {
            Layout best = layoutAt(static_cast<float>(lo));
            if (best.fits) {
                // The top size failed and the bottom one fits, so only the sizes between them are
                // searched by halving. With 10 and 40 the first trial is 25. This relies on a size
                // fitting whenever a larger one does.
                int a = lo + 1, b = hi - 1;
                while (a <= b) {
                    int m = (a + b) / 2;
                    Layout trial = layoutAt(static_cast<float>(m));
                    if (trial.fits) {
                        best = std::move(trial);
                        a = m + 1;
                    } else {
                        b = m - 1;
                    }
                }
            }
            layout = std::move(best);
        }
    } else {
        layout = layoutAt(s.fontSize);
    }
    Place(layout, st, boxWidth, boxHeight);
    return layout;
}

// Width of the widest line. The empty box does not matter for this, as nothing wraps and alignment
// moves runs without changing their widths.
float MeasureWidth(std::string_view text, float fontSize, bool bold, bool richText, FontLibrary& fonts) {
    TextSettings s;
    s.fontSize = fontSize;
    s.bold = bold;
    s.richText = richText;
    s.wrap = false;
    return LayoutText(text, s, 0, 0, fonts).width;
}

// The font's own line distance at scale 1, without any line spacing factor.
float LineHeight(float fontSize, bool bold, FontLibrary& fonts) {
    return static_cast<float>(fonts.Face(PixelSize(fontSize, 1), bold).lineSkip());
}

// Returns the text of each line as it would be laid out: tags are gone, tabs are spaces, and
// spaces at line ends are trimmed. Blank lines come back as empty strings.
std::vector<std::string> WrapLines(std::string_view text, float fontSize, bool bold, float maxWidth, bool richText,
                                   FontLibrary& fonts) {
    TextSettings s;
    s.fontSize = fontSize;
    s.bold = bold;
    s.richText = richText;
    s.wrap = true;
    auto layout = LayoutText(text, s, maxWidth, 0, fonts);
    std::vector<std::string> out;
    for (const auto& line : layout.lines) {
        std::string t;
        for (const auto& r : line.runs) t += r.text;
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace engine::text
