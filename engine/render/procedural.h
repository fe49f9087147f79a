#pragma once
// Textures drawn in code, for screens that make their sprites at run time.
// Shapes are white unless a colour is given, so an image's colour tints
// them; edges are anti-aliased over one pixel.
#include <memory>

#include "engine/core/math.h"
#include "engine/graphics/texture.h"

namespace engine::procedural {

std::shared_ptr<Texture> Solid(int width, int height, Color color = Color::white());
// A rectangle with rounded corners of the given radius (0 for square ones).
std::shared_ptr<Texture> RoundedRect(int width, int height, float radius, Color color = Color::white());
std::shared_ptr<Texture> Circle(int diameter, Color color = Color::white());
// A circle outline of the given thickness, touching the texture's edges.
std::shared_ptr<Texture> Ring(int diameter, float thickness, Color color = Color::white());
// Top colour at the top row to bottom colour at the bottom row, optionally
// with rounded corners.
std::shared_ptr<Texture> VerticalGradient(int width, int height, Color top, Color bottom, float radius = 0);
// A blurred rounded rectangle: the texture is the shape's size plus
// ceil(blur) pixels on every side, so the shadow can spread.
std::shared_ptr<Texture> SoftShadow(int width, int height, float radius, float blur, Color color = Color::black());
// Blurs in place with three box passes (close to a gaussian of about
// radius / 1.7 sigma); colour is weighted by alpha.
void Blur(Texture& texture, int radius);

// Shapes on the whole-pixel grid, for screens whose pixel rules are fixed
// exactly: pixel (x, y) counts rows from the bottom, and every channel is
// round(255 * value) with halves to even.
//
// The coverage of a rounded rectangle at a pixel: clamp01(r - the distance
// from (x, y) to the rectangle [r, w - r - 1] x [r, h - r - 1]).
float GridRoundedCoverage(int x, int y, int w, int h, int r);
// Row y has colour bottom + (top - bottom) * y / (h - 1) (top when h is 1);
// its alpha is scaled by the coverage. Equal colours give a plain shape.
std::shared_ptr<Texture> GridRoundedGradient(int w, int h, int r, Color top, Color bottom);
// A glow of `color` fading to nothing: alpha = colour alpha * clamp01(1 -
// distance from the centre / ((size - 1) / 2)).
std::shared_ptr<Texture> GridRadialGlow(int size, Color color);

// A sprite over the whole texture with nine-slice borders of `border`
// pixels on every side (a rounded rectangle that stretches to any size).
std::shared_ptr<Sprite> SlicedSprite(std::shared_ptr<Texture> texture, float border);

}  // namespace engine::procedural
