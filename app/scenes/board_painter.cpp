#include "app/scenes/board_painter.h"

#include <algorithm>
#include <cmath>
#include <utility>

namespace orvistar {
namespace {

using engine::Color;
using engine::Vector2;

// Picture units in 1/256 of a pixel. Sample k (of rows or columns) lies at
// 64k + 32 of these: the centre of a quarter pixel.
constexpr int64_t kUnit = 256;
int64_t Fixed(float v) { return std::llround(static_cast<double>(v) * kUnit); }
int64_t SampleAt(int64_t k) { return 64 * k + 32; }

int64_t FloorDiv(int64_t a, int64_t b) {  // b > 0
    return a >= 0 ? a / b : -((-a + b - 1) / b);
}
int64_t CeilDiv(int64_t a, int64_t b) { return -FloorDiv(-a, b); }

// The largest s with s * s <= v (v >= 0).
int64_t ISqrt(int64_t v) {
    auto s = static_cast<int64_t>(std::sqrt(static_cast<double>(v)));
    while (s > 0 && s * s > v) --s;
    while ((s + 1) * (s + 1) <= v) ++s;
    return s;
}

// Rounds n / d to the nearest whole number, halves up (n >= 0, d > 0).
uint32_t Round(int64_t n, int64_t d) { return static_cast<uint32_t>((2 * n + d) / (2 * d)); }

uint32_t Channel(uint32_t p, int i) { return (p >> (8 * i)) & 0xff; }

}  // namespace

void BoardPainter::Blend(int x, int y, uint32_t colour, int hits) {
    if (x < 0 || y < 0 || x >= t_.width() || y >= t_.height() || hits <= 0) return;
    uint32_t& px = t_.pixels()[static_cast<size_t>(t_.height() - 1 - y) * t_.width() + x];
    // Alphas in steps of 1/(255 * 16): the source's a, the result's out.
    constexpr int64_t kWhole = 255 * 16;
    const int64_t a = int64_t{Channel(colour, 3)} * std::min(hits, 16);
    const int64_t da = Channel(px, 3);
    // out = a + da (1 - a), in steps of 1/(255 * kWhole).
    const int64_t out = 255 * a + da * (kWhole - a);
    if (out == 0) return;
    uint32_t result = std::min<uint32_t>(255, Round(out, kWhole)) << 24;
    for (int i = 0; i < 3; ++i) {
        const int64_t mix = 255 * int64_t{Channel(colour, i)} * a + int64_t{Channel(px, i)} * da * (kWhole - a);
        result |= std::min<uint32_t>(255, Round(mix, out)) << (8 * i);
    }
    px = result;
}

void BoardPainter::Rect(float x0, float y0, float x1, float y1, Color c) {
    const int ya = std::max(static_cast<int>(std::floor(y0)), 0);
    const int yb = std::min(static_cast<int>(std::ceil(y1)), t_.height());
    const int xa = std::max(static_cast<int>(std::floor(x0)), 0);
    const int xb = std::min(static_cast<int>(std::ceil(x1)), t_.width());
    if (xa >= xb) return;
    const uint32_t v = engine::PackRgba(c);
    for (int y = ya; y < yb; ++y) {
        if (v >> 24 == 255) {  // an opaque colour replaces what is there: whole rows at once
            uint32_t* row = t_.pixels().data() + static_cast<size_t>(t_.height() - 1 - y) * t_.width();
            std::fill(row + xa, row + xb, v);
            continue;
        }
        for (int x = xa; x < xb; ++x) Blend(x, y, v, 16);
    }
}

void BoardPainter::Frame(float x0, float y0, float x1, float y1, float w, Color c) {
    Rect(x0, y0, x1, y0 + w, c);
    Rect(x0, y1 - w, x1, y1, c);
    Rect(x0, y0, x0 + w, y1, c);
    Rect(x1 - w, y0, x1, y1, c);
}

// Rows from floor(y0) to ceil(y1): each pixel's hits are the sample columns
// of its four sample rows inside the spans spansOf(sample row, spans) gives.
template <class SpansOf>
void BoardPainter::Fill(float y0, float y1, Color c, const SpansOf& spansOf) {
    const int w = t_.width();
    const int ya = std::max(static_cast<int>(std::floor(y0)), 0);
    const int yb = std::min(static_cast<int>(std::ceil(y1)), t_.height());
    if (w <= 0 || ya >= yb) return;
    const uint32_t colour = engine::PackRgba(c);
    hits_.assign(static_cast<size_t>(w), 0);
    for (int y = ya; y < yb; ++y) {
        int64_t lo = 4 * int64_t{w}, hi = 0;  // sample columns touched
        for (int row = 0; row < 4; ++row) {
            spans_.clear();
            spansOf(4 * int64_t{y} + row, spans_);
            for (auto [first, end] : spans_) {
                first = std::max<int64_t>(first, 0);
                end = std::min<int64_t>(end, 4 * int64_t{w});
                if (first >= end) continue;
                lo = std::min(lo, first);
                hi = std::max(hi, end);
                const int64_t pa = first / 4, pb = (end - 1) / 4;
                if (pa == pb) {
                    hits_[static_cast<size_t>(pa)] += static_cast<int>(end - first);
                    continue;
                }
                hits_[static_cast<size_t>(pa)] += static_cast<int>(4 - first % 4);
                hits_[static_cast<size_t>(pb)] += static_cast<int>((end - 1) % 4 + 1);
                for (int64_t p = pa + 1; p < pb; ++p) hits_[static_cast<size_t>(p)] += 4;
            }
        }
        if (lo >= hi) continue;
        uint32_t* out = t_.pixels().data() + static_cast<size_t>(t_.height() - 1 - y) * w;
        for (auto x = static_cast<int>(lo / 4); x <= static_cast<int>((hi - 1) / 4); ++x) {
            int& h = hits_[static_cast<size_t>(x)];
            if (h == 16 && colour >> 24 == 255)
                out[x] = colour;
            else
                Blend(x, y, colour, h);
            h = 0;
        }
    }
}

void BoardPainter::Circle(float cx, float cy, float r, Color c) {
    const int64_t x = Fixed(cx), y = Fixed(cy), rr = Fixed(r) * Fixed(r);
    Fill(cy - r, cy + r, c, [&](int64_t row, Spans& out) {
        const int64_t dy = SampleAt(row) - y;
        if (dy * dy > rr) return;
        // Inside: |X - x| <= s with X on the sample grid.
        const int64_t s = ISqrt(rr - dy * dy);
        const int64_t first = CeilDiv(x - s - 32, 64), last = FloorDiv(x + s - 32, 64);
        if (first <= last) out.emplace_back(first, last + 1);
    });
}

void BoardPainter::Polygon(const std::vector<Vector2>& pts, Color c) {
    if (pts.size() < 3) return;
    std::vector<std::pair<int64_t, int64_t>> v;
    float y0 = pts[0].y, y1 = pts[0].y;
    for (const Vector2& p : pts) {
        v.emplace_back(Fixed(p.x), Fixed(p.y));
        y0 = std::min(y0, p.y);
        y1 = std::max(y1, p.y);
    }
    Fill(y0, y1, c, [&](int64_t row, Spans& out) {
        const int64_t sy = SampleAt(row);
        crossings_.clear();
        for (size_t i = 0, j = v.size() - 1; i < v.size(); j = i++) {
            const auto [xi, yi] = v[i];
            const auto [xj, yj] = v[j];
            if ((yi > sy) == (yj > sy)) continue;
            // A sample X is left of the crossing when X < xi + (xj - xi)(sy - yi) / (yj - yi);
            // with d = yj - yi made positive: X d < n. Columns k below the
            // count returned are toggled.
            int64_t d = yj - yi, n = xi * d + (xj - xi) * (sy - yi);
            if (d < 0) d = -d, n = -n;
            crossings_.push_back(CeilDiv(n - 32 * d, 64 * d));
        }
        std::sort(crossings_.begin(), crossings_.end());
        for (size_t k = 0; k + 1 < crossings_.size(); k += 2)
            if (crossings_[k] < crossings_[k + 1]) out.emplace_back(crossings_[k], crossings_[k + 1]);
    });
}

void BoardPainter::Star(float cx, float cy, float outer, float inner, Color c) {
    std::vector<Vector2> pts;
    for (int i = 0; i < 10; ++i) {
        float r = (i % 2 == 0) ? outer : inner;
        float a = engine::mathf::PI / 2 + i * engine::mathf::PI / 5;
        pts.push_back({cx + r * std::cos(a), cy + r * std::sin(a)});
    }
    Polygon(pts, c);
}

}  // namespace orvistar
