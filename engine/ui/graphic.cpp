/*
 * Works out what UI images and texts show: tinted colours, sprite rects, filled regions, preferred
 * sizes and text broken into positioned lines. Text goes through one pipeline: LayoutAt parses
 * rich text into runs, scales them, cuts them into tokens and lets LineBreaker build lines;
 * CurrentLayout adds best fit, truncation and alignment to the rect. Setters that affect layout
 * skip unchanged values and otherwise mark it dirty. Text also raises a content version that its
 * cached layout and preferred sizes are checked against, so a change made around the setters would
 * leave them stale.
 */
#include "engine/ui/graphic.h"

#include <algorithm>
#include <bit>
#include <cmath>

#include "engine/ui/canvas.h"
#include "engine/ui/ui_node.h"

namespace engine {

// ---- Graphic ----

void Graphic::CrossFadeColor(Color target, float, bool, bool useAlpha) {
    tint_ = useAlpha ? target : Color{target.r, target.g, target.b, tint_.a};
}

void Graphic::CrossFadeAlpha(float alpha, float, bool) { fadeAlpha_ = alpha; }

Color Graphic::EffectiveColor() const {
    Color c = color * tint_;
    c.a *= fadeAlpha_;
    return c;
}

Canvas* Graphic::canvas() const {
    // The search starts at the graphic's own object, so a canvas there wins over one higher up.
    for (const GameObject* g = gameObject(); g; g = g->parent()) {
        auto* node = ui::detail::NodeOf(g);
        if (node && node->enabledCanvas()) return node->enabledCanvas();
    }
    return nullptr;
}

bool Graphic::Raycast(Vector2 screenPoint) const {
    return RectTransformUtility::RectangleContainsScreenPoint(rectTransform(), screenPoint);
}

void Graphic::SetAllDirty() { LayoutInputsChanged(); }

void Graphic::LayoutInputsChanged() {
    ui::detail::BumpLayout();
    if (gameObject()) ui::detail::MarkLayoutDirty(GetRectTransform(gameObject()));
}

// ---- Image ----

void Image::SetSprite(std::shared_ptr<Sprite> s) {
    if (s == sprite_) return;
    sprite_ = std::move(s);
    LayoutInputsChanged();
}

void Image::SetOverrideSprite(std::shared_ptr<Sprite> s) {
    if (s == overrideSprite_) return;
    overrideSprite_ = std::move(s);
    LayoutInputsChanged();
}

void Image::SetFillAmount(float amount) { fillAmount_ = mathf::Clamp01(std::isnan(amount) ? 0.0f : amount); }

// Sprite sizes are divided by this. A sprite at 200 on a canvas at 100 gives 2, so 64 sprite
// pixels prefer 32 units. Without a sprite or canvas 100 stands in, and a result of zero or less
// becomes 1, so callers never divide by zero.
float Image::pixelsPerUnit() const {
    float spritePpu = activeSprite() ? activeSprite()->pixelsPerUnit : 100;
    Canvas* c = canvas();
    float refPpu = c ? c->referencePixelsPerUnit : 100;
    float ppu = spritePpu / (refPpu > 0 ? refPpu : 100) * pixelsPerUnitMultiplier;
    return ppu > 0 ? ppu : 1;
}

Rect Image::DrawingRect() const {
    Rect r = rectTransform()->rect();
    const auto& sp = activeSprite();
    if (!preserveAspect || !sp || (type != Type::Simple && type != Type::Filled)) return r;
    Vector2 size = sp->rect.size();
    if (size.x <= 0 || size.y <= 0 || r.width <= 0 || r.height <= 0) return r;
    Vector2 pivot = rectTransform()->pivot();
    float spriteRatio = size.x / size.y, rectRatio = r.width / r.height;
    // Shrinks the side that is too long and shifts it by the pivot's share, so the pivot point
    // stays put. A square sprite in a 200 by 100 rect with pivot 0.5 becomes 100 wide and moves 50
    // right.
    if (spriteRatio > rectRatio) {
        float old = r.height;
        r.height = r.width / spriteRatio;
        r.y += (old - r.height) * pivot.y;
    } else {
        float old = r.width;
        r.width = r.height * spriteRatio;
        r.x += (old - r.width) * pivot.x;
    }
    return r;
}

namespace {
// Angle from `start` to `p` in the sweep direction, in [0, 2pi).
float SweepAngle(Vector2 start, Vector2 p, bool clockwise) {
    // atan2 of the cross and dot products gives the signed angle from start to p, positive
    // counterclockwise.
    float ccw = std::atan2(start.x * p.y - start.y * p.x, start.x * p.x + start.y * p.y);
    if (ccw < 0) ccw += 2 * mathf::PI;
    if (!clockwise) return ccw;
    // A point on the start edge has ccw 0 and so cw 2pi, which folds back to 0; otherwise that
    // edge would count as the end of the sweep.
    float cw = 2 * mathf::PI - ccw;
    return cw >= 2 * mathf::PI ? cw - 2 * mathf::PI : cw;
}
}  // namespace

bool Image::IsFilledAt(Vector2 localPoint) const {
    if (type != Type::Filled) return true;
    if (fillAmount_ <= 0) return false;
    if (fillAmount_ >= 1) return true;
    Rect r = DrawingRect();
    if (r.width <= 0 || r.height <= 0) return false;
    // Normalised position in the rect: fills are computed in that space.
    float u = (localPoint.x - r.x) / r.width, v = (localPoint.y - r.y) / r.height;
    const float a = fillAmount_;
    switch (fillMethod) {
        case FillMethod::Horizontal: return fillOrigin == 1 ? u >= 1 - a : u <= a;
        case FillMethod::Vertical: return fillOrigin == 1 ? v >= 1 - a : v <= a;
        case FillMethod::Radial90: {
            // Centre at the origin corner; cw start is the edge leading clockwise away from it.
            static const Vector2 centres[4] = {{0, 0}, {0, 1}, {1, 1}, {1, 0}};
            static const Vector2 cwStart[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            static const Vector2 ccwStart[4] = {{1, 0}, {0, -1}, {-1, 0}, {0, 1}};
            // fillOrigin is a plain public int, so it is clamped before it indexes the tables.
            int o = std::clamp(fillOrigin, 0, 3);
            Vector2 p{u - centres[o].x, v - centres[o].y};
            if (p.x == 0 && p.y == 0) return true;
            // A full amount sweeps a quarter turn. From the bottom-left corner, clockwise, at 0.5,
            // the point (0.2, 0.8) lies about 14 degrees from the left edge and is filled, since
            // the limit is 45.
            return SweepAngle(fillClockwise ? cwStart[o] : ccwStart[o], p, fillClockwise) <= a * mathf::PI / 2;
        }
        case FillMethod::Radial180: {
            // Origin edge: Bottom, Left, Top, Right; d points into the rect.
            static const Vector2 centres[4] = {{0.5f, 0}, {0, 0.5f}, {0.5f, 1}, {1, 0.5f}};
            static const Vector2 inward[4] = {{0, 1}, {1, 0}, {0, -1}, {-1, 0}};
            int o = std::clamp(fillOrigin, 0, 3);
            Vector2 d = inward[o];
            Vector2 p{u - centres[o].x, v - centres[o].y};
            if (p.x == 0 && p.y == 0) return true;
            // The start runs along the origin edge, at a right angle to d. For Bottom, clockwise
            // starts pointing left and sweeps up and over to the right.
            Vector2 start = fillClockwise ? Vector2{-d.y, d.x} : Vector2{d.y, -d.x};
            return SweepAngle(start, p, fillClockwise) <= a * mathf::PI;
        }
        case FillMethod::Radial360: {
            // Origin: Bottom, Right, Top, Left.
            static const Vector2 starts[4] = {{0, -1}, {1, 0}, {0, 1}, {-1, 0}};
            Vector2 p{u - 0.5f, v - 0.5f};
            if (p.x == 0 && p.y == 0) return true;
            return SweepAngle(starts[std::clamp(fillOrigin, 0, 3)], p, fillClockwise) <= a * 2 * mathf::PI;
        }
    }
    return true;
}

void Image::SetNativeSize() {
    const auto& sp = activeSprite();
    if (!sp) return;
    float ppu = pixelsPerUnit();
    RectTransform* rt = rectTransform();
    // Anchors are joined first, because the size delta is the full size only when the anchors do
    // not stretch with the parent.
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({sp->rect.width / ppu, sp->rect.height / ppu});
}

// These fields are public and have no setter to mark layout dirty, so their values are packed for
// comparison instead. The multiplier's bits fill the low 32, preserveAspect is bit 32 and type
// starts at bit 33, so the parts do not overlap.
uint64_t Image::LayoutSignature() const {
    // The public fields that change what a layout group reads.
    return (static_cast<uint64_t>(type) << 33) ^ (static_cast<uint64_t>(preserveAspect) << 32) ^
           std::bit_cast<uint32_t>(pixelsPerUnitMultiplier);
}

float Image::preferredWidth() const {
    const auto& sp = activeSprite();
    if (!sp) return 0;
    // Sliced and tiled sprites can stretch or repeat their middle, so only the borders claim room:
    // 10 + 10 pixels at 2 per unit ask for 10.
    if (type == Type::Sliced || type == Type::Tiled) return (sp->border.left + sp->border.right) / pixelsPerUnit();
    return sp->rect.width / pixelsPerUnit();
}

float Image::preferredHeight() const {
    const auto& sp = activeSprite();
    if (!sp) return 0;
    if (type == Type::Sliced || type == Type::Tiled) return (sp->border.bottom + sp->border.top) / pixelsPerUnit();
    return sp->rect.height / pixelsPerUnit();
}

// ---- RawImage ----

void RawImage::SetNativeSize() {
    if (!texture) return;
    RectTransform* rt = rectTransform();
    rt->SetAnchorMax(rt->anchorMin());
    rt->SetSizeDelta({texture->width() * uvRect.width, texture->height() * uvRect.height});
}

// ---- Text ----

void Text::Changed() {
    // Outdates all three caches at once, since each stores the version it was built from.
    ++contentVersion_;
    LayoutInputsChanged();
    // Where its lines reach moved: the kept walk culls it again.
    if (gameObject()) transform()->Touch();
}

void Text::SetText(std::string value) {
    if (value == text_) return;
    text_ = std::move(value);
    Changed();
}
void Text::SetRichText(bool value) {
    if (value == richText_) return;
    richText_ = value;
    Changed();
}
void Text::SetFontSize(int size) {
    size = std::max(0, size);
    if (size == fontSize_) return;
    fontSize_ = size;
    Changed();
}
void Text::SetFont(std::string name) {
    if (name == font_) return;
    font_ = std::move(name);
    Changed();
}
void Text::SetFontStyle(FontStyle style) {
    if (style == fontStyle_) return;
    fontStyle_ = style;
    Changed();
}
void Text::SetBold(bool value) {
    bool italic = fontStyle_ == FontStyle::Italic || fontStyle_ == FontStyle::BoldAndItalic;
    SetFontStyle(value ? (italic ? FontStyle::BoldAndItalic : FontStyle::Bold)
                       : (italic ? FontStyle::Italic : FontStyle::Normal));
}
void Text::SetAlignment(TextAnchor a) {
    if (a == alignment_) return;
    alignment_ = a;
    Changed();
}
void Text::SetWordWrap(bool value) {
    if (value == wordWrap_) return;
    wordWrap_ = value;
    Changed();
}
void Text::SetVerticalOverflow(VerticalWrapMode mode) {
    if (mode == verticalOverflow_) return;
    verticalOverflow_ = mode;
    Changed();
}
void Text::SetSingleLine(bool value) {
    if (value == singleLine_) return;
    singleLine_ = value;
    Changed();
}
void Text::SetLineSpacing(float value) {
    if (value == lineSpacing_) return;
    lineSpacing_ = value;
    Changed();
}
void Text::SetAutoSize(bool value) {
    if (value == autoSize_) return;
    autoSize_ = value;
    Changed();
}
void Text::SetAutoSizeRange(int minSize, int maxSize) {
    // The minimum is settled first because the maximum is raised to it: (0, -3) becomes 1 to 1.
    // The best-fit search in CurrentLayout needs the range in this order.
    minSize = std::max(1, minSize);
    maxSize = std::max(minSize, maxSize);
    if (minSize == autoSizeMin_ && maxSize == autoSizeMax_) return;
    autoSizeMin_ = minSize;
    autoSizeMax_ = maxSize;
    Changed();
}

void Text::CopyStyleFrom(const Text& o) {
    SetFont(o.font_);
    SetFontSize(o.fontSize_);
    SetFontStyle(o.fontStyle_);
    SetAlignment(o.alignment_);
    color = o.color;
}

std::string Text::plainText() const {
    std::string source = richText_ ? StripRichText(text_) : text_;
    if (singleLine_) std::replace(source.begin(), source.end(), '\n', ' ');
    return source;
}

namespace {

struct Piece {
    int run;
    std::string text;
    float width;
};

enum class TokenKind { Word, Space, Newline };
struct Token {
    TokenKind kind;
    std::vector<Piece> pieces;
    float width = 0;
};

// The width of a piece of text set in one run's size and style.
struct RunMeasure {
    ITextMetrics& metrics;
    const std::vector<TextRun>& runs;
    const std::string& font;
    float operator()(int run, std::string_view s) const {
        return metrics.MeasureWidth(s, runs[run].size, runs[run].bold, runs[run].italic, font);
    }
};

// Runs are parsed at the component's size; best fit scales them all.
void ScaleRuns(std::vector<TextRun>& runs, int size, int componentSize) {
    // At component size 20 and target 30, a run of size 10 becomes 15; no scaled run drops below
    // 1. A component size of 0 gives no ratio, so the runs all take the target size.
    if (size != componentSize && componentSize > 0)
        for (auto& r : runs)
            r.size = std::max(1, static_cast<int>(std::lround(r.size * size / static_cast<double>(componentSize))));
    else if (componentSize <= 0)
        for (auto& r : runs) r.size = size;
}

// Tokens: words (possibly spanning runs), blanks, line breaks.
std::vector<Token> Tokenize(const std::vector<TextRun>& runs, const RunMeasure& measure) {
    std::vector<Token> tokens;
    for (int ri = 0; ri < static_cast<int>(runs.size()); ++ri) {
        const std::string& t = runs[ri].text;
        size_t i = 0;
        while (i < t.size()) {
            // Only the plain space is a blank; a tab is part of a word. Bytes of multi-byte UTF-8
            // characters match neither test, so a cut never falls inside one.
            TokenKind kind = t[i] == '\n' ? TokenKind::Newline : t[i] == ' ' ? TokenKind::Space : TokenKind::Word;
            size_t j = i + 1;
            if (kind != TokenKind::Newline)
                while (j < t.size() && t[j] != '\n' && (t[j] == ' ') == (kind == TokenKind::Space)) ++j;
            std::string piece = t.substr(i, j - i);
            float w = kind == TokenKind::Newline ? 0 : measure(ri, piece);
            // Joining the pieces keeps a style change inside a word from becoming a place to wrap.
            if (kind == TokenKind::Word && !tokens.empty() && tokens.back().kind == TokenKind::Word &&
                i == 0) {  // a word continuing from the previous run
                tokens.back().pieces.push_back({ri, std::move(piece), w});
                tokens.back().width += w;
            } else {
                tokens.push_back({kind, {{ri, std::move(piece), w}}, w});
            }
            i = j;
        }
    }
    return tokens;
}

// Fills lines token by token, wrapping at `wrapWidth` (0: no wrap). Blanks
// wait until a word follows them on the same line, so a line never ends in
// the blanks a wrap fell on.
class LineBreaker {
public:
    struct Line {
        std::vector<Piece> pieces;
        float width = 0;
    };

    LineBreaker(const RunMeasure& measure, float wrapWidth) : measure_(measure), wrapWidth_(wrapWidth) {}

    // With 10 units per character and a wrap width of 45, "aa bb" holds 20, then a pending 10,
    // then needs 50: bb starts a new line and the blank is dropped. Blanks after a typed line
    // break stay pending and indent the next word.
    void Add(const Token& tok) {
        if (tok.kind == TokenKind::Newline) {
            NewLine(false);
            return;
        }
        if (tok.kind == TokenKind::Space) {
            if (wrapped_ && lines_.back().pieces.empty()) return;
            for (auto& p : tok.pieces) pendingSpaces_.push_back(p);
            pendingWidth_ += tok.width;
            return;
        }
        const bool wrap = wrapWidth_ > 0;
        if (wrap && !lines_.back().pieces.empty() && lines_.back().width + pendingWidth_ + tok.width > Limit())
            NewLine(true);
        // Tested after the possible wrap above, so a word that fits on a fresh line moves there
        // whole.
        if (wrap && lines_.back().pieces.empty() && pendingWidth_ + tok.width > Limit()) {
            BreakWord(tok);
            return;
        }
        FlushSpaces();
        for (auto& p : tok.pieces) Append(p);
    }

    const std::vector<Line>& lines() const { return lines_; }

private:
    // The slack keeps rounding from wrapping a line in a rect exactly as wide as its text.
    float Limit() const { return wrapWidth_ + 0.01f; }

    void NewLine(bool byWrap) {
        lines_.emplace_back();
        pendingSpaces_.clear();
        pendingWidth_ = 0;
        wrapped_ = byWrap;
    }
    void Append(const Piece& p) {
        auto& line = lines_.back();
        if (!line.pieces.empty() && line.pieces.back().run == p.run) {
            line.pieces.back().text += p.text;
            line.pieces.back().width += p.width;
        } else {
            line.pieces.push_back(p);
        }
        line.width += p.width;
    }
    void FlushSpaces() {
        for (auto& s : pendingSpaces_) Append(s);
        pendingSpaces_.clear();
        pendingWidth_ = 0;
    }
    // A word wider than the line: break it between characters.
    void BreakWord(const Token& tok) {
        pendingSpaces_.clear();
        pendingWidth_ = 0;
        for (auto& p : tok.pieces) {
            size_t pos = 0;
            while (pos < p.text.size()) {
                size_t start = pos;
                utf8::Next(p.text, pos);
                std::string ch = p.text.substr(start, pos - start);
                float w = measure_(p.run, ch);
                // At 10 units per character and width 35, eight characters split 3, 3 and 2. The
                // check for an empty line lets a character wider than the whole line stand there,
                // instead of leaving an empty line before it.
                if (!lines_.back().pieces.empty() && lines_.back().width + w > Limit()) NewLine(true);
                Append({p.run, ch, w});
            }
        }
    }

    const RunMeasure& measure_;
    float wrapWidth_;
    std::vector<Line> lines_ = std::vector<Line>(1);
    std::vector<Piece> pendingSpaces_;
    float pendingWidth_ = 0;
    bool wrapped_ = false;  // the current line began at a wrap (leading blanks dropped)
};

}  // namespace

TextLayout Text::LayoutAt(int size, float wrapWidth) const {
    TextLayout out;
    out.fontSize = size;
    ITextMetrics& metrics = GetTextMetrics();
    const bool italic = fontStyle_ == FontStyle::Italic || fontStyle_ == FontStyle::BoldAndItalic;
    std::string source = text_;
    if (singleLine_) {
        std::replace(source.begin(), source.end(), '\n', ' ');
        wrapWidth = 0;
    }
    source.erase(std::remove(source.begin(), source.end(), '\r'), source.end());
    const float baseLine = metrics.LineHeight(size, font_) * lineSpacing_;
    out.lineHeight = baseLine;
    if (source.empty()) return out;  // no lines: an empty text takes no room
    auto runs = ParseRichText(source, richText_, fontSize_, bold(), italic);
    // Must come before measuring, because token widths are taken at the scaled sizes.
    ScaleRuns(runs, size, fontSize_);

    const RunMeasure measure{metrics, runs, font_};
    LineBreaker breaker(measure, wordWrap_ && wrapWidth > 0 ? wrapWidth : 0);
    for (const auto& tok : Tokenize(runs, measure)) breaker.Add(tok);

    for (const auto& b : breaker.lines()) {
        TextLine line;
        line.width = b.width;
        float h = 0;
        for (auto& p : b.pieces) {
            TextRun r = runs[p.run];
            r.text = p.text;
            h = std::max(h, metrics.LineHeight(r.size, font_) * lineSpacing_);
            line.runs.push_back(std::move(r));
        }
        // A blank line has no runs to measure and takes the base height.
        line.height = h > 0 ? h : baseLine;
        out.width = std::max(out.width, line.width);
        out.height += line.height;
        out.lines.push_back(std::move(line));
    }
    return out;
}

int Text::resolvedFontSize() const { return CurrentLayout().fontSize; }

const TextLayout& Text::CurrentLayout() const {
    Rect r = rectTransform()->rect();
    const void* m = &GetTextMetrics();
    // A difference in content version, metrics object or rect size triggers a new layout, which
    // replaces the one earlier callers hold by reference.
    if (layoutKey_.version == contentVersion_ && layoutKey_.metrics == m && layoutKey_.width == r.width &&
        layoutKey_.height == r.height)
        return layout_;

    const float wrapWidth = wordWrap_ ? r.width : 0;
    auto fits = [&](const TextLayout& l) {
        return l.height <= r.height + 0.5f && (wordWrap_ || l.width <= r.width + 0.5f);
    };
    TextLayout l;
    if (autoSize_) {
        // Largest size that fits; the minimum when none does.
        int lo = autoSizeMin_, hi = autoSizeMax_;
        l = LayoutAt(lo, wrapWidth);
        // Binary search in which l holds the layout at lo. From 10 to 40 it tries 25; if that
        // fits, 33; if that fails, 29. Mid is rounded up so that lo = mid makes progress: at 10
        // and 11, rounding down could try 10 for ever.
        while (lo < hi) {
            int mid = (lo + hi + 1) / 2;
            TextLayout t = LayoutAt(mid, wrapWidth);
            if (fits(t)) {
                lo = mid;
                l = std::move(t);
            } else {
                hi = mid - 1;
            }
        }
        if (l.fontSize != lo) l = LayoutAt(lo, wrapWidth);
    } else {
        l = LayoutAt(fontSize_, wrapWidth);
    }

    // Drops whole lines from the bottom: in a rect 50 high, three lines of 20 become two. The
    // height is updated because the alignment below places the block by it.
    if (verticalOverflow_ == VerticalWrapMode::Truncate) {
        float used = 0;
        size_t keep = 0;
        for (; keep < l.lines.size(); ++keep) {
            if (used + l.lines[keep].height > r.height + 0.5f) break;
            used += l.lines[keep].height;
        }
        if (keep < l.lines.size()) {
            l.lines.resize(keep);
            l.height = used;
            l.width = 0;
            for (auto& line : l.lines) l.width = std::max(l.width, line.width);
        }
    }

    // Relies on TextAnchor listing three columns for each of three rows, top to bottom.
    // MiddleRight is 5: column 2 gives h 1, and row 1 centres the block vertically.
    int a = static_cast<int>(alignment_);
    float h = a % 3 == 0 ? 0.0f : (a % 3 == 1 ? 0.5f : 1.0f);
    // y grows upward, so lines start at the block's top and each steps down by its height.
    // Overflowing text spills downward from Upper, upward from Lower and both ways from Middle.
    float top = a / 3 == 0 ? r.yMax() : (a / 3 == 1 ? r.center().y + l.height / 2 : r.yMin() + l.height);
    for (auto& line : l.lines) {
        line.x = r.xMin() + (r.width - line.width) * h;
        line.top = top;
        top -= line.height;
    }

    layout_ = std::move(l);
    layoutKey_ = {contentVersion_, m, r.width, r.height};
    // One counter serves all texts, so two layout passes never share a stamp; 0 is left for a text
    // not laid out yet.
    static uint64_t stamps = 0;  // main thread only
    layoutStamp_ = ++stamps;
    return layout_;
}

float Text::preferredWidth() const {
    const void* m = &GetTextMetrics();
    if (prefWidthKey_.version != contentVersion_ || prefWidthKey_.metrics != m) {
        // Measured at fontSize_ with no wrapping, whatever size best fit picks, so the rect plays
        // no part and the key leaves its sizes 0.
        prefWidth_ = LayoutAt(fontSize_, 0).width;
        prefWidthKey_ = {contentVersion_, m, 0, 0};
    }
    return prefWidth_;
}

float Text::preferredHeight() const {
    const void* m = &GetTextMetrics();
    // Wrapped height depends on the current rect width, so the width has to be settled before this
    // is read.
    float width = wordWrap_ ? rectTransform()->rect().width : 0;
    if (prefHeightKey_.version != contentVersion_ || prefHeightKey_.metrics != m || prefHeightKey_.width != width) {
        prefHeight_ = LayoutAt(fontSize_, width).height;
        prefHeightKey_ = {contentVersion_, m, width, 0};
    }
    return prefHeight_;
}

}  // namespace engine
