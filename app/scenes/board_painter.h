#pragma once
// Painting into a texture in picture units: origin at the bottom-left of the
// texture, y up, one unit a pixel. Shape edges are anti-aliased with 4 x 4
// samples per pixel, all counted in whole numbers: corners, centres and radii
// are taken to 1/256 of a pixel, each sample row's span inside the shape is
// found exactly, and a pixel covered by h of its 16 samples gets the colour
// blended over it at h/16 of its alpha, rounded once.
//
// Against the same painting done in floating point, sample by sample: where
// the shape's numbers are multiples of 1/256 the coverage is the same, and
// every channel is within one step (the float blend starts from the colour
// before it is rounded to bytes, and a half rounds either way).
#include <cstdint>
#include <utility>
#include <vector>

#include "engine/core/math.h"
#include "engine/graphics/texture.h"

namespace orvistar {

class BoardPainter {
public:
    explicit BoardPainter(engine::Texture& t) : t_(t) {}

    // Whole pixels from floor(x0) to ceil(x1), no anti-aliasing; an opaque
    // colour replaces what is there.
    void Rect(float x0, float y0, float x1, float y1, engine::Color c);
    // The inside band of width w along the rectangle's edges.
    void Frame(float x0, float y0, float x1, float y1, float w, engine::Color c);
    void Circle(float cx, float cy, float r, engine::Color c);
    // Inside by the even-odd rule; a sample on a horizontal edge counts with
    // the row above.
    void Polygon(const std::vector<engine::Vector2>& pts, engine::Color c);
    // Five points, the first straight up.
    void Star(float cx, float cy, float outer, float inner, engine::Color c);

    // `colour` (packed RGBA, not premultiplied) over pixel (x, y) (y up) at
    // hits/16 of its alpha; outside the texture, nothing.
    void Blend(int x, int y, uint32_t colour, int hits);

private:
    // Per sample row, the sample columns inside the shape as half-open
    // ranges [first, end); sample column k lies at x = (k + 0.5) / 4.
    using Spans = std::vector<std::pair<int64_t, int64_t>>;

    template <class SpansOf>
    void Fill(float y0, float y1, engine::Color c, const SpansOf& spansOf);

    engine::Texture& t_;
    std::vector<int> hits_;
    Spans spans_;
    std::vector<int64_t> crossings_;
};

}  // namespace orvistar
