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

// A sprite over the whole texture with nine-slice borders of `border`
// pixels on every side (a rounded rectangle that stretches to any size).
std::shared_ptr<Sprite> SlicedSprite(std::shared_ptr<Texture> texture, float border);

}  // namespace engine::procedural
